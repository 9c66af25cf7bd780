/*
 * Runs the audio-thread side of a linear-phase band splitter and manages the thread that designs
 * its filters. Samples enter a ring and, each time a partition is full, processBlock transforms
 * the newest input, takes over a finished design if there is one, and computes the low-pass
 * outputs that split and splitBlock read during the next partition. Design requests go out through
 * publishRequest; results come back in three slots whose atomic state says which thread owns them.
 * prepare must come first, then restart, which fixes the edge count that later split calls have to
 * use. Buffers are sized in prepare alone, with the worker joined, so the audio path does not
 * allocate.
 */
#include "LinearPhaseCrossover.h"

#include <algorithm>
#include <cmath>
#include <xmmintrin.h>

static_assert (std::atomic<uint32_t>::is_always_lock_free && std::atomic<int32_t>::is_always_lock_free
                   && std::atomic<float>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
               "the audio thread's hand-over with the worker must not take a lock");

namespace
{
    constexpr double pi = 3.14159265358979323846;

    // Used when the settings name no launcher. An exception from the std::thread constructor
    // passes through to prepare, which catches it.
    std::thread launchPlainThread (void (*entry) (LinearPhaseCrossover*), LinearPhaseCrossover* owner)
    {
        return std::thread (entry, owner);
    }

    // Rounds up to the next power of two: 128 gives 7, 129 gives 8, and 1 gives 0.
    int log2Of (int n) noexcept
    {
        int order = 0;

        while ((1 << order) < n)
            ++order;

        return order;
    }

    // One NaN or infinity in the ring would spread over a whole block through the FFT and stay in
    // the spectrum history for as long as a kernel reads that row.
    inline float finiteOrZero (float x) noexcept
    {
        return std::isfinite (x) ? x : 0.0f;
    }

    // Keeps a transform that already has the right size and path, so preparing again at the same
    // rate does not rebuild it.
    void makeFft (ComplexFft& fft, int order)
    {
        if (fft.getSize() != (1 << order) || fft.getPath() != ComplexFft::fastestPath (order))
            fft.prepare (order);
    }
}

//==============================================================================
LinearPhaseCrossover::LinearPhaseCrossover() = default;

LinearPhaseCrossover::~LinearPhaseCrossover()
{
    // A std::thread destroyed while still joinable terminates the program, so the join has to
    // happen before the members go.
    stopWorker();
}

void LinearPhaseCrossover::setWorkerSettings (const WorkerSettings& settings) noexcept
{
    workerSettings = settings;
}

// Can be called repeatedly, and also before a worker was ever started: without a joinable thread
// it just sets the flags. prepare relies on this at its first call.
void LinearPhaseCrossover::stopWorker()
{
    if (worker.joinable() && worker.get_id() == std::this_thread::get_id())
        throw std::system_error (std::make_error_code (std::errc::resource_deadlock_would_occur));

    {
        // Under the mutex, so the worker cannot test the flag and then miss the wake-up.
        const std::lock_guard<std::mutex> lock (wakeMutex);
        stopRequested.store (true);
    }

    wakeCondition.notify_all();

    if (worker.joinable())
        worker.join();

    workerRunning.store (false);
}

