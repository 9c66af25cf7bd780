/*
 * Exercises the look-and-feel of the options controls in two ways: by asking it directly for fonts
 * and text boxes, and by rendering labels, sliders, combo boxes and buttons and probing single
 * pixels or coloured regions. OptionsLook supplies the configured object, whose scale a test sets
 * before asking for anything. Controls that are rendered get the look first and are detached from
 * it before it is destroyed. The build counters of its caches are compared between renders, so the
 * order and number of renders matter there.
 */
#include "gui/look/VelmorOptionsLookAndFeel.h"
#include "gui/look/VelmorTypefaces.h"

#include "gui/EditorPalette.h"
#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    struct OptionsLook
    {
        // The heights 40 and 30 match none of the heights expected below, so a font returned at
        // its original height would be noticed.
        VelmorOptionsLookAndFeel look { juce::Font (VelmorTypefaces::getSharedRegular()).withHeight (40.0f),
                                        juce::Font (VelmorTypefaces::getSharedRegular()).withHeight (30.0f), editorAccent,
                                        editorBackground };
    };

    struct FontCase
    {
        float scale;
        int height;
        float valueLabel, comboBox, popupMenu, textButton;
    };

    std::ostream& operator<< (std::ostream& os, const FontCase& c) { return os << "scale " << c.scale << " height " << c.height; }

    struct OptionsFonts : ::testing::TestWithParam<FontCase> {};
}

TEST_P (OptionsFonts, HeightsAreMultiplesOfTheScaleCappedByTheControl)
{
    const auto c = GetParam();
    OptionsLook f;
    f.look.scale = c.scale;

    juce::Label value, plain;
    // The component ID is what marks a label as a value box; the plain label goes without it and
    // has to keep its 13.
    value.setComponentID (VelmorOptionsLookAndFeel::valueBoxId);
    plain.setFont (juce::Font (13.0f));
    juce::ComboBox box;
    box.setSize (100, c.height);
    juce::TextButton button;

    EXPECT_FLOAT_EQ (f.look.getLabelFont (value).getHeight(), c.valueLabel);
    EXPECT_FLOAT_EQ (f.look.getLabelFont (plain).getHeight(), 13.0f) << "other labels keep their own font";
    // The cases fit the smaller of 16.5 * scale and 0.55 * height: at scale 1 a box 40 high gets
    // 16.5 (22 would fit), one 20 high gets 11.
    EXPECT_FLOAT_EQ (f.look.getComboBoxFont (box).getHeight(), c.comboBox);
    EXPECT_FLOAT_EQ (f.look.getPopupMenuFont().getHeight(), c.popupMenu);
    // The cases fit the smaller of 15.5 * scale and half the height: at scale 0.5 a height of 40
    // gives 7.75, a height of 10 gives 5.
    EXPECT_FLOAT_EQ (f.look.getTextButtonFont (button, c.height).getHeight(), c.textButton);
}

INSTANTIATE_TEST_SUITE_P (Scales, OptionsFonts,
                          ::testing::Values (FontCase { 1.0f, 40, 16.5f, 16.5f, 16.0f, 15.5f },
                                             FontCase { 1.0f, 20, 16.5f, 11.0f, 16.0f, 10.0f },
                                             FontCase { 0.5f, 40, 8.25f, 8.25f, 8.0f, 7.75f },
                                             FontCase { 0.5f, 10, 8.25f, 5.5f, 8.0f, 5.0f }));

TEST (VelmorOptionsLookAndFeel, SliderTextBoxesBecomeCentredTrackedValueBoxes)
{
    OptionsLook f;
    f.look.scale = 2.0f;
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::TextBoxLeft);
    // The caller owns the label that createSliderTextBox returns, hence the unique_ptr.
    std::unique_ptr<juce::Label> box (f.look.createSliderTextBox (slider));

    EXPECT_EQ (box->getComponentID(), VelmorOptionsLookAndFeel::valueBoxId);
    // Exact comparison works because the property holds the same double literal; a value that had
    // gone through float would differ.
    EXPECT_EQ ((double) box->getProperties()[VelmorLabelLookAndFeel::trackingProperty], 0.015);
    EXPECT_EQ (box->getJustificationType(), juce::Justification::centred);
    // 16.5 * 2 = 33: the scale is already applied when the box is created.
    EXPECT_FLOAT_EQ (box->getFont().getHeight(), 33.0f);
}

namespace
{
    /** Rows of the label whose brightness differs from the plain fill, top and bottom. */
    struct ShadingCase
    {
        int height;
        bool valueBox;
        // Separate from valueBox because a value box only 2 pixels high is expected to stay flat.
        bool expectShading;
    };

    std::ostream& operator<< (std::ostream& os, const ShadingCase& c)
    {
        return os << c.height << " px" << (c.valueBox ? " value box" : " plain label");
    }

    struct ValueBoxShading : ::testing::TestWithParam<ShadingCase> {};
}

