/*
 * Checks the J1, J4 and J4b block kernels of ChannelSaturator on three levels. The single-channel
 * tests call processJ directly and hold its outputs, within a small tolerance, and its shared
 * state against a copy that runs through process. The route tests set the codes in the state, then
 * check that getPathId names the right path and that process gives exactly the samples of that
 * path's own function. The two-channel tests hold processChannels bit for bit against two process
 * calls carrying the same codes. The two sides of a comparison start as copies of one saturator
 * and get the same blocks and parameter changes in the same order, because state carries over from
 * block to block.
 */
#include "dsp/saturation/SaturatorStateExpectations.h"
#include "dsp/saturation/SaturatorTestSignals.h"

#include "dsp/oversampling/CpuFeatures.h"
#include "dsp/saturation/ChannelSaturator.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <iostream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace saturatortest;

namespace
{
    // Absolute limit for a kernel output against the scalar one. It applies only to comparisons
    // between different routes; tests that compare a route with itself ask for exact equality.
    constexpr float tolerance = 3e-5f;
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();

    /** Block lengths around the kernels' 32, cycled through by the drivers. */
    constexpr int blockLengths[] = { 1, 31, 32, 33, 40, 64, 100, 1001 };

    // Variants are numbered from 1; every value other than 1 and 2 reads as J4b, so a fourth
    // variant would need its own name here.
    const char* variantName (int v) { return v == 1 ? "J1" : v == 2 ? "J4" : "J4b"; }

    /** Runs the kernel saturator and the scalar reference side by side over the signal in
        blocks of the cycled lengths. Kernel blocks go to processJ with the variant and the
        lane code (while the state has a kernel style); the others, and every reference
        block, to the scalar route.
        Compares every output and the shared state after every block; returns the largest
        output difference. before (optional) runs on both before each block with the index of
        its first sample. */
    float runSideBySide (ChannelSaturator& kernel, ChannelSaturator& reference, std::vector<float> signal, int variant,
                         uint32_t laneCode, const std::function<bool (int)>& kernelBlock, const std::string& name,
                         const std::function<void (ChannelSaturator&, size_t)>& before = {})
    {
        // With both codes at 0, process stays on the scalar route, for the reference and for the
        // blocks of the kernel saturator that are not kernel blocks. The variant goes to processJ
        // as an argument, so jVariantCode stays 0 for the whole run.
        for (auto* s : { &kernel, &reference })
        {
            s->jVariantCode = 0;
            s->iLaneCode = 0;
        }

        auto expected = signal;
        float worst = 0.0f;
        size_t start = 0;

        for (int b = 0; start < signal.size(); ++b)
        {
            // One cycle of the eight lengths covers 1302 samples. The last block is cut to what
            // remains: with 16384 samples, twelve cycles and seven more blocks end at 15925, and
            // the final block has 459 samples instead of 1001.
            const auto n = std::min ((size_t) blockLengths[b % 8], signal.size() - start);

            // Both saturators get the change at the same sample index and before either processes
            // the block, otherwise their ramps would start at different places and the states
            // could not agree.
            if (before)
            {
                before (kernel, start);
                before (reference, start);
            }

            reference.process (expected.data() + start, (int) n);

            // Asked anew for each block and after before() has run, since a style change can take
            // the kernel style away or bring it back. A negative value means that no kernel fits
            // the state, and the block takes the scalar route even if kernelBlock wanted a kernel.
            const int style = kernel.getKernelStyle();
            if (kernelBlock (b) && style >= 0)
            {
                // processJ takes the lane code from the state, so it is set for this call alone.
                // Left in place, it would still be there when a later block goes through process,
                // and the state would no longer be on the plain scalar route.
                kernel.iLaneCode = laneCode;
                kernel.processJ (signal.data() + start, (int) n, style, variant);
                kernel.iLaneCode = 0;
            }
            else
                kernel.process (signal.data() + start, (int) n);

            const auto where = name + ", block " + std::to_string (b) + " at " + std::to_string (start) + " (" + std::to_string (n) + ")";
            for (size_t i = start; i < start + n; ++i)
            {
                // Holds for non-finite input too: a NaN or infinity in the signal may not reach
                // the output.
                EXPECT_TRUE (std::isfinite (signal[i])) << where << ", sample " << i;
                const float d = std::abs (signal[i] - expected[i]);
                worst = std::max (worst, d);
                // Written as a negated comparison so that a NaN difference fails as well, since
                // every comparison with NaN is false. The maximum above does not show it: std::max
                // (worst, NaN) returns worst.
                if (! (d <= tolerance))
                {
                    ADD_FAILURE() << where << ", sample " << i << ": " << signal[i] << " vs " << expected[i];
                    // The first bad sample ends the run. Later samples build on state that has
                    // already drifted apart and would only repeat the failure.
                    return worst;
                }
            }

            // Checked after every block, not just at the end, so a state difference is reported at
            // the block that caused it, even where the outputs still agree.
            expectSameState (kernel, reference, where);
            if (::testing::Test::HasFailure())
                return worst;

            start += n;
        }

        return worst;
    }

