#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

/*  Small numeric helpers shared by the saturator's shapers, curves and paths. Everything
    here is inline, stateless and safe on any thread. */
namespace saturator
{
    /** True unless the exponent bits are all ones (infinity or NaN). */
    inline bool isFinite (float x) noexcept
    {
        uint32_t bits;
        std::memcpy (&bits, &x, sizeof (bits));
        return (bits & 0x7f800000u) != 0x7f800000u;
    }

    /** True unless the exponent bits are all ones (infinity or NaN). */
    inline bool isFinite (double x) noexcept
    {
        uint64_t bits;
        std::memcpy (&bits, &x, sizeof (bits));
        return (bits & 0x7ff0000000000000ull) != 0x7ff0000000000000ull;
    }

    /** lo when x < lo, hi when x > hi, else x (a NaN comes back unchanged). */
    template <typename T>
    inline T limit (T x, T lo, T hi) noexcept
    {
        return x < lo ? lo : (x > hi ? hi : x);
    }

    /** The scale factor that every style curve and waveshaper applies to its input. */
    constexpr double inputScale = 0.965;

    /** Half the input scale: weights the raw input in midpoints of scaled values. */
    constexpr double halfInputScale = 0.4825;

    /** ln 2. */
    constexpr double ln2 = 0.6931471805599453;
}
