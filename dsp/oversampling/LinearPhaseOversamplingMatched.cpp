// The matched path of LinearPhaseOversampling: the up-and-down chain's response measured
// at prepare and applied at the base rate to the channels that are not oversampled.

#include "LinearPhaseOversampling.h"

#include "FirStageKernels.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

namespace
{
    // The largest absolute difference per sample at which a mode still counts as equal to the
    // chain.
    constexpr float matchedTolerance = 2.0e-5f;

    /** The 32-bit linear congruential noise of the verification, uniform in [-1, 1). */
    struct VerificationNoise
    {
        uint32_t state = 42;

        float next() noexcept
        {
            // Unsigned arithmetic wraps modulo 2^32, which is the generator's modulus. The fixed
            // seed gives each verification the same sequence.
            state = state * 1664525u + 1013904223u;
            // The upper 24 bits fit a float exactly. They span 0 to 16777215, so the scaling gives
            // [0, 2) before 1 is subtracted; 8388608 maps to 0.
            return (float) (state >> 8) * (1.0f / 8388608.0f) - 1.0f;
        }
    };

    // Sorts its own copy, so the caller's times keep their pass order. Up to two disturbed passes
    // on one side cannot become the result.
    double medianOfFive (std::array<double, 5> values) noexcept
    {
        std::sort (values.begin(), values.end());
        return values[2];
    }

    /** What decides the matched path's verification and timing: the stage designs with their
        phase bits, the block size and the processor features the paths were chosen from. */
    using MatchedKey = std::tuple<size_t, std::vector<std::tuple<int32_t, int32_t, int32_t, int32_t>>,
                                  int32_t, bool, bool, bool>;

    struct MatchedChoice
    {
        // Indexed by mode number, not by the order of trial. Modes that were not tried stay false.
        std::array<bool, 5> verified {};
        int32_t mode = 0;
    };

    struct MatchedCache
    {
        std::mutex mutex;
        std::map<MatchedKey, MatchedChoice> entries;
    };

    MatchedCache& matchedModeCache()
    {
        // Built on first use, with thread-safe initialisation, and shared by every oversampler in
        // the process.
        static MatchedCache cache;
        return cache;
    }

    std::atomic<int64_t> matchedMeasurements { 0 };
}

int64_t LinearPhaseOversampling::matchedModeMeasurementCount() noexcept
{
    // Relaxed order is enough because the count publishes no other data.
    return matchedMeasurements.load (std::memory_order_relaxed);
}

