// The multiband engine of a main instance: the band layout read under its sequence
// counter with the change fades, the edge glide, the solo ramps and the band sum, the
// latency report and the layout fade to the delayed dry input. The split itself and the
// band chains are in ProcessorSplitBands.cpp.

#include "NewProjectAudioProcessor.h"
#include "SplitBlockPlan.h"

#include <cmath>

namespace
{
    float load (const std::atomic<float>* value, float fallback) noexcept
    {
        return value != nullptr ? value->load (std::memory_order_relaxed) : fallback;
    }

    /** Same regions for the same bands; only the edge frequencies may differ. */
    bool haveSameStructure (const CrossoverLayout& a, const CrossoverLayout& b) noexcept
    {
        // With equal edge counts the loop below is valid for both layouts; three edges make
        // regions 0 to 3. The mask makes soloing a band that is off count as a new structure.
        if (a.edgeCount != b.edgeCount || a.disabledSoloMask != b.disabledSoloMask)
            return false;

        for (int r = 0; r <= a.edgeCount; ++r)
            if (a.regionBand[(size_t) r] != b.regionBand[(size_t) r])
                return false;

        return true;
    }
}

//==============================================================================
int NewProjectAudioProcessor::getLinearPhaseLatencyInUse (const CrossoverLayout& layout) const noexcept
{
    // 0 stands for no linear-phase delay: nothing to split, the other filter phase chosen, or
    // linear phase not available. A null filterPhase reads as 0 and so selects linear phase.
    if (layout.edgeCount <= 0 || load (globalValues.filterPhase, 0.0f) >= 0.5f || ! linearPhaseAvailable)
        return 0;

    return linearPhaseCrossover.getLatency();
}

// processChunk holds its power fade back while this is true. Without crossover latency it is false
// even during a layout fade.
bool NewProjectAudioProcessor::isCrossoverStartPending() const noexcept
{
    return crossoverLatency > 0
        && (! linearPhaseCrossover.hasAdoptedDesign() || layoutFadeHold > 0 || layoutFade.isSmoothing()
            || layoutFade.getCurrentValue() < 1.0f);
}

// A soft call only moves the glide targets. A hard call also jumps the edges and clears the delay
// lines and filter states, which would click if heard, so it belongs where layoutFade is at 0.
void NewProjectAudioProcessor::resetBandLayout (const CrossoverLayout& layout, bool hard) noexcept
{
    for (int i = 0; i < juce::jmin (layout.edgeCount, 10); ++i)
    {
        targetEdges[(size_t) i] = layout.edges[(size_t) i];

        if (hard)
        {
            smoothedEdges[(size_t) i] = layout.edges[(size_t) i];
            // -1 is not a frequency, so it matches no real edge until the next glide step.
            lastSmoothedEdges[(size_t) i] = -1.0f;
        }
    }

    if (! hard)
        return;

    restDelayRing.clear();
    restDelayRingPosition = 0;
    minimumPhaseCrossover.reset();
    detectorDelayRing.clear();
    detectorDelayRingPosition = 0;

    for (auto& filter : detectorRangeFilters)
        filter.reset (preparedSampleRate);

    // Uses the crossoverLatency member, so the caller must store the new value before a hard call.
    linearPhaseCrossover.restart (crossoverLatency, layout);
}

// One call is one glide step of 16 samples, as the exponent shows. The edges move evenly in log
// frequency towards targetEdges.
void NewProjectAudioProcessor::smoothCrossoverEdges (int edgeCount) noexcept
{
    const auto fs = preparedSampleRate;

    for (size_t k = 0; k < (size_t) edgeCount; ++k)
    {
        // The floor of 20 keeps the division and the logarithm defined for an edge at 0.
        const auto a = juce::jmax ((double) smoothedEdges[k], 20.0);
        const auto b = juce::jmax ((double) targetEdges[k], 20.0);
        // Three periods of the lower frequency: 0.03 s at 100 Hz, held at 0.075 s below 40 Hz and
        // at 0.0165 s above about 182 Hz.
        const auto seconds = juce::jlimit (0.0165, 0.075, 3.0 / juce::jmin (a, b));
        // The exact comparison works because jlimit returns the bound itself; the stored
        // coefficient then spares the exp. Otherwise 0.03 s at 48 kHz gives c = 0.011, and an edge
        // going from 100 to 200 moves to about 100.8.
        const auto c = seconds == 0.0165 ? (double) edgeSmoothingCoefficient : 1.0 - std::exp (-16.0 / (seconds * fs));

        // The exponential approach would never arrive, so the last 0.01 is a jump onto the target.
        const auto next = std::abs (targetEdges[k] - smoothedEdges[k]) >= 0.01f ? (float) (a * std::exp (c * std::log (b / a)))
                                                                               : targetEdges[k];
        smoothedEdges[k] = lastSmoothedEdges[k] = next;
    }
}