    //==============================================================================
    struct Scenario
    {
        const char* name;
        float driveKnob, levelDb, dynamicPercent;
        // Built for the oversampled rate that the saturator runs at, so the tones keep their
        // frequency at every oversampling factor.
        std::function<std::vector<float> (double rate)> signal;
        std::function<void (ChannelSaturator&, size_t)> before;   ///< parameter changes during the run
    };

    // The settings every kernel has to follow: dynamic and static drive, constant and silent
    // input, non-finite samples, levels past the curve's segments, and a dynamic amount that
    // changes during the run.
    std::vector<Scenario> scenarios()
    {
        // The length in samples is the same at each factor, so an 8x run covers a quarter of the
        // time of a 2x run.
        constexpr int n = 16384;
        return {
            { "program", 0.92f, 24.0f, 50.0f, [] (double rate) { return programSignal (n, rate); }, {} },
            { "gentleStatic", 0.45f, 8.0f, 0.0f, [] (double rate) { return programSignal (n, rate, 0.5); }, {} },
            { "dcAndSilence", 0.7f, 12.0f, 50.0f, [] (double)
              {
                  // 0.8 up to sample 5460, silence from 5461 to 8191, then -0.3 to the end: the
                  // steps go from a held level to rest and from rest to the other sign.
                  std::vector<float> v (n, 0.8f);
                  std::fill (v.begin() + n / 3, v.begin() + n / 2, 0.0f);
                  std::fill (v.begin() + n / 2, v.end(), -0.3f);
                  return v;
              }, {} },
            { "nonFinite", 0.8f, 18.0f, 50.0f, [] (double rate)
              {
                  auto v = sine (n, 997.0, rate, 0.6);
                  v[45] = nan;      // inside the kernel's second block of the first long call
                  // In the single-channel runs these two are the last samples of the first
                  // 1001-sample block, which covers 301 to 1301. The infinities therefore sit
                  // right before a change between kernel and scalar route, and what they leave in
                  // the state is taken over by the other one.
                  v[1300] = inf;
                  v[1301] = -inf;
                  v[2000] = nan;
                  v[5000] = nan;
                  return v;
              }, {} },
            { "pastTheSegments", 1.0f, 40.0f, 50.0f, [] (double rate) { return sine (n, 310.0, rate, 20.0); }, {} },
            { "dynamicRamps", 0.92f, 18.0f, 50.0f, [] (double rate) { return programSignal (n, rate); },
              [] (ChannelSaturator& s, size_t at)
              {
                  // Down to 10 %, to rest at 0 (static twin), and up again.
                  s.setSaturationDynamic (0, at < 1500 ? 50.0f : at < 6000 ? 10.0f : at < 11000 ? 0.0f : 70.0f);
              } },
        };
    }

    // One parameter set of the JKernel suite.
    struct KernelCase
    {
        int style;      ///< CompressorStyle
        int factor;     ///< oversampling
        int variant;    ///< 1 J1, 2 J4, 3 J4b
    };

    void PrintTo (const KernelCase& c, std::ostream* os)
    {
        *os << "style " << c.style << ", " << c.factor << "x, " << variantName (c.variant);
    }

