// Every block kernel of ChannelSaturator against the scalar route, through the public
// interface: two saturators with the same configuration, one with the row's engine codes
// (iLaneCode, jVariantCode, oneXBlockMask) and one with all codes off, process the same
// signal in the same blocks. Rows: kernel style x rate (1x, 2x, 4x, 8x) x lanes (0, 4, 8)
// x J variant (none, J1, J4, J4b) with the polynomial shapers, and the lane rows with the
// tanh shaper and with the host-rate cubic clipper sample by sample; each row runs every signal at every block length, with
// the codes on every block or on every other block only (the other blocks take the scalar
// route on the state the kernel left), with AVX2 as detected and masked. Every output must
// lie within the engine tuning's tolerance of the scalar route's, the route reported by
// getPathId must be the row's kernel, and both saturators must end in the same state.

#include "dsp/oversampling/CpuFeatures.h"
#include "dsp/saturation/ChannelSaturator.h"
#include "dsp/saturation/SaturatorStateExpectations.h"
#include "dsp/saturation/SaturatorTestSignals.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

using namespace saturatortest;

namespace
{
    constexpr float tolerance = 3e-5f;
    constexpr int signalLength = 2200;
    constexpr int blockLengths[] = { 1, 31, 32, 33, 40, 64, 100, 1001 };

    const char* kernelStyleName (int k)
    {
        static const char* names[] = { "Classic", "Vintage", "Punch", "Fat" };
        return names[k];
    }

    /** The compressor style whose kernel style is k. */
    int compressorStyleOf (int k)
    {
        static const int styles[] = { SaturatorStyle::clean, SaturatorStyle::vintage, SaturatorStyle::punch, SaturatorStyle::fat };
        return styles[k];
    }

    //==============================================================================
    /** The waveshaper family: the polynomial clippers (with the host-rate cubic clipper as
        one block call), the tanh shaper (which the lane tuning times), or the cubic clipper
        sample by sample (oneXBlockAllowed off). */
    enum class Shaper { polynomial, tanh, cubicPerSample };

    struct KernelRow
    {
        int kernelStyle;
        int factor;     ///< oversampling factor: 1 is the host rate
        int lanes;      ///< 0, 4 or 8
        int jVariant;   ///< 0 none, 1 J1, 2 J4, 3 J4b
        Shaper shaper = Shaper::polynomial;

        uint32_t iLaneCode() const { return kernelStyle == 3 || lanes == 0 ? 0u : (lanes == 8 ? 2u : 1u) << (2 * kernelStyle); }
        uint32_t jVariantCode() const { return factor > 1 ? (uint32_t) jVariant << (2 * kernelStyle) : 0u; }
        uint32_t oneXBlockMask() const { return factor == 1 ? 1u << kernelStyle : 15u; }

        std::string name() const
        {
            return std::string (kernelStyleName (kernelStyle)) + "_" + std::to_string (factor) + "x_lanes" + std::to_string (lanes)
                 + (jVariant == 0 ? std::string() : jVariant == 1 ? "_J1" : jVariant == 2 ? "_J4" : "_J4b")
                 + (shaper == Shaper::tanh ? "_tanh" : shaper == Shaper::cubicPerSample ? "_cubicPerSample" : "");
        }
    };

    void PrintTo (const KernelRow& row, std::ostream* os)
    {
        *os << row.name();
    }

    std::vector<KernelRow> kernelRows()
    {
        std::vector<KernelRow> rows;

        for (int k = 0; k < 3; ++k)
            for (const int lanes : { 0, 4, 8 })
                rows.push_back ({ k, 1, lanes, 0 });
        rows.push_back ({ 3, 1, 0, 0 });

        for (const int factor : { 2, 4, 8 })
        {
            for (int k = 0; k < 3; ++k)
                for (const int lanes : { 0, 4, 8 })
                    for (int j = 0; j < 4; ++j)
                        if (lanes != 0 || j != 0)
                            rows.push_back ({ k, factor, lanes, j });

            for (int j = 1; j < 4; ++j)
                rows.push_back ({ 3, factor, 0, j });
        }

        for (int k = 0; k < 3; ++k)
        {
            for (const int lanes : { 4, 8 })
            {
                for (const int factor : { 1, 2, 4, 8 })
                    rows.push_back ({ k, factor, lanes, 0, Shaper::tanh });
                rows.push_back ({ k, 1, lanes, 0, Shaper::cubicPerSample });
            }
        }

        return rows;
    }

