#include "gui/look/OpaqueImageCopy.h"

#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
    struct Case
    {
        const char* name;
        juce::Image::PixelFormat picture, target;
        float contextScale;
        juce::Point<int> contextOrigin;                      ///< logical, as a child's paint
        juce::Point<float> position;                         ///< of the picture, logical
        std::function<void (juce::Graphics&)> clip;
        bool copiesStraight;
    };

    /** The target (a translucent pattern, as a window's image holds from before) after the
        picture is drawn into it under the case's context: straight when straight is set
        and the copy takes it, else the framework's way. Returns whether it was straight. */
    bool drawInto (juce::Image& target, const Case& c, const juce::Image& picture, bool straight)
    {
        juce::Graphics g (target);
        g.addTransform (juce::AffineTransform::scale (c.contextScale));
        g.setOrigin (c.contextOrigin);
        c.clip (g);

        const auto placement = juce::AffineTransform::scale (1.0f / c.contextScale).translated (c.position);

        if (straight && copyOpaqueImageInClip (g, picture, placement))
            return true;

        const juce::Graphics::ScopedSaveState state (g);
        g.addTransform (placement);
        g.setFillType (juce::FillType (picture, {}));
        g.fillRect (picture.getBounds());
        return false;
    }

    const auto rectangles = [] (juce::Graphics& g)
    {
        juce::RectangleList<int> list;
        list.add ({ 0, 0, 14, 9 });
        list.add ({ 20, 12, 30, 3 });
        list.add ({ 52, 40, 40, 40 });      // reaches past the picture and the target
        g.reduceClipRegion (list);
    };
}

// The straight copy gives the framework's bytes exactly (alpha included) wherever it is
// taken, and leaves the draw to the framework wherever it would not.
TEST (OpaqueImageCopy, CopiesTheFrameworksBytesOrLeavesTheDrawToIt)
{
    const auto path = [] (juce::Graphics& g)
    {
        juce::Path p;
        p.addEllipse (3.0f, 2.0f, 50.0f, 40.0f);
        g.reduceClipRegion (p);
    };
    const auto nothing = [] (juce::Graphics& g) { g.reduceClipRegion (juce::Rectangle<int> (300, 300, 5, 5)); };

    const Case cases[] {
        { "window at scale 1", juce::Image::RGB, juce::Image::ARGB, 1.0f, {}, {}, rectangles, true },
        { "child's origin and a placed picture", juce::Image::RGB, juce::Image::ARGB, 1.0f, { 3, 5 }, { 4.0f, -2.0f }, rectangles, true },
        { "scale 2, placed at half units", juce::Image::RGB, juce::Image::ARGB, 2.0f, { 1, 2 }, { 0.5f, 1.5f }, rectangles, true },
        { "scale 1.5, whole device pixels", juce::Image::RGB, juce::Image::ARGB, 1.5f, { 2, 4 }, {}, rectangles, true },
        { "an empty clip", juce::Image::RGB, juce::Image::ARGB, 1.0f, {}, {}, nothing, true },
        { "scale 1.5, half device pixels", juce::Image::RGB, juce::Image::ARGB, 1.5f, { 1, 0 }, {}, rectangles, false },
        { "a path clip", juce::Image::RGB, juce::Image::ARGB, 1.0f, {}, {}, path, false },
        { "an RGB target", juce::Image::RGB, juce::Image::RGB, 1.0f, { 2, 1 }, { 3.0f, 4.0f }, rectangles, true },
        { "an RGB target at scale 2", juce::Image::RGB, juce::Image::RGB, 2.0f, {}, { 0.5f, 1.0f }, rectangles, true },
        { "an ARGB picture", juce::Image::ARGB, juce::Image::ARGB, 1.0f, {}, {}, rectangles, false },
        { "a fractional position", juce::Image::RGB, juce::Image::ARGB, 1.0f, {}, { 0.25f, 0.0f }, rectangles, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto picture = GuiTest::noiseImage (c.picture, 70, 50, 3);
        auto expected = juce::Image (c.target, 90, 70, true, juce::SoftwareImageType());
        expected.clear (expected.getBounds(), juce::Colour (0x80402010));
        auto actual = expected.createCopy();

        drawInto (expected, c, picture, false);
        EXPECT_EQ (drawInto (actual, c, picture, true), c.copiesStraight);
        EXPECT_TRUE (GuiTest::sameBytes (actual, expected));
    }

    // The cases that copy straight do draw something.
    const auto picture = GuiTest::noiseImage (juce::Image::RGB, 70, 50, 3);
    juce::Image blank (juce::Image::ARGB, 90, 70, true, juce::SoftwareImageType()), drawn = blank.createCopy();
    drawInto (drawn, cases[0], picture, true);
    EXPECT_FALSE (GuiTest::sameBytes (drawn, blank));
}