    // Four styles, three factors and three variants give 36 cases. Warm is absent because it has
    // no J kernel; the route tests below expect the scalar path for it.
    std::vector<KernelCase> kernelCases()
    {
        std::vector<KernelCase> cases;
        for (const int style : { SaturatorStyle::clean, SaturatorStyle::vintage, SaturatorStyle::punch, SaturatorStyle::fat })
            for (const int factor : { 2, 4, 8 })
                for (const int variant : { 1, 2, 3 })
                    cases.push_back ({ style, factor, variant });
        return cases;
    }

    // The name becomes part of a GoogleTest test name, which may hold only letters, digits and
    // underscores. A style added to kernelCases() must therefore be listed in styles() too, as the
    // "?" fallback is not a valid name.
    std::string styleName (int style)
    {
        for (const auto& s : styles())
            if (s.style == style)
                return s.name;
        return "?";
    }

    class JKernel : public ::testing::TestWithParam<KernelCase> {};

    TEST_P (JKernel, FollowsTheScalarRouteWithAlternatingPaths)
    {
        // Each style but Fat makes 36 runs here: with and without the masked CPU features, six
        // scenarios, three lane settings. Fat makes 12.
        const auto c = GetParam();
        const double rate = hostRate * c.factor;
        float worst = 0.0f;

        for (const bool maskAvx2 : { false, true })
        {
            // The override lasts as long as this pointer, that is for one pass of the loop. It is
            // in place before the saturators are made and gone before the next pass.
            std::unique_ptr<ScopedCpuFeaturesOverride> baseline;
            if (maskAvx2)
                baseline = std::make_unique<ScopedCpuFeaturesOverride> (CpuFeatures {});

            for (const auto& sc : scenarios())
                for (const int lanes : { 0, 4, 8 })
                {
                    // Fat is run with lane code 0 only, so the other two settings are passed over
                    // rather than repeated.
                    if (c.style == SaturatorStyle::fat && lanes != 0)
                        continue;

                    auto kernel = makeSaturator (c.style, c.factor, sc.driveKnob, sc.levelDb);
                    kernel.setSaturationDynamic (0, sc.dynamicPercent);
                    // Called after the dynamic amount is set, so that the run starts with the
                    // amount at rest instead of ramping towards it. The copy below then starts
                    // from exactly this state.
                    kernel.prepare (kernel.sampleRate);
                    auto reference = kernel;

                    const auto name = std::string (sc.name) + ", " + std::to_string (lanes) + " lanes" + (maskAvx2 ? ", AVX2 masked" : "");
                    // The block choice flips with each cycle of eight. In the first cycle blocks
                    // 0, 2, 4 and 6 (1, 32, 40 and 100 samples) go to the kernel, in the second
                    // blocks 9, 11, 13 and 15 (31, 33, 64 and 1001). After two cycles every length
                    // has run on both routes, and the state has been handed over in both
                    // directions.
                    worst = std::max (worst, runSideBySide (kernel, reference, sc.signal (rate), c.variant,
                                                            lanes == 8 ? 42u : lanes == 4 ? 21u : 0u,
                                                            [] (int b) { return (b + b / 8) % 2 == 0; }, name, sc.before));
                    // Stops at the first failing combination; its name is already in the message.
                    if (HasFailure())
                        return;
                }
        }

        std::cout << "worst difference from the scalar route: " << worst << std::endl;
    }