// Measures the chain's impulse response, derives the data of each mode from it and selects a mode.
// The object must already be prepared: the trials run through processMatchedChannels, which
// otherwise returns without filtering.
void LinearPhaseOversampling::buildMatchedResponse()
{
    // An empty kernel switches the matched path off, so each early return below leaves
    // processMatchedChannels doing nothing.
    matchedKernel.clear();
    matchedMode = 0;
    matchedVerified = {};
    matchedFft = ComplexFft();

    // The matched path serves channels 2 to 5 of a six-channel layout, with channels 0 and 1 going
    // through the chain.
    if (channelCapacity != 6 || factor < 2 || stages.empty() || maxBlockSize <= 0)
        return;

    const auto d = juce::roundToInt (latencySamples);
    // The response is symmetric about the latency d. A latency of 64 gives 129 taps with the
    // centre at index 64.
    const auto length = 2 * d + 1;
    matchedLength = length;

    // The chain's impulse response through channel 0.
    juce::AudioBuffer<float> scratch (6, maxBlockSize);
    std::vector<float> response ((size_t) length, 0.0f);
    reset();

    // The response may be longer than a prepared block, so it is collected in pieces while the
    // chain keeps its state. With 129 taps and blocks of 64, the pieces are 64, 64 and 1.
    for (int32_t offset = 0; offset < length; offset += maxBlockSize)
    {
        scratch.clear();

        // The impulse belongs to the first piece only; the later ones feed zeros and collect the
        // tail.
        if (offset == 0)
            scratch.setSample (0, 0, 1.0f);

        const auto n = std::min (maxBlockSize, length - offset);
        const juce::dsp::AudioBlock<float> block (scratch.getArrayOfWritePointers(), 6, 0, (size_t) n);
        processUp (block, 1);
        processDown (block, 1);
        std::copy (scratch.getReadPointer (0), scratch.getReadPointer (0) + n, response.begin() + offset);
    }

    std::vector<float> kernel ((size_t) d);

    // Averaging mirrored taps removes rounding differences and allows half the response to be
    // stored. With five taps, kernel[0] is the mean of taps 0 and 4, kernel[1] that of taps 1 and
    // 3, and tap 2 is the centre.
    for (int32_t i = 0; i < d; ++i)
        kernel[(size_t) i] = (response[(size_t) i] + response[(size_t) (length - 1 - i)]) * 0.5f;

    matchedCentre = response[(size_t) d];
    // Four channels, each with a ring of length + 1 slots stored twice, so that a window can be
    // read without wrapping.
    matchedRings.assign (4 * 2 * (size_t) (length + 1), 0.0f);
    matchedWork.assign ((size_t) length + (size_t) maxBlockSize, 0.0f);

    // Shorter responses get only the direct mode, and the convolvers and transform are left
    // without this kernel.
    const auto convolvable = length >= 128;

    if (convolvable)
    {
        // One leading zero: the matched path runs one sample behind the chain.
        std::vector<float> convolverKernel ((size_t) length + 1, 0.0f);

        // Unfolds the half kernel behind the leading zero. With five taps, i = 0 fills indices 1
        // and 5, i = 1 fills 2 and 4, and the centre lands on 3.
        for (int32_t i = 0; i < d; ++i)
            convolverKernel[(size_t) (1 + i)] = convolverKernel[(size_t) (length - i)] = kernel[(size_t) i];

        convolverKernel[(size_t) (1 + d)] = matchedCentre;

        for (auto& convolver : convolvers128)
            convolver.setKernel (convolverKernel);

        for (auto& convolver : convolvers64)
            convolver.setKernel (convolverKernel);

        prepareMatchedTransform (convolverKernel);
    }

    // Must precede the trials, since processMatchedChannels does nothing while the kernel is
    // empty.
    matchedKernel = std::move (kernel);

    // Verifying and timing the modes gives the same answer for every oversampler of the same
    // design, block size and processor features, so only the first one in the process does it.
    std::vector<std::tuple<int32_t, int32_t, int32_t, int32_t>> designs;

    for (const auto& stage : stages)
        designs.emplace_back (stage.upTaps, stage.downTaps, stage.designId, stage.phaseBit);

    const auto& features = getCpuFeatures();
    const MatchedKey key { factor, designs, maxBlockSize, features.hasAvx2, features.hasAvx2Fma, features.isAmd };
    auto& cache = matchedModeCache();
    // Held through verification and timing as well. A second oversampler with the same key waits
    // and then finds the entry instead of measuring again.
    const std::lock_guard<std::mutex> lock (cache.mutex);
    auto found = cache.entries.find (key);

    if (found == cache.entries.end())
    {
        MatchedChoice choice;
        choice.verified = verifyAndTimeMatchedModes (scratch, convolvable, choice.mode);
        matchedMeasurements.fetch_add (1, std::memory_order_relaxed);
        found = cache.entries.emplace (key, choice).first;
    }

    matchedVerified = found->second.verified;
    // The stored mode is 0 even when no mode passed, so the flags have to tell that case apart
    // from a direct mode that was really chosen.
    const auto chosen = std::any_of (matchedVerified.begin(), matchedVerified.end(), [] (bool v) { return v; })
                      ? found->second.mode : -1;

    if (chosen < 0)
    {
        // With no verified mode the path is switched off again, and the matched channels pass
        // through unfiltered.
        matchedKernel.clear();
        matchedMode = 0;
    }
    else
    {
        matchedMode = chosen;
    }

    // The impulse and the trials leave samples in the rings and filters, which must not reach the
    // first real block.
    reset();
}