TEST_P (ValueBoxShading, RecessedTopShadeAndBottomHighlightOnValueBoxesOnly)
{
    const auto c = GetParam();
    OptionsLook f;
    juce::Label label;
    label.setLookAndFeel (&f.look);
    // An opaque grey with equal channels, so reading red alone is enough to see a shade or a
    // highlight.
    label.setColour (juce::Label::backgroundColourId, juce::Colour (0xff404040));
    label.setBounds (0, 0, 80, c.height);

    if (c.valueBox)
        label.setComponentID (VelmorOptionsLookAndFeel::valueBoxId);

    const auto image = GuiTest::renderComponent (label, 1.0f);
    GuiTest::writePng (GuiTest::renderComponent (label, 4.0f), "options-value-box-" + juce::String (c.height)
                                                                   + (c.valueBox ? "-value" : "-plain"));
    label.setLookAndFeel (nullptr);

    // 0x40 is 64. The top row is sampled at its pixel centre, 0.5 into the 2.4 pixel shade, where
    // about 79% of the 0.52 is left: 64 * (1 - 0.41) is about 37.
    const auto fill = 0x40;
    // Column 40 is the middle of the 80 pixel label, clear of anything that happens at the sides.
    const auto topRow = (int) image.getPixelAt (40, 0).getRed();
    const auto bottomRow = (int) image.getPixelAt (40, c.height - 1).getRed();

    if (! c.expectShading)
    {
        EXPECT_EQ (topRow, fill);
        EXPECT_EQ (bottomRow, fill);
        return;
    }

    // 20 px high at scale 1: a 2.4 px shade from black at 0.52, and a 0.65 px highlight of white at 0.23.
    EXPECT_NEAR (topRow, (int) (fill * (1.0 - 0.52 * (1.0 - 0.5 / 2.4))), 4);
    // Row 3 lies below the 2.4 pixel shade, so it has to be the exact fill again.
    EXPECT_EQ ((int) image.getPixelAt (40, 3).getRed(), fill);
    // The highlight covers 0.65 of the last row: 64 + 191 * 0.23 * 0.65 is about 92.
    EXPECT_NEAR (bottomRow, (int) (fill + (255 - fill) * 0.23 * 0.65), 4);
    EXPECT_EQ ((int) image.getPixelAt (0, c.height - 1).getRed(), fill) << "the highlight keeps 1 px from the sides";
}

INSTANTIATE_TEST_SUITE_P (Labels, ValueBoxShading,
                          ::testing::Values (ShadingCase { 20, true, true }, ShadingCase { 20, false, false },
                                             ShadingCase { 2, true, false }));

//==============================================================================
namespace
{
    // Inheriting OptionsLook makes the look a base member, so it is built before the slider and
    // destroyed after it.
    struct SliderFixture : OptionsLook
    {
        juce::Slider slider { juce::Slider::LinearHorizontal, juce::Slider::NoTextBox };

        explicit SliderFixture (int width)
        {
            slider.setLookAndFeel (&look);
            slider.setRange (0.0, 1.0);
            // The middle of the range puts the thumb halfway along the track, with room to probe
            // on both sides.
            slider.setValue (0.5, juce::dontSendNotification);
            slider.setBounds (0, 0, width, 24);
        }

        ~SliderFixture() { slider.setLookAndFeel (nullptr); }
    };

    // Asks for a red that is bright and well above blue, which rules out every grey: red 130 with
    // blue 60 passes, with blue 70 it does not.
    bool isAccentFill (juce::Colour p) { return p.getRed() > 120 && p.getRed() > p.getBlue() + 60; }
}

TEST (VelmorOptionsLookAndFeel, HorizontalSliderFillsTheTrackUpToTheThumb)
{
    SliderFixture f (200);
    const auto image = GuiTest::renderComponent (f.slider, 1.0f, editorBackground);
    // The image is thrown away; this second paint at the same scale only shows whether the grain
    // is built again.
    GuiTest::renderComponent (f.slider, 1.0f);
    EXPECT_EQ (f.look.getThumbGrain().builds, 1) << "repeated paints reuse the thumb grain";
    GuiTest::writePng (GuiTest::renderComponent (f.slider, 2.0f, editorBackground), "options-slider-x2");
    EXPECT_EQ (f.look.getThumbGrain().builds, 2) << "another display scale rebuilds it";

    // The framework indents the track area by the thumb radius (12); the track starts 8 in.
    const auto fill = GuiTest::boundsWhere (image, isAccentFill);
    ASSERT_FALSE (fill.isEmpty());
    EXPECT_NEAR (fill.getX(), 12 + 8, 1);
    EXPECT_NEAR (fill.getHeight(), 6, 1);

    // The fill ends under the thumb, which sits at the value and is dark.
    const auto thumbX = (float) f.slider.getPositionOfValue (0.5);
    // The thumb hides the end of the fill, so the visible part may stop up to 7.5 pixels left of
    // the thumb's centre.
    EXPECT_GE ((float) fill.getRight(), thumbX - 7.5f);
    // Row 12 is the middle of the 24 pixel slider and runs through both track and thumb.
    const auto thumb = image.getPixelAt ((int) thumbX, 12);
    EXPECT_LT ((int) thumb.getRed(), 60);
    EXPECT_FALSE (isAccentFill (image.getPixelAt ((int) thumbX + 20, 12))) << "no fill right of the thumb";
}