    /** True once the J kernels are built: a J-only configuration reports the J1 route. */
    bool jKernelsBuilt()
    {
        auto s = makeSaturator (SaturatorStyle::clean, 2, 0.7f, 6.0f);
        s.iLaneCode = 0;
        s.jVariantCode = 1;
        return s.getPathId (64) == SaturatorPath::jKernel1;
    }

    /** The route of a block of n samples of the row with its codes applied. */
    int expectedPath (const KernelRow& row, int n)
    {
        const int scalar = row.factor == 1 ? SaturatorPath::scalarHostRate : SaturatorPath::scalarOversampled;

        if (n < 32)
            return scalar;
        if (row.factor > 1 && row.jVariant != 0 && jKernelsBuilt())
            return SaturatorPath::jKernel1 + row.jVariant - 1;
        if (row.lanes != 0 && row.kernelStyle != 3)
            return row.lanes == 8 ? SaturatorPath::iKernel8 : SaturatorPath::iKernel4;
        if (row.factor == 1)
            return SaturatorPath::hostRateBlock;
        return scalar;
    }

    //==============================================================================
    /** A test signal with the saturator settings it runs under. dynamicAt gives the
        program-dependent drive percent from a sample index on (set per block, as the band
        chain does). With styleChange the saturators start in another style and switch to
        the row's style after styleSwitchAt samples; the signal then lasts until well after
        the crossfade. */
    struct Scenario
    {
        const char* name;
        float driveKnob, levelDb;
        std::vector<float> (*signal) (double rate, int length);
        float (*dynamicAt) (int sample);
        bool styleChange = false;
    };

    constexpr int styleSwitchAt = 200;

    /** The style the style-change scenario starts from: one that feeds the detector, or
        Classic for the Vintage rows. */
    int startStyleOf (int kernelStyle)
    {
        return kernelStyle == 1 ? SaturatorStyle::clean : SaturatorStyle::vintage;
    }

    int lengthOf (const Scenario& scenario, double rate)
    {
        return scenario.styleChange ? styleSwitchAt + (int) std::floor (0.025 * rate) + 1200 : signalLength;
    }

    float dynamicHalf (int) { return 50.0f; }
    float dynamicOff (int) { return 0.0f; }
    float dynamicSwitching (int i) { return i < 400 ? 0.0f : i < 1400 ? 100.0f : 0.0f; }

    std::vector<float> sines (double rate, int length)
    {
        return programSignal (length, rate);
    }

    std::vector<float> dc (double, int length)
    {
        std::vector<float> v ((size_t) length, 0.35f);
        std::fill (v.begin() + length / 2, v.end(), -0.6f);
        return v;
    }

    std::vector<float> withNonFinite (double rate, int length)
    {
        auto v = programSignal (length, rate, 1.5);
        v[45] = std::numeric_limits<float>::quiet_NaN();
        v[517] = std::numeric_limits<float>::quiet_NaN();
        v[1290] = std::numeric_limits<float>::infinity();
        v[1700] = -std::numeric_limits<float>::infinity();
        return v;
    }

    /** Loud enough for curve inputs past +-2 and +-8 and shaper inputs past the clippers'
        last segments at 4. */
    std::vector<float> pastSegments (double rate, int length)
    {
        std::vector<float> v ((size_t) length);
        for (int i = 0; i < length; ++i)
            v[(size_t) i] = (float) (2.5 * std::sin (2.0 * pi * 180.0 * i / rate) + 0.4 * std::sin (2.0 * pi * 5100.0 * i / rate));
        return v;
    }

    const std::vector<Scenario>& scenarios()
    {
        static const std::vector<Scenario> s {
            { "sines", 0.7f, 12.0f, sines, dynamicHalf },
            { "dcStatic", 0.45f, 8.0f, dc, dynamicOff },
            { "nonFinite", 0.92f, 24.0f, withNonFinite, dynamicHalf },
            { "pastSegments", 0.92f, 24.0f, pastSegments, dynamicHalf },
            { "dynamicRamp", 0.7f, 18.0f, sines, dynamicSwitching },
            { "styleChange", 0.7f, 12.0f, sines, dynamicHalf, true },
        };
        return s;
    }

    //==============================================================================
    void applyCodes (ChannelSaturator& s, uint32_t lanes, uint32_t variants, uint32_t mask)
    {
        s.iLaneCode = lanes;
        s.jVariantCode = variants;
        s.oneXBlockMask = mask;
    }