// The worker is joined before anything else changes, because the code below rewrites plain fields
// and buffers that it uses. prepared stays false until the memory is there, so a failure on the
// way leaves split writing silence.
void LinearPhaseCrossover::prepare (double newSampleRate) noexcept
{
    try
    {
        stopWorker();
    }
    catch (...)
    {
        return;   // called on the worker thread itself: leave everything as it is
    }

    prepared = false;
    // NaN fails the >= test and infinity fails isfinite, so both end at 8000.
    sampleRate = newSampleRate >= 8000.0 && std::isfinite (newSampleRate) ? newSampleRate : 8000.0;

    partitionSize = 64;

    // Picks the first power of two that lasts at least 1.5 ms, up to 512. At 48000 Hz the target
    // is 72 samples, so P becomes 128; at 192000 Hz it is 288, so P becomes 512.
    while ((double) partitionSize < 0.0015 * sampleRate && partitionSize < 512)
        partitionSize *= 2;

    fftSize = 2 * partitionSize;
    // At 48000 Hz with P = 128 this gives latency 2880, maxHalfLength 2752, historyRows 44,
    // ringLength 5760 and design order 16 (44033 rounded up to 65536). historyRows equals 2 x
    // maxHalfLength / P + 1, the partitions that the longest kernel can touch, so the spectrum
    // history never has to reach further back.
    latency = (int32_t) std::ceil (0.06 * sampleRate);
    maxHalfLength = latency - partitionSize;
    historyRows = (2 * latency - partitionSize) / partitionSize;
    ringLength = 2 * latency;
    maxDesignOrder = std::max (minDesignOrder, log2Of (16 * maxHalfLength + 1));

    try
    {
        allocate();
    }
    catch (const std::exception&)   // out of memory, or tables larger than the FFT takes (absurd rates)
    {
        releaseMemory();
        return;
    }

    // With the worker joined no slot can be in use, so all three are freed whatever state they
    // were left in.
    for (auto& slot : slots)
        slot.state.store (0);

    activeSlot = incomingSlot = -1;
    crossfadePosition = crossfadeLength = 0;
    halfLength = requestedEdgeCount = 0;
    restartSequence = 0;
    rerequestCountdown = 0;
    std::fill (std::begin (requestedEdges), std::end (requestedEdges), 0.0f);

    requestSequence.store (0);
    takenRequestSequence.store (0);
    requestHalfLength.store (0);
    requestEdgeCount.store (0);

    for (auto& edge : requestEdges)
        edge.store (0.0f);

    multiplySum = chooseComplexMultiplySumPair();
    directForm = chooseSymmetricComplexFir();
    prepared = true;
    reset();

    // Written before the launch: starting a thread makes earlier writes visible to it, so the
    // worker can read its poll times and the buffers without a lock.
    requestPoll = workerSettings.requestPoll;
    idlePoll = workerSettings.idlePoll;
    stopRequested.store (false);

    try
    {
        const auto launch = workerSettings.launch != nullptr ? workerSettings.launch : launchPlainThread;
        worker = launch (&LinearPhaseCrossover::workerEntry, this);
        workerRunning.store (worker.joinable());
    }
    catch (...)   // std::system_error when the system refuses a thread, std::bad_alloc
    {
        // The crossover stays prepared here; only workerRunning tells the caller that no design
        // will come.
        stopRequested.store (true);
        workerRunning.store (false);
    }
}

// May throw halfway, in which case prepare calls releaseMemory. Everything is sized for the
// longest possible kernel, so a later restart with another latency or edge count fits without
// allocating.
void LinearPhaseCrossover::allocate()
{
    const auto p = (size_t) partitionSize;
    const auto twoP = (size_t) fftSize;
    const auto rows = (size_t) historyRows;
    const auto designSize = (size_t) 1 << maxDesignOrder;

    makeFft (blockFft, log2Of (fftSize));
    makeFft (kernelFft, log2Of (fftSize));
    designFfts.resize ((size_t) (maxDesignOrder - minDesignOrder + 1));

    for (size_t i = 0; i < designFfts.size(); ++i)
        makeFft (designFfts[i], minDesignOrder + (int) i);

    for (auto& slot : slots)
    {
        slot.halfLength = slot.edgeCount = 0;
        slot.sequence = 0;

        for (auto& kernel : slot.kernels)
        {
            kernel.tapCount = kernel.firstPartition = kernel.partitionCount = 0;
            kernel.taps.assign ((size_t) maxHalfLength + 1, 0.0f);
            kernel.partitionSpectra.assign (rows * twoP, Complex {});
        }
    }

    for (int s = 0; s < 2; ++s)
    {
        // Twice the ring length, because each sample is stored again one ring length further on. A
        // window that starts inside the first copy can then be read in one run, without a split at
        // the wrap.
        inputRing[s].assign (2 * (size_t) ringLength, Complex {});
        inputSpectra[s].assign (rows * twoP, Complex {});
        delayedInput[s].assign (p, Complex {});
        edgeOutputs[s].assign ((size_t) maxEdges * p, Complex {});
        accumulators[s].assign (twoP, Complex {});
        spectrumRows[s].assign (rows, nullptr);
        crossfadeScratch[s].assign (p, Complex {});
    }

    inverseOutput.assign (twoP, Complex {});
    designSpectrum.assign (designSize, Complex {});
    designResult.assign (designSize, Complex {});
    partitionInput.assign (twoP, Complex {});
    previousMagnitude.assign (designSize / 2 + 1, 0.0f);
    tanTable.assign (designSize / 2 + 1, 0.0);

    for (size_t i = 0; i < designSize / 2; ++i)
        tanTable[i] = std::tan (pi * (double) i / (double) designSize);

    // The last entry is the Nyquist bin, where the tangent has its pole; a large finite number
    // takes its place.
    tanTable[designSize / 2] = 1e30;
}

