/*
 * Runs the engine's block functions and its per-sample render from identical starting states and
 * requires identical results. makeEngine brings an engine to a chosen state, programme and
 * gainCurve supply input and gain, and a copy taken before the first block serves as the
 * reference. The pair test drives applyGainStereoBlock and then applyGainBlock, while the lane
 * test drives applyGainLanes with up to 17 slots. Both tests need the CPU feature override in
 * place before engines are built, and the copies made before a block is processed.
 */
#include "dsp/dynamics/CompressorChannel.h"
#include "dsp/dynamics/HarmonicEngine.h"
#include "dsp/oversampling/CpuFeatures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

// The block form of the harmonic engine against render sample by sample: every output
// float and the state afterwards bit for bit, over styles, amounts, the off, sleeping,
// fade-in and variant-change states, block lengths and non-finite input.

namespace
{
    constexpr double pi = 3.141592653589793;
    constexpr double rate = 48000.0;
    // 2048 divides evenly by the block lengths 1, 32 and 512 but not by 7, 31, 33 or 100, so those
    // four end on a short block of 4, 2, 2 and 48 samples.
    constexpr int totalSamples = 2048;

    /** How each engine of the pair is brought to its state before the comparison. */
    enum class Setup
    {
        settled,          // past the first variant switch, style settled
        fresh,            // just prepared: the first sample switches the design variant
        asleep,           // settled, then silent until it sleeps; wakes on the programme
        off,              // harmonic amount 0: off, renders exact zeros
        wakingFromOff,    // off, then the amount back: wakes, holds and fades in
        amountRamp,       // the amount target moved: ramps during the block
        styleChange,      // a style change opened right before the block
    };

    struct BlockCase
    {
        const char* name;
        int styleLeft, styleRight;
        Setup setup;
        double saturation;
        int quality;
        bool duckOnly;   // both engines only run their ducks at the start
    };

    void PrintTo (const BlockCase& c, std::ostream* os) { *os << c.name; }

    // The steps have a fixed order: prepare, quality, amount target, one silent sample, style,
    // settling tone, then whatever the setup adds. Nothing here is random, so a second call with
    // the same arguments yields an engine in the same state, which the single-channel check relies
    // on.
    std::unique_ptr<HarmonicEngine> makeEngine (int style, const BlockCase& c)
    {
        auto e = std::make_unique<HarmonicEngine>();
        e->prepare (rate);
        e->setQuality (c.quality);
        e->harmonicAmountTarget = harmonicAmountCurve (shapeSaturationAmount (c.saturation));

        // Returns before the first render, so the switch of the design variant is still pending
        // and falls inside the first compared block.
        if (c.setup == Setup::fresh)
        {
            e->setStyle (style);
            return e;
        }

        // Rendered while the style is still the initial Clean with no weights, where the variant
        // switches within this one sample. With another style selected first, the switch would go
        // through a fade-out of 8 ms, 384 samples at 48 kHz.
        e->render (0.0, 1.0);
        // A style change has to start from a different style: a target of 0 settles in 2 first, a
        // target of 2 in 4. Adding 2 modulo 5 cannot give the same style back.
        e->setStyle (c.setup == Setup::styleChange ? (style + 2) % 5 : style);

        // 12000 samples are 250 ms. A change out of Clean takes a hold of 100 ms and a ramp of 30
        // ms, 4800 + 1440 = 6240 samples, so the style is settled well before the loop ends.
        for (int i = 0; i < 12000; ++i)
            e->render (0.5 * std::sin (2.0 * pi * 700.0 * i / rate), 1.0);

        switch (c.setup)
        {
            case Setup::asleep:
                // 1.1 s is 52800 samples, past the 7 x 7200 = 50400 samples of silence after which
                // the engine sleeps at this rate.
                for (int i = 0; i < (int) (1.1 * rate); ++i)
                    e->render (0.0, 1.0);
                break;
            case Setup::off:
            case Setup::wakingFromOff:
                // The amount ramps towards the new target at 1.46 per 25 ms. At that pace 2000
                // samples cover a fall of about 2.4, so the engine has time to reach 0 and go
                // idle.
                e->harmonicAmountTarget = 0.0;
                for (int i = 0; i < 2000; ++i)
                    e->render (0.3, 1.0);
                if (c.setup == Setup::wakingFromOff)
                    e->harmonicAmountTarget = harmonicAmountCurve (shapeSaturationAmount (c.saturation));
                break;
            case Setup::amountRamp: e->harmonicAmountTarget *= 0.5; break;
            case Setup::styleChange: e->setStyle (style); break;
            case Setup::settled:
            case Setup::fresh: break;
        }

        return e;
    }

