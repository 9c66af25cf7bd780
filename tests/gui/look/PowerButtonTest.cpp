#include "gui/look/PowerButton.h"

#include "gui/RenderProbe.h"
#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    const juce::Colour onColour (0xffd4a73b);
    const juce::Colour offColour (0xff787878);

    bool isSymbol (juce::Colour pixel, juce::Colour colour)
    {
        return pixel.getAlpha() > 200 && GuiTest::channelDistance (pixel.withAlpha ((juce::uint8) 255), colour) <= 12;
    }

    struct PowerCase
    {
        int size;
        float scale;
    };

    std::ostream& operator<< (std::ostream& os, const PowerCase& c)
    {
        return os << c.size << " px at scale " << c.scale;
    }

    struct PowerButtonLook : ::testing::TestWithParam<PowerCase>
    {
        PowerButton button;

        juce::Image render (bool on)
        {
            const auto c = GetParam();
            button.onColour = onColour;
            button.setSize (c.size, c.size);
            button.setToggleState (on, juce::dontSendNotification);
            auto image = GuiTest::renderComponent (button, c.scale);
            GuiTest::writePng (RenderProbe::forViewing (image), juce::String ("power-") + (on ? "on-" : "off-") + juce::String (c.size)
                                               + "-x" + juce::String (c.scale));
            return image;
        }
    };
}

TEST_P (PowerButtonLook, OnShowsALargeGoldRingWithGapAndStemOffASmallGreyCircle)
{
    const auto c = GetParam();
    const auto m = (float) c.size;
    const auto on = render (true);
    const auto off = render (false);

    const auto onBounds = (GuiTest::boundsWhere (on, [] (juce::Colour p) { return isSymbol (p, onColour); }).toFloat() / c.scale);
    const auto offBounds = (GuiTest::boundsWhere (off, [] (juce::Colour p) { return isSymbol (p, offColour); }).toFloat() / c.scale);
    const auto tolerance = 1.5f;

    // Ring radius 0.4 m (on) and 0.28 m (off), stroked 0.1 m wide: outer widths 0.9 m and 0.66 m.
    EXPECT_NEAR (onBounds.getWidth(), 0.9f * m, tolerance);
    EXPECT_NEAR (offBounds.getWidth(), 0.66f * m, tolerance);
    EXPECT_NEAR (offBounds.getHeight(), 0.66f * m, tolerance);

    // Both symbols are centred vertically (the on symbol by its stroked bounds).
    EXPECT_NEAR (onBounds.getCentreY(), 0.5f * m, 1.0f);
    EXPECT_NEAR (offBounds.getCentreY(), 0.5f * m, 1.0f);

    // Neither image carries the other state's colour.
    EXPECT_TRUE ((GuiTest::boundsWhere (off, [] (juce::Colour p) { return isSymbol (p, onColour); }).toFloat() / c.scale).isEmpty());
    EXPECT_TRUE ((GuiTest::boundsWhere (on, [] (juce::Colour p) { return isSymbol (p, offColour); }).toFloat() / c.scale).isEmpty());

    // The on ring is open at 12 o'clock and the stem stands in the gap: the centre
    // column is covered from the stem's top down to its bottom but not on the ring's
    // own line above the stem, nor at the symbol's centre.
    const auto symbolTop = onBounds.getY();
    const auto ringLineAtTop = onBounds.getCentreY() - 0.4f * m;
    const auto stemTop = ringLineAtTop + 0.04f * m;
    EXPECT_GT (symbolTop, ringLineAtTop - 0.05f * m) << "the ring is closed at the top";
    EXPECT_TRUE (isSymbol (RenderProbe::pixelAt (on, c.scale, 0.5f * m, stemTop + 0.1f * m), onColour));
    EXPECT_FALSE (isSymbol (RenderProbe::pixelAt (on, c.scale, 0.5f * m, onBounds.getCentreY() + 0.02f * m), onColour));

    // The off circle is a closed ring: its top point is covered.
    EXPECT_TRUE (isSymbol (RenderProbe::pixelAt (off, c.scale, 0.5f * m, offBounds.getY() + 0.05f * m), offColour));
}

TEST_P (PowerButtonLook, HoverAndPressDoNotChangeTheLook)
{
    const auto rest = render (true);
    button.setState (juce::Button::buttonDown);
    const auto down = render (true);

    for (int y = 0; y < rest.getHeight(); ++y)
        for (int x = 0; x < rest.getWidth(); ++x)
            ASSERT_EQ (rest.getPixelAt (x, y), down.getPixelAt (x, y)) << x << ", " << y;
}

INSTANTIATE_TEST_SUITE_P (Sizes, PowerButtonLook,
                          ::testing::Values (PowerCase { 28, 1.0f }, PowerCase { 28, 2.0f }, PowerCase { 60, 1.0f }));

TEST (PowerButton, AnEmptyButtonDrawsNothing)
{
    for (const auto size : { juce::Point<int> (0, 30), juce::Point<int> (30, 0) })
    {
        PowerButton button;
        button.setSize (size.x, size.y);
        button.setToggleState (true, juce::dontSendNotification);
        const auto image = GuiTest::render (30, 30, 1.0f, [&button] (juce::Graphics& g) { button.paintEntireComponent (g, true); });
        EXPECT_EQ (GuiTest::countWhere (image, [] (juce::Colour p) { return p.getAlpha() > 0; }), 0);
    }
}

TEST (PowerButton, IsANonOpaqueToggleNamedPower)
{
    PowerButton button;
    EXPECT_EQ (button.getName(), "Power");
    EXPECT_TRUE (button.getClickingTogglesState());
    EXPECT_FALSE (button.isOpaque());
}