// Runs after an allocation that stopped partway, so it has to accept any mix of sized and empty
// buffers.
void LinearPhaseCrossover::releaseMemory() noexcept
{
    for (auto& slot : slots)
        for (auto& kernel : slot.kernels)
            kernel = EdgeKernel {};

    for (int s = 0; s < 2; ++s)
    {
        inputRing[s] = {};
        inputSpectra[s] = {};
        delayedInput[s] = {};
        edgeOutputs[s] = {};
        accumulators[s] = {};
        spectrumRows[s] = {};
        crossfadeScratch[s] = {};
    }

    inverseOutput = {};
    designSpectrum = {};
    designResult = {};
    partitionInput = {};
    previousMagnitude = {};
    tanTable = {};
    blockFft = ComplexFft {};
    kernelFft = ComplexFft {};
    designFfts.clear();
    designFfts.shrink_to_fit();
}

//==============================================================================
void LinearPhaseCrossover::reset() noexcept
{
    ringWritePosition = historyRow = blockPosition = 0;

    for (int s = 0; s < 2; ++s)
    {
        std::fill (inputRing[s].begin(), inputRing[s].end(), Complex {});
        std::fill (inputSpectra[s].begin(), inputSpectra[s].end(), Complex {});
        std::fill (delayedInput[s].begin(), delayedInput[s].end(), Complex {});
        std::fill (edgeOutputs[s].begin(), edgeOutputs[s].end(), Complex {});
    }
}

// The number of partitions in 25 ms, at least 1. At 48000 Hz and P = 128 it is 9.375, cut to 9.
int LinearPhaseCrossover::rerequestInterval() const noexcept
{
    return std::max (1, (int) (0.025 * sampleRate / partitionSize));
}

// Returns the new even counter value, by which the resulting design is recognised later. It
// neither locks nor notifies, so the worker finds the request at its next poll.
uint32_t LinearPhaseCrossover::publishRequest (int requestHalfLengthValue, int edgeCount, const float* edges) noexcept
{
    // A sequence lock: odd while the fields change. Only this (the audio) thread writes.
    const auto sequence = requestSequence.load (std::memory_order_relaxed);
    requestSequence.store (sequence + 1);
    requestHalfLength.store (requestHalfLengthValue);
    requestEdgeCount.store (edgeCount);

    for (int i = 0; i < maxEdges; ++i)
        requestEdges[i].store (i < edgeCount && edges != nullptr ? edges[i] : 0.0f);

    // Even again, so the fields are whole. A reader that met an odd value, or a different one
    // after copying, has a mixed copy and must read again.
    requestSequence.store (sequence + 2);
    return sequence + 2;
}

void LinearPhaseCrossover::restart (int crossoverLatency, const CrossoverLayout& layout) noexcept
{
    if (! prepared)
        return;

    // Slots in state 3 belong to this thread, so it may free them. Ready designs from before the
    // restart are left in place; processBlock weeds them out by their sequence.
    for (const auto index : { activeSlot, incomingSlot })
        if (index >= 0)
            slots[index].state.store (0, std::memory_order_release);

    activeSlot = incomingSlot = -1;
    crossfadePosition = crossfadeLength = 0;

    if (crossoverLatency > 0)
    {
        // Given the crossover's own latency, 2880 at 48000 Hz, this yields 2752, which is
        // maxHalfLength.
        halfLength = std::min (std::max (crossoverLatency - partitionSize, 1), maxHalfLength);
        requestedEdgeCount = std::clamp (layout.edgeCount, 0, maxEdges);
        reset();
        // Designs with a lower sequence than this one are stale from here on, even if the worker
        // finishes them later.
        restartSequence = publishRequest (halfLength, requestedEdgeCount, layout.edges.data());

        for (int i = 0; i < maxEdges; ++i)
            requestedEdges[i] = i < requestedEdgeCount ? layout.edges[(size_t) i] : 0.0f;

        rerequestCountdown = rerequestInterval();
    }
    else
    {
        // Without edges the history is kept and the signal goes on: processBlock then delays by
        // maxHalfLength, which gives the full latency.
        halfLength = requestedEdgeCount = 0;
        publishRequest (0, 0, nullptr);
    }
}