    /** Drum-like bursts and a tone, with a run of silence, signed zeros and non-finite
        samples; the right channel differs from the left. */
    std::vector<float> programme (int channel)
    {
        std::vector<float> x ((size_t) totalSamples);
        std::mt19937 random (11 + (unsigned) channel);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

        for (int i = 0; i < totalSamples; ++i)
        {
            const auto beat = (float) std::exp (-(double) (i % 700) / 90.0);
            x[(size_t) i] = 0.8f * beat * noise (random) + 0.25f * (float) std::sin (0.021 * (i + 40 * channel));
        }

        for (int i = 1200; i < 1300; ++i)
            x[(size_t) i] = (i & 1) != 0 ? -0.0f : 0.0f;

        x[300] = std::numeric_limits<float>::quiet_NaN();
        x[301] = std::numeric_limits<float>::infinity();
        // Shifted by the channel number, so that at sample 900 the left lane gets an infinity
        // while the right one gets a finite value, and the reverse at 901.
        x[(size_t) (900 + channel)] = -std::numeric_limits<float>::infinity();
        x[1500] = 9.0f;   // beyond the duck's limit of 8
        return x;
    }

    std::vector<double> gainCurve (int channel)
    {
        std::vector<double> g ((size_t) totalSamples);
        // The gain moves between 0.15 and 0.95, with the channel number as a phase offset in
        // radians, so the lanes carry different gains at the same sample.
        for (int i = 0; i < totalSamples; ++i)
            g[(size_t) i] = 0.55 + 0.4 * std::cos (0.003 * i + channel);
        g[700] = 0.0;
        return g;
    }

    // Copying the bytes lets two equal NaN patterns match, which == would reject, and separates
    // 0.0f from -0.0f, which == would accept as equal.
    uint32_t bitsOf (float v)
    {
        uint32_t b;
        std::memcpy (&b, &v, sizeof b);
        return b;
    }

    /** The state render reads and writes, compared bit for bit (doubles compared as ==
        except NaN, which never occurs in these fields). */
    void expectSameState (const HarmonicEngine& a, const HarmonicEngine& b)
    {
        EXPECT_EQ (a.inputPeak, b.inputPeak);
        EXPECT_EQ (a.inputAverage, b.inputAverage);
        EXPECT_EQ (a.duckTarget, b.duckTarget);
        EXPECT_EQ (a.duckGain, b.duckGain);
        EXPECT_EQ (a.duckHoldLeft, b.duckHoldLeft);
        EXPECT_EQ (a.harmonicAmount, b.harmonicAmount);
        EXPECT_EQ (a.drive, b.drive);
        EXPECT_EQ (a.fadeIn, b.fadeIn);
        EXPECT_EQ (a.variantFade, b.variantFade);
        EXPECT_EQ (a.designVariant, b.designVariant);
        EXPECT_EQ (a.idle, b.idle);
        EXPECT_EQ (a.asleep, b.asleep);
        EXPECT_EQ (a.silenceCount, b.silenceCount);
        EXPECT_EQ (a.settledStyle, b.settledStyle);
        EXPECT_EQ (a.inputState, b.inputState);

        for (int s = 0; s < harmonicStyleCount; ++s)
        {
            EXPECT_EQ (a.styleWeights[s], b.styleWeights[s]);
            EXPECT_EQ (a.outputFilters[s].state, b.outputFilters[s].state);
        }
    }

    class HarmonicEngineBlocks : public ::testing::TestWithParam<std::tuple<BlockCase, int, bool>> {};

