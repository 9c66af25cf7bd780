/*
 * Checks a help card: how it resizes, lays out its text and paints itself. The resize rule is
 * tested first as a pure function of start bounds, parent size, scale and drag distance; the
 * fixture then drives the same rule through mouse events on the grip. Text tests go through
 * setContent and then layoutText or a rendered image. Sizes inside the card follow its width
 * divided by 450, so the fixture's 450 wide popup makes one unit one pixel and the pixel positions
 * can be read as units.
 */
#include "gui/editor/VelmorHelpPopup.h"

#include "gui/look/VelmorTypefaces.h"
#include "gui/look/TextPainters.h"
#include "gui/RenderProbe.h"
#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    const juce::Colour accent (0xffd4a73b);

    juce::Font bodyFont()
    {
        return fontFromTypeface (VelmorTypefaces::getSharedRegular());
    }

    /** A popup styled as the editor styles it, at the scale of a 1184-wide editor. */
    struct HelpPopupCard : ::testing::Test
    {
        HelpPopupCard()
        {
            popup.setStyle (accent, bodyFont(), bodyFont());
            parent.setSize (1184, 880);
            parent.addAndMakeVisible (popup);
            popup.setBounds (100, 100, 450, 200);
        }

        // The grip is reached by its place among the children, so it has to stay the popup's first
        // child.
        juce::Component& grip() { return *popup.getChildComponent (0); }

        // Declared before the popup, so the popup is destroyed first, while its parent still
        // exists.
        juce::Component parent;
        VelmorHelpPopup popup;
    };

    // dx and dy are the distances dragged from the start. One factor is applied to both sides of
    // the start bounds, and the top left corner stays where it is.
    struct ResizeCase
    {
        const char* name;
        juce::Point<int> parentSize;
        float scale;
        juce::Rectangle<int> start;
        int dx, dy;
        juce::Rectangle<int> expected;
    };

    std::ostream& operator<< (std::ostream& os, const ResizeCase& c) { return os << c.name; }

    struct HelpPopupResize : ::testing::TestWithParam<ResizeCase> {};
}

TEST_P (HelpPopupResize, FollowsTheAxisThatMovedMoreWithinTheParentAndTheMinimum)
{
    const auto& c = GetParam();
    EXPECT_EQ (VelmorHelpPopup::proportionalBounds (c.start, c.parentSize, c.scale, c.dx, c.dy), c.expected);
}

