#include "AnalyzerFixture.h"

#include <algorithm>

namespace
{
    using SpectrumAnalyzerIntakeTest = AnalyzerFixture;

    /** The bin of a spectrum's maximum (the lowest one on a plateau). */
    int peakBin (const std::vector<float>& spectrum)
    {
        return (int) (std::max_element (spectrum.begin(), spectrum.end()) - spectrum.begin());
    }

    float binFrequency (int bin) { return (float) bin * 48000.0f / 8190.0f; }

    // The done criterion of the analyzer: a full-scale 1 kHz sine handed to the processor's
    // analyzer FIFO reads 0 dB (the capped level) at 1 kHz, and falls off away from it.
    TEST_F (SpectrumAnalyzerIntakeTest, FullScaleSineThroughTheFifoPeaksAtZeroDbAtOneKilohertz)
    {
        frame();    // the first read arms the processor's feed
        play (0.5, sine (1000.0, 1.0));

        const auto& raw = analysis().rawDb;
        const auto peak = peakBin (raw);
        EXPECT_EQ (raw[(size_t) peak], 0.0f);
        EXPECT_NEAR (binFrequency (peak), 1000.0f, 2.0f * (float) rate / 8190.0f);

        for (const auto f : { 400.0f, 2500.0f })
            EXPECT_LT (raw[(size_t) std::lround (f * 8190.0f / (float) rate)], -60.0f) << f << " Hz";

        // Smoothed and on the display the peak stays at 1 kHz.
        EXPECT_NEAR (binFrequency (peakBin (analysis().targetDb)), 1000.0f, 2.0f * (float) rate / 8190.0f);
        EXPECT_NEAR (binFrequency (peakBin (analysis().displayDb)), 1000.0f, 2.0f * (float) rate / 8190.0f);
    }

    // The processor feeds the detector signal (here the input, through the sidechain EQ's
    // fixed pre-filter and its default bands) while the analyzer reads; the sine shows at
    // its frequency.
    TEST_F (SpectrumAnalyzerIntakeTest, ShowsWhatThePreparedProcessorFeedsWhileItReads)
    {
        processor.prepareToPlay (rate, 480);
        const auto signal = sine (2000.0, 0.25);
        juce::MidiBuffer midi;
        int position = 0;

        for (int i = 0; i < 60; ++i)
        {
            juce::AudioBuffer<float> block (2, 800);

            for (int k = 0; k < 800; ++k)
                block.setSample (0, k, signal (position + k)), block.setSample (1, k, signal (position + k));

            position += 800;
            processor.processBlock (block, midi);
            frame();
        }

        const auto& raw = analysis().rawDb;
        EXPECT_NEAR (binFrequency (peakBin (raw)), 2000.0f, 2.0f * (float) rate / 8190.0f);
        EXPECT_GT (raw[(size_t) peakBin (raw)], -20.0f);
    }

    // The keep-alive: every read re-arms the processor's feed for a quarter second, so an
    // analyzer that stops reading stops the feed 12000 samples (at 48 kHz) later.
    TEST_F (SpectrumAnalyzerIntakeTest, FeedStopsAQuarterSecondAfterTheLastRead)
    {
        processor.prepareToPlay (rate, 480);
        juce::MidiBuffer midi;
        auto fed = 0;
        const auto processAndCount = [&] (int blocks)
        {
            for (int i = 0; i < blocks; ++i)
            {
                juce::AudioBuffer<float> block (2, 480);
                block.clear();
                block.setSample (0, 0, 0.5f);
                const auto before = processor.analyzerFifoWriteIndex.load();
                processor.processBlock (block, midi);
                const auto after = processor.analyzerFifoWriteIndex.load();
                fed += after - before + (after < before ? processor.analyzerFifoCapacity : 0);
            }
        };

        processAndCount (10);
        EXPECT_EQ (fed, 0) << "fed before anything read";

        frame();
        processAndCount (40);     // 0.4 s
        EXPECT_EQ (fed, 12000);

        frame();
        fed = 0;
        processAndCount (10);
        EXPECT_EQ (fed, 4800) << "a new read starts the feed again";
    }

