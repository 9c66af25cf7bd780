/*
 * Exercises the two popups that offer a short list of choices, and the row layout for framed and
 * self-painted lists. The layout is checked on plain rectangles first, with no component involved.
 * The popup tests then use a fixture that shows the popup over a panel and logs its callbacks, so
 * they can check that a choice is reported only after the popup has hidden. Rendering tests sample
 * pixels at scales 1 and 2, taking positions in logical coordinates and multiplying them by the
 * scale. Row clicks arrive through the message queue, so the loop has to run before results are
 * read.
 */
#include "gui/panels/PopupRowLayout.h"
#include "gui/panels/VelmorKnobValuesPopup.h"
#include "gui/panels/VelmorQualityPopup.h"
#include "gui/look/VelmorTypefaces.h"

#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    const juce::Colour editorBackground (0xff1e1f22);
    const juce::Colour editorAccent (0xffd4a73b);
    const juce::Colour editorText (0xffcec9b3);

    juce::Font captionFont() { return juce::Font (VelmorTypefaces::getSharedRegular()).withHeight (15.0f); }

    // One layout input with its expected result. The anchor and the rows are in the popup's
    // coordinates.
    struct LayoutCase
    {
        const char* name;
        // Chooses between PopupRowLayout::framed, which leaves a pad around the rows, and
        // unframed, which insets the block into the anchor instead.
        bool framed;
        juce::Rectangle<int> anchor;
        float scale;
        int rows;
        // Only the first row is spelled out; the others must follow it downwards in steps of
        // rowHeight, without gaps.
        juce::Rectangle<int> firstRow;
        int rowHeight;
    };

    // GoogleTest prints a parameter through this operator, so a failing case is reported by its
    // name instead of as raw bytes.
    std::ostream& operator<< (std::ostream& os, const LayoutCase& c) { return os << c.name; }

    struct RowLayout : ::testing::TestWithParam<LayoutCase> {};
}

TEST_P (RowLayout, RowsOpenUnderTheAnchorInsideThePopup)
{
    const auto c = GetParam();
    constexpr int width = 940, height = 600;
    const auto layout = c.framed ? PopupRowLayout::framed (c.anchor, c.scale, c.rows, width, height)
                                 : PopupRowLayout::unframed (c.anchor, c.scale, c.rows, width, height);

    // Stops the test on a wrong count, because front() and the indexing below would otherwise read
    // rows that do not exist.
    ASSERT_EQ ((int) layout.rows.size(), c.rows);
    EXPECT_EQ (layout.rows.front(), c.firstRow);

    for (int i = 1; i < c.rows; ++i)
        EXPECT_EQ (layout.rows[(size_t) i], c.firstRow.translated (0, i * c.rowHeight));

    EXPECT_TRUE (juce::Rectangle<int> (0, 0, width, height).contains (layout.block));
}

// The two "above" cases, traced. Framed: four rows of 32 and two pads of 4 make 136, which does
// not fit under an anchor ending at 570 in a height of 600, so the block starts at 540 - 136 + 4 =
// 408 and the first row at 412. Unframed at scale 2: the inset is round(3) = 3 and five rows of 64
// make 320, so the first row starts at 500 - 320 + 3 = 183 and is 200 - 6 = 194 wide.
INSTANTIATE_TEST_SUITE_P (
    Anchors, RowLayout,
    ::testing::Values (
        // Framed, scale 1: pad 4, rows 32; the block starts 4 above the anchor's bottom.
        LayoutCase { "framed-below", true, { 100, 50, 200, 30 }, 1.0f, 4, { 104, 80, 192, 32 }, 32 },
        // Scale 0.5: rows raised to the 20 px minimum, pad 2.
        LayoutCase { "framed-small-scale", true, { 100, 50, 200, 30 }, 0.5f, 4, { 102, 80, 196, 20 }, 20 },
        // Near the bottom: above the anchor (block bottom at anchor top + pad).
        LayoutCase { "framed-above", true, { 100, 540, 200, 30 }, 1.0f, 4, { 104, 540 - 136 + 4 + 4, 192, 32 }, 32 },
        // Wider than the popup: shrunk to the popup less twice the pad, from x = pad.
        LayoutCase { "framed-wide", true, { -20, 50, 2000, 30 }, 1.0f, 3, { 8, 80, 924, 32 }, 32 },
        // Self-painted: inset round(1.5 s) into the anchor, no frame.
        LayoutCase { "unframed-below", false, { 100, 50, 200, 30 }, 1.0f, 5, { 102, 78, 196, 32 }, 32 },
        LayoutCase { "unframed-above", false, { 100, 500, 200, 30 }, 2.0f, 5, { 103, 500 - 320 + 3, 194, 64 }, 64 }));

