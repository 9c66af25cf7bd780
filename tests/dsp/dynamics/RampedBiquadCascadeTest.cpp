/*
 * Checks cascades of second-order filter sections in two respects: the magnitude computed from
 * their target coefficients, and the samples and state they produce in stereo. Magnitudes on a
 * frequency grid are computed with detected and with baseline CPU features, then compared with a
 * product taken section by section, including the cases that are limited or replaced. Audio goes
 * through whole blocks in one pair of slots and sample by sample in a copy made beforehand. The
 * two must agree bit for bit, whichever path the block takes.
 */
#include "dsp/dynamics/BiquadCascade.h"
#include "dsp/dynamics/SidechainEqFilter.h"
#include "dsp/oversampling/CpuFeatures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
    std::vector<double> logGrid (int size)
    {
        std::vector<double> grid ((size_t) size);
        // Points sit at the middle of equal logarithmic steps between 20 Hz and 20 kHz, so neither
        // end is hit: 203 points run from about 20.3 Hz to 19663 Hz.
        for (int i = 0; i < size; ++i)
            grid[(size_t) i] = 20.0 * std::exp ((i + 0.5) * std::log (1000.0) / size);
        return grid;
    }

    /** Slots to measure: a 64-peak row, a fractional low-pass with its ladder, an order-15
        peak, and hand-made slots that hit the limits (a factor that overflows the product,
        a non-finite section, a vanishing denominator). */
    std::vector<std::unique_ptr<SidechainEqFilter>> slotsUnderTest()
    {
        // The order matters: the single-frequency test picks the hand-made slots by index, 3 for
        // loud, 4 for broken and 5 for vanishing.
        std::vector<std::unique_ptr<SidechainEqFilter>> filters;
        auto add = [&filters]
        {
            filters.push_back (std::make_unique<SidechainEqFilter>());
            filters.back()->prepare (48000.0);
            // The raw pointer stays valid as the vector grows, because only the owning pointers
            // move, not the filters.
            return filters.back().get();
        };

        add()->setHarmonicPeak (90.0, 3.0, 12.0, 64, 0.9, 0, 0.0);
        auto* pass = add();
        pass->order = 7.35;
        pass->setDesign (BiquadType::LowPass, 700.0, 0.9, 0.0, false);
        auto* peak = add();
        peak->order = 15.0;
        peak->setDesign (BiquadType::Peak, 2000.0, 2.0, -18.0, false);

        auto* loud = add();
        loud->slots[0].sectionCount = 3;
        const double gain[5] { 30.0, 0.0, 0.0, 0.0, 0.0 };
        for (int i = 0; i < 3; ++i)
            loud->slots[0].sections[i].setTarget (gain, 0);   // 30^3 > 100: limited to 100

        auto* broken = add();
        broken->slots[0].sectionCount = 2;
        const double nan[5] { std::nan (""), 0.0, 0.0, 0.0, 0.0 };
        broken->slots[0].sections[1].setTarget (nan, 0);      // counts as 1

        auto* vanishing = add();
        vanishing->slots[0].sectionCount = 1;
        // Near DC the magnitude is finite but huge, about 70000 at the lowest grid point at 48
        // kHz, so this slot also runs into the limit of 100.
        const double pole[5] { 0.5, 0.0, 0.0, -2.0, 1.0 };   // 1 - 2 z^-1 + z^-2 is 0 at DC
        vanishing->slots[0].sections[0].setTarget (pole, 0);

        return filters;
    }

    TEST (RampedBiquadCascade, GridMagnitudesMatchTheScalarReferenceAndEachSection)
    {
        const auto grid = logGrid (203);   // not a multiple of four: the tail runs scalar
        std::vector<double> fast (grid.size()), scalar (grid.size());

        for (const auto& filter : slotsUnderTest())
        {
            const auto& slot = filter->slots[filter->currentSlot];
            slot.targetMagnitudes (grid.data(), (int) grid.size(), fast.data());

            {
                // Limited to this block, so the next slot's first call runs with the detected
                // features again.
                ScopedCpuFeaturesOverride baseline { CpuFeatures {} };
                slot.targetMagnitudes (grid.data(), (int) grid.size(), scalar.data());
            }

            for (size_t i = 0; i < grid.size(); ++i)
            {
                ASSERT_EQ (fast[i], scalar[i]) << "point " << i << ", " << slot.sectionCount << " sections";

                const auto w = 2.0 * 3.14159265358979323846 * grid[i] / slot.sampleRate;
                auto product = 1.0;
                for (int k = 0; k < slot.sectionCount; ++k)
                {
                    const auto factor = slot.sections[k].targetMagnitude (std::cos (w), std::sin (w));
                    // A non-finite factor discards the whole product, not just its own section.
                    // The check must come before the multiplication, or the bad value would spread
                    // into the product.
                    if (! std::isfinite (factor)) { product = 1.0; break; }
                    product *= factor;
                    // The limit ends the loop, so later sections are not looked at: for gains of
                    // 30 the product goes 30, 900, then 100, and the third section is skipped.
                    if (product > 100.0) { product = 100.0; break; }
                }

                // The tolerance is relative, so deep in a stop band, where the product is tiny,
                // the error allowed shrinks with it.
                EXPECT_NEAR (fast[i], product, 1e-11 * product) << "point " << i;
            }
        }
    }

    TEST (RampedBiquadCascade, SingleFrequencyMagnitude)
    {
        const auto filters = slotsUnderTest();
        EXPECT_EQ (filters[3]->slots[0].targetMagnitudeAt (500.0), 100.0);
        EXPECT_NEAR (filters[4]->slots[0].targetMagnitudeAt (500.0), 1.0, 1e-15);
        // At 0 Hz the denominator is exactly 0, so the factor is not finite and the result falls
        // back to 1.
        EXPECT_EQ (filters[5]->slots[0].targetMagnitudeAt (0.0), 1.0);

        // Without sections the product is empty, which leaves a gain of 1.
        RampedBiquadCascade empty;
        empty.sectionCount = 0;
        EXPECT_EQ (empty.targetMagnitudeAt (1000.0), 1.0);
    }

    //==============================================================================
    /** A slot of `count` sections, each a gentle low-pass scaled by `gain` (a gain above
        about 1.3 per section makes loud input run away). */
    RampedBiquadCascade gainSlot (int count, double gain, int rampSamples)
    {
        RampedBiquadCascade slot;
        slot.sectionCount = count;

        for (int k = 0; k < count; ++k)
        {
            // At DC a section's gain is 0.6 * gain / (1 - 0.5 + 0.1) = gain, so a cascade reaches
            // gain to the power of count.
            const double coefficients[5] { 0.3 * gain, 0.2 * gain, 0.1 * gain, -0.5, 0.1 };
            slot.sections[k].setTarget (coefficients, 0);

            // The first target was set without a ramp, which gives this one a defined starting
            // point to move away from.
            if (rampSamples > 0)
            {
                const double next[5] { 0.25 * gain, 0.25 * gain, 0.1 * gain, -0.4, 0.05 };
                slot.sections[k].setTarget (next, rampSamples);
            }
        }

        return slot;
    }

    /** The stereo block gives processStereo's samples and state bit for bit: in registers,
        with a runaway on one side (that side clears, the other goes on), non-finite input
        samples, and through the fallbacks (ramping, unequal counts, more than four sections,
        one slot on both sides). */
    TEST (RampedBiquadCascade, StereoBlockEqualsStereoSamples)
    {
        struct Case
        {
            const char* name;
            int leftCount, rightCount;
            double leftGain, rightGain;
            int ramp;
            bool shared;
        };

        // Four sections with gain 2 amplify low frequencies by up to 16, so a burst of 8 heads for
        // 128 on the left while the right stays at unity.
        const Case cases[] = {
            { "one section", 1, 1, 1.0, 1.0, 0, false },
            { "four sections, left runs away", 4, 4, 2.0, 1.0, 0, false },
            { "two sections, both run away", 2, 2, 3.0, 2.5, 0, false },
            { "ramping", 2, 2, 1.0, 1.0, 300, false },
            { "unequal counts", 3, 1, 1.0, 1.0, 0, false },
            { "five sections", 5, 5, 1.0, 1.0, 0, false },
            { "one slot on both sides", 2, 2, 1.0, 1.0, 0, true },
        };

        for (const auto& c : cases)
        {
            auto left = std::make_unique<RampedBiquadCascade> (gainSlot (c.leftCount, c.leftGain, c.ramp));
            auto right = std::make_unique<RampedBiquadCascade> (gainSlot (c.rightCount, c.rightGain, c.ramp));
            // Copied before any sample runs, so both pairs start from the same coefficients, ramps
            // and state.
            auto leftSamples = std::make_unique<RampedBiquadCascade> (*left);
            auto rightSamples = std::make_unique<RampedBiquadCascade> (*right);
            // In the shared case both channels pass through one slot and its single state, so the
            // order of the two sides within a sample matters.
            auto& blockRight = c.shared ? *left : *right;
            auto& samplesRight = c.shared ? *leftSamples : *rightSamples;

            std::vector<double> l, r;

            for (int i = 0; i < 900; ++i)
            {
                // Samples 300 to 449 and 750 to 899 are loud, the rest quiet. This leaves a quiet
                // stretch after the first burst to show how a cleared side goes on.
                const auto burst = (i / 150) % 3 == 2 ? 8.0 : 0.3;
                l.push_back (burst * std::sin (0.05 * i));
                r.push_back (burst * std::cos (0.031 * i));
            }

            l[100] = std::nan ("");
            r[400] = INFINITY;
            // Taken after the bad samples are planted and before the blocks overwrite l and r in
            // place, so both runs read the same input.
            auto expectedL = l, expectedR = r;

            for (size_t i = 0; i < l.size(); ++i)
                leftSamples->processStereo (samplesRight, expectedL[i], expectedR[i]);

            // Two calls cover the 900 samples and show that state carries over from one block to
            // the next. The 300-sample ramp ends within the first.
            left->processStereoBlock (blockRight, l.data(), r.data(), 512);
            left->processStereoBlock (blockRight, l.data() + 512, r.data() + 512, 388);

            for (size_t i = 0; i < l.size(); ++i)
            {
                // Comparing bytes is stricter than ==, as it tells 0.0 from -0.0.
                ASSERT_EQ (std::memcmp (&l[i], &expectedL[i], sizeof (double)), 0) << c.name << ", left sample " << i;
                ASSERT_EQ (std::memcmp (&r[i], &expectedR[i], sizeof (double)), 0) << c.name << ", right sample " << i;
            }

            // Runs past the sections in use, so a block that wrote into an idle section would be
            // noticed.
            for (int k = 0; k < RampedBiquadCascade::maxSections; ++k)
            {
                for (const auto& [block, samples] : { std::make_pair (left.get(), leftSamples.get()),
                                                      std::make_pair (right.get(), rightSamples.get()) })
                {
                    const auto& a = block->sections[k];
                    const auto& b = samples->sections[k];
                    EXPECT_TRUE (a.x1 == b.x1 && a.x2 == b.x2 && a.y1 == b.y1 && a.y2 == b.y2 && a.b0 == b.b0
                                 && a.rampRemaining == b.rampRemaining) << c.name << ", section " << k;
                }
            }
        }
    }
}
