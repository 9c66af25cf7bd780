// The tail of the single-band chain: whether the saturators run, the unsaturated copy
// delayed by the wet-path latency, the restart after silence or after the saturation
// rose from 0, the upsampling and the pending saturator batch with its alignment delay.

#include "NewProjectAudioProcessor.h"

namespace
{
    // Decides for each block whether the saturators work, keeps an unsaturated copy delayed by the
    // wet-path latency, and describes the remaining work in pendingStages. runSaturationPath
    // records the buffers to saturate; flushSaturatorBatch processes them and calls
    // applyAlignmentDelay, which sets the count to 0 so that a further flush does nothing. With
    // deferSaturation set, the flush and processOutputStage are left to a later call, otherwise
    // both run at once. The running flag, the silence count, the restart counters and the ring
    // index carry over between blocks. Peaks up to 1e-9 count as silence.
    bool isSilent (const juce::AudioBuffer<float>& buffer, int channels, int n) noexcept
    {
        if (buffer.hasBeenCleared())
            return true;

        for (int channel = 0; channel < channels; ++channel)
        {
            const auto range = juce::FloatVectorOperations::findMinAndMax (buffer.getReadPointer (channel), n);

            if (juce::jmax (-range.getStart(), range.getEnd()) > 1.0e-9f)
                return false;
        }

        return true;
    }
}

void NewProjectAudioProcessor::runSaturationPath (juce::AudioBuffer<float>& buffer, int n, bool deferSaturation) noexcept
{
    const auto& values = blockValues;
    const auto sigma = values.saturation;
    const auto factor = values.factor;
    const auto wetLatency = values.wetLatency;
    const auto channels = values.workChannelCount;

    // Silence watch: two seconds of silence put the saturators to sleep.
    const auto wasIdle = saturatorIdle;

    // Silence is not counted while a restart is still under way, so the watch cannot cut its fade
    // short.
    if (sigma > 0.0f && wetLatencyRemaining == 0 && wetFadeRemaining == 0)
    {
        // At 48 kHz the limit is 96000 samples, reached in the 188th silent block of 512. The
        // count stops at the limit and cannot overflow; one louder block sets it to 0 and wakes
        // the saturators within that same block.
        const auto limit = juce::jmax ((int) std::lround (2.0 * preparedSampleRate), 1);

        if (isSilent (wetBuffer, channels, n))
            saturatorSilentSamples = juce::jmin (saturatorSilentSamples + n, limit);
        else
            saturatorSilentSamples = 0;

        saturatorIdle = saturatorSilentSamples >= limit;
    }
    else
    {
        saturatorSilentSamples = 0;
        saturatorIdle = false;
    }

    const auto saturates = sigma > 0.0f && ! saturatorIdle;

    auto& stages = pendingStages;
    // This drops the description of the previous block, so its output stage must have run before.
    stages.clear();
    stages.running = values.running;
    stages.subsonicWanted = saturates;
    stages.hostRate = factor == 1;
    stages.noRestSignal = values.noRestSignal;
    stages.workChannelCount = channels;
    stages.dryWet = values.dryWet;
    stages.randomness = values.randomness;
    stages.ratio = values.ratio;
    stages.saturationAmount = sigma;

    // The unsaturated copy with the same latency as the saturated path.
    const auto copyNeeded = ! (saturates && saturatorRunning && factor != 1 && wetLatencyRemaining == 0 && wetFadeRemaining == 0);
    const auto ringSize = wetPathRing.getNumSamples();

    if (ringSize > 0 && wetPathDelayed.getNumSamples() >= n)
    {
        for (int channel = 0; channel < channels; ++channel)
        {
            const auto* source = wetBuffer.getReadPointer (channel);
            auto* ring = wetPathRing.getWritePointer (channel);

            if (copyNeeded)
            {
                wetPathDelayed.setNotClear();
                ringDelay (source, ring, wetPathDelayed.getWritePointer (channel), ringSize, wetPathWriteIndex,
                           juce::jmin (wetLatency, ringSize), n);
            }
            else
            {
                ringWrite (source, ring, ringSize, wetPathWriteIndex, n);
            }
        }

        // All channels share one index, so it moves once after the loop: with a ring of 2000,
        // index 1800 and n = 512 it becomes 312.
        wetPathWriteIndex = (wetPathWriteIndex + n) % ringSize;
    }

    // Starting: clear every history of the path.
    if (saturates && ! saturatorRunning)
    {
        activeOversampler->reset();
        subsonicNetwork.reset();
        alignmentDelay.reset();

        for (auto& saturator : saturators)
            saturator.reset();

        if (wasIdle)
        {
            // After sleep the cleared path and the delayed copy both start from near silence, so
            // there is no step for a fade to hide.
            wetLatencyRemaining = wetFadeRemaining = 0;
        }
        else
        {
            // Here the saturation rose from 0 while a signal may be sounding: returnWetToHostRate
            // plays the delayed copy for wetLatency samples and then fades to the saturated path.
            wetLatencyRemaining = wetLatency;
            wetFadeRemaining = wetFadeLength;
        }
    }

    saturatorRunning = saturates;

    if (saturates)
    {
        juce::dsp::AudioBlock<float> workBlock (wetBuffer.getArrayOfWritePointers(), (size_t) channels, 0, (size_t) n);

        if (factor != 1)
        {
            auto upsampledChannels = channels;

            // With a matched path only channels 0 and 1 go up to the high rate. The others are
            // left to processMatchedChannels, and otherChannelsUpsampled stays false, so they get
            // no alignment delay.
            if (activeOversampler->hasMatchedPath())
            {
                activeOversampler->processMatchedChannels (workBlock, (size_t) channels);
                upsampledChannels = 2;
            }
            else
            {
                stages.otherChannelsUpsampled = true;
            }

            const auto high = activeOversampler->processUp (workBlock.getSubsetChannelBlock (0, (size_t) upsampledChannels),
                                                            (size_t) upsampledChannels);

            // If the oversampler returns too few channels or no samples, both pending counts stay
            // 0, and neither saturation nor downsampling touches the block.
            if (high.getNumChannels() >= (size_t) upsampledChannels && high.getNumSamples() > 0)
            {
                stages.pendingDownsampleCount = upsampledChannels;
                stages.pendingSaturationCount = (int) high.getNumSamples();

                for (int channel = 0; channel < upsampledChannels; ++channel)
                    stages.pendingSaturationBuffers[(size_t) channel] = high.getChannelPointer ((size_t) channel);
            }
            else
            {
                stages.otherChannelsUpsampled = false;
            }
        }
        else
        {
            stages.pendingSaturationCount = n;
            stages.pendingSaturationBuffers[0] = workBlock.getChannelPointer (0);
            stages.pendingSaturationBuffers[1] = workBlock.getChannelPointer (1);
        }

        stages.secondChannelPending = saturators.size() >= 2;
        stages.mainAlignDelay = factor > 2 ? factor - 2 : 0;
        // At factors 2, 4 and 8 the other channels wait 2, 4 and 8 samples of the high rate, one
        // host sample each time, and the main pair 0, 2 and 6. The difference is 2 samples at each
        // of these factors.
        stages.otherAlignDelay = factor > 2 ? factor : 2;

        if (! deferSaturation)
            flushSaturatorBatch();
    }
    else
    {
        // Using the delayed copy keeps the latency the same whether the saturators run or not, so
        // switching them causes no jump in time.
        for (int channel = 0; channel < channels; ++channel)
        {
            if (wetPathDelayed.hasBeenCleared())
                wetBuffer.clear (channel, 0, n);
            else
                wetBuffer.copyFrom (channel, 0, wetPathDelayed, channel, 0, n);
        }
    }

    stages.stagesPending = true;

    if (! deferSaturation)
        processOutputStage (buffer);
}

