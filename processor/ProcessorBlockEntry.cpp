// The audio-thread entry of the processor: flush-to-zero, the try-lock, the checks, the
// input clean-up and the chunking, then per chunk the dry path of the power switch, the
// engines and the latency-aligned dry fades.

#include "NewProjectAudioProcessor.h"

#include <xmmintrin.h>

#include <cmath>

namespace
{
    /** Flush-to-zero and denormals-are-zero while it lives; the caller's control word
        comes back on every exit. */
    class ScopedFlushDenormals
    {
    public:
        // Bit 15 is flush-to-zero and bit 6 is denormals-are-zero. ORing them in leaves the
        // caller's rounding mode and exception masks as they were.
        ScopedFlushDenormals() noexcept : saved (_mm_getcsr()) { _mm_setcsr (saved | 0x8040u); }
        ~ScopedFlushDenormals() { _mm_setcsr (saved); }

    private:
        unsigned int saved;

        JUCE_DECLARE_NON_COPYABLE (ScopedFlushDenormals)
    };

    /** Replaces every non-finite sample of the first `channels` channels by 0. */
    void replaceNonFinite (juce::AudioBuffer<float>& buffer, int channels, int n) noexcept
    {
        for (int channel = 0; channel < channels; ++channel)
        {
            // The scan has no branch per sample, and the repair loop runs only after a hit. Both
            // tests rely on IEEE arithmetic: a fast-math build may fold the difference to 0.
            auto* samples = buffer.getWritePointer (channel);
            auto bad = false;

            // Infinity and NaN are the only values whose difference with themselves is not 0.
            for (int i = 0; i < n; ++i)
                bad |= (samples[i] - samples[i]) != 0.0f;

            if (bad)
                for (int i = 0; i < n; ++i)
                    if (! std::isfinite (samples[i]))
                        samples[i] = 0.0f;
        }
    }

    float load (const std::atomic<float>* value, float fallback) noexcept
    {
        return value != nullptr ? value->load (std::memory_order_relaxed) : fallback;
    }
}

//==============================================================================
void NewProjectAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processBlockInternal (buffer, false);
}

// Takes the same path with the power switch read as off, so a host bypass gets the same fades and
// latency-aligned dry signal.
void NewProjectAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processBlockInternal (buffer, true);
}

void NewProjectAudioProcessor::processBlockInternal (juce::AudioBuffer<float>& buffer, bool bypassed) noexcept
{
    const ScopedFlushDenormals flushDenormals;
    const juce::ScopedTryLock lock (processLock);

    // The audio thread does not wait: while another thread holds the lock, the block leaves as it
    // came and no ring or fade moves on.
    if (! lock.isLocked())
        return;

    const auto n = buffer.getNumSamples();
    const auto inputs = getTotalNumInputChannels();

    if (! isPrepared || n <= 0 || preparedBlockSize <= 0 || buffer.getNumChannels() < inputs
        || buffer.getNumChannels() < getTotalNumOutputChannels() || saturators.size() < 2
        || compressorChannels.size() < 2 || activeOversampler == nullptr)
        return;

    // Taken once per host block and under the lock, so all chunks of the block run with one set of
    // settings.
    saturatorEngineSettings.active = saturatorEngineSettings.requested;

    // A non-finite input sample would stay in every recursive filter state it reaches.
    replaceNonFinite (buffer, inputs, n);

    if (n <= preparedBlockSize)
    {
        processChunk (buffer, bypassed);
        return;
    }

    const auto channels = buffer.getNumChannels();

    // The pointer table below has four slots. A block that fits the prepared size has returned
    // already and is not bound by this.
    if (channels > 4)
        return;

    for (int start = 0; start < n; start += preparedBlockSize)
    {
        // With n = 1200 and a prepared size of 512 the lengths are 512, 512 and 176. Each chunk
        // refers to the caller's samples, so processing is in place.
        const auto length = juce::jmin (n - start, preparedBlockSize);
        float* pointers[4] {};

        for (int channel = 0; channel < channels; ++channel)
            pointers[channel] = buffer.getWritePointer (channel, start);

        juce::AudioBuffer<float> chunk (pointers, channels, length);
        processChunk (chunk, bypassed);
    }
}