    //==============================================================================
    // A FIFO that holds more than one read drains in one frame; a short read ends the frame's
    // intake.
    TEST_F (SpectrumAnalyzerIntakeTest, DrainsTheFifoInOneFrameUpToTheReadLimit)
    {
        frame();
        push (32767, sine (1000.0, 0.5));
        ASSERT_EQ (waiting(), 32767);
        frame();
        EXPECT_EQ (waiting(), 0);
        EXPECT_EQ (analysis().writeIndex, 32767 % 8192);

        push (100, sine (1000.0, 0.5));
        frame();
        EXPECT_EQ (waiting(), 0);
        EXPECT_EQ (analysis().writeIndex, (32767 + 100) % 8192);
    }

    // At most 30 analyses a second, whatever the frame rate: at 200 frames a second, an
    // analysis every seventh frame.
    TEST_F (SpectrumAnalyzerIntakeTest, AnalysesAtMostEveryThirtiethOfASecond)
    {
        frame();
        auto analyses = 0;

        for (int i = 0; i < 200; ++i)
        {
            push (240, sine (1000.0, 0.5));
            analysis().rawDb[5] = 1.0f;     // a mark that every analysis overwrites
            frame (0.005);

            if (analysis().rawDb[5] != 1.0f)
                ++analyses;
        }

        EXPECT_GE (analyses, 28);
        EXPECT_LE (analyses, 30);
    }

    // Without samples for more than 0.15 s the target falls to the floor at once and the
    // display sinks to it.
    TEST_F (SpectrumAnalyzerIntakeTest, FallsToTheFloorAfterMoreThanAFifthOfASecondOfSilence)
    {
        frame();
        play (0.3, sine (1000.0, 0.5));
        const auto bin = (size_t) peakBin (analysis().targetDb);
        ASSERT_GT (analysis().targetDb[bin], -30.0f);

        frame (0.14);
        EXPECT_GT (analysis().targetDb[bin], -30.0f);
        frame (0.02);
        EXPECT_EQ (analysis().targetDb[bin], -100.0f);
        EXPECT_EQ (analysis().rawDb[bin], -100.0f);
        EXPECT_GT (analysis().displayDb[bin], -100.0f) << "the display sinks, it does not jump";

        for (int i = 0; i < 120; ++i)
            frame();

        EXPECT_EQ (analysis().displayDb[bin], -100.0f);
    }

    // Turning "power" off empties the FIFO once and reads no more; the display sinks to the
    // floor. Turning it on again reads again.
    TEST_F (SpectrumAnalyzerIntakeTest, PowerOffDrainsTheFifoOnceAndStopsReading)
    {
        frame();
        play (0.3, sine (1000.0, 0.5));
        push (5000, sine (1000.0, 0.5));

        setPlain ("power", 0.0f);
        frame();
        EXPECT_EQ (waiting(), 0);
        EXPECT_EQ (analysis().targetDb[171], -100.0f);

        push (3000, sine (1000.0, 0.5));

        for (int i = 0; i < 180; ++i)
            frame();

        EXPECT_EQ (waiting(), 3000) << "read while the power is off";
        EXPECT_TRUE (std::all_of (analysis().displayDb.begin(), analysis().displayDb.end(), [] (float v) { return v == -100.0f; }));

        setPlain ("power", 1.0f);
        frame();
        EXPECT_EQ (waiting(), 0);
    }

    struct FrameDeltaCase
    {
        const char* name;
        double first, second;           ///< frame times after the start
        double expectedShare;           ///< of the way from -100 to 0 dB the second frame moves
    };

    void PrintTo (const FrameDeltaCase& c, std::ostream* os) { *os << c.name; }

    class SpectrumAnalyzerFrameDeltaTest : public AnalyzerFixture, public ::testing::WithParamInterface<FrameDeltaCase>
    {
    };