    // State that another style or path left behind: a dirty detector, a pending blend-set
    // reset, a Punch drive away from 1, a primed Fat pre-filter, a drive multiplier away
    // from 1 with the dynamic amount resting at 0 (static twin) or above it. The kernel's
    // first block must clean up as the scalar samples do.
    TEST_P (JKernel, CleansUpStateLeftByOtherStyles)
    {
        const auto c = GetParam();

        for (const float dynamicPercent : { 0.0f, 40.0f })
        {
            auto kernel = makeSaturator (c.style, c.factor, 0.7f, 12.0f);
            kernel.setSaturationDynamic (0, dynamicPercent);
            kernel.prepare (kernel.sampleRate);

            // The members are written directly, after prepare, which could otherwise clear them.
            // The values are arbitrary but away from rest, so a reset that is left out shows in
            // the outputs or in the state.
            kernel.detectorDirty = true;
            kernel.detector.process (0.7);
            kernel.detector.level = 0.3;
            kernel.blendShapersDirty = true;
            kernel.blendQuintic.x0 = kernel.blendQuintic.x1 = 0.4;
            kernel.punchDrive = 1.2f;
            kernel.punchDriveStep = 0.001f;
            kernel.fatHistoryValid = true;
            kernel.fatState0 = 0.2f;
            kernel.fatState1 = -0.1f;
            kernel.dynamicDrive = 1.3f;
            kernel.dynamicDriveStep = 0.002f;
            // Copied after the last of these writes, so the scalar side has the same leftovers to
            // clean up.
            auto reference = kernel;

            // 96 samples make three kernel blocks of 32: the first has to do the cleaning, the
            // others show that it lasts.
            auto x = programSignal (96, hostRate * c.factor), expected = x;
            kernel.processJ (x.data(), (int) x.size(), kernel.getKernelStyle(), c.variant);
            reference.process (expected.data(), (int) expected.size());

            for (size_t i = 0; i < x.size(); ++i)
                ASSERT_NEAR (x[i], expected[i], tolerance) << "dynamic " << dynamicPercent << ", sample " << i;
            expectSameState (kernel, reference, "dynamic " + std::to_string (dynamicPercent));
            // Compared without a tolerance. Both sides start at 0.4, so a reset that only one of
            // them carries out leaves different values here.
            EXPECT_EQ (kernel.blendQuintic.x0, reference.blendQuintic.x0);
        }
    }

    TEST_P (JKernel, AllocatesNothing)
    {
        const auto c = GetParam();
        auto dynamic = makeSaturator (c.style, c.factor, 0.8f, 18.0f);
        // The copy becomes the static twin, with the dynamic amount at rest at 0, so both the
        // dynamic and the static form of the kernel are counted. Its style is unchanged, which is
        // why k serves for both.
        auto still = dynamic;
        still.setSaturationDynamic (0, 0.0f);
        still.prepare (still.sampleRate);
        auto buffer = programSignal (4096, hostRate * c.factor);
        const int k = dynamic.getKernelStyle();
        size_t allocations;
        {
            // Everything that allocates (saturators, buffer) is made before the counter starts.
            // The count is read into a plain variable and checked after the scope, which keeps the
            // assertion's own allocations out of it.
            ScopedAllocationCounter counter;
            // Neither length is a multiple of 32: 1001 is 31 blocks and 9 samples, 3095 is 96
            // blocks and 23. The handling of the remainder is therefore covered as well.
            dynamic.processJ (buffer.data(), 1001, k, c.variant);
            still.processJ (buffer.data() + 1001, 3095, k, c.variant);
            allocations = counter.count();
        }
        EXPECT_EQ (allocations, 0u);
    }

    INSTANTIATE_TEST_SUITE_P (StylesRatesVariants, JKernel, ::testing::ValuesIn (kernelCases()),
                              [] (const ::testing::TestParamInfo<KernelCase>& p)
                              { return styleName (p.param.style) + "_" + std::to_string (p.param.factor) + "x_" + variantName (p.param.variant); });

    //==============================================================================
    class JKernelVariant : public ::testing::TestWithParam<int> {};

    // Style changes: the crossfades run on the scalar Mixed samples, the kernels take over
    // after them and reset what belongs to the other styles (a dirty detector, the Punch
    // drive, the Fat pre-filter's priming), exactly as the scalar samples do.
    TEST_P (JKernelVariant, StyleChangesHandOverBetweenKernelsAndMixedSamples)
    {
        const int factor = 4;
        const double rate = hostRate * factor;
        auto kernel = makeSaturator (SaturatorStyle::vintage, factor, 0.85f, 20.0f);
        auto reference = kernel;
        const int sequence[] = { SaturatorStyle::vintage, SaturatorStyle::clean, SaturatorStyle::fat, SaturatorStyle::punch,
                                 SaturatorStyle::warm, SaturatorStyle::fat, SaturatorStyle::vintage, SaturatorStyle::punch };
        // The style is chosen from the first sample of a block, so a change waits for the next
        // block start: the first one comes at 9114, not at 9000, because the block before it
        // covers 8113 to 9113.
        const size_t stint = 9000;

        // Every block asks for the kernel, so the state alone decides: while getKernelStyle is
        // negative, as in the crossfades and the Warm stint, runSideBySide falls back to process.
        // The signal is exactly eight stints long, which keeps at / stint within the sequence.
        runSideBySide (kernel, reference, programSignal ((int) (stint * std::size (sequence)), rate), GetParam(), 21u,
                       [] (int) { return true; }, "style changes",
                       [&sequence, stint] (ChannelSaturator& s, size_t at) { s.setStyle (sequence[at / stint]); });
    }

