// The band children of a main instance: creation on first use, the parameter bindings
// that make each child follow its band's copies in the parent, the per-block forwarding,
// and the part of prepare that sizes the multiband engine and adopts the band layout.

#include "NewProjectAudioProcessor.h"

#include "presets/ParameterIds.h"

#include <algorithm>
#include <cmath>

namespace
{
    float load (const std::atomic<float>* value, float fallback) noexcept
    {
        return value != nullptr ? value->load (std::memory_order_relaxed) : fallback;
    }

    /** Sizes a buffer (without keeping its content) only when its shape differs. */
    template <typename Sample>
    void resizeIfDifferent (juce::AudioBuffer<Sample>& buffer, int channels, int samples)
    {
        if (buffer.getNumChannels() != channels || buffer.getNumSamples() != samples)
            buffer.setSize (channels, samples, false, false, false);
    }

    template <typename Sample>
    void resizeAndClear (juce::AudioBuffer<Sample>& buffer, int channels, int samples)
    {
        resizeIfDifferent (buffer, channels, samples);
        buffer.clear();
    }

    void startRamp (juce::SmoothedValue<float>& ramp, double seconds, double sampleRate, float value)
    {
        ramp.reset ((int) std::floor (seconds * sampleRate));
        ramp.setCurrentAndTargetValue (value);
    }
}

//==============================================================================
void NewProjectAudioProcessor::prepareBandProcessors (double fs)
{
    bandProcessorsReady = false;
    soloBand = -1;

    startRamp (restSoloRamp, 0.015, fs, 1.0f);

    for (auto& ramp : bandSoloRamps)
        startRamp (ramp, 0.015, fs, 1.0f);

    const auto numIn = getTotalNumInputChannels();
    const auto numOut = getTotalNumOutputChannels();

    if (numIn < 1 || numIn > 4 || numOut < 1 || numOut > 2)
        return;

    // A child that cannot be built (out of memory) leaves the single-band chain in charge.
    try
    {
        const auto n = preparedBlockSize;

        for (int slot = 0; slot < 5; ++slot)
        {
            resizeIfDifferent (bandBuffers[(size_t) slot], numIn, n);
            resizeIfDifferent (bandDetectorBuffers[(size_t) slot], 2, n);

            if (slot > 0 && ! prepareBandChild (slot, fs))
                return;
        }

        // Crossovers and the detector delay; x is the linear-phase latency in samples.
        minimumPhaseCrossover.prepare (fs);
        minimumPhaseCrossover.reset();
        linearPhaseCrossover.prepare (fs);
        linearPhaseAvailable = linearPhaseCrossover.isPrepared() && linearPhaseCrossover.hasWorker();
        const auto x = linearPhaseCrossover.getLatency();

        resizeAndClear (detectorDelayRing, 2, x + 1);
        resizeIfDifferent (regionDetectorSource, 4, n);
        regionSplitInput.assign ((size_t) (4 * n), 0.0f);
        regionSplitOutput.assign ((size_t) (44 * n), 0.0f);
        detectorDelayRingPosition = 0;

        for (auto& filter : detectorRangeFilters)
            filter.reset (fs);

        // Work buffers; every ring holds the longest latency plus one block.
        const auto ringLength = bandDryRing.getNumSamples() + x;
        resizeIfDifferent (chunkInputCopy, numOut, n);
        resizeIfDifferent (restBuffer, numOut, n);
        resizeAndClear (dryInputRing, numOut, ringLength);
        resizeAndClear (restDelayRing, numOut, ringLength);
        resizeIfDifferent (soloBypassScratch, numOut, n);
        resizeAndClear (sidechainSourceBuffer, 2, n);
        resizeAndClear (listenDelayRing, numOut, ringLength);
        resizeIfDifferent (listenBuffer, numOut, n);
        listenDelayRingPosition = 0;

        startRamp (listenFade, 0.012, fs, 0.0f);
        sidechainListen = false;

        for (size_t b = 0; b < 5; ++b)
        {
            resizeAndClear (soloBypassRings[b], numOut, ringLength);
            soloBypassRingPositions[b] = 0;
        }

        dryInputRingPosition = restDelayRingPosition = 0;
        lastSmoothedEdges.fill (-1.0f);
        edgeSmoothingCoefficient = (float) (1.0 - std::exp (-969.6969696969696 / fs));

        // The layout of the current parameters, without solo.
        const auto count = getBandCount();
        const auto layout = computeCrossoverFrequencies (getBandRanges (count), count, getMaxCrossoverFrequency(),
                                                         getEnabledBandMask());
        layoutSnapshot = layout;
        crossoverLatency = getLinearPhaseLatencyInUse (layout);

        // With the linear-phase crossover the output holds the delayed dry input until the
        // first design is heard, then fades in.
        layoutFadeSteps = (int) std::floor (0.025 * fs);
        layoutFade.reset (layoutFadeSteps);
        layoutFade.setCurrentAndTargetValue (crossoverLatency > 0 ? 0.0f : 1.0f);
        layoutFadeHold = crossoverLatency > 0 ? crossoverLatency + 128 : 0;
        layoutFadeOutRemaining = 0;
        layoutDelayCrossfade.reset (0, juce::roundToInt (0.025 * fs));

        resetBandLayout (layout, true);

        // The first design is made now, so the first block is heard the same whatever its
        // size and however quickly the worker runs; a worker that takes longer than
        // this leaves the first block held at the dry input until its design arrives.
        if (crossoverLatency > 0)
            linearPhaseCrossover.waitForDesign (std::chrono::milliseconds (2000));

        bandProcessorsReady = true;
    }
    catch (...)
    {
        bandProcessorsReady = false;
    }
}

