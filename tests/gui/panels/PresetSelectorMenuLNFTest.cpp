/*
 * Checks the look of the preset menus by drawing through it into small images and comparing
 * pixels, or the bounds of the drawn ink, with colours mixed from the editor palette. Colour
 * adjustment, font and header sizes are also checked directly, without drawing. Each test builds
 * its own look, so a font height or brightness changed in one cannot reach another. Images are
 * drawn at scale 1, so a coordinate in a drawing call is also a pixel position in the result.
 */
#include "gui/panels/PresetSelectorMenuLNF.h"

#include "gui/look/TextPainters.h"
#include "gui/look/VelmorTypefaces.h"

#include "gui/EditorPalette.h"
#include "gui/RenderProbe.h"
#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    using Look = PresetSelector::MenuLNF;

    // Brightness and contrast are left at their defaults, and the tests that compare with plain
    // palette colours depend on those defaults changing nothing. The look is shared because
    // addSectionHeader takes the pointer itself.
    std::shared_ptr<Look> makeLook()
    {
        auto look = std::make_shared<Look>();
        look->backgroundColour = editorBackground;
        look->textColour = editorText;
        look->accentColour = editorAccent;
        look->typeface = VelmorTypefaces::getSharedRegular();
        // The same menu font height that a selector 32 pixels high produces in PresetSelectorTest.
        look->fontHeight = 17.328f;
        return look;
    }

    /** The brightest pixel of an area: where a thick glyph covers whole pixels, the text colour. */
    juce::Colour brightestIn (const juce::Image& image, juce::Rectangle<int> area)
    {
        // Starts as transparent black, so an empty or wholly black area returns that; of equally
        // bright pixels the first one found is kept.
        juce::Colour best;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (const auto c = image.getPixelAt (x, y); c.getPerceivedBrightness() > best.getPerceivedBrightness())
                    best = c;

        return best;
    }

    //==============================================================================
    struct AdjustCase
    {
        float brightness, contrast;
        juce::uint8 in, out;
    };

    // Brightness lifts toward white by 30 % of the offset (or scales down), contrast
    // stretches about 128; exactly 1 and 1 leaves every colour as it is.
    TEST (PresetSelectorMenuLNF, AdjustColourAppliesBrightnessThenContrast)
    {
        Look look;

        // Plain scaling gives 200 x 0.6 = 120, and reduced contrast gives (255 - 128) x 0.6 + 128
        // = 204.2. The last two cases leave the byte range and must clamp: 250 becomes 250.45,
        // then 299.4, so 255; 10 becomes 6, then -42.8, so 0.
        for (const auto& c : { AdjustCase { 1.0f, 1.0f, 200, 200 }, AdjustCase { 0.6f, 1.0f, 200, 120 },
                               AdjustCase { 1.3f, 1.0f, 55, 73 },     // 55 + 0.09 x 200
                               AdjustCase { 1.0f, 1.4f, 100, 89 },    // (100 - 128) x 1.4 + 128 = 88.8
                               AdjustCase { 1.0f, 0.6f, 255, 204 }, AdjustCase { 1.3f, 1.4f, 250, 255 },
                               AdjustCase { 0.6f, 1.4f, 10, 0 } })
        {
            look.brightness = c.brightness;
            look.contrast = c.contrast;
            // A grey input lets one expected number serve for the colour channels, and an alpha
            // unlike any of the inputs shows up if it is adjusted with them.
            const auto adjusted = look.adjustColour (juce::Colour (c.in, c.in, c.in, (juce::uint8) 77));
            EXPECT_EQ (adjusted.getRed(), c.out) << c.brightness << " " << c.contrast << " " << (int) c.in;
            EXPECT_EQ (adjusted.getBlue(), c.out);
            EXPECT_EQ (adjusted.getAlpha(), 77) << "alpha stays";
        }

        look.brightness = look.contrast = 1.0f;
        // Four different channel values, compared as a whole, reveal a swapped channel, which the
        // grey cases cannot.
        EXPECT_EQ (look.adjustColour (juce::Colour (0x12345678)), juce::Colour (0x12345678));
    }

    //==============================================================================
    struct RowCase
    {
        // Becomes the suffix of the test's name, so it may hold only letters, digits and
        // underscores, and must be unique among the cases.
        const char* name;
        bool highlighted, ticked, folder, sidebarShade;
        const char* text;
        juce::Colour expected;
    };

    // GoogleTest finds this by the argument's type and prints the case's name in failures instead
    // of its raw bytes.
    std::ostream& operator<< (std::ostream& os, const RowCase& c) { return os << c.name; }

    struct PresetMenuRow : ::testing::TestWithParam<RowCase> {};

    // The row's fill: the sidebar labels and the sidebar shade darker, the current preset
    // darker still, a highlight toward the accent (less for the current preset).
    TEST_P (PresetMenuRow, FillsWithItsBase)
    {
        const auto c = GetParam();
        auto look = makeLook();
        const auto image = GuiTest::render (200, 27, 1.0f, [&] (juce::Graphics& g)
        {
            look->drawMenuRow (g, { 0, 0, 200, 27 }, true, c.highlighted, c.ticked, c.folder, c.text, false, c.sidebarShade);
        });

        // A pixel near the corner, clear of the text, so it shows the fill alone.
        EXPECT_EQ (image.getPixelAt (3, 2), c.expected);
    }

    const juce::Colour bg = editorBackground;

    // A sidebar label is recognised by its text, even without the shade flag, but not when the row
    // is a folder: a folder may bear the same name and must look like any other. The last case
    // fixes the order of the steps: the ticked base is chosen first, then mixed 18 % toward the
    // accent, where a plain row takes 40 %.
    INSTANTIATE_TEST_SUITE_P (PresetSelectorMenuLNF, PresetMenuRow, ::testing::Values (
        RowCase { "Plain", false, false, false, false, "Drums", bg },
        RowCase { "SidebarLabel", false, false, false, false, "Save Preset...", juce::Colour (23, 24, 26) },
        RowCase { "SidebarLabelAsAFolderName", false, false, true, false, "Save Preset...", bg },
        RowCase { "SidebarShade", false, false, false, true, "Favourites", juce::Colour (23, 24, 26) },
        RowCase { "Ticked", false, true, false, false, "Tight", juce::Colour (22, 23, 25) },
        RowCase { "Highlighted", true, false, false, false, "Drums", bg.interpolatedWith (editorAccent, 0.4f) },
        RowCase { "HighlightedAndTicked", true, true, false, false, "Tight",
                  juce::Colour (22, 23, 25).interpolatedWith (editorAccent, 0.18f) }),
        [] (const auto& p) { return std::string (p.param.name); });

    // A disabled row's text is only 35 % of the way from its fill to the text colour; an
    // active one 90 %. A folder gets a chevron at its right end; a reserved star takes room.
    TEST (PresetSelectorMenuLNF, TextStrengthChevronAndStarRoom)
    {
        auto look = makeLook();
        // At this size the straight stems of "HH" cover whole pixels, so the brightest pixel is
        // the text colour itself and not an anti-aliased mix with the fill.
        look->fontHeight = 40.0f;

        for (const bool active : { true, false })
        {
            const auto image = GuiTest::render (300, 60, 1.0f, [&] (juce::Graphics& g)
            {
                look->drawMenuRow (g, { 0, 0, 300, 60 }, active, false, false, false, "HH", false, false);
            });
            const auto expected = bg.interpolatedWith (editorText, active ? 0.9f : 0.35f);
            EXPECT_LE (GuiTest::channelDistance (brightestIn (image, { 14, 0, 100, 60 }), expected), 2) << active;
        }

        // From here on the row has its usual height, so the large font must go before any ink is
        // measured.
        look->fontHeight = 14.0f;
        // Separates ink from fill; faint edge pixels fall below the limit, which is why the
        // positions below have tolerances.
        const auto light = [] (juce::Colour c) { return c.getRed() > 120; };
        const auto folder = GuiTest::render (200, 27, 1.0f, [&] (juce::Graphics& g)
        {
            // The text is empty so that the chevron is the only ink; a label would widen the
            // measured bounds.
            look->drawMenuRow (g, { 0, 0, 200, 27 }, true, false, false, true, "", false, false);
        });
        const auto chevron = GuiTest::boundsWhere (folder, light);
        // 12 pixels in from the right end of the 200-pixel row, and halfway down its 27 pixels.
        EXPECT_NEAR ((float) chevron.getCentreX(), 188.0f, 2.0f);
        EXPECT_NEAR ((float) chevron.getCentreY(), 13.5f, 1.0f);
        EXPECT_NEAR ((float) chevron.getHeight(), 2.0f * 4.05f, 2.0f);

        // A long name stops earlier when the row keeps room for a star.
        const auto inkRight = [&] (bool reserveStar)
        {
            const auto row = GuiTest::render (200, 27, 1.0f, [&] (juce::Graphics& g)
            {
                look->drawMenuRow (g, { 0, 0, 200, 27 }, true, false, false, false, "A long preset name that fills the row", reserveStar, false);
            });
            return GuiTest::boundsWhere (row, light).getRight();
        };
        // getRight() is one past the last ink column, so the text keeps 14 of the 200 pixels free,
        // and at least 19 more with a star. Both are upper limits, as the shortened text may end
        // earlier.
        EXPECT_LE (inkRight (false), 186);
        EXPECT_LE (inkRight (true), 186 - 19);
    }

    // Popup items are menu rows; a separator leaves an empty gap. The menu has no border,
    // the call-out a 2-pixel one without corners, filled with the darker sidebar colour.
    TEST (PresetSelectorMenuLNF, MenusAndCallOutsArePlainRectangles)
    {
        auto look = makeLook();
        EXPECT_EQ (look->getPopupMenuBorderSize(), 0);
        EXPECT_EQ (look->getPopupMenuFont().getHeight(), 17.328f);
        EXPECT_EQ (look->getPopupMenuFont().getTypefaceStyle(), "Regular");

        const auto separator = GuiTest::render (100, 10, 1.0f, [&] (juce::Graphics& g)
        {
            // Passed as active and highlighted too: being a separator wins, and not even the
            // highlight fill is drawn.
            look->drawPopupMenuItem (g, { 0, 0, 100, 10 }, true, true, true, false, false, {}, {}, nullptr, nullptr);
        });
        EXPECT_EQ (GuiTest::countWhere (separator, [] (juce::Colour c) { return c.getAlpha() > 0; }), 0);

        const auto item = GuiTest::render (100, 27, 1.0f, [&] (juce::Graphics& g)
        {
            look->drawPopupMenuItem (g, { 0, 0, 100, 27 }, false, true, true, false, false, "Cancel", "Ctrl+C", nullptr, nullptr);
        });
        // The same 40 % mix as a highlighted row drawn by drawMenuRow.
        EXPECT_EQ (item.getPixelAt (2, 2), bg.interpolatedWith (editorAccent, 0.4f));

        // The call-out refers to its content and its parent, so both are declared before it and
        // outlive it.
        juce::Component content;
        content.setSize (100, 50);
        juce::Component parent;
        parent.setSize (400, 400);
        juce::CallOutBox box (content, { 150, 10, 100, 20 }, &parent);
        box.setLookAndFeel (look.get());
        box.setArrowSize (1.0f);
        // Position and size depend on the look's border and the arrow size, so they are worked out
        // after both are set. The width is then 100 + 2 x 2 = 104.
        box.updatePosition ({ 150, 10, 100, 20 }, parent.getLocalBounds());
        EXPECT_EQ (box.getWidth(), 104);
        EXPECT_EQ (look->getCallOutBoxCornerSize (box), 0.0f);

        const auto image = GuiTest::renderComponent (box, 1.0f);
        EXPECT_EQ (image.getPixelAt (1, 1), juce::Colour (23, 24, 26));
        // The content spans 2 to 101 across and 2 to 51 down, so this pixel lies in the bottom
        // right corner of the border.
        EXPECT_EQ (image.getPixelAt (102, 52), juce::Colour (23, 24, 26));
        box.setLookAndFeel (nullptr);
    }

    // A question line is the bright, larger title of a confirmation, at least one item
    // high; explanation lines are smaller and dimmer.
    TEST (PresetSelectorMenuLNF, QuestionHeadersStandOutFromExplanations)
    {
        auto look = makeLook();
        EXPECT_NEAR (look->headerFont ("Delete Drums/Snare?").getHeight(), 17.328f * 1.08f, 1e-3f);
        EXPECT_NEAR (look->headerFont ("Other user presets will be kept.").getHeight(), 17.328f * 0.91f, 1e-3f);

        int w = 0, h = 0;
        look->getIdealPopupMenuSectionHeaderSize ("Delete X?", 40, w, h);
        EXPECT_EQ (h, 40) << "round (18.71 x 1.85) = 35, raised to the item height";
        look->getIdealPopupMenuSectionHeaderSize ("Delete X?", 27, w, h);
        EXPECT_EQ (h, 35);
        look->getIdealPopupMenuSectionHeaderSize ("Other user presets will be kept.", 27, w, h);
        // 15.77 x 1.45 = 22.9, so 23: an explanation line stays below the item height of 27
        // instead of being raised to it.
        EXPECT_EQ (h, juce::roundToInt (17.328f * 0.91f * 1.45f));
        // The width has to be measured with the letter spacing included, or the text would need
        // more room than the menu reserves.
        EXPECT_EQ (w, (int) std::ceil (withTracking (look->headerFont ("Other user presets will be kept."), 0.025f)
                                           .getStringWidthFloat ("Other user presets will be kept.")) + 32);

        const auto drawHeader = [&] (const juce::String& text)
        {
            return GuiTest::render (300, 32, 1.0f, [&] (juce::Graphics& g)
            {
                look->drawPopupMenuSectionHeader (g, { 0, 0, 300, 32 }, text);
            }, bg);
        };

        // The two texts differ only in their last character, so that alone decides between title
        // and explanation.
        const auto question = drawHeader ("Replaced?");
        const auto line = drawHeader ("Replaced.");
        const auto questionInk = brightestIn (question, question.getBounds());
        const auto lineInk = brightestIn (line, line.getBounds());
        EXPECT_GT (questionInk.getPerceivedBrightness(), lineInk.getPerceivedBrightness() + 0.1f);
        // The title's thinner strokes cover fewer whole pixels than the 40-pixel text above, hence
        // the slightly wider tolerance.
        EXPECT_LE (GuiTest::channelDistance (questionInk, bg.interpolatedWith (editorText, 0.98f)), 3);

        const auto ink = [] (const juce::Image& image) { return GuiTest::boundsWhere (image, [] (juce::Colour c) { return c.getGreen() > 80; }); };
        EXPECT_GT (ink (question).getHeight(), ink (line).getHeight());
        EXPECT_GE (ink (question).getX(), 14) << "text from 14 pixels in";
        // The first letter's own side bearing and its faint edge may push the visible ink a little
        // to the right.
        EXPECT_LE (ink (question).getX(), 17);

        // A header is a line of the menu that cannot be chosen.
        juce::PopupMenu menu;
        Look::addSectionHeader (menu, look, "Delete X?", 27);
        juce::PopupMenu::MenuItemIterator it (menu);
        ASSERT_TRUE (it.next());
        EXPECT_FALSE (it.getItem().isEnabled);
        ASSERT_NE (it.getItem().customComponent, nullptr);
        // A click on the header must not count as a choice and close the menu.
        EXPECT_FALSE (it.getItem().customComponent->isTriggeredAutomatically());
        it.getItem().customComponent->getIdealSize (w, h);
        // The same 35 as when asked directly, so the item height of 27 given to addSectionHeader
        // reaches the size calculation.
        EXPECT_EQ (h, 35);
    }

    // A vertical scroll bar 8 pixels wide: a 5-pixel track and a 4-pixel thumb, the thumb
    // brighter while the mouse is over it and brighter still while it is pressed.
    TEST (PresetSelectorMenuLNF, ScrollbarsAreSlimTracksWithAThumb)
    {
        auto look = makeLook();
        // Only passed along as an argument: the thumb's start (40) and length (30) are given to
        // the drawing call directly, so the bar needs no range.
        juce::ScrollBar bar (true);

        const auto draw = [&] (bool over, bool down)
        {
            return GuiTest::render (8, 100, 1.0f, [&] (juce::Graphics& g)
            {
                look->drawScrollbar (g, bar, 0, 0, 8, 100, true, 40, 30, over, down);
            });
        };

        const auto image = draw (false, false);
        GuiTest::writePng (RenderProbe::forViewing (image), "preset-menu-scrollbar");

        const auto track = juce::Colour (21, 22, 24);
        const auto trackArea = GuiTest::boundsWhere (image, [&] (juce::Colour c) { return c.getAlpha() > 0; });
        // The track runs from 1.5 to 6.5 and so touches columns 1 to 6, the outer two only by
        // half.
        EXPECT_EQ (trackArea.getWidth(), 6) << "5 pixels from x 1.5, anti-aliased at both edges";
        EXPECT_EQ (image.getPixelAt (4, 10), track);

        // Mixes from the text toward the background, so a smaller k is a brighter thumb: 0.78 at
        // rest, 0.68 under the mouse, 0.58 pressed.
        const auto thumbColour = [&] (float k) { return editorText.interpolatedWith (bg, k); };
        const auto isThumb = [&] (juce::Colour c) { return GuiTest::channelDistance (c, thumbColour (0.78f)) <= 1; };
        const auto thumb = GuiTest::boundsWhere (image, isThumb);
        EXPECT_EQ (thumb.getWidth(), 4);
        EXPECT_NEAR (thumb.getY(), 41, 1) << "from the thumb start + 1, corners rounded";
        EXPECT_NEAR (thumb.getBottom(), 69, 1);

        // Row 55 is the middle of the thumb, 40 + 30 / 2, away from its rounded ends.
        EXPECT_LE (GuiTest::channelDistance (draw (true, false).getPixelAt (4, 55), thumbColour (0.68f)), 1);
        EXPECT_LE (GuiTest::channelDistance (draw (true, true).getPixelAt (4, 55), thumbColour (0.58f)), 1);

        const auto noThumb = GuiTest::render (8, 100, 1.0f, [&] (juce::Graphics& g)
        {
            // A thumb length of 0 stands for nothing to scroll: no pixel may take the thumb's
            // colour.
            look->drawScrollbar (g, bar, 0, 0, 8, 100, true, 0, 0, false, false);
        });
        EXPECT_EQ (GuiTest::countWhere (noThumb, isThumb), 0);
    }
}