// The limits act on the factor, so the proportions survive them. At the bottom edge (400 - 100 -
// 6) / 200 = 1.47, and 450 * 1.47 = 661.5 rounds to 662. The narrowest width is 290 times the
// scale, so 580 at scale 2, with a height of 400 * 580 / 900, about 258. An empty start has no
// proportions to keep and comes back unchanged.
INSTANTIATE_TEST_SUITE_P (
    Drags, HelpPopupResize,
    ::testing::Values (
        ResizeCase { "widthMovedMore", { 1184, 880 }, 1.0f, { 100, 100, 450, 200 }, 90, 20, { 100, 100, 540, 240 } },
        ResizeCase { "heightMovedMore", { 1184, 880 }, 1.0f, { 100, 100, 450, 200 }, 20, 60, { 100, 100, 585, 260 } },
        ResizeCase { "shrinksAlongTheLargerMove", { 1184, 880 }, 1.0f, { 100, 100, 450, 200 }, -45, 10, { 100, 100, 405, 180 } },
        // (1184 - 100 - 6) / 450 limits the factor before (880 - 100 - 6) / 200 does.
        ResizeCase { "stopsAtTheParentsRightEdge", { 1184, 880 }, 1.0f, { 100, 100, 450, 200 }, 2000, 0, { 100, 100, 1078, 479 } },
        ResizeCase { "stopsAtTheParentsBottomEdge", { 1184, 400 }, 1.0f, { 100, 100, 450, 200 }, 0, 900, { 100, 100, 662, 294 } },
        ResizeCase { "neverNarrowerThan290Units", { 1184, 880 }, 1.0f, { 100, 100, 450, 200 }, -400, 0, { 100, 100, 290, 129 } },
        ResizeCase { "unitsOfTheEditorWidth", { 2368, 1759 }, 2.0f, { 0, 0, 900, 400 }, -800, 0, { 0, 0, 580, 258 } },
        ResizeCase { "emptyStartStays", { 1184, 880 }, 1.0f, { 10, 10, 0, 0 }, 50, 50, { 10, 10, 0, 0 } }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (HelpPopupCard, AGripDragResizesAndReportsTheSizeOnRelease)
{
    std::vector<juce::Point<int>> reported;
    popup.onPopupResized = [&] (int w, int h) { reported.push_back ({ w, h }); };

    auto& g = grip();
    const juce::Point<float> at (5.0f, 5.0f);
    // The press comes first because it starts the resize that the drag then continues.
    g.mouseDown (GuiTest::mouseEvent (g, at));
    EXPECT_TRUE (popup.isResizing());

    // A move of 90 on a width of 450 gives the factor 1.2, which also takes the height from 200 to
    // 240. Nothing is reported yet, so a listener hears of the final size only.
    g.mouseDrag (GuiTest::mouseEvent (g, at + juce::Point<float> (90.0f, 20.0f), juce::ModifierKeys::leftButtonModifier, at, 1, true));
    EXPECT_EQ (popup.getBounds(), juce::Rectangle<int> (100, 100, 540, 240));
    EXPECT_TRUE (reported.empty());

    // The release is given at the point of the press, and the size still stays at 540 by 240:
    // letting go reports the size but does not work it out again.
    g.mouseUp (GuiTest::mouseEvent (g, at, {}, at));
    EXPECT_FALSE (popup.isResizing());
    ASSERT_EQ (reported.size(), 1u);
    EXPECT_EQ (reported[0], juce::Point<int> (540, 240));

    // The grip follows the corner at the new size: max (round (18 s), 7) with s = 540 / 450.
    EXPECT_EQ (grip().getBounds(), juce::Rectangle<int> (540 - 22, 240 - 22, 22, 22));
}

TEST_F (HelpPopupCard, WithoutAParentADragChangesNothing)
{
    // The parent's size limits a resize, so without a parent there is nothing to measure against
    // and the bounds must stay as they are.
    parent.removeChildComponent (&popup);
    auto& g = grip();
    g.mouseDown (GuiTest::mouseEvent (g, { 5.0f, 5.0f }));
    g.mouseDrag (GuiTest::mouseEvent (g, { 95.0f, 5.0f }, juce::ModifierKeys::leftButtonModifier, { 5.0f, 5.0f }, 1, true));
    EXPECT_EQ (popup.getBounds(), juce::Rectangle<int> (100, 100, 450, 200));
}

TEST_F (HelpPopupCard, ScaleChangesOnlyFromATenThousandthOn)
{
    // The return value tells whether the scale was taken over; a difference of 0.00005 from the
    // initial 1 is too small.
    EXPECT_FALSE (popup.setScale (1.00005f));
    EXPECT_TRUE (popup.setScale (2.0f));
    EXPECT_FLOAT_EQ (popup.getScale(), 2.0f);
    EXPECT_FLOAT_EQ (popup.getDrawingScale(), 1.0f);     // width / 450 whatever the scale
    EXPECT_EQ (grip().getWidth(), 18);

    // At a width of 20 the drawing scale is about 0.044 and 18 units would round to 1 pixel, so
    // the minimum of 7 applies.
    popup.setSize (20, 20);
    EXPECT_EQ (grip().getWidth(), 7);
}

TEST_F (HelpPopupCard, ATipBecomesItsOwnParagraphUnderAnAccentLabel)
{
    struct Case
    {
        const char* text;
        int lines;
        bool tipLabel;
    };

    // The tip is recognised by the line break in front of it. Its label adds a line, hence 3 lines
    // where an ordinary second line gives 2, and a text that merely begins with the word stays
    // body text.
    for (const auto& c : { Case { "Short line.\nTip: Another.", 3, true },
                           Case { "Short line.\nSecond line.", 2, false },
                           Case { "Tip: without its line break stays text.", 1, false } })
    {
        popup.setContent ("Title", c.text);
        juce::TextLayout layout;
        popup.layoutText (layout, 410, 1.0f);

        EXPECT_EQ (layout.getNumLines(), c.lines) << c.text;

        bool accentRun = false, bodyRun = false;

        for (auto& line : layout)
            for (auto* run : line.runs)
            {
                if (run->colour == accent)
                {
                    accentRun = true;
                    // The label is set slightly smaller than the 20.5 unit body size, at 18.86 for
                    // scale 1.
                    EXPECT_NEAR (run->font.getHeight(), 0.92f * 20.5f, 1.0e-3f);
                }
                else
                {
                    bodyRun = bodyRun || run->colour == juce::Colour (VelmorHelpPopup::bodyTextColour);
                }
            }

        EXPECT_EQ (accentRun, c.tipLabel) << c.text;
        EXPECT_TRUE (bodyRun) << c.text;
    }
}

TEST_F (HelpPopupCard, ContentChangesOnlyWhenTitleOrTextDiffer)
{
    EXPECT_TRUE (popup.setContent ("Ratio", "Higher ratios."));
    // The same title and text again report no change, which lets a caller skip the work a new
    // content needs.
    EXPECT_FALSE (popup.setContent ("Ratio", "Higher ratios."));
    EXPECT_TRUE (popup.setContent ("Ratio", "Other."));
    EXPECT_EQ (popup.getTitle(), "Ratio");
    EXPECT_EQ (popup.getText(), "Other.");
}

TEST_F (HelpPopupCard, TheCardShowsTheTitleInAccentAndCutsATallText)
{
    popup.setContent ("Threshold", "Lower thresholds compress more of the performance, making it denser but potentially "
                                   "reducing musical dynamics.\nTip: Start with a few dB of reduction on louder phrases, "
                                   "then compare at matched loudness. Listen for lost expression.");
    popup.setBounds (0, 0, 450, 240);
    const auto image = GuiTest::renderComponent (popup, 1.0f, juce::Colour (0xff1e1f22));
    GuiTest::writePng (image, "help-popup-450x240");

    // Title row: p = 13 in from the card at (7, 6), 36 high.
    const auto isAccent = [] (juce::Colour c) { return GuiTest::channelDistance (c.withAlpha ((juce::uint8) 255), accent) < 40; };
    // The area starts at x 7 + 13 = 20 and y 6 + 13 = 19 and is 436 - 26 = 410 wide, so it holds
    // the title row alone.
    const auto titleArea = image.getClippedImage ({ 20, 19, 410, 36 });
    EXPECT_GT (GuiTest::countWhere (titleArea, isAccent), 50);

    // The tip label is in accent as well, below the title row.
    const auto below = image.getClippedImage ({ 20, 63, 410, 240 - 63 });
    EXPECT_GT (GuiTest::countWhere (below, isAccent), 10);

    // The text is cut at the card's inner bottom (card bottom 234 less the 13 px inset).
    const auto isText = [] (juce::Colour c) { return c.getBrightness() > 0.6f; };
    // The inner bottom is 234 - 13 = 221, and the strip starts one row below it. It spans the full
    // width and so includes the grip, which must stay dimmer than the text threshold. The check
    // after it shows that there is text above the cut, so an empty card cannot pass.
    EXPECT_EQ (GuiTest::countWhere (image.getClippedImage ({ 0, 222, 450, 18 }), isText), 0);
    EXPECT_GT (GuiTest::countWhere (image.getClippedImage ({ 20, 63, 410, 158 }), isText), 200);
}

TEST_F (HelpPopupCard, ACardTooSmallForItsInsetsDrawsNothing)
{
    popup.setContent ("Threshold", "Text");
    popup.setBounds (0, 0, 450, 10);     // s = 1: height 10 - 12 leaves no card

    // Only the grip (18 px at s = 1) is left in its corner.
    const auto image = GuiTest::renderComponent (popup, 1.0f);
    // The area stops at x 432, where the 18 pixel grip begins. Any alpha above 0 counts, so even a
    // faint trace of a card would fail.
    EXPECT_EQ (GuiTest::countWhere (image.getClippedImage ({ 0, 0, 432, 10 }), [] (juce::Colour c) { return c.getAlpha() > 0; }), 0);
}

// The card is opaque from its top edge on: over a white editor, the strip between the
// card's top and its title row shows the card's dark base, not what lies behind it.
TEST_F (HelpPopupCard, TheCardHidesWhatLiesBehindItUpToItsTopEdge)
{
    popup.setContent ("Mode", "Text");
    popup.setBounds (0, 0, 450, 200);
    // White behind the card makes a gap or a translucent spot bright. The strips below keep clear
    // of the side edges, the edge line, the title row, the short body text and the grip, which
    // starts at y 182, so only the card's base is measured.
    const auto image = GuiTest::renderComponent (popup, 1.0f, juce::Colours::white);
    GuiTest::writePng (image, "help-popup-over-white");

    // Card at (7, 6, 436, 188) with corners of radius 3, its light edge line at y 6.5;
    // the title row starts at y 19.
    for (const auto& strip : { juce::Rectangle<int> (12, 8, 426, 10), juce::Rectangle<int> (12, 100, 426, 80) })
        EXPECT_EQ (GuiTest::countWhere (image.getClippedImage (strip), [] (juce::Colour c) { return c.getBrightness() > 0.3f; }), 0)
            << strip.toString();
}
