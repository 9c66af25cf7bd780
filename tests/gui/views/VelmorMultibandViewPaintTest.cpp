#include "MultibandViewFixture.h"

#include "gui/RenderProbe.h"
#include "gui/editor/NewProjectAudioProcessorEditor.h"
#include "gui/look/VelmorTypefaces.h"

namespace
{
    /** The view with the editor's palette and light typeface, rendered as the editor
        paints it. */
    class ViewPainting : public MultibandViewFixture
    {
    public:
        void SetUp() override
        {
            MultibandViewFixture::SetUp();
            const auto palette = NewProjectAudioProcessorEditor::makePalette();
            view->backgroundColour = palette.background;
            view->accentColour = palette.accent;
            view->textColour = palette.text;
            view->secondaryTextColour = palette.secondary;
            view->typeface = VelmorTypefaces::createTypeface (VelmorTypefaces::Face::light);
            view->applyColours();
        }

        /** Two tones in noise through the processor's analyzer feed, read for a second of
            frames as the editor reads them for the view. */
        void feedSpectrum()
        {
            processor.setRateAndBufferSizeDetails (48000.0, 480);
            juce::AudioBuffer<float> block (2, 800);
            juce::Random random (7);
            auto phase = 0.0;

            for (int frame = 0; frame < 60; ++frame)
            {
                analyzer.pullSamples (100.0 + frame / 60.0, view->getPlotBounds(), view->getPlotBounds());

                for (int i = 0; i < block.getNumSamples(); ++i, phase += 1.0)
                {
                    const auto x = 0.05f * (random.nextFloat() - 0.5f) + 0.3f * (float) std::sin (phase * 0.0157)
                                 + 0.1f * (float) std::sin (phase * 0.42);
                    block.setSample (0, i, x);
                    block.setSample (1, i, x);
                }

                processor.pushAnalyzerSamples (block, block.getNumSamples());
            }
        }

        juce::Image render (float scale = 1.0f) { return GuiTest::renderComponent (*view, scale, juce::Colour (0xff1e1f22)); }

        juce::Image renderAndKeep (const juce::String& name, float scale = 1.0f)
        {
            const auto image = render (scale);
            GuiTest::writePng (image, "multiband-view-" + name);
            return image;
        }

        /** The pixel at a frequency, at a fraction of the plot's height from its top. */
        juce::Colour pixel (const juce::Image& image, float hz, float heightFraction) const
        {
            const auto plot = view->getPlotBounds();
            return RenderProbe::pixelAt (image, 1.0f, view->frequencyToX (hz), plot.getY() + heightFraction * plot.getHeight());
        }
    };

    // The pictures to look at: three bands at 20-200, 200-2000 and 2000-20000 Hz at the
    // default and at twice the default width, band 2 selected.
    TEST_F (ViewPainting, ThreeBandsAt940And1880)
    {
        view->setSelectedBands (1u << 1, 1);

        for (const auto W : { 940, 1880 })
        {
            place (W);
            feedSpectrum();
            const auto image = renderAndKeep ("three-bands-" + juce::String (W));
            ASSERT_EQ (image.getWidth(), W);

            // The selected band's column is tinted with the accent; its neighbours are not.
            const auto selected = pixel (image, 632.0f, 0.6f);
            const auto unselected = pixel (image, 6320.0f, 0.6f);
            EXPECT_GT (selected.getRed() - selected.getBlue(), unselected.getRed() - unselected.getBlue()) << W;

            // Both crossovers show their value label (the selected band's edges).
            for (const auto edge : { 1, 3 })
            {
                const auto label = view->edgeLabelBounds (edge, 66.0f, 17.0f).toNearestInt();
                const auto textPixels = GuiTest::countWhere (image.getClippedImage (label),
                                                             [] (juce::Colour c) { return c.getBrightness() > 0.45f; });
                EXPECT_GT (textPixels, 10) << W << ", edge " << edge;
            }
        }
    }

    // A band that is off is drawn grey: its column and bar; an enabled band that is not
    // selected has no tint.
    TEST_F (ViewPainting, DisabledBandIsGrey)
    {
        const auto enabled = render();
        processor.setBandEnabled (2, false);
        view->update();
        const auto disabled = renderAndKeep ("band-3-off");

        const auto before = pixel (enabled, 6320.0f, 0.6f);
        const auto after = pixel (disabled, 6320.0f, 0.6f);
        EXPECT_NE (before, after);
        EXPECT_NEAR (after.getSaturation(), 0.0f, 0.12f) << "grey";
    }

