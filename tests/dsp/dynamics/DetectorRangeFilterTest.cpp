/*
 * Drives a stereo filter that crossfades a band's own detector signal towards the full-band input,
 * limited to a chosen frequency range. A test makes a filter for a sample rate, calls setup() with
 * the range, then feeds samples through process(), which rewrites the detector pair in place. The
 * mix moves only as samples are processed, so tests that need a settled filter run thousands of
 * them first. The cases cover range limits, frequency response and fading in, out and back in.
 */
#include "dsp/dynamics/DetectorRangeFilter.h"
#include "SidechainEqTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace SidechainEqTestSupport;

namespace
{
    DetectorRangeFilter filterAt (double sampleRate)
    {
        DetectorRangeFilter filter;
        filter.reset (sampleRate);
        return filter;
    }

    /** The detector pair after n samples of full-band input x while the band's own detector
        region is `region`. */
    std::pair<double, double> run (DetectorRangeFilter& filter, int n, double x, double region)
    {
        double l = region, r = region;
        for (int i = 0; i < n; ++i)
        {
            // The pair is both input and output, so it is set again for each sample; otherwise the
            // last blend would come back as the band's region. The right input is -x, which
            // exposes swapped channels.
            l = r = region;
            filter.process (x, -x, l, r);
        }
        return { l, r };
    }

    TEST (DetectorRangeFilter, ConstructionAndReset)
    {
        DetectorRangeFilter constructed;
        EXPECT_EQ (constructed.getSampleRate(), 44100.0);
        EXPECT_EQ (constructed.getRampCoefficient(), 0.002);
        EXPECT_FALSE (constructed.isActive());

        auto filter = filterAt (500.0);
        // Rates below 1000 Hz are raised to 1000. The coefficient then follows from a 12 ms time
        // constant (1 / 0.012 = 83.33), here about 0.080 per sample.
        EXPECT_EQ (filter.getSampleRate(), 1000.0);
        EXPECT_DOUBLE_EQ (filter.getRampCoefficient(), 1.0 - std::exp (-83.33333333333333 / 1000.0));

        double l = 0.3, r = 0.4;
        filter.process (1.0, 1.0, l, r);   // off: untouched
        EXPECT_EQ (l, 0.3);
        EXPECT_EQ (r, 0.4);
    }

    TEST (DetectorRangeFilter, SectionsFollowTheRangeEnds)
    {
        struct Case { double fs; BandRange range; float maxHigh; double highPass, lowPass; };
        const Case cases[] = {
            { 48000.0, { 20.0f, 20000.0f }, 20000.0f, 0.0, 0.0 },
            { 48000.0, { 20.0005f, 20000.0f }, 20000.0f, 0.0, 0.0 },     // 20.001 Hz is the threshold
            { 48000.0, { 20.002f, 20000.0f }, 20000.0f, 1.0, 0.0 },
            { 44100.0, { 100.0f, 19845.0f }, 19845.0f, 1.0, 0.0 },
            { 44100.0, { 100.0f, 19844.99f }, 19845.0f, 1.0, 1.0 },
        };

        for (const auto& c : cases)
        {
            // Each case needs a new filter: starting from off, setup() puts the section mixes
            // straight on their targets, so they can be read without processing any samples.
            auto filter = filterAt (c.fs);
            filter.setup (true, c.range, c.maxHigh);
            EXPECT_EQ (filter.getHighPassMix(), c.highPass) << c.range.low << " .. " << c.range.high;
            EXPECT_EQ (filter.getLowPassMix(), c.lowPass) << c.range.low << " .. " << c.range.high;
            // Active even with both sections out, since the full-band signal still has to replace
            // the region.
            EXPECT_TRUE (filter.isActive());
        }

        // A low edge above 0.45 fs uses 0.45 fs; below 20 Hz, 20 Hz.
        auto filter = filterAt (48000.0);
        // Each edge is limited on its own and the two are not swapped when low exceeds high: 30000
        // becomes 21600 Hz and 10 becomes 20 Hz.
        filter.setup (true, { 30000.0f, 10.0f }, 20000.0f);
        EXPECT_NEAR (filter.getHighPassG(), std::tan (pi * 0.45), 1e-12);
        EXPECT_DOUBLE_EQ (filter.getLowPassG(), std::tan (pi * 20.0 / 48000.0));
    }

