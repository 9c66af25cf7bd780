#pragma once

#include "FirKernel.h"
#include "PartitionedConvolver.h"
#include "SymmetricDotProduct.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class LinearPhaseOversampling;

/** One band of a banded downsampling (LinearPhaseOversampling::processDownBands). */
struct BandDownsampleEntry
{
    LinearPhaseOversampling* oversampler = nullptr;   ///< the band's active oversampler
    juce::dsp::AudioBlock<float> block;               ///< where the band's base-rate result goes
    size_t channelCount = 0;                          ///< 0, or not below the capacity: all channels
};

/*  The oversampler of one quality level: 1x, 2x, 4x or 8x through a chain of linear-phase
    2x half-band FIR stages (FirKernel.h, FirStageKernels.h).

    processUp raises the first channels of a block to factor x the rate, the caller works on
    the returned high-rate block in place, and processDown brings it back through the same
    stages in reverse order. Each stage's two polyphase branches carry half the level; the
    last stage's output is scaled by the factor, so the chain has unit gain at 0 Hz. The
    decimators' phase bits are chosen at construction so that up followed by down delays the
    signal by a whole number of base-rate samples, getLatencySamples(), with a response
    symmetric about that delay:

        S = sum over stages s of (n_s - 1) * (factor >> (s + 1))   (highest-rate samples)
        r = S mod factor; stage s takes bit (stageCount - 1 - s) of r as its phase bit
        latency = (S - r) / factor                                  0 / 135 / 296 / 482

    The matched path (processMatchedChannels) gives channels 2 and up, at the base rate, the
    response that up followed by down gives channels 0 and 1, one sample later; it is
    measured at prepare and runs as a folded direct FIR, through one of two partitioned
    convolvers or through block transforms, whichever verified mode is fastest.
    processDownBands decimates several bands' oversamplers together, feeding their channels
    side by side into the multi-lane decimator when that was measured to pay off.

    Every block path is verified against the per-sample path before it may be used and
    chosen per stage and block length by the measurements at prepare (StageTuners.h); the
    results of all paths agree within |reference| * 2e-5 + 2e-5.

    Threads: construction and prepare on the preparing thread (the tuners and kernel cache
    take their process-wide mutexes there); processUp, processDown, processMatchedChannels,
    processDownBands and reset on the audio thread, never concurrently with prepare. The
    audio-thread calls allocate nothing, take no lock and are noexcept.

    Failures: construction and prepare never throw. When memory runs out (or the arguments
    are unusable) prepare returns false and the oversampler stays unprepared; an unprepared
    oversampler's processUp returns an empty block and its other audio-thread calls do
    nothing, so the caller can pass its audio through untouched.
*/
class LinearPhaseOversampling
{
public:
    using FirKernel = ::FirKernel;
    using PartitionedConvolver128 = PartitionedConvolver<128>;
    using PartitionedConvolver64 = PartitionedConvolver<64>;

    /** A threshold that is never reached: the path is not used. */
    static constexpr int32_t never = 2147483647;

    /** The most channels an oversampler can carry. */
    static constexpr size_t maxChannelCapacity = 6;

    /** The largest base-rate block prepare accepts. */
    static constexpr int32_t maxSupportedBlockSize = 1 << 22;

    /** The block-length thresholds of one stage (see Stage). */
    struct StageThresholds
    {
        int32_t upBlock = never;    ///< from this many input samples: interpolateStage
        int32_t upSse = never;      ///< from this many input samples: interpolateStageSse
        int32_t downBlock = never;  ///< from this many outputs: decimateStage
        int32_t downWide = never;   ///< from this many outputs: decimateStage, wide
    };

    /** One 2x stage: kernels, per-channel rings and the stage's output buffer at its upper
        rate. Stage s turns base * 2^s into base * 2^(s + 1) when upsampling. */
    struct Stage
    {
        int32_t upTaps = 0, downTaps = 0, designId = 0;
        int32_t phaseBit = 0;       ///< parity of the positions that feed the decimator's FIR branch
        StageThresholds thresholds;
        std::shared_ptr<const FirKernel> upKernel, downKernel;