    TEST_P (HarmonicEngineBlocks, BlocksEqualRenderSampleBySample)
    {
        const auto& [c, blockLength, baseline] = GetParam();
        // Held for the whole test and created before makeEngine, because an engine keeps the
        // vector or scalar path that was chosen while it was set up.
        std::unique_ptr<ScopedCpuFeaturesOverride> override;
        if (baseline)
            override = std::make_unique<ScopedCpuFeaturesOverride> (CpuFeatures {});

        auto left = makeEngine (c.styleLeft, c), right = makeEngine (c.styleRight, c);
        auto referenceLeft = std::make_unique<HarmonicEngine> (*left), referenceRight = std::make_unique<HarmonicEngine> (*right);
        // Checked before anything renders: a case meant for the duck-only route fails here if its
        // engines would leave it, instead of passing through the general code unnoticed. For
        // CleanLeftWarmRight the right engine makes the conjunction false.
        ASSERT_EQ (left->rendersOnlyTheDuck() && right->rendersOnlyTheDuck(), c.duckOnly);

        const std::vector<float> in[2] { programme (0), programme (1) };
        const std::vector<double> gains[2] { gainCurve (0), gainCurve (1) };
        std::vector<float> block[2] { in[0], in[1] }, expected[2] { in[0], in[1] };
        HarmonicEngine* references[2] { referenceLeft.get(), referenceRight.get() };

        // The reference: render per sample, as the per-sample kernels call it.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < totalSamples; ++i)
            {
                const auto x = (double) in[ch][(size_t) i];
                const auto g = gains[ch][(size_t) i];
                // render returns the added harmonics without the dry signal, so g * x is added
                // here; the sum is formed in double and rounded to float once.
                expected[ch][(size_t) i] = (float) (g * x + references[ch]->render (x, g));
            }

        for (int start = 0; start < totalSamples; start += blockLength)
        {
            const auto n = std::min (blockLength, totalSamples - start);
            HarmonicEngine::applyGainStereoBlock (*left, *right, block[0].data() + start, block[1].data() + start,
                                                  gains[0].data() + start, gains[1].data() + start, n);
        }

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < totalSamples; ++i)
                ASSERT_EQ (bitsOf (block[ch][(size_t) i]), bitsOf (expected[ch][(size_t) i]))
                    << "channel " << ch << " sample " << i << ": " << block[ch][(size_t) i] << " vs " << expected[ch][(size_t) i];

        expectSameState (*left, *referenceLeft);
        expectSameState (*right, *referenceRight);

        // One engine alone through the single-channel form.
        auto single = makeEngine (c.styleLeft, c);
        // in[0] is still the untouched input, since the stereo run worked on copies. expected[0]
        // fits here too, because this engine is built from the same style and case as the left
        // one.
        auto singleOut = in[0];
        for (int start = 0; start < totalSamples; start += blockLength)
            single->applyGainBlock (singleOut.data() + start, gains[0].data() + start, std::min (blockLength, totalSamples - start));

        for (int i = 0; i < totalSamples; ++i)
            ASSERT_EQ (bitsOf (singleOut[(size_t) i]), bitsOf (expected[0][(size_t) i])) << "single channel, sample " << i;

