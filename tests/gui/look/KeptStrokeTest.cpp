#include "gui/look/KeptStroke.h"

#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    /** A wavy curve across the picture, broken in two (as an EQ curve with a gap);
        bump moves one of its points. */
    juce::Path curve (float bump)
    {
        juce::Path p;
        p.startNewSubPath (4.0f, 40.0f);

        for (int i = 1; i <= 40; ++i)
            p.lineTo (4.0f + 2.0f * (float) i, 40.0f + 18.0f * std::sin (0.31f * (float) i) + (i == 17 ? bump : 0.0f));

        p.startNewSubPath (90.0f, 30.0f);
        p.quadraticTo (100.0f, 5.0f, 114.0f, 60.0f);
        return p;
    }

    struct Step
    {
        const char* name;
        float bump;
        float width;
        juce::PathStrokeType::EndCapStyle ends;
        float scale;     ///< the context's device scale
    };

    /** A translucent stroke of the step's curve over a grey picture, by the framework's
        strokePath or by filling the kept outline. */
    juce::Image drawn (const Step& s, KeptStroke* kept)
    {
        juce::Image target (juce::Image::RGB, 180, 120, true, juce::SoftwareImageType());
        target.clear (target.getBounds(), juce::Colour (0xff303438));
        juce::Graphics g (target);
        g.addTransform (juce::AffineTransform::scale (s.scale));
        g.setColour (juce::Colour (0xb3d4a73b));

        const auto path = curve (s.bump);
        const juce::PathStrokeType stroke (s.width, juce::PathStrokeType::curved, s.ends);

        if (kept != nullptr)
            kept->fill (g, path, stroke, { target.getBounds() });
        else
            g.strokePath (path, stroke);

        return target;
    }
}

// One kept outline through a run of paints, each of which changes one thing (or nothing):
// every paint is the framework's strokePath of that paint's curve, byte for byte, so an
// outline kept past a change of the path, the width, the ends or the scale shows.
TEST (KeptStroke, FillsWhatTheFrameworksStrokeDraws)
{
    const Step steps[] {
        { "first", 0.0f, 1.9f, juce::PathStrokeType::rounded, 1.0f },
        { "unchanged", 0.0f, 1.9f, juce::PathStrokeType::rounded, 1.0f },
        { "point-moved", 3.0f, 1.9f, juce::PathStrokeType::rounded, 1.0f },
        { "wider", 3.0f, 2.6f, juce::PathStrokeType::rounded, 1.0f },
        { "square-ends", 3.0f, 2.6f, juce::PathStrokeType::square, 1.0f },
        { "scale-1.5", 3.0f, 2.6f, juce::PathStrokeType::square, 1.5f },
        { "scale-1.5-unchanged", 3.0f, 2.6f, juce::PathStrokeType::square, 1.5f },
        { "scale-1", 3.0f, 2.6f, juce::PathStrokeType::square, 1.0f },
        { "thin", 0.0f, 0.3f, juce::PathStrokeType::rounded, 1.0f },
    };

    KeptStroke kept;

    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.name);
        const auto expected = drawn (s, nullptr);
        const auto actual = drawn (s, &kept);

        EXPECT_GT (GuiTest::countWhere (expected, [] (juce::Colour p) { return p != juce::Colour (0xff303438); }), 0);
        EXPECT_EQ (GuiTest::maxDifference (actual, expected), 0);
    }
}