// Returns which modes reproduce the chain and sets chosen to the preferred one. The order of the
// mode list matters, because on near-equal times the earlier mode wins.
std::array<bool, 5> LinearPhaseOversampling::verifyAndTimeMatchedModes (juce::AudioBuffer<float>& scratch,
                                                                        bool convolvable, int32_t& chosen) noexcept
{
    constexpr std::array<int32_t, 4> modes { 0, 1, 2, matchedModeTransformed };
    const auto modeCount = convolvable ? (int32_t) modes.size() : 1;
    std::array<bool, 5> verified {};

    for (int32_t i = 0; i < modeCount; ++i)
    {
        const auto mode = modes[(size_t) i];
        reset();
        matchedMode = mode;
        verified[(size_t) mode] = verifyMatchedMode (scratch, mode == matchedModeTransformed);
    }

    // Five passes, each starting with a different mode.
    std::array<std::array<double, 5>, 5> times {};

    // The starting mode rotates, so drift in processor load or clock does not keep hitting the
    // same one. With four modes, pass 1 runs 1, 2, transformed, 0.
    for (int32_t pass = 0; pass < 5; ++pass)
        for (int32_t step = 0; step < modeCount; ++step)
        {
            const auto mode = modes[(size_t) ((pass + step) % modeCount)];

            if (verified[(size_t) mode])
                times[(size_t) mode][(size_t) pass] = timeMatchedMode (scratch, mode);
        }

    chosen = -1;
    auto best = 1.0e30;

    for (int32_t i = 0; i < modeCount; ++i)
    {
        const auto mode = modes[(size_t) i];

        if (! verified[(size_t) mode])
            continue;

        const auto median = medianOfFive (times[(size_t) mode]);

        // A later mode must be more than 5 % faster than the best earlier one.
        if (chosen < 0 || median < 0.95 * best)
        {
            chosen = mode;
            best = median;
        }
    }

    // Keeps the result a valid mode number; the caller reads the flags to see that none passed.
    if (chosen < 0)
        chosen = 0;

    return verified;
}

// Feeds the same signals to the chain on channels 0 and 1 and to the current mode on channels 2
// and 3, then compares sample by sample. The matched output runs one sample late, so it is held
// against the chain's previous sample.
bool LinearPhaseOversampling::verifyMatchedMode (juce::AudioBuffer<float>& scratch, bool longBlocks) noexcept
{
    // Blocks of 37 to 125 samples, or (longBlocks) of 37 to 425, which also end partitions of
    // the transformed mode midway and complete several at once.
    const auto spread = longBlocks ? 389 : 89;
    const auto length = matchedLength;
    // Noise fills the first two lengths and zeros the rest. With length 129 those are 133 zeros,
    // enough to run out the direct mode's countdown of 130 and reach its shortcut for silence.
    const auto total = 3 * length + 4;
    VerificationNoise noise;
    float previous0 = 0.0f, previous1 = 0.0f;
    auto* const* channels = scratch.getArrayOfWritePointers();

    for (int32_t offset = 0; offset < total;)
    {
        // Varies the block size from the offset. With a spread of 89 the blocks start at 37, 74
        // and 59 samples, unless maxBlockSize or the remaining length is smaller.
        const auto n = std::min ({ total - offset, (offset % spread) + 37, maxBlockSize });

        for (int32_t j = 0; j < n; ++j)
        {
            const auto l = offset + j;
            const auto u = noise.next();
            const auto active = l < 2 * length;
            // A 17-step ramp within ±0.13 plus scaled noise. It differs from the first signal, so
            // a mode that swapped or mixed the two channels of a pair would fail.
            const auto second = ((float) ((l % 17) - 8)) * 0.01625f + 0.37f * u;
            channels[0][j] = channels[2][j] = active ? u : 0.0f;
            channels[1][j] = channels[3][j] = active ? second : 0.0f;
        }

        const juce::dsp::AudioBlock<float> block (channels, 6, 0, (size_t) n);
        processUp (block, 2);
        processDown (block, 2);
        processMatchedChannels (block, 4);

        for (int32_t j = 0; j < n; ++j)
        {
            const auto matched2 = channels[2][j];
            const auto matched3 = channels[3][j];

            // The comparisons are negated so that a NaN on the chain's side also fails, as any
            // comparison with NaN is false.
            if (! std::isfinite (matched2) || ! std::isfinite (matched3)
                || ! (std::abs (matched2 - previous0) <= matchedTolerance)
                || ! (std::abs (matched3 - previous1) <= matchedTolerance))
                return false;

            // Kept across blocks, so the first sample of a block is compared with the last one of
            // the block before.
            previous0 = channels[0][j];
            previous1 = channels[1][j];
        }

        offset += n;
    }

    return true;
}

