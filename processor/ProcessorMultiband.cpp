// The multiband engine of a main instance: the band layout read under its sequence
// counter with the change fades, the per-sample split of audio and detector into regions
// (edges gliding), the band chains of the main instance and the band children, the solo
// ramps, the sum, the read-outs, the latency report and the layout fade to the delayed
// dry input.

#include "NewProjectAudioProcessor.h"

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
        if (a.edgeCount != b.edgeCount || a.disabledSoloMask != b.disabledSoloMask)
            return false;

        for (int r = 0; r <= a.edgeCount; ++r)
            if (a.regionBand[(size_t) r] != b.regionBand[(size_t) r])
                return false;

        return true;
    }

    /** A view of the first channels and samples of buffer, without allocating. */
    juce::AudioBuffer<float> viewOf (juce::AudioBuffer<float>& buffer, int channels, int samples) noexcept
    {
        return juce::AudioBuffer<float> (buffer.getArrayOfWritePointers(), channels, samples);
    }

    bool inMask (int mask, int band) noexcept
    {
        return ((mask >> band) & 1) != 0;
    }

    /** Input beyond this magnitude is limited before it enters the split. */
    constexpr float maximumEngineInput = 1.0e15f;
}

//==============================================================================
int NewProjectAudioProcessor::getLinearPhaseLatencyInUse (const CrossoverLayout& layout) const noexcept
{
    if (layout.edgeCount <= 0 || load (globalValues.filterPhase, 0.0f) >= 0.5f || ! linearPhaseAvailable)
        return 0;

    return linearPhaseCrossover.getLatency();
}

bool NewProjectAudioProcessor::isCrossoverStartPending() const noexcept
{
    return crossoverLatency > 0
        && (! linearPhaseCrossover.hasAdoptedDesign() || layoutFadeHold > 0 || layoutFade.isSmoothing()
            || layoutFade.getCurrentValue() < 1.0f);
}

