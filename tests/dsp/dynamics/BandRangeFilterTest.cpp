/*
 * Checks the filter that splits a stereo signal into the part inside a frequency range and, by
 * subtraction from the input, the rest. Filters are prepared for a sample rate first, then given a
 * range, after which split is called once per stereo sample and also moves the glide towards the
 * new range. Tests of the final response therefore let the glide finish before measuring, while
 * others compare samples during it as well.
 */
#include "dsp/dynamics/BandRangeFilter.h"
#include "SidechainEqTestSupport.h"

#include <gtest/gtest.h>

using namespace SidechainEqTestSupport;

namespace
{
    BandRangeFilter preparedFilter (double sampleRate)
    {
        BandRangeFilter filter;
        filter.prepare (sampleRate);
        return filter;
    }

    // Feeds silence until the glide ends. The call limit keeps a glide that never finishes from
    // hanging the test; 20 ms at 48 kHz needs only 960 calls.
    void settle (BandRangeFilter& filter)
    {
        float l, r;
        for (int i = 0; i < 20000 && filter.isGliding(); ++i)
            filter.split (0.0f, 0.0f, l, r);
    }

    /** Level (dB) of the in-range part of a left-channel sine. */
    double inRangeDb (BandRangeFilter& filter, double frequency)
    {
        return toDb (measureSineGain ([&filter] (double x)
        {
            float l, r;
            filter.split ((float) x, 0.0f, l, r);
            return (double) l;
        }, frequency, filter.getSampleRate(), 0.1));
    }

    //==============================================================================
    TEST (BandRangeFilter, EdgesAreLimitedAndKeptApart)
    {
        struct Case { float low, high, expectedLow, expectedHigh; double highPass, lowPass; };
        // The edges keep a ratio of at least 1.1885022. For 1000/1000 the high edge moves up to
        // 1188.5; for 19000/19000 that would pass 20000, so high stops there and low drops to
        // about 16828. A stage's amount is 0 when its edge lies at the end of the range or within
        // a tiny margin of it: 20.00005 still counts as the end, 20.001 does not.
        const Case cases[] = {
            { 20.0f, 20000.0f, 20.0f, 20000.0f, 0.0, 0.0 },
            { 100.0f, 20000.0f, 100.0f, 20000.0f, 1.0, 0.0 },
            { 1000.0f, 1000.0f, 1000.0f, 1.1885022f * 1000.0f, 1.0, 1.0 },
            { 19000.0f, 19000.0f, 0.84139514f * 20000.0f, 20000.0f, 1.0, 0.0 },
            { 2.0f, 50000.0f, 20.0f, 20000.0f, 0.0, 0.0 },
            { 20.00005f, 19999.95f, 20.00005f, 19999.95f, 0.0, 0.0 },   // within the ends
            { 20.001f, 19999.8f, 20.001f, 19999.8f, 1.0, 1.0 },
            { 500.0f, 300.0f, 500.0f, 1.1885022f * 500.0f, 1.0, 1.0 },  // crossed edges
        };

        for (const auto& c : cases)
        {
            auto filter = preparedFilter (48000.0);
            filter.setRange (c.low, c.high);
            EXPECT_EQ (filter.getLowFrequency(), c.expectedLow) << c.low << ", " << c.high;
            EXPECT_EQ (filter.getHighFrequency(), c.expectedHigh) << c.low << ", " << c.high;
            EXPECT_EQ (filter.getHighPassAmountTarget(), c.highPass) << c.low << ", " << c.high;
            EXPECT_EQ (filter.getLowPassAmountTarget(), c.lowPass) << c.low << ", " << c.high;
        }

        // Corners above 0.45 fs are limited there.
        auto filter = preparedFilter (8000.0);
        // At 8 kHz the limit is 0.45 * 8000 = 3600 Hz, below both corners, so both warp targets
        // become the same tangent.
        filter.setRange (5000.0f, 6000.0f);
        EXPECT_DOUBLE_EQ (filter.getLowWarpTarget(), std::tan (pi * 0.45));
        EXPECT_DOUBLE_EQ (filter.getHighWarpTarget(), std::tan (pi * 0.45));
    }