        int32_t upLength = 0;       ///< L of upKernel (phaseTaps)
        int32_t downLength = 0;     ///< L of downKernel
        int32_t delayLength = 0;    ///< K of downKernel (foldedTaps)
        SymmetricDotProductFunction upDot = symmetricDotProductSse;
        SymmetricDotProductFunction downDot = symmetricDotProductSse;

        std::vector<float> upWork, downWork;
        std::vector<float> upRings, downRings, delayRings;   ///< channelCapacity rings each
        std::array<int32_t, maxChannelCapacity> upPositions {}, downPositions {}, delayPositions {};
        juce::AudioBuffer<float> buffer;

        float* upRing (size_t channel) noexcept    { return upRings.data() + channel * 2 * (size_t) upLength; }
        float* downRing (size_t channel) noexcept  { return downRings.data() + channel * 2 * (size_t) downLength; }
        float* delayRing (size_t channel) noexcept { return delayRings.data() + channel * (size_t) delayLength; }
    };

    /** Builds the stages: factor 1, 2, 4 or 8 (others are reduced to the nearest power of
        two not above them, at most 8); stage s uses stageTaps[s] when positive, else
        defaultTaps, for both directions; designId is ten times the Kaiser beta. Obtains the
        kernels from the process-wide cache and, on AMD processors with FMA, runs the one-time
        narrow-FMA measurement. Preparing thread. Never throws: when memory runs out, prepare()
        builds the stages again (and reports false if that fails too). */
    LinearPhaseOversampling (size_t channelCapacity, size_t factor, int32_t defaultTaps,
                             const std::array<int32_t, 4>& stageTaps, int32_t designId) noexcept;

    ~LinearPhaseOversampling();

    LinearPhaseOversampling (const LinearPhaseOversampling&) = delete;
    LinearPhaseOversampling& operator= (const LinearPhaseOversampling&) = delete;

    /** Sizes and clears all state for base-rate blocks of up to maxBlockSize samples, builds
        the matched path and tunes the stages (cached per design process-wide, so only the
        first oversampler of a design measures). Returns false, leaving the oversampler
        unprepared, when maxBlockSize is not in 1 .. maxSupportedBlockSize, construction
        failed, or memory ran out. Preparing thread; takes from a few milliseconds to (for the
        first oversampler of a design in the process) a few hundred. */
    [[nodiscard]] bool prepare (int32_t maxBlockSize) noexcept;

    /** Whether the last prepare succeeded. */
    bool isPrepared() const noexcept { return prepared; }

    /** Clears all signal history (stage rings, matched rings, convolvers). Kernels,
        thresholds and the matched mode stay. Audio or preparing thread. */
    void reset() noexcept;

    /** Upsamples the first c channels of block (c = channelCount, where 0 or a count not
        below the capacity means the capacity; never more than the block has) and returns the
        high-rate block over the last stage's buffer: c channels of factor x N samples. At
        factor 1 nothing is copied: the returned block points at the input's own channels.
        Returns an empty block when unprepared or when the block is longer than maxBlockSize.
        Audio thread. */
    juce::dsp::AudioBlock<float> processUp (const juce::dsp::AudioBlock<float>& block, size_t channelCount) noexcept;

    /** Decimates the last stage's buffer (as left by processUp and the caller's in-place work)
        back into the first c channels of block (N = block length). Does nothing at factor 1,
        when unprepared or when the block is longer than maxBlockSize. Audio thread. */
    void processDown (const juce::dsp::AudioBlock<float>& block, size_t channelCount) noexcept;

    /** Filters channels 2 .. c - 1 of block in place at the base rate with the response of up
        followed by down, delayed by one more sample. Does nothing while hasMatchedPath() is
        false. Audio thread. */
    void processMatchedChannels (const juce::dsp::AudioBlock<float>& block, size_t channelCount) noexcept;

