// The output stage of the single-band chain: the return from the oversampled rate, the
// subsonic filter and the wet fade-in after a restart of the saturators, the wet/dry/rest
// mix with the output gain and AutoGain, the AutoGain read-outs, the analog variation,
// and the choice between the processed signal and the latency-matched dry input.

#include "NewProjectAudioProcessor.h"

#include <cmath>

namespace
{
    /** Replaces non-finite samples by 0: an input near the largest float can overflow the
        gain stage, and the analog variation's filters must never take it in. */
    void replaceNonFinite (float* samples, int n) noexcept
    {
        auto bad = false;

        for (int i = 0; i < n; ++i)
            bad |= (samples[i] - samples[i]) != 0.0f;

        if (bad)
            for (int i = 0; i < n; ++i)
                if (! std::isfinite (samples[i]))
                    samples[i] = 0.0f;
    }

    /** The analog variation of one block on work channels 0 (and 1 when stereo), in
        place: drift, amounts, phasors, the modulated delay with the tone shelf, and the
        crosstalk. */
    void applyAnalogVariation (AnalogVariation& v, float* left, float* right, int n, bool stereo) noexcept
    {
        const auto length = v.getRingLength();

        const auto idle = v.modulationTarget == 0.0f && v.modulationDepth == 0.0f && v.toneTarget == 0.0f
                       && v.toneAmount == 0.0f && v.crosstalkTarget == 0.0f && v.crosstalkAmount == 0.0f && length > 2;

        if (idle)
        {
            v.pushBlock (0, left, n);

            if (stereo)
            {
                v.pushBlock (1, right, n);

                for (int i = 0; i < n; ++i)
                    v.crosstalkState += ((left[i] - right[i]) - v.crosstalkState) * v.crosstalkCoefficient;
            }

            for (int i = 0; i < n; ++i)
                v.advancePhasors();

            if (! std::isfinite (v.crosstalkState))
                v.crosstalkState = 0.0f;

            v.writePosition = (v.writePosition + n) % length;
            return;
        }

        float* ring[2] {};

        if (length > 2)
        {
            ring[0] = v.ring.getWritePointer (0);
            ring[1] = v.ring.getWritePointer (1);
            v.ringHoldsData = true;
        }

        float* work[2] { left, right };
        const auto channels = stereo ? 2 : 1;

        for (int i = 0; i < n; ++i)
        {
            if (v.modulationTarget > 0.0f)
            {
                if (v.driftCountdown <= 0)
                {
                    v.driftCountdown = v.driftHoldLength;
                    v.driftTarget[0] = v.nextRandomValue();
                    v.driftTarget[1] = v.nextRandomValue();
                }

                --v.driftCountdown;

                for (int k = 0; k < 2; ++k)
                    v.drift[k] += (v.driftTarget[k] - v.drift[k]) * v.driftCoefficient;
            }

            v.modulationDepth += (v.modulationTarget - v.modulationDepth) * v.amountCoefficient;
            v.toneAmount += (v.toneTarget - v.toneAmount) * v.amountCoefficient;
            v.crosstalkAmount += (v.crosstalkTarget - v.crosstalkAmount) * v.amountCoefficient;

            if (v.crosstalkTarget <= 0.0f && v.crosstalkAmount < 1.0e-8f)
                v.crosstalkAmount = 0.0f;

            if (v.modulationTarget <= 0.0f && v.modulationDepth < 1.0e-6f)
                v.modulationDepth = 0.0f;

            if (v.toneTarget <= 0.0f && v.toneAmount < 1.0e-6f)
                v.toneAmount = 0.0f;

            v.advancePhasors();

            float y[2] {};

            for (int k = 0; k < channels; ++k)
            {
                const auto x = work[k][i];

                if (length <= 2)
                {
                    y[k] = x;
                    continue;
                }

                ring[k][v.writePosition] = x;

                if (v.modulationDepth > 1.0e-6f || v.toneAmount > 1.0e-6f)
                {
                    float s1, s2;

                    if (k == 0)
                    {
                        s1 = v.slowPhasor.sine;
                        s2 = v.fastPhasor.sine;
                    }
                    else
                    {
                        s1 = v.slowOffset.sine * v.slowPhasor.cosine + v.slowOffset.cosine * v.slowPhasor.sine;
                        s2 = v.fastOffset.sine * v.fastPhasor.cosine + v.fastOffset.cosine * v.fastPhasor.sine;
                    }

                    const auto delay = std::max (v.modulationDepth * v.sampleRate * (2.2e-4f + 7.0e-5f * s1 + 2.0e-5f * s2), 0.0f);
                    const auto position = (float) v.writePosition - delay;
                    const auto whole = std::floor (position);
                    auto j = (int) whole;

                    if (j < 0)
                        j += length;

                    auto next = j + 1;

                    if (next >= length)
                        next = 0;

                    const auto f = position - whole;
                    const auto z = ring[k][j] * (1.0f - f) + ring[k][next] * f;
                    const auto toned = (float) v.toneFilters[k].processSample (z);
                    y[k] = z + (toned - z) * v.toneAmount;
                }
                else
                {
                    (void) v.toneFilters[k].processSample (x);
                    y[k] = x;
                }
            }

            if (stereo)
            {
                v.crosstalkState += ((y[0] - y[1]) - v.crosstalkState) * v.crosstalkCoefficient;
                left[i] = y[0] - v.crosstalkState * v.crosstalkAmount;
                right[i] = y[1] + v.crosstalkState * v.crosstalkAmount;
            }
            else
            {
                left[i] = y[0];
            }

            if (length > 2 && ++v.writePosition >= length)
                v.writePosition = 0;
        }

        // A huge input can overflow the single-precision crosstalk state; it must not stay.
        if (! std::isfinite (v.crosstalkState))
            v.crosstalkState = 0.0f;
    }
}