    // A Fat kernel block that finds the pre-filter unprimed (another style ran last) starts
    // it from its first curve input instead of the stale taps.
    TEST_P (JKernelVariant, FatPrimesItsPreFilterFromTheFirstCurveInput)
    {
        auto kernel = makeSaturator (SaturatorStyle::fat, 2, 0.6f, 6.0f);
        // The taps are set to 5, far from the constant input of 0.25, so a filter that started
        // from them instead of priming would miss the tolerance at once.
        kernel.fatHistoryValid = false;
        kernel.fatState0 = kernel.fatState1 = 5.0f;
        auto reference = kernel;
        std::vector<float> x (64, 0.25f), expected = x;

        kernel.processJ (x.data(), (int) x.size(), SaturatorKernelStyle::fat, GetParam());
        reference.process (expected.data(), (int) expected.size());

        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_NEAR (x[i], expected[i], tolerance) << i;
        expectSameState (kernel, reference, "Fat priming");
    }

    INSTANTIATE_TEST_SUITE_P (Variants, JKernelVariant, ::testing::Values (1, 2, 3),
                              [] (const ::testing::TestParamInfo<int>& p) { return std::string (variantName (p.param)); });
}

namespace
{
    // A saturator state, a block length and the path that the dispatch has to choose for them.
    struct RouteCase
    {
        const char* name;
        std::function<void (ChannelSaturator&)> setup;
        int count;
        int expectedPath;
    };

    void PrintTo (const RouteCase& c, std::ostream* os) { *os << c.name; }

    std::vector<RouteCase> routeCases()
    {
        // Makes a setup that only sets jVariantCode. The code holds two bits per kernel style: the
        // Clean saturator used here reads the lowest two (1, 2 or 3 for J1, J4, J4b), Vintage the
        // next two and Fat the top two. So 0xfc names variants for the other styles but has 0 for
        // Clean, and the block stays scalar.
        const auto jCodes = [] (uint32_t code) { return [code] (ChannelSaturator& s) { s.jVariantCode = code; }; };
        // A kernel needs a code for the current style and at least 32 samples: 32 and 33 take it,
        // 31 does not. A J code also wins over a lane code, as the Vintage case shows. The later
        // cases set the codes of all styles to 3, so it is the state alone that rules the kernel
        // out. Calling prepare after setStyle skips the crossfade; the crossfade case leaves it
        // out on purpose.
        return {
            { "Classic J1", jCodes (1u), 32, SaturatorPath::jKernel1 },
            { "Classic J4", jCodes (2u), 1024, SaturatorPath::jKernel4 },
            { "Classic J4b", jCodes (3u), 33, SaturatorPath::jKernel4b },
            { "31 samples", jCodes (3u), 31, SaturatorPath::scalarOversampled },
            { "other styles' variants only", jCodes (0xfcu), 1024, SaturatorPath::scalarOversampled },
            { "Fat J4", [] (ChannelSaturator& s) { s.setStyle (SaturatorStyle::fat); s.prepare (s.sampleRate); s.jVariantCode = 2u << 6; },
              64, SaturatorPath::jKernel4 },
            { "Vintage J1 over lanes", [] (ChannelSaturator& s) { s.setStyle (SaturatorStyle::vintage); s.prepare (s.sampleRate);
                                                                 s.jVariantCode = 1u << 2; s.iLaneCode = 42; },
              64, SaturatorPath::jKernel1 },
            { "during a crossfade", [] (ChannelSaturator& s) { s.jVariantCode = 0xff; s.setStyle (SaturatorStyle::punch); },
              1024, SaturatorPath::scalarOversampled },
            { "Warm", [] (ChannelSaturator& s) { s.setStyle (SaturatorStyle::warm); s.prepare (s.sampleRate); s.jVariantCode = 0xff; },
              1024, SaturatorPath::scalarOversampled },
            { "curve mode 1", [] (ChannelSaturator& s) { s.setSaturationDynamic (1, 50.0f); s.prepare (s.sampleRate); s.jVariantCode = 0xff; },
              1024, SaturatorPath::scalarOversampled },
            { "tanh shaper", [] (ChannelSaturator& s) { s.polynomialShaper = false; s.jVariantCode = 0xff; },
              1024, SaturatorPath::scalarOversampled },
            { "drive 0", [] (ChannelSaturator& s) { s.setParameters (0.0f, 6.0f, -1.0f, -1.0f); s.jVariantCode = 0xff; },
              1024, SaturatorPath::scalarOversampled },
        };
    }

