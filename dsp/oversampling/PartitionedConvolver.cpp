/*
 * Filters one or two real channels by a long kernel, summing the first taps directly and the rest
 * by FFT. setKernel() splits the kernel between the two. Each sample goes into the history, for
 * the head sum, and into the work buffer, for the next transform; its output is the head sum plus
 * a waiting tail value. On a partition's last sample endSample() runs processPartition(), which
 * readies the tail values of the next one. Single samples and runs share one block position, so
 * their calls can be mixed.
 */
#include "PartitionedConvolver.h"

#include "CpuFeatures.h"

#include <algorithm>

namespace
{
    template <int P>
    int log2Of() noexcept
    {
        int order = 0;

        while ((1 << order) < P)
            ++order;

        return order;
    }
}

//==============================================================================
template <int P>
void PartitionedConvolver<P>::setKernel (const std::vector<float>& kernel)
{
    const auto n = std::max<size_t> (kernel.size(), 1);
    const auto headTapCount = (int) std::min<size_t> (n, (size_t) P);
    // Rounds up the partitions beyond the head: with P = 128, 256 taps give 255 / 128 = 1 and 257
    // taps give 2.
    const auto tailCount = n <= (size_t) P ? (size_t) 0 : (n - 1) / (size_t) P;

    // Everything that can fail first, so that a failure leaves the convolver as it was.
    ComplexFft newFft (log2Of<transformSize>());
    std::vector<Spectrum> newKernelSpectra (tailCount);
    std::vector<Spectrum> newInputSpectra (tailCount);
    std::vector<const float*> newRows (tailCount);
    fft = std::move (newFft);

    // Each part fills the lower half of its transform and the rest stays zero: P inputs against P
    // taps give 2P - 1 results, which fit in 2P points without wrapping round.
    for (size_t c = 0; c < tailCount; ++c)
    {
        Spectrum part {};

        for (size_t j = 0; j < (size_t) P; ++j)
        {
            const auto index = (size_t) P + (size_t) P * c + j;

            if (index < kernel.size())
                part[j] = Complex (kernel[index], 0.0f);
        }

        fft.forward (part.data(), newKernelSpectra[c].data());
    }

    // The head taps reversed, so that each head sum reads the history oldest sample first.
    headLength = (headTapCount + 3) / 4 * 4;
    // The padding stays zero in front: 5 taps give a head length of 8, kernel[0] goes to index 7,
    // kernel[4] to index 3, and indices 0 to 2 add nothing.
    std::fill (std::begin (headTaps), std::end (headTaps), 0.0f);

    for (int k = 0; k < headTapCount && k < (int) kernel.size(); ++k)
        headTaps[headLength - 1 - k] = kernel[(size_t) k];

    const auto& features = getCpuFeatures();
    useFmaHead = features.hasAvx2Fma && ! features.isAmd;
    useFmaRunHead = features.hasAvx2Fma;
    multiplySum = chooseComplexMultiplySum();
    kernelSpectra = std::move (newKernelSpectra);
    inputSpectra = std::move (newInputSpectra);
    spectrumRows = std::move (newRows);
    // The old spectrum index could lie past the end of a shorter new tail, so it has to return to
    // 0 here.
    reset();
}

template <int P>
void PartitionedConvolver<P>::setUseFmaHead (bool shouldUseFma) noexcept
{
    useFmaHead = useFmaRunHead = shouldUseFma && getCpuFeatures().hasAvx2Fma;
}

template <int P>
void PartitionedConvolver<P>::reset() noexcept
{
    std::fill (std::begin (historyA), std::end (historyA), 0.0f);
    std::fill (std::begin (historyB), std::end (historyB), 0.0f);
    std::fill (std::begin (tailOutput), std::end (tailOutput), Complex {});
    std::fill (std::begin (tailOverlap), std::end (tailOverlap), Complex {});
    workBuffer.fill (Complex {});

    for (auto& spectrum : inputSpectra)
        spectrum.fill (Complex {});

    blockPosition = 0;
    spectrumIndex = 0;
}

template <int P>
void PartitionedConvolver<P>::processPair (float a, float b, float& outA, float& outB) noexcept
{
    historyA[P + blockPosition] = a;
    historyB[P + blockPosition] = b;
    // The window ends at the newest sample, which meets kernel[0]: P = 64, position 10 and a head
    // length of 8 read indices 67 to 74. The start is at least 1, since headLength is at most P.
    const auto start = P + blockPosition - headLength + 1;

    float sumA, sumB;

    if (useFmaHead)
        convolverHeadPairFma (headTaps, historyA + start, historyB + start, headLength, sumA, sumB);
    else
        convolverHeadPairSse (headTaps, historyA + start, historyB + start, headLength, sumA, sumB);

    outA = sumA + tailOutput[blockPosition].real();
    outB = sumB + tailOutput[blockPosition].imag();
    workBuffer[(size_t) blockPosition] = Complex (a, b);
    endSample();
}

