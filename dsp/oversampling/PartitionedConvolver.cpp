#include "PartitionedConvolver.h"

#include "CpuFeatures.h"
#include "SseLanes.h"

#include <algorithm>
#include <immintrin.h>

namespace
{
    using sseLanes::sumLanes;

    __attribute__ ((target ("avx2,fma"), always_inline))
    inline float sumLanes256 (__m256 v) noexcept
    {
        return sumLanes (_mm_add_ps (_mm256_castps256_ps128 (v), _mm256_extractf128_ps (v, 1)));
    }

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
void convolverHeadPairSse (const float* taps, const float* windowA, const float* windowB, int32_t length,
                           float& sumA, float& sumB) noexcept
{
    auto accA = _mm_setzero_ps();
    auto accB = _mm_setzero_ps();

    for (int32_t k = 0; k + 4 <= length; k += 4)
    {
        const auto t = _mm_loadu_ps (taps + k);
        accA = _mm_add_ps (accA, _mm_mul_ps (t, _mm_loadu_ps (windowA + k)));
        accB = _mm_add_ps (accB, _mm_mul_ps (t, _mm_loadu_ps (windowB + k)));
    }

    sumA = sumLanes (accA);
    sumB = sumLanes (accB);
}

__attribute__ ((target ("avx2,fma")))
void convolverHeadPairFma (const float* taps, const float* windowA, const float* windowB, int32_t length,
                           float& sumA, float& sumB) noexcept
{
    auto accA = _mm256_setzero_ps();
    auto accB = _mm256_setzero_ps();
    int32_t k = 0;

    for (; k + 8 <= length; k += 8)
    {
        const auto t = _mm256_loadu_ps (taps + k);
        accA = _mm256_fmadd_ps (t, _mm256_loadu_ps (windowA + k), accA);
        accB = _mm256_fmadd_ps (t, _mm256_loadu_ps (windowB + k), accB);
    }

    auto a = sumLanes256 (accA);
    auto b = sumLanes256 (accB);

    for (; k < length; ++k)
    {
        a += taps[k] * windowA[k];
        b += taps[k] * windowB[k];
    }

    sumA = a;
    sumB = b;
}

float convolverHeadSse (const float* taps, const float* window, int32_t length) noexcept
{
    auto acc0 = _mm_setzero_ps();
    auto acc1 = _mm_setzero_ps();
    int32_t k = 0;

    for (; k + 8 <= length; k += 8)
    {
        acc0 = _mm_add_ps (acc0, _mm_mul_ps (_mm_loadu_ps (taps + k),     _mm_loadu_ps (window + k)));
        acc1 = _mm_add_ps (acc1, _mm_mul_ps (_mm_loadu_ps (taps + k + 4), _mm_loadu_ps (window + k + 4)));
    }

    if (k + 4 <= length)
        acc0 = _mm_add_ps (acc0, _mm_mul_ps (_mm_loadu_ps (taps + k), _mm_loadu_ps (window + k)));

    return sumLanes (_mm_add_ps (acc0, acc1));
}

__attribute__ ((target ("avx2,fma")))
float convolverHeadFma (const float* taps, const float* window, int32_t length) noexcept
{
    auto acc = _mm256_setzero_ps();
    int32_t k = 0;

    for (; k + 8 <= length; k += 8)
        acc = _mm256_fmadd_ps (_mm256_loadu_ps (taps + k), _mm256_loadu_ps (window + k), acc);

    auto sum = sumLanes256 (acc);

    for (; k < length; ++k)
        sum += taps[k] * window[k];

    return sum;
}

void complexMultiplyAccumulate (float* acc, const float* a, const float* b, int32_t n) noexcept
{
    // Two complex values per vector: re = ar br - ai bi, im = ar bi + ai br.
    const auto signs = _mm_setr_ps (-1.0f, 1.0f, -1.0f, 1.0f);
    int32_t i = 0;

    for (; i + 2 <= n; i += 2)
    {
        const auto va = _mm_loadu_ps (a + 2 * i);
        const auto vb = _mm_loadu_ps (b + 2 * i);
        const auto real = _mm_shuffle_ps (va, va, _MM_SHUFFLE (2, 2, 0, 0));
        const auto imag = _mm_shuffle_ps (va, va, _MM_SHUFFLE (3, 3, 1, 1));
        const auto swapped = _mm_shuffle_ps (vb, vb, _MM_SHUFFLE (2, 3, 0, 1));
        const auto product = _mm_add_ps (_mm_mul_ps (real, vb), _mm_mul_ps (signs, _mm_mul_ps (imag, swapped)));
        _mm_storeu_ps (acc + 2 * i, _mm_add_ps (_mm_loadu_ps (acc + 2 * i), product));
    }

    for (; i < n; ++i)
    {
        const auto ar = a[2 * i], ai = a[2 * i + 1], br = b[2 * i], bi = b[2 * i + 1];
        acc[2 * i] += ar * br - ai * bi;
        acc[2 * i + 1] += ar * bi + ai * br;
    }
}

//==============================================================================
template <int P>
void PartitionedConvolver<P>::setKernel (const std::vector<float>& kernel)
{
    const auto n = std::max<size_t> (kernel.size(), 1);
    const auto headTapCount = (int) std::min<size_t> (n, (size_t) P);
    const auto tailCount = n <= (size_t) P ? (size_t) 0 : (n - 1) / (size_t) P;

    // Everything that can fail first, so that a failure leaves the convolver as it was.
    ComplexFft newFft (log2Of<transformSize>());
    std::vector<Spectrum> newKernelSpectra (tailCount);
    std::vector<Spectrum> newInputSpectra (tailCount);
    fft = std::move (newFft);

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

    std::fill (std::begin (headTaps), std::end (headTaps), 0.0f);

    for (int i = 0; i < headTapCount && i < (int) kernel.size(); ++i)
        headTaps[i] = kernel[(size_t) i];

    headLength = (headTapCount + 3) / 4 * 4;
    const auto& features = getCpuFeatures();
    useFmaHead = features.hasAvx2Fma && ! features.isAmd;
    kernelSpectra = std::move (newKernelSpectra);
    inputSpectra = std::move (newInputSpectra);
    reset();
}

template <int P>
void PartitionedConvolver<P>::setUseFmaHead (bool shouldUseFma) noexcept
{
    useFmaHead = shouldUseFma && getCpuFeatures().hasAvx2Fma;
}

template <int P>
void PartitionedConvolver<P>::reset() noexcept
{
    std::fill (std::begin (headRingA), std::end (headRingA), 0.0f);
    std::fill (std::begin (headRingB), std::end (headRingB), 0.0f);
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
    headPosition = (headPosition > 0 ? headPosition : P) - 1;
    headRingA[headPosition] = headRingA[headPosition + P] = a;
    headRingB[headPosition] = headRingB[headPosition + P] = b;

    float sumA, sumB;

    if (useFmaHead)
        convolverHeadPairFma (headTaps, headRingA + headPosition, headRingB + headPosition, headLength, sumA, sumB);
    else
        convolverHeadPairSse (headTaps, headRingA + headPosition, headRingB + headPosition, headLength, sumA, sumB);

    outA = sumA + tailOutput[blockPosition].real();
    outB = sumB + tailOutput[blockPosition].imag();
    workBuffer[(size_t) blockPosition] = Complex (a, b);

    if (++blockPosition == P)
    {
        processPartition();
        blockPosition = 0;
    }
}

template <int P>
float PartitionedConvolver<P>::processSingle (float a) noexcept
{
    headPosition = (headPosition > 0 ? headPosition : P) - 1;
    headRingA[headPosition] = headRingA[headPosition + P] = a;
    headRingB[headPosition] = headRingB[headPosition + P] = 0.0f;

    const auto sum = useFmaHead ? convolverHeadFma (headTaps, headRingA + headPosition, headLength)
                                : convolverHeadSse (headTaps, headRingA + headPosition, headLength);
    const auto out = sum + tailOutput[blockPosition].real();
    workBuffer[(size_t) blockPosition] = Complex (a, 0.0f);

    if (++blockPosition == P)
    {
        processPartition();
        blockPosition = 0;
    }

    return out;
}

template <int P>
void PartitionedConvolver<P>::processPartition() noexcept
{
    const auto tailCount = kernelSpectra.size();

    if (tailCount == 0 || fft.getSize() != transformSize)
        return;

    ++partitionCount;
    std::fill (workBuffer.begin() + P, workBuffer.end(), Complex {});
    fft.forward (workBuffer.data(), inputSpectra[spectrumIndex].data());

    accumulator.fill (Complex {});

    for (size_t c = 0; c < tailCount; ++c)
    {
        const auto& input = inputSpectra[(spectrumIndex + tailCount - c) % tailCount];
        complexMultiplyAccumulate (reinterpret_cast<float*> (accumulator.data()),
                                   reinterpret_cast<const float*> (kernelSpectra[c].data()),
                                   reinterpret_cast<const float*> (input.data()), transformSize);
    }

    // The inverse goes into the work buffer: its samples were consumed by the forward transform.
    fft.inverse (accumulator.data(), workBuffer.data());

    for (int i = 0; i < P; ++i)
    {
        tailOutput[i] = tailOverlap[i] + workBuffer[(size_t) i];
        tailOverlap[i] = workBuffer[(size_t) (P + i)];
    }

    spectrumIndex = (spectrumIndex + 1) % tailCount;
}

template class PartitionedConvolver<128>;
template class PartitionedConvolver<64>;
