/*
 * Prepares and dispatches power-of-two complex transforms. prepare computes the twiddles into
 * local buffers, moves them into the members, then points tables at them and sets run to the
 * kernel for the chosen path. forward, inverse and perform go through transform, which calls run
 * with those tables. A null run marks an unprepared object, and transform then returns without
 * touching the output.
 */
#include "ComplexFft.h"

#include "CpuFeatures.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace
{
    constexpr double pi = 3.14159265358979323846;

    /** e^(-2 pi i k / n) in double precision, rounded once to float. */
    void appendTwiddle (std::vector<float>& table, size_t k, size_t n)
    {
        const auto angle = -2.0 * pi * (double) (k % n) / (double) n;
        table.push_back ((float) std::cos (angle));
        table.push_back ((float) std::sin (angle));
    }

    constexpr int vectorFormMinOrder = 4;
}

ComplexFft::ComplexFft (int newOrder)
{
    prepare (newOrder);
}

ComplexFft::ComplexFft (ComplexFft&& other) noexcept
{
    *this = std::move (other);
}

ComplexFft& ComplexFft::operator= (ComplexFft&& other) noexcept
{
    if (this != &other)
    {
        order = std::exchange (other.order, -1);
        size = std::exchange (other.size, 0);
        path = other.path;
        run = std::exchange (other.run, nullptr);
        // The raw pointers in tables stay correct because moving a vector hands over its heap
        // block instead of copying the elements.
        tables = std::exchange (other.tables, ComplexFftTables {});
        firstPassTwiddles = std::move (other.firstPassTwiddles);
        passTwiddles = std::move (other.passTwiddles);
        scratch = std::move (other.scratch);
    }

    return *this;
}

void ComplexFft::prepare (int newOrder)
{
    prepare (newOrder, Path::avx2Fma);
}

void ComplexFft::prepare (int newOrder, Path requested)
{
    if (newOrder < 0 || newOrder > maxOrder)
        throw std::invalid_argument ("ComplexFft: order out of range");

    // From here the object counts as unprepared, so an allocation that throws below cannot leave a
    // mix of old and new state in use.
    order = -1;
    size = 0;
    run = nullptr;

    const auto n = (size_t) 1 << newOrder;
    std::vector<float> first, passes;
    std::vector<Complex> buffer (n);

    // Pass k: butterflies p < m = N / 4^(k + 1) at stride s = 4^k, twiddles W^(j p s).
    size_t m = n / 4, stride = 1;

    // For n = 64, pass 0 has m = 16 and stride 1 and appends 48 twiddles, or 96 floats.
    for (int k = 0; k < twiddledPassCount (newOrder); ++k, m /= 4, stride *= 4)
        for (size_t p = 0; p < m; ++p)
            for (size_t j = 1; j <= 3; ++j)
                appendTwiddle (passes, j * p * stride, n);

    if (newOrder >= vectorFormMinOrder)
    {
        // Pass 0 as six arrays (real, imaginary for W^p, W^2p, W^3p), each value twice.
        const auto quarter = n / 4;
        // Six arrays of 2 * quarter floats. With n = 16, quarter is 4 and the total 48; for j = 2
        // the real parts start at 16 and the imaginary parts at 24.
        first.resize (12 * quarter);

        for (size_t j = 1; j <= 3; ++j)
        {
            auto* real = first.data() + (j - 1) * 4 * quarter;
            auto* imaginary = real + 2 * quarter;

            for (size_t p = 0; p < quarter; ++p)
            {
                const auto angle = -2.0 * pi * (double) ((j * p) % n) / (double) n;
                real[2 * p] = real[2 * p + 1] = (float) std::cos (angle);
                imaginary[2 * p] = imaginary[2 * p + 1] = (float) std::sin (angle);
            }
        }
    }

    // Path is declared from slowest to fastest, so the smaller value is the request capped by
    // processor and size: avx2Fma at order 3 gives scalar.
    const auto chosen = std::min (requested, fastestPath (newOrder));

    firstPassTwiddles = std::move (first);
    passTwiddles = std::move (passes);
    scratch = std::move (buffer);
    path = chosen;
    run = chosen == Path::avx2Fma ? complexFftAvx2Fma : chosen == Path::sse2 ? complexFftSse2 : complexFftScalar;
    tables.order = newOrder;
    tables.firstPass = firstPassTwiddles.data();
    tables.passes = passTwiddles.data();
    tables.scratch = reinterpret_cast<float*> (scratch.data());
    order = newOrder;
    size = (int) n;
}

ComplexFft::Path ComplexFft::fastestPath (int newOrder) noexcept
{
    if (newOrder < vectorFormMinOrder)
        return Path::scalar;

    return getCpuFeatures().hasAvx2Fma ? Path::avx2Fma : Path::sse2;
}

void ComplexFft::forward (const Complex* input, Complex* output) noexcept
{
    transform (input, output, false);
}

void ComplexFft::inverse (const Complex* input, Complex* output) noexcept
{
    transform (input, output, true);
}

void ComplexFft::perform (const Complex* input, Complex* output, bool inverseTransform) noexcept
{
    transform (input, output, inverseTransform);
}

void ComplexFft::transform (const Complex* input, Complex* output, bool inverseTransform) noexcept
{
    // std::complex<float> may be read as two consecutive floats, real then imaginary, which is
    // what makes these casts valid.
    if (run != nullptr)
        run (tables, reinterpret_cast<const float*> (input), reinterpret_cast<float*> (output), inverseTransform);
}