    class JKernelRoute : public ::testing::TestWithParam<RouteCase> {};

    // The dispatch reports the J path for the state and runs exactly that kernel.
    TEST_P (JKernelRoute, PathIdAndProcessAgree)
    {
        auto s = makeSaturator (SaturatorStyle::clean, 4, 0.8f, 12.0f);
        GetParam().setup (s);
        const int n = GetParam().count;
        // Asked before process runs, since the answer depends on the state and processing moves it
        // on. The copy below is taken before that for the same reason.
        EXPECT_EQ (s.getPathId (n), GetParam().expectedPath);

        auto direct = s;
        auto x = programSignal (n, hostRate * 4), y = x;
        s.process (x.data(), n);

        const int p = GetParam().expectedPath;
        // Turns the path id back into the variant number: jKernel1 gives 1, jKernel4 gives 2,
        // jKernel4b gives 3. This relies on the three ids being consecutive and in that order.
        if (p >= SaturatorPath::jKernel1 && p <= SaturatorPath::jKernel4b)
            direct.processJ (y.data(), n, direct.getKernelStyle(), p - SaturatorPath::jKernel1 + 1);
        else if (direct.isBasicMode())
            direct.processAdaa2 (y.data(), n);      // the scalar routes
        else
            direct.processAdaa2Ext (y.data(), n);

        // Exact equality, as both sides must have run the same function from the same state; a
        // result that is merely close would point to another route.
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_EQ (x[i], y[i]) << i;
    }

    INSTANTIATE_TEST_SUITE_P (States, JKernelRoute, ::testing::ValuesIn (routeCases()),
                              [] (const ::testing::TestParamInfo<RouteCase>& p)
                              {
                                  // Drops what a GoogleTest name may not hold, so "31 samples"
                                  // becomes "31samples". Case names must still differ from each
                                  // other after this.
                                  std::string name;
                                  for (const char* c = p.param.name; *c != 0; ++c)
                                      if (std::isalnum ((unsigned char) *c))
                                          name += *c;
                                  return name;
                              });
}

namespace
{
    /** J codes for every kernel style (variant v) and the curve-stage lanes of the tuning's
        words (8 lanes: 42, 4 lanes: 21). */
    void setJCodes (ChannelSaturator& s, int variant, uint32_t laneCode)
    {
        // 0x55 has a 1 in each of the four two-bit fields, so the product puts the variant in all
        // of them: 0x55, 0xaa or 0xff for 1, 2 or 3. A variant above 3 would carry into the
        // neighbouring field.
        s.jVariantCode = 0x55u * (uint32_t) variant;
        s.iLaneCode = laneCode;
    }

    struct ChannelsCase
    {
        int style;      ///< CompressorStyle
        int factor;     ///< oversampling
        int variant;    ///< 1 J1, 2 J4, 3 J4b
        bool maskAvx2;
    };

    void PrintTo (const ChannelsCase& c, std::ostream* os)
    {
        *os << "style " << c.style << ", " << c.factor << "x, " << variantName (c.variant) << (c.maskAvx2 ? ", AVX2 masked" : "");
    }