//==============================================================================
namespace
{
    /** A popup covering a 940 x 600 panel, shown under an anchor button. */
    template <typename Popup>
    struct PopupFixture
    {
        juce::Component panel;
        // Owned by the test, which must declare it before the fixture: the popup's callbacks point
        // into the fixture, and the panel holds it as a child.
        Popup& popup;
        std::vector<int> choices;
        std::vector<bool> visibility;
        // Set inside onChoice from the popup's visibility at that moment. It stays false if no
        // choice is reported, so a missing callback fails the test too.
        bool hiddenBeforeChoice = false;

        explicit PopupFixture (Popup& p) : popup (p)
        {
            panel.setSize (940, 600);
            panel.addChildComponent (popup);
            // The popup fills the panel, so a click beside the rows still lands on the popup, and
            // its coordinates equal the panel's.
            popup.setBounds (panel.getLocalBounds());
            popup.setColoursAndFont (editorAccent, editorBackground, editorText, captionFont());
            popup.onChoice = [this] (int i)
            {
                hiddenBeforeChoice = ! popup.isVisible();
                choices.push_back (i);
            };
            // Attached before the popup is shown, so the log begins with true; one row click must
            // leave it at true, false.
            popup.onVisibilityChanged = [this] (bool v) { visibility.push_back (v); };
            popup.showAt ({ 300, 100, 180, 34 }, 1.0f);
            popup.setVisible (true);
        }

        void click (juce::Component& target, juce::Point<float> at)
        {
            target.mouseDown (GuiTest::mouseEvent (target, at));
            target.mouseUp (GuiTest::mouseEvent (target, at));
        }
    };
}

TEST (VelmorQualityPopup, RowClickHidesThePopupBeforeReportingTheChoice)
{
    VelmorQualityPopup popup;
    PopupFixture<VelmorQualityPopup> f (popup);

    EXPECT_EQ (popup.getRow (2).getButtonText(), "Better");
    popup.getRow (2).triggerClick();
    // triggerClick only posts a message, so the click is handled while this loop runs.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    EXPECT_EQ (f.choices, std::vector<int> { 2 });
    EXPECT_TRUE (f.hiddenBeforeChoice);
    EXPECT_EQ (f.visibility, (std::vector<bool> { true, false }));
}

TEST (VelmorQualityPopup, ClickBesideTheRowsOnlyHides)
{
    VelmorQualityPopup popup;
    PopupFixture<VelmorQualityPopup> f (popup);
    // Far from the rows, which start at x 304 just under the anchor. The handler is called
    // directly, so no message loop is needed, and the press alone is enough to hide the popup.
    popup.mouseDown (GuiTest::mouseEvent (popup, { 20.0f, 500.0f }));
    EXPECT_FALSE (popup.isVisible());
    EXPECT_TRUE (f.choices.empty());
}

TEST (VelmorQualityPopup, SelectionMarksOneRowOrNone)
{
    VelmorQualityPopup popup;

    // An index outside 0 to 3 selects nothing here, unlike the knob values popup, which clamps.
    // Going from 3 to 7 on the same popup also shows that the old mark is removed.
    for (const auto& [q, expected] : { std::pair { 1, 1 }, std::pair { 3, 3 }, std::pair { 7, -1 }, std::pair { -1, -1 } })
    {
        popup.setSelectedIndex (q);

        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (popup.getRow (i).selected, i == expected) << "q " << q << " row " << i;
    }
}

TEST (VelmorQualityPopup, RendersFourFramedRowsWithTheChosenOneInAccent)
{
    VelmorQualityPopup popup;
    PopupFixture<VelmorQualityPopup> f (popup);
    popup.setSelectedIndex (1);

    for (const auto scale : { 1.0f, 2.0f })
    {
        const auto image = GuiTest::renderComponent (f.panel, scale, editorBackground);
        GuiTest::writePng (image.getClippedImage ((juce::Rectangle<int> (280, 90, 220, 180) * scale)),
                           "quality-popup-x" + juce::String (scale));

        const auto rowCentre = [&] (int i) { return popup.getRow (i).getBounds().getCentre().toFloat() * scale; };
        // Sampled 60 logical pixels left of the row's centre: the rows run from x 304 for 172, so
        // the centre is 390 and the sample is at 330, inside the row.
        const auto chosen = image.getPixelAt ((int) rowCentre (1).x - (int) (60 * scale), (int) rowCentre (1).y);
        const auto other = image.getPixelAt ((int) rowCentre (0).x - (int) (60 * scale), (int) rowCentre (0).y);
        // The accent has far more red than blue (212 against 59), so this margin recognises it
        // even when shaded. The unchosen row must stay near the dark background, whose red is 30.
        EXPECT_GT ((int) chosen.getRed(), (int) chosen.getBlue() + 30);
        EXPECT_LT ((int) other.getRed(), 40);
    }
}