void NewProjectAudioProcessor::applySoloRamp (int numSamples, int numChannels, juce::AudioBuffer<float>& buffer,
                                              juce::SmoothedValue<float>& ramp, bool hasSignal) noexcept
{
    if (! hasSignal)
    {
        // The buffer stays untouched, but the ramp must keep time with the other ramps.
        ramp.skip (numSamples);
        return;
    }

    if (ramp.isSmoothing())
    {
        // Room for two channels, so numChannels may be at most 2 while the ramp moves.
        float* channels[2] {};

        for (int channel = 0; channel < numChannels; ++channel)
            channels[channel] = buffer.getWritePointer (channel);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto g = ramp.getNextValue();

            for (int channel = 0; channel < numChannels; ++channel)
                channels[channel][i] *= g;
        }

        return;
    }

    const auto g = ramp.getCurrentValue();

    if (g != 1.0f)
        for (int channel = 0; channel < numChannels; ++channel)
            buffer.applyGain (channel, 0, numSamples, g);
}

// The destination must not overlap the sources: it is written from the first two before the third
// is read. A count outside 0 to 6 leaves it unchanged.
void NewProjectAudioProcessor::sumBandBuffers (float* destination, const float* const* sources, int count, int numSamples) noexcept
{
    if (count < 0 || count > 6)
        return;

    if (count == 0)
    {
        std::fill (destination, destination + numSamples, 0.0f);
        return;
    }

    if (count == 1)
    {
        std::copy (sources[0], sources[0] + numSamples, destination);
        return;
    }

    // Assigns rather than adds, so the destination needs no clearing.
    for (int i = 0; i < numSamples; ++i)
        destination[i] = sources[0][i] + sources[1][i];

    for (int k = 2; k < count; ++k)
        for (int i = 0; i < numSamples; ++i)
            destination[i] += sources[k][i];
}

//==============================================================================
void NewProjectAudioProcessor::processMultiband (juce::AudioBuffer<float>& chunk) noexcept
{
    const auto total = chunk.getNumSamples();
    const auto channels = chunk.getNumChannels();

    if (channels > 4)
        return;

    for (int start = 0; start < total;)
    {
        float* pointers[4] {};

        for (int channel = 0; channel < channels; ++channel)
            pointers[channel] = chunk.getWritePointer (channel, start);

        juce::AudioBuffer<float> rest (pointers, channels, total - start);
        const auto done = processMultibandPart (rest);

        // A part that cannot run returns 0. The rest of the chunk then stays as it came, and the
        // loop cannot hang.
        if (done <= 0)
            return;

        start += done;
    }
}

