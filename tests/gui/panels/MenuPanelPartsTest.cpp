/*
 * Renders parts of the menu panel into images and checks them by sampled pixels, hit tests and
 * measured bounds. Samples are read in physical pixels, so logical positions are multiplied by the
 * render scale. The first tests draw one part by itself. The backdrop tests build a MenuPanel,
 * whose paint() hands the backdrop, viewport, content and close button to paintMenuPanel, and
 * mostly reach that paint() through renderBackdrop, so that child components cannot cover the
 * pixels under test. Some renders are also written as PNG files, which no assertion reads.
 */
#include "gui/panels/MenuPanelBackdrop.h"
#include "gui/panels/VelmorMenuCloseButton.h"
#include "gui/panels/VelmorMenuScrollbarLookAndFeel.h"
#include "gui/panels/VelmorOptionsContent.h"
#include "gui/look/VelmorTypefaces.h"

#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    const juce::Colour editorBackground (0xff1e1f22);
    const juce::Colour editorAccent (0xffd4a73b);
    const juce::Colour editorText (0xffcec9b3);
}

TEST (VelmorMenuCloseButton, TheRightFifthTakesNoClicks)
{
    VelmorMenuCloseButton button;
    button.setSize (50, 30);
    EXPECT_EQ (button.getName(), "Close menu");
    EXPECT_EQ (button.getTooltip(), "Close menu");
    EXPECT_TRUE (button.hitTest (0, 0));
    EXPECT_TRUE (button.hitTest (38, 29));
    EXPECT_FALSE (button.hitTest (39, 10)); // 50 - round(11) = 39
    EXPECT_FALSE (button.hitTest (10, 30));
    EXPECT_FALSE (button.hitTest (-1, 10));
}

TEST (VelmorMenuCloseButton, CrossTurnsToTheAccentWhenHovered)
{
    VelmorMenuCloseButton button;
    button.setColours (editorAccent, editorText);
    button.setSize (30, 30);

    for (const auto scale : { 1.0f, 2.0f })
    {
        const auto rest = GuiTest::renderComponent (button, scale);
        button.setState (juce::Button::buttonOver);
        const auto hover = GuiTest::renderComponent (button, scale);
        // Back to normal before the next scale, otherwise the second pass would take its resting
        // image from a hovered button.
        button.setState (juce::Button::buttonNormal);
        GuiTest::writePng (GuiTest::renderComponent (button, scale * 4.0f, editorBackground), "close-button-x" + juce::String (scale));

        // The centre of the cross, and the ends of its diagonals at +-0.2 s.
        const auto centre = [scale] (const juce::Image& image) { return image.getPixelAt ((int) (15 * scale), (int) (15 * scale)); };
        EXPECT_LE (GuiTest::channelDistance (centre (rest).withAlpha ((juce::uint8) 255), editorText), 3);
        EXPECT_NEAR ((int) centre (rest).getAlpha(), 184, 3);
        EXPECT_LE (GuiTest::channelDistance (centre (hover).withAlpha ((juce::uint8) 255), editorAccent), 3);
        EXPECT_NEAR ((int) centre (hover).getAlpha(), 250, 3);

        // Faint antialiased pixels up to alpha 40 are left out, and dividing by the scale brings
        // both passes to the same units. For s = 30 the expected width is 12 + 1.95 = 13.95, so
        // 12.45 to 15.45 passes.
        const auto ink = GuiTest::boundsWhere (rest, [] (juce::Colour p) { return p.getAlpha() > 40; }).toFloat() / scale;
        EXPECT_NEAR (ink.getWidth(), 12.0f + 1.95f, 1.5f); // 2 x 0.2 s plus the stroke
    }
}

TEST (VelmorMenuScrollbarLookAndFeel, ThumbIsLighterThanTheTrackAndWarmsWithTheMouse)
{
    VelmorMenuScrollbarLookAndFeel look;
    look.accentColour = editorAccent;
    look.trackColour = editorBackground;
    juce::ScrollBar bar (true);

    const auto renderBar = [&] (bool over, bool down)
    {
        return GuiTest::render (10, 200, 2.0f, [&] (juce::Graphics& g)
        {
            // A vertical bar, 10 by 200, with the thumb starting at 40 and 60 long. At scale 2 the
            // thumb covers rows 80 to 200 of the image, so y 140 samples its middle, y 220 lies
            // just past its end and y 300 is plain track.
            look.drawScrollbar (g, bar, 0, 0, 10, 200, true, 40, 60, over, down);
        });
    };

    const auto rest = renderBar (false, false);
    const auto down = renderBar (true, true);
    GuiTest::writePng (rest, "menu-scrollbar-rest-x2");
    GuiTest::writePng (down, "menu-scrollbar-down-x2");

    // Track: narrowed by 1.8 on each side and 0.75 at the ends, in the track colour darkened.
    const auto track = rest.getPixelAt (10, 300);
    EXPECT_LE (GuiTest::channelDistance (track, editorBackground.darker (0.48f)), 2);
    EXPECT_EQ (rest.getPixelAt (1, 300).getAlpha(), 0);

    // Thumb between 40 and 100.
    const auto thumb = rest.getPixelAt (10, 140);
    EXPECT_GT ((int) thumb.getGreen(), (int) track.getGreen() + 30);
    EXPECT_LT ((int) rest.getPixelAt (10, 220).getGreen(), (int) track.getGreen() + 3);

    // Red minus blue grows when the accent is mixed in, whereas plain lightening would raise both
    // channels about equally.
    const auto pressed = down.getPixelAt (10, 140);
    EXPECT_GT ((int) pressed.getRed() - (int) pressed.getBlue(), (int) thumb.getRed() - (int) thumb.getBlue() + 10);
}

