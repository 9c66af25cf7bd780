#include "dsp/dynamics/BiquadCascade.h"
#include "dsp/dynamics/SidechainEqFilter.h"
#include "dsp/oversampling/CpuFeatures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
    std::vector<double> logGrid (int size)
    {
        std::vector<double> grid ((size_t) size);
        for (int i = 0; i < size; ++i)
            grid[(size_t) i] = 20.0 * std::exp ((i + 0.5) * std::log (1000.0) / size);
        return grid;
    }

    /** Slots to measure: a 64-peak row, a fractional low-pass with its ladder, an order-15
        peak, and hand-made slots that hit the limits (a factor that overflows the product,
        a non-finite section, a vanishing denominator). */
    std::vector<std::unique_ptr<SidechainEqFilter>> slotsUnderTest()
    {
        std::vector<std::unique_ptr<SidechainEqFilter>> filters;
        auto add = [&filters]
        {
            filters.push_back (std::make_unique<SidechainEqFilter>());
            filters.back()->prepare (48000.0);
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
                    if (! std::isfinite (factor)) { product = 1.0; break; }
                    product *= factor;
                    if (product > 100.0) { product = 100.0; break; }
                }

                EXPECT_NEAR (fast[i], product, 1e-11 * product) << "point " << i;
            }
        }
    }

    TEST (RampedBiquadCascade, SingleFrequencyMagnitude)
    {
        const auto filters = slotsUnderTest();
        EXPECT_EQ (filters[3]->slots[0].targetMagnitudeAt (500.0), 100.0);
        EXPECT_NEAR (filters[4]->slots[0].targetMagnitudeAt (500.0), 1.0, 1e-15);
        EXPECT_EQ (filters[5]->slots[0].targetMagnitudeAt (0.0), 1.0);

        RampedBiquadCascade empty;
        empty.sectionCount = 0;
        EXPECT_EQ (empty.targetMagnitudeAt (1000.0), 1.0);
    }
}
