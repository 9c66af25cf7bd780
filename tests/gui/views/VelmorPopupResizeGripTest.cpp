/*
 * Drives a corner resize grip with synthetic mouse events and renders it to an image to measure
 * what it paints. The drag fixture connects the grip's hooks to two counters and a list of
 * offsets, so a test presses, drags and releases, then reads those records. The paint test runs
 * once per width and scale, converts logical positions to physical pixel rows and compares their
 * summed alpha with the expected stroke thickness.
 */
#include "gui/views/VelmorPopupResizeGrip.h"

#include "gui/RenderProbe.h"
#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    struct GripDrag : ::testing::Test
    {
        VelmorPopupResizeGrip grip;
        std::vector<juce::Point<int>> offsets;
        int starts = 0;
        int ends = 0;

        GripDrag()
        {
            // The origin is not zero, so local and screen coordinates differ and mixing them up
            // shows in the offsets.
            grip.setBounds (100, 50, 18, 18);
            grip.onDragStart = [this] { ++starts; };
            grip.onDrag = [this] (int dx, int dy) { offsets.push_back ({ dx, dy }); };
            grip.onDragEnd = [this] { ++ends; };
        }

        // Positions are local to the grip and the event is built against its bounds at the time of
        // the call.
        void press (float x, float y) { grip.mouseDown (GuiTest::mouseEvent (grip, { x, y })); }
        void drag (float x, float y) { grip.mouseDrag (GuiTest::mouseEvent (grip, { x, y })); }
        void release (float x, float y) { grip.mouseUp (GuiTest::mouseEvent (grip, { x, y })); }
    };
}

TEST_F (GripDrag, ReportsTheTotalOffsetFromThePressNotTheStep)
{
    press (5, 6);
    EXPECT_EQ (starts, 1);

    // Step 1 drags to (8, 8), which is (3, 2) from the press; step 10 drags to (35, 26), which is
    // (30, 20). Per-step reporting would end with (3, 2) instead.
    for (int step = 1; step <= 10; ++step)
        drag (5.0f + 3.0f * (float) step, 6.0f + 2.0f * (float) step);

    ASSERT_EQ (offsets.size(), 10u);
    EXPECT_EQ (offsets.front(), juce::Point<int> (3, 2));
    EXPECT_EQ (offsets.back(), juce::Point<int> (30, 20));

    // Returning to the press point must still be reported as a zero offset, or the last entry
    // would stay (30, 20).
    drag (5, 6);
    EXPECT_EQ (offsets.back(), juce::Point<int> (0, 0));

    release (5, 6);
    EXPECT_EQ (ends, 1);
    EXPECT_EQ (starts, 1);
}

TEST_F (GripDrag, OffsetsFollowTheScreenPositionWhenTheGripMoves)
{
    // The owner resizes (and may move) the popup while dragging; offsets are measured
    // on the screen, so moving the grip itself must not feed back into them.
    press (5, 5);
    // The press was at (105, 55) on the screen. After the move, local (0, 0) is (110, 60), hence
    // an offset of (5, 5); local coordinates would give (-5, -5).
    grip.setTopLeftPosition (110, 60);
    drag (0, 0);
    ASSERT_EQ (offsets.size(), 1u);
    EXPECT_EQ (offsets.back(), juce::Point<int> (5, 5));
}

TEST_F (GripDrag, ADragWithoutTheDragHookStillEnds)
{
    grip.onDrag = nullptr;
    press (1, 1);
    drag (20, 20);
    // The release lies outside the 18 by 18 grip and must still end the drag.
    release (20, 20);
    EXPECT_TRUE (offsets.empty());
    EXPECT_EQ (ends, 1);
}

TEST (VelmorPopupResizeGrip, PressWithoutHooksReportsNothingAndKeepsTheCursor)
{
    VelmorPopupResizeGrip grip;
    grip.setSize (18, 18);
    grip.mouseDown (GuiTest::mouseEvent (grip, { 3, 3 }));
    grip.mouseDrag (GuiTest::mouseEvent (grip, { 9, 9 }));
    grip.mouseUp (GuiTest::mouseEvent (grip, { 9, 9 }));
    EXPECT_EQ (grip.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::BottomRightCornerResizeCursor));
}

namespace
{
    struct GripPaintCase
    {
        int width;
        float scale;
        float unit; // m = max(width / 18, 0.5)
    };

    std::ostream& operator<< (std::ostream& os, const GripPaintCase& c)
    {
        return os << "width " << c.width << " scale " << c.scale;
    }

    struct GripPaint : ::testing::TestWithParam<GripPaintCase> {};