void NewProjectAudioProcessor::resetBandLayout (const CrossoverLayout& layout, bool hard) noexcept
{
    for (int i = 0; i < juce::jmin (layout.edgeCount, 10); ++i)
    {
        targetEdges[(size_t) i] = layout.edges[(size_t) i];

        if (hard)
        {
            smoothedEdges[(size_t) i] = layout.edges[(size_t) i];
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

    linearPhaseCrossover.restart (crossoverLatency, layout);
}

void NewProjectAudioProcessor::smoothCrossoverEdges (int edgeCount) noexcept
{
    const auto fs = preparedSampleRate;

    for (size_t k = 0; k < (size_t) edgeCount; ++k)
    {
        const auto a = juce::jmax ((double) smoothedEdges[k], 20.0);
        const auto b = juce::jmax ((double) targetEdges[k], 20.0);
        const auto seconds = juce::jlimit (0.0165, 0.075, 3.0 / juce::jmin (a, b));
        const auto c = seconds == 0.0165 ? (double) edgeSmoothingCoefficient : 1.0 - std::exp (-16.0 / (seconds * fs));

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
        ramp.skip (numSamples);
        return;
    }

    if (ramp.isSmoothing())
    {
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

    for (int i = 0; i < numSamples; ++i)
        destination[i] = sources[0][i] + sources[1][i];

    for (int k = 2; k < count; ++k)
        for (int i = 0; i < numSamples; ++i)
            destination[i] += sources[k][i];
}

//==============================================================================
void NewProjectAudioProcessor::processMultiband (juce::AudioBuffer<float>& chunk) noexcept
{
    const auto n = chunk.getNumSamples();
    const auto numOut = getTotalNumOutputChannels();
    const auto numIn = getTotalNumInputChannels();

    // Buffers prepared for other buses leave the chunk as it came.
    if (chunkInputCopy.getNumChannels() != numOut || bandBuffers[0].getNumChannels() != numIn
        || n > chunkInputCopy.getNumSamples() || n > bandBuffers[0].getNumSamples() || numOut < 1 || numOut > 2)
        return;

    // The layout, read under the sequence counter; a soloed band gets its region even
    // when it is off.
    const auto sequence = bandLayoutSequence.load();
    const auto count = getBandCount();
    auto solo = soloBand.load();

    if (solo < 0 || solo >= count)
        solo = -1;

    const auto enabledMask = getEnabledBandMask();
    const auto top = getMaxCrossoverFrequency();
    const auto soloBit = solo >= 0 ? 1 << solo : 0;
    auto layout = computeCrossoverFrequencies (getBandRanges (count), count, top, enabledMask | soloBit);
    layout.disabledSoloMask = soloBit & ~enabledMask;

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

    if (haveSameStructure (layout, layoutSnapshot) && wantedLatency == crossoverLatency)
    {
        layoutSnapshot = layout;
        resetBandLayout (layout, false);

        if (layoutFadeHold == 0)
            layoutFade.setTargetValue (1.0f);
    }
    else if (layoutFade.getCurrentValue() > 0.0f)
    {
        layoutFadeHold = 0;
        layoutFade.setTargetValue (0.0f);
    }
    else
    {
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
    }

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
        restSoloRamp.skip (n);

        for (auto& ramp : bandSoloRamps)
            ramp.skip (n);
    }
    else
    {
        latency = processSplitBands (chunk, sequence, top);

        for (int r = 0; r <= snapshot.edgeCount; ++r)
            bandPresent = bandPresent || snapshot.regionBand[(size_t) r] >= 0;
    }

    // The layout fade against the input delayed by the whole latency.
    if (hardChange)
    {
        layoutFadeHold = juce::jmax (layoutFadeHold, latency + 128);

        // A new crossover latency moves the held dry input: it glides to the new delay
        // instead of jumping.
        if (glideDryDelay)
        {
            layoutDelayCrossfade.reset (latencyBefore, layoutDelayCrossfade.length);
            layoutDelayCrossfade.requestDelay (latency);
        }
    }

    const auto needDelayed = ! bandPresent || layoutFadeHold > 0 || layoutFade.isSmoothing() || layoutFade.getCurrentValue() < 1.0f;
    const auto dryLength = dryInputRing.getNumSamples();
    const auto delayed = juce::jlimit (0, dryLength - 1, latency);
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
    layoutDelayCrossfade.advance (n);

    if (layoutFadeHold == 0 && ! layoutFade.isSmoothing())
    {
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
            if (layoutFadeHold > 0 && --layoutFadeHold == 0)
                layoutFade.setTargetValue (1.0f);

            const auto g = layoutFade.getNextValue();

            for (int channel = 0; channel < numOut; ++channel)
            {
                if (! bandPresent || g <= 0.0f)
                    out[channel][i] = dry[channel][i];
                else if (g < 1.0f)
                    out[channel][i] = dry[channel][i] + (out[channel][i] - dry[channel][i]) * g;
            }
        }
    }

    // Listening to the sidechain replaces the output last.
    renderSidechainListen (chunk, latency);
}

//==============================================================================
int NewProjectAudioProcessor::processSplitBands (juce::AudioBuffer<float>& chunk, int sequence, float top) noexcept
{
    const auto n = chunk.getNumSamples();
    const auto numOut = getTotalNumOutputChannels();
    const auto numIn = getTotalNumInputChannels();
    const auto& snapshot = layoutSnapshot;
    const auto edgeCount = snapshot.edgeCount;
    const auto bypassMask = snapshot.disabledSoloMask;

    // Latency: the chain's latency plus the crossover's.
    const auto q = juce::jlimit (0, 3, (int) load (globalValues.oversampling, 0.0f));
    const auto& oversampler = *oversamplers[(size_t) q];
    const auto base = lookaheadCrossfade.targetDelay + juce::roundToInt (oversampler.getLatencySamples())
                    + (oversampler.getFactor() <= 1 ? 2 : 1);
    const auto latency = base + crossoverLatency;

    // An unfinished design is never heard.
    if (crossoverLatency > 0 && ! linearPhaseCrossover.hasAdoptedDesign())
    {
        layoutFade.setCurrentAndTargetValue (0.0f);
        layoutFadeHold = juce::jmax (layoutFadeHold, n + 128 + latency);
    }

    // The message thread reports it: posting a message from here would take a lock.
    if (reportedLatency.exchange (latency) != latency)
        latencyReportPoller.request();

    // Which bands have a region, and whether a rest passes unprocessed.
    std::array<bool, 5> present {};
    auto restExists = false;

    for (int r = 0; r <= edgeCount; ++r)
    {
        const auto b = snapshot.regionBand[(size_t) r];

        if (b >= 0)
            present[(size_t) b] = true;
        else
            restExists = true;
    }

    for (int b = 1; b < 5; ++b)
        if (present[(size_t) b] && ! inMask (bypassMask, b))
            forwardBandParameters (b);

    // Sidechain mix.
    auto& mixRamp = smoothedParameters[10];

    if (mixRamp.value != nullptr)
        mixRamp.ramp.setTargetValue (load (mixRamp.value, 0.0f));

    const auto mix = (double) (stepSmoothedParameter (10, n) * 0.01f);
    const auto* inLeft = chunkInputCopy.getReadPointer (0);
    const auto* inRight = chunkInputCopy.getReadPointer (numOut - 1);
    const float* sideLeft = inLeft;
    const float* sideRight = inRight;
    auto mixOn = false;

    if (getBusCount (true) > 1)
    {
        const auto sidechain = getBusBuffer (chunk, true, 1);

        if (sidechain.getNumChannels() > 0)
        {
            sideLeft = sidechain.getReadPointer (0);
            sideRight = sidechain.getReadPointer (sidechain.getNumChannels() - 1);
            mixOn = mix != 0.0;
        }
    }

    // The sidechain EQ once for all bands; the analyzer tap.
    updateSidechainEq();
    const auto activeBands = getSidechainEqActiveBands();
    const auto analyzerFeed = load (globalValues.power, 0.0f) > 0.5f && analyzerReaderCountdown.load() > 0
                           && analyzerTapBuffer.getNumChannels() >= 2 && analyzerTapBuffer.getNumSamples() >= n;

    // Detector range filters, set up only from a steady layout.
    if ((sequence & 1) == 0 && bandLayoutSequence.load() == sequence)
    {
        for (int b = 0; b < 5; ++b)
        {
            auto& filter = detectorRangeFilters[(size_t) b];

            if (present[(size_t) b] && ! inMask (bypassMask, b))
                filter.setup (load (detectorOverrideValues[(size_t) b], 0.0f) > 0.5f, getBandDetectorRange (b), top);
            else
                filter.reset (preparedSampleRate);
        }
    }

    std::array<bool, 5> rangeFilterActive {};

    for (size_t b = 0; b < 5; ++b)
        rangeFilterActive[b] = present[b] && detectorRangeFilters[b].isActive();

    // Delays.
    const auto restRingLength = restDelayRing.getNumSamples();
    const auto restDelay = juce::jlimit (0, restRingLength - 1, base);
    const auto detectorRingLength = detectorDelayRing.getNumSamples();
    const auto detectorDelay = juce::jlimit (0, detectorRingLength - 1, crossoverLatency);
    auto edgesMoving = false;

    for (size_t i = 0; i < (size_t) edgeCount; ++i)
        edgesMoving = edgesMoving || targetEdges[i] != lastSmoothedEdges[i];

    // Per sample: edges, detector source, sidechain EQ, split and routing.
    float* bandLeft[5] {};
    float* bandRight[5] {};
    double* detectorLeft[5] {};
    double* detectorRight[5] {};

    for (size_t b = 0; b < 5; ++b)
    {
        if (! present[b])
            continue;

        bandLeft[b] = bandBuffers[b].getWritePointer (0);
        bandRight[b] = numOut > 1 ? bandBuffers[b].getWritePointer (1) : nullptr;
        detectorLeft[b] = bandDetectorBuffers[b].getWritePointer (0);
        detectorRight[b] = bandDetectorBuffers[b].getWritePointer (1);
    }

    float* restSum[2] { soloBypassScratch.getWritePointer (0), numOut > 1 ? soloBypassScratch.getWritePointer (1) : nullptr };
    auto* sourceLeft = sidechainSourceBuffer.getWritePointer (0);
    auto* sourceRight = sidechainSourceBuffer.getWritePointer (1);
    auto* tapLeft = analyzerFeed ? analyzerTapBuffer.getWritePointer (0) : nullptr;
    auto* tapRight = analyzerFeed ? analyzerTapBuffer.getWritePointer (1) : nullptr;
    auto* detectorRing0 = detectorDelayRing.getWritePointer (0);
    auto* detectorRing1 = detectorDelayRing.getWritePointer (1);
    const auto useLinearPhase = crossoverLatency > 0;

    LinearPhaseCrossover::Complex linearAudio[11], linearDetector[11];
    MinimumPhaseCrossover::Pair minimumAudio[11], minimumDetector[11];
    float audioLeft[11], audioRight[11];
    double regionDetectorLeft[11], regionDetectorRight[11];

    for (int i = 0; i < n; ++i)
    {
        if (edgesMoving && (i & 15) == 0)
            smoothCrossoverEdges (edgeCount);

        const auto xLeft = inLeft[i], xRight = inRight[i];
        double dl = xLeft, dr = xRight;

        if (mixOn)
        {
            dl = xLeft * (1.0 - mix) + juce::jlimit (-maximumEngineInput, maximumEngineInput, sideLeft[i]) * mix;
            dr = xRight * (1.0 - mix) + juce::jlimit (-maximumEngineInput, maximumEngineInput, sideRight[i]) * mix;
        }

        sourceLeft[i] = (float) dl;
        sourceRight[i] = (float) dr;
        processSidechainEqSample (dl, dr, activeBands);

        // The full-band detector, delayed like the regions, for the range filters.
        auto ddl = dl, ddr = dr;

        if (detectorDelay > 0)
        {
            auto read = detectorDelayRingPosition - detectorDelay;
            read += read < 0 ? detectorRingLength : 0;
            ddl = detectorRing0[read];
            ddr = detectorRing1[read];
            detectorRing0[detectorDelayRingPosition] = dl;
            detectorRing1[detectorDelayRingPosition] = dr;

            if (++detectorDelayRingPosition == detectorRingLength)
                detectorDelayRingPosition = 0;
        }

        if (analyzerFeed)
        {
            tapLeft[i] = (float) dl;
            tapRight[i] = (float) dr;
        }

        if (edgeCount == 0)
        {
            audioLeft[0] = xLeft;
            audioRight[0] = xRight;
            regionDetectorLeft[0] = dl;
            regionDetectorRight[0] = dr;
        }
        else if (useLinearPhase)
        {
            linearPhaseCrossover.split (xLeft, xRight, (float) dl, (float) dr, smoothedEdges.data(), edgeCount, linearAudio, linearDetector);

            for (int r = 0; r <= edgeCount; ++r)
            {
                audioLeft[r] = linearAudio[r].real();
                audioRight[r] = linearAudio[r].imag();
                regionDetectorLeft[r] = linearDetector[r].real();
                regionDetectorRight[r] = linearDetector[r].imag();
            }
        }
        else
        {
            minimumPhaseCrossover.split (xLeft, xRight, (float) dl, (float) dr, smoothedEdges.data(), edgeCount, minimumAudio,
                                         minimumDetector);

            for (int r = 0; r <= edgeCount; ++r)
            {
                audioLeft[r] = minimumAudio[r].left;
                audioRight[r] = minimumAudio[r].right;
                regionDetectorLeft[r] = minimumDetector[r].left;
                regionDetectorRight[r] = minimumDetector[r].right;
            }
        }

        auto restLeft = 0.0f, restRight = 0.0f;

        for (int r = 0; r <= edgeCount; ++r)
        {
            const auto b = snapshot.regionBand[(size_t) r];

            if (b < 0)
            {
                restLeft += audioLeft[r];
                restRight += audioRight[r];
                continue;
            }

            bandLeft[b][i] = audioLeft[r];

            if (numOut > 1)
                bandRight[b][i] = audioRight[r];

            if (! inMask (bypassMask, b))
            {
                auto left = regionDetectorLeft[r], right = regionDetectorRight[r];

                if (rangeFilterActive[(size_t) b])
                    detectorRangeFilters[(size_t) b].process (ddl, ddr, left, right);

                detectorLeft[b][i] = left;
                detectorRight[b][i] = right;
            }
        }

        if (restExists)
        {
            restSum[0][i] = restLeft;

            if (numOut > 1)
                restSum[1][i] = restRight;
        }
    }

    // The rest, delayed like the compressed bands.
    if (restExists)
    {
        for (int channel = 0; channel < numOut; ++channel)
            ringDelayCrossfaded (restSum[channel], restDelayRing.getWritePointer (channel), restBuffer.getWritePointer (channel),
                                 restRingLength, restDelayRingPosition, restDelay, n, lookaheadCrossfade);

        restDelayRingPosition = (restDelayRingPosition + n) % restRingLength;
    }

    // Analyzer.
    if (analyzerFeed)
    {
        analyzerReaderCountdown.fetch_sub (n);
        pushAnalyzerSamples (analyzerTapBuffer, n);
    }

    // The band chains up to their style kernels' reductions; a soloed disabled band is
    // only delayed.
    NewProjectAudioProcessor* compressed[5] {};
    NewProjectAudioProcessor* begun[5] {};
    int compressedBands[5] {};
    auto compressedCount = 0;

    for (int b = 0; b < 5; ++b)
    {
        if (! present[(size_t) b])
            continue;

        auto& bandBuffer = bandBuffers[(size_t) b];

        if (inMask (bypassMask, b))
        {
            auto& ring = soloBypassRings[(size_t) b];
            const auto ringLength = ring.getNumSamples();
            auto& position = soloBypassRingPositions[(size_t) b];

            for (int channel = 0; channel < numOut; ++channel)
            {
                ringDelayCrossfaded (bandBuffer.getReadPointer (channel), ring.getWritePointer (channel),
                                     soloBypassScratch.getWritePointer (channel), ringLength, position,
                                     juce::jlimit (0, ringLength - 1, base), n, lookaheadCrossfade);
                bandBuffer.copyFrom (channel, 0, soloBypassScratch, channel, 0, n);
            }

            position = (position + n) % ringLength;
            continue;
        }

        auto* instance = b == 0 ? this : bandProcessors[(size_t) b].get();

        if (instance == nullptr)
            continue;

        auto view = viewOf (bandBuffer, numIn, n);
        instance->multibandQuality = q;

        auto started = false;

        if (b == 0)
        {
            inMultibandEngine = isMultibandBandOne = true;
            started = beginBand (view, false, &bandDetectorBuffers[0], true);
            inMultibandEngine = isMultibandBandOne = false;
        }
        else
        {
            instance->lookaheadCrossfade = lookaheadCrossfade;
            instance->analyzerReaderCountdown.store (0, std::memory_order_relaxed);
            instance->saturatorEngineSettings.active = saturatorEngineSettings.active;
            started = instance->beginBand (view, false, &bandDetectorBuffers[(size_t) b], true);
        }

        begun[compressedCount] = started ? instance : nullptr;
        compressed[compressedCount] = instance;
        compressedBands[compressedCount++] = b;
    }

    // The reductions of all bands together, then the rest of each chain, saturation deferred.
    runDeferredReductions (begun, compressedCount, n);

    for (int k = 0; k < compressedCount; ++k)
    {
        if (begun[k] == nullptr)
            continue;

        auto view = viewOf (bandBuffers[(size_t) compressedBands[k]], numIn, n);

        if (begun[k] == this)
        {
            inMultibandEngine = isMultibandBandOne = true;
            finishBand (view, true);
            inMultibandEngine = isMultibandBandOne = false;
        }
        else
        {
            begun[k]->finishBand (view, true);
        }
    }

    // The costly stages of all bands together, then each band's output stage.
    runDeferredBandStages (compressed, compressedCount, n);

    for (int k = 0; k < compressedCount; ++k)
    {
        const auto b = compressedBands[k];
        auto* instance = compressed[k];
        auto view = viewOf (bandBuffers[(size_t) b], numIn, n);
        instance->processOutputStage (view);

        if (b > 0)
        {
            bandAutoGainAppliedDb[(size_t) b].store (instance->bandAutoGainAppliedDb[0].load (std::memory_order_relaxed),
                                                     std::memory_order_relaxed);
            bandAutoGainSuggestedDb[(size_t) b].store (instance->bandAutoGainSuggestedDb[0].load (std::memory_order_relaxed),
                                                       std::memory_order_relaxed);
        }
    }

    // Solo gains and the sum.
    applySoloRamp (n, numOut, restBuffer, restSoloRamp, restExists);

    for (size_t b = 0; b < 5; ++b)
    {
        if (present[b])
            applySoloRamp (n, numOut, bandBuffers[b], bandSoloRamps[b], true);
        else
            bandSoloRamps[b].skip (n);
    }

    for (int channel = 0; channel < numOut; ++channel)
    {
        const float* sources[6] {};
        auto sourceCount = 0;

        if (restExists)
            sources[sourceCount++] = restBuffer.getReadPointer (channel);

        for (size_t b = 0; b < 5; ++b)
            if (present[b])
                sources[sourceCount++] = bandBuffers[b].getReadPointer (channel);

        sumBandBuffers (chunk.getWritePointer (channel), sources, sourceCount, n);
    }

    // The read-outs of the displayed band.
    const auto shown = juce::jlimit (0, 4, displayedBand.load());
    const auto* source = shown == 0 ? this : bandProcessors[(size_t) shown].get();

    if (present[(size_t) shown] && ! inMask (bypassMask, shown) && source != nullptr)
    {
        if (source != this)
        {
            for (size_t k = 0; k < 2; ++k)
                meterGainReduction[k].store (source->meterGainReduction[k].load (std::memory_order_relaxed), std::memory_order_relaxed);

            meterLimitActive.store (source->meterLimitActive.load (std::memory_order_relaxed), std::memory_order_relaxed);
            autoGainActivity.store (source->autoGainActivity.load (std::memory_order_relaxed), std::memory_order_relaxed);
        }
    }
    else
    {
        meterGainReduction[0] = 0.0f;
        meterGainReduction[1] = 0.0f;
        meterLimitActive = false;
        autoGainActivity = 0.0f;
    }

    return latency;
}