    /** Brings up to four bands' oversampled data down into their blocks. Bands whose
        oversamplers share the stage design (same factor, stage count, kernel objects, phase
        bits and block length) are decimated stage by stage together, their channels in SIMD
        lanes where the lane thresholds allow; others each get their own processDown. Audio
        thread; the oversamplers may belong to different processor instances. */
    static void processDownBands (const BandDownsampleEntry* entries, int32_t count) noexcept;

    //==============================================================================
    size_t getFactor() const noexcept                   { return factor; }
    size_t getChannelCapacity() const noexcept          { return channelCapacity; }
    int32_t getStageCount() const noexcept              { return (int32_t) stages.size(); }
    int32_t getMaxBlockSize() const noexcept            { return maxBlockSize; }

    /** Delay of up followed by down in base-rate samples; always whole. */
    float getLatencySamples() const noexcept            { return latencySamples; }

    /** The stage s, 0 <= s < getStageCount(). */
    const Stage& getStage (int32_t s) const noexcept    { return stages[(size_t) s]; }

    /** From this many highest-rate input samples the banded downsampling of stage s uses
        four (respectively eight) lanes. */
    int32_t getLaneThreshold4 (int32_t s) const noexcept { return laneThreshold4[(size_t) s]; }
    int32_t getLaneThreshold8 (int32_t s) const noexcept { return laneThreshold8[(size_t) s]; }

    /** The first half of the matched response (d values); empty while the matched path is
        unavailable. */
    const std::vector<float>& getMatchedKernel() const noexcept { return matchedKernel; }
    bool hasMatchedPath() const noexcept                 { return ! matchedKernel.empty(); }
    float getMatchedCentre() const noexcept              { return matchedCentre; }
    int32_t getMatchedLength() const noexcept            { return matchedLength; }

    /** 0 direct folded FIR, 1 the 128-sample partitioned convolvers, 2 the 64-sample ones,
        4 the block transforms (matchedModeTransformed; 3 is not a mode). */
    int32_t getMatchedMode() const noexcept              { return matchedMode; }

    /** The matched mode that filters runs of samples through uniformly partitioned
        overlap-save transforms of 2P points (P = getMatchedTransformSize() / 2), two channels
        as one complex signal: a call's samples need no head sums, as every output's own input
        is at hand. Runs shorter than matchedTransformMinimum that do not complete a partition
        go through the direct mode's arithmetic on a copy of the last M inputs. */
    static constexpr int32_t matchedModeTransformed = 4;
    static constexpr int32_t matchedTransformMinimum = 40;

    /** The points of mode 4's transforms: 256 up to 512 response taps, else 512; 0 while the
        matched path is unavailable. */
    int32_t getMatchedTransformSize() const noexcept     { return matchedFft.getSize(); }

    /** Whether mode m passed its verification at the last prepare. */
    bool isMatchedModeVerified (int32_t mode) const noexcept;

    /** How many times the matched modes have been verified and timed in this process; the
        result is cached per design, block size and processor features. For tests and tools. */
    static int64_t matchedModeMeasurementCount() noexcept;

    //==============================================================================
    /** For tests and tools that need one particular path: replaces the thresholds of stage s
        (any values are safe; every path agrees with the others within the kernel
        tolerance). Preparing thread, after prepare. */
    void setStageThresholds (int32_t s, const StageThresholds& newThresholds) noexcept;

    /** As setStageThresholds for the lane thresholds of the banded downsampling. */
    void setLaneThresholds (int32_t s, int32_t fourLanes, int32_t eightLanes) noexcept;

    /** For tests and tools: switches to matched mode m when it passed its verification and
        clears the history; returns false (and changes nothing) otherwise. */
    bool selectMatchedMode (int32_t mode) noexcept;

private:
    friend void tuneLaneThresholds (LinearPhaseOversampling&);
    friend void tuneInterpolationBlock (LinearPhaseOversampling&);
    friend void tuneInterpolationSse (LinearPhaseOversampling&);
    friend void tuneDecimation (LinearPhaseOversampling&);

