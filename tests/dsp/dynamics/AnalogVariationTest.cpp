#include "dsp/dynamics/AnalogVariation.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>

namespace
{
    constexpr double pi = 3.14159265358979323846;

    std::unique_ptr<AnalogVariation> preparedUnit (double rate)
    {
        auto unit = std::make_unique<AnalogVariation>();
        unit->prepare (rate);
        return unit;
    }

    double angleOf (const AnalogVariation::Phasor& p) { return std::atan2 ((double) p.sine, (double) p.cosine); }

    TEST (AnalogVariation, RingDriftAndShelfFollowTheRate)
    {
        struct Case { double rate; int ring; int driftHold; double shelf; };
        const Case cases[] = {
            { 44100.0, 361, 9702, 8000.0 },
            { 48000.0, 392, 10560, 8000.0 },
            { 96000.0, 776, 21120, 8000.0 },
            { 8000.0, 72, 1760, 3200.0 },
            { 2000.0, 72, 1760, 3200.0 },     // below 8 kHz the unit runs as at 8 kHz
            { 20000.0, 168, 4400, 8000.0 },
        };

        for (const auto& c : cases)
        {
            const auto unit = preparedUnit (c.rate);
            EXPECT_EQ (unit->getRingLength(), c.ring) << c.rate;
            EXPECT_EQ (unit->ring.getNumChannels(), 2);
            EXPECT_EQ (unit->driftHoldLength, c.driftHold) << c.rate;
            EXPECT_EQ (unit->toneFilters[1].getFrequency(), c.shelf) << c.rate;
            EXPECT_NEAR (20.0 * std::log10 (unit->toneFilters[0].magnitudeAt (0.5 * unit->sampleRate - 1.0)), 0.65, 0.01);
            EXPECT_NEAR (unit->toneFilters[0].magnitudeAt (1.0), 1.0, 1e-4);
        }

        const auto unit = preparedUnit (48000.0);
        EXPECT_FLOAT_EQ (unit->crosstalkCoefficient, 1.0f - std::exp (-2.0f * (float) pi * 2800.0f / 48000.0f));
        EXPECT_FLOAT_EQ (unit->amountCoefficient, 1.0f - std::exp (-1.0f / (0.03f * 48000.0f)));
        EXPECT_FLOAT_EQ (unit->driftCoefficient, 1.0f - std::exp (-1.0f / (0.13f * 48000.0f)));
    }

    TEST (AnalogVariation, TolerancesAreDrawnAtEveryPrepare)
    {
        auto unit = std::make_unique<AnalogVariation>();
        std::set<float> seen;

        for (int i = 0; i < 8; ++i)
        {
            unit->prepare (44100.0);
            for (const auto t : unit->tolerance)
            {
                EXPECT_GE (t, -1.0f);
                EXPECT_LE (t, 1.0f - std::ldexp (1.0f, -23));
                seen.insert (t);
            }
            EXPECT_NE (unit->tolerance[0], unit->tolerance[1]);
        }

        EXPECT_GT (seen.size(), 8u);

        // The mapping of the generator: 24 bits of the xorshift32 state onto [-1, 1).
        uint32_t state = 1u;
        const auto first = AnalogVariation::randomStep (state);
        EXPECT_EQ (state, 270369u);   // 1 ^ 1 << 13 = 8193; ^ >> 17 = 8193; ^ << 5 = 270369
        EXPECT_FLOAT_EQ (first, (float) (270369u & 0xFFFFFFu) / 8388608.0f - 1.0f);
    }

    TEST (AnalogVariation, PushBlockWrapsAroundTheRing)
    {
        auto unit = preparedUnit (48000.0);   // ring of 392
        unit->writePosition = 380;
        std::vector<float> block (30);
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = (float) (i + 1);

        EXPECT_FALSE (unit->ringHoldsData);
        unit->pushBlock (1, block.data(), (int) block.size());
        EXPECT_TRUE (unit->ringHoldsData);
        EXPECT_EQ (unit->writePosition, 380);

        const auto* ring = unit->ring.getReadPointer (1);
        EXPECT_EQ (ring[380], 1.0f);
        EXPECT_EQ (ring[391], 12.0f);
        EXPECT_EQ (ring[0], 13.0f);
        EXPECT_EQ (ring[17], 30.0f);
        EXPECT_EQ (ring[18], 0.0f);
        EXPECT_EQ (unit->ring.getReadPointer (0)[0], 0.0f);

        // The tone filter of that channel has followed the block; the other has not.
        EXPECT_NE (unit->toneFilters[1].getSection (0).y1, 0.0);
        EXPECT_EQ (unit->toneFilters[0].getSection (0).y1, 0.0);

        // A block longer than the ring keeps its last samples.
        std::vector<float> longBlock (1000);
        for (size_t i = 0; i < longBlock.size(); ++i)
            longBlock[i] = (float) i;
        unit->writePosition = 0;
        unit->pushBlock (0, longBlock.data(), (int) longBlock.size());
        EXPECT_EQ (unit->ring.getReadPointer (0)[(1000 - 1) % 392], 999.0f);

        // An unprepared unit ignores blocks.
        AnalogVariation unprepared;
        unprepared.pushBlock (0, block.data(), (int) block.size());
        EXPECT_FALSE (unprepared.ringHoldsData);
    }

    TEST (AnalogVariation, PhasorsTurnAtTheirRatesAndStayUnit)
    {
        auto unit = preparedUnit (48000.0);
        EXPECT_EQ (unit->slowPhasor.sine, 0.0f);
        EXPECT_EQ (unit->fastPhasor.cosine, 1.0f);
        EXPECT_NEAR (std::atan2 (unit->slowOffset.sine, unit->slowOffset.cosine), 0.32, 1e-6);
        EXPECT_NEAR (std::atan2 (unit->fastOffset.sine, unit->fastOffset.cosine), 0.66, 1e-6);

        for (int i = 0; i < 4096; ++i)
            unit->advancePhasors();

        for (const auto& p : { unit->slowPhasor, unit->fastPhasor })
            EXPECT_NEAR (std::hypot (p.sine, p.cosine), 1.0, 1e-7);

        // 5 Hz: 4096 samples of 9600 per turn.
        EXPECT_NEAR (angleOf (unit->fastPhasor), 2.0 * pi * 4096.0 / 9600.0, 1e-3);

        for (int i = 4096; i < 9600; ++i)
            unit->advancePhasors();
        EXPECT_NEAR (angleOf (unit->fastPhasor), 0.0, 2e-3);

        // 0.65 Hz: a quarter turn after 73846 / 4 samples.
        auto slow = preparedUnit (48000.0);
        for (int i = 0; i < 18462; ++i)
            slow->advancePhasors();
        EXPECT_NEAR (angleOf (slow->slowPhasor), pi / 2.0, 2e-3);
    }

    TEST (AnalogVariation, AudioPathAllocatesNothing)
    {
        auto unit = preparedUnit (44100.0);
        std::vector<float> block (512, 0.1f);

        ScopedAllocationCounter counter;
        unit->pushBlock (0, block.data(), 512);
        unit->pushBlock (1, block.data(), 512);
        for (int i = 0; i < 512; ++i)
            unit->advancePhasors();
        unit->nextRandomValue();
        EXPECT_EQ (counter.count(), 0u);
    }
}