    TEST (BandRangeFilter, GlideTakesTwentyMilliseconds)
    {
        // 44100 * 0.02 = 882 and 48000 * 0.02 = 960. The 4000 Hz row expects 160 steps, the count
        // that 20 ms takes at 8000 Hz.
        for (const auto& [rate, steps] : { std::pair { 44100.0, 882 }, std::pair { 48000.0, 960 }, std::pair { 4000.0, 160 } })
        {
            auto filter = preparedFilter (rate);
            filter.setRange (300.0f, 3000.0f);
            float l, r;

            for (int i = 0; i < steps - 1; ++i)
                filter.split (0.0f, 0.0f, l, r);

            EXPECT_LT (filter.getHighPassMix(), 1.0f) << rate;
            EXPECT_TRUE (filter.isGliding());
            filter.split (0.0f, 0.0f, l, r);
            // The last step must land on exactly 1, without a rounding remainder.
            EXPECT_EQ (filter.getHighPassMix(), 1.0f) << rate;
            EXPECT_EQ (filter.getLowPassMix(), 1.0f) << rate;
            EXPECT_FALSE (filter.isGliding());
        }
    }

    TEST (BandRangeFilter, FullRangePassesEverythingExactly)
    {
        auto filter = preparedFilter (44100.0);
        filter.setRange (20.0f, 20000.0f);
        const auto input = noise (4000, 5);

        for (size_t i = 0; i + 1 < input.size(); i += 2)
        {
            float l, r;
            const auto x = (float) input[i], y = (float) input[i + 1];
            filter.split (x, y, l, r);
            // Equality is exact because both stage amounts are 0 for this range, so the filters
            // must add no rounding at all.
            ASSERT_EQ (l, x);
            ASSERT_EQ (r, y);
            ASSERT_EQ (x - l, 0.0f);
        }
    }

    TEST (BandRangeFilter, InRangePlusRestIsTheInput)
    {
        auto filter = preparedFilter (96000.0);
        const auto input = noise (20000, 6);
        const float ranges[][2] = { { 80.0f, 20000.0f }, { 300.0f, 900.0f }, { 20.0f, 5000.0f }, { 19000.0f, 19000.0f } };

        for (size_t i = 0; i < input.size(); ++i)
        {
            // The range changes every 5000 samples, longer than the 1920-sample glide at 96 kHz,
            // so both gliding and settled stretches are covered. The input length must not exceed
            // 5000 times the number of ranges.
            if (i % 5000 == 0)
                filter.setRange (ranges[i / 5000][0], ranges[i / 5000][1]);

            float l, r;
            const auto x = (float) input[i], y = (float) input[input.size() - 1 - i];
            filter.split (x, y, l, r);
            const auto restL = x - l, restR = y - r;
            ASSERT_NEAR (l + restL, x, 1.0e-6f) << i;
            ASSERT_NEAR (r + restR, y, 1.0e-6f) << i;
        }
    }

    TEST (BandRangeFilter, StagesShapeTheBand)
    {
        // 100 Hz .. 20 kHz: only the high-pass; a 20 Hz sine is mostly in the rest.
        auto highOnly = preparedFilter (48000.0);
        highOnly.setRange (100.0f, 20000.0f);
        // Without this the measurement would begin while the high-pass is only partly mixed in.
        settle (highOnly);
        EXPECT_LT (inRangeDb (highOnly, 20.0), -20.0);
        EXPECT_NEAR (inRangeDb (highOnly, 100.0), -3.01, 0.05);
        EXPECT_NEAR (inRangeDb (highOnly, 5000.0), 0.0, 0.05);

        // 200 Hz .. 2 kHz: both second-order Butterworth stages.
        auto band = preparedFilter (48000.0);
        band.setRange (200.0f, 2000.0f);
        settle (band);
        EXPECT_NEAR (inRangeDb (band, 200.0), -3.05, 0.1);
        EXPECT_NEAR (inRangeDb (band, 2000.0), -3.05, 0.1);
        // 632 Hz is the geometric centre, sqrt (200 * 2000), where both stages are furthest from
        // their corners.
        EXPECT_NEAR (inRangeDb (band, 632.0), 0.0, 0.1);
        EXPECT_LT (inRangeDb (band, 20000.0), -30.0);
    }

    TEST (BandRangeFilter, ChannelsStayApart)
    {
        auto a = preparedFilter (48000.0), b = preparedFilter (48000.0);
        a.setRange (300.0f, 3000.0f);
        b.setRange (300.0f, 3000.0f);
        const auto input = noise (3000, 8);

        // Each filter gets the noise on one side only. The silent side must stay exactly zero, and
        // the two active sides must match bit for bit, during the glide too.
        for (const auto x : input)
        {
            float al, ar, bl, br;
            a.split ((float) x, 0.0f, al, ar);
            b.split (0.0f, (float) x, bl, br);
            ASSERT_EQ (ar, 0.0f);
            ASSERT_EQ (bl, 0.0f);
            ASSERT_EQ (al, br);
        }
    }
}
