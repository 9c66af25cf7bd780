#pragma once

#include "gui/views/FrequencyAnalyzer.h"

#include <functional>

/** The analyzer's insides for tests: its spectrum, its clock, its frame step without the
    showing check, its plotted bins and its EQ curve. Message thread. */
struct SpectrumAnalyzerTestAccess
{
    static SpectrumAnalysis& analysis (SpectrumAnalyzer& a) { return a.analysis; }
    static SidechainEqCurve& curve (SpectrumAnalyzer& a) { return a.curve; }
    static const std::vector<std::pair<int, float>>& binPoints (const SpectrumAnalyzer& a) { return a.binPoints; }
    static bool hasNewData (const SpectrumAnalyzer& a) { return a.hasNewData; }

    /** The clock of the drag throttling, in milliseconds. */
    static void setClock (SpectrumAnalyzer& a, std::function<double()> milliseconds) { a.millisecondsNow = std::move (milliseconds); }

    /** SpectrumAnalyzer::update as if the analyzer were showing. */
    static void refresh (SpectrumAnalyzer& a, double frameTime) { a.refresh (frameTime); }

    static juce::Rectangle<float> powerButton (const SpectrumAnalyzer& a) { return a.powerButtonArea(); }
    static juce::Rectangle<float> listenButton (const SpectrumAnalyzer& a) { return a.listenButtonArea(); }
};
