#include "NewProjectAudioProcessorEditor.h"

#include "processor/NewProjectAudioProcessor.h"

namespace
{
    constexpr double closedPanelRatio = 0.432;
}

NewProjectAudioProcessorEditor::NewProjectAudioProcessorEditor (NewProjectAudioProcessor& owner)
    : juce::AudioProcessorEditor (owner), processorRef (owner)
{
    graphicsSettings = processorRef.graphicsSettings;
    setResizable (true, true);
    setResizeLimits (500, juce::roundToInt (500 * closedPanelRatio), 6400, juce::roundToInt (6400 * closedPanelRatio));
    setSize (juce::jlimit (500, 6400, processorRef.editorWidth), juce::jmax (1, processorRef.editorHeight));
}

NewProjectAudioProcessorEditor::~NewProjectAudioProcessorEditor()
{
    processorRef.soloBand.store (-1);
    processorRef.sidechainListen.store (false);
}

void NewProjectAudioProcessorEditor::applyGraphicsSettings (const VelmorGraphicsSettings& settings)
{
    graphicsSettings = settings;
    graphicsSettings.contrast = juce::jlimit (0.6f, 1.4f, settings.contrast);
    graphicsSettings.knobValuesMode = juce::jlimit (0, 2, settings.knobValuesMode);

    const auto width = juce::jlimit (500, 6400, settings.editorWidth);

    if (getWidth() > 0 && getWidth() != width)
        setSize (width, juce::roundToInt (width * closedPanelRatio));

    repaint();
}

void NewProjectAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff16181c));
    g.setColour (juce::Colours::white.withAlpha (0.6f));
    g.setFont (juce::Font (18.0f));
    g.drawFittedText ("Velmor", getLocalBounds(), juce::Justification::centred, 1);
}