bool NewProjectAudioProcessor::prepareBandChild (int slot, double fs)
{
    auto& child = bandProcessors[(size_t) slot];

    if (child == nullptr)
        child = std::make_unique<NewProjectAudioProcessor> (true);

    if (! child->setBusesLayout (getBusesLayout()))
        return false;

    child->setRateAndBufferSizeDetails (fs, preparedBlockSize);

    // Every ranged child parameter except the sidechain EQ, which the child reads from
    // this instance's table directly.
    auto& bindings = bandParameterBindings[(size_t) slot];
    bindings.clear();

    for (auto* parameter : child->getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

        if (ranged == nullptr)
            continue;

        const auto id = ranged->getParameterID();
        auto* childValue = child->parameters.getRawParameterValue (id);

        if (childValue == nullptr || id.startsWith ("scEq"))
            continue;

        BandParameterBinding binding;
        binding.childValue = childValue;

        if (id == "compBandLow")
        {
            binding.fixedValue = 20.0f;
        }
        else if (id == "compBandHigh")
        {
            binding.fixedValue = 20000.0f;
        }
        else if (id == "power")
        {
            binding.fixedValue = 1.0f;
        }
        else if (id == "filterPhase")
        {
            binding.fixedValue = 0.0f;
        }
        else
        {
            binding.parentValue = parameters.getRawParameterValue (bandParameterId (slot, id));
            binding.deferred = id == "gain" || id == "auto";

            if (binding.parentValue == nullptr)
                continue;
        }

        bindings.push_back (binding);
    }

    forwardBandParameters (slot);
    child->prepareToPlay (fs, preparedBlockSize);

    if (! child->isPrepared)
        return false;

    bindings.erase (rebindBandProcessorParameters (bindings.begin(), bindings.end(), *child), bindings.end());

    for (int entry = 14; entry < ParameterJumpWatch::slotCount; ++entry)
        child->cachedParameterValues[(size_t) entry] = cachedParameterValues[(size_t) entry];

    child->parameterJumpWatch.reset();
    return true;
}

//==============================================================================
NewProjectAudioProcessor::BandParameterBindings::iterator
NewProjectAudioProcessor::rebindBandProcessorParameters (BandParameterBindings::iterator begin,
                                                         BandParameterBindings::iterator end,
                                                         NewProjectAudioProcessor& child)
{
    auto& globals = child.globalValues;
    std::atomic<float>** globalPointers[] { &globals.power, &globals.oversampling, &globals.filterPhase, &globals.grLimit,
                                            &globals.msMode, &globals.ahead, &globals.autoGain, &globals.compressorHarmonics };

    // remove_if keeps the order of the bindings that stay.
    return std::remove_if (begin, end, [&] (const BandParameterBinding& binding)
    {
        if (binding.parentValue == nullptr || binding.deferred)
            return false;

        auto found = false;

        auto replace = [&] (std::atomic<float>*& pointer)
        {
            if (pointer == binding.childValue)
            {
                pointer = binding.parentValue;
                found = true;
            }
        };

        for (auto* pointer : globalPointers)
            replace (*pointer);

        for (auto& smoothed : child.smoothedParameters)
            replace (smoothed.value);

        for (auto& cached : child.cachedParameterValues)
            replace (cached.value);

        replace (child.detectorModeValue);
        return found;
    });
}

void NewProjectAudioProcessor::forwardBandParameters (int slot) noexcept
{
    if (slot < 1 || slot > 4)
        return;

    const auto sequence = bandEditSequence.load();
    std::pair<float, std::atomic<float>*> held[2];
    auto heldCount = 0;

    for (const auto& binding : bandParameterBindings[(size_t) slot])
    {
        const auto value = binding.parentValue != nullptr ? load (binding.parentValue, 0.0f) : binding.fixedValue;

        if (binding.deferred && heldCount < 2)
            held[heldCount++] = { value, binding.childValue };
        else if (binding.childValue->load (std::memory_order_relaxed) != value)
            binding.childValue->store (value, std::memory_order_relaxed);
    }

    // An edit of several parameters is open or raced the read: the pair waits.
    if ((sequence & 1) != 0 || bandEditSequence.load() != sequence)
        return;

    for (int i = 0; i < heldCount; ++i)
        if (held[i].second->load (std::memory_order_relaxed) != held[i].first)
            held[i].second->store (held[i].first, std::memory_order_relaxed);
}