// Returns the summed seconds of 20 calls in the given mode, on all four matched channels.
double LinearPhaseOversampling::timeMatchedMode (juce::AudioBuffer<float>& scratch, int32_t mode) noexcept
{
    using Clock = std::chrono::steady_clock;
    const auto n = std::min (maxBlockSize, 256);
    auto* const* channels = scratch.getArrayOfWritePointers();
    const juce::dsp::AudioBlock<float> block (channels, 6, 0, (size_t) n);

    matchedMode = mode;
    reset();
    auto total = 0.0;

    for (int32_t call = 0; call < 24; ++call)
    {
        // Refilled for each call because filtering works in place, and outside the timed stretch.
        // The values lie between 0.3 and about 0.49, never zero, so no shortcut for silence
        // shortens the measurement.
        for (int32_t c = 2; c < 6; ++c)
            for (int32_t l = 0; l < n; ++l)
                channels[c][l] = (float) ((double) ((call + l + c) % 19) / 95.0 + 0.3);

        const auto start = Clock::now();
        processMatchedChannels (block, 6);
        const auto elapsed = std::chrono::duration<double> (Clock::now() - start).count();

        // The first four calls warm up caches and filter state and are not counted.
        if (call >= 4)
            total += elapsed;
    }

    return total;
}

//==============================================================================
void LinearPhaseOversampling::processMatchedChannels (const juce::dsp::AudioBlock<float>& block, size_t channelCount) noexcept
{
    // The channels are left as they are, neither filtered nor delayed.
    if (! prepared || matchedKernel.empty())
        return;

    const auto channels = resolveChannelCount (channelCount, block.getNumChannels());

    if (matchedMode == 1)
        processMatchedConvolved (convolvers128.data(), block, channels);
    else if (matchedMode == 2)
        processMatchedConvolved (convolvers64.data(), block, channels);
    else if (matchedMode == matchedModeTransformed)
        processMatchedTransformed (block, channels);
    else
        processMatchedDirect (block, channels);
}

// Filters each channel in the time domain, skipping stretches where its ring is known to be all
// zeros. The countdown is the number of further zeros needed before that is the case, and it
// persists between blocks.
void LinearPhaseOversampling::processMatchedDirect (const juce::dsp::AudioBlock<float>& block, size_t channels) noexcept
{
    const auto length = matchedLength;
    const auto ringLength = length + 1;
    const auto samples = (int32_t) block.getNumSamples();
    auto nonZero = [] (float x) { return x > 0.0f || x < 0.0f; };   // a NaN counts as zero

    for (size_t i = 2; i < channels; ++i)
    {
        auto* data = block.getChannelPointer (i);
        auto* ring = matchedRings.data() + (i - 2) * 2 * (size_t) ringLength;
        auto& position = matchedPositions[i - 2];
        auto& countdown = matchedCountdowns[i - 2];

        for (int32_t t = 0; t < samples;)
        {
            // The ring holds only zeros: the output is zero and the ring needs no update.
            if (countdown == 0 && ! nonZero (data[t]))
            {
                data[t++] = 0.0f;
                continue;
            }

            // The run that goes through the filter: up to the zero that empties the countdown
            // (and at most a prepared block, the size of the work buffer).
            auto end = t;

            // A sound restarts the countdown at length + 1, one for each ring slot. With length 5,
            // a sound at sample 0 followed by zeros makes a run of samples 0 to 6, and sample 7
            // ends it. At least one sample is always taken, since the test above has excluded a
            // zero with an empty countdown, so the outer loop advances.
            for (; end < samples && end - t < maxBlockSize; ++end)
            {
                if (nonZero (data[end]))
                    countdown = ringLength;
                else if (countdown == 0)
                    break;
                else
                    --countdown;
            }

            filterMatchedRun (data + t, end - t, ring, position);
            t = end;
        }
    }
}

