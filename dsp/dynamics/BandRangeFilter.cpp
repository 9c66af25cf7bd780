/*
 * Extracts the part of a stereo signal between two corner frequencies with a high-pass stage
 * followed by a low-pass stage, each crossfaded with its own input. setRange turns the band edges
 * into targets for four ramps, advance moves the ramps by one sample and refreshes the
 * coefficients, and split calls advance before it runs both stages. prepare has to come first, as
 * it sets the ramp length and the rate on which the warped corners depend.
 */
#include "BandRangeFilter.h"

#include <algorithm>
#include <cmath>
#include <emmintrin.h>
#include <limits>

namespace
{
    constexpr double pi = 3.14159265358979323846;
    constexpr double sqrt2 = 1.4142135623730951;

    /** Equal within one relative epsilon (or the smallest normal number): a new target this
        close to the present one is no change. */
    bool nearlyEqual (double a, double b) noexcept
    {
        // Without this branch an infinite and a finite value would count as equal, since both
        // sides of the relative test below become infinite.
        if (! (std::isfinite (a) && std::isfinite (b)))
            return a == b;

        const auto difference = std::abs (a - b);
        return difference <= std::numeric_limits<double>::min()
            || difference <= std::numeric_limits<double>::epsilon() * std::max (std::abs (a), std::abs (b));
    }

    // A new target restarts the ramp at its full length, so rounding noise must not reach
    // setTargetValue.
    void setTarget (juce::SmoothedValue<double>& value, double target) noexcept
    {
        if (! nearlyEqual (target, value.getTargetValue()))
            value.setTargetValue (target);
    }
}

// Solves the implicit trapezoidal step ahead of time: g is tan (pi fc / fs) and sqrt2 is 1 / Q of
// a Butterworth section. For g = 1, a corner at a quarter of the rate, d is 3.414 and all three
// values are 0.293.
void BandRangeFilter::computeCoefficients (double g, double* c) noexcept
{
    const auto d = g * g + sqrt2 * g + 1.0;
    c[0] = 1.0 / d;
    c[1] = g / d;
    c[2] = g * g / d;
}

void BandRangeFilter::prepare (double newSampleRate) noexcept
{
    sampleRate = std::max (newSampleRate, 8000.0);

    for (auto& state : channelState)
        state = ChannelState {};

    const auto steps = (int) std::floor (0.02 * sampleRate);

    for (auto* ramp : { &lowWarp, &highWarp, &highPassAmount, &lowPassAmount })
        ramp->reset (steps);

    lowWarp.setCurrentAndTargetValue (std::tan (pi * 20.0 / sampleRate));
    // The tangent has its pole at half the rate, hence the limit: at 44.1 kHz the corner starts at
    // 19845 Hz, at 48 kHz at 20000 Hz.
    highWarp.setCurrentAndTargetValue (std::tan (pi * std::min (0.45 * sampleRate, 20000.0) / sampleRate));
    highPassAmount.setCurrentAndTargetValue (0.0);
    lowPassAmount.setCurrentAndTargetValue (0.0);
    lowFrequency = 20.0f;
    highFrequency = 20000.0f;

    // The last warps are initialised to -1, which no corner here gives, so the first prepare
    // computes both coefficient sets.
    if (lowWarp.getCurrentValue() != lastLowWarp)
    {
        lastLowWarp = lowWarp.getCurrentValue();
        computeCoefficients (lastLowWarp, highPassCoefficients);
    }

    if (highWarp.getCurrentValue() != lastHighWarp)
    {
        lastHighWarp = highWarp.getCurrentValue();
        computeCoefficients (lastHighWarp, lowPassCoefficients);
    }

    highPassMix = lowPassMix = 0.0f;
}