//==============================================================================
void LinearPhaseCrossover::split (float audioLeft, float audioRight, float detectorLeft, float detectorRight,
                                  const float* edges, int edgeCount, Complex* audioOut, Complex* detectorOut) noexcept
{
    // The clamp protects the buffers only. Edges beyond the count of the last restart are not
    // refreshed by processBlock, so the two counts have to agree.
    edgeCount = std::clamp (edgeCount, 0, maxEdges);

    if (! prepared)
    {
        std::fill (audioOut, audioOut + edgeCount + 1, Complex {});
        std::fill (detectorOut, detectorOut + edgeCount + 1, Complex {});
        return;
    }

    const auto p = (size_t) partitionSize;
    const auto b = (size_t) blockPosition;
    const auto* audioEdges = edgeOutputs[0].data();
    const auto* detectorEdges = edgeOutputs[1].data();
    Complex previousAudio {}, previousDetector {};

    // Taking differences makes the sum telescope: low-passes of 0.2 and 0.7 with a delayed input
    // of 1.0 give regions 0.2, 0.5 and 0.3, which add up to 1.0.
    for (int i = 0; i < edgeCount; ++i)
    {
        const auto audio = audioEdges[(size_t) i * p + b];
        const auto detector = detectorEdges[(size_t) i * p + b];
        audioOut[i] = audio - previousAudio;
        detectorOut[i] = detector - previousDetector;
        previousAudio = audio;
        previousDetector = detector;
    }

    audioOut[edgeCount] = delayedInput[0][b] - previousAudio;
    detectorOut[edgeCount] = delayedInput[1][b] - previousDetector;

    const auto w = (size_t) ringWritePosition;
    const auto mirror = w + (size_t) ringLength;
    inputRing[0][w] = inputRing[0][mirror] = Complex (finiteOrZero (audioLeft), finiteOrZero (audioRight));
    inputRing[1][w] = inputRing[1][mirror] = Complex (finiteOrZero (detectorLeft), finiteOrZero (detectorRight));
    ringWritePosition = ringWritePosition + 1 == ringLength ? 0 : ringWritePosition + 1;

    // The write position has already moved past the newest sample, as processBlock expects. Null
    // edges stand for the requested ones, which show no drift and so cause no new request.
    if (++blockPosition == partitionSize)
    {
        processBlock (edges != nullptr ? edges : requestedEdges);
        blockPosition = 0;
    }
}

void LinearPhaseCrossover::splitBlock (const float* input, int numSamples, const float* edges, int edgeCount,
                                       float* regions, int regionStride) noexcept
{
    edgeCount = std::clamp (edgeCount, 0, maxEdges);

    if (! prepared)
    {
        for (int r = 0; r <= edgeCount; ++r)
            std::fill (regions + (size_t) r * (size_t) regionStride, regions + (size_t) r * (size_t) regionStride + 4 * (size_t) numSamples, 0.0f);

        return;
    }


    for (int start = 0; start < numSamples;)
    {
        // The outputs of a run within one partition, then its input, then the partition's end.
        const auto length = std::min (numSamples - start, partitionSize - blockPosition);
        const auto b = (size_t) blockPosition;

        writeRegions (b, length, edgeCount, regions + 4 * (size_t) start, regionStride);

        for (int i = 0; i < length; ++i)
        {
            const auto* x = input + 4 * (size_t) (start + i);
            const auto w = (size_t) ringWritePosition;
            const auto mirror = w + (size_t) ringLength;
            inputRing[0][w] = inputRing[0][mirror] = Complex (finiteOrZero (x[0]), finiteOrZero (x[1]));
            inputRing[1][w] = inputRing[1][mirror] = Complex (finiteOrZero (x[2]), finiteOrZero (x[3]));
            ringWritePosition = ringWritePosition + 1 == ringLength ? 0 : ringWritePosition + 1;
        }

        start += length;
        blockPosition += length;

        if (blockPosition == partitionSize)
        {
            processBlock (edges != nullptr ? edges : requestedEdges);
            blockPosition = 0;
        }
    }
}

