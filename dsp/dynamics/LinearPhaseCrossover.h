#pragma once

#include "BandLayout.h"
#include "CrossoverDirectForm.h"
#include "dsp/oversampling/ComplexFft.h"
#include "dsp/oversampling/ComplexMultiplySum.h"

#include <atomic>
#include <chrono>
#include <complex>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

/** A design request as the worker copies it: R (taps per side the kernels may have; the
    kernel centre lies R samples into the filter), the edges in Hz and the request counter
    value it was read under. */
struct CrossoverDesignRequest
{
    int32_t halfLength = 0;
    int32_t edgeCount = 0;
    uint32_t sequence = 0;
    float edges[10] {};
};

/** One edge's designed zero-phase low-pass h[-C..C] (h[-m] = h[m]), delayed by R in use. */
struct EdgeKernel
{
    int32_t tapCount = 0;         ///< C, taps per side
    int32_t firstPartition = 0;   ///< (R - C) / P: the first block of the causal filter that holds taps
    int32_t partitionCount = 0;   ///< (R + C) / P - firstPartition + 1
    std::vector<float> taps;      ///< h[0..C], sized R_max + 1
    std::vector<std::complex<float>> partitionSpectra;   ///< rows x 2P: FFT of each partition, when C > 24
};

/** One of the three result slots the worker designs into. state: 0 free, 1 being designed
    by the worker, 2 ready, 3 taken by the audio thread. A slot in state 1 belongs to the
    worker, one in state 3 to the audio thread; the other never touches it. */
struct CrossoverDesignSlot
{
    std::atomic<int32_t> state { 0 };
    int32_t halfLength = 0;
    int32_t edgeCount = 0;
    uint32_t sequence = 0;
    EdgeKernel kernels[10];
};

/** The FIR band splitter of the multiband engine. Per sample it splits the stereo audio pair
    and the stereo detector pair at up to ten edges into edge count + 1 regions with
    symmetric (zero-phase) FIR low-passes delayed to be causal. Region j is the difference of
    the cumulative low-passes j and j-1 and the top region is the delayed input minus the
    highest low-pass, so the regions add up exactly to the input delayed by the latency
    L = ceil (0.06 x max (rate, 8000)) samples.

    Each edge's kernel samples the bilinear-warped magnitude of a fourth-order Linkwitz-Riley
    low-pass (zero phase), truncated to about 1.75 periods of the edge (or of its distance to
    Nyquist) with a raised-cosine taper and normalised to unity gain at DC. A small unit
    impulse is then added per region (and all kernels scaled down to keep the sum) so that no
    region's magnitude can go negative between the sampled bins; see designKernels.

    Filtering runs in blocks of P samples (64..512): kernels longer than 24 taps per side by
    uniformly partitioned overlap-save FFT convolution (FFT size 2P), shorter ones directly.
    The two channels of a pair are the real and imaginary part of one complex signal, so one
    complex FFT serves both. The outputs of a block are computed when its last input has
    arrived and read out during the next block: P + R = L samples of latency.

    Designs are made away from the audio thread: the crossover owns one worker thread. The
    audio thread publishes requests through a sequence counter, picks up finished designs
    from three result slots by compare-and-swap and crossfades from one design to the next
    with a smoothstep; it never waits for the worker and never allocates. Until the first
    design of a restart with edges is adopted the crossover is silent (every region is
    zero). When prepare could not start the worker (hasWorker false) no design ever
    arrives: the engine should then split with the minimum-phase crossover instead.

    Threads: prepare, stopWorker and the destructor on the preparing thread while no audio
    runs through this object; split, restart and reset on the audio thread. The worker
    wakes at once when it is asked to stop (also in the middle of a design, which it then
    abandons), so prepare and destruction never wait for a design to end. Each ComplexFft
    belongs to one thread (the block transform to the audio thread, the kernel and design
    transforms to the worker); none of them locks or allocates.
*/
class LinearPhaseCrossover
{
public:
    static constexpr int maxEdges = 10;
    static constexpr int directFormMaxTaps = 24;
    static constexpr int minDesignOrder = 11;

    /** The name the worker thread gives itself (where the platform names threads). */
    static constexpr const char* workerThreadName = "velmor-xover";

    using Complex = std::complex<float>;

    /** Starts the worker thread running entry (owner); throws what std::thread throws. */
    using ThreadLauncher = std::thread (*) (void (*entry) (LinearPhaseCrossover*), LinearPhaseCrossover* owner);

    /** How the worker is started and how long it sleeps between polls for requests. */
    struct WorkerSettings
    {
        ThreadLauncher launch = nullptr;                          ///< null: a plain std::thread
        std::chrono::milliseconds requestPoll { 5 };              ///< while a request with edges is published
        std::chrono::milliseconds idlePoll { 20 };                ///< while the published request has no edges
    };