void BandRangeFilter::setRange (float low, float high) noexcept
{
    auto w = std::clamp (low, 20.0f, 20000.0f);
    auto v = std::clamp (high, 20.0f, 20000.0f);

    // The low edge holds and the high edge moves up: 1000..1100 becomes 1000..1188.5. Only at the
    // 20 kHz ceiling does the low edge give way: 19000..20000 becomes about 16828..20000.
    if (v < 1.1885022f * w)
    {
        v = std::min (1.1885022f * w, 20000.0f);

        if (1.1885022f * w > v)
            w = v * 0.84139514f;
    }

    // Compares the edges after limiting, so a repeated call returns before the tangents.
    if (w == lowFrequency && v == highFrequency)
        return;

    lowFrequency = w;
    highFrequency = v;

    const auto top = 0.45 * sampleRate;
    setTarget (lowWarp, std::tan (pi * std::clamp ((double) w, 1.0, top) / sampleRate));
    setTarget (highWarp, std::tan (pi * std::clamp ((double) v, 1.0, top) / sampleRate));
    setTarget (highPassAmount, w > 20.0001f ? 1.0 : 0.0);
    setTarget (lowPassAmount, v >= 19999.9f ? 0.0 : 1.0);
}

void BandRangeFilter::advance() noexcept
{
    const auto g = lowWarp.getNextValue();
    const auto h = highWarp.getNextValue();

    if (g != lastLowWarp)
    {
        computeCoefficients (g, highPassCoefficients);
        lastLowWarp = g;
    }

    if (h != lastHighWarp)
    {
        computeCoefficients (h, lowPassCoefficients);
        lastHighWarp = h;
    }

    highPassMix = (float) highPassAmount.getNextValue();
    lowPassMix = (float) lowPassAmount.getNextValue();
}

void BandRangeFilter::tickStereo (StageState& left, StageState& right, float inLeft, float inRight,
                                  const double* c, bool highPass, float* out) noexcept
{
    // Lane 0 left, lane 1 right.
    const auto x = _mm_set_pd ((double) inRight, (double) inLeft);
    const auto ic1 = _mm_set_pd (right.ic1, left.ic1);
    const auto ic2 = _mm_set_pd (right.ic2, left.ic2);
    const auto a1 = _mm_set1_pd (c[0]), a2 = _mm_set1_pd (c[1]), a3 = _mm_set1_pd (c[2]);

    const auto d = _mm_sub_pd (x, ic2);
    const auto band = _mm_add_pd (_mm_mul_pd (a1, ic1), _mm_mul_pd (a2, d));
    const auto low = _mm_add_pd (_mm_add_pd (ic2, _mm_mul_pd (a2, ic1)), _mm_mul_pd (a3, d));

    const auto two = _mm_set1_pd (2.0);
    // Trapezoidal integrator update: the new memory is twice the present output minus the old
    // memory.
    const auto newIc1 = _mm_sub_pd (_mm_mul_pd (two, band), ic1);
    const auto newIc2 = _mm_sub_pd (_mm_mul_pd (two, low), ic2);
    _mm_storel_pd (&left.ic1, newIc1);
    _mm_storeh_pd (&right.ic1, newIc1);
    _mm_storel_pd (&left.ic2, newIc2);
    _mm_storeh_pd (&right.ic2, newIc2);

    auto y = low;

    // The high-pass output is the input less the damped band-pass and the low-pass output of the
    // same step.
    if (highPass)
        y = _mm_sub_pd (_mm_sub_pd (x, _mm_mul_pd (_mm_set1_pd (sqrt2), band)), low);

    double result[2];
    _mm_storeu_pd (result, y);
    out[0] = (float) result[0];
    out[1] = (float) result[1];
}

void BandRangeFilter::split (float left, float right, float& inRangeLeft, float& inRangeRight) noexcept
{
    advance();

    float hp[2], lp[2];
    // Both stages run even while their mix is 0, so their memory follows the signal and a later
    // fade-in does not start from stale state.
    tickStereo (channelState[0].highPass, channelState[1].highPass, left, right, highPassCoefficients, true, hp);
    const auto x1Left = left + (hp[0] - left) * highPassMix;
    const auto x1Right = right + (hp[1] - right) * highPassMix;

    tickStereo (channelState[0].lowPass, channelState[1].lowPass, x1Left, x1Right, lowPassCoefficients, false, lp);
    inRangeLeft = x1Left + (lp[0] - x1Left) * lowPassMix;
    inRangeRight = x1Right + (lp[1] - x1Right) * lowPassMix;
}
