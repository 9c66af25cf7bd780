#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace GuiTest
{
    /** A processor that only holds parameters, so controls can be bound to real
        juce::AudioProcessorParameter objects as the editor binds them. */
    class ParameterProcessor : public juce::AudioProcessor
    {
    public:
        ParameterProcessor();

        /** A continuous float parameter 0..1 ("drive") and the ratio parameter's range
            (1..25, skewed, 0.0001 steps). */
        juce::AudioParameterFloat* drive = nullptr;
        juce::AudioParameterFloat* ratio = nullptr;

        const juce::String getName() const override { return "ParameterProcessor"; }
        void prepareToPlay (double, int) override {}
        void releaseResources() override {}
        using juce::AudioProcessor::processBlock;
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        double getTailLengthSeconds() const override { return 0.0; }
        bool acceptsMidi() const override { return false; }
        bool producesMidi() const override { return false; }
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        bool hasEditor() const override { return false; }
        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram (int) override {}
        const juce::String getProgramName (int) override { return {}; }
        void changeProgramName (int, const juce::String&) override {}
        void getStateInformation (juce::MemoryBlock&) override {}
        void setStateInformation (const void*, int) override {}
    };

    /** What a host hears from a processor: gesture starts and ends and value changes, in
        order. */
    class HostGestureRecorder : public juce::AudioProcessorListener
    {
    public:
        enum class Kind
        {
            begin,
            value,
            end
        };

        struct Event
        {
            Kind kind;
            int parameterIndex;
            float value;
        };

        explicit HostGestureRecorder (juce::AudioProcessor& processorToWatch);
        ~HostGestureRecorder() override;

        int count (Kind kind) const;
        bool isGestureOpen() const { return count (Kind::begin) > count (Kind::end); }

        /** The events as text, e.g. "begin value value end". */
        juce::String describe() const;

        std::vector<Event> events;

        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override;
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;

    private:
        juce::AudioProcessor& processor;
    };
}
