/*
 * Checks the shared background of the menu panels: a vertical gradient with grain that keeps clear
 * of the controls. A small panel with the usual children calls paintMenuPanel from its paint, and
 * the tests either render it whole or call paint alone to see the background without the children
 * on top. Grain is tested by comparing two such images, with the controls visible and hidden. The
 * backdrop object lives as long as the panel and keeps its strip image between paints, so its
 * build counter shows which changes force a rebuild.
 */
#include "gui/panels/MenuPanelBackdrop.h"
#include "gui/panels/VelmorMenuCloseButton.h"
#include "gui/look/VelmorTypefaces.h"

#include "gui/EditorPalette.h"
#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    /** An options-like panel: viewport with content, a close button, a label and a button. */
    struct MenuPanel : juce::Component
    {
        // Has to be a member and not a local in paint, because the strip it caches is reused by
        // the next paint.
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
            // The false leaves ownership with this panel: content is a member, so the viewport
            // must not delete it.
            viewport.setViewedComponent (&content, false);
            viewport.setScrollBarsShown (false, false);
            content.addAndMakeVisible (caption);
            content.addAndMakeVisible (action);
            caption.setFont (juce::Font (VelmorTypefaces::getSharedRegular()).withHeight (14.0f));
            caption.setJustificationType (juce::Justification::centredLeft);
            caption.setColour (juce::Label::textColourId, editorText);
            closeButton.setColours (editorAccent, editorText);
            // Comes last because it triggers resized(), which places the children.
            setSize (600, 400);
        }

        void resized() override
        {
            // The viewport starts at y 40, so children of content sit 40 lower in the panel: the
            // caption at 20, 60 and the button at 20, 100. The grain test uses these panel
            // coordinates.
            viewport.setBounds (0, 40, getWidth(), getHeight() - 40);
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
        // Calling paint directly skips the children, but the backdrop still sees where they are
        // and whether they are visible.
        return GuiTest::render (panel.getWidth(), panel.getHeight(), scale, [&panel] (juce::Graphics& g) { panel.paint (g); });
    }

    /** Physical pixels of the area that differ between two images. */
    int differing (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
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
        // Logical y 200 is half of the height of 400, hence the even mix of the two end colours
        // expected below.
        const auto middle = image.getPixelAt ((int) (300 * scale), (int) (200 * scale));
        const auto bottom = image.getPixelAt ((int) (300 * scale), image.getHeight() - 1);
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
    // The controls are drawn in neither image, so a differing pixel can come only from the grain.
    // The button covers 20, 100, 120 x 30 of the panel, and the area compared first lies 2 pixels
    // inside it.
    const auto bare = renderBackdrop (panel, 1.0f);

    // Under the button (its area grown by the pad of 2) no grain: differs from the bare panel.
    EXPECT_GT (differing (withControls, bare, { 22, 102, 116, 26 }), 50);

    // The short caption keeps the grain out only over its text: beside the text the grain is there.
    const auto textWidth = juce::roundToInt (panel.caption.getFont().getStringWidthFloat (panel.caption.getText()));
    // The area stays 2 pixels inside the text, which starts at 20, 60.
    EXPECT_GT (differing (withControls, bare, { 22, 62, textWidth - 4, 16 }), 50);
    // Starts 10 pixels past the end of the text to clear the pad around it. With text up to 140
    // wide the area is still inside the label's 300 pixels, so no difference means that the
    // label's empty part does not hold the grain back.
    EXPECT_EQ (differing (withControls, bare, { 20 + textWidth + 10, 60, 150, 20 }), 0);

}

TEST (MenuPanelBackdrop, StripRebuildsOnlyForHeightFadeColoursAndScale)
{
    MenuPanel panel;

    for (int i = 0; i < 3; ++i)
        renderBackdrop (panel, 1.0f);

    // Three paints at the same size and scale share one build. The strip is 64 wide although the
    // panel is 600, and its height is in physical pixels: 400 at scale 1, 800 at scale 2.
    EXPECT_EQ (panel.backdrop.builds, 1);
    EXPECT_EQ (panel.backdrop.panelImage.getWidth(), 64);
    EXPECT_EQ (panel.backdrop.panelImage.getHeight(), 400);

    renderBackdrop (panel, 2.0f);
    EXPECT_EQ (panel.backdrop.builds, 2);
    EXPECT_EQ (panel.backdrop.panelImage.getHeight(), 800);

    // Only the height changes, from 400 to 420, and the two paints that follow must add a single
    // build.
    panel.setSize (600, 420);
    renderBackdrop (panel, 2.0f);
    renderBackdrop (panel, 2.0f);
    EXPECT_EQ (panel.backdrop.builds, 3);

    panel.setSize (700, 420); // the fade height follows the width
    renderBackdrop (panel, 2.0f);
    EXPECT_EQ (panel.backdrop.builds, 4);
}
