/*
 * Renders an options button in four combinations of mouse state and toggle, at scales 1 and 2, and
 * judges the picture by its pixels. Each run sets up a fresh button, renders it and writes a PNG
 * for viewing, then checks the hole, one point of the gear body and the accent-tinted pixels in
 * turn. Lengths are fractions of the 80 unit side, so the scale converts between them and device
 * pixels.
 */
#include "gui/look/OptionsButton.h"

#include "gui/RenderProbe.h"
#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    struct OptionsState
    {
        const char* name;
        juce::Button::ButtonState state;
        bool on;
        bool expectHoverRing;
    };

    // GoogleTest prints a failing parameter through this operator, which it finds because it
    // shares the struct's namespace.
    std::ostream& operator<< (std::ostream& os, const OptionsState& s) { return os << s.name; }

    struct OptionsButtonLook : ::testing::TestWithParam<std::tuple<OptionsState, float>> {};

    const juce::Colour accent (0xffd4a73b);
}

TEST_P (OptionsButtonLook, GearHoleStaysEmptyAndTheHoverRingShowsOnlyWhileOff)
{
    const auto [s, scale] = GetParam();
    OptionsButton button;
    button.accentColour = accent;
    button.setSize (80, 80);
    button.setToggleState (s.on, juce::dontSendNotification);
    button.setState (s.state);

    const auto image = GuiTest::renderComponent (button, scale);
    GuiTest::writePng (RenderProbe::forViewing (image), juce::String ("options-") + s.name + "-x" + juce::String (scale));

    // Inside the hole (radius 0.215 m, less half the hover ring and a pixel of
    // anti-aliasing) only the soft black shadow may show: no gear, outline, hover ring
    // or press shade.
    const auto m = 80.0f;
    // One device pixel is 1 / scale units, so this is 15 units at scale 1 and 15.5 at scale 2.
    const auto clearRadius = 0.2f * m - 1.0f / scale;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto dx = ((float) x + 0.5f) / scale - 0.5f * m;
            const auto dy = ((float) y + 0.5f) / scale - 0.5f * m;

            if (std::hypot (dx, dy) < clearRadius)
            {
                const auto p = image.getPixelAt (x, y);
                ASSERT_TRUE (p.getAlpha() <= 89 && p.getRed() < 8 && p.getGreen() < 8)
                    << x << ", " << y << ": " << p.toDisplayString (true).toStdString();
            }
        }

    // The gear body between hole and tooth roots shows the icon colour (darkened by
    // the press shade when down).
    const auto body = RenderProbe::pixelAt (image, scale, 0.5f * m + 0.245f * m, 0.5f * m);
    // Black at alpha 31 takes the icon colour's red from 200 to about 176, far beyond the
    // tolerance of 3, so a missing press shade fails.
    const auto expectedBody = s.state == juce::Button::buttonDown
                                  ? juce::Colour (0xffc8c3aa).overlaidWith (juce::Colours::black.withAlpha ((juce::uint8) 31))
                                  : juce::Colour (0xffc8c3aa);
    EXPECT_TRUE (GuiTest::channelDistance (body, expectedBody) <= 3) << body.toDisplayString (true).toStdString();

    // Hover ring: accent-tinted pixels along the outline.
    const auto accentPixels = GuiTest::countWhere (image, [] (juce::Colour p)
    {
        // The icon colour's red exceeds its blue by only 30 (200 against 170), so the gear is not
        // counted; the accent's exceeds it by 153 (212 against 59).
        return p.getAlpha() > 20 && p.getRed() > p.getBlue() + 40;
    });

    if (s.expectHoverRing)
        EXPECT_GT (accentPixels, (int) (40 * scale));
    else
        EXPECT_EQ (accentPixels, 0);
}

INSTANTIATE_TEST_SUITE_P (States, OptionsButtonLook,
                          ::testing::Combine (::testing::Values (OptionsState { "rest", juce::Button::buttonNormal, false, false },
                                                                 OptionsState { "hover", juce::Button::buttonOver, false, true },
                                                                 OptionsState { "hover-on", juce::Button::buttonOver, true, false },
                                                                 OptionsState { "down", juce::Button::buttonDown, false, true }),
                                              ::testing::Values (1.0f, 2.0f)));