void LinearPhaseCrossover::writeRegions (size_t b, int length, int edgeCount, float* out, int regionStride) const noexcept
{
    // Region r of a sample is cumulative low-pass r minus low-pass r - 1 (the top region the
    // delayed input minus the highest); the audio and the detector pair as one four-float
    // vector [audio re, audio im, detector re, detector im], the same subtractions.
    const auto p = (size_t) partitionSize;
    // std::complex guarantees that an array of it can be read as alternating real and imaginary
    // floats, so one complex step is two floats.
    const auto* audioEdges = reinterpret_cast<const float*> (edgeOutputs[0].data() + b);
    const auto* detectorEdges = reinterpret_cast<const float*> (edgeOutputs[1].data() + b);
    const auto* audioInput = reinterpret_cast<const float*> (delayedInput[0].data() + b);
    const auto* detectorInput = reinterpret_cast<const float*> (delayedInput[1].data() + b);
    const auto stride = (size_t) regionStride;

    // Two complex values (two floats each) as the lower and upper half of one vector.
    auto pairOf = [] (const float* audio, const float* detector)
    {
        const auto lower = _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (audio));
        return _mm_loadh_pi (lower, reinterpret_cast<const __m64*> (detector));
    };

    for (size_t i = 0; i < (size_t) length; ++i)
    {
        auto* region = out + 4 * i;
        auto previous = _mm_setzero_ps();

        for (size_t e = 0; e < (size_t) edgeCount; ++e)
        {
            const auto current = pairOf (audioEdges + 2 * (e * p + i), detectorEdges + 2 * (e * p + i));
            _mm_storeu_ps (region, _mm_sub_ps (current, previous));
            region += stride;
            previous = current;
        }

        // Without edges previous is still zero, and the single region is the delayed input itself.
        _mm_storeu_ps (region, _mm_sub_ps (pairOf (audioInput + 2 * i, detectorInput + 2 * i), previous));
    }
}