    /** Idle: no thread, no buffers, latency 0 (split writes silence until prepare). */
    LinearPhaseCrossover();

    /** Stops and joins the worker. */
    ~LinearPhaseCrossover();

    /** Stops the worker, sizes everything for max (sampleRate, 8000) Hz (a non-finite rate
        counts as 8000), marks every slot free, clears the request and the signal history and
        starts a new worker. Never throws: when memory runs out (or a rate is so high
        that the design transform would exceed 2^26 points) the crossover stays
        unprepared (isPrepared false, split writes silence); when the thread cannot be
        started (std::system_error or std::bad_alloc from the launcher) it is prepared but
        hasWorker is false, so no design will ever arrive. Preparing thread, no audio
        running through this object; allocates. */
    void prepare (double sampleRate) noexcept;

    /** Replaces how the worker is started and how often it polls; takes effect at the next
        prepare. For tests. */
    void setWorkerSettings (const WorkerSettings& settings) noexcept;

    /** One sample in, edgeCount + 1 region pairs out (index 0 = the lowest), each P + R
        samples late (L after a restart with the crossover's own latency, and also without
        edges); audio pairs are (left, right) as (real, imaginary). edges are the engine's
        current edges in Hz, edgeCount (0..10) that of the last restart. A non-finite input
        sample enters as 0. Audio thread. */
    void split (float audioLeft, float audioRight, float detectorLeft, float detectorRight,
                const float* edges, int edgeCount, Complex* audioOut, Complex* detectorOut) noexcept;

    /** numSamples calls of split with the same edges, a partition's run at a time. input
        holds four floats per sample (audio left, audio right, detector left, detector
        right); region r of sample i is written as the same four floats at
        regions[r * regionStride + 4 * i] (regionStride at least 4 x numSamples). Gives
        split's values bit for bit. Audio thread. */
    void splitBlock (const float* input, int numSamples, const float* edges, int edgeCount, float* regions,
                     int regionStride) noexcept;

    /** Drops the designs in use. With crossoverLatency > 0: clears the signal history and
        requests a design for the layout's edges with R = clamp (crossoverLatency - P, 1, R_max);
        the crossover is silent until it is adopted. With 0: publishes an empty request.
        Audio thread (or the preparing thread while no audio runs). */
    void restart (int crossoverLatency, const CrossoverLayout& layout) noexcept;

    /** Clears the signal history (input ring, input spectra, delayed input, edge outputs).
        Audio thread. */
    void reset() noexcept;

    /** Ends and joins the worker (waking it if it sleeps, abandoning a running design). Not
        from the worker itself: that raises std::system_error (resource deadlock). */
    void stopWorker();

    //==============================================================================
    /** L in samples: ceil (0.06 x max (rate, 8000)); 0 before the first prepare. */
    int getLatency() const noexcept { return latency; }

    int getPartitionSize() const noexcept { return partitionSize; }
    int getMaxHalfLength() const noexcept { return maxHalfLength; }
    int getHistoryRows() const noexcept { return historyRows; }
    int getMaxDesignOrder() const noexcept { return maxDesignOrder; }
    double getSampleRate() const noexcept { return sampleRate; }

    /** R of the current layout (0 without edges). Audio thread. */
    int getHalfLength() const noexcept { return halfLength; }

    /** Buffers are sized: split filters. */
    bool isPrepared() const noexcept { return prepared; }

    /** A worker thread runs (false before prepare, after stopWorker, and when prepare could
        not start one: then no design ever arrives and the engine should use another
        crossover). Preparing thread, or any thread as a hint. */
    bool hasWorker() const noexcept { return workerRunning.load(); }

    /** A design is being heard (false from a restart with edges until its design is
        adopted). Audio thread. */
    bool hasAdoptedDesign() const noexcept { return activeSlot >= 0; }

    /** A finished design of the current restart waits in a slot: the next partition
        adopts it. Audio thread (or the preparing thread while no audio runs). */
    bool hasDesignWaiting() const noexcept;

    /** Waits until the current restart's design is heard or waits in a slot (true), or
        until limit has passed or no worker runs (false); true at once when the restart
        asked for no design. Sleeps in steps of a millisecond: for the preparing thread,
        and for the audio thread of a render that does not run against the clock. */
    bool waitForDesign (std::chrono::milliseconds limit) const noexcept;

    /** A new design is being crossfaded in. Audio thread. */
    bool isCrossfading() const noexcept { return incomingSlot >= 0; }

    /** The kernel of edge j in the design being heard, or null. Audio thread. */
    const EdgeKernel* getActiveKernel (int edge) const noexcept;

    /** The request counter value of the design being heard (0 for none). Audio thread. */
    uint32_t getActiveSequence() const noexcept;

