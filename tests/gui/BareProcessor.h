#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Just enough of a processor to own a parameter state whose tree holds the editor's
    view properties; for controls that keep such a property (the meter's zoom). */
struct BareProcessor : juce::AudioProcessor
{
    using juce::AudioProcessor::processBlock;

    const juce::String getName() const override { return "bare"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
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

/** A bare processor with its parameter state (one parameter, the tree type "Parameters"). */
struct BareParameterState
{
    BareProcessor processor;
    juce::AudioProcessorValueTreeState state { processor, nullptr, "Parameters",
                                               { std::make_unique<juce::AudioParameterFloat> (
                                                   juce::ParameterID { "gain", 1 }, "Gain", -24.0f, 24.0f, 0.0f) } };
};
