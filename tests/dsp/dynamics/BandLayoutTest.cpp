/*
 * Runs two table-driven suites over the functions that turn raw band ranges into a usable layout.
 * The first passes ranges, a band count and a top frequency to sanitiseBandRanges and compares the
 * ranges that come back. The second passes ordered ranges and a mask of enabled bands to
 * computeCrossoverFrequencies and compares the edges and the band that owns each region between
 * them. A row reaches its test body through GetParam, and PrintTo with printBands turns the same
 * row into readable text for GoogleTest.
 */
#include "dsp/dynamics/BandLayout.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <ostream>
#include <vector>

namespace
{
    // The list must not hold more bands than BandRanges has slots. Slots after the list keep a
    // default BandRange, so an empty list gives a layout made of defaults.
    BandRanges makeRanges (std::initializer_list<BandRange> list)
    {
        BandRanges ranges {};
        size_t i = 0;

        for (const auto& r : list)
            ranges[i++] = r;

        return ranges;
    }

    /** Bands as "20-200 | 200-2000 Hz". */
    void printBands (const BandRange* bands, size_t count, std::ostream& os)
    {
        if (count == 0)
            os << "none";

        for (size_t i = 0; i < count; ++i)
            os << (i == 0 ? "" : " | ") << bands[i].low << "-" << bands[i].high;

        os << (count == 0 ? "" : " Hz");
    }

    struct SanitiseCase
    {
        const char* name;
        BandRanges input;
        int count;
        float maxFrequency;
        std::vector<BandRange> expected;
    };

    class SanitiseBandRangesTest : public ::testing::TestWithParam<SanitiseCase> {};

    // GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of
    // SanitiseCase.
    void PrintTo (const SanitiseCase& c, std::ostream* os)
    {
        *os << c.name << " {count " << c.count << ", top " << c.maxFrequency << " Hz, ";
        // The count is clamped because some rows pass an out-of-range one on purpose: count 0
        // still prints one band, the same number the function is expected to use.
        printBands (c.input.data(), (size_t) juce::jlimit (1, (int) c.input.size(), c.count), *os);
        *os << " -> ";
        printBands (c.expected.data(), c.expected.size(), *os);
        *os << "}";
    }

    TEST_P (SanitiseBandRangesTest, GivesAUsableLayout)
    {
        const auto& c = GetParam();
        const auto result = sanitiseBandRanges (c.input, c.count, c.maxFrequency);

        for (size_t i = 0; i < 5; ++i)
        {
            // Slots past the expected list must come back as default bands, so stale input there
            // fails the test. The tolerance is relative: 0.2 Hz at 20000 Hz.
            const auto expected = i < c.expected.size() ? c.expected[i] : BandRange {};
            EXPECT_NEAR (result[i].low, expected.low, expected.low * 1.0e-5f) << "band " << i;
            EXPECT_NEAR (result[i].high, expected.high, expected.high * 1.0e-5f) << "band " << i;
        }
    }

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    // The widened rows show a minimum high/low ratio of 1.18: 20 * 1.18 = 23.6 and 3000 * 1.18 =
    // 3540. In the five-band row the same ratio is applied downwards from 20000, giving edges near
    // 16949, 14364, 12173 and 10316 Hz, and the first band takes what is left down to 20 Hz.
    INSTANTIATE_TEST_SUITE_P (Cases, SanitiseBandRangesTest, ::testing::Values (
        SanitiseCase { "ThreeAdjacentBandsUnchanged", makeRanges ({ { 20, 200 }, { 200, 2000 }, { 2000, 20000 } }), 3, 20000,
                       { { 20, 200 }, { 200, 2000 }, { 2000, 20000 } } },
        SanitiseCase { "OverlapIsRemoved", makeRanges ({ { 20, 1000 }, { 500, 20000 } }), 2, 20000, { { 20, 1000 }, { 1000, 20000 } } },
        SanitiseCase { "NarrowBandWidened", makeRanges ({ { 20, 21 } }), 1, 20000, { { 20, 23.6f } } },
        SanitiseCase { "InvertedBandWidened", makeRanges ({ { 3000, 2500 } }), 1, 20000, { { 3000, 3540 } } },
        SanitiseCase { "NonFiniteEdges", makeRanges ({ { nan, inf } }), 1, 20000, { { 20, 20000 } } },
        SanitiseCase { "CountZeroIsOne", makeRanges ({ { 100, 1000 }, { 1000, 5000 } }), 0, 20000, { { 100, 1000 } } },
        SanitiseCase { "TopFollowsTheSampleRate", makeRanges ({}), 1, 19845, { { 20, 19845 } } },
        SanitiseCase { "FiveDefaultBandsSplitTheTop", makeRanges ({}), 5, 20000,
                       { { 20, 20000.0f * std::pow (1.18f, -4.0f) },
                         { 20000.0f * std::pow (1.18f, -4.0f), 20000.0f * std::pow (1.18f, -3.0f) },
                         { 20000.0f * std::pow (1.18f, -3.0f), 20000.0f * std::pow (1.18f, -2.0f) },
                         { 20000.0f * std::pow (1.18f, -2.0f), 20000.0f / 1.18f },
                         { 20000.0f / 1.18f, 20000 } } }),
        [] (const auto& paramInfo) { return std::string (paramInfo.param.name); });