TEST (VelmorOptionsLookAndFeel, DisabledSliderHasNoAccentFillAndAFadedThumb)
{
    SliderFixture f (200);
    // Rendered before disabling and without a background, so that the alpha of the two images can
    // be compared.
    const auto enabled = GuiTest::renderComponent (f.slider, 1.0f);
    f.slider.setEnabled (false);
    const auto disabled = GuiTest::renderComponent (f.slider, 1.0f);
    GuiTest::writePng (GuiTest::renderComponent (f.slider, 2.0f, editorBackground), "options-slider-disabled-x2");

    EXPECT_EQ (GuiTest::countWhere (disabled, isAccentFill), 0);

    // Above the track the thumb lies over nothing: opaque when enabled, faded when not.
    const auto thumbX = (int) f.slider.getPositionOfValue (0.5);
    // The track is about 6 pixels high around row 12, roughly rows 9 to 14, so row 7 meets the
    // thumb alone.
    EXPECT_EQ (enabled.getPixelAt (thumbX, 7).getAlpha(), 255);
    EXPECT_LT (disabled.getPixelAt (thumbX, 7).getAlpha(), 200);
}

TEST (VelmorOptionsLookAndFeel, ASliderNoWiderThanItsEndsDrawsNothing)
{
    // An indent of 12 at each end takes 24 pixels, more than the 16 there are, so no track is left
    // to draw.
    SliderFixture f (16);
    EXPECT_EQ (GuiTest::countWhere (GuiTest::renderComponent (f.slider, 1.0f), [] (juce::Colour p) { return p.getAlpha() > 0; }), 0);
}

TEST (VelmorOptionsLookAndFeel, ComboBoxIsADarkBodyWithAnAccentChevron)
{
    OptionsLook f;
    juce::ComboBox box;
    box.setLookAndFeel (&f.look);
    box.addItem ("Good", 1);
    box.setSelectedId (1, juce::dontSendNotification);
    box.setBounds (0, 0, 160, 30);
    const auto image = GuiTest::renderComponent (box, 1.0f, editorBackground);
    GuiTest::writePng (GuiTest::renderComponent (box, 2.0f, editorBackground), "options-combo-box-x2");
    // Detached once the last image is made, while the look still exists.
    box.setLookAndFeel (nullptr);

    // The chevron's tip at (width - 0.5 - 18, height / 2 + 2).
    const auto chevron = GuiTest::boundsWhere (image, [] (juce::Colour p) { return p.getRed() > 120 && p.getBlue() < 80; });
    ASSERT_FALSE (chevron.isEmpty());
    // The tip is expected at 141.5. Anything else in the box that matched the colour test would
    // widen the bounds and pull their centre away.
    EXPECT_NEAR (chevron.getCentreX(), 160 - 0.5 - 18, 1.5);
    EXPECT_NEAR (chevron.getWidth(), 9, 2);

    // The body right of the chevron is darker than the editor background.
    EXPECT_LT ((int) image.getPixelAt (152, 15).getGreen(), (int) editorBackground.getGreen());
}

TEST (VelmorOptionsLookAndFeel, ToggledTextButtonShowsDarkText)
{
    OptionsLook f;
    juce::TextButton button ("Apply");
    button.setLookAndFeel (&f.look);
    button.setBounds (0, 0, 120, 32);

    const auto rest = GuiTest::renderComponent (button, 1.0f, editorBackground);
    button.setToggleState (true, juce::dontSendNotification);
    const auto on = GuiTest::renderComponent (button, 1.0f, editorBackground);
    // Read before the render at scale 2, so that only the two paints at scale 1 count: the toggle
    // state must not cause a second body.
    EXPECT_EQ (f.look.getButtonSurfaceCache().builds, 1) << "one size, one state of the body";
    GuiTest::writePng (GuiTest::renderComponent (button, 2.0f, editorBackground), "options-text-button-on-x2");
    button.setLookAndFeel (nullptr);

    // At rest the caption is the brightened accent; toggled on it is nearly black.
    EXPECT_GT (GuiTest::countWhere (rest, [] (juce::Colour p) { return p.getRed() > 180 && p.getBlue() < 120; }), 20);
    // The same colour test as at rest, now expecting not one pixel: neither caption nor body may
    // show the bright accent.
    EXPECT_EQ (GuiTest::countWhere (on, [] (juce::Colour p) { return p.getRed() > 180 && p.getBlue() < 120; }), 0);
}