    // The display follows by 1 - 0.84^(60 dt) per frame, with dt the frame's delta limited
    // to 1 ms .. 0.1 s, and 1/60 s for a first frame or a clock that went back.
    TEST_P (SpectrumAnalyzerFrameDeltaTest, LimitsTheFrameDelta)
    {
        const auto& c = GetParam();
        const auto start = t;

        if (c.first > 0.0)
            analyzer->pullSamples (start + c.first, analyzer->getPlotArea(), analyzer->getDrawingArea());

        std::fill (analysis().targetDb.begin(), analysis().targetDb.end(), 0.0f);
        std::fill (analysis().displayDb.begin(), analysis().displayDb.end(), -100.0f);
        analyzer->pullSamples (start + c.second, analyzer->getPlotArea(), analyzer->getDrawingArea());
        EXPECT_NEAR (analysis().displayDb[300], -100.0f + 100.0f * (float) c.expectedShare, 1.0e-3f);
    }

    INSTANTIATE_TEST_SUITE_P (Deltas, SpectrumAnalyzerFrameDeltaTest, ::testing::Values (
        FrameDeltaCase { "FirstFrame", 0.0, 1.0, 1.0 - std::pow (0.84, 1.0) },
        FrameDeltaCase { "Normal", 1.0, 1.0 + 1.0 / 120.0, 1.0 - std::pow (0.84, 0.5) },
        FrameDeltaCase { "LongPauseCountsAsATenth", 1.0, 1.5, 1.0 - std::pow (0.84, 6.0) },
        FrameDeltaCase { "ShortFrameCountsAsAMillisecond", 1.0, 1.0001, 1.0 - std::pow (0.84, 0.06) },
        FrameDeltaCase { "ClockBackwards", 1.0, 0.5, 1.0 - std::pow (0.84, 1.0) }),
        [] (const ::testing::TestParamInfo<FrameDeltaCase>& p) { return std::string (p.param.name); });

    //==============================================================================
    // A repaint is asked for when a plotted bin moves the line by 0.15 pixel or more, or
    // lands on the floor; a quiet spectrum asks for none.
    TEST_F (SpectrumAnalyzerIntakeTest, AsksForARepaintOnlyForMovesOfAFractionOfAPixel)
    {
        frame();
        const auto& points = Access::binPoints (*analyzer);
        ASSERT_FALSE (points.empty());
        const auto bin = (size_t) points[points.size() / 2].first;
        const auto threshold = 15.000001f / (0.9f * analyzer->getDrawingArea().getHeight());

        for (int i = 0; i < 5; ++i)
            EXPECT_FALSE (frame()) << "a silent spectrum repaints";

        // A display step just below the threshold, then one at it (0.16 of the target's
        // distance per 1/60 s frame).
        analysis().paintedDb[bin] = analysis().displayDb[bin] = -50.0f;
        analysis().targetDb[bin] = -50.0f + 0.9f * threshold / 0.16f;
        EXPECT_FALSE (frame());
        analysis().targetDb[bin] = -50.0f + 1.1f * threshold / 0.16f;
        EXPECT_TRUE (frame());
        EXPECT_EQ (analysis().paintedDb[bin], analysis().displayDb[bin]);

        // Landing on the floor repaints however small the step.
        analysis().paintedDb[bin] = analysis().displayDb[bin] = -99.91f;
        analysis().targetDb[bin] = -100.0f;
        EXPECT_TRUE (frame());
    }

    // The plotted bins follow the plot rectangle and the sample rate: below 20 Hz only the
    // first, then at least 1.25 pixels apart, and the last bin always.
    TEST_F (SpectrumAnalyzerIntakeTest, PlotsBinsAtLeastAPixelAndAQuarterApart)
    {
        frame();
        const auto& points = Access::binPoints (*analyzer);
        ASSERT_GT (points.size(), 100u);
        EXPECT_EQ (points.front().first, 0);
        EXPECT_EQ (points.back().first, 4095);
        EXPECT_FLOAT_EQ (points.front().second, analyzer->getPlotArea().getX());
        EXPECT_GT (points[1].first, 3) << "bins below 20 Hz are left out";

        for (size_t i = 1; i + 1 < points.size(); ++i)
            ASSERT_GE (points[i].second - points[i - 1].second, 1.25f);

        const auto before = points.size();
        analyzer->setSize (1542, 626);
        frame();
        EXPECT_GT (Access::binPoints (*analyzer).size(), before);

        processor.setRateAndBufferSizeDetails (0.0, 512);
        frame();
        EXPECT_TRUE (Access::binPoints (*analyzer).empty());
    }
}