// Computes the outputs of the next partition. The order matters: a design is adopted before
// filtering, the new input spectrum is stored before convolveEdge reads it, and the history row
// advances last. edges must hold at least requestedEdgeCount values.
void LinearPhaseCrossover::processBlock (const float* edges) noexcept
{
    const auto p = (size_t) partitionSize;
    const auto twoP = (size_t) fftSize;

    // Re-request when an edge has drifted away from the design in use.
    if (--rerequestCountdown < 1)
    {
        bool drifted = false;

        for (int i = 0; i < requestedEdgeCount; ++i)
            if (std::abs (edges[i] - requestedEdges[i]) > std::max (requestedEdges[i] * 0.003f, 0.05f))
                drifted = true;

        if (drifted)
        {
            publishRequest (halfLength, requestedEdgeCount, edges);
            std::copy (edges, edges + requestedEdgeCount, requestedEdges);
            rerequestCountdown = rerequestInterval();
        }
        else
        {
            rerequestCountdown = 1;
        }
    }

    // Adoption of the newest valid design, only between crossfades.
    if (incomingSlot < 0)
    {
        // A design must be newer than the one being heard, or at least as new as the restart if
        // there is none. Before the first restart with edges, 0 - 1 wraps to the largest value, so
        // nothing is adopted.
        auto best = activeSlot >= 0 ? slots[activeSlot].sequence : restartSequence - 1;
        int candidate = -1;

        for (int s = 0; s < 3; ++s)
        {
            auto& slot = slots[s];
            int32_t expected = 2;

            // Taking the slot first makes its plain fields readable: the acquire pairs with the
            // worker's publication. expected is set afresh for each slot because a failed exchange
            // overwrites it.
            if (! slot.state.compare_exchange_strong (expected, 3, std::memory_order_acquire))
                continue;

            if (slot.halfLength != halfLength || slot.edgeCount != requestedEdgeCount
                || slot.sequence < restartSequence || slot.sequence <= best)
            {
                slot.state.store (0, std::memory_order_release);
                continue;
            }

            // The earlier candidate is older than this one, so it goes back to the worker and at
            // most one new slot is held.
            if (candidate >= 0)
                slots[candidate].state.store (0, std::memory_order_release);

            candidate = s;
            best = slot.sequence;
        }

        if (candidate >= 0)
        {
            // With nothing heard yet the design starts at once, without a fade.
            if (activeSlot < 0)
            {
                activeSlot = candidate;
            }
            else
            {
                incomingSlot = candidate;
                crossfadePosition = 0;
                const auto lowest = std::isfinite (edges[0]) ? std::max (edges[0], 20.0f) : 20.0f;
                // Two periods of the lowest edge, within 20 to 60 ms: 50 Hz gives 40 ms, while 200
                // Hz is raised to 20 ms. The length is at least 2 so that the division by length -
                // 1 below is defined.
                const auto seconds = std::clamp (2.0 / (double) lowest, 0.02, 0.06);
                crossfadeLength = std::max (2, (int) std::ceil (seconds * sampleRate));
            }
        }
    }

    // Input spectra and the delayed input of both channel sets.
    const auto ring = (int) ringLength;
    // The overlap-save window: the 2P newest samples, meaning the previous partition followed by
    // the one just completed.
    auto windowStart = ringWritePosition - fftSize;
    windowStart += windowStart < 0 ? ring : 0;

    // The dry path is delayed by R, the position of the kernel centre, so that it lines up with
    // the low-passes. Without edges maxHalfLength is used, which keeps the latency at L.
    const auto delay = halfLength > 0 ? halfLength : maxHalfLength;
    auto delayedStart = ringWritePosition - delay - partitionSize;
    delayedStart += delayedStart < 0 ? ring : 0;

    // Starts 24 samples early so that convolveEdge, which adds them back, has room for the taps
    // before the block without reaching in front of the ring.
    auto directStart = delayedStart - directFormMaxTaps;
    directStart += directStart < 0 ? ring : 0;

    // The delayed input has to be muted as well; with the low-passes at zero the top region would
    // otherwise carry the whole signal.
    const bool silent = requestedEdgeCount > 0 && activeSlot < 0;

    for (int s = 0; s < 2; ++s)
    {
        // Transformed even while silent, so that a design adopted later finds a complete history.
        blockFft.forward (inputRing[s].data() + windowStart, inputSpectra[s].data() + (size_t) historyRow * twoP);

        if (silent)
            std::fill (delayedInput[s].begin(), delayedInput[s].end(), Complex {});
        else
            std::copy_n (inputRing[s].data() + delayedStart, p, delayedInput[s].data());
    }

    // Cumulative low-pass per edge, crossfaded while a new design comes in.
    for (int j = 0; j < requestedEdgeCount; ++j)
    {
        auto* audio = edgeOutputs[0].data() + (size_t) j * p;
        auto* detector = edgeOutputs[1].data() + (size_t) j * p;

        if (activeSlot >= 0)
        {
            convolveEdge (activeSlot, j, directStart, audio, detector);
        }
        else
        {
            std::fill (audio, audio + p, Complex {});
            std::fill (detector, detector + p, Complex {});
        }

        if (incomingSlot >= 0)
        {
            auto* newAudio = crossfadeScratch[0].data();
            auto* newDetector = crossfadeScratch[1].data();
            convolveEdge (incomingSlot, j, directStart, newAudio, newDetector);

            // length - 1 puts weight 0 on the first sample and 1 on the last. Samples beyond the
            // end are clamped to 1, so a fade of 960 samples takes eight partitions of 128.
            const auto span = (float) (crossfadeLength - 1);

            for (size_t k = 0; k < p; ++k)
            {
                const auto x = std::clamp ((float) (crossfadePosition + (int) k) / span, 0.0f, 1.0f);
                const auto weight = (3.0f - 2.0f * x) * x * x;
                audio[k] += (newAudio[k] - audio[k]) * weight;
                detector[k] += (newDetector[k] - detector[k]) * weight;
            }
        }
    }

    if (incomingSlot >= 0)
    {
        crossfadePosition += partitionSize;

        if (crossfadePosition >= crossfadeLength)
        {
            // Freed only after its last convolution, since the worker may overwrite a free slot at
            // once.
            slots[activeSlot].state.store (0, std::memory_order_release);
            activeSlot = incomingSlot;
            incomingSlot = -1;
            crossfadePosition = crossfadeLength = 0;
        }
    }

    // Advanced last, because convolveEdge takes historyRow as the newest spectrum.
    historyRow = historyRow + 1 == historyRows ? 0 : historyRow + 1;
}

