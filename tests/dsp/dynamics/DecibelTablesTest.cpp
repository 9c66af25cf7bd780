/*
 * Holds the two lookup tables against their closed formulas, then tests the fast gain and decibel
 * conversions that go with them. The conversions are compared exactly at the ends of their range
 * and by worst error over dense sweeps inside it. The tests read one shared record through
 * tables(), so they rely on its contents staying unchanged.
 */
#include "dsp/dynamics/DecibelTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <thread>

namespace
{
    const DecibelTables& tables() { return *getDecibelTables(); }

    //==============================================================================
    TEST (DecibelTables, EntriesFollowTheirFormulas)
    {
        const auto& t = tables();
        EXPECT_EQ (t.mantissaDecibels[0], 0.0);
        EXPECT_NEAR (t.mantissaDecibels[4096], 6.020599913279624, 1.0e-12);
        EXPECT_EQ (t.gainTable[4096], 1.0);
       #if defined (_WIN32)
        // MinGW's pow is a few ulps off at 10^-7 (glibc's is correctly rounded).
        EXPECT_NEAR (t.gainTable[0], 1.0e-7, 1.0e-7 * 1.0e-14);
       #else
        EXPECT_DOUBLE_EQ (t.gainTable[0], 1.0e-7);
       #endif

        // A stride of 97 shares no factor with 4096, so the samples do not stay on round
        // fractions. Gain entry i lies at (i - 4096) * 140 / 4096 dB: i = 0 is -140 dB, i = 97
        // about -136.68 dB.
        for (int i = 0; i < DecibelTables::size; i += 97)
        {
            EXPECT_DOUBLE_EQ (t.mantissaDecibels[i], 20.0 * std::log10 (1.0 + i / 4096.0)) << i;
            EXPECT_DOUBLE_EQ (t.gainTable[i], std::pow (10.0, ((double) i - 4096.0) * 140.0 / 4096.0 / 20.0)) << i;
        }
    }

    TEST (DecibelTables, EveryCallerSharesOneRecord)
    {
        const DecibelTables* fromThread = nullptr;
        std::thread other ([&] { fromThread = getDecibelTables(); });
        const auto* here = getDecibelTables();
        // This must come before fromThread is read: the join orders the thread's write before the
        // comparison.
        other.join();

        EXPECT_EQ (here, fromThread);
        EXPECT_EQ (here, getDecibelTables());
    }

    //==============================================================================
    struct LevelCase
    {
        double x;
        double expectedDb;
    };

    TEST (DecibelTables, GainToDecibelsAtItsEnds)
    {
        const auto nan = std::numeric_limits<double>::quiet_NaN();
        const auto infinity = std::numeric_limits<double>::infinity();

        // Powers of two can be compared exactly: their mantissa is 1, whose table entry is 0.0, so
        // 1024 = 2^10 gives just ten times 6.0206 dB. Zero, negative values and NaN land on the
        // -140 dB floor.
        const LevelCase cases[] = {
            { 1.0, 0.0 },
            { 2.0, 6.020599913279624 },
            { 0.5, -6.020599913279624 },
            { 1024.0, 10.0 * 6.020599913279624 },
            { 1.0e-7, -140.0 },
            { 0.0, -140.0 },
            { -0.5, -140.0 },
            { -infinity, -140.0 },
            { nan, -140.0 },
        };

        for (const auto& c : cases)
            EXPECT_EQ (gainToDecibelsFast (tables(), c.x), c.expectedDb) << "x = " << c.x;

        EXPECT_EQ (gainToDecibelsFast (tables(), infinity), infinity);
    }

    TEST (DecibelTables, GainToDecibelsWithin1e7DbEverywhere)
    {
        std::mt19937 random (7);
        // 10^-6.99 is about 1.02e-7, just above the floor at 1e-7, below which the result no
        // longer follows the logarithm.
        std::uniform_real_distribution<double> exponent (-6.99, 6.0);
        auto worst = 0.0;

        for (int i = 0; i < 200000; ++i)
        {
            const auto x = std::pow (10.0, exponent (random));
            worst = std::max (worst, std::abs (gainToDecibelsFast (tables(), x) - 20.0 * std::log10 (x)));
        }

        // Just above the lower end and at the largest finite value too.
        for (const auto x : { 1.0000001e-7, 3.0e-7, 0.999999, 1.000001, std::numeric_limits<double>::max() })
            worst = std::max (worst, std::abs (gainToDecibelsFast (tables(), x) - 20.0 * std::log10 (x)));

        // A straight line across a mantissa step of 1/4096 misses the logarithm by up to about
        // 6.5e-8 dB, so little room is left.
        EXPECT_LT (worst, 1.0e-7);
    }

    //==============================================================================
    TEST (DecibelTables, DecibelsToGainAtItsEnds)
    {
        const auto& t = tables();
        EXPECT_EQ (decibelsToGainFast (t, 0.0), 1.0);
        EXPECT_EQ (decibelsToGainFast (t, -0.0), 1.0);
        EXPECT_NEAR (decibelsToGainFast (t, -140.0), t.gainTable[0], 1.0e-21);

        // Outside -140 .. 0 dB the exact power is used.
        for (const auto g : { -150.0, -140.0001, 3.0, 1.0e-9, 200.0 })
            EXPECT_EQ (decibelsToGainFast (t, g), std::pow (10.0, 0.05 * g)) << g;

        // NaN stays NaN in this direction, while gainToDecibelsFast turns it into -140.
        EXPECT_TRUE (std::isnan (decibelsToGainFast (t, std::numeric_limits<double>::quiet_NaN())));
    }

    TEST (DecibelTables, DecibelsToGainWithin2e6Relative)
    {
        auto worst = 0.0;

        for (int i = 0; i <= 1400000; ++i)
        {
            // Table entries are about 0.0342 dB apart and this grid 0.0001 dB, some 340 points per
            // interval, so the middle, where interpolation is worst, is covered. The error there
            // is about 1.94e-6.
            const auto g = -140.0 * i / 1400000.0;
            const auto exact = std::pow (10.0, g / 20.0);
            worst = std::max (worst, std::abs (decibelsToGainFast (tables(), g) / exact - 1.0));
        }

        EXPECT_LT (worst, 2.0e-6);
    }

    TEST (DecibelTables, InterpolateTableEndsAndMidpoints)
    {
        const auto* table = tables().gainTable;
        EXPECT_EQ (interpolateTable (table, 0.0), table[0]);
        EXPECT_EQ (interpolateTable (table, 4096.0), table[4096]);
        EXPECT_EQ (interpolateTable (table, 17.0), table[17]);
        EXPECT_DOUBLE_EQ (interpolateTable (table, 17.5), 0.5 * (table[17] + table[18]));
        EXPECT_DOUBLE_EQ (interpolateTable (table, 4095.25), table[4095] + 0.25 * (table[4096] - table[4095]));
    }
}
