/*
 * Checks three calculations behind the drawing code against worked tables: a ramp with two knees,
 * the place of a limit on a meter scale, and a stroke unit taken from the parent's width. The
 * tables include the ends and zero-length ranges, where a division could go wrong.
 */
#include "gui/look/PainterUnits.h"

#include <gtest/gtest.h>

namespace
{
    TEST (PiecewiseRamp, RunsThroughItsKneesAndFallsToZero)
    {
        // At t = 0.1, halfway to the first knee, the result is halfway from 0.3 to 0.8, so 0.55.
        struct Case { float t, expected; };
        // knee 0.2 at 0.8 (from 0.3), knee 0.6 at 1.0, then down to 0 at t = 1
        const Case cases[] = { { -1.0f, 0.3f }, { 0.0f, 0.3f }, { 0.1f, 0.55f }, { 0.2f, 0.8f }, { 0.4f, 0.9f },
                               { 0.6f, 1.0f }, { 0.8f, 0.5f }, { 1.0f, 0.0f }, { 2.0f, 0.0f } };

        for (const auto& c : cases)
            EXPECT_NEAR (piecewiseRamp (c.t, 0.2f, 0.3f, 0.8f, 0.6f, 1.0f), c.expected, 1e-6f) << c.t;
    }

    TEST (PiecewiseRamp, EmptySegmentsGiveNoNaN)
    {
        EXPECT_FLOAT_EQ (piecewiseRamp (0.0f, 0.0f, 0.3f, 0.8f, 0.6f, 1.0f), 0.8f);
        // Where both knees coincide, the first knee's value wins.
        EXPECT_FLOAT_EQ (piecewiseRamp (0.5f, 0.5f, 0.3f, 0.8f, 0.5f, 1.0f), 0.8f);
        EXPECT_FLOAT_EQ (piecewiseRamp (1.0f, 0.2f, 0.3f, 0.8f, 1.0f, 1.0f), 1.0f);
    }

    TEST (GrLimitProportion, PlacesTheLimitOnTheMeterScale)
    {
        struct Case { double value, rangeDb, expected; };
        // A non-zero value v means a limit of 48.1 - v dB, placed at 0.035 + 0.965 * (1 - limit /
        // range): 36.1 gives 12 dB, half of the 24 dB range.
        const Case cases[] = {
            { 0.0, 24.0, 0.0 },       // unlimited
            { 0.04, 24.0, 0.0 },
            { 0.1, 24.0, 0.0 },       // 48 dB is deeper than the 24 dB scale
            { 24.1, 24.0, 0.035 },    // exactly the range
            { 36.1, 24.0, 0.035 + 0.965 * 0.5 },
            { 48.1, 24.0, 1.0 },      // 0 dB
            { 44.1, 4.0, 0.035 },
            { 46.1, 4.0, 0.035 + 0.965 * 0.5 },
            { 48.1, 0.0, 1.0 },
        };

        for (const auto& c : cases)
            EXPECT_NEAR (grLimitProportion (c.value, c.rangeDb), c.expected, 1e-9) << c.value << " on " << c.rangeDb;
    }

    TEST (UiStrokeUnit, FollowsTheParentWidthWithAFloor)
    {
        struct Case { int parentWidth; float expected; };
        // The unit is 0.0032 of the parent's width: 940 gives 3.008, while 200 would give 0.64 and
        // is raised to 1.5.
        for (const auto c : { Case { 940, 3.008f }, Case { 1880, 6.016f }, Case { 200, 1.5f }, Case { 0, 1.5f } })
        {
            juce::Component parent, child;
            parent.setSize (c.parentWidth, 100);
            parent.addChildComponent (child);
            EXPECT_FLOAT_EQ (uiStrokeUnit (child), c.expected) << c.parentWidth;
        }

        juce::Component alone;
        alone.setSize (300, 300);
        EXPECT_GE (uiStrokeUnit (alone), 1.5f);
    }
}