    // The states that change the strip: one band, a narrow band, the detector range
    // always shown, help hints and the "+" under the pointer.
    TEST_F (ViewPainting, StatesToLookAt)
    {
        const auto u = (float) parent.getWidth() / 900.0f;
        const auto inkIn = [] (const juce::Image& image, juce::Rectangle<float> area, std::function<bool (juce::Colour)> test)
        {
            return GuiTest::countWhere (image.getClippedImage (area.getSmallestIntegerContainer()), test);
        };
        const auto changedIn = [] (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
        {
            auto count = 0;
            area = area.getIntersection (a.getBounds());

            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    if (GuiTest::channelDistance (a.getPixelAt (x, y), b.getPixelAt (x, y)) > 6)
                        ++count;

            return count;
        };
        const auto lit = [] (juce::Colour c) { return c.getBrightness() > 0.35f; };
        const auto accentish = [] (juce::Colour c) { return c.getRed() > 110 && c.getRed() > c.getBlue() + 50; };

        // One band: two buttons only (power, then solo in the remove button's slot), and
        // no remove button to hit.
        setRanges ({ { 20.0f, 20000.0f } });
        const auto one = renderAndKeep ("one-band");
        EXPECT_TRUE (view->bandButtonBounds (0, 2).isEmpty());
        EXPECT_GT (inkIn (one, view->bandButtonBounds (0, 1), lit), 3) << "the solo button";
        EXPECT_EQ (view->removeButtonAt (view->bandButtonBounds (0, 1).getCentre()), -1);

        // Band 3 soloed and selected, its detector range always shown: only its solo
        // button is in the accent, and the detector range draws over what mode 2 shows.
        setRanges ({ { 20.0f, 200.0f }, { 200.0f, 236.0f }, { 300.0f, 2000.0f }, { 2000.0f, 16000.0f } });
        view->setSelectedBands (1u << 2, 2);
        processor.setSoloBand (2);
        view->setMode (2);
        view->update();
        const auto withoutRange = render();
        view->setMode (1);
        view->update();
        const auto solo = renderAndKeep ("narrow-band-gap-solo-detector");
        EXPECT_GT (inkIn (solo, view->bandButtonBounds (2, 2), accentish), 3);

        for (const auto band : { 0, 3 })
            EXPECT_EQ (inkIn (solo, view->bandButtonBounds (band, 2), accentish), 0) << "band " << band + 1;

        EXPECT_GT (changedIn (withoutRange, solo, solo.getBounds()), 20) << "no detector range";

        // Help mode, pointer on band 3 beside the gap: the dock hint along the plot's
        // lower part.
        const auto plot = view->getPlotBounds();
        view->setHelpMode (true);
        view->mouseMove (GuiTest::mouseEvent (*view, bandBody (2)));
        const auto dock = renderAndKeep ("help-dock-hint");
        const juce::Rectangle<float> dockHint (plot.getX(), plot.getY() + 0.82f * plot.getHeight(), plot.getWidth(), 13.0f * u);
        EXPECT_GT (changedIn (solo, dock, dockHint.getSmallestIntegerContainer()), 20) << "no dock hint";

        // On a grip: its hint above it (away from the grip and its highlighted line).
        const auto grip = view->edgeGripBounds (5);
        view->mouseMove (GuiTest::mouseEvent (*view, grip.getCentre()));
        const auto gripHint = renderAndKeep ("help-grip-hint");
        const auto hintArea = juce::Rectangle<float> (grip.getCentreX() - 85.0f * u, grip.getY() - 19.0f * u, 170.0f * u, 15.0f * u)
                                  .constrainedWithin (plot).getSmallestIntegerContainer();
        const auto besideGrip = hintArea.withRight (juce::roundToInt (grip.getX()) - 2);
        EXPECT_GT (changedIn (dock, gripHint, besideGrip), 10) << "no grip hint";

        // The "+" where a band can be added: accent on its square, at twice the density.
        view->mouseMove (GuiTest::mouseEvent (*view, addZone (6000.0f)));
        ASSERT_TRUE (view->addButtonAt (addZone (6000.0f)));
        const auto plus = renderAndKeep ("plus-marker", 2.0f);
        const auto U = juce::jmax (14.0f, 22.0f * u);
        const juce::Rectangle<float> marker (addZone (6000.0f).x - U / 2.0f, plot.getBottom() - U / 2.0f - 5.0f * u, U, U);
        EXPECT_GT (inkIn (plus, marker * 2.0f, accentish), 20) << "no plus";
        EXPECT_EQ (inkIn (plus, marker.translated (-2.0f * U, 0.0f) * 2.0f, accentish), 0) << "a plus beside it";
    }

    // With a typeface missing every text falls back to the default font, at the same
    // heights; nothing else changes.
    TEST_F (ViewPainting, WithoutATypefaceTheDefaultFontIsUsed)
    {
        view->typeface = nullptr;
        const auto image = renderAndKeep ("default-font");
        const auto label = view->edgeLabelBounds (1, 66.0f, 17.0f).toNearestInt();
        EXPECT_GT (GuiTest::countWhere (image.getClippedImage (label), [] (juce::Colour c) { return c.getBrightness() > 0.45f; }), 10);
    }

    // Without a plot (the analyzer has no height) the view paints nothing, and no element
    // answers a hit test.
    TEST_F (ViewPainting, EmptyPlotPaintsNothing)
    {
        analyzer.setBounds (analyzer.getBounds().withHeight (0));
        ASSERT_TRUE (view->getPlotBounds().isEmpty());

        const auto image = GuiTest::renderComponent (*view, 1.0f);
        EXPECT_EQ (GuiTest::countWhere (image, [] (juce::Colour c) { return c.getAlpha() != 0; }), 0);
        EXPECT_EQ (view->edgeGripAt ({ 323.0f, 0.0f }), -1);
        EXPECT_EQ (view->powerButtonAt ({ 600.0f, 0.0f }), -1);
        EXPECT_FALSE (view->addButtonAt ({ 600.0f, 0.0f }));
    }
}
