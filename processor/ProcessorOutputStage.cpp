// The output stage of the single-band chain: the return from the oversampled rate, the
// subsonic filter and the wet fade-in after a restart of the saturators, the wet/dry/rest
// mix with the output gain and AutoGain, the AutoGain read-outs, the analog variation,
// and the choice between the processed signal and the latency-matched dry input.

#include "NewProjectAudioProcessor.h"

#include "dsp/dynamics/FiniteSamples.h"

#include <cmath>

// Completes a block that runSaturationPath left marked in pendingStages: the saturator batch is
// flushed, the wet signal returns to the host rate and is mixed, and selectOutput writes the
// result to the output bus. The stagesPending flag makes a second call for the same block return
// at once. In wetBuffer channels 0 and 1 carry the wet pair, 2 and 3 the dry pair, 4 and 5 the
// rest, and the mix replaces the wet pair in place. The order counts: the mix needs host-rate
// samples, and the read-outs follow the analyser's run within the mix.
void NewProjectAudioProcessor::processOutputStage (juce::AudioBuffer<float>& buffer) noexcept
{
    auto& stages = pendingStages;

    if (! stages.stagesPending)
        return;

    // Deferred saturation is still waiting here; if it has already run, the pending count is 0 and
    // the call returns at once.
    flushSaturatorBatch();
    stages.stagesPending = false;

    const auto n = buffer.getNumSamples();

    // When the saturators did not run, wetBuffer already holds the delayed unsaturated copy at the
    // host rate, and nothing has to be brought back.
    if (stages.subsonicWanted)
        returnWetToHostRate (n);

    mixWetDryAndRest (n);

    // An input near the largest float can overflow the gain stage, and the analog
    // variation's filters must never take in a non-finite sample.
    FiniteSamples::replaceNonFinite (wetBuffer.getWritePointer (0), n);
    FiniteSamples::replaceNonFinite (wetBuffer.getWritePointer (1), n);
    publishAutoGainReadOuts();

    auto output = getBusBuffer (buffer, false, 0);
    const auto outputChannels = juce::jmin (output.getNumChannels(), 2);

    // The mix and the read-outs come before this return, so the AutoGain state moves on even
    // without an output channel.
    if (outputChannels < 1)
        return;

    analogVariation.process (wetBuffer.getWritePointer (0), wetBuffer.getWritePointer (1), n, outputChannels > 1);
    selectOutput (output, outputChannels, n);
}

void NewProjectAudioProcessor::returnWetToHostRate (int n) noexcept
{
    // Back to the host rate, subsonic filter, fade-in after a restart.
    auto& stages = pendingStages;
    const auto channels = stages.workChannelCount;

    if (stages.hostRate)
    {
        // At factor 1 only channels 0 and 1 went through the saturators; the others take their
        // delayed copy to stay in time with them.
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
        // The block spans only the n samples of this call, as wetBuffer is sized for the longest
        // block.
        juce::dsp::AudioBlock<float> block (wetBuffer.getArrayOfWritePointers(), (size_t) wetBuffer.getNumChannels(), 0, (size_t) n);
        activeOversampler->processDown (block, (size_t) stages.pendingDownsampleCount);
    }

    stages.pendingDownsampleCount = 0;

    if (! stages.subsonicDone)
    {
        SubsonicBatchEntry pair[2] { { &subsonicNetwork, 0, wetBuffer.getWritePointer (0) },
                                     { &subsonicNetwork, 1, wetBuffer.getWritePointer (1) } };
        processSubsonicBatch (pair, 2, n, n >= 16 ? subsonicLaneChoice[2] : 0);
    }

    // With both counters at 0 every weight would be 1. At an oversampled rate wetPathDelayed is
    // then no longer refreshed either, so it must not be read.
    if (wetLatencyRemaining <= 0 && wetFadeRemaining <= 0)
        return;

    for (int i = 0; i < n; ++i)
    {
        auto weight = 1.0f;

        if (wetLatencyRemaining > 0)
        {
            // The histories were cleared at the restart, so the saturated path delivers nothing
            // useful until its latency has passed; the delayed copy is heard instead.
            weight = 0.0f;
            --wetLatencyRemaining;
        }
        else if (wetFadeRemaining > 0)
        {
            // At 48 kHz wetFadeLength is 576: the weight starts at 1 - 576 / 576 = 0, is 0.5 with
            // 288 samples left and ends at 575 / 576.
            weight = 1.0f - (float) wetFadeRemaining / (float) wetFadeLength;
            --wetFadeRemaining;
        }

        for (int channel = 0; channel < channels; ++channel)
        {
            const auto delayed = wetPathDelayed.getSample (channel, i);
            auto* work = wetBuffer.getWritePointer (channel);
            work[i] = delayed + (work[i] - delayed) * weight;
        }
    }
}

