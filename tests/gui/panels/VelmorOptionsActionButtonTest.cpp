/*
 * Checks the button's geometry, its looks and the reuse of its face image. Each test takes a fresh
 * ButtonFixture, changes the button's state or bounds, and then queries hitTest or renders it. The
 * look tests work in local layout units multiplied by the scale, and count pixels of a colour
 * range inside a box instead of comparing whole images, so they depend on the fixture's sizes and
 * palette.
 */
#include "gui/panels/VelmorOptionsActionButton.h"
#include "gui/look/VelmorTypefaces.h"

#include "gui/EditorPalette.h"
#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    /** A button in a 940-wide panel (layout unit 1). */
    struct ButtonFixture
    {
        // Declared before the button, so the button is destroyed first, while its parent still
        // exists.
        juce::Component panel;
        VelmorOptionsActionButton button;

        ButtonFixture()
        {
            panel.setSize (940, 600);
            panel.addAndMakeVisible (button);
            button.setButtonText ("Set as default");
            button.setColoursAndFont (editorAccent, editorBackground, editorText,
                                      juce::Font (VelmorTypefaces::getSharedRegular()).withHeight (16.0f));
            // The look tests rely on this width of 180 for their chevron position; tests that need
            // another geometry replace the bounds afterwards.
            button.setBounds (20, 20, 180, 34);
        }

        juce::Image render (float scale) { return GuiTest::renderComponent (button, scale, editorBackground); }
    };

    // Red has to lead blue by more than 35, so a neutral grey such as (200, 200, 200) is no
    // accent, although it does count as a resting caption below.
    bool isAccentish (juce::Colour p) { return p.getRed() > 60 && p.getRed() > p.getBlue() + 35; }
    bool isCaptionAtRest (juce::Colour p) { return p.getRed() > 120 && p.getBlue() > 90; }
}

//==============================================================================
namespace
{
    struct MarginCase
    {
        int faceHeight;
        int margin;
    };

    // GoogleTest prints the parameter through this operator, so a failure names the face height.
    std::ostream& operator<< (std::ostream& os, const MarginCase& c) { return os << "face " << c.faceHeight; }

    struct ShadowMargin : ::testing::TestWithParam<MarginCase> {};
}

TEST_P (ShadowMargin, AddsAMarginBelowTheFaceThatTakesNoClicks)
{
    const auto c = GetParam();
    ButtonFixture f;
    f.button.setBoundsWithShadowMargin ({ 10, 10, 100, c.faceHeight });

    EXPECT_EQ (f.button.shadowMargin, c.margin);
    EXPECT_EQ (f.button.getBounds(), juce::Rectangle<int> (10, 10, 100, c.faceHeight + c.margin));
    // A face of 20 with a margin of 3 gives bounds 23 high: y = 19 hits, while 20 and 22, the
    // first and last margin rows, do not.
    EXPECT_TRUE (f.button.hitTest (50, c.faceHeight - 1));
    EXPECT_FALSE (f.button.hitTest (50, c.faceHeight));
    EXPECT_FALSE (f.button.hitTest (50, c.faceHeight + c.margin - 1));
}

// Faces of 10 and 3 both expect 2, so the margin stops shrinking with small faces, while 20 and 40
// expect 3 and 5.
INSTANTIATE_TEST_SUITE_P (Heights, ShadowMargin,
                          ::testing::Values (MarginCase { 20, 3 }, MarginCase { 10, 2 }, MarginCase { 40, 5 },
                                             MarginCase { 3, 2 }));

TEST (VelmorOptionsActionButton, AHiddenFaceDrawsNothingButStillTakesClicks)
{
    ButtonFixture f;
    f.button.faceHidden = true;
    // Selected as well, so that hiding has to win over the pressed face.
    f.button.selected = true;
    // Rendered without the fixture's background fill, which would otherwise give pixels an alpha
    // of its own.
    EXPECT_EQ (GuiTest::countWhere (GuiTest::renderComponent (f.button, 1.0f), [] (juce::Colour p) { return p.getAlpha() > 0; }), 0);
    EXPECT_TRUE (f.button.hitTest (5, 5));
}