    /** Sum of the line's coverage along one physical row: a 45 degree stroke of
        thickness t covers t * sqrt 2 in a horizontal cut. */
    float rowCoverage (const juce::Image& image, int row, int fromX, int toX)
    {
        float sum = 0.0f;

        // The range is half-open and clamped to the image's columns; the row is not clamped, so
        // callers must pass a valid one.
        for (int x = juce::jmax (fromX, 0); x < juce::jmin (toX, image.getWidth()); ++x)
            sum += image.getPixelAt (x, row).getFloatAlpha();

        // A fully covered pixel has alpha 0.43, so the division turns the sum into a width in
        // pixels.
        return sum / 0.43f;
    }
}

TEST_P (GripPaint, DrawsTwoDiagonalsSizedByTheWidth)
{
    const auto c = GetParam();
    VelmorPopupResizeGrip grip;
    grip.setSize (c.width, c.width);
    const auto image = GuiTest::renderComponent (grip, c.scale);
    GuiTest::writePng (RenderProbe::forViewing (image), "resize-grip-" + juce::String (c.width) + "-x" + juce::String (c.scale));

    const auto m = c.unit;
    const auto right = (float) c.width - 3.0f * m;
    const auto bottom = (float) c.width - 3.0f * m;
    // Width 18 at scale 1 gives about 1.56 pixels, width 36 at scale 2 about 6.22.
    const auto expectedCut = 1.1f * m * std::sqrt (2.0f) * c.scale;

    // A row that cuts only the long line (above the short one) and a row through the
    // middle of the short line, which also cuts the long one: 1.1 m wide strokes.
    const auto longLineX = [&] (float y) { return right - 10.0f * m + (bottom - y); };
    const auto cutRow = [&] (float y, float fromX, float toX)
    {
        const auto row = (int) std::floor (y * c.scale);
        return rowCoverage (image, row, (int) std::floor (fromX * c.scale) - 1, (int) std::ceil (toX * c.scale) + 1);
    };

    // For width 18 this is y = 7.5, where the long line is centred on x = 12.5.
    const auto upperY = bottom - 7.5f * m;
    EXPECT_NEAR (cutRow (upperY, longLineX (upperY) - 1.5f * m, longLineX (upperY) + 1.5f * m), expectedCut,
                 0.15f * c.scale + 0.1f * expectedCut);

    const auto middleY = bottom - 2.5f * m;
    EXPECT_NEAR (cutRow (middleY, longLineX (middleY) - 1.5f * m, longLineX (middleY) + 5.0f * m + 1.5f * m),
                 2.0f * expectedCut, 0.3f * c.scale + 0.2f * expectedCut);

    // The most covered pixels carry the colour 0xcdcabc at alpha 0.43.
    juce::Colour strongest;

    for (int x = 0; x < image.getWidth(); ++x)
    {
        const auto p = image.getPixelAt (x, (int) std::floor (upperY * c.scale));

        if (p.getAlpha() > strongest.getAlpha())
            strongest = p;
    }

    EXPECT_LE (strongest.getAlpha(), 112);

    // Thinner strokes may have no fully covered pixel to compare. Only the two cases of width 36
    // reach 3 pixels here, at about 3.11 and 6.22.
    if (expectedCut >= 3.0f)
    {
        EXPECT_TRUE (GuiTest::channelDistance (strongest, juce::Colour (0xcdcabc).withAlpha (0.43f)) <= 3)
            << strongest.toDisplayString (true).toStdString();
    }

    // Nothing outside the two lines: the top-left half and the last 3 m of each edge.
    EXPECT_EQ (RenderProbe::pixelAt (image, c.scale, 0.25f * (float) c.width, 0.25f * (float) c.width).getAlpha(), 0);
    const auto rightOfLines = juce::Rectangle<int> ((int) std::ceil ((right + 1.1f * m) * c.scale), 0, image.getWidth(),
                                                    image.getHeight())
                                  .getIntersection (image.getBounds());
    // Width 9 at scale 1 starts the strip at column 9, past the last one, so nothing is left to
    // check.
    if (! rightOfLines.isEmpty())
    {
        EXPECT_EQ (GuiTest::countWhere (image.getClippedImage (rightOfLines), [] (juce::Colour p) { return p.getAlpha() > 0; }),
                   0);
    }
}

INSTANTIATE_TEST_SUITE_P (Widths, GripPaint,
                          ::testing::Values (GripPaintCase { 9, 1.0f, 0.5f }, GripPaintCase { 9, 2.0f, 0.5f },
                                             GripPaintCase { 18, 1.0f, 1.0f }, GripPaintCase { 36, 1.0f, 2.0f },
                                             GripPaintCase { 36, 2.0f, 2.0f }));