// Saves the input in the dry ring, runs an engine in place over the chunk, then blends the result
// with the ring read back at the engine's latency. powerFade is the blend: 0 is dry, 1 is
// processed.
void NewProjectAudioProcessor::processChunk (juce::AudioBuffer<float>& chunk, bool bypassed) noexcept
{
    const auto n = chunk.getNumSamples();
    const auto m = getTotalNumOutputChannels();
    const auto ringSize = dryRing.getNumSamples();

    if ((m != 1 && m != 2) || dryRing.getNumChannels() != m || n < 1 || n > preparedBlockSize || n > ringSize)
        return;

    const auto powerOn = ! bypassed && load (globalValues.power, 0.0f) > 0.5f;

    // Ring index of the chunk's first sample. The later reads count their delay from here,
    // although dryWriteIndex has already moved on.
    const auto w = dryWriteIndex;

    // Must come before the engines, which overwrite the chunk.
    for (int channel = 0; channel < m; ++channel)
        ringWrite (chunk.getReadPointer (channel), dryRing.getWritePointer (channel), ringSize, w, n);

    dryWriteIndex = (w + n) % ringSize;

    // Off and stopped: the engines cost nothing.
    if (enginesStopped && ! powerOn)
    {
        // After the write the ring reaches back ringSize - n samples before w. With 4096 and n =
        // 512 the longest readable delay is 3584.
        const auto delay = juce::jlimit (0, ringSize - n, dryDelay);

        for (int channel = 0; channel < m; ++channel)
            ringRead (dryRing.getReadPointer (channel), chunk.getWritePointer (channel), ringSize, w, delay, n);

        return;
    }

    if (enginesStopped)
    {
        enginesStopped = false;
        // 80 ms plus the dry delay, 3840 + dryDelay samples at 48 kHz. Until they have passed,
        // powerFade stays at 0 and the output is the delayed dry signal.
        warmUpRemaining = juce::roundToInt (0.08 * preparedSampleRate) + dryDelay;
        powerFade.setCurrentAndTargetValue (0.0f);
    }

    powerFade.setTargetValue (powerOn && warmUpRemaining < 1 ? 1.0f : 0.0f);

    const auto aheadMs = juce::jlimit (0.0f, 25.0f, load (globalValues.ahead, 0.0f));
    // Requested before the engines run, because the multiband engine reads the same crossfade. It
    // is advanced only after its last reader in this chunk.
    lookaheadCrossfade.requestDelay (juce::roundToInt (aheadMs * 0.001 * preparedSampleRate));

    // The multiband engine runs once the band children are ready, else the single-band
    // chain on this instance.
    forcePowerOn = true;

    if (bandProcessorsReady)
        processMultiband (chunk);
    else
        processBand (chunk, false, nullptr, false);

    forcePowerOn = false;

    // Dry delay: follow the latency the engines report.
    const auto latency = juce::jlimit (0, ringSize - n, reportedLatency.load());

    if (latency != dryDelay)
    {
        // A latency step equal to the lookahead step is already covered by the crossfaded ring
        // read below. Example: lookahead 0 to 240 and latency 512 to 752 both differ by 240, so a
        // second fade is not needed.
        const auto followsLookahead = lookaheadCrossfade.isRunning()
                                   && latency - dryDelay == lookaheadCrossfade.targetDelay - lookaheadCrossfade.currentDelay;
        previousDryDelay = dryDelay;
        dryDelay = latency;

        // Fully on, the dry signal is not heard and may jump to its new delay.
        if (followsLookahead || (powerFade.getCurrentValue() >= 1.0f && powerOn))
        {
            dryDelayFade.setCurrentAndTargetValue (1.0f);
        }
        else
        {
            dryDelayFade.setCurrentAndTargetValue (0.0f);
            dryDelayFade.setTargetValue (1.0f);

            if (powerOn)
            {
                // The engines changed latency during the warm-up or fade-in, so the wait starts
                // again. The maximum keeps a longer wait from being shortened.
                warmUpRemaining = juce::jmax (warmUpRemaining, juce::roundToInt (0.08 * preparedSampleRate) + latency);
                powerFade.setTargetValue (0.0f);
            }
        }
    }

    // The fade-in also waits for the linear-phase crossover's first design and its fade.
    if (warmUpRemaining > 0)
    {
        warmUpRemaining = juce::jmax (warmUpRemaining - n, 0);

        if (powerOn && bandProcessorsReady && isCrossoverStartPending())
            warmUpRemaining = juce::jmax (warmUpRemaining, n);
    }

    // Fully on: the processed chunk is the output.
    if (powerFade.getCurrentValue() == 1.0f && ! powerFade.isSmoothing())
    {
        lookaheadCrossfade.advance (n);
        return;
    }

    // Read before the sample loop: the fade may end inside the chunk, yet the whole chunk must use
    // the choice the buffers were filled for.
    const auto delayFading = dryDelayFade.isSmoothing();

    for (int channel = 0; channel < m; ++channel)
    {
        const auto* ring = dryRing.getReadPointer (channel);
        ringReadCrossfaded (ring, dryDelayed.getWritePointer (channel), ringSize, w, dryDelay, n, lookaheadCrossfade);

        if (delayFading)
            ringRead (ring, dryDelayedPrevious.getWritePointer (channel), ringSize, w,
                      juce::jlimit (0, ringSize - n, previousDryDelay), n);
    }

    if (! delayFading && powerFade.getCurrentValue() == 0.0f && ! powerFade.isSmoothing())
    {
        for (int channel = 0; channel < m; ++channel)
            chunk.copyFrom (channel, 0, dryDelayed, channel, 0, n);
    }
    else
    {
        float* out[2] {};
        const float* dry[2] {};
        const float* previous[2] {};

        for (int channel = 0; channel < m; ++channel)
        {
            out[channel] = chunk.getWritePointer (channel);
            dry[channel] = dryDelayed.getReadPointer (channel);
            previous[channel] = dryDelayedPrevious.getReadPointer (channel);
        }

        for (int i = 0; i < n; ++i)
        {
            // Both fades step once per sample, outside the channel loop, so the channels stay in
            // step.
            const auto v = powerFade.getNextValue();
            const auto a = dryDelayFade.getNextValue();

            for (int channel = 0; channel < m; ++channel)
            {
                const auto d = delayFading ? previous[channel][i] + (dry[channel][i] - previous[channel][i]) * a : dry[channel][i];
                const auto processed = out[channel][i];
                // With d = 0.4, processed = 0.8 and v = 0.25 the result is 0.5. The end values
                // skip the formula: at 0 a NaN in the processed sample would otherwise still reach
                // the output.
                out[channel][i] = v <= 0.0f ? d : (v >= 1.0f ? processed : d + (processed - d) * v);
            }
        }
    }

    lookaheadCrossfade.advance (n);

    // Faded out completely: stop the engines.
    if (! powerOn && powerFade.getCurrentValue() == 0.0f && ! powerFade.isSmoothing() && ! dryDelayFade.isSmoothing()
        && ! lookaheadCrossfade.isRunning())
    {
        enginesStopped = true;
        warmUpRemaining = 0;
        listenFade.setCurrentAndTargetValue (0.0f);

        if (sidechainAuditionFilters != nullptr)
            sidechainAuditionFilters->active = false;

        // The stopped path does not write the meters, so their last values would stay on display.
        meterGainReduction[0] = 0.0f;
        meterGainReduction[1] = 0.0f;
        meterLimitActive = false;
        autoGainActivity = 0.0f;
    }
}
