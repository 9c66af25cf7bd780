/*
 * Checks the functions that build parameter ids and those that convert a grLimit value to and from
 * decibels and to and from the number kept in a preset. Two tables of cases each feed one
 * parameterised test, while plain tests cover further ids, a NaN limit and the whole 0.1 grid. The
 * tests share no state, so their order does not matter.
 */
#include "presets/ParameterIds.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    // The band counts from 0 but the number in the id counts from 1, so band 4 pairs with mb5_.
    // Band 0 keeps the bare id.
    struct IdCase
    {
        int band;
        const char* id;
        const char* expected;
    };

    class BandParameterIdTest : public ::testing::TestWithParam<IdCase> {};

    void PrintTo (const IdCase& c, std::ostream* os)
    {
        *os << "{band " << c.band << ", " << c.id << " -> " << c.expected << "}";
    }

    TEST_P (BandParameterIdTest, BuildsTheBandId)
    {
        const auto& c = GetParam();
        EXPECT_EQ (bandParameterId (c.band, c.id), juce::String (c.expected));
    }

    // The prefix depends on an exact match with a per-band id: scMix is not one and Threshold has
    // the wrong case, so both come back unchanged. Band -1 is not clamped and gives mb0_.
    INSTANTIATE_TEST_SUITE_P (Cases, BandParameterIdTest, ::testing::Values (
        IdCase { 0, "threshold", "threshold" },
        IdCase { 1, "threshold", "mb2_threshold" },
        IdCase { 4, "compressorHarmonics", "mb5_compressorHarmonics" },
        IdCase { 3, "scMix", "scMix" },
        IdCase { 2, "Threshold", "Threshold" },
        IdCase { -1, "gain", "mb0_gain" }));

    TEST (ParameterIds, RangeDetectorAndSwitchIds)
    {
        // Band 0 has its own pair of range names, whereas its detector ids already carry the
        // number 1. The flag picks High when true.
        EXPECT_EQ (bandRangeParameterId (0, true), juce::String ("compBandHigh"));
        EXPECT_EQ (bandRangeParameterId (0, false), juce::String ("compBandLow"));
        EXPECT_EQ (bandRangeParameterId (2, false), juce::String ("mbRange3Low"));
        EXPECT_EQ (detectorRangeParameterId (0, false), juce::String ("mbDetector1Low"));
        EXPECT_EQ (detectorRangeParameterId (4, true), juce::String ("mbDetector5High"));
        EXPECT_EQ (detectorOverrideParameterId (1), juce::String ("mbDetector2Override"));
        EXPECT_EQ (bandEnabledParameterId (4), juce::String ("mbEnabled5"));
        EXPECT_TRUE (isPerBandParameterId ("grLimit"));
        EXPECT_FALSE (isPerBandParameterId ("GrLimit"));
        EXPECT_FALSE (isPerBandParameterId ("scMix"));
    }

    struct ConversionCase
    {
        double (*function) (double);
        const char* name;
        double input;
        double expected;
    };

    class GrLimitConversionTest : public ::testing::TestWithParam<ConversionCase> {};

    void PrintTo (const ConversionCase& c, std::ostream* os)
    {
        *os << c.name << " {" << c.input << " -> " << c.expected << "}";
    }

    TEST_P (GrLimitConversionTest, GivesTheGridValue)
    {
        const auto& c = GetParam();
        EXPECT_NEAR (c.function (c.input), c.expected, 1.0e-9) << c.name << " (" << c.input << ")";
    }

    // The decibel form is 48.1 minus the limit, held to 0..48, so 12.1 gives 36. The stored form
    // subtracts 24.2 up to a limit of 24.1 and 24.1 above it: 24.1 becomes -0.1 and 24.2 becomes
    // 0.1. That skips 0, which is kept for no limit.
    INSTANTIATE_TEST_SUITE_P (Cases, GrLimitConversionTest, ::testing::Values (
        ConversionCase { grLimitToDb, "grLimitToDb", 0.0, 48.0 },
        ConversionCase { grLimitToDb, "grLimitToDb", 0.1, 48.0 },
        ConversionCase { grLimitToDb, "grLimitToDb", 12.1, 36.0 },
        ConversionCase { grLimitToDb, "grLimitToDb", 48.1, 0.0 },
        ConversionCase { grLimitToDb, "grLimitToDb", 50.0, 0.0 },
        ConversionCase { dbToGrLimit, "dbToGrLimit", 12.0, 36.1 },
        ConversionCase { dbToGrLimit, "dbToGrLimit", 0.0, 48.1 },
        ConversionCase { dbToGrLimit, "dbToGrLimit", -1.0, 48.1 },
        ConversionCase { dbToGrLimit, "dbToGrLimit", 48.0, 0.1 },
        ConversionCase { dbToGrLimit, "dbToGrLimit", 60.0, 0.1 },
        ConversionCase { dbToGrLimit, "dbToGrLimit", std::nan (""), 48.1 },
        ConversionCase { grLimitToStored, "grLimitToStored", 0.0, 0.0 },
        ConversionCase { grLimitToStored, "grLimitToStored", 0.04, 0.0 },
        ConversionCase { grLimitToStored, "grLimitToStored", std::nan (""), 0.0 },
        ConversionCase { grLimitToStored, "grLimitToStored", 0.1, -24.1 },
        ConversionCase { grLimitToStored, "grLimitToStored", 24.0, -0.2 },
        ConversionCase { grLimitToStored, "grLimitToStored", 24.1, -0.1 },
        ConversionCase { grLimitToStored, "grLimitToStored", 24.2, 0.1 },
        ConversionCase { grLimitToStored, "grLimitToStored", 48.1, 24.0 },
        ConversionCase { grLimitFromStored, "grLimitFromStored", 0.0, 0.0 },
        ConversionCase { grLimitFromStored, "grLimitFromStored", std::nan (""), 0.0 },
        ConversionCase { grLimitFromStored, "grLimitFromStored", -24.1, 0.1 },
        ConversionCase { grLimitFromStored, "grLimitFromStored", -0.1, 24.1 },
        ConversionCase { grLimitFromStored, "grLimitFromStored", 0.1, 24.2 },
        ConversionCase { grLimitFromStored, "grLimitFromStored", 24.0, 48.1 }));

    // NaN needs its own test because EXPECT_NEAR cannot succeed on a NaN result.
    TEST (GrLimitConversion, NaNLimitStaysNaN)
    {
        EXPECT_TRUE (std::isnan (grLimitToDb (std::nan (""))));
    }

    TEST (GrLimitConversion, StoredFormRoundTripsEveryGridValueExactlyAsFloat)
    {
        for (int i = 0; i <= 481; ++i)
        {
            const auto v = (float) (i * 0.1);
            const auto back = (float) grLimitFromStored (grLimitToStored ((double) v));
            // The offsets leave tiny errors in the double, which the cast to float rounds away,
            // hence the exact comparison.
            EXPECT_EQ (back, v) << "grid value " << v;

            // Leaves out just grid value 0, which does store as 0.
            if (v >= 0.05f)
            {
                EXPECT_NE (grLimitToStored ((double) v), 0.0) << "a real limit never stores as 0";
            }
        }
    }
}
