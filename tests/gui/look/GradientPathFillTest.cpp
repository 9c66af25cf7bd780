/*
 * Requires GradientPathFill to leave exactly the bytes that Graphics::fillPath leaves when both
 * start from the same noise and go through the same transform, clip and fill. One spectrum-like
 * path is drawn in a table of contexts, and each row also states what fill must return. The other
 * tests cover a clip that excludes the whole image, and blendRgbRun on its own against
 * PixelRGB::blend, one pixel at a time. The random numbers drawn here come from fixed seeds, so a
 * failure repeats.
 */
#include "gui/look/GradientPathFill.h"

#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
    /** A spectrum's line over a comb of steep teeth and then a flat stretch. */
    std::vector<juce::Point<float>> spectrumLine (juce::Rectangle<float> area)
    {
        std::vector<juce::Point<float>> line;
        juce::Random random (11);

        for (auto x = area.getX(); x <= area.getRight(); x += 1.25f)
        {
            // For the area at (4.5, 6.25) sized 150 x 110, the left half swings between y 39.25
            // and about 86 with a tooth every 10.5 units, while the right half stays between 39.25
            // and 42.25. Both remain above the bottom edge at 116.25, so the closed shape does not
            // cross itself.
            const auto tooth = x < area.getCentreX() ? 0.4f * area.getHeight() * (float) std::abs (std::sin (x * 0.3f)) : 0.0f;
            line.emplace_back (x, area.getY() + 0.3f * area.getHeight() + tooth + random.nextFloat() * 3.0f);
        }

        return line;
    }

    /** The area under the line, closed down to the bottom of the area: long runs of full
        pixels under it, partial ones along it. */
    juce::Path areaUnderLine (juce::Rectangle<float> area)
    {
        juce::Path path;
        const auto line = spectrumLine (area);
        path.startNewSubPath (line.front());

        for (const auto& p : line)
            path.lineTo (p);

        path.lineTo (area.getRight(), area.getBottom());
        path.lineTo (area.getX(), area.getBottom());
        path.closeSubPath();
        return path;
    }

    // Both end points share an x, so the colour varies with y alone. The inner stops make the fade
    // uneven: alpha falls from 0.5 to 0.2 over the first 40 % of the height, then more slowly to
    // 0.
    juce::ColourGradient spectrumGradient (juce::Rectangle<float> area)
    {
        const juce::Colour colour (0xffd9b45a);
        juce::ColourGradient gradient (colour.withAlpha (0.5f), area.getCentreX(), area.getY(),
                                       colour.withAlpha (0.0f), area.getCentreX(), area.getBottom(), false);
        gradient.addColour (0.4, colour.withAlpha (0.2f));
        gradient.addColour (0.72, colour.withAlpha (0.07f));
        return gradient;
    }

    struct Case
    {
        const char* name;
        juce::Image::PixelFormat format;
        float scale;
        std::function<void (juce::Graphics&, juce::Rectangle<float> area)> prepare;     ///< clip, fill and opacity
        // What fill has to return. False still means that the path was drawn, because the pixels
        // are compared either way; a caller must not fill again after it.
        bool fast;
    };

    // The strips are disjoint and in logical units, so one pixel row can enter and leave the clip
    // several times: at y 50 it is open for x 12 to 43, 50 to 59 and 90 to 147.
    const auto stripsAndGradient = [] (juce::Graphics& g, juce::Rectangle<float> area)
    {
        juce::RectangleList<int> strips;
        strips.add ({ 12, 20, 31, 70 });
        strips.add ({ 50, 5, 9, 120 });
        strips.add ({ 90, 40, 57, 33 });
        g.reduceClipRegion (strips);
        g.setGradientFill (spectrumGradient (area));
    };
}