        expectSameState (*single, *referenceLeft);
    }

    // The lane cases address these entries by position, so inserting or reordering one changes
    // which engines they run. The last field is true for the two cases where both sides are Clean
    // and settled; CleanFresh has false because its variant switch is still to come.
    const BlockCase blockCases[] {
        { "CleanSettled", 0, 0, Setup::settled, 0.5, 2, true },
        { "CleanSettledFullSaturation", 0, 0, Setup::settled, 1.0, 1, true },
        { "CleanFresh", 0, 0, Setup::fresh, 0.5, 2, false },
        { "CleanOff", 0, 0, Setup::off, 0.0, 2, false },
        { "CleanWakingFromOff", 0, 0, Setup::wakingFromOff, 0.5, 2, false },
        { "CleanLeftWarmRight", 0, 1, Setup::settled, 0.5, 2, false },
        { "WarmSettled", 1, 1, Setup::settled, 0.7, 2, false },
        { "PunchVintageQuality3", 2, 3, Setup::settled, 0.9, 3, false },
        { "FatQuality0", 4, 4, Setup::settled, 0.4, 0, false },
        { "PunchAsleep", 2, 2, Setup::asleep, 0.5, 2, false },
        { "VintageOff", 3, 3, Setup::off, 0.0, 1, false },
        { "WarmWakingFromOff", 1, 1, Setup::wakingFromOff, 0.6, 2, false },
        { "FatAmountRamp", 4, 4, Setup::amountRamp, 0.8, 2, false },
        { "ChangeToClean", 0, 0, Setup::styleChange, 0.5, 2, false },
        { "ChangeToPunch", 2, 2, Setup::styleChange, 0.5, 2, false },
    };

    /** Several engines through applyGainLanes: slot k runs engine slots[k] (made from the
        block case setups[k]) on programme k with gain curve k. */
    struct LaneCase
    {
        const char* name;
        std::vector<int> setups;
        // Holds indices into the engines built from setups, not into blockCases, and may name an
        // engine more than once.
        std::vector<int> slots;
    };

    void PrintTo (const LaneCase& c, std::ostream* os) { *os << c.name; }

    std::vector<int> iota (int n)
    {
        std::vector<int> v ((size_t) n);
        for (int k = 0; k < n; ++k)
            v[(size_t) k] = k;
        return v;
    }

    class HarmonicEngineLanes : public ::testing::TestWithParam<std::tuple<LaneCase, int, bool>> {};

    TEST_P (HarmonicEngineLanes, LanesEqualRenderSampleBySample)
    {
        const auto& [c, blockLength, baseline] = GetParam();
        std::unique_ptr<ScopedCpuFeaturesOverride> override;
        if (baseline)
            override = std::make_unique<ScopedCpuFeaturesOverride> (CpuFeatures {});

        std::vector<std::unique_ptr<HarmonicEngine>> engines, references;

        for (auto setup : c.setups)
        {
            const auto& blockCase = blockCases[setup];
            engines.push_back (makeEngine (blockCase.styleLeft, blockCase));
            references.push_back (std::make_unique<HarmonicEngine> (*engines.back()));
        }

        const auto count = (int) c.slots.size();
        std::vector<std::vector<float>> block, expected;
        std::vector<std::vector<double>> gains;

        for (int k = 0; k < count; ++k)
        {
            block.push_back (programme (k));
            expected.push_back (block.back());
            gains.push_back (gainCurve (k));
        }

        for (int start = 0; start < totalSamples; start += blockLength)
        {
            const auto n = std::min (blockLength, totalSamples - start);
            std::vector<HarmonicEngine*> laneEngines;
            std::vector<float*> laneSamples;
            std::vector<const double*> laneGains;

            // The reference: each slot's block in turn, render per sample.
            for (int k = 0; k < count; ++k)
            {
                // The reference runs inside the block loop because an engine may serve two slots.
                // With EngineGivenTwice and blocks of 7, engine 0 renders samples 0 to 6 of slot
                // 0, then 0 to 6 of slot 2, then 7 to 13 of slot 0; rendering slot 0 as a whole
                // first would give it another history.
                auto& reference = *references[(size_t) c.slots[(size_t) k]];
                auto* y = expected[(size_t) k].data() + start;
                const auto* g = gains[(size_t) k].data() + start;

                // y still holds the input when it is read; both reads come before the store that
                // turns it into output.
                for (int i = 0; i < n; ++i)
                    y[i] = (float) (g[i] * (double) y[i] + reference.render ((double) y[i], g[i]));

                laneEngines.push_back (engines[(size_t) c.slots[(size_t) k]].get());
                laneSamples.push_back (block[(size_t) k].data() + start);
                laneGains.push_back (g);
            }

            HarmonicEngine::applyGainLanes (laneEngines.data(), laneSamples.data(), laneGains.data(), count, n);
        }

        for (int k = 0; k < count; ++k)
            for (int i = 0; i < totalSamples; ++i)
                ASSERT_EQ (bitsOf (block[(size_t) k][(size_t) i]), bitsOf (expected[(size_t) k][(size_t) i]))
                    << "slot " << k << " sample " << i;

        for (size_t e = 0; e < engines.size(); ++e)
            expectSameState (*engines[e], *references[e]);
    }

    // Setups index blockCases: 0 and 1 only run their ducks, 2 (fresh) starts to during the
    // first block, 5 to 8 never do.
    const LaneCase laneCases[] {
        { "OneDuck", { 0 }, { 0 } },
        { "ThreeDucks", { 0, 1, 0 }, iota (3) },
        { "FiveDucks", { 1, 0, 0, 1, 0 }, iota (5) },
        { "TenDucks", { 0, 1, 0, 0, 1, 0, 1, 1, 0, 0 }, iota (10) },
        { "DucksAmongOthers", { 6, 0, 2, 1, 8, 0, 7 }, iota (7) },
        { "MoreDucksThanLanes", std::vector<int> (17, 0), iota (17) },
        { "EngineGivenTwice", { 0, 1, 0 }, { 0, 1, 0, 2 } },
    };

    // 7 lane cases by 7 block lengths by 2 CPU settings make 98 tests. The lengths 31, 32 and 33
    // lie on and around 32, and a length of 1 hands over a single sample per call.
    INSTANTIATE_TEST_SUITE_P (Cases, HarmonicEngineLanes,
                              ::testing::Combine (::testing::ValuesIn (laneCases), ::testing::Values (1, 7, 31, 32, 33, 100, 512),
                                                  ::testing::Bool()),
                              [] (const auto& p)
                              {
                                  return std::string (std::get<0> (p.param).name) + "Block" + std::to_string (std::get<1> (p.param))
                                       + (std::get<2> (p.param) ? "Baseline" : "Detected");
                              });

    INSTANTIATE_TEST_SUITE_P (Cases, HarmonicEngineBlocks,
                              ::testing::Combine (::testing::ValuesIn (blockCases), ::testing::Values (1, 7, 31, 32, 33, 100, 512),
                                                  ::testing::Bool()),
                              [] (const auto& p)
                              {
                                  return std::string (std::get<0> (p.param).name) + "Block" + std::to_string (std::get<1> (p.param))
                                       + (std::get<2> (p.param) ? "Baseline" : "Detected");
                              });
}
