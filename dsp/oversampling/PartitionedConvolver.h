#pragma once

#include "ComplexFft.h"
#include "ComplexMultiplySum.h"

#include <array>
#include <cstdint>
#include <vector>

/*  A uniformly partitioned FIR convolver without latency, filtering two real channels at once.

    The first P taps of the kernel are applied directly, sample by sample (the head); the
    rest in P-tap partitions through 2P-point FFTs with a frequency-domain delay line and
    overlap-add (the tail). The head covers exactly the delay of one partition, so the
    output of every sample is complete when it is returned:

        y[t] = sum_{k < n} h[k] x[t - k]

    The product of input partition q with kernel partition c lands on outputs P (q + c + 1)
    onward; after partition q completes, the first half of the inverse transform belongs to
    partition q + 1 and the second half to partition q + 2 (the overlap).

    Channel A is the real part and channel B the imaginary part of one complex signal; the
    kernel is real, so the two never mix. The transforms are a ComplexFft of the convolver's
    own (no lock, no allocation).

    setKernel() allocates and runs on the preparing thread; processPair(), processSingle()
    and reset() allocate nothing and run on the audio thread, never at the same time as
    setKernel(). One owner, one thread at a time.
*/
template <int P>
class PartitionedConvolver
{
public:
    static_assert (P >= 8 && (P & (P - 1)) == 0, "partition size must be a power of two");

    static constexpr int partitionSize = P;
    static constexpr int transformSize = 2 * P;

    using Complex = ComplexFft::Complex;
    using Spectrum = std::array<Complex, (size_t) transformSize>;

    PartitionedConvolver() = default;

    /** Installs a kernel of any length n >= 1 (an empty one acts as a single zero tap) and
        clears the history. The head sum uses the 8-lane FMA form when getCpuFeatures() has
        AVX2 with FMA on a processor that is not AMD, else the 4-lane SSE form; the
        transforms take the fastest form getCpuFeatures() allows. Throws
        std::bad_alloc when memory runs out. Preparing thread. */
    void setKernel (const std::vector<float>& kernel);

    /** Clears the history; the kernel stays. */
    void reset() noexcept;

    /** Filters one sample of each channel. */
    void processPair (float a, float b, float& outA, float& outB) noexcept;

    /** Filters one sample of channel A (channel B is fed zero). */
    float processSingle (float a) noexcept;

    /** Filters n samples of each channel in place: the filter of processPair, with the head
        sums taken for a run of samples at once (each output summed tap after tap, so the
        result does not depend on how the samples are split into calls; it differs from
        processPair's only in the rounding of the head sum). */
    void processPairs (float* a, float* b, int32_t n) noexcept;

    /** processPairs for channel A alone (channel B is fed zero). */
    void processSingles (float* a, int32_t n) noexcept;

    /** The number of P-tap tail partitions: 0 for n <= P, else (n - 1) / P. */
    int tailPartitionCount() const noexcept { return (int) kernelSpectra.size(); }

    /** The number of head taps summed: min (n, P) rounded up to a multiple of 4. */
    int getHeadLength() const noexcept { return headLength; }

    /** How many partitions have been transformed since the kernel was set (for tests). */
    int64_t getPartitionCount() const noexcept { return partitionCount; }

    /** Chooses the head-sum forms (per sample and per run); setKernel() sets them from the
        processor features. The FMA forms must only be chosen when getCpuFeatures() reports
        hasAvx2Fma (tests use this to check both forms). */
    void setUseFmaHead (bool shouldUseFma) noexcept;

private:
    void processPartition() noexcept;
    void endSample() noexcept;

    template <bool pair>
    void processRun (float* a, float* b, int32_t n) noexcept;

    bool useFmaHead = false;
    bool useFmaRunHead = false;
    alignas (32) float headTaps[(size_t) P] {};   // the head taps reversed: h[L - 1 - j]
    Complex tailOutput[(size_t) P] {};
    Complex tailOverlap[(size_t) P] {};
    alignas (32) float historyA[(size_t) (2 * P)] {};   // oldest first: the last partition, then this one
    alignas (32) float historyB[(size_t) (2 * P)] {};
    Spectrum workBuffer {};
    Spectrum accumulator {};
    ComplexFft fft;
    std::vector<Spectrum> kernelSpectra;
    std::vector<Spectrum> inputSpectra;
    std::vector<const float*> spectrumRows;   // the input spectra newest first, for the tail sum
    ComplexMultiplySum multiplySum = complexMultiplySumSse;
    int32_t blockPosition = 0;
    int32_t headLength = P;
    size_t spectrumIndex = 0;
    int64_t partitionCount = 0;
};

/** The head sums of the convolver (PartitionedConvolverHeads.cpp), with the taps reversed
    and the window oldest sample first.

    Per sample: sum_{k < length} taps[k] window[k] for two windows at once (length a multiple
    of 4). The FMA form takes 8 taps at a time and the rest one at a time and needs
    hasAvx2Fma; the SSE form takes 4 at a time. */
void convolverHeadPairSse (const float* taps, const float* windowA, const float* windowB, int32_t length,
                           float& sumA, float& sumB) noexcept;
void convolverHeadPairFma (const float* taps, const float* windowA, const float* windowB, int32_t length,
                           float& sumA, float& sumB) noexcept;
float convolverHeadSse (const float* taps, const float* window, int32_t length) noexcept;
float convolverHeadFma (const float* taps, const float* window, int32_t length) noexcept;

/** Per run: out[i] = sum_{k < length} taps[k] window[i + k] for i < n, two windows at once.
    Every output is summed in the order of k, in the vector lanes and in the outputs left
    over alike, so an output does not depend on n or on where the run starts; the FMA form
    (needs hasAvx2Fma) fuses each step, the SSE form multiplies and adds. */
void convolverHeadRunPairSse (const float* taps, int32_t length, const float* windowA, const float* windowB,
                              float* outA, float* outB, int32_t n) noexcept;
void convolverHeadRunPairFma (const float* taps, int32_t length, const float* windowA, const float* windowB,
                              float* outA, float* outB, int32_t n) noexcept;

extern template class PartitionedConvolver<128>;
extern template class PartitionedConvolver<64>;