    ChannelSaturator configured (const KernelRow& row, const Scenario& scenario)
    {
        ChannelSaturator s;
        s.oneXPath = row.factor == 1;
        s.polynomialShaper = row.shaper != Shaper::tanh;
        s.oneXBlockAllowed = row.shaper != Shaper::cubicPerSample;
        s.setStyle (scenario.styleChange ? startStyleOf (row.kernelStyle) : compressorStyleOf (row.kernelStyle));
        s.setSaturationDynamic (0, scenario.dynamicAt (0));
        s.prepare ((float) (hostRate * row.factor));
        return s;
    }

    /** Runs one scenario at one block length and returns the largest output difference. */
    float runScenario (const KernelRow& row, const Scenario& scenario, int blockLength, bool alternate)
    {
        auto kernel = configured (row, scenario);
        auto reference = configured (row, scenario);
        applyCodes (reference, 0, 0, 0);

        const int length = lengthOf (scenario, hostRate * row.factor);
        const auto input = scenario.signal (hostRate * row.factor, length);
        auto kernelOut = input, referenceOut = input;
        const std::string where = std::string (scenario.name) + " block " + std::to_string (blockLength) + (alternate ? " alternating" : "");
        float worst = 0.0f;
        size_t allocations;

        {
            ScopedAllocationCounter counter;

            for (int start = 0, index = 0; start < length; start += blockLength, ++index)
            {
                const int n = std::min (blockLength, length - start);
                const int style = scenario.styleChange && start < styleSwitchAt ? startStyleOf (row.kernelStyle)
                                                                                 : compressorStyleOf (row.kernelStyle);
                const bool kernelBlock = ! alternate || index % 2 == 0;

                if (kernelBlock)
                    applyCodes (kernel, row.iLaneCode(), row.jVariantCode(), row.oneXBlockMask());
                else
                    applyCodes (kernel, 0, 0, 0);

                for (auto* s : { &kernel, &reference })
                {
                    s->setStyle (style);
                    s->setParameters (scenario.driveKnob, scenario.levelDb, -1.0f, -1.0f);
                    s->setSaturationDynamic (0, scenario.dynamicAt (start));
                }

                // Before the switch and during the crossfade the row's codes select nothing.
                if (kernelBlock)
                {
                    EXPECT_EQ (kernel.getPathId (n), kernel.getKernelStyle() == row.kernelStyle ? expectedPath (row, n) : expectedPath (row, 0))
                        << where << " at " << start;
                }

                kernel.process (kernelOut.data() + start, n);
                reference.process (referenceOut.data() + start, n);
            }

            allocations = counter.count();
        }

        EXPECT_EQ (allocations, 0u) << where;

        for (int i = 0; i < length; ++i)
        {
            const float d = std::abs (kernelOut[(size_t) i] - referenceOut[(size_t) i]);
            EXPECT_TRUE (std::isfinite (kernelOut[(size_t) i])) << where << " at " << i;
            if (! (d <= tolerance))
            {
                ADD_FAILURE() << where << ": sample " << i << " kernel " << kernelOut[(size_t) i] << " scalar " << referenceOut[(size_t) i];
                return d;
            }
            worst = std::max (worst, d);
        }

        expectSameState (kernel, reference, where);
        return worst;
    }

    //==============================================================================
    class SaturatorKernelEquivalence : public ::testing::TestWithParam<KernelRow> {};

    TEST_P (SaturatorKernelEquivalence, MatchesTheScalarRoute)
    {
        const auto& row = GetParam();
        float worst[2] = { 0.0f, 0.0f };

        for (int masked = 0; masked < 2; ++masked)
        {
            const CpuFeatures features = masked != 0 ? CpuFeatures {} : getDetectedCpuFeatures();
            ScopedCpuFeaturesOverride cpu { features };

            for (const auto& scenario : scenarios())
                for (const int blockLength : blockLengths)
                    for (const bool alternate : { false, true })
                        worst[masked] = std::max (worst[masked], runScenario (row, scenario, blockLength, alternate));

            if (HasFailure())
                return;
        }

        std::cout << "[ worst    ] " << row.name() << ": " << worst[0] << " (AVX2 " << (getDetectedCpuFeatures().hasAvx2 ? "on" : "absent")
                  << "), " << worst[1] << " (AVX2 masked)" << std::endl;
    }

    INSTANTIATE_TEST_SUITE_P (Rows, SaturatorKernelEquivalence, ::testing::ValuesIn (kernelRows()),
                              [] (const ::testing::TestParamInfo<KernelRow>& p) { return p.param.name(); });
}