    // Every style and variant once at 2x, then four single cases for higher factors and for masked
    // AVX2: 16 in all, fewer than the single-channel suite because each case here processes four
    // saturators.
    std::vector<ChannelsCase> channelsCases()
    {
        std::vector<ChannelsCase> cases;
        for (const int style : { SaturatorStyle::clean, SaturatorStyle::vintage, SaturatorStyle::punch, SaturatorStyle::fat })
            for (const int variant : { 1, 2, 3 })
                cases.push_back ({ style, 2, variant, false });
        cases.push_back ({ SaturatorStyle::clean, 8, 3, false });
        cases.push_back ({ SaturatorStyle::punch, 4, 3, false });
        cases.push_back ({ SaturatorStyle::clean, 2, 3, true });
        cases.push_back ({ SaturatorStyle::vintage, 2, 2, true });
        return cases;
    }

    // Comparing the bits is stricter than comparing floats: 0 and -0 count as different, and two
    // NaNs with the same bits count as equal.
    uint32_t bitsOf (float x)
    {
        uint32_t b;
        std::memcpy (&b, &x, sizeof (b));
        return b;
    }

    class JKernelChannels : public ::testing::TestWithParam<ChannelsCase> {};

    // Two channels through processChannels against the same two through process, over the
    // scenarios (program, static, DC and silence, non-finite samples, past the segments, a
    // ramping dynamic amount) in blocks of 1, 7, 31, 32, 33, 100 and 512 samples: every output
    // bit for bit and the state of both after every block; the side-by-side route must be
    // taken on some blocks.
    TEST_P (JKernelChannels, EqualTwoProcessCallsBitForBit)
    {
        const auto c = GetParam();
        const double rate = hostRate * c.factor;
        constexpr int lengths[] = { 1, 7, 31, 32, 33, 100, 512 };

        // Here the override covers the whole test, since masking is part of the case.
        std::unique_ptr<ScopedCpuFeaturesOverride> baseline;
        if (c.maskAvx2)
            baseline = std::make_unique<ScopedCpuFeaturesOverride> (CpuFeatures {});

        for (const auto& sc : scenarios())
        {
            auto left = makeSaturator (c.style, c.factor, sc.driveKnob, sc.levelDb);
            left.setSaturationDynamic (0, sc.dynamicPercent);
            left.prepare (left.sampleRate);
            setJCodes (left, c.variant, c.style == SaturatorStyle::fat ? 0u : 42u);
            auto right = left;
            // The references keep the J codes, so they run the same kernels one channel at a time.
            // That is what makes bit-for-bit equality a fair demand, unlike in the comparison with
            // the scalar route.
            auto leftReference = left, rightReference = right;

            auto a = sc.signal (rate);
            std::vector<float> b (a.size());
            // Gives the second channel a signal of its own, so mixed-up channels cannot go
            // unnoticed. The shift also moves the non-finite samples: the NaN at a[45] reaches
            // b[45] and b[8], so one channel meets it while the other is still finite. The index
            // wraps at the end, where the last sample reads a[36].
            for (size_t i = 0; i < a.size(); ++i)
                b[i] = 0.8f * a[(i + 37) % a.size()] - 0.1f * a[i];
            auto aExpected = a, bExpected = b;

            int together = 0;
            size_t start = 0;

            for (int k = 0; start < a.size(); ++k)
            {
                const auto n = std::min ((size_t) lengths[k % 7], a.size() - start);

                // All four get the change, before the question below is asked, because a ramping
                // amount can decide the answer.
                if (sc.before)
                    for (auto* s : { &left, &right, &leftReference, &rightReference })
                        sc.before (*s, start);

                // Has to come before processChannels: it tells how this block will run, and the
                // state it reads is changed by the processing.
                together += left.runsChannelsTogether (right, (int) n) ? 1 : 0;
                left.processChannels (right, a.data() + start, b.data() + start, (int) n);
                leftReference.process (aExpected.data() + start, (int) n);
                rightReference.process (bExpected.data() + start, (int) n);

                const auto where = std::string (sc.name) + ", block " + std::to_string (k) + " at " + std::to_string (start);
                for (size_t i = start; i < start + n; ++i)
                {
                    ASSERT_EQ (bitsOf (a[i]), bitsOf (aExpected[i])) << where << ", first channel, sample " << i;
                    ASSERT_EQ (bitsOf (b[i]), bitsOf (bExpected[i])) << where << ", second channel, sample " << i;
                }

                expectSameState (left, leftReference, where + ", first channel");
                expectSameState (right, rightReference, where + ", second channel");
                // The main shaper's last input is held to exact equality on top of the general
                // state check.
                ASSERT_EQ (left.mainQuintic.x0, leftReference.mainQuintic.x0) << where;
                ASSERT_EQ (right.mainQuintic.x0, rightReference.mainQuintic.x0) << where;
                if (HasFailure())
                    return;

                start += n;
            }

            // Without this, the test would also pass if processChannels never did anything but two
            // separate process calls.
            EXPECT_GT (together, 0) << sc.name;
        }
    }

