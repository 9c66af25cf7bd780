/*
 * Limits a detector pair to a frequency range with a high-pass and a low-pass section per channel,
 * then blends the result into the caller's signal. setup turns settings into targets, and process
 * moves the live values toward them once per sample before either channel runs, so left and right
 * share the same coefficients. Call reset first, as the cut-offs and the glide speed depend on the
 * rate.
 */
#include "DetectorRangeFilter.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr double pi = 3.14159265358979323846;
    constexpr double sqrt2 = 1.4142135623730951;

    void glide (double& value, double target, double coefficient) noexcept
    {
        value += (target - value) * coefficient;

        // The snap lets mix land on exactly 0, which the early return in process and the restart
        // in setup test for.
        if (std::abs (value - target) < 1.0e-6)
            value = target;
    }
}

void DetectorRangeFilter::reset (double fs) noexcept
{
    *this = DetectorRangeFilter {};
    sampleRate = std::max (fs, 1000.0);
    // 83.33 is 1 / 0.012 s; at 48 kHz the coefficient is about 0.00174 per sample.
    rampCoefficient = 1.0 - std::exp (-83.33333333333333 / sampleRate);
}

double DetectorRangeFilter::tick (double* s, double x, double g, bool highPass) noexcept
{
    // sqrt2 is the damping that gives the section its Butterworth response.
    const auto den = 1.0 + sqrt2 * g + g * g;
    const auto bp = ((x - s[1]) * g + s[0]) / den;
    const auto lp = g * bp + s[1];
    s[0] = 2.0 * bp - s[0];
    s[1] = s[1] + 2.0 * g * bp;
    return highPass ? x - sqrt2 * bp - lp : lp;
}

double DetectorRangeFilter::processChannel (int c, double x) noexcept
{
    const auto h = tick (highPassStates[c], x, highPassG, true);
    const auto a = x + (h - x) * highPassMix;
    const auto l = tick (lowPassStates[c], a, lowPassG, false);
    return a + (l - a) * lowPassMix;
}

void DetectorRangeFilter::advanceGlides() noexcept
{
    glide (highPassG, highPassGTarget, rampCoefficient);
    glide (lowPassG, lowPassGTarget, rampCoefficient);
    glide (highPassMix, highPassMixTarget, rampCoefficient);
    glide (lowPassMix, lowPassMixTarget, rampCoefficient);
    glide (mix, mixTarget, rampCoefficient);
}

void DetectorRangeFilter::process (double inLeft, double inRight, double& detectorLeft, double& detectorRight) noexcept
{
    if (! (mixTarget > 0.0) && mix <= 0.0)
        return;

    advanceGlides();
    detectorLeft = detectorLeft + (processChannel (0, inLeft) - detectorLeft) * mix;
    detectorRight = detectorRight + (processChannel (1, inRight) - detectorRight) * mix;
}

void DetectorRangeFilter::setup (bool enabled, BandRange range, float maxHigh) noexcept
{
    if (! enabled)
    {
        // Only the mix target changes, so the fade-out keeps the last range.
        mixTarget = 0.0;
        return;
    }

    mixTarget = 1.0;

    // The 0.45 cap keeps the tan argument below pi / 2, so g stays at or below about 6.31.
    auto limit = [this] (double f) { return f > 0.45 * sampleRate ? 0.45 * sampleRate : std::max (f, 20.0); };
    highPassGTarget = std::tan (pi * limit (range.low) / sampleRate);
    lowPassGTarget = std::tan (pi * limit (range.high) / sampleRate);
    highPassMixTarget = range.low > 20.001f ? 1.0 : 0.0;
    lowPassMixTarget = range.high >= maxHigh - 0.001f ? 0.0 : 1.0;

    if (mix == 0.0)
    {
        for (auto* states : { highPassStates, lowPassStates })
            for (int c = 0; c < 2; ++c)
                states[c][0] = states[c][1] = 0.0;

        highPassG = highPassGTarget;
        lowPassG = lowPassGTarget;
        highPassMix = highPassMixTarget;
        lowPassMix = lowPassMixTarget;
    }
}
