// The sidechain-EQ detail panel that the analyzer's point selection opens beside the point.

#include "EqDetailPanelPlacement.h"
#include "NewProjectAudioProcessorEditor.h"

#include "dsp/dynamics/SidechainEqOrder.h"
#include "processor/NewProjectAudioProcessor.h"

void NewProjectAudioProcessorEditor::showEqDetailPanel (int band, juce::Point<float> anchor)
{
    if (band <= 0 || ! sidechainPanelOpen || spectrumAnalyzer == nullptr)
    {
        eqDetailBand = -1;
        return;
    }

    EqDetailPanelPlacement placement;
    placement.editorWidth = getWidth();
    placement.editorHeight = getHeight();
    placement.analyzerBounds = spectrumAnalyzer->getBounds();
    placement.anchor = anchor;
    placement.harmonicPeak = (int) getParameterValue ("scEq" + juce::String (band) + "_type", 0.0f) == sidechainEqHarmonicPeak;

    eqDetailBounds = placement.compute();
    eqDetailBand = band;
}