void NewProjectAudioProcessor::mixWetDryAndRest (int n) noexcept
{
    // Wet x mix x gain + dry x (1 - mix) + rest, the AutoGain analyser fed stretch by
    // stretch up to its next 256-sample update.
    auto& stages = pendingStages;
    auto& autoGain = autoGainAnalyzer;
    const auto mix = stages.dryWet;
    auto target = autoGain.getGainTarget();
    float* work[6];

    for (int k = 0; k < 6; ++k)
        work[k] = wetBuffer.getWritePointer (k);

    // The end of a stretch: the countdown, and at 0 the analyser's update and new target.
    auto endStretch = [this, &autoGain, &target] (int stretch)
    {
        autoGainCountdown -= stretch;

        if (autoGainCountdown <= 0)
        {
            autoGain.updateBlock();
            target = autoGain.getGainTarget();
            autoGainCountdown = 256;
        }
    };

    // With a mix of 1 and no rest signal the general formula shrinks to wet x gain, so no separate
    // dry and rest sums are needed.
    if (stages.noRestSignal && mix == 1.0f)
    {
        for (int start = 0; start < n;)
        {
            // With n = 600 and a countdown of 100 the stretches are 100, 256 and 244 samples,
            // leaving a countdown of 12. After prepareEngine the countdown is 0: the first stretch
            // is empty, endStretch updates the analyser and sets 256, and the loop moves on.
            const auto stretch = juce::jmin (n - start, autoGainCountdown);
            autoGain.accumulateWetOnlyBlock (work[2] + start, work[3] + start, work[0] + start, work[1] + start, stretch);
            auto gain = autoGain.appliedGain;

            // One smoothing step is tried: if float rounding leaves the gain where it is, further
            // steps would too, and one constant factor serves the whole stretch.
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
            endStretch (stretch);
        }

        return;
    }

    constexpr int maxStretch = 256;
    const auto dryShare = 1.0f - mix;
    float inL[maxStretch], inR[maxStretch], dryL[maxStretch], dryR[maxStretch], wetL[maxStretch], wetR[maxStretch];

    for (int start = 0; start < n;)
    {
        // The lower limit of 1 makes the loop advance even when the countdown is 0.
        const auto stretch = juce::jlimit (1, juce::jmin (n - start, maxStretch), autoGainCountdown);

        for (int j = 0; j < stretch; ++j)
        {
            const auto i = start + j;
            const auto restLeft = stages.noRestSignal ? 0.0f : work[4][i];
            const auto restRight = stages.noRestSignal ? 0.0f : work[5][i];
            wetL[j] = work[0][i] * mix;
            wetR[j] = work[1][i] * mix;
            dryL[j] = work[2][i] * dryShare + restLeft;
            dryR[j] = work[3][i] * dryShare + restRight;
            // The first pair for the analyser is the full dry signal plus the rest, not scaled by
            // the mix.
            inL[j] = restLeft + work[2][i];
            inR[j] = restRight + work[3][i];
        }

        autoGain.accumulateBlock (inL, inR, dryL, dryR, wetL, wetR, stretch);

        for (int j = 0; j < stretch; ++j)
        {
            const auto gain = autoGain.advanceAppliedGain (target);
            // The gain acts on the wet share only; dry and rest keep their level whatever AutoGain
            // does.
            work[0][start + j] = wetL[j] * gain + dryL[j];
            work[1][start + j] = wetR[j] * gain + dryR[j];
        }

        start += stretch;
        endStretch (stretch);
    }
}

void NewProjectAudioProcessor::publishAutoGainReadOuts() noexcept
{
    // Each value stands alone, so relaxed order is enough; a reader may see values of two
    // neighbouring blocks together.
    bandAutoGainAppliedDb[0].store (autoGainAnalyzer.getAppliedMakeUpDb(), std::memory_order_relaxed);
    bandAutoGainSuggestedDb[0].store (autoGainAnalyzer.gainDb, std::memory_order_relaxed);
    autoGainActivity.store (autoGainAnalyzer.activity, std::memory_order_relaxed);
}

void NewProjectAudioProcessor::selectOutput (juce::AudioBuffer<float>& output, int channels, int n) noexcept
{
    // The processed signal, the latency-matched dry input, or a 5 ms crossfade between them.
    const auto& stages = pendingStages;

    if (! stages.running)
    {
        for (int channel = 0; channel < channels; ++channel)
            output.copyFrom (channel, 0, bandDryDelayed, channel, 0, n);

        meterGainReduction[0] = 0.0f;
        meterGainReduction[1] = 0.0f;
        meterLimitActive = false;
        return;
    }

    const auto neutral = stages.ratio <= 1.00001f && stages.saturationAmount <= 0.0f && ! autoGainOn
                      && std::abs (bandGainDb) <= 1.0e-5f && stages.randomness <= 0.0f;

    // neutralBypassAmount is 0 for the processed signal and 1 for the dry one; at either end with
    // a matching neutral state a plain copy is enough.
    if (! neutral && neutralBypassAmount <= 0.0f)
    {
        for (int channel = 0; channel < channels; ++channel)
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
        for (int channel = 0; channel < channels; ++channel)
            output.copyFrom (channel, 0, bandDryDelayed, channel, 0, n);

        return;
    }

    // At 48 kHz the step is 1 / 240. The lower limit of 1 sample prevents a division by zero at
    // very low rates.
    const auto step = 1.0f / (float) juce::jmax (juce::roundToInt (0.005 * preparedSampleRate), 1);

    for (int i = 0; i < n; ++i)
    {
        // The fade moves from its present amount, so a change of direction half way causes no
        // jump.
        neutralBypassAmount = juce::jlimit (0.0f, 1.0f, neutralBypassAmount + (neutral ? step : -step));

        for (int channel = 0; channel < channels; ++channel)
            output.setSample (channel, i, bandDryDelayed.getSample (channel, i) * neutralBypassAmount
                                              + wetBuffer.getSample (channel, i) * (1.0f - neutralBypassAmount));
    }
}