void NewProjectAudioProcessor::flushSaturatorBatch() noexcept
{
    auto& stages = pendingStages;

    if (stages.pendingSaturationCount <= 0)
        return;

    if (stages.secondChannelPending)
        saturators[0].processChannels (saturators[1], stages.pendingSaturationBuffers[0], stages.pendingSaturationBuffers[1],
                                       stages.pendingSaturationCount);
    else
        saturators[0].process (stages.pendingSaturationBuffers[0], stages.pendingSaturationCount);

    applyAlignmentDelay();
}

void NewProjectAudioProcessor::applyAlignmentDelay() noexcept
{
    auto& stages = pendingStages;
    const auto count = stages.pendingSaturationCount;

    if (count <= 0)
        return;

    auto** buffers = stages.pendingSaturationBuffers.data();

    // Without a second saturator only buffer 0 was processed, and its result serves both channels.
    if (! stages.secondChannelPending)
        std::copy (buffers[0], buffers[0] + count, buffers[1]);

    if (stages.mainAlignDelay != 0 || stages.otherChannelsUpsampled)
    {
        auto& delay = alignmentDelay;
        const auto otherEnd = stages.otherChannelsUpsampled ? juce::jmin (stages.workChannelCount, AlignmentDelay::ringCount) : 2;

        if (stages.mainAlignDelay != 0)
            for (int channel = 0; channel < 2; ++channel)
                delay.delayBlock (channel, buffers[channel], count, stages.mainAlignDelay);

        for (int channel = 2; channel < otherEnd; ++channel)
            delay.delayBlock (channel, buffers[channel], count, stages.otherAlignDelay);

        // Advanced once after the last channel, so that every channel of the block uses the same
        // ring position.
        delay.advance (count);
    }

    stages.pendingSaturationCount = 0;
    // The pointers lead into working memory of this block and must not be kept for the next one.
    stages.pendingSaturationBuffers.fill (nullptr);
}
