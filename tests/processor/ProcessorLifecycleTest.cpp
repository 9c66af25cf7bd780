/*
 * Exercises the processor apart from audio rendering: the bus layouts it accepts, its fixed
 * answers to a host, how quality and graphics settings reach it, and when the host hears of a new
 * latency. A table of layouts drives one parameterised test; the others build their own processor
 * and register GestureCounter where the number of host notifications matters. The preferences
 * object is shared, so a test either restores the value it wrote or compares listener counts with
 * one taken beforehand. Latency updates are run by calling handleAsyncUpdate directly, except
 * where the pending update is itself under test.
 */
#include "ProcessorTestSupport.h"

#include "processor/NewProjectAudioProcessor.h"
#include "gui/editor/NewProjectAudioProcessorEditor.h"

#include <gtest/gtest.h>

namespace
{
    using Set = juce::AudioChannelSet;

    // An empty list means that side has no bus at all, which differs from a list holding a
    // disabled set: that is a bus with no channels.
    struct LayoutCase
    {
        const char* name;
        std::vector<Set> inputs;
        std::vector<Set> outputs;
        bool accepted;
    };

    class BusLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

    void printBuses (const std::vector<Set>& buses, std::ostream& os)
    {
        if (buses.empty())
            os << "no bus";

        for (size_t i = 0; i < buses.size(); ++i)
            os << (i == 0 ? "" : " + ") << (buses[i].isDisabled() ? juce::String ("disabled") : buses[i].getDescription());
    }

    // GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
    // LayoutCase; otherwise a failure prints the raw bytes of the case.
    void PrintTo (const LayoutCase& c, std::ostream* os)
    {
        *os << c.name << " {in ";
        printBuses (c.inputs, *os);
        *os << ", out ";
        printBuses (c.outputs, *os);
        *os << ", " << (c.accepted ? "accepted" : "refused") << "}";
    }