// Filters the current partition with one kernel for both channel sets, by FFT when it has more
// than 24 taps per side and directly otherwise. It needs this partition's spectra to be in
// historyRow already.
void LinearPhaseCrossover::convolveEdge (int slotIndex, int edge, int directStart, Complex* outAudio, Complex* outDetector) noexcept
{
    const auto& kernel = slots[slotIndex].kernels[edge];
    const auto p = (size_t) partitionSize;
    const auto twoP = (size_t) fftSize;

    if (kernel.tapCount > directFormMaxTaps)
    {
        auto* accAudio = accumulators[0].data();
        auto* accDetector = accumulators[1].data();

        for (int q = 0; q < kernel.partitionCount; ++q)
        {
            // Partition q works on the input from firstPartition + q blocks ago; the empty
            // partitions ahead of the kernel are skipped. With 44 rows, historyRow 2 and
            // firstPartition 5, the first row is -3 + 44 = 41. One correction is enough because
            // the reach stays below historyRows.
            auto row = historyRow - kernel.firstPartition - q;
            row += row < 0 ? historyRows : 0;
            const auto offset = (size_t) row * twoP;
            spectrumRows[0][(size_t) q] = reinterpret_cast<const float*> (inputSpectra[0].data() + offset);
            spectrumRows[1][(size_t) q] = reinterpret_cast<const float*> (inputSpectra[1].data() + offset);
        }

        multiplySum (reinterpret_cast<float*> (accAudio), reinterpret_cast<float*> (accDetector), spectrumRows[0].data(),
                     spectrumRows[1].data(), reinterpret_cast<const float*> (kernel.partitionSpectra.data()),
                     kernel.partitionCount, (int32_t) twoP);

        blockFft.inverse (accAudio, inverseOutput.data());
        // The first P results are spoiled by the circular wrap-around, so only the second half is
        // kept. It must be copied out before the next inverse reuses the buffer.
        std::copy_n (inverseOutput.data() + p, p, outAudio);
        blockFft.inverse (accDetector, inverseOutput.data());
        std::copy_n (inverseOutput.data() + p, p, outDetector);
        return;
    }

    for (int s = 0; s < 2; ++s)
    {
        // Points at the sample under the kernel's centre. Since h[-m] = h[m], the taps from 0 to C
        // describe both sides.
        const auto* x = reinterpret_cast<const float*> (inputRing[s].data() + directStart + directFormMaxTaps);
        auto* out = reinterpret_cast<float*> (s == 0 ? outAudio : outDetector);
        directForm (kernel.taps.data(), kernel.tapCount, x, out, (int32_t) p);
    }
}

//==============================================================================
const EdgeKernel* LinearPhaseCrossover::getActiveKernel (int edge) const noexcept
{
    if (activeSlot < 0 || edge < 0 || edge >= slots[activeSlot].edgeCount)
        return nullptr;

    return &slots[activeSlot].kernels[edge];
}

uint32_t LinearPhaseCrossover::getActiveSequence() const noexcept
{
    return activeSlot >= 0 ? slots[activeSlot].sequence : 0;
}

// Applies the same match as the adoption in processBlock, but only looks: the slot's state is not
// changed.
bool LinearPhaseCrossover::hasDesignWaiting() const noexcept
{
    // A ready slot (state 2) is left alone by the worker until the audio thread takes it.
    for (const auto& slot : slots)
        if (slot.state.load (std::memory_order_acquire) == 2 && slot.halfLength == halfLength
            && slot.edgeCount == requestedEdgeCount && slot.sequence >= restartSequence)
            return true;

    return false;
}

bool LinearPhaseCrossover::waitForDesign (std::chrono::milliseconds limit) const noexcept
{
    if (! prepared || requestedEdgeCount == 0)
        return true;

    const auto deadline = std::chrono::steady_clock::now() + limit;

    // activeSlot cannot change during the wait, because adoption happens in processBlock on the
    // audio side. The loop therefore ends through a waiting slot, the deadline or a missing
    // worker.
    while (activeSlot < 0 && ! hasDesignWaiting())
    {
        if (! workerRunning.load() || std::chrono::steady_clock::now() >= deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    return true;
}

// Only a snapshot: the states are read one after another and may change before the caller acts on
// the answer.
bool LinearPhaseCrossover::isDesigning() const noexcept
{
    for (const auto& slot : slots)
        if (slot.state.load() == 1)
            return true;

    return false;
}
