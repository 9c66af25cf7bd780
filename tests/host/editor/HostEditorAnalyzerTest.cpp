#include "HostEditorTestSupport.h"

#include "support/GuiTestSupport.h"

#include <cmath>

namespace
{
    /** A 940-wide hosted editor with the lower panel open, whose spectrum analyzer sits at
        (148, 396, 771, 313) with its drawing area 244 pixels high from y 421. */
    class HostEditorAnalyzerTest : public HostEditorTest
    {
    protected:
        static constexpr float plotX = 148.0f + 7.71f, plotWidth = 755.58f, drawingTop = 421.0f, drawingHeight = 244.0f;

        static int columnOf (float frequency)
        {
            return (int) std::lround (plotX + plotWidth * (std::log10 (frequency) - 1.30103f) / 3.0f);
        }

        /** The picture of the window after ms of painting, with the sine input playing or not. */
        juce::Image grab (const juce::String& name, int ms, bool play)
        {
            // A sanitizer build paints and processes several times slower: the spectrum
            // needs as many more milliseconds to build up.
            std::vector<std::string> arguments { "--state-in", statePath, "--editor-time", std::to_string (ms * getTimeScale()),
                                                 "--screenshot", path (name + ".png") };

            if (play)
                arguments.insert (arguments.end(), { "--play", "--input", inputPath });

            runEditor (arguments);
            const auto picture = juce::ImageFileFormat::loadFrom (file (name + ".png")).convertedToFormat (juce::Image::ARGB);
            GuiTest::writePng (picture, "host-editor-analyzer-" + name);
            return picture;
        }

        /** How many pixels of a column's stretch differ clearly between two pictures. */
        static int changed (const juce::Image& a, const juce::Image& b, int x, float fromTop, float toTop)
        {
            auto count = 0;

            for (auto y = (int) (drawingTop + fromTop * drawingHeight); y < (int) (drawingTop + toTop * drawingHeight); ++y)
                for (auto dx = -1; dx <= 1; ++dx)
                    if (GuiTest::channelDistance (a.getPixelAt (x + dx, y), b.getPixelAt (x + dx, y)) > 12)
                        ++count;

            return count;
        }

        void SetUp() override
        {
            HostEditorTest::SetUp();
            statePath = writeState ("open.state", makeEditorState (940, EditorShape::unfolded));

            // 4 s of a 1 kHz sine at -12 dBFS over white noise at -46 dBFS.
            juce::AudioBuffer<float> signal (2, 4 * 48000);
            juce::Random random (6012);

            for (int i = 0; i < signal.getNumSamples(); ++i)
            {
                const auto x = 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * i / 48000.0)
                             + 0.005f * (2.0f * random.nextFloat() - 1.0f);
                signal.setSample (0, i, x);
                signal.setSample (1, i, x);
            }

            writeTestWav (file ("sine.wav"), signal, 48000.0, 32);
            inputPath = path ("sine.wav");
        }

        std::string statePath, inputPath;
    };

    // Through the bundle, as a DAW shows it: the analyzer of the hosted editor draws the
    // spectrum of what plays, the sine's peak rising into the upper half of the plot at
    // 1 kHz and nowhere else, and the spectrum moves from one moment to the next.
    TEST_F (HostEditorAnalyzerTest, ShowsAMovingSpectrumOfWhatPlays)
    {
        const auto silent = grab ("silent", 800, false);
        const auto early = grab ("playing-early", 800, true);
        const auto late = grab ("playing-late", 1300, true);
        ASSERT_EQ (silent.getBounds(), juce::Rectangle<int> (0, 0, 940, 698));
        ASSERT_EQ (early.getBounds(), silent.getBounds());
        ASSERT_EQ (late.getBounds(), silent.getBounds());

        for (const auto* picture : { &early, &late })
        {
            EXPECT_GT (changed (silent, *picture, columnOf (1000.0f), 0.05f, 0.45f), 5) << "no sine peak at 1 kHz";

            for (const auto f : { 60.0f, 300.0f, 4000.0f })
                EXPECT_EQ (changed (silent, *picture, columnOf (f), 0.05f, 0.45f), 0) << "a peak at " << f << " Hz";
        }

        auto moved = 0;

        for (const auto f : { 2000.0f, 5000.0f, 8000.0f, 12000.0f, 16000.0f })
            moved += changed (early, late, columnOf (f), 0.3f, 1.0f);

        EXPECT_GT (moved, 0) << "the spectrum stood still";
    }
}