// Filters a run in place and then adds its inputs to the ring. The run may not exceed
// maxBlockSize, the room behind the history in the work buffer.
void LinearPhaseOversampling::filterMatchedRun (float* samples, int32_t n, float* ring, int32_t& position) noexcept
{
    // The linear layout: the M samples before the run, oldest first, then the run. Output t
    // takes the window that ends one sample before run sample t.
    const auto length = matchedLength;
    const auto d = (length - 1) / 2;
    auto* work = matchedWork.data();

    // The newest sample is at position and older ones follow, so reading backwards puts them in
    // time order. The doubled ring keeps position + length - 1 in range.
    for (int32_t j = 0; j < length; ++j)
        work[j] = ring[position + length - 1 - j];

    std::copy (samples, samples + n, work + length);

    // Output t covers work[t] to work[t + length - 1], whose middle is t + d. This assigns the
    // output; the mirrored taps are then added to it, so the order matters.
    for (int32_t t = 0; t < n; ++t)
        samples[t] = matchedCentre * work[t + d];

    addFoldedFirBlock (work, samples, n, length, matchedKernel.data());
    // Taken from the work buffer because samples now holds the output.
    pushFirHistoryBlock (work + length, n, ring, position, length + 1);
}

// Filters channels 2 and 3 with the first convolver and 4 and 5 with the second, so each pair
// keeps its own state. With five channels in all, channel 4 goes through processSingles.
template <typename Convolver>
void LinearPhaseOversampling::processMatchedConvolved (Convolver* convolvers, const juce::dsp::AudioBlock<float>& block,
                                                       size_t channels) noexcept
{
    const auto samples = block.getNumSamples();

    for (size_t pair = 0; pair < 2; ++pair)
    {
        const auto first = 2 + 2 * pair;

        if (first >= channels)
            break;

        auto& convolver = convolvers[pair];
        auto* a = block.getChannelPointer (first);

        if (first + 1 < channels)
            convolver.processPairs (a, block.getChannelPointer (first + 1), (int32_t) samples);
        else
            convolver.processSingles (a, (int32_t) samples);
    }
}

//==============================================================================
void LinearPhaseOversampling::prepareMatchedTransform (const std::vector<float>& delayedKernel)
{
    using Complex = ComplexFft::Complex;
    const auto taps = (int32_t) delayedKernel.size();
    // The kernel has length + 1 taps here. For example, 258 taps use partitions of 128 and need
    // three, the last holding only two taps.
    const auto partition = taps <= 512 ? 128 : 256;
    const auto count = (taps + partition - 1) / partition;
    const auto size = (size_t) (2 * partition);

    // The transform covers two partitions, so 2^8 = 256 points serve partitions of 128 and 2^9 =
    // 512 serve 256.
    ComplexFft fft (partition == 128 ? 8 : 9);
    std::vector<Complex> spectra ((size_t) count * size), padded (size);

    // Partition c: taps c P .. c P + P - 1, then P zeros.
    for (int32_t c = 0; c < count; ++c)
    {
        std::fill (padded.begin(), padded.end(), Complex {});

        for (int32_t j = 0; j < partition && c * partition + j < taps; ++j)
            padded[(size_t) j] = Complex (delayedKernel[(size_t) (c * partition + j)], 0.0f);

        fft.forward (padded.data(), spectra.data() + (size_t) c * size);
    }

    // Windows and input spectra are kept for each of the two pairs, and histories for each of the
    // four channels. The product and output buffers are scratch shared by both pairs.
    matchedWindows.assign (2 * size, Complex {});
    matchedInputSpectra.assign (2 * (size_t) count * size, Complex {});
    matchedProduct.assign (size, Complex {});
    matchedOutput.assign (size, Complex {});
    matchedHistories.assign (4 * (size_t) matchedLength, 0.0f);
    matchedSpectra = std::move (spectra);
    matchedMultiply = chooseComplexMultiplySum();
    matchedPartitionSize = partition;
    matchedPartitionCount = count;
    matchedFft = std::move (fft);
}

