#pragma once

#include "FrequencyAnalyzerTestAccess.h"

#include "gui/HostEventLog.h"
#include "processor/NewProjectAudioProcessor.h"
#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

/** A processor at 48 kHz that has not been prepared (its analyzer FIFO works without it),
    what the host hears from it, and a spectrum analyzer at its place in a 940-wide editor
    (771 x 313 in a 940 x 698 parent), on a frame clock and a millisecond clock that only
    the test moves. */
class AnalyzerFixture : public ::testing::Test
{
protected:
    using Access = SpectrumAnalyzerTestAccess;
    using Kind = GuiTest::HostGestureRecorder::Kind;
    static constexpr double rate = 48000.0;

    AnalyzerFixture()
    {
        processor.setRateAndBufferSizeDetails (rate, 512);
        processor.resetAnalyzerFifo();
        parent.setSize (940, 698);
        analyzer = std::make_unique<SpectrumAnalyzer> (processor);
        parent.addAndMakeVisible (*analyzer);
        analyzer->setBounds (148, 396, 771, 313);
        Access::setClock (*analyzer, [this] { return nowMs; });
        host.events.clear();
    }

    SpectrumAnalysis& analysis() { return Access::analysis (*analyzer); }

    /** One frame of pullSamples dt seconds after the last, on the analyzer's own areas. */
    bool frame (double dt = 1.0 / 60.0)
    {
        t += dt;
        return analyzer->pullSamples (t, analyzer->getPlotArea(), analyzer->getDrawingArea());
    }

    /** Hands n samples of generator (sample index from the start of the signal) to the FIFO,
        as the audio thread does. */
    void push (int n, const std::function<float (int)>& generator)
    {
        juce::AudioBuffer<float> block (2, n);

        for (int i = 0; i < n; ++i)
            block.setSample (0, i, generator (pushed + i)), block.setSample (1, i, generator (pushed + i));

        processor.pushAnalyzerSamples (block, n);
        pushed += n;
    }

    /** Frames of 1/60 s, each after the 800 samples that arrive meanwhile. */
    void play (double seconds, const std::function<float (int)>& generator)
    {
        for (int i = 0; i < (int) std::lround (seconds * 60.0); ++i)
        {
            push (800, generator);
            frame();
        }
    }

    static std::function<float (int)> sine (double frequency, double amplitude)
    {
        return [=] (int i) { return (float) (amplitude * std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate)); };
    }

    /** The samples waiting in the FIFO. */
    int waiting() const
    {
        const int w = processor.analyzerFifoWriteIndex.load(), r = processor.analyzerFifoReadIndex.load();
        return w - r + (w < r ? processor.analyzerFifoCapacity : 0);
    }

    juce::String gestures() { return HostEventLog::gestures (processor, host); }

    void setPlain (const juce::String& id, float value)
    {
        auto* p = processor.parameters.getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    float plain (const juce::String& id)
    {
        auto* p = processor.parameters.getParameter (id);
        return p != nullptr ? p->convertFrom0to1 (p->getValue()) : -1.0f;
    }

    NewProjectAudioProcessor processor;
    GuiTest::HostGestureRecorder host { processor };
    juce::Component parent;
    std::unique_ptr<SpectrumAnalyzer> analyzer;
    double t = 100.0;
    double nowMs = 1000.0;
    int pushed = 0;
};
