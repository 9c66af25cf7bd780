/*
 * Checks the look, the glyph's geometry and the click behaviour of a toggle button that shows a
 * question mark. The look tests set the toggle and pressed states directly, render the button and
 * count pixels near each expected colour. The geometry test compares the glyph's bounds with those
 * of the gear path made for the same area.
 */
#include "gui/editor/VelmorHelpButton.h"

#include "gui/look/GearPath.h"
#include "gui/RenderProbe.h"
#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    const juce::Colour accent (0xffd4a73b);
    const juce::Colour text (0xffcec9b3);

    struct ButtonCase
    {
        const char* name;
        bool helpModeOn;
        bool down;
    };

    std::ostream& operator<< (std::ostream& os, const ButtonCase& c) { return os << c.name; }

    struct HelpButtonLook : ::testing::TestWithParam<ButtonCase> {};

    // The tolerance of 2 absorbs rounding in the blend, yet keeps the two colours apart: accent
    // and text differ by 6 in red and by 120 in blue.
    int countNear (const juce::Image& image, juce::Colour colour)
    {
        return GuiTest::countWhere (image, [colour] (juce::Colour c) { return GuiTest::channelDistance (c, colour) <= 2; });
    }
}

TEST_P (HelpButtonLook, TheQuestionMarkIsInAccentExactlyWhileHelpModeIsOn)
{
    const auto& c = GetParam();
    VelmorHelpButton button;
    button.accentColour = accent;
    button.textColour = text;
    button.setSize (56, 56);
    // Both states are set without a mouse or a notification, so the picture depends only on the
    // case.
    button.setToggleState (c.helpModeOn, juce::dontSendNotification);
    button.setState (c.down ? juce::Button::buttonDown : juce::Button::buttonNormal);

    const auto image = GuiTest::renderComponent (button, 2.0f, juce::Colour (0xff1e1f22));
    GuiTest::writePng (RenderProbe::forViewing (image), juce::String ("help-button-") + c.name);

    const auto shown = c.helpModeOn ? accent : text;
    const auto other = c.helpModeOn ? text : accent;
    // Black at alpha 31 takes away about 12 percent, so the accent's red of 212 drops to roughly
    // 186, well outside the counting tolerance.
    const auto pressed = shown.overlaidWith (juce::Colours::black.withAlpha ((juce::uint8) 31));

    EXPECT_EQ (countNear (image, other), 0);
    EXPECT_GT (countNear (image, c.down ? pressed : shown), 200);

    // A press darkens the whole glyph (edge pixels only ever blend towards the darker
    // background, so the undarkened colour cannot appear).
    if (c.down)
    {
        EXPECT_EQ (countNear (image, shown), 0);
    }
}

INSTANTIATE_TEST_SUITE_P (States, HelpButtonLook,
                          ::testing::Values (ButtonCase { "off", false, false }, ButtonCase { "on", true, false },
                                             ButtonCase { "offPressed", false, true }, ButtonCase { "onPressed", true, true }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (VelmorHelpButton, TheGlyphFillsTheGearsAreaAt88PercentOfItsHeight)
{
    // The second area is not square: there the shorter side, 40, sets the margin, 0.36 on each
    // side of the gear.
    for (const auto size : { juce::Rectangle<float> (28.0f, 28.0f), juce::Rectangle<float> (60.0f, 40.0f) })
    {
        const auto d = juce::jmin (size.getWidth(), size.getHeight());
        const auto area = makeGearPath (size).getBounds().expanded (0.009f * d);
        const auto glyph = VelmorHelpButton::makeGlyph (size).getBounds();

        EXPECT_NEAR (glyph.getHeight(), 0.88f * area.getHeight(), 1.0e-3f);
        EXPECT_NEAR (glyph.getCentreX(), area.getCentreX(), 1.0e-3f);
        EXPECT_NEAR (glyph.getCentreY(), area.getCentreY(), 1.0e-3f);
        EXPECT_LT (glyph.getWidth(), glyph.getHeight());
    }

    EXPECT_TRUE (VelmorHelpButton::makeGlyph ({}).isEmpty());
}

TEST (VelmorHelpButton, ClickingTogglesHelpMode)
{
    VelmorHelpButton button;
    EXPECT_EQ (button.getName(), "Help");
    button.triggerClick();
    // triggerClick only posts a message, so the toggle state changes once the message loop has
    // run.
    GuiTest::pumpMessages (5);
    EXPECT_TRUE (button.getToggleState());
}