// Empties one pair's window and spectra and restarts its partition grid. Older sound can still sit
// there after M zeros, and would come back at the wrong delay on a new grid. The histories cover
// just the last M inputs, so they are zeros by the time processMatchedTransformed calls this.
void LinearPhaseOversampling::clearMatchedTransformPair (size_t pair) noexcept
{
    const auto size = (size_t) (2 * matchedPartitionSize);
    const auto spectra = (size_t) matchedPartitionCount * size;

    if (matchedWindows.size() < 2 * size || matchedInputSpectra.size() < 2 * spectra)
        return;

    std::fill_n (matchedWindows.begin() + (long) (pair * size), size, ComplexFft::Complex {});
    std::fill_n (matchedInputSpectra.begin() + (long) (pair * spectra), spectra, ComplexFft::Complex {});
    matchedPairPositions[pair] = 0;
    matchedPairSlots[pair] = 0;
}

// Filters the matched channels in pairs by partitioned convolution, one channel in the real and
// one in the imaginary part, and bypasses pairs that have fallen silent.
void LinearPhaseOversampling::processMatchedTransformed (const juce::dsp::AudioBlock<float>& block, size_t channels) noexcept
{
    const auto length = matchedLength;
    const auto samples = (int32_t) block.getNumSamples();

    if (matchedPartitionSize <= 0 || matchedFft.getSize() != 2 * matchedPartitionSize
        || matchedHistories.size() < 4 * (size_t) length)
        return;

    for (size_t pair = 0; pair < 2; ++pair)
    {
        const auto first = 2 + 2 * pair;

        if (first >= channels)
            break;

        auto* a = block.getChannelPointer (first);
        auto* b = first + 1 < channels ? block.getChannelPointer (first + 1) : nullptr;
        auto& countdown = matchedPairCountdowns[pair];

        // The countdown reaches 0 once the last M inputs were zeros (a NaN counts as sound):
        // M minus the zeros after the call's last sound, or the old count minus the call.
        auto last = samples - 1;

        while (last >= 0 && a[last] == 0.0f && (b == nullptr || b[last] == 0.0f))
            --last;

        // Both conditions are needed: a call of zeros still has to output the tail of earlier
        // sound while the countdown is above 0.
        const auto silent = last < 0 && countdown == 0;
        // With M = 129 and calls of 64 samples, a last sound at index 9 leaves 129 - 54 = 75.
        // Calls of zeros then give 11 and 0, both still filtered, and only the call after them is
        // silent.
        const auto remaining = last >= 0 ? std::max (0, length - (samples - 1 - last))
                                         : std::max (0, countdown - samples);

        auto& position = matchedPairPositions[pair];

        if (silent)
        {
            // Zeros in, zeros out; the window and its spectra are cleared once (position -1
            // until the next sound, which starts a new partition grid).
            if (position >= 0)
            {
                clearMatchedTransformPair (pair);
                position = -1;
            }

            std::fill (a, a + samples, 0.0f);

            if (b != nullptr)
                std::fill (b, b + samples, 0.0f);
        }
        else
        {
            // Turns the silent mark of -1 into position 0, because the filter uses position as an
            // index.
            position = std::max (position, 0);
            filterMatchedTransformedPair (pair, a, b, samples);
        }

        // Stored last, since silent is judged by the count from before this call.
        countdown = remaining;
    }
}

// Serves runs too short to be worth a transform. It only reads the histories; the caller updates
// them afterwards.
void LinearPhaseOversampling::filterMatchedDirectPair (float* a, float* b, int32_t n, float* historyA, float* historyB) noexcept
{
    // The direct mode's arithmetic on the linear layout: the M samples before the run, then the run.
    const auto length = matchedLength;
    const auto d = (length - 1) / 2;
    auto* work = matchedWork.data();

    for (int32_t channel = 0; channel < 2; ++channel)
    {
        auto* samples = channel == 0 ? a : b;

        if (samples == nullptr)
            continue;

        // The work buffer is shared, so history and run are laid out afresh for each channel
        // before its samples are overwritten.
        std::copy (channel == 0 ? historyA : historyB, (channel == 0 ? historyA : historyB) + length, work);
        std::copy (samples, samples + n, work + length);

        for (int32_t t = 0; t < n; ++t)
            samples[t] = matchedCentre * work[t + d];

        addFoldedFirBlock (work, samples, n, length, matchedKernel.data());
    }
}