//==============================================================================
namespace
{
    struct LookCase
    {
        // Goes into the name of the written image and into failure messages.
        const char* name;
        bool selected;
        bool arrow;
        // Values from 0 up make the test look for icon pixels; -1 marks the styles without an
        // icon, whose icon area is not checked.
        int icon;
        bool withMargin;
    };

    std::ostream& operator<< (std::ostream& os, const LookCase& c) { return os << c.name; }

    struct ActionButtonLook : ::testing::TestWithParam<std::tuple<LookCase, float>> {};
}

TEST_P (ActionButtonLook, RestingFaceIsDarkAndThePressedFaceIsAccent)
{
    const auto [c, scale] = GetParam();
    ButtonFixture f;
    f.button.selected = c.selected;
    f.button.setDrawOption (c.arrow);
    f.button.setIconType (c.icon);

    // Comes before rendering and keeps the width at 180, so the horizontal positions below hold
    // with and without a margin.
    if (c.withMargin)
        f.button.setBoundsWithShadowMargin ({ 20, 20, 180, 30 });

    const auto image = f.render (scale);
    GuiTest::writePng (image, juce::String ("action-button-") + c.name + "-x" + juce::String (scale));

    // The drawn face is inset by 1.5 at top and bottom. The shadow margin is taken off first, so
    // the 30-high face of the margin styles gives 30 - 3 = 27.
    const auto faceHeight = (float) (f.button.getHeight() - f.button.shadowMargin) - 3.0f;
    const auto at = [&] (float x, float y) { return image.getPixelAt ((int) (x * scale), (int) (y * scale)); };

    // Face colour beside the caption, a quarter of the way down.
    const auto face = at (12.0f, 1.5f + 0.3f * faceHeight);

    if (c.selected)
    {
        EXPECT_TRUE (isAccentish (face)) << face.toDisplayString (true).toStdString();
    }
    else
    {
        EXPECT_LT ((int) face.getRed(), 45) << face.toDisplayString (true).toStdString();
    }

    // The caption: light at rest, dark on the pressed face.
    const auto captionBox = (juce::Rectangle<float> (40.0f, 1.5f, 100.0f, faceHeight) * scale).toNearestInt();
    // The box runs from x = 40 to 140. It starts right of the icon area, which ends at 1.5 + h, or
    // 32.5 for h = 31, and stops before the chevron area at 159.5, so neither is counted as
    // caption.
    const auto caption = image.getClippedImage (captionBox);
    if (c.selected)
    {
        EXPECT_GT (GuiTest::countWhere (caption, [] (juce::Colour p) { return p.getRed() < 25; }), (int) (20 * scale));
    }
    else
    {
        EXPECT_GT (GuiTest::countWhere (caption, isCaptionAtRest), (int) (20 * scale));
    }

    // The drop-down chevron 14 units from the right edge of the face, in the accent colour.
    const auto chevronArea = (juce::Rectangle<float> (180.0f - 1.5f - 14.0f - 5.0f, 1.5f, 10.0f, faceHeight) * scale).toNearestInt();
    // The area spans x = 159.5 to 169.5, centred on the chevron at 180 - 1.5 - 14 = 164.5.
    const auto chevronPixels = GuiTest::countWhere (image.getClippedImage (chevronArea), [] (juce::Colour p)
    {
        return p.getRed() > 185 && p.getBlue() < 110;
    });
    if (c.arrow)
    {
        EXPECT_GT (chevronPixels, (int) (6 * scale));
    }
    else
    {
        // This includes the selected style without an arrow, so the pressed face itself must stay
        // outside the chevron's colour range.
        EXPECT_EQ (chevronPixels, 0);
    }

    // The filter icon sits left of the caption at (1.5 + 0.7 h, 1.5 + 0.5 h), accent coloured.
    const auto iconArea = (juce::Rectangle<float> (1.5f + 0.7f * faceHeight - 0.3f * faceHeight, 1.5f + 0.2f * faceHeight,
                                                   0.6f * faceHeight, 0.6f * faceHeight) * scale).toNearestInt();
    const auto iconPixels = GuiTest::countWhere (image.getClippedImage (iconArea), [] (juce::Colour p)
    {
        return p.getRed() > 185 && p.getBlue() < 110;
    });
    if (c.icon >= 0)
    {
        EXPECT_GT (iconPixels, (int) (8 * scale));
    }

    // With a shadow margin the contact shadow darkens the strip under the face.
    if (c.withMargin && ! c.selected)
    {
        // One unit under the drawn face. The render is filled with editorBackground, so the shadow
        // shows as a green value more than 4 below that colour.
        const auto below = at (90.0f, 1.5f + faceHeight + 1.0f);
        EXPECT_LT ((int) below.getGreen(), (int) editorBackground.getGreen() - 4);
    }
}

