#include "gui/editor/ChannelModeSwitch.h"
#include "gui/look/VelmorTypefaces.h"

#include "gui/EditorPalette.h"
#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    /** The two segments as the editor stacks them: "Stereo" on top, "M/S" overlapping it
        by 3 pixels, in an editor W wide (91 x 36 each at W = 940, under a 122 px link knob). */
    struct SwitchPair
    {
        juce::Component editor;
        ChannelModeSwitch stereo, midSide;

        SwitchPair (int editorWidth, int width, int segmentHeight)
        {
            editor.setSize (editorWidth, juce::roundToInt (0.743f * (float) editorWidth));
            const auto font = juce::Font (VelmorTypefaces::getSharedRegular()).withHeight (0.017f * (float) editorWidth);

            for (auto* s : { &stereo, &midSide })
            {
                editor.addAndMakeVisible (*s);
                s->setColours (editorAccent, editorBackground, editorText, font);
            }

            stereo.setButtonText ("Stereo");
            midSide.setButtonText ("M/S");
            stereo.setBounds (10, 10, width, segmentHeight);
            midSide.setBounds (10, stereo.getBottom() - 3, width, segmentHeight);
        }

        void select (bool isMidSide)
        {
            stereo.setSelected (! isMidSide);
            midSide.setSelected (isMidSide);
        }

        juce::Image render (ChannelModeSwitch& s, float scale)
        {
            return GuiTest::renderComponent (s, scale, editorBackground);
        }
    };

    /** Label pixels: the light caption at rest, the dark caption on the accent face; with
        firstGlyphOnly, only the left fifth of the label (a capital on the baseline). */
    juce::Rectangle<float> labelBounds (const juce::Image& image, float scale, bool selected, bool firstGlyphOnly = false)
    {
        const auto inner = image.getBounds().reduced ((int) (4 * scale));
        const auto isLabel = [selected] (juce::Colour p)
        {
            return selected ? (p.getRed() < 45 && p.getBlue() < 30) : (p.getRed() > 110 && p.getBlue() > 90);
        };
        auto box = GuiTest::boundsWhere (image.getClippedImage (inner), isLabel).translated (inner.getX(), inner.getY());

        if (firstGlyphOnly && ! box.isEmpty())
        {
            const auto glyph = box.withWidth (juce::jmax (1, box.getWidth() / 5));
            box = GuiTest::boundsWhere (image.getClippedImage (glyph), isLabel).translated (glyph.getX(), glyph.getY());
        }

        return box.toFloat() / scale;
    }

    struct ModeCase
    {
        bool midSide;
        float scale;
    };

    std::ostream& operator<< (std::ostream& os, const ModeCase& c)
    {
        return os << (c.midSide ? "M/S" : "Stereo") << " at scale " << c.scale;
    }

    struct ChannelModeLook : ::testing::TestWithParam<ModeCase> {};
}

TEST_P (ChannelModeLook, TheSelectedSegmentIsAPressedAccentFaceWithDarkText)
{
    const auto c = GetParam();
    SwitchPair pair (940, 91, 36);
    pair.select (c.midSide);

    auto& on = c.midSide ? pair.midSide : pair.stereo;
    auto& off = c.midSide ? pair.stereo : pair.midSide;
    const auto onImage = pair.render (on, c.scale);
    const auto offImage = pair.render (off, c.scale);

    // Both segments side by side in one picture, as the user sees the switch.
    const auto both = GuiTest::render (91, 69, c.scale, [&pair] (juce::Graphics& g)
    {
        g.fillAll (editorBackground);
        for (auto* s : { &pair.stereo, &pair.midSide })
        {
            juce::Graphics::ScopedSaveState state (g);
            g.setOrigin (0, s->getY() - 10);
            s->paintEntireComponent (g, true);
        }
    });
    GuiTest::writePng (both, juce::String ("channel-mode-") + (c.midSide ? "ms" : "stereo") + "-x" + juce::String (c.scale));

    // Face colours beside the label, at mid height: accent darkened by about 0.92..0.62
    // when selected, the background darkened when not.
    const auto onFace = onImage.getPixelAt ((int) (6 * c.scale), (int) (18 * c.scale));
    const auto offFace = offImage.getPixelAt ((int) (6 * c.scale), (int) (18 * c.scale));
    EXPECT_GT ((int) onFace.getRed(), 80);
    EXPECT_GT ((int) onFace.getRed(), (int) onFace.getBlue() + 40);
    EXPECT_LT ((int) offFace.getRed(), 40);

    // Labels: dark on the selected face, light text on the other one; both centred.
    const auto onLabel = labelBounds (onImage, c.scale, true);
    const auto offLabel = labelBounds (offImage, c.scale, false);
    ASSERT_FALSE (onLabel.isEmpty());
    ASSERT_FALSE (offLabel.isEmpty());
    EXPECT_NEAR (onLabel.getCentreX(), 45.5f, 1.5f);
    EXPECT_NEAR (offLabel.getCentreX(), 45.5f, 1.5f);
    EXPECT_LT (onLabel.getWidth(), 80.0f);

    // The pair forms one pill: the top segment rounds its top corners, the bottom one its
    // bottom corners (coverage of the corner pixel, on a transparent render; the 3 px
    // corners need the finer pixels of scale 2 to show apart from the shadows).
    if (c.scale < 2.0f)
        return;

    const auto cornerAlpha = [&] (ChannelModeSwitch& s, bool top)
    {
        const auto image = GuiTest::renderComponent (s, c.scale);
        const auto y = top ? 1.8f : 36.0f - 1.8f;
        return (int) image.getPixelAt ((int) (1.8f * c.scale), (int) (y * c.scale)).getAlpha();
    };
    EXPECT_GT (cornerAlpha (pair.midSide, true), cornerAlpha (pair.stereo, true) + 60);
    EXPECT_GT (cornerAlpha (pair.stereo, false), cornerAlpha (pair.midSide, false) + 60);
}

