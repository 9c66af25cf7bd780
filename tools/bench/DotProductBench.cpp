// Nanoseconds per call of each symmetric dot-product variant for typical FIR lengths of
// the oversampler's half-band stages. Variants the processor lacks are reported as skipped.

#include "dsp/oversampling/SymmetricDotProduct.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
    // Times symmetric dot-product functions at several FIR lengths, each registered with the
    // processor feature it needs. A run checks that need against the detected features, then fills
    // a window and taps once and calls the function repeatedly while the window's start slides.
    enum class Need { nothing, avx2, avx2Fma };

    bool available (Need need)
    {
        const auto& f = getDetectedCpuFeatures();
        return need == Need::nothing || (need == Need::avx2 && f.hasAvx2) || (need == Need::avx2Fma && f.hasAvx2Fma);
    }

    void runDotProduct (benchmark::State& state, SymmetricDotProductFunction function, Need need)
    {
        // Has to precede the first call, since executing instructions the processor lacks would
        // end the whole benchmark program.
        if (! available (need))
        {
            state.SkipWithError ("not supported by this processor");
            return;
        }

        const auto length = (int32_t) state.range (0);
        // Spare floats that let the start move from 0 to 15: at length 23 the last start covers
        // indices 15 to 37 of 39.
        constexpr int offsets = 16;
        std::vector<float> window ((size_t) (length + offsets)), taps ((size_t) (length / 2 + 1));

        for (size_t i = 0; i < window.size(); ++i)
            window[i] = (float) std::sin (0.173 * (double) i);

        for (size_t i = 0; i < taps.size(); ++i)
            taps[i] = (float) (std::cos (0.031 * (double) i) / (double) (i + 1));

        int offset = 0;

        for (auto _ : state)
        {
            benchmark::DoNotOptimize (function (window.data() + offset, taps.data(), length));
            // The mask wraps 15 to 0 and needs offsets to be a power of two; stepping one float
            // per call varies the data's alignment.
            offset = (offset + 1) & (offsets - 1);
        }
    }

    void lengths (benchmark::internal::Benchmark* b)
    {
        for (const int length : { 23, 48, 64, 95, 128, 192, 256, 512 })
            b->Arg (length);
    }
}

BENCHMARK_CAPTURE (runDotProduct, Sse, symmetricDotProductSse, Need::nothing)->Apply (lengths);
BENCHMARK_CAPTURE (runDotProduct, Avx256, symmetricDotProductAvx256, Need::avx2)->Apply (lengths);
BENCHMARK_CAPTURE (runDotProduct, Fma256, symmetricDotProductFma256, Need::avx2Fma)->Apply (lengths);
BENCHMARK_CAPTURE (runDotProduct, Fma128, symmetricDotProductFma128, Need::avx2Fma)->Apply (lengths);
BENCHMARK_CAPTURE (runDotProduct, Dispatched, symmetricDotProduct, Need::nothing)->Apply (lengths);
BENCHMARK_CAPTURE (runDotProduct, Scalar, symmetricDotProductScalar, Need::nothing)->Apply (lengths);
