/*
 * Builds the popup on its own and checks how its texts fill a fixed set of five rows, how a
 * selected index is clamped, and how the block looks once rendered. The constructor's flag decides
 * who paints: with true the popup draws the block and its rows hide their own faces, with false
 * the rows keep their faces and are styled as list items. The rendering test alone wraps the popup
 * in PopupFixture, whose panel is what gets rendered and whose choices and hiddenBeforeChoice
 * record what a row click reports.
 */
#include "gui/panels/VelmorKnobValuesPopup.h"

#include "PopupTestFixture.h"

#include <gtest/gtest.h>

using namespace PopupTest;

TEST (VelmorKnobValuesPopup, ItemsBecomeOneToFiveRows)
{
    struct Case
    {
        juce::StringArray items;
        int rows;
    };

    // An empty list still gives one row, and seven texts are cut to the first five.
    for (const auto& c : { Case { {}, 1 }, Case { { "On hover", "Always", "Never" }, 3 },
                           Case { { "a", "b", "c", "d", "e", "f", "g" }, 5 } })
    {
        VelmorKnobValuesPopup popup (c.items, false);
        EXPECT_EQ (popup.getItemCount(), c.rows);

        // The rows exist whatever the item count, so the unused ones are checked as hidden.
        for (int i = 0; i < 5; ++i)
        {
            EXPECT_EQ (popup.getRow (i).isVisible(), i < c.rows) << "row " << i;

            if (i < c.rows)
            {
                // For the empty list, row 0 is visible but items has no entry; StringArray then
                // returns an empty string, so the caption must be empty.
                EXPECT_EQ (popup.getRow (i).getButtonText(), c.items[i]);
            }
        }
    }
}

TEST (VelmorKnobValuesPopup, SelectionIsClampedToTheRows)
{
    VelmorKnobValuesPopup popup ({ "On hover", "Always", "Never" }, false);

    // Three rows allow 0 to 2, so 9 drops to 2 and -1 rises to 0.
    for (const auto& [n, expected] : { std::pair { 9, 2 }, std::pair { -1, 0 }, std::pair { 1, 1 } })
    {
        popup.setSelectedIndex (n);
        EXPECT_EQ (popup.getSelectedIndex(), expected);

        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (popup.getRow (i).selected, i == expected);
    }
}

TEST (VelmorKnobValuesPopup, SelfPaintedBlockShowsTheChosenRowInAccent)
{
    VelmorKnobValuesPopup popup ({ "Clean", "Warm", "Punch", "Vintage", "Fat" }, true);
    PopupFixture<VelmorKnobValuesPopup> f (popup);
    popup.setSelectedIndex (2);

    // Five rows of 32 give the height of 160. Row i starts at 132 + 32 i, so the chosen row 2
    // starts at 196, as in the box below.
    EXPECT_EQ (popup.getPanelArea(), juce::Rectangle<int> (302, 132, 176, 160));

    for (const auto scale : { 1.0f, 2.0f })
    {
        const auto image = GuiTest::renderComponent (f.panel, scale, juce::Colours::black);
        GuiTest::writePng (image.getClippedImage ((juce::Rectangle<int> (280, 90, 220, 220) * scale)),
                           "style-popup-x" + juce::String (scale));

        const auto at = [&] (juce::Point<int> p) { return image.getPixelAt ((int) ((float) p.x * scale), (int) ((float) p.y * scale)); };
        const auto panel = editorBackground.darker (0.14f);
        EXPECT_LE (GuiTest::channelDistance (at ({ 305, 140 }), panel), 1);
        EXPECT_LE (GuiTest::channelDistance (at ({ 305, 132 + 2 * 32 + 16 }), editorAccent.darker (0.82f)), 1);
        EXPECT_EQ (at ({ 290, 140 }), juce::Colours::black) << "nothing outside the block";

        // The chosen caption is dark on the accent, the others light on the panel.
        const auto chosenRow = (juce::Rectangle<int> (302, 196, 176, 32) * scale).toNearestInt();
        EXPECT_GT (GuiTest::countWhere (image.getClippedImage (chosenRow), [] (juce::Colour p) { return p.getRed() < 60; }),
                   (int) (15 * scale));
        const auto otherRow = (juce::Rectangle<int> (302, 132, 176, 32) * scale).toNearestInt();
        EXPECT_GT (GuiTest::countWhere (image.getClippedImage (otherRow), [] (juce::Colour p) { return p.getRed() > 120; }),
                   (int) (15 * scale));
    }

    // A row click hides the popup and reports the row; a click beside the block only hides.
    popup.getRow (4).triggerClick();
    // triggerClick is asynchronous: choices stays empty until messages have run.
    GuiTest::pumpMessages (50);
    EXPECT_EQ (f.choices, std::vector<int> { 4 });
    EXPECT_TRUE (f.hiddenBeforeChoice);

    // The row click hid the popup, so it has to be shown again before the click at (10, 10), which
    // is outside the panel area.
    popup.setVisible (true);
    popup.mouseDown (GuiTest::mouseEvent (popup, { 10.0f, 10.0f }));
    EXPECT_FALSE (popup.isVisible());
    EXPECT_EQ (f.choices.size(), 1u);
}

TEST (VelmorKnobValuesPopup, SelfPaintedRowsPaintNothingThemselves)
{
    VelmorKnobValuesPopup popup ({ "Clean", "Warm" }, true);
    EXPECT_TRUE (popup.getRow (0).faceHidden);
    VelmorKnobValuesPopup framed ({ "Clean", "Warm" }, false);
    EXPECT_FALSE (framed.getRow (0).faceHidden);
    EXPECT_TRUE (framed.getRow (0).listItem);
}
