#pragma once

#include "presets/VelmorGraphicsSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

class NewProjectAudioProcessor;

/** The plug-in's editor window. Sized from the processor's stored editor size; the
    height follows the width. Message thread only. */
class NewProjectAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit NewProjectAudioProcessorEditor (NewProjectAudioProcessor& processor);
    ~NewProjectAudioProcessorEditor() override;

    /** Takes over graphics settings (look, frame pacing, size) pushed in by the
        preferences or the options panel. */
    void applyGraphicsSettings (const VelmorGraphicsSettings& settings);

    const VelmorGraphicsSettings& getGraphicsSettings() const noexcept { return graphicsSettings; }

    void paint (juce::Graphics& g) override;

private:
    NewProjectAudioProcessor& processorRef;
    VelmorGraphicsSettings graphicsSettings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewProjectAudioProcessorEditor)
};
