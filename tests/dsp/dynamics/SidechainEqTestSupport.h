#pragma once

#include <cmath>
#include <cstddef>
#include <utility>
#include <functional>
#include <vector>

/** Helpers for measuring filters the way a listener would: the level of a steady sine
    after the filter has settled. */
namespace SidechainEqTestSupport
{
    constexpr double pi = 3.14159265358979323846;

    inline double toDb (double gain) { return 20.0 * std::log10 (gain); }

    /** Solves the normal equations of a small least-squares fit (Gaussian elimination). */
    template <size_t n>
    inline void solve (double (&a)[n][n], double (&b)[n])
    {
        for (size_t c = 0; c < n; ++c)
        {
            size_t pivot = c;
            for (size_t r = c + 1; r < n; ++r)
                if (std::abs (a[r][c]) > std::abs (a[pivot][c]))
                    pivot = r;

            for (size_t k = 0; k < n; ++k)
                std::swap (a[c][k], a[pivot][k]);
            std::swap (b[c], b[pivot]);

            for (size_t r = c + 1; r < n; ++r)
            {
                const auto f = a[r][c] / a[c][c];
                for (size_t k = c; k < n; ++k)
                    a[r][k] -= f * a[c][k];
                b[r] -= f * b[c];
            }
        }

        for (size_t c = n; c-- > 0;)
        {
            for (size_t k = c + 1; k < n; ++k)
                b[c] -= a[c][k] * b[k];
            b[c] /= a[c][c];
        }
    }

    /** The gain (linear) of `process` for a unit sine at frequencyHz: the sine fades in
        over a few periods, runs until the filter has settled, and the output is fitted
        with a sine, a cosine, an offset and a slope (which absorb the slow tails of
        sub-hertz corners). */
    inline double measureSineGain (const std::function<double (double)>& process, double frequencyHz,
                                   double sampleRate, double settleSeconds = 0.15)
    {
        const auto w = 2.0 * pi * frequencyHz / sampleRate;
        const auto period = sampleRate / frequencyHz;
        const auto fadeIn = (int) std::ceil (2.0 * period);
        const auto settle = (int) std::ceil (std::max (settleSeconds * sampleRate, 10.0 * period));
        const auto window = (int) std::ceil (std::max (0.01 * sampleRate, 6.0 * period));

        for (int i = 0; i < settle; ++i)
        {
            const auto fade = i < fadeIn ? 0.5 - 0.5 * std::cos (pi * i / fadeIn) : 1.0;
            process (fade * std::sin (w * i));
        }

        double a[4][4] {}, b[4] {};

        for (int i = settle; i < settle + window; ++i)
        {
            const auto y = process (std::sin (w * i));
            const double basis[4] { std::sin (w * i), std::cos (w * i), 1.0, (double) (i - settle) / window };

            for (size_t r = 0; r < 4; ++r)
            {
                for (size_t c = 0; c < 4; ++c)
                    a[r][c] += basis[r] * basis[c];
                b[r] += basis[r] * y;
            }
        }

        solve (a, b);
        return std::hypot (b[0], b[1]);
    }

    /** Deterministic noise in [-1, 1). */
    inline std::vector<double> noise (int n, unsigned seed)
    {
        std::vector<double> v ((size_t) n);
        auto state = seed * 2654435761u + 1u;
        for (auto& x : v)
        {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            x = (double) (state & 0xFFFFFF) / 8388608.0 - 1.0;
        }
        return v;
    }
}
