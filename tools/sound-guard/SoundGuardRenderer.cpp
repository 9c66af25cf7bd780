/*
 * Renders one case on a fresh processor: it sets the layout and parameters, prepares, settles on
 * silence, then runs the demo through in blocks and cuts out the compared window. The latency is
 * read once after the crossover design has arrived, and the settling time, the render length and
 * the window's position all derive from it.
 */
#include "SoundGuardRenderer.h"

#include "DemoSignal.h"
#include "processor/NewProjectAudioProcessor.h"

#include <chrono>
#include <stdexcept>
#include <thread>

namespace
{
    using namespace SoundGuardRenderer;

    // Generated on the first call and then shared by every render, so callers must copy from it
    // and not process it in place.
    const juce::AudioBuffer<float>& getDemo()
    {
        static const auto demo = DemoSignal::generate (sampleRate).samples;
        return demo;
    }

    void processSilence (NewProjectAudioProcessor& processor, juce::AudioBuffer<float>& block, int blocks)
    {
        juce::MidiBuffer midi;

        for (int i = 0; i < blocks; ++i)
        {
            // processBlock writes its output into the same buffer, so the block is cleared before
            // every call.
            block.clear();
            processor.processBlock (block, midi);
        }
    }

    /** Waits until the linear-phase crossover's worker has finished a design (true) or 10 s
        have passed (false). */
    bool waitForCrossoverDesign (const NewProjectAudioProcessor& processor)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);

        // A count of zero keeps the wait going even if no design is running yet.
        while (processor.linearPhaseCrossover.getDesignCount() == 0 || processor.linearPhaseCrossover.isDesigning())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;

            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        return true;
    }
}

juce::AudioBuffer<float> SoundGuardRenderer::render (const SoundGuardCase& c,
                                                     const std::function<void (NewProjectAudioProcessor&)>& adjust)
{
    NewProjectAudioProcessor processor;

    auto layout = processor.getBusesLayout();
    // Bus 0, the main input, keeps its layout; every further input bus is switched off.
    for (int bus = 1; bus < layout.inputBuses.size(); ++bus)
        layout.inputBuses.getReference (bus) = juce::AudioChannelSet::disabled();

    if (! processor.setBusesLayout (layout))
        throw std::runtime_error ("the processor does not accept stereo in and out without a sidechain");

    c.apply (processor);

    if (adjust)
        adjust (processor);

    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    const juce::ScopedNoDenormals noDenormals;
    juce::AudioBuffer<float> block (2, blockSize);

    // The first block publishes the crossover's design request; the design is adopted in
    // the second. Then enough silence for the warm-up fade-in and the layout fade.
    processSilence (processor, block, 1);

    if (processor.isCrossoverStartPending() && ! waitForCrossoverDesign (processor))
        throw std::runtime_error ("the linear-phase crossover's design did not arrive within 10 s");

    const auto latency = processor.getLatencySamples();
    // The extra block makes up for the integer division. With no latency, 9600 / 512 gives 18,
    // plus 1 is 19 blocks or 9728 samples, just over 0.2 s.
    processSilence (processor, block, (int) (0.2 * sampleRate + 2 * latency) / blockSize + 1);

    if (processor.isCrossoverStartPending())
        throw std::runtime_error ("the processor still fades in after its settling time");

    // The demo from its start up to the end of the window plus the latency.
    const auto& demo = getDemo();
    const auto total = windowStart + windowLength + latency;

    if (latency < 0 || total > demo.getNumSamples())
        throw std::runtime_error ("the processor's latency does not fit the demo: " + std::to_string (latency));

    juce::AudioBuffer<float> output (2, total);
    juce::MidiBuffer midi;

    for (int start = 0; start < total; start += blockSize)
    {
        const auto length = juce::jmin (blockSize, total - start);
        // The view refers to output's own memory, so processing it in place fills output directly.
        // The last block may be shorter: with no latency, 31200 samples make 60 full blocks and
        // one of 480.
        juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, start, length);

        for (int channel = 0; channel < 2; ++channel)
            view.copyFrom (channel, 0, demo, channel, start, length);

        processor.processBlock (view, midi);
    }

    // The window is cut at the latency read earlier, so a change on the way would shift it against
    // the input.
    if (processor.getLatencySamples() != latency)
        throw std::runtime_error ("the processor's latency changed while rendering");

    processor.releaseResources();

    juce::AudioBuffer<float> window (2, windowLength);
    for (int channel = 0; channel < 2; ++channel)
        window.copyFrom (channel, 0, output, channel, windowStart + latency, windowLength);

    return window;
}