TEST (VelmorOptionsContent, DividerIsADarkGrooveWithALightEdgeFadingAtTheEnds)
{
    VelmorOptionsContent content;
    content.setSize (200, 300);
    const auto plain = GuiTest::renderComponent (content, 1.0f, editorBackground);
    EXPECT_EQ (GuiTest::maxDifference (plain, GuiTest::render (200, 300, 1.0f, [] (juce::Graphics&) {}, editorBackground)), 0)
        << "no divider at x 0";

    content.dividerX = 100.0f;
    content.dividerTop = 20.0f;
    content.dividerBottom = 280.0f;
    content.dividerUnit = 2.0f;
    // With k = 2 the groove runs from 97.6 to 101 and the light edge from 102 to 103.6, so pixels
    // 98 and 102 lie wholly inside them and no antialiasing blurs the comparison.
    const auto image = GuiTest::renderComponent (content, 1.0f, editorBackground);
    GuiTest::writePng (GuiTest::renderComponent (content, 2.0f, editorBackground), "options-divider-x2");

    const auto groove = image.getPixelAt (98, 150); // x - 1.2 k .. x + 0.5 k
    const auto edge = image.getPixelAt (102, 150);  // x + k .. x + 1.8 k
    EXPECT_LT ((int) groove.getGreen(), (int) editorBackground.getGreen() - 5);
    EXPECT_GT ((int) edge.getGreen(), (int) editorBackground.getGreen() + 5);
    EXPECT_LE (GuiTest::channelDistance (image.getPixelAt (98, 21), editorBackground), 1) << "faded out at the top";
    EXPECT_EQ (image.getPixelAt (98, 10), editorBackground);
}

//==============================================================================
namespace
{
    /** An options-like panel: viewport with content, a close button, a label and a button. */
    struct MenuPanel : juce::Component
    {
        MenuPanelBackdrop backdrop;
        juce::Viewport viewport;
        VelmorOptionsContent content;
        VelmorMenuCloseButton closeButton;
        juce::Label caption { {}, "SHOW VALUES" };
        juce::TextButton action { "Apply" };

        MenuPanel()
        {
            addAndMakeVisible (viewport);
            addAndMakeVisible (closeButton);
            // False leaves ownership with this struct: content is a member and must not be deleted
            // by the viewport.
            viewport.setViewedComponent (&content, false);
            viewport.setScrollBarsShown (false, false);
            content.addAndMakeVisible (caption);
            content.addAndMakeVisible (action);
            caption.setFont (juce::Font (VelmorTypefaces::getSharedRegular()).withHeight (14.0f));
            caption.setJustificationType (juce::Justification::centredLeft);
            caption.setColour (juce::Label::textColourId, editorText);
            closeButton.setColours (editorAccent, editorText);
            // Comes last because setSize calls resized() at once, which lays out the children
            // added above.
            setSize (600, 400);
        }

        void resized() override
        {
            viewport.setBounds (0, 40, getWidth(), getHeight() - 40);
            // The content fills the viewport and is not scrolled, so a child's place in the panel
            // is its place here plus 40 in y: the caption lands at 20, 60 and the button at 20,
            // 100.
            content.setSize (getWidth(), getHeight() - 40);
            closeButton.setBounds (getWidth() - 40, 4, 32, 32);
            caption.setBounds (20, 20, 300, 20);
            action.setBounds (20, 60, 120, 30);
        }

        void paint (juce::Graphics& g) override
        {
            paintMenuPanel (backdrop, g, *this, viewport, content, closeButton, editorBackground);
        }
    };

