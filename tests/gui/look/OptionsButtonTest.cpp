#include "gui/look/GearPath.h"
#include "gui/look/OptionsButton.h"

#include "support/GuiTestSupport.h"
#include "gui/RenderProbe.h"

#include <gtest/gtest.h>

TEST (GearPath, HasEightTeethBetweenRootAndTipRadiusAndARoundHole)
{
    const juce::Rectangle<float> area (10.0f, 20.0f, 100.0f, 60.0f); // c = 60
    const auto gear = makeGearPath (area);
    const auto centre = area.getCentre();

    EXPECT_FALSE (gear.isUsingNonZeroWinding());

    const auto bounds = gear.getBounds();
    EXPECT_NEAR (bounds.getCentreX(), centre.x, 0.5f);
    EXPECT_NEAR (bounds.getCentreY(), centre.y, 0.5f);
    EXPECT_LE (bounds.getWidth(), 2.0f * 0.351f * 60.0f + 0.01f);

    // Along a ray: the hole (inside 0.215 c), then gear material up to the root radius;
    // beyond the tip radius nothing. A tooth sits at angle step / 2 + 0.2591814 / 2 ...
    // the middle of the first tooth's flat top is at 0.3887721 rad.
    const auto at = [&] (float angle, float radius)
    {
        return gear.contains (centre.x + radius * std::cos (angle), centre.y + radius * std::sin (angle));
    };

    for (int tooth = 0; tooth < 8; ++tooth)
    {
        const auto toothAngle = 0.3887721f + (float) tooth * juce::MathConstants<float>::pi / 4.0f;
        const auto valleyAngle = (float) tooth * juce::MathConstants<float>::pi / 4.0f + 0.05f;
        EXPECT_FALSE (at (toothAngle, 0.20f * 60.0f)) << "hole, tooth " << tooth;
        EXPECT_TRUE (at (toothAngle, 0.24f * 60.0f)) << "ring, tooth " << tooth;
        EXPECT_TRUE (at (toothAngle, 0.34f * 60.0f)) << "tooth " << tooth;
        EXPECT_FALSE (at (toothAngle, 0.36f * 60.0f)) << "beyond the tip, tooth " << tooth;
        EXPECT_FALSE (at (valleyAngle, 0.30f * 60.0f)) << "valley " << tooth;
    }
}

namespace
{
    struct OptionsState
    {
        const char* name;
        juce::Button::ButtonState state;
        bool on;
        bool expectHoverRing;
    };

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
    const auto expectedBody = s.state == juce::Button::buttonDown
                                  ? juce::Colour (0xffc8c3aa).overlaidWith (juce::Colours::black.withAlpha ((juce::uint8) 31))
                                  : juce::Colour (0xffc8c3aa);
    EXPECT_TRUE (GuiTest::channelDistance (body, expectedBody) <= 3) << body.toDisplayString (true).toStdString();

    // Hover ring: accent-tinted pixels along the outline.
    const auto accentPixels = GuiTest::countWhere (image, [] (juce::Colour p)
    {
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
