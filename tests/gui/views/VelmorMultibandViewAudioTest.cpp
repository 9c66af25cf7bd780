#include "MultibandViewFixture.h"

#include "processor/MultibandTestSupport.h"
#include "support/TestWaits.h"

#include <atomic>
#include <thread>

namespace
{
    using namespace multiband_test;

    /** Every latency the host is told, in order. */
    struct LatencyWatch : juce::AudioProcessorListener
    {
        explicit LatencyWatch (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
        ~LatencyWatch() override { processor.removeListener (this); }

        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            if (details.latencyChanged)
                reported.push_back (processor.getLatencySamples());
        }

        juce::AudioProcessor& processor;
        std::vector<int> reported;
    };

    struct PhaseCase
    {
        const char* name;
        bool minimumPhase;
    };

    void PrintTo (const PhaseCase& c, std::ostream* os) { *os << c.name; }

    /** The view over a prepared processor whose blocks run on an audio thread of their
        own, about one per 10 ms, while the test (the message thread) edits with the mouse.
        The test hands the audio thread its blocks, so on a slow or loaded machine both
        sides slow down together and each edit still falls between the same blocks. */
    class ViewWhileAudioRuns : public MultibandViewFixture, public ::testing::WithParamInterface<PhaseCase>
    {
    public:
        void SetUp() override
        {
            MultibandViewFixture::SetUp();
            setEdges ({});
            setAllBandsNeutral (processor);
            setPhase (processor, GetParam().minimumPhase);
            prepare (processor);
            ASSERT_TRUE (settle (processor));
            GuiTest::pumpMessages (50);
            view->update();
        }

        void TearDown() override
        {
            stopAudio();
            MultibandViewFixture::TearDown();
        }

        void startAudio (int blocks)
        {
            input = makeSignal (blocks * hostBlock, threeTones);
            output = input;
            audio = std::thread ([this, blocks]
            {
                juce::MidiBuffer midi;

                for (int block = 0; block < blocks && ! stopping.load(); ++block)
                {
                    while (block >= blocksGranted.load() && ! stopping.load())
                        std::this_thread::sleep_for (std::chrono::microseconds (100));

                    if (stopping.load())
                        break;

                    std::this_thread::sleep_for (std::chrono::milliseconds (10));   // the host's pace, roughly
                    juce::AudioBuffer<float> blockView (output.getArrayOfWritePointers(), 2, block * hostBlock, hostBlock);
                    processor.processBlock (blockView, midi);
                    blocksDone.store (block + 1);
                }
            });
        }

        void stopAudio()
        {
            if (audio.joinable())
            {
                stopping = true;
                audio.join();
            }
        }

        /** Lets the audio thread run up to that many blocks. */
        void grantBlocks (int block) { blocksGranted.store (std::max (blocksGranted.load(), block)); }

        /** Lets the audio thread run up to that many blocks and runs the message loop until
            it has done them. */
        void waitForBlock (int block)
        {
            grantBlocks (block);
            ASSERT_TRUE (testwait::pumpUntil ([&] { return blocksDone.load() >= block; }, std::chrono::seconds (30)))
                << "the audio thread did " << blocksDone.load() << " of " << block << " blocks";
        }

        /** One step of a drag per block. */
        void dragAlongBlocks (juce::Point<float> from, float dx, int steps)
        {
            press (from);

            for (int i = 1; i <= steps; ++i)
            {
                waitForBlock (blocksDone.load() + 1);
                dragTo (from.translated (dx * (float) i / (float) steps, 0.0f));
            }

            release (from.translated (dx, 0.0f));
        }

        juce::AudioBuffer<float> input, output;
        std::thread audio;
        std::atomic<int> blocksDone { 0 }, blocksGranted { 0 };
        std::atomic<bool> stopping { false };
    };

    // The layout edited with the mouse while the audio plays: a split, crossover and band
    // drags, solo, power, a removal and the remaining band extended to the top. None of it
    // clicks: after the high-pass that keeps only what a jump would add, the output stays
    // below -70 dBFS. With the linear-phase crossover the first crossover edge adds its
    // latency and the last one's going takes it away again, and the host is told both.
    TEST_P (ViewWhileAudioRuns, EditsStayUnderTheClickBoundAndReportTheLatency)
    {
        LatencyWatch latency (processor);
        const auto before = processor.getLatencySamples();
        const auto crossover = GetParam().minimumPhase ? 0 : (int) std::ceil (0.06 * rate);
        const auto blocksPerStep = 15;
        std::vector<std::function<void()>> edits {
            [&] { click (addZone (632.0f)); },
            [&] { setPlainValue (processor, bandParameterId (1, "gain"), -9.0f); },
            [&] { dragAlongBlocks (view->linkedGripBounds (1).getCentre(), 40.0f, 10); },
            [&] { dragAlongBlocks (bandBody (1), -30.0f, 10); },
            [&] { clickButton (0, 2); },
            [&] { clickButton (0, 2); },
            [&] { clickButton (1, 0); },
            [&] { clickButton (1, 0); },
            [&] { click (bandBody (1), juce::ModifierKeys::rightButtonModifier); },
            [&] { doubleClick (view->edgeGripBounds (1).getCentre()); },
        };

        const auto totalBlocks = (int) edits.size() * blocksPerStep + 40;
        startAudio (totalBlocks);

        for (size_t step = 0; step < edits.size(); ++step)
        {
            waitForBlock ((int) step * blocksPerStep + 20);
            view->update();
            edits[step]();

            if (step == 0)
            {
                // The add runs from the message loop while the audio goes on.
                grantBlocks (blocksPerStep + 20);
                ASSERT_TRUE (testwait::pumpUntil ([&] { return processor.getBandCount() == 2; })) << "split";
            }
        }

        waitForBlock (totalBlocks);
        stopAudio();
        EXPECT_TRUE (reportsSettle (processor)) << "the last latency report";

        EXPECT_EQ (layout(), "20-20000") << "removed again and extended to the top";
        EXPECT_FALSE (host.isGestureOpen());

        const auto inputLevel = clickLevelDb (input, 2400);
        const auto outputLevel = clickLevelDb (output, before + 2400);
        std::cout << "above 12 kHz: input " << inputLevel << " dBFS, output " << outputLevel << " dBFS\n";
        EXPECT_LT (inputLevel, -120.0);
        EXPECT_LT (outputLevel, -70.0);

        if (crossover > 0)
            EXPECT_EQ (latency.reported, (std::vector<int> { before + crossover, before }));
        else
            EXPECT_TRUE (latency.reported.empty());

        EXPECT_EQ (processor.getLatencySamples(), before);
    }

    INSTANTIATE_TEST_SUITE_P (Phases, ViewWhileAudioRuns,
                              ::testing::Values (PhaseCase { "LinearPhase", false }, PhaseCase { "MinimumPhase", true }),
                              [] (const ::testing::TestParamInfo<PhaseCase>& p) { return std::string (p.param.name); });
}
