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

    INSTANTIATE_TEST_SUITE_P (Widths, SpectrumAnalyzerWidthTest, ::testing::Values (940, 1880));
}