    struct CrossoverCase
    {
        const char* name;
        BandRanges ranges;
        int count;
        int mask;
        std::vector<float> edges;
        std::vector<int> regionBand;
    };

    class CrossoverFrequenciesTest : public ::testing::TestWithParam<CrossoverCase> {};

    void PrintTo (const CrossoverCase& c, std::ostream* os)
    {
        *os << c.name << " {count " << c.count << ", mask ";

        // Prints the highest band first, like a binary literal: count 3 with mask 0b110 gives
        // "110".
        for (int band = juce::jmax (c.count, 1) - 1; band >= 0; --band)
            *os << ((c.mask >> band) & 1);

        *os << ", ";
        printBands (c.ranges.data(), (size_t) juce::jlimit (1, (int) c.ranges.size(), c.count), *os);
        *os << ", edges";

        for (const auto edge : c.edges)
            *os << " " << edge;

        *os << (c.edges.empty() ? " none" : "") << ", owners";

        for (const auto band : c.regionBand)
            *os << " " << band;

        *os << "}";
    }

    TEST_P (CrossoverFrequenciesTest, FindsEdgesAndOwners)
    {
        const auto& c = GetParam();
        const auto layout = computeCrossoverFrequencies (c.ranges, c.count, 20000.0f, c.mask);

        // A wrong edge count ends the test here, before the slot-by-slot comparisons.
        ASSERT_EQ (layout.edgeCount, (int) c.edges.size());
        EXPECT_EQ (layout.disabledSoloMask, 0);

        for (size_t i = 0; i < 10; ++i)
            EXPECT_FLOAT_EQ (layout.edges[i], i < c.edges.size() ? c.edges[i] : 0.0f) << "edge " << i;

        // Ten edges bound eleven regions. Unused regions hold -1, the same value as a region
        // without an enabled band, so only edgeCount tells the two apart.
        for (size_t i = 0; i < 11; ++i)
            EXPECT_EQ (layout.regionBand[i], i < c.regionBand.size() ? c.regionBand[i] : -1) << "region " << i;
    }

    // Limits at 20 and 20000 Hz produce no edge, and a limit shared by two bands produces one.
    // Switching a band off keeps its edges and only changes the owner to -1. The band 100-5000
    // gives two edges and the owners -1, 0, -1.
    INSTANTIATE_TEST_SUITE_P (Cases, CrossoverFrequenciesTest, ::testing::Values (
        CrossoverCase { "ThreeBands", makeRanges ({ { 20, 200 }, { 200, 2000 }, { 2000, 20000 } }), 3, 0b111, { 200, 2000 }, { 0, 1, 2 } },
        CrossoverCase { "FirstBandOff", makeRanges ({ { 20, 200 }, { 200, 2000 }, { 2000, 20000 } }), 3, 0b110, { 200, 2000 }, { -1, 1, 2 } },
        CrossoverCase { "GapBetweenBands", makeRanges ({ { 20, 200 }, { 400, 20000 } }), 2, 0b11, { 200, 400 }, { 0, -1, 1 } },
        CrossoverCase { "FullRangeBand", makeRanges ({ { 20, 20000 } }), 1, 0b1, {}, { 0 } },
        CrossoverCase { "FullRangeBandOff", makeRanges ({ { 20, 20000 } }), 1, 0, {}, { -1 } },
        CrossoverCase { "MiddleBand", makeRanges ({ { 100, 5000 } }), 1, 0b1, { 100, 5000 }, { -1, 0, -1 } }),
        [] (const auto& paramInfo) { return std::string (paramInfo.param.name); });
}