    TEST_P (BusLayoutTest, AcceptsOnlyMatchingMainBusesAndASmallSidechain)
    {
        const auto& c = GetParam();
        NewProjectAudioProcessor processor;
        juce::AudioProcessor::BusesLayout layout;

        // The order of the sets decides their role: input 0 is the main bus and input 1 the
        // sidechain.
        for (const auto& set : c.inputs)
            layout.inputBuses.add (set);

        for (const auto& set : c.outputs)
            layout.outputBuses.add (set);

        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.accepted);
    }

    // Accepted rows have the same mono or stereo set on both main buses and a sidechain that is
    // absent, disabled, mono or stereo. The lambda turns the row name into the test name, so names
    // must be unique and free of spaces and punctuation.
    INSTANTIATE_TEST_SUITE_P (Cases, BusLayoutTest, ::testing::Values (
        LayoutCase { "StereoStereoDisabledSidechain", { Set::stereo(), Set::disabled() }, { Set::stereo() }, true },
        LayoutCase { "StereoStereoMonoSidechain", { Set::stereo(), Set::mono() }, { Set::stereo() }, true },
        LayoutCase { "StereoStereoStereoSidechain", { Set::stereo(), Set::stereo() }, { Set::stereo() }, true },
        LayoutCase { "MonoMonoNoSidechainBus", { Set::mono() }, { Set::mono() }, true },
        LayoutCase { "MonoMainStereoOutput", { Set::mono(), Set::stereo() }, { Set::stereo() }, false },
        LayoutCase { "TwoOutputBuses", { Set::stereo() }, { Set::stereo(), Set::stereo() }, false },
        LayoutCase { "SurroundSidechain", { Set::stereo(), Set::create5point1() }, { Set::stereo() }, false },
        LayoutCase { "SurroundMain", { Set::create5point1() }, { Set::create5point1() }, false },
        LayoutCase { "NoInputBus", {}, { Set::stereo() }, false },
        LayoutCase { "ThreeInputBuses", { Set::stereo(), Set::stereo(), Set::stereo() }, { Set::stereo() }, false }),
        [] (const auto& paramInfo) { return std::string (paramInfo.param.name); });

    TEST (ProcessorObject, BusesNameAndFixedAnswers)
    {
        NewProjectAudioProcessor processor;
        EXPECT_EQ (processor.getName(), juce::String ("Vantoril Velmor"));
        // Asserted, not expected, because the lines below dereference the bus at index 1, and
        // getBus returns null for an index out of range.
        ASSERT_EQ (processor.getBusCount (true), 2);
        EXPECT_EQ (processor.getBus (true, 0)->getName(), juce::String ("Input"));
        EXPECT_EQ (processor.getBus (true, 1)->getName(), juce::String ("Sidechain"));
        EXPECT_FALSE (processor.getBus (true, 1)->isEnabled());
        EXPECT_EQ (processor.getBus (false, 0)->getName(), juce::String ("Output"));
        EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
        EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
        EXPECT_EQ (processor.getNumPrograms(), 1);
        EXPECT_FALSE (processor.acceptsMidi());
        EXPECT_TRUE (processor.hasEditor());
    }

    //==============================================================================
    class GestureCounter : public juce::AudioProcessorListener
    {
    public:
        int begins = 0, ends = 0, changes = 0, latencyChanges = 0;

        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            // The host callback also fires for other kinds of change, so only those flagged as
            // latency changes count.
            if (details.latencyChanged)
                ++latencyChanges;
        }
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begins; }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ends; }
    };

    float quality (NewProjectAudioProcessor& p)
    {
        auto* parameter = p.parameters.getParameter ("oversampling");
        // getValue is normalised to 0..1; converting it back gives the quality step itself, such
        // as 3.0, which tests can compare directly.
        return parameter->convertFrom0to1 (parameter->getValue());
    }

    TEST (ProcessorObject, ApplyDefaultQualityClampsAndSendsOneGesture)
    {
        NewProjectAudioProcessor processor;
        GestureCounter counter;
        processor.addListener (&counter);

        // Each row must differ from the quality left by the row before, since an unchanged quality
        // sends no gesture: 7 clamps to 3, -2 to 0, and 2 stays 2. The first row likewise needs a
        // starting quality other than 3.
        const std::pair<int, float> cases[] { { 7, 3.0f }, { -2, 0.0f }, { 2, 2.0f } };

        for (const auto& [input, expected] : cases)
        {
            const auto before = counter.begins;
            processor.applyDefaultQuality (input);
            EXPECT_EQ (quality (processor), expected) << input;
            EXPECT_EQ (counter.begins, before + 1) << input;
            EXPECT_EQ (counter.ends, counter.begins);
        }

        processor.applyDefaultQuality (2);
        EXPECT_EQ (counter.begins, 3) << "the current quality sends no gesture";

        processor.defaultQualityChanged (0);
        EXPECT_EQ (quality (processor), 0.0f);
        // The counter is destroyed before the processor, so it has to be unregistered while both
        // still exist.
        processor.removeListener (&counter);
    }

    TEST (ProcessorObject, StartsWithTheDefaultQualityPreferenceWithoutTellingTheHost)
    {
        auto preferences = VelmorPreferences::getSharedInstance();
        const auto previous = preferences->defaultQuality;
        // Written straight to the field, with no notification, so the new processor can only pick
        // it up while it is constructed.
        preferences->defaultQuality = 3;

        NewProjectAudioProcessor processor;
        EXPECT_EQ (quality (processor), 3.0f);
        EXPECT_EQ (processor.parameters.getRawParameterValue ("oversampling")->load(), 3.0f)
            << "the value the audio thread and the editor read";

        // Reached even after a failed check, because EXPECT does not leave the test; later tests
        // see the old value again.
        preferences->defaultQuality = previous;
    }

    TEST (ProcessorObject, GraphicsSettingsAreClampedAndStored)
    {
        NewProjectAudioProcessor processor;

        struct Case { int width, height, storedWidth, storedHeight; };
        // Width is held to 500..6400, so 100 becomes 500 and 9000 becomes 6400. Height has a floor
        // of 1 and passes 50 and 3000 unchanged.
        const Case cases[] { { 100, 50, 500, 50 }, { 9000, 3000, 6400, 3000 }, { 800, 0, 800, 1 } };

        for (const auto& c : cases)
        {
            VelmorGraphicsSettings settings;
            settings.brightness = 0.8f;
            settings.editorWidth = c.width;
            settings.editorHeight = c.height;
            processor.graphicsSettingsChanged (settings);
            EXPECT_EQ (processor.editorWidth, c.storedWidth);
            EXPECT_EQ (processor.editorHeight, c.storedHeight);
            EXPECT_EQ (processor.graphicsSettings.brightness, 0.8f);
        }
    }

    TEST (ProcessorObject, GraphicsSettingsReachTheOpenEditor)
    {
        NewProjectAudioProcessor processor;
        // The caller owns the editor. Declared after the processor, it is also destroyed first if
        // an assertion ends the test early.
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        auto* ours = dynamic_cast<NewProjectAudioProcessorEditor*> (editor.get());
        ASSERT_NE (ours, nullptr);
        EXPECT_EQ (editor->getWidth(), processor.editorWidth);

        VelmorGraphicsSettings settings;
        settings.contrast = 1.2f;
        settings.editorWidth = 1200;
        processor.graphicsSettingsChanged (settings);

        EXPECT_EQ (ours->getGraphicsSettings().contrast, 1.2f);
        EXPECT_EQ (editor->getWidth(), 1200);

        // Both are set away from their resting values so that the checks after closing can show
        // they were reset.
        processor.soloBand = 2;
        processor.sidechainListen = true;
        // Must come before the editor is destroyed: the processor has to drop its active editor
        // while the pointer is still valid.
        processor.editorBeingDeleted (editor.get());
        editor.reset();
        EXPECT_EQ (processor.soloBand.load(), -1);
        EXPECT_FALSE (processor.sidechainListen.load());
    }

    TEST (ProcessorObject, OnlyMainInstancesListenToThePreferences)
    {
        auto preferences = VelmorPreferences::getSharedInstance();
        const auto before = preferences->listeners.size();

        {
            NewProjectAudioProcessor child (true);
            EXPECT_EQ (preferences->listeners.size(), before);
            NewProjectAudioProcessor main;
            EXPECT_EQ (preferences->listeners.size(), before + 1);
            // 9 is above the range, so the listening instance ends at 3, while the child, which is
            // not registered, stays at 1.
            preferences->notifyDefaultQualityChanged (9);
            EXPECT_EQ (quality (main), 3.0f);
            EXPECT_EQ (quality (child), 1.0f);
        }

        EXPECT_EQ (preferences->listeners.size(), before);
    }

    //==============================================================================
    TEST (LatencyReport, ReportsAChangedLatencyToTheHost)
    {
        NewProjectAudioProcessor processor;
        GestureCounter counter;
        processor.addListener (&counter);

        processor.reportedLatency = 328;
        processor.handleAsyncUpdate();
        EXPECT_EQ (processor.getLatencySamples(), 328);
        EXPECT_EQ (counter.latencyChanges, 1);

        // The latency is already 328, so this second run must leave the count at 1.
        processor.handleAsyncUpdate();
        EXPECT_EQ (counter.latencyChanges, 1) << "an unchanged latency is not reported again";
        processor.removeListener (&counter);
    }

    TEST (LatencyReport, AnUpdateDroppedDuringALayoutEditIsRearmedWhenTheEditCloses)
    {
        NewProjectAudioProcessor processor;
        processor.reportedLatency = 136;

        {
            // The inner block matters: the scope's destructor closes the edit, and that is what
            // arms the update again, as 136 still differs from the processor's 0.
            BandLayoutEditScope scope (processor);
            ASSERT_TRUE (scope.isOpen());
            processor.handleAsyncUpdate();
            EXPECT_EQ (processor.getLatencySamples(), 0) << "skipped while the edit is open";
        }

        // Checked before the update is allowed to run, which would clear the pending state and
        // bring the latency to 136.
        EXPECT_TRUE (processor.isUpdatePending());
        EXPECT_TRUE (processor_test::reportsSettle (processor));
        EXPECT_EQ (processor.getLatencySamples(), 136);
    }

    TEST (LatencyReport, ClosingAnEditWithAnUpToDateLatencyTriggersNothing)
    {
        NewProjectAudioProcessor processor;
        {
            BandLayoutEditScope scope (processor);
        }
        EXPECT_FALSE (processor.isUpdatePending());
    }
}