    INSTANTIATE_TEST_SUITE_P (StylesRatesVariants, JKernelChannels, ::testing::ValuesIn (channelsCases()));

    // When the two channels run side by side: both on the same J kernel with resting drive
    // envelopes in step; anything else takes two process calls.
    TEST (JKernelChannels, RunTogetherOnlyInStep)
    {
        // The setup receives both channels, which start out equal, and changes what the name says.
        struct Case
        {
            const char* name;
            std::function<void (ChannelSaturator& first, ChannelSaturator& second)> setup;
            int count;
            bool together;
        };

        // Apart from the first three, the cases make the two channels differ in one respect, and
        // each difference alone has to be enough for separate calls. Two static channels may run
        // together, a static and a dynamic one may not. In the ramping case the missing prepare
        // call is the point: it leaves the amount on its way instead of at rest.
        const Case cases[] = {
            { "the same settings", [] (ChannelSaturator&, ChannelSaturator&) {}, 512, true },
            { "both static", [] (ChannelSaturator& f, ChannelSaturator& s) { f.setSaturationDynamic (0, 0.0f); s.setSaturationDynamic (0, 0.0f);
                                                                              f.prepare (f.sampleRate); s.prepare (s.sampleRate); }, 512, true },
            { "31 samples", [] (ChannelSaturator&, ChannelSaturator&) {}, 31, false },
            { "windows out of step", [] (ChannelSaturator&, ChannelSaturator& s) { s.pdCount = 3; }, 512, false },
            { "one dynamic amount ramping", [] (ChannelSaturator&, ChannelSaturator& s) { s.setSaturationDynamic (0, 20.0f); }, 512, false },
            { "one static, one dynamic", [] (ChannelSaturator&, ChannelSaturator& s) { s.setSaturationDynamic (0, 0.0f); s.prepare (s.sampleRate); },
              512, false },
            { "other J variant", [] (ChannelSaturator&, ChannelSaturator& s) { s.jVariantCode = 0x55u; }, 512, false },
            { "other lanes", [] (ChannelSaturator&, ChannelSaturator& s) { s.iLaneCode = 21u; }, 512, false },
            { "other style", [] (ChannelSaturator&, ChannelSaturator& s) { s.setStyle (SaturatorStyle::punch); s.prepare (s.sampleRate); },
              512, false },
            { "one without drive", [] (ChannelSaturator&, ChannelSaturator& s) { s.setParameters (0.0f, 6.0f, -1.0f, -1.0f); }, 512, false },
        };

        for (const auto& t : cases)
        {
            auto first = makeSaturator (SaturatorStyle::clean, 2, 0.8f, 12.0f);
            first.prepare (first.sampleRate);   // the dynamic amount at rest
            setJCodes (first, 3, 42u);
            // Copied once the J codes are set, so without further setup the pair is in step and on
            // the same kernel (J4b, 8 lanes).
            auto second = first;
            t.setup (first, second);
            // Only the decision is tested here, no samples are processed; that the outputs agree
            // is the matter of the test above.
            EXPECT_EQ (first.runsChannelsTogether (second, t.count), t.together) << t.name;
        }
    }
}