TEST (GradientPathFill, FillsWithTheFrameworksPixels)
{
    const Case cases[] {
        { "strips, vertical gradient", juce::Image::RGB, 1.0f, stripsAndGradient, true },
        { "whole area, moved origin", juce::Image::RGB, 1.0f, [] (juce::Graphics& g, juce::Rectangle<float> area)
          {
              g.setOrigin ({ 3, -2 });
              g.setGradientFill (spectrumGradient (area));
          }, true },
        { "device scale 2", juce::Image::RGB, 2.0f, stripsAndGradient, true },
        { "device scale 1.25", juce::Image::RGB, 1.25f, stripsAndGradient, true },
        { "half opacity", juce::Image::RGB, 1.0f, [] (juce::Graphics& g, juce::Rectangle<float> area)
          {
              stripsAndGradient (g, area);
              // Has to follow the gradient: setting a fill replaces the current one together with
              // its opacity.
              g.setOpacity (0.5f);
          }, true },
        { "slanted gradient", juce::Image::RGB, 1.0f, [] (juce::Graphics& g, juce::Rectangle<float> area)
          {
              // Here the colour also changes along a row, so one colour per row would not do.
              g.setGradientFill (juce::ColourGradient (juce::Colours::red.withAlpha (0.6f), area.getTopLeft(),
                                                       juce::Colours::blue.withAlpha (0.1f), area.getBottomRight(), false));
          }, true },
        { "opaque colours", juce::Image::RGB, 1.0f, [] (juce::Graphics& g, juce::Rectangle<float> area)
          {
              g.setGradientFill (juce::ColourGradient (juce::Colours::white, area.getCentreX(), area.getY(),
                                                       juce::Colours::black, area.getCentreX(), area.getBottom(), false));
          }, true },
        { "radial gradient", juce::Image::RGB, 1.0f, [] (juce::Graphics& g, juce::Rectangle<float> area)
          {
              g.setGradientFill (juce::ColourGradient (juce::Colours::red.withAlpha (0.6f), area.getCentre(),
                                                       juce::Colours::blue.withAlpha (0.1f), area.getBottomRight(), true));
          }, false },
        { "ARGB target", juce::Image::ARGB, 1.0f, stripsAndGradient, false },
        { "clip by a path", juce::Image::RGB, 1.0f, [] (juce::Graphics& g, juce::Rectangle<float> area)
          {
              juce::Path ellipse;
              ellipse.addEllipse (area.reduced (10.0f));
              g.reduceClipRegion (ellipse);
              g.setGradientFill (spectrumGradient (area));
          }, false },
        { "colour", juce::Image::RGB, 1.0f, [] (juce::Graphics& g, juce::Rectangle<float>)
          {
              g.setColour (juce::Colours::green.withAlpha (0.4f));
          }, false },
    };

    const juce::Rectangle<float> area (4.5f, 6.25f, 150.0f, 110.0f);
    const auto path = areaUnderLine (area);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Rounded down: scale 1.25 gives 212 x 162 for 212.5 x 162.5. The path, ending at x 154.5,
        // still fits.
        const auto width = (int) (170 * c.scale), height = (int) (130 * c.scale);
        // Blending depends on what lies underneath, so noise tries many target values. The same
        // seed is used for each pass below, or the images could not match.
        auto expected = GuiTest::noiseImage (c.format, width, height, 7);
        GradientPathFill fill;

        {
            juce::Graphics g (expected);
            // The scale comes before prepare, so that the clip and the gradient are scaled along
            // with the path.
            g.addTransform (juce::AffineTransform::scale (c.scale));
            c.prepare (g, area);
            g.fillPath (path);
        }

        // Twice with one fill: the second time with the colour table it kept.
        for (int pass = 0; pass < 2; ++pass)
        {
            auto image = GuiTest::noiseImage (c.format, width, height, 7);
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (c.scale));
            c.prepare (g, area);
            EXPECT_EQ (fill.fill (g, path), c.fast);
            EXPECT_TRUE (GuiTest::sameBytes (image, expected)) << "pass " << pass;
        }
    }
}

TEST (GradientPathFill, NothingIsDrawnOutsideTheClip)
{
    const juce::Rectangle<float> area (0.0f, 0.0f, 100.0f, 80.0f);
    const auto before = GuiTest::noiseImage (juce::Image::RGB, 100, 80, 7);
    // A real copy is needed: a juce::Image shares its pixels when assigned, and the comparison
    // would then be of the image with itself.
    auto image = before.createCopy();
    GradientPathFill fill;

    juce::Graphics g (image);
    g.reduceClipRegion (juce::Rectangle<int> (200, 200, 10, 10));
    g.setGradientFill (spectrumGradient (area));
    // An empty clip counts as handled, so the result is true although no pixel changes.
    EXPECT_TRUE (fill.fill (g, areaUnderLine (area)));
    EXPECT_TRUE (GuiTest::sameBytes (image, before));
}

TEST (GradientPathFill, RunsBlendAsTheFrameworksPixelBlend)
{
    juce::Random random (3);

    for (int trial = 0; trial < 400; ++trial)
    {
        const auto width = random.nextInt (41);
        // The first 256 trials take each alpha from 0 to 255 once, including both ends; the
        // remaining 144 pick one at random. The width runs from 0 to 40, and at 0 the bytes must
        // stay as they are.
        const auto alpha = (juce::uint8) (trial < 256 ? trial : random.nextInt (256));
        juce::PixelARGB colour (alpha, (juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256),
                                (juce::uint8) random.nextInt (256));
        // PixelRGB::blend expects premultiplied components.
        colour.premultiply();

        // One spare byte in front and four behind. The whole buffer is compared, so a write past
        // either end of the run fails the test, and starting at byte 1 keeps the run off the
        // buffer's own alignment.
        std::vector<juce::uint8> run ((size_t) width * 3 + 5), expected;

        for (auto& byte : run)
            byte = (juce::uint8) random.nextInt (256);

        expected = run;

        for (int x = 0; x < width; ++x)
            reinterpret_cast<juce::PixelRGB*> (expected.data() + 1 + 3 * x)->blend (colour);

        blendRgbRun (run.data() + 1, width, colour);
        ASSERT_EQ (run, expected) << "width " << width << ", alpha " << (int) alpha;
    }
}