INSTANTIATE_TEST_SUITE_P (Modes, ChannelModeLook,
                          ::testing::Values (ModeCase { false, 1.0f }, ModeCase { true, 1.0f }, ModeCase { false, 2.0f },
                                             ModeCase { true, 2.0f }));

TEST (ChannelModeSwitch, LabelSitsHigherAtRestAndLowerForTheBottomSegment)
{
    // A large pair, so the offsets of 0.035 H and 0.05 H are several pixels.
    SwitchPair pair (2800, 160, 90);
    const auto H = 90.0f - 3.0f;

    const auto labelCentre = [&pair] (ChannelModeSwitch& s, bool selected)
    {
        s.setSelected (selected);
        return labelBounds (pair.render (s, 1.0f), 1.0f, selected).getCentreY();
    };

    const auto stereoSelected = labelCentre (pair.stereo, true);
    const auto stereoRest = labelCentre (pair.stereo, false);
    const auto midSideSelected = labelCentre (pair.midSide, true);
    const auto midSideRest = labelCentre (pair.midSide, false);

    EXPECT_NEAR (stereoSelected - stereoRest, 0.035f * H, 1.0f);
    EXPECT_NEAR (midSideSelected - midSideRest, 0.035f * H, 1.0f);

    // Compare the first capitals ("S" and "M"), which both stand on the baseline.
    const auto top = [&pair] (ChannelModeSwitch& s)
    {
        s.setSelected (false);
        return labelBounds (pair.render (s, 1.0f), 1.0f, false, true).getY();
    };
    EXPECT_NEAR (top (pair.midSide) - top (pair.stereo), 0.05f * H, 1.5f);
}

TEST (ChannelModeSwitch, ASwitchSmallerThanThreePixelsDrawsNothing)
{
    ChannelModeSwitch s;
    s.setButtonText ("Stereo");
    s.setSelected (true);
    s.setBounds (0, 0, 3, 12);
    EXPECT_EQ (GuiTest::countWhere (GuiTest::renderComponent (s, 2.0f), [] (juce::Colour p) { return p.getAlpha() > 0; }), 0);
}

TEST (ChannelModeSwitch, SurfaceRebuildsForStateSizeAndScaleOnly)
{
    SwitchPair pair (940, 91, 36);

    for (int i = 0; i < 3; ++i)
        pair.render (pair.stereo, 1.0f);

    EXPECT_EQ (pair.stereo.getSurfaceCache().builds, 1);

    pair.stereo.setSelected (true);
    pair.render (pair.stereo, 1.0f);
    pair.render (pair.stereo, 1.0f);
    EXPECT_EQ (pair.stereo.getSurfaceCache().builds, 2);

    pair.render (pair.stereo, 2.0f);
    EXPECT_EQ (pair.stereo.getSurfaceCache().builds, 3);

    pair.stereo.setSize (95, 36);
    pair.render (pair.stereo, 2.0f);
    pair.render (pair.stereo, 2.0f);
    EXPECT_EQ (pair.stereo.getSurfaceCache().builds, 4);
}