    void buildStages (int32_t defaultTaps, const std::array<int32_t, 4>& stageTaps, int32_t designId);
    void addStage (int32_t upTaps, int32_t downTaps, int32_t designId);
    void prepareStages (int32_t newMaxBlockSize);
    void buildMatchedResponse();
    bool verifyMatchedMode (juce::AudioBuffer<float>& scratch, bool longBlocks) noexcept;
    std::array<bool, 5> verifyAndTimeMatchedModes (juce::AudioBuffer<float>& scratch, bool convolvable, int32_t& chosen) noexcept;
    double timeMatchedMode (juce::AudioBuffer<float>& scratch, int32_t mode) noexcept;
    void clearMatchedHistory() noexcept;
    void processMatchedDirect (const juce::dsp::AudioBlock<float>& block, size_t channels) noexcept;
    void filterMatchedRun (float* samples, int32_t n, float* ring, int32_t& position) noexcept;
    void prepareMatchedTransform (const std::vector<float>& delayedKernel);
    void processMatchedTransformed (const juce::dsp::AudioBlock<float>& block, size_t channels) noexcept;
    void clearMatchedTransformPair (size_t pair) noexcept;
    void filterMatchedDirectPair (float* a, float* b, int32_t n, float* historyA, float* historyB) noexcept;
    void filterMatchedTransformedPair (size_t pair, float* a, float* b, int32_t n) noexcept;
    template <typename Convolver>
    void processMatchedConvolved (Convolver* convolvers, const juce::dsp::AudioBlock<float>& block, size_t channels) noexcept;

    size_t resolveChannelCount (size_t requested, size_t blockChannels) const noexcept;
    void upsampleChannel (Stage& stage, size_t channel, const float* input, float* output, int32_t n) noexcept;
    void decimateChannel (Stage& stage, size_t channel, const float* input, float* output, int32_t m) noexcept;
    static void decimateBandsStage (int32_t s, const BandDownsampleEntry* entries, int32_t count,
                                    const size_t* channelCounts, float* const (*sources)[maxChannelCapacity],
                                    float* const (*destinations)[maxChannelCapacity], int32_t m) noexcept;

    std::array<int32_t, 4> laneThreshold4 {}, laneThreshold8 {};
    int32_t matchedMode = 0;
    std::array<PartitionedConvolver128, 2> convolvers128;
    std::array<PartitionedConvolver64, 2> convolvers64;
    int32_t matchedLength = 0;
    float matchedCentre = 0.0f;
    std::vector<float> matchedKernel;
    std::vector<float> matchedRings;   ///< four rings of 2 (M + 1) floats, channels 2 .. 5
    std::vector<float> matchedWork;    ///< M + maxBlockSize floats: mode 0's linear layout
    std::array<int32_t, 4> matchedPositions {}, matchedCountdowns {};
    std::array<bool, 5> matchedVerified {};
    // Mode 4, per channel pair (2 and 3, 4 and 5): the 2P-sample window (the last partition,
    // then the current one), the spectra of the last C windows, the position in the current
    // partition and its spectrum slot, and the last M inputs of each channel for short runs.
    ComplexFft matchedFft;
    int32_t matchedPartitionSize = 0, matchedPartitionCount = 0;
    std::vector<ComplexFft::Complex> matchedSpectra;     ///< the C partitions of the delayed response, transformed
    std::vector<ComplexFft::Complex> matchedWindows, matchedInputSpectra, matchedProduct, matchedOutput;
    std::vector<float> matchedHistories;
    std::array<int32_t, 2> matchedPairCountdowns {}, matchedPairPositions {}, matchedPairSlots {};
    ComplexMultiplySum matchedMultiply = complexMultiplySumSse;
    std::array<float*, maxChannelCapacity> passThroughChannels {};
    size_t channelCapacity = maxChannelCapacity;
    size_t factor = 1;
    int32_t maxBlockSize = 0;
    float latencySamples = 0.0f;
    std::vector<Stage> stages;
    int32_t requestedDefaultTaps = 0, requestedDesignId = 0;
    std::array<int32_t, 4> requestedStageTaps {};
    bool constructed = false;
    bool prepared = false;
};
