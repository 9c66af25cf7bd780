#include "AnalyzerFixture.h"

#include "gui/EditorPalette.h"
#include "gui/RenderProbe.h"
#include "gui/look/VelmorTypefaces.h"

namespace
{
    /** The analyzer with the editor's look, at its place in an editor of the given width. */
    class SpectrumAnalyzerPaintTest : public AnalyzerFixture
    {
    protected:
        void lookLikeTheEditor (int editorWidth)
        {
            const auto scale = (float) editorWidth / 940.0f;
            parent.setSize (editorWidth, juce::roundToInt (0.743f * (float) editorWidth));
            analyzer->setBounds (juce::Rectangle<int> (148, 396, 771, 313) * scale);
            analyzer->setTypeface (VelmorTypefaces::createTypeface (VelmorTypefaces::Face::light));
            analyzer->setColours (editorBackground, editorAccent, editorAccent.darker (0.6f), editorText,
                                  editorSecondary, editorSecondary.darker (0.72f));
            analyzer->setLabelFontHeight (0.0147f * (float) editorWidth);
        }

        juce::Image render (float scale = 1.0f) { return GuiTest::renderComponent (*analyzer, scale, editorBackground); }

        /** A 1 kHz sine at -12 dBFS over white noise at -40 dBFS, played for a second. */
        void playSineOverNoise()
        {
            frame();
            juce::Random random (6012);
            const auto s = sine (1000.0, 0.25);
            play (1.0, [&] (int i) { return s (i) + 0.01f * (2.0f * random.nextFloat() - 1.0f); });
        }

        /** The topmost row of a column of the drawing area where the image differs from a
            reference painted without a spectrum: the top of the spectrum's line. */
        int spectrumTopAt (const juce::Image& image, const juce::Image& silent, float x)
        {
            const auto d = analyzer->getDrawingArea();

            for (auto y = (int) d.getY() + 1; y < (int) d.getBottom(); ++y)
                if (GuiTest::channelDistance (image.getPixelAt ((int) x, y), silent.getPixelAt ((int) x, y)) > 6)
                    return y;

            return (int) d.getBottom();
        }
    };

    class SpectrumAnalyzerWidthTest : public SpectrumAnalyzerPaintTest, public ::testing::WithParamInterface<int>
    {
    };

    // The spectrum of a 1 kHz sine peaks at 1 kHz: its line is highest there, on the level
    // scale of the drawing area (0 dB at 90 % of its height, the floor at its bottom).
    TEST_P (SpectrumAnalyzerWidthTest, DrawsTheSpectrumOnTheFrequencyAxis)
    {
        lookLikeTheEditor (GetParam());
        const auto silent = render();
        playSineOverNoise();
        const auto image = render();
        GuiTest::writePng (image, "spectrum-analyzer-sine-" + juce::String (GetParam()));

        const auto d = analyzer->getDrawingArea();
        const auto atPeak = spectrumTopAt (image, silent, analyzer->frequencyToUnclampedX (1000.0f));
        const auto level = analysis().displayDb[171];
        const auto expectedY = d.getBottom() - (0.9f * level - 10.0f + 100.0f) * d.getHeight() * 0.01f;
        EXPECT_NEAR ((float) atPeak, expectedY, 3.0f * (float) GetParam() / 940.0f) << "level " << level;

        for (const auto f : { 300.0f, 3000.0f })
            EXPECT_GT (spectrumTopAt (image, silent, analyzer->frequencyToUnclampedX (f)), atPeak + d.getHeight() / 5.0f) << f << " Hz";
    }

    // The frequency labels sit in the strip under the drawing area; "20k" ends a little
    // before the analyzer's right edge (3/16 of the label height), not past it. Its ink
    // stops short of its measured width by the trailing letter spacing and the glyph's
    // side bearing, so it must end within half a label height of that limit.
    TEST_P (SpectrumAnalyzerWidthTest, KeepsTheLastLabelInside)
    {
        lookLikeTheEditor (GetParam());
        const auto image = render();
        const auto plot = analyzer->getPlotArea();
        const auto fh = 0.0147f * (float) GetParam();
        const auto strip = juce::Rectangle<float> ((float) analyzer->getWidth() - 3.0f * fh, plot.getBottom() - 1.125f * fh,
                                                   3.0f * fh, 1.125f * fh).getSmallestIntegerContainer();
        const auto isText = [] (juce::Colour c) { return c.getBrightness() > 0.4f; };
        auto rightmost = -1;

        for (int y = strip.getY(); y < strip.getBottom(); ++y)
            for (int x = strip.getX(); x < juce::jmin (strip.getRight(), image.getWidth()); ++x)
                if (isText (image.getPixelAt (x, y)))
                    rightmost = juce::jmax (rightmost, x);

        ASSERT_GE (rightmost, 0) << "no label at the right end";
        EXPECT_LE ((float) rightmost, (float) analyzer->getWidth() - 0.1875f * fh + 1.0f);
        EXPECT_GE ((float) rightmost, (float) analyzer->getWidth() - 0.1875f * fh - 0.5f * fh);
    }