// Six styles at two scales make twelve runs.
INSTANTIATE_TEST_SUITE_P (
    Styles, ActionButtonLook,
    ::testing::Combine (::testing::Values (LookCase { "rest", false, false, -1, false },
                                           LookCase { "selected", true, false, -1, false },
                                           LookCase { "menu", false, true, -1, false },
                                           LookCase { "icon", false, false, 2, false },
                                           LookCase { "margin", false, false, -1, true },
                                           LookCase { "selected-icon-menu", true, true, 5, true }),
                        ::testing::Values (1.0f, 2.0f)));

TEST (VelmorOptionsActionButton, RowStyleFillsTheBoundsAndRaisesTheCaptionAtRest)
{
    ButtonFixture f;
    f.button.listItem = true;
    f.button.setButtonText ("Good");
    f.button.setBounds (0, 0, 160, 32);

    const auto rest = f.render (1.0f);
    f.button.selected = true;
    const auto selected = f.render (1.0f);
    GuiTest::writePng (rest, "action-row-rest");
    GuiTest::writePng (selected, "action-row-selected");

    // The whole bounds are face: no shadow or margin.
    EXPECT_EQ (rest.getPixelAt (0, 16).getAlpha(), 255);
    EXPECT_TRUE (isAccentish (selected.getPixelAt (2, 16)));
    EXPECT_LT ((int) rest.getPixelAt (2, 16).getRed(), 40);

    // The resting caption sits round(0.035 h) = 1 px higher than the selected one.
    const auto restCaption = GuiTest::boundsWhere (rest, isCaptionAtRest);
    // The caption turns from light to dark when selected, so each state needs its own colour
    // filter to find it.
    const auto selectedCaption = GuiTest::boundsWhere (selected, [] (juce::Colour p) { return p.getRed() < 25; });
    EXPECT_NEAR (selectedCaption.getCentreY() - restCaption.getCentreY(), 1, 1);
    // The caption is centred in the 160-wide row, hence 80.
    EXPECT_NEAR (restCaption.getCentreX(), 80, 2);
}

TEST (VelmorOptionsActionButton, FaceImageIsReusedUntilStateOrSizeChanges)
{
    ButtonFixture f;

    for (int i = 0; i < 3; ++i)
        f.render (1.0f);

    // Three renders in the same state share one build.
    EXPECT_EQ (f.button.surfaceCache.builds, 1);

    // Passing the values already set, the button's own font included, must not discard the image.
    f.button.setColoursAndFont (editorAccent, editorBackground, editorText, f.button.font); // unchanged
    f.render (1.0f);
    EXPECT_EQ (f.button.surfaceCache.builds, 1);

    f.button.selected = true;
    f.render (1.0f);
    f.render (1.0f);
    // The new state costs one build, and the second render reuses it.
    EXPECT_EQ (f.button.surfaceCache.builds, 2);

    // The scale counts as well: the same button at twice the scale needs its own face image.
    f.render (2.0f);
    EXPECT_EQ (f.button.surfaceCache.builds, 3);
}