// Processes the start of the given samples with one layout and returns how many it did. It may
// stop early so that a layout change falls exactly where the fade-out ends; processMultiband then
// calls again for the rest.
int NewProjectAudioProcessor::processMultibandPart (juce::AudioBuffer<float>& whole) noexcept
{
    auto n = whole.getNumSamples();
    const auto numOut = getTotalNumOutputChannels();
    const auto numIn = getTotalNumInputChannels();

    // Buffers prepared for other buses leave the chunk as it came.
    if (chunkInputCopy.getNumChannels() != numOut || bandBuffers[0].getNumChannels() != numIn
        || n > chunkInputCopy.getNumSamples() || n > bandBuffers[0].getNumSamples() || numOut < 1 || numOut > 2)
        return 0;

    // The layout, read under the sequence counter; a soloed band gets its region even
    // when it is off.
    const auto sequence = bandLayoutSequence.load();
    const auto count = getBandCount();
    auto solo = soloBand.load();

    // A solo index beyond the current band count is treated as no solo.
    if (solo < 0 || solo >= count)
        solo = -1;

    const auto enabledMask = getEnabledBandMask();
    const auto top = getMaxCrossoverFrequency();
    const auto soloBit = solo >= 0 ? 1 << solo : 0;
    auto layout = computeCrossoverFrequencies (getBandRanges (count), count, top, enabledMask | soloBit);
    // With bands 0 and 1 enabled, soloing band 2 gives soloBit 4 and mask 4. Soloing band 1 gives
    // soloBit 2 and mask 0.
    layout.disabledSoloMask = soloBit & ~enabledMask;

    // An odd counter means a write is under way, a changed one that a write came in between. The
    // values may then be mixed, so the last adopted layout serves until the next part.
    if ((sequence & 1) != 0 || bandLayoutSequence.load() != sequence)
        layout = layoutSnapshot;

    // Solo targets.
    for (int b = 0; b < 5; ++b)
        bandSoloRamps[(size_t) b].setTargetValue (solo < 0 || solo == b ? 1.0f : 0.0f);

    restSoloRamp.setTargetValue (solo < 0 ? 1.0f : 0.0f);

    // The crossover and the change: a new structure fades out first, is then
    // adopted at once (hard) and held at the delayed dry input before it fades in.
    const auto wantedLatency = getLinearPhaseLatencyInUse (layout);
    auto hardChange = false;
    auto glideDryDelay = false;
    auto latencyBefore = 0;

    // At most the edges differ, so they glide. A layout that returns during its fade-out also
    // lands here and is faded back in, but a running hold is left to finish.
    if (haveSameStructure (layout, layoutSnapshot) && wantedLatency == crossoverLatency)
    {
        layoutSnapshot = layout;
        resetBandLayout (layout, false);

        if (layoutFadeHold == 0)
        {
            layoutFade.setTargetValue (1.0f);
            layoutFadeOutRemaining = 0;
        }
    }
    else if (layoutFade.getCurrentValue() > 0.0f)
    {
        // A hold that ran out during the fade-out would aim layoutFade back at 1.
        layoutFadeHold = 0;

        // Starts the fade-out once; later parts find it running and leave the count alone.
        // layoutSnapshot stays unchanged here, so the old layout keeps sounding until 0.
        if (layoutFade.getTargetValue() != 0.0f || ! layoutFade.isSmoothing())
        {
            layoutFade.setTargetValue (0.0f);
            layoutFadeOutRemaining = layoutFade.isSmoothing() ? layoutFadeSteps : 0;
        }
    }
    else
    {
        layoutFadeOutRemaining = 0;
        // Read before the engine runs, which may report a new latency in this same part.
        latencyBefore = reportedLatency.load();
        hardChange = true;
        glideDryDelay = wantedLatency != crossoverLatency;
        layoutSnapshot = layout;
        crossoverLatency = wantedLatency;
        resetBandLayout (layout, true);

        for (size_t b = 0; b < 5; ++b)
        {
            soloBypassRings[b].clear();
            soloBypassRingPositions[b] = 0;
        }

        layoutFade.setCurrentAndTargetValue (0.0f);
        layoutFadeHold = juce::jmax (latencyBefore + 128, 128);

        // A render that does not run against the clock waits for the new design, so
        // it is heard at the same sample however quickly the worker runs.
        if (crossoverLatency > 0 && isNonRealtime())
            linearPhaseCrossover.waitForDesign (std::chrono::milliseconds (2000));
    }

    // A fade out ends the part where it reaches 0: the next part adopts the new layout.
    if (layoutFadeOutRemaining > 0)
    {
        // With 800 samples left and chunks of 512, the first chunk is used whole, the second stops
        // after 288, and its remaining 224 samples adopt the new layout.
        n = juce::jmin (n, layoutFadeOutRemaining);
        layoutFadeOutRemaining -= n;
    }

    float* partPointers[4] {};
    const auto partChannels = juce::jmin (whole.getNumChannels(), 4);

    for (int channel = 0; channel < partChannels; ++channel)
        partPointers[channel] = whole.getWritePointer (channel);

    juce::AudioBuffer<float> chunk (partPointers, partChannels, n);

    // The input as it arrived, limited to +-1e15 (300 dB above full scale): the
    // single-precision crossovers and band sums must not overflow on absurd input.
    for (int channel = 0; channel < numOut; ++channel)
    {
        if (chunk.hasBeenCleared())
            chunkInputCopy.clear (channel, 0, n);
        else
            juce::FloatVectorOperations::clip (chunkInputCopy.getWritePointer (channel), chunk.getReadPointer (channel),
                                               -maximumEngineInput, maximumEngineInput, n);
    }

    const auto& snapshot = layoutSnapshot;
    auto latency = 0;
    auto bandPresent = false;

    // The mask test keeps a band that is off and only soloed out of this shortcut.
    if (snapshot.edgeCount == 0 && snapshot.regionBand[0] == 0 && snapshot.disabledSoloMask == 0)
    {
        // One full-range band: the whole chain on this instance, unsplit.
        if ((bandLayoutSequence.load() & 1) == 0)
            detectorRangeFilters[0].setup (load (detectorOverrideValues[0], 0.0f) > 0.5f, getBandDetectorRange (0), top);

        inMultibandEngine = true;
        processBand (chunk, false, nullptr, false);
        inMultibandEngine = false;

        latency = reportedLatency.load();
        bandPresent = true;
        // The solo ramps are not applied here but still run on, so they are in time when the split
        // path takes over.
        restSoloRamp.skip (n);

        for (auto& ramp : bandSoloRamps)
            ramp.skip (n);
    }
    else
    {
        latency = processSplitBands (chunk, sequence, top);

        // A negative entry is a region without a band. If all are negative, the output is the
        // delayed input.
        for (int r = 0; r <= snapshot.edgeCount; ++r)
            bandPresent = bandPresent || snapshot.regionBand[(size_t) r] >= 0;
    }

    // The layout fade against the input delayed by the whole latency.
    if (hardChange)
    {
        // Extends the hold now that the new latency is known, so the wet path can fill its delays
        // before it is heard.
        layoutFadeHold = juce::jmax (layoutFadeHold, latency + 128);

        // A new crossover latency moves the held dry input: it glides to the new delay
        // instead of jumping.
        if (glideDryDelay)
        {
            layoutDelayCrossfade.reset (latencyBefore, layoutDelayCrossfade.length);
            layoutDelayCrossfade.requestDelay (latency);
        }
    }

    // In all other cases the ring is only written, which keeps its history ready for the next
    // fade.
    const auto needDelayed = ! bandPresent || layoutFadeHold > 0 || layoutFade.isSmoothing() || layoutFade.getCurrentValue() < 1.0f;
    const auto dryLength = dryInputRing.getNumSamples();
    const auto delayed = juce::jlimit (0, dryLength - 1, latency);
    // The read takes a single crossfade, and a running lookahead change has priority over the
    // layout glide.
    const auto& dryCrossfade = layoutDelayCrossfade.isRunning() && ! lookaheadCrossfade.isRunning() ? layoutDelayCrossfade
                                                                                                     : lookaheadCrossfade;

    for (int channel = 0; channel < numOut; ++channel)
    {
        const auto* input = chunkInputCopy.getReadPointer (channel);
        auto* ring = dryInputRing.getWritePointer (channel);

        if (needDelayed)
            ringDelayCrossfaded (input, ring, restBuffer.getWritePointer (channel), dryLength, dryInputRingPosition, delayed, n,
                                 dryCrossfade);
        else
            ringWrite (input, ring, dryLength, dryInputRingPosition, n);
    }

    dryInputRingPosition = (dryInputRingPosition + n) % dryLength;
    // Advanced per part, whereas lookaheadCrossfade is advanced by processChunk once per chunk.
    layoutDelayCrossfade.advance (n);

    if (layoutFadeHold == 0 && ! layoutFade.isSmoothing())
    {
        // At rest the chunk already holds the processed signal, so a copy is needed only when the
        // dry signal is the output.
        if (! bandPresent || layoutFade.getCurrentValue() <= 0.0f)
            for (int channel = 0; channel < numOut; ++channel)
                chunk.copyFrom (channel, 0, restBuffer, channel, 0, n);
    }
    else
    {
        float* out[2] {};
        const float* dry[2] {};

        for (int channel = 0; channel < numOut; ++channel)
        {
            out[channel] = chunk.getWritePointer (channel);
            dry[channel] = restBuffer.getReadPointer (channel);
        }

        for (int i = 0; i < n; ++i)
        {
            // Counting per sample starts the fade-in at the same sample whatever the block size.
            if (layoutFadeHold > 0 && --layoutFadeHold == 0)
                layoutFade.setTargetValue (1.0f);

            const auto g = layoutFade.getNextValue();

            for (int channel = 0; channel < numOut; ++channel)
            {
                // At g = 1 the sample is left as it is. Without a band the dry signal is used
                // throughout, while the fade still moves on.
                if (! bandPresent || g <= 0.0f)
                    out[channel][i] = dry[channel][i];
                else if (g < 1.0f)
                    out[channel][i] = dry[channel][i] + (out[channel][i] - dry[channel][i]) * g;
            }
        }
    }

    // Listening to the sidechain replaces the output last.
    renderSidechainListen (chunk, latency);
    return n;
}