    TEST (DetectorRangeFilter, FullRangeConvergesToTheFullBandDetector)
    {
        auto filter = filterAt (48000.0);
        filter.setup (true, { 20.0f, 20000.0f }, 20000.0f);

        const auto [l, r] = run (filter, 576, 0.8, 0.2);   // one time constant, 12 ms
        EXPECT_NEAR (l, 0.2 + 0.6 * (1.0 - std::exp (-1.0)), 0.005);

        const auto [l2, r2] = run (filter, 10000, 0.8, 0.2);
        EXPECT_NEAR (l2, 0.8, 1e-5);
        EXPECT_NEAR (r2, -0.8, 1e-5);
        // The exponential glide alone would still be about 1e-8 short after 10576 samples, so an
        // exact 1.0 shows that the mix snaps to its target.
        EXPECT_EQ (filter.getMix(), 1.0);
    }

    TEST (DetectorRangeFilter, BandResponse)
    {
        auto filter = filterAt (48000.0);
        filter.setup (true, { 300.0f, 3000.0f }, 20000.0f);
        // Silence lets the mix reach 1 first; a mix still rising would lower the measured levels.
        run (filter, 10000, 0.0, 0.0);

        auto level = [&filter] (double f)
        {
            return toDb (measureSineGain ([&filter] (double x)
            {
                double l = 0.0, r = 0.0;
                filter.process (x, x, l, r);
                return l;
            }, f, 48000.0, 0.05));
        };

        EXPECT_NEAR (level (300.0), -3.1, 0.15);
        EXPECT_NEAR (level (3000.0), -3.1, 0.15);
        EXPECT_NEAR (level (950.0), 0.0, 0.1);
        // A decade below the low edge a first-order slope would give only about -20 dB, so this
        // bound demands a steeper one.
        EXPECT_LT (level (30.0), -35.0);
    }

    TEST (DetectorRangeFilter, SwitchingOffGlidesBackAndStops)
    {
        auto filter = filterAt (48000.0);
        filter.setup (true, { 500.0f, 2000.0f }, 20000.0f);
        run (filter, 10000, 0.5, 0.0);

        filter.setup (false, { 500.0f, 2000.0f }, 20000.0f);
        EXPECT_TRUE (filter.isActive());
        // The 500 Hz high-pass has removed the constant 0.5, so the output starts near 0 and
        // climbs back to the region's 0.25 as the mix fades.
        const auto [l, r] = run (filter, 576 * 12, 0.5, 0.25);   // 12 time constants
        EXPECT_NEAR (l, 0.25, 1e-4);

        run (filter, 5000, 0.5, 0.25);
        EXPECT_FALSE (filter.isActive());
        EXPECT_EQ (filter.getMix(), 0.0);

        // Off: the states stop changing and the detector is left alone.
        const auto before = filter;
        const auto [l3, r3] = run (filter, 100, 0.9, 0.1);
        EXPECT_EQ (l3, 0.1);
        // A byte comparison of the whole object catches a write to any state, including the
        // section memories that an input of 0.9 would otherwise change.
        EXPECT_EQ (std::memcmp (&before, &filter, sizeof (filter)), 0);
    }

    TEST (DetectorRangeFilter, SwitchingOnAgainDuringTheFadeKeepsTheState)
    {
        auto filter = filterAt (48000.0);
        filter.setup (true, { 500.0f, 2000.0f }, 20000.0f);
        // Noise keeps the section memories away from zero; a constant would die out in the
        // high-pass and leave nothing to compare.
        const auto input = noise (3000, 4);

        auto feed = [&filter, &input] (int from, int to)
        {
            double last = 0.0;
            for (int i = from; i < to; ++i)
            {
                double l = 0.0, r = 0.0;
                filter.process (input[(size_t) i], input[(size_t) i], l, r);
                last = l;
            }
            return last;
        };

        feed (0, 1000);
        filter.setup (false, { 500.0f, 2000.0f }, 20000.0f);
        // 100 samples are a fraction of the 576-sample time constant, so the mix is caught at
        // roughly 0.69, away from both ends.
        feed (1000, 1100);
        const auto mixBefore = filter.getMix();
        auto before = filter;

        filter.setup (true, { 500.0f, 2000.0f }, 20000.0f);
        EXPECT_EQ (filter.getMix(), mixBefore);   // no jump

        // The section states survive: both give the same next output from their memory.
        const auto kept = filter.processChannel (0, 0.3);
        EXPECT_EQ (kept, before.processChannel (0, 0.3));
        // Rules out a plain scaled copy of the input, for which the equality above would hold
        // without any memory.
        EXPECT_NE (kept, 0.3 * filter.getMix());

        // And a fresh start from off clears the states and jumps to the new settings.
        auto fresh = filterAt (48000.0);
        fresh.setup (true, { 700.0f, 20000.0f }, 20000.0f);
        EXPECT_EQ (fresh.getHighPassG(), std::tan (pi * 700.0 / 48000.0));
        EXPECT_EQ (fresh.getMix(), 0.0);
    }
}
