// Sidechain listen: the detector source (the input and sidechain mix, before any
// filtering), delayed by the processor's latency and passed through the audition copies
// of the "On" sidechain-EQ bands, replaces the output with a 12 ms crossfade. The fixed
// pre-filter and the level compensation of the detector path are not applied here.

#include "NewProjectAudioProcessor.h"

void NewProjectAudioProcessor::renderSidechainListen (juce::AudioBuffer<float>& chunk, int latency) noexcept
{
    const auto n = chunk.getNumSamples();
    const auto numOut = juce::jmin (getTotalNumOutputChannels(), listenDelayRing.getNumChannels(), 2);
    const auto ringLength = listenDelayRing.getNumSamples();

    if (ringLength < 1 || numOut < 1 || n > listenBuffer.getNumSamples() || n > sidechainSourceBuffer.getNumSamples())
        return;

    const auto powered = forcePowerOn || (globalValues.power != nullptr && globalValues.power->load (std::memory_order_relaxed) > 0.5f);
    listenFade.setTargetValue (sidechainListen.load() && powered ? 1.0f : 0.0f);
    const auto active = listenFade.isSmoothing() || listenFade.getCurrentValue() > 0.0f;
    const auto delay = juce::jlimit (0, ringLength - 1, latency);

    // The ring always takes the source, so listening starts with history.
    for (int channel = 0; channel < numOut; ++channel)
    {
        const auto* source = sidechainSourceBuffer.getReadPointer (channel);
        auto* ring = listenDelayRing.getWritePointer (channel);

        if (active)
            ringDelayCrossfaded (source, ring, listenBuffer.getWritePointer (channel), ringLength, listenDelayRingPosition, delay, n,
                                 lookaheadCrossfade);
        else
            ringWrite (source, ring, ringLength, listenDelayRingPosition, juce::jmin (n, ringLength));
    }

    listenDelayRingPosition = (listenDelayRingPosition + n) % ringLength;

    auto* audition = sidechainAuditionFilters.get();

    if (! active)
    {
        if (audition != nullptr)
            audition->active = false;

        return;
    }

    // The "On" bands, ascending.
    SidechainEqActiveBands bands;

    for (int m = 1; m <= 10; ++m)
    {
        const auto* state = sidechainEqBandValues[(size_t) m][0];

        if (state != nullptr && (int) state->load (std::memory_order_relaxed) == 0)
            bands.bands[(size_t) bands.count++] = m;
    }

    // Starting: no stale filter memory, the global switch without a ramp.
    const auto enabled = isSidechainEqEnabled() ? 1.0f : 0.0f;

    if (audition != nullptr)
    {
        if (! audition->active)
        {
            for (int m = 1; m <= 10; ++m)
            {
                audition->left[(size_t) m].settle();
                audition->right[(size_t) m].settle();
            }

            audition->enableRamp.setCurrentAndTargetValue (enabled);
            audition->active = true;
        }

        audition->enableRamp.setTargetValue (enabled);
    }

    const auto* delayedLeft = listenBuffer.getReadPointer (0);
    const auto* delayedRight = listenBuffer.getReadPointer (numOut > 1 ? 1 : 0);
    auto* outLeft = chunk.getWritePointer (0);
    auto* outRight = numOut > 1 ? chunk.getWritePointer (1) : nullptr;

    for (int i = 0; i < n; ++i)
    {
        const auto m = listenFade.getNextValue();
        double t = delayedLeft[i], u = delayedRight[i];

        if (audition != nullptr)
        {
            const auto b = (double) audition->enableRamp.getNextValue();
            auto c = t, d = u;

            for (int k = 0; k < bands.count; ++k)
            {
                const auto band = (size_t) bands.bands[(size_t) k];
                SidechainEqFilter::processStereo (audition->left[band], audition->right[band], c, d);
            }

            t += (c - t) * b;
            u += (d - u) * b;
        }

        outLeft[i] += ((float) t - outLeft[i]) * m;

        if (outRight != nullptr)
            outRight[i] += ((float) u - outRight[i]) * m;
    }
}