    INSTANTIATE_TEST_SUITE_P (Widths, SpectrumAnalyzerWidthTest, ::testing::Values (940, 1880));
}

namespace
{
    /** Bands of every look: 2 a selected Peak boost, 4 a Muted Low Shelf, 5 a Harmonic Peak,
        6 a Low Pass. */
    class SpectrumAnalyzerLookTest : public SpectrumAnalyzerPaintTest
    {
    protected:
        void setBands()
        {
            const auto set = [this] (int band, const char* suffix, float v) { setPlain ("scEq" + juce::String (band) + "_" + suffix, v); };
            set (2, "gain", 9.0f);
            set (2, "q", 2.0f);
            set (4, "en", 1.0f);
            set (4, "type", 1.0f);
            set (4, "freq", 120.0f);
            set (4, "gain", -8.0f);
            set (5, "en", 0.0f);
            set (5, "type", 5.0f);
            set (5, "freq", 300.0f);
            set (5, "gain", 6.0f);
            set (5, "q", 6.0f);
            set (5, "order", 6.0f);
            set (6, "en", 0.0f);
            set (6, "type", 4.0f);
            set (6, "freq", 14000.0f);
            set (6, "order", 4.0f);
            analyzer->selectBand (2, {});
        }

        /** The most saturated and the brightest pixel in an area of an image. */
        static std::pair<float, float> saturationAndBrightness (const juce::Image& image, juce::Rectangle<float> area)
        {
            auto saturation = 0.0f, brightness = 0.0f;
            const auto box = area.getSmallestIntegerContainer().getIntersection (image.getBounds());

            for (int y = box.getY(); y < box.getBottom(); ++y)
                for (int x = box.getX(); x < box.getRight(); ++x)
                {
                    const auto c = image.getPixelAt (x, y);
                    saturation = juce::jmax (saturation, c.getSaturation() * c.getBrightness());
                    brightness = juce::jmax (brightness, c.getBrightness());
                }

            return { saturation, brightness };
        }

        juce::Rectangle<float> pointArea (int band)
        {
            juce::Point<float> p;
            const auto selected = analyzer->getSelectedBand();
            analyzer->selectBand (band, {});
            analyzer->getSelectedPointPosition (p);
            analyzer->selectBand (selected, {});
            const auto r = 0.015f * (float) analyzer->getWidth();
            return { p.x - r, p.y - r, 2.0f * r, 2.0f * r };
        }
    };

    // With the sidechain EQ on, the curve, the icons and the power icon are in the accent's
    // hues and a Muted point is drawn faint; switched off, all of them turn grey. The
    // pictures at 940 and 1880 are kept to be looked at.
    TEST_F (SpectrumAnalyzerLookTest, ShowsTheEqStateInColourAndThePointStateInOpacity)
    {
        for (const auto width : { 940, 1880 })
        {
            lookLikeTheEditor (width);
            setBands();
            playSineOverNoise();
            const auto on = render();
            GuiTest::writePng (on, "spectrum-analyzer-bands-" + juce::String (width));
            setPlain ("scEqGlobalEnabled", 0.0f);
            const auto off = render();
            GuiTest::writePng (off, "spectrum-analyzer-eq-off-" + juce::String (width));
            setPlain ("scEqGlobalEnabled", 1.0f);

            const auto power = Access::powerButton (*analyzer);
            const auto reach = 8.0f * (float) width / 940.0f;
            const auto curveAt3k = juce::Rectangle<float> (analyzer->frequencyToUnclampedX (3000.0f) - 1.0f,
                                                           analyzer->gainToY (0.0f) - reach, 2.0f, 2.0f * reach);

            for (const auto& area : { power, curveAt3k, pointArea (3) })
            {
                EXPECT_GT (saturationAndBrightness (on, area).first, 0.2f) << width << ": no accent at " << area.toString();
                EXPECT_LT (saturationAndBrightness (off, area).first, 0.08f) << width << ": colour left at " << area.toString();
            }

            EXPECT_LT (saturationAndBrightness (on, pointArea (4)).second, 0.6f * saturationAndBrightness (on, pointArea (3)).second)
                << width << ": the Muted point is not faint";
        }
    }
}

namespace
{
    /** Takes the place of the editor's kept picture: records what the analyzer asks to
        repaint. */
    class RepaintRecorder : public juce::CachedComponentImage
    {
    public:
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { whole = true; return true; }
        bool invalidate (const juce::Rectangle<int>& area) override { areas.add (area); return true; }
        void releaseResources() override {}

        void clear() { areas.clear(); whole = false; }

        juce::RectangleList<int> areas;
        bool whole = false;
    };

    class SpectrumAnalyzerRepaintTest : public SpectrumAnalyzerPaintTest,
                                        public ::testing::WithParamInterface<std::pair<int, float>>
    {
    };

