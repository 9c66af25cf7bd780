// What the multiband view takes from the spectrum analyzer: the bounds its plot is
// aligned with, and the spectrum drawn under the bands.

#include "VelmorMultibandView.h"

#include "FrequencyAnalyzer.h"

juce::Rectangle<float> VelmorMultibandView::getAnalyzerBounds() const
{
    auto* parent = getParentComponent();
    auto* analyzerParent = analyzer.getParentComponent();

    if (parent != nullptr && analyzerParent != nullptr && analyzerParent != parent)
        return parent->getLocalArea (analyzerParent, analyzer.getBounds()).toFloat();

    return analyzer.getBounds().toFloat();
}

void VelmorMultibandView::paintSpectrum (juce::Graphics& g, juce::Rectangle<float> plot)
{
    analyzer.drawSpectrum (g, plot, plot);
}