void NewProjectAudioProcessor::processOutputStage (juce::AudioBuffer<float>& buffer) noexcept
{
    auto& stages = pendingStages;

    if (! stages.stagesPending)
        return;

    flushSaturatorBatch();
    stages.stagesPending = false;

    const auto n = buffer.getNumSamples();
    const auto channels = stages.workChannelCount;
    float* work[6];

    for (int k = 0; k < 6; ++k)
        work[k] = wetBuffer.getWritePointer (k);

    // Back to the host rate, subsonic filter, fade-in after a restart.
    if (stages.subsonicWanted)
    {
        if (stages.hostRate)
        {
            for (int channel = 2; channel < channels; ++channel)
            {
                if (wetPathDelayed.hasBeenCleared())
                    wetBuffer.clear (channel, 0, n);
                else
                    wetBuffer.copyFrom (channel, 0, wetPathDelayed, channel, 0, n);
            }
        }
        else if (stages.pendingDownsampleCount > 0)
        {
            juce::dsp::AudioBlock<float> block (wetBuffer.getArrayOfWritePointers(), (size_t) wetBuffer.getNumChannels(), 0, (size_t) n);
            activeOversampler->processDown (block, (size_t) stages.pendingDownsampleCount);
        }

        stages.pendingDownsampleCount = 0;

        if (! stages.subsonicDone)
        {
            subsonicNetwork.processChannel (0, work[0], n);
            subsonicNetwork.processChannel (1, work[1], n);
        }

        if (wetLatencyRemaining > 0 || wetFadeRemaining > 0)
        {
            for (int i = 0; i < n; ++i)
            {
                auto weight = 1.0f;

                if (wetLatencyRemaining > 0)
                {
                    weight = 0.0f;
                    --wetLatencyRemaining;
                }
                else if (wetFadeRemaining > 0)
                {
                    weight = 1.0f - (float) wetFadeRemaining / (float) wetFadeLength;
                    --wetFadeRemaining;
                }

                for (int channel = 0; channel < channels; ++channel)
                {
                    const auto delayed = wetPathDelayed.getSample (channel, i);
                    work[channel][i] = delayed + (work[channel][i] - delayed) * weight;
                }
            }
        }
    }

    // Mix, output gain and AutoGain: wet x mix x gain + dry x (1 - mix) + rest.
    auto& autoGain = autoGainAnalyzer;
    const auto mix = stages.dryWet;
    auto target = autoGain.getGainTarget();

    if (stages.noRestSignal && mix == 1.0f)
    {
        for (int start = 0; start < n;)
        {
            const auto stretch = juce::jmin (n - start, autoGainCountdown);

            for (int i = start; i < start + stretch; ++i)
                autoGain.accumulateWetOnly (work[2][i], work[3][i], work[0][i], work[1][i]);

            auto gain = autoGain.appliedGain;

            if (gain + (target - gain) * autoGain.appliedGainCoefficient == gain)
            {
                for (int i = start; i < start + stretch; ++i)
                {
                    work[0][i] *= gain;
                    work[1][i] *= gain;
                }
            }
            else
            {
                for (int i = start; i < start + stretch; ++i)
                {
                    gain = autoGain.advanceAppliedGain (target);
                    work[0][i] *= gain;
                    work[1][i] *= gain;
                }
            }

            start += stretch;
            autoGainCountdown -= stretch;

            if (autoGainCountdown <= 0)
            {
                autoGain.updateBlock();
                target = autoGain.getGainTarget();
                autoGainCountdown = 256;
            }
        }
    }
    else
    {
        const auto dryShare = 1.0f - mix;

        for (int i = 0; i < n; ++i)
        {
            const auto restLeft = stages.noRestSignal ? 0.0f : work[4][i];
            const auto restRight = stages.noRestSignal ? 0.0f : work[5][i];
            const auto wetLeft = work[0][i] * mix, wetRight = work[1][i] * mix;
            const auto dryLeft = work[2][i] * dryShare + restLeft, dryRight = work[3][i] * dryShare + restRight;

            autoGain.accumulate (restLeft + work[2][i], restRight + work[3][i], dryLeft, dryRight, wetLeft, wetRight);
            const auto gain = autoGain.advanceAppliedGain (target);
            work[0][i] = wetLeft * gain + dryLeft;
            work[1][i] = wetRight * gain + dryRight;

            if (--autoGainCountdown <= 0)
            {
                autoGain.updateBlock();
                target = autoGain.getGainTarget();
                autoGainCountdown = 256;
            }
        }
    }

    replaceNonFinite (work[0], n);
    replaceNonFinite (work[1], n);

    bandAutoGainAppliedDb[0].store (autoGain.getAppliedMakeUpDb(), std::memory_order_relaxed);
    bandAutoGainSuggestedDb[0].store (autoGain.gainDb, std::memory_order_relaxed);
    autoGainActivity.store (autoGain.activity, std::memory_order_relaxed);

    // Analog variation and the output.
    auto output = getBusBuffer (buffer, false, 0);
    const auto outputChannels = juce::jmin (output.getNumChannels(), 2);

    if (outputChannels < 1)
        return;

    applyAnalogVariation (analogVariation, work[0], work[1], n, outputChannels > 1);

    if (! stages.running)
    {
        for (int channel = 0; channel < outputChannels; ++channel)
            output.copyFrom (channel, 0, bandDryDelayed, channel, 0, n);

        meterGainReduction[0] = 0.0f;
        meterGainReduction[1] = 0.0f;
        meterLimitActive = false;
        return;
    }

    const auto neutral = stages.ratio <= 1.00001f && stages.saturationAmount <= 0.0f && ! autoGainOn
                      && std::abs (bandGainDb) <= 1.0e-5f && stages.randomness <= 0.0f;

    if (! neutral && neutralBypassAmount <= 0.0f)
    {
        for (int channel = 0; channel < outputChannels; ++channel)
        {
            if (wetBuffer.hasBeenCleared())
                output.clear (channel, 0, n);
            else
                output.copyFrom (channel, 0, wetBuffer, channel, 0, n);
        }

        return;
    }

    if (neutral && neutralBypassAmount >= 1.0f)
    {
        for (int channel = 0; channel < outputChannels; ++channel)
            output.copyFrom (channel, 0, bandDryDelayed, channel, 0, n);

        return;
    }

    const auto step = 1.0f / (float) juce::jmax (juce::roundToInt (0.005 * preparedSampleRate), 1);

    for (int i = 0; i < n; ++i)
    {
        neutralBypassAmount = juce::jlimit (0.0f, 1.0f, neutralBypassAmount + (neutral ? step : -step));

        for (int channel = 0; channel < outputChannels; ++channel)
            output.setSample (channel, i, bandDryDelayed.getSample (channel, i) * neutralBypassAmount
                                              + work[channel][i] * (1.0f - neutralBypassAmount));
    }
}
