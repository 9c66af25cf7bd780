/*
 * Provides a processor with two real parameters and a listener that logs what a host would be told
 * about them. Changes and gestures on a parameter reach the recorder through the processor's
 * listener calls and are appended to one list in order of arrival. The counts and the text form
 * are worked out from that list on demand.
 */
#include "HostGestureRecorder.h"

namespace GuiTest
{
    ParameterProcessor::ParameterProcessor()
    {
        auto driveParameter = std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "drive", 1 }, "Drive",
                                                                           juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f);
        // The skew of 0.23 gives low ratios most of the travel: the middle position is 1 + 24 x
        // 0.5^(1 / 0.23), about 2.18.
        auto ratioParameter = std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "ratio", 1 }, "Ratio",
                                                                           juce::NormalisableRange<float> (1.0f, 25.0f, 0.0001f, 0.23f), 4.0f);
        // The plain pointers are taken before release empties the owners. The processor then owns
        // the parameters, with drive at index 0 and ratio at index 1.
        drive = driveParameter.get();
        ratio = ratioParameter.get();
        addParameter (driveParameter.release());
        addParameter (ratioParameter.release());
    }

    HostGestureRecorder::HostGestureRecorder (juce::AudioProcessor& processorToWatch)
        : processor (processorToWatch)
    {
        processor.addListener (this);
    }

    HostGestureRecorder::~HostGestureRecorder()
    {
        // Without this the processor would call a destroyed listener. The processor must therefore
        // outlive the recorder.
        processor.removeListener (this);
    }

    int HostGestureRecorder::count (Kind kind) const
    {
        // Counts over all parameters together, so isGestureOpen does not tell which one is being
        // held.
        return (int) std::count_if (events.begin(), events.end(), [kind] (const Event& e) { return e.kind == kind; });
    }

    juce::String HostGestureRecorder::describe() const
    {
        juce::StringArray words;
        for (const auto& e : events)
            words.add (e.kind == Kind::begin ? "begin" : (e.kind == Kind::end ? "end" : "value"));
        return words.joinIntoString (" ");
    }

    void HostGestureRecorder::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue)
    {
        // The value is the normalised 0 to 1 one, not the parameter's own unit.
        events.push_back ({ Kind::value, index, newValue });
    }

    void HostGestureRecorder::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
    {
        events.push_back ({ Kind::begin, index, 0.0f });
    }

    void HostGestureRecorder::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
    {
        events.push_back ({ Kind::end, index, 0.0f });
    }
}