    // Without audio nothing moves, so after the first frame nothing is repainted, whether or
    // not the processor has been prepared (a host may show the editor before it prepares
    // the processor: without a sample rate there is no EQ curve to build).
    TEST_F (SpectrumAnalyzerPaintTest, WithoutAudioNothingIsRepaintedAfterTheFirstFrame)
    {
        lookLikeTheEditor (940);
        auto* recorder = new RepaintRecorder();
        analyzer->setCachedComponentImage (recorder);

        for (const auto sampleRate : { 0.0, rate })
        {
            processor.setRateAndBufferSizeDetails (sampleRate, 512);
            Access::refresh (*analyzer, 1.0);
            render (1.0f);

            for (auto frame = 1; frame <= 30; ++frame)
            {
                recorder->clear();
                Access::refresh (*analyzer, 1.0 + frame / 60.0);
                EXPECT_FALSE (recorder->whole) << sampleRate << " Hz, frame " << frame;
                EXPECT_TRUE (recorder->areas.isEmpty()) << sampleRate << " Hz, frame " << frame << ": "
                                                        << recorder->areas.getBounds().toString();
            }
        }
    }

    // A playing spectrum (a sine gliding from 150 Hz to 9 kHz over noise, then silence, so
    // the line falls to the floor), under the EQ curve, a selected point and the labels:
    // each frame painted only where the analyzer asks into the picture kept from the frames
    // before, as the editor's kept picture does in whole device pixels, is the frame painted
    // whole. The frames repaint strips, much less than the spectrum's area.
    // Within one level: where a strip's side cuts a row of partly covered pixels of a
    // translucent fill, the renderer blends the first pixel of the cut run on its own,
    // rounding differently from the run; a line left behind differs by far more.
    TEST_P (SpectrumAnalyzerRepaintTest, RepaintingOnlyWhatMovedGivesTheWholeFramesPicture)
    {
        const auto [width, scale] = GetParam();
        lookLikeTheEditor (width);
        setPlain ("scEq2_gain", 9.0f);
        setPlain ("scEq7_en", 0.0f);
        analyzer->selectBand (2, {});

        auto* recorder = new RepaintRecorder();
        analyzer->setCachedComponentImage (recorder);
        auto kept = render (scale);

        juce::Random random (6012);
        auto phase = 0.0;
        const auto signal = [&] (int i)
        {
            const auto f = 150.0 * std::pow (60.0, juce::jmin (1.0, i / (1.5 * rate)));
            phase += juce::MathConstants<double>::twoPi * f / rate;
            return i < (int) (1.5 * rate) ? (float) (0.3 * std::sin (phase)) + 0.01f * (2.0f * random.nextFloat() - 1.0f) : 0.0f;
        };

        auto frames = 0, partialFrames = 0;
        auto repaintedPixels = 0.0, spectrumPixels = 0.0;
        const auto spectrumArea = analyzer->getSpectrumRepaintArea() * scale;

        for (auto time = 0.0; time < 2.0; time += 1.0 / 60.0)
        {
            push (800, signal);
            recorder->clear();
            Access::refresh (*analyzer, 1.0 + time);

            if (recorder->whole)
            {
                kept = render (scale);
                continue;
            }

            if (recorder->areas.isEmpty())
                continue;

            juce::RectangleList<int> device;

            for (const auto& r : recorder->areas)
                device.add ((r.toFloat() * scale).getSmallestIntegerContainer());

            {
                juce::Graphics g (kept);
                g.reduceClipRegion (device);
                g.fillAll (editorBackground);
                g.addTransform (juce::AffineTransform::scale (scale));
                analyzer->paintEntireComponent (g, false);
            }

            const auto whole = render (scale);

            if (++frames == 50)
                GuiTest::writePng (kept, "spectrum-analyzer-repainted-playing-" + juce::String (width) + "-" + juce::String (scale));

            partialFrames += recorder->areas.getNumRectangles() <= 16 ? 1 : 0;

            for (const auto& r : device)
                repaintedPixels += (double) r.getWidth() * r.getHeight();

            spectrumPixels += (double) spectrumArea.getWidth() * spectrumArea.getHeight();

            if (GuiTest::maxDifference (kept, whole) > 1)
            {
                GuiTest::writePng (kept, "spectrum-analyzer-repainted-strips");
                GuiTest::writePng (whole, "spectrum-analyzer-repainted-whole");
                FAIL() << "frame at " << time << " s differs by " << GuiTest::maxDifference (kept, whole) << " after repainting "
                       << recorder->areas.getBounds().toString();
            }
        }

        GuiTest::writePng (kept, "spectrum-analyzer-repainted-" + juce::String (width) + "-" + juce::String (scale));
        EXPECT_GT (frames, 60);
        EXPECT_EQ (partialFrames, frames);
        EXPECT_LT (repaintedPixels, 0.35 * spectrumPixels);
    }

    INSTANTIATE_TEST_SUITE_P (WidthsAndScales, SpectrumAnalyzerRepaintTest,
                              ::testing::Values (std::pair { 940, 1.0f }, std::pair { 940, 1.5f }, std::pair { 1880, 1.0f }));
}