    /** Designs the worker has finished since construction. Any thread. */
    int getDesignCount() const noexcept { return designCount.load(); }

    /** Designs the worker abandoned because it was asked to stop. Any thread. */
    int getAbandonedDesignCount() const noexcept { return abandonedDesignCount.load(); }

    /** The request counter as last published (even; 0 before the first request). Any thread. */
    uint32_t getPublishedRequestSequence() const noexcept { return requestSequence.load(); }

    /** The newest request the worker has taken up: designed, abandoned, or (without edges)
        left with nothing to design; 0 before the first. Any thread. */
    uint32_t getTakenRequestSequence() const noexcept { return takenRequestSequence.load(); }

    /** Whether the worker is designing at this moment (a slot is in state 1). Any thread. */
    bool isDesigning() const noexcept;

    LinearPhaseCrossover (const LinearPhaseCrossover&) = delete;
    LinearPhaseCrossover& operator= (const LinearPhaseCrossover&) = delete;

private:
    static void workerEntry (LinearPhaseCrossover* owner);

    void releaseMemory() noexcept;
    void allocate();
    void processBlock (const float* edges) noexcept;

    /** splitBlock's outputs of `length` samples from position b of the partition being read
        out: four floats per sample and region, region r at out[r * regionStride + 4 i]. */
    void writeRegions (size_t b, int length, int edgeCount, float* out, int regionStride) const noexcept;
    void convolveEdge (int slot, int edge, int directStart, Complex* outAudio, Complex* outDetector) noexcept;
    uint32_t publishRequest (int requestHalfLengthValue, int edgeCount, const float* edges) noexcept;
    void crossoverWorker();
    bool designKernels (CrossoverDesignSlot& slot, const CrossoverDesignRequest& request) noexcept;
    void sleepUntil (std::chrono::steady_clock::time_point deadline);
    int rerequestInterval() const noexcept;

    //==============================================================================
    double sampleRate = 48000.0;
    int32_t partitionSize = 128;
    int32_t fftSize = 256;
    int32_t latency = 0;
    int32_t maxHalfLength = 0;
    int32_t historyRows = 0;
    int32_t ringLength = 0;
    int32_t maxDesignOrder = minDesignOrder;
    int32_t blockPosition = 0;
    int32_t ringWritePosition = 0;
    int32_t historyRow = 0;
    int32_t halfLength = 0;
    int32_t requestedEdgeCount = 0;
    int32_t activeSlot = -1;
    int32_t rerequestCountdown = 0;
    int32_t incomingSlot = -1;
    int32_t crossfadePosition = 0;
    int32_t crossfadeLength = 0;
    uint32_t restartSequence = 0;
    float requestedEdges[maxEdges] {};
    bool prepared = false;

    std::atomic<uint32_t> requestSequence { 0 };
    std::atomic<int32_t> requestHalfLength { 0 };
    std::atomic<int32_t> requestEdgeCount { 0 };
    std::atomic<float> requestEdges[maxEdges] {};

    std::atomic<bool> stopRequested { true };
    std::atomic<bool> workerRunning { false };
    std::atomic<int> designCount { 0 };
    std::atomic<int> abandonedDesignCount { 0 };
    std::atomic<uint32_t> takenRequestSequence { 0 };
    std::mutex wakeMutex;                  // taken by the worker's sleep and stopWorker only
    std::condition_variable wakeCondition;
    std::thread worker;
    WorkerSettings workerSettings;                                      // read by prepare
    std::chrono::milliseconds requestPoll { 5 }, idlePoll { 20 };       // the running worker's copy

    CrossoverDesignSlot slots[3];

    // Audio thread.
    ComplexFft blockFft;
    ComplexMultiplySumPair multiplySum = complexMultiplySumPairScalar;
    SymmetricComplexFir directForm = symmetricComplexFirScalar;
    std::vector<Complex> inputRing[2];       // 2 x 2L pairs, each written at p and p + 2L
    std::vector<Complex> inputSpectra[2];    // rows x 2P
    std::vector<Complex> delayedInput[2];    // P
    std::vector<Complex> edgeOutputs[2];     // 10 x P
    std::vector<Complex> accumulators[2];    // 2P
    std::vector<const float*> spectrumRows[2];   // rows: the input spectra of one edge's partitions
    std::vector<Complex> inverseOutput;      // 2P
    std::vector<Complex> crossfadeScratch[2];   // P

    // Worker thread.
    ComplexFft kernelFft;
    std::vector<ComplexFft> designFfts;      // orders 11..maxDesignOrder
    std::vector<Complex> designSpectrum;     // h
    std::vector<Complex> designResult;       // h
    std::vector<Complex> partitionInput;     // 2P
    std::vector<float> previousMagnitude;    // h / 2 + 1
    std::vector<double> tanTable;            // h / 2 + 1
};
