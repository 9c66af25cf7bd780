#include "gui/editor/ContrastCachedImage.h"

#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    /** An opaque component with one child whose colour a test changes, recording the
        clip of every paint of its own. */
    struct Scene : juce::Component
    {
        struct Lamp : juce::Component
        {
            juce::Colour colour { 0xff3060a0 };

            void paint (juce::Graphics& g) override
            {
                g.setColour (colour);
                g.fillRoundedRectangle (getLocalBounds().toFloat().reduced (0.5f), 4.0f);
            }
        };

        Scene()
        {
            setOpaque (true);
            addAndMakeVisible (lamp);
            lamp.setBounds (30, 20, 24, 16);
        }

        void paint (juce::Graphics& g) override
        {
            clips.add (g.getClipBounds());
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xff202830), 0.0f, 0.0f, juce::Colour (0xffc0b090),
                                                     120.0f, 80.0f, false));
            g.fillAll();
            g.setColour (juce::Colour (0xff7f8081));
            g.drawEllipse (60.0f, 10.0f, 50.0f, 50.0f, 1.5f);
        }

        Lamp lamp;
        juce::Array<juce::Rectangle<int>> clips;
    };

    /** The scene inside a parent, as an editor sits in a host's window, filtered by the
        cached image; window is what the host's window shows. */
    struct Fixture
    {
        explicit Fixture (float scaleToUse) : scale (scaleToUse)
        {
            holder.setSize (120, 80);
            holder.addAndMakeVisible (scene);
            scene.setBounds (holder.getLocalBounds());
            effect.setContrast (1.3f);
            scene.setComponentEffect (&effect);
            cache = new ContrastCachedImage (scene, effect);
            scene.setCachedComponentImage (cache);
        }

        ~Fixture()
        {
            scene.setCachedComponentImage (nullptr);
            scene.setComponentEffect (nullptr);
        }

        /** The host paints the area of its window (everything when area is empty). */
        void paintWindow (juce::Rectangle<int> area = {})
        {
            juce::Graphics g (window);
            g.addTransform (juce::AffineTransform::scale (scale));

            if (! area.isEmpty())
                g.reduceClipRegion (area);

            holder.paintEntireComponent (g, false);
        }

        /** The framework's filter over the whole scene. */
        juce::Image reference()
        {
            return GuiTest::renderComponent (scene, scale);
        }

        float scale;
        VelmorContrastEffect effect;
        juce::Component holder;
        Scene scene;
        ContrastCachedImage* cache = nullptr;
        juce::Image window { juce::Image::ARGB, juce::roundToInt (120 * scale), juce::roundToInt (80 * scale), true,
                             juce::SoftwareImageType() };
    };

    struct ContrastCachedImageAtScale : ::testing::TestWithParam<float> {};
}

// A first paint renders everything; a repaint of the child re-renders only its area,
// and the window then shows what the filter gives over the whole scene; a paint with
// nothing invalid renders nothing.
TEST_P (ContrastCachedImageAtScale, ReRendersOnlyWhatWasInvalidatedAndMatchesTheWholeFilter)
{
    Fixture f (GetParam());

    f.paintWindow();
    EXPECT_EQ (f.cache->getLastRenderedArea().getBounds(), f.scene.getLocalBounds());
    EXPECT_LE (GuiTest::maxDifference (f.window, f.reference()), 1);

    f.scene.lamp.colour = juce::Colour (0xffe0c040);
    f.scene.lamp.repaint();
    f.scene.clips.clear();
    f.paintWindow (f.scene.lamp.getBounds());

    EXPECT_EQ (f.cache->getLastRenderedArea().getBounds(), f.scene.lamp.getBounds());
    ASSERT_FALSE (f.scene.clips.isEmpty());

    for (const auto& clip : f.scene.clips)
        EXPECT_TRUE (f.scene.lamp.getBounds().expanded (1).contains (clip)) << clip.toString();

    GuiTest::writePng (f.window, "contrast-cached-scene-" + juce::String (GetParam()));
    EXPECT_LE (GuiTest::maxDifference (f.window, f.reference()), 1);

    f.scene.clips.clear();
    f.paintWindow();
    EXPECT_TRUE (f.cache->getLastRenderedArea().isEmpty());
    EXPECT_TRUE (f.scene.clips.isEmpty());
    EXPECT_LE (GuiTest::maxDifference (f.window, f.reference()), 1);
}

INSTANTIATE_TEST_SUITE_P (ContrastCachedImage, ContrastCachedImageAtScale, ::testing::Values (1.0f, 2.0f, 1.5f),
                          [] (const ::testing::TestParamInfo<float>& p) { return "Scale" + std::to_string ((int) (p.param * 10)); });

// A resize or a change of display scale starts the picture again; the effect stays
// installed for paints that do not go through the cache.
TEST (ContrastCachedImage, ANewSizeOrScaleRendersEverythingAgain)
{
    Fixture f (1.0f);
    f.paintWindow();

    f.scene.setSize (100, 60);
    f.paintWindow();
    EXPECT_EQ (f.cache->getLastRenderedArea().getBounds(), juce::Rectangle<int> (0, 0, 100, 60));
    EXPECT_EQ (f.cache->getImage().getBounds(), juce::Rectangle<int> (0, 0, 100, 60));

    f.scale = 2.0f;
    f.window = juce::Image (juce::Image::ARGB, 240, 160, true, juce::SoftwareImageType());
    f.paintWindow();
    EXPECT_EQ (f.cache->getLastRenderedArea().getBounds(), juce::Rectangle<int> (0, 0, 100, 60));
    EXPECT_EQ (f.cache->getImage().getBounds(), juce::Rectangle<int> (0, 0, 200, 120));
    EXPECT_EQ (f.scene.getComponentEffect(), &f.effect);
}