// Overlap-save convolution for one pair. The window holds the previous partition in its first half
// and the current one, filled run by run, in its second. As the taps are real, the real part of
// the result belongs to a and the imaginary part to b.
void LinearPhaseOversampling::filterMatchedTransformedPair (size_t pair, float* a, float* b, int32_t n) noexcept
{
    using Complex = ComplexFft::Complex;
    constexpr int32_t maxPartitions = 16;
    const auto length = matchedLength;
    const auto partition = matchedPartitionSize;
    const auto count = matchedPartitionCount;
    const auto size = (size_t) (2 * partition);

    // Returns with the input unfiltered, so a kernel of more than 16 partitions fails
    // verifyMatchedMode and this mode is not chosen for it.
    if (count > maxPartitions)
        return;

    auto* window = matchedWindows.data() + pair * size;
    auto* spectra = matchedInputSpectra.data() + pair * (size_t) count * size;
    auto* historyA = matchedHistories.data() + 2 * pair * (size_t) length;
    auto* historyB = historyA + length;
    auto& position = matchedPairPositions[pair];
    auto& slot = matchedPairSlots[pair];

    while (n > 0)
    {
        // A run stops at the partition's end. With partitions of 128, position 100 and 64 samples
        // to go, the runs are 28 and 36.
        const auto run = std::min (n, partition - position);
        const auto completes = position + run == partition;

        for (int32_t i = 0; i < run; ++i)
            window[partition + position + i] = Complex (a[i], b != nullptr ? b[i] : 0.0f);

        // The window's transform (the samples still to come as zeros; a completed window's stays
        // for the partitions after it), then every output of the run from the spectra of this
        // window and the C - 1 before it.
        const auto transformed = run >= matchedTransformMinimum;

        // A short run that completes the partition is filtered directly, but its spectrum is still
        // needed by the partitions that follow.
        if (completes || transformed)
            matchedFft.forward (window, spectra + (size_t) slot * size);

        if (transformed)
        {
            const float* rows[(size_t) maxPartitions];

            // Pairs kernel partition c with the window c partitions back, walking the circular
            // slots backwards. With three partitions and slot 1 the rows are 1, 0, 2.
            for (int32_t c = 0, row = slot; c < count; ++c, row = row == 0 ? count - 1 : row - 1)
                rows[c] = reinterpret_cast<const float*> (spectra + (size_t) row * size);

            matchedMultiply (reinterpret_cast<float*> (matchedProduct.data()), rows,
                             reinterpret_cast<const float*> (matchedSpectra.data()), count, (int32_t) size);
            matchedFft.inverse (matchedProduct.data(), matchedOutput.data());
        }
        else
        {
            // Has to run before the histories move on, because it needs the M samples that precede
            // this run.
            filterMatchedDirectPair (a, b, run, historyA, historyB);
        }

        // The last M inputs, for the short runs.
        const auto kept = std::min (run, length);

        // Shifts out the oldest samples. The ranges overlap, which a forward std::copy allows when
        // moving towards the front.
        for (auto* history : { historyA, historyB })
            std::copy (history + kept, history + length, history);

        for (int32_t i = 0; i < kept; ++i)
        {
            // Read from the window because the direct path has already overwritten a and b with
            // output. Without a second channel, historyB receives zeros.
            const auto& sample = window[partition + position + run - kept + i];
            historyA[length - kept + i] = sample.real();
            historyB[length - kept + i] = sample.imag();
        }

        if (transformed)
        {
            // Only the second half is valid output; in the first half the circular convolution
            // wraps around.
            for (int32_t i = 0; i < run; ++i)
                a[i] = matchedOutput[(size_t) (partition + position + i)].real();

            if (b != nullptr)
                for (int32_t i = 0; i < run; ++i)
                    b[i] = matchedOutput[(size_t) (partition + position + i)].imag();
        }

        if (completes)
        {
            // The finished partition becomes the past half of the next window. The second half is
            // zeroed so that a transform of a partly filled window sees no old samples.
            std::copy (window + partition, window + size, window);
            std::fill (window + partition, window + size, Complex {});
            // The next slot holds the oldest spectrum, which is no longer needed and will be
            // overwritten.
            slot = slot + 1 == count ? 0 : slot + 1;
            position = 0;
        }
        else
        {
            // The slot stays the same, so a later transform of this partition replaces the
            // spectrum of the partly filled window.
            position += run;
        }

        a += run;
        b = b != nullptr ? b + run : nullptr;
        n -= run;
    }
}