    /** The backdrop alone (no children painted on top). */
    juce::Image renderBackdrop (MenuPanel& panel, float scale)
    {
        return GuiTest::render (panel.getWidth(), panel.getHeight(), scale, [&panel] (juce::Graphics& g) { panel.paint (g); });
    }

    /** Physical pixels of the area that differ between two images. */
    int differing (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        // The comparison is exact, and at scale 1 the area can be given in panel coordinates.
        // Points outside both images read as the same empty colour and add nothing.
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;

        return count;
    }
}

TEST (MenuPanelBackdrop, GradientDarkensTowardsTheBottomAndStaysOpaque)
{
    MenuPanel panel;

    for (const auto scale : { 1.0f, 2.0f })
    {
        const auto image = renderBackdrop (panel, scale);
        GuiTest::writePng (GuiTest::renderComponent (panel, scale), "menu-panel-x" + juce::String (scale));

        const auto top = image.getPixelAt ((int) (300 * scale), (int) (3 * scale));
        const auto middle = image.getPixelAt ((int) (300 * scale), (int) (200 * scale));
        const auto bottom = image.getPixelAt ((int) (300 * scale), image.getHeight() - 1);
        // darker() divides each channel by 1 plus the amount: the background's green of 31 becomes
        // 26 at the top and 20 at the bottom. Halfway down about 23 is expected, and in the last
        // row, at 81 %, about 16.
        const auto topColour = editorBackground.darker (0.18f), bottomColour = editorBackground.darker (0.52f);

        EXPECT_EQ (top.getAlpha(), 255);
        EXPECT_LE (GuiTest::channelDistance (top, topColour), 2);
        EXPECT_LE (GuiTest::channelDistance (middle, topColour.interpolatedWith (bottomColour, 0.5f)), 2);
        // The last rows are 19 % darker than the plain gradient.
        EXPECT_LE (GuiTest::channelDistance (bottom, juce::Colour ((juce::uint8) (bottomColour.getRed() * 0.81f),
                                                                   (juce::uint8) (bottomColour.getGreen() * 0.81f),
                                                                   (juce::uint8) (bottomColour.getBlue() * 0.81f))), 2);
    }
}

TEST (MenuPanelBackdrop, GrainKeepsClearOfControlsButShowsBesideShortCaptions)
{
    MenuPanel panel;
    const auto withControls = renderBackdrop (panel, 1.0f);

    // The same panel with the controls hidden: only the grain differs where they were.
    panel.caption.setVisible (false);
    panel.action.setVisible (false);
    // The button covers 20, 100 to 140, 130 in the panel, and the first area checked is that
    // rectangle shrunk by 2 on each side. Hiding the button lets grain in, so the two images must
    // differ there.
    const auto bare = renderBackdrop (panel, 1.0f);

    // Under the button (its area grown by the pad of 2) no grain: differs from the bare panel.
    EXPECT_GT (differing (withControls, bare, { 22, 102, 116, 26 }), 50);

    // The short caption keeps the grain out only over its text: beside the text the grain is there.
    const auto textWidth = juce::roundToInt (panel.caption.getFont().getStringWidthFloat (panel.caption.getText()));
    EXPECT_GT (differing (withControls, bare, { 22, 62, textWidth - 4, 16 }), 50);
    // This area starts 10 past the text width and still lies inside the 300-wide label while the
    // text is no wider than 140. Zero differences also require the grain to be identical from one
    // paint to the next.
    EXPECT_EQ (differing (withControls, bare, { 20 + textWidth + 10, 60, 150, 20 }), 0);

}

TEST (MenuPanelBackdrop, StripRebuildsOnlyForHeightFadeColoursAndScale)
{
    MenuPanel panel;

    for (int i = 0; i < 3; ++i)
        renderBackdrop (panel, 1.0f);

    EXPECT_EQ (panel.backdrop.builds, 1);
    // The strip is 64 wide although the panel is 600 wide, while its height follows the panel in
    // physical pixels: 400 at scale 1 and 800 at scale 2.
    EXPECT_EQ (panel.backdrop.panelImage.getWidth(), 64);
    EXPECT_EQ (panel.backdrop.panelImage.getHeight(), 400);

    renderBackdrop (panel, 2.0f);
    EXPECT_EQ (panel.backdrop.builds, 2);
    EXPECT_EQ (panel.backdrop.panelImage.getHeight(), 800);

    panel.setSize (600, 420);
    renderBackdrop (panel, 2.0f);
    // The second paint at the new height must find the strip already built, or the count would
    // reach 4 here.
    renderBackdrop (panel, 2.0f);
    EXPECT_EQ (panel.backdrop.builds, 3);

    panel.setSize (700, 420); // the fade height follows the width
    renderBackdrop (panel, 2.0f);
    EXPECT_EQ (panel.backdrop.builds, 4);
}