template <int P>
float PartitionedConvolver<P>::processSingle (float a) noexcept
{
    historyA[P + blockPosition] = a;
    // Older samples of channel B must not linger here, or a later processPair() would filter them.
    historyB[P + blockPosition] = 0.0f;
    const auto* window = historyA + P + blockPosition - headLength + 1;

    const auto sum = useFmaHead ? convolverHeadFma (headTaps, window, headLength)
                                : convolverHeadSse (headTaps, window, headLength);
    const auto out = sum + tailOutput[blockPosition].real();
    workBuffer[(size_t) blockPosition] = Complex (a, 0.0f);
    endSample();
    return out;
}

template <int P>
void PartitionedConvolver<P>::processPairs (float* a, float* b, int32_t n) noexcept
{
    processRun<true> (a, b, n);
}

template <int P>
void PartitionedConvolver<P>::processSingles (float* a, int32_t n) noexcept
{
    processRun<false> (a, nullptr, n);
}

template <int P>
template <bool pair>
void PartitionedConvolver<P>::processRun (float* a, float* b, int32_t n) noexcept
{
    // Runs up to the end of the current partition: the inputs into the history and the
    // transform's buffer, then the head sums of the whole run, then the tail.
    float unusedB[(size_t) P];

    while (n > 0)
    {
        // With P = 128, position 100 and n = 200 the runs are 28, 128 and 44 samples.
        const auto run = std::min (n, P - blockPosition);

        // The run's inputs are all copied before the head writes its outputs over the same arrays.
        for (int32_t i = 0; i < run; ++i)
        {
            const auto valueB = pair ? b[i] : 0.0f;
            historyA[P + blockPosition + i] = a[i];
            historyB[P + blockPosition + i] = valueB;
            workBuffer[(size_t) (blockPosition + i)] = Complex (a[i], valueB);
        }

        const auto start = P + blockPosition - headLength + 1;
        auto* outB = pair ? b : unusedB;
        const auto head = useFmaRunHead ? convolverHeadRunPairFma : convolverHeadRunPairSse;
        head (headTaps, headLength, historyA + start, historyB + start, a, outB, run);

        for (int32_t i = 0; i < run; ++i)
        {
            a[i] += tailOutput[blockPosition + i].real();

            if constexpr (pair)
                b[i] += tailOutput[blockPosition + i].imag();
        }

        a += run;
        b = pair ? b + run : b;
        n -= run;
        // endSample() adds the last 1, so a full partition is noticed there just as for single
        // samples.
        blockPosition += run - 1;
        endSample();
    }
}

template <int P>
void PartitionedConvolver<P>::endSample() noexcept
{
    if (++blockPosition == P)
    {
        processPartition();
        // The finished partition moves to the front, where the next windows reach back for up to P
        // - 1 older samples.
        std::copy (historyA + P, historyA + 2 * P, historyA);
        std::copy (historyB + P, historyB + 2 * P, historyB);
        blockPosition = 0;
    }
}

template <int P>
void PartitionedConvolver<P>::processPartition() noexcept
{
    const auto tailCount = kernelSpectra.size();

    // Without a tail the tail output keeps the zeros of reset(), and the modulo below is not
    // reached with a zero count.
    if (tailCount == 0 || fft.getSize() != transformSize)
        return;

    ++partitionCount;
    // The upper half still holds the last inverse transform and would leak into this one.
    std::fill (workBuffer.begin() + P, workBuffer.end(), Complex {});
    fft.forward (workBuffer.data(), inputSpectra[spectrumIndex].data());

    // Input partition q - c meets kernel partition c: the rows newest first. The kernel's
    // spectra lie one after the other.
    static_assert (sizeof (Spectrum) == sizeof (Complex) * (size_t) transformSize);
    // With three partitions and index 1 the rows are 1, 0, 2.
    auto row = spectrumIndex;

    for (size_t c = 0; c < tailCount; ++c)
    {
        spectrumRows[c] = reinterpret_cast<const float*> (inputSpectra[row].data());
        row = row == 0 ? tailCount - 1 : row - 1;
    }

    multiplySum (reinterpret_cast<float*> (accumulator.data()), spectrumRows.data(),
                 reinterpret_cast<const float*> (kernelSpectra.data()), (int32_t) tailCount, transformSize);

    // The inverse goes into the work buffer: its samples were consumed by the forward transform.
    fft.inverse (accumulator.data(), workBuffer.data());

    // For P = 128, inputs 0 to 127 against taps 128 to 255 reach outputs 128 to 382: the first
    // half completes the next partition, the second waits for the one after.
    for (int i = 0; i < P; ++i)
    {
        tailOutput[i] = tailOverlap[i] + workBuffer[(size_t) i];
        tailOverlap[i] = workBuffer[(size_t) (P + i)];
    }

    spectrumIndex = (spectrumIndex + 1) % tailCount;
}

template class PartitionedConvolver<128>;
template class PartitionedConvolver<64>;