//==============================================================================
TEST (VelmorKnobValuesPopup, ItemsBecomeOneToFiveRows)
{
    struct Case
    {
        juce::StringArray items;
        int rows;
    };

    // No items still give one row, and seven are cut to five.
    for (const auto& c : { Case { {}, 1 }, Case { { "On hover", "Always", "Never" }, 3 },
                           Case { { "a", "b", "c", "d", "e", "f", "g" }, 5 } })
    {
        VelmorKnobValuesPopup popup (c.items, false);
        EXPECT_EQ (popup.getItemCount(), c.rows);

        // Five row buttons exist whatever the item count, and the spare ones are hidden, so getRow
        // is valid for 0 to 4 here.
        for (int i = 0; i < 5; ++i)
        {
            EXPECT_EQ (popup.getRow (i).isVisible(), i < c.rows) << "row " << i;

            if (i < c.rows)
            {
                // For the empty list this compares row 0 with items[0], which StringArray returns
                // as an empty string when the index is out of range.
                EXPECT_EQ (popup.getRow (i).getButtonText(), c.items[i]);
            }
        }
    }
}

TEST (VelmorKnobValuesPopup, SelectionIsClampedToTheRows)
{
    VelmorKnobValuesPopup popup ({ "On hover", "Always", "Never" }, false);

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

    // From the anchor 300, 100, 180 x 34 with an inset of round(1.5) = 2: x is 302, y is 134 - 2 =
    // 132, the width is 180 - 4 = 176, and five rows of 32 give 160.
    EXPECT_EQ (popup.getPanelArea(), juce::Rectangle<int> (302, 132, 176, 160));

    for (const auto scale : { 1.0f, 2.0f })
    {
        const auto image = GuiTest::renderComponent (f.panel, scale, juce::Colours::black);
        GuiTest::writePng (image.getClippedImage ((juce::Rectangle<int> (280, 90, 220, 220) * scale)),
                           "style-popup-x" + juce::String (scale));

        const auto at = [&] (juce::Point<int> p) { return image.getPixelAt ((int) ((float) p.x * scale), (int) ((float) p.y * scale)); };
        const auto panel = editorBackground.darker (0.14f);
        EXPECT_LE (GuiTest::channelDistance (at ({ 305, 140 }), panel), 1);
        // The middle of row 2, at y 212, taken 3 pixels inside the block's left edge.
        EXPECT_LE (GuiTest::channelDistance (at ({ 305, 132 + 2 * 32 + 16 }), editorAccent.darker (0.82f)), 1);
        EXPECT_EQ (at ({ 290, 140 }), juce::Colours::black) << "nothing outside the block";

        // The chosen caption is dark on the accent, the others light on the panel.
        const auto chosenRow = (juce::Rectangle<int> (302, 196, 176, 32) * scale).toNearestInt();
        // The accent darkened by 0.82 has a red of about 212 / 1.82 = 116, so a red below 60 can
        // only come from the dark caption and not from the fill.
        EXPECT_GT (GuiTest::countWhere (image.getClippedImage (chosenRow), [] (juce::Colour p) { return p.getRed() < 60; }),
                   (int) (15 * scale));
        const auto otherRow = (juce::Rectangle<int> (302, 132, 176, 32) * scale).toNearestInt();
        // The panel colour's red is about 26 here, so a red above 120 counts only caption pixels.
        EXPECT_GT (GuiTest::countWhere (image.getClippedImage (otherRow), [] (juce::Colour p) { return p.getRed() > 120; }),
                   (int) (15 * scale));
    }

    // A row click hides the popup and reports the row; a click beside the block only hides.
    popup.getRow (4).triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (f.choices, std::vector<int> { 4 });
    EXPECT_TRUE (f.hiddenBeforeChoice);

    // The row click has hidden the popup, so it must be shown again before the click beside the
    // block can prove anything.
    popup.setVisible (true);
    popup.mouseDown (GuiTest::mouseEvent (popup, { 10.0f, 10.0f }));
    EXPECT_FALSE (popup.isVisible());
    EXPECT_EQ (f.choices.size(), 1u);
}

TEST (VelmorKnobValuesPopup, SelfPaintedRowsPaintNothingThemselves)
{
    // The second argument selects the self-painted style, where the popup draws the block and the
    // rows must not draw a face over it.
    VelmorKnobValuesPopup popup ({ "Clean", "Warm" }, true);
    EXPECT_TRUE (popup.getRow (0).faceHidden);
    VelmorKnobValuesPopup framed ({ "Clean", "Warm" }, false);
    EXPECT_FALSE (framed.getRow (0).faceHidden);
    EXPECT_TRUE (framed.getRow (0).listItem);
}
