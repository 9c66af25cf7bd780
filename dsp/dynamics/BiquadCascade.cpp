/*
 * Designs second-order filter sections from a type code and runs one to eight identical ones in
 * series on mono or stereo samples. prepare sets the rate and the section count and zeroes the
 * coefficients, so a design has to follow it before sound passes. Each section then keeps its own
 * input and output history from sample to sample. The stereo paths pair the sections of two
 * cascades in SSE2 lanes and fall back to scalar processing when they cannot be paired.
 */
#include "BiquadCascade.h"
#include "BiquadStereoStep.h"

#include <algorithm>
#include <cmath>
#include <emmintrin.h>

namespace
{
    constexpr double twoPi = 6.283185307179586476925286766559;

    struct RawCoefficients
    {
        double b0, b1, b2, a0, a1, a2;
    };

    RawCoefficients cookbookCoefficients (int type, double frequencyHz, double sampleRate, double q, double gainDb) noexcept
    {
        const auto w0 = twoPi * frequencyHz / sampleRate;
        const auto sn = std::sin (w0);
        const auto cs = std::cos (w0);
        const auto alpha = sn * (0.5 / q);
        // Square root of the linear gain, since Peak and the shelves apply A twice: 6 dB gives A =
        // 1.4125 and a full gain of A * A = 1.995.
        const auto A = std::pow (10.0, gainDb * 0.025);
        const auto shelf = sn * std::sqrt (2.0 * A);   // 2 sqrt(A) alpha at shelf slope 1

        switch (type)
        {
            case BiquadType::LowPass:
                return { (1.0 - cs) * 0.5, 1.0 - cs, (1.0 - cs) * 0.5, 1.0 + alpha, -2.0 * cs, 1.0 - alpha };

            case BiquadType::HighPass:
                return { (1.0 + cs) * 0.5, -(1.0 + cs), (1.0 + cs) * 0.5, 1.0 + alpha, -2.0 * cs, 1.0 - alpha };

            case BiquadType::BandPass:
                return { sn * 0.5, 0.0, -sn * 0.5, 1.0 + alpha, -2.0 * cs, 1.0 - alpha };

            case BiquadType::Notch:
                // The numerator has its zeros on the unit circle at w0, so the centre frequency
                // cancels, while the gain at 0 Hz stays 1.
                return { 1.0, -2.0 * cs, 1.0, 1.0 + alpha, -2.0 * cs, 1.0 - alpha };

            case BiquadType::AllPass:
                // The numerator is the denominator in reverse order, which makes the magnitude 1
                // at every frequency and leaves just a phase shift.
                return { 1.0 - alpha, -2.0 * cs, 1.0 + alpha, 1.0 + alpha, -2.0 * cs, 1.0 - alpha };

            case BiquadType::Peak:
            {
                // alpha / A rather than sn / (2 q A): the same value, but at 0 dB (A = 1) it
                // equals alpha exactly, so the section is an exact pass-through.
                const auto alphaOverA = alpha / A;
                return { 1.0 + alpha * A, -2.0 * cs, 1.0 - alpha * A, 1.0 + alphaOverA, -2.0 * cs, 1.0 - alphaOverA };
            }

            case BiquadType::LowShelf:
                // Gain is A * A at 0 Hz and 1 at half the rate; HighShelf mirrors this. At 0 dB
                // numerator and denominator coincide.
                return { A * ((A + 1.0) - (A - 1.0) * cs + shelf),
                         2.0 * A * ((A - 1.0) - (A + 1.0) * cs),
                         A * ((A + 1.0) - (A - 1.0) * cs - shelf),
                         (A + 1.0) + (A - 1.0) * cs + shelf,
                         -2.0 * ((A - 1.0) + (A + 1.0) * cs),
                         (A + 1.0) + (A - 1.0) * cs - shelf };

            case BiquadType::HighShelf:
                return { A * ((A + 1.0) + (A - 1.0) * cs + shelf),
                         -2.0 * A * ((A - 1.0) + (A + 1.0) * cs),
                         A * ((A + 1.0) + (A - 1.0) * cs - shelf),
                         (A + 1.0) - (A - 1.0) * cs + shelf,
                         2.0 * ((A - 1.0) - (A + 1.0) * cs),
                         (A + 1.0) - (A - 1.0) * cs - shelf };

            default:
                // a0 is 1 here, so the division in design leaves an exact pass-through.
                return { 1.0, 0.0, 0.0, 1.0, 0.0, 0.0 };
        }
    }
}

//==============================================================================
void BiquadSection::design (int type, double frequencyHz, double q, double gainDb) noexcept
{
    const auto c = cookbookCoefficients (type, frequencyHz, sampleRate, q, gainDb);
    b0 = c.b0 / c.a0;
    b1 = c.b1 / c.a0;
    b2 = c.b2 / c.a0;
    a1 = c.a1 / c.a0;
    a2 = c.a2 / c.a0;
}

double BiquadSection::magnitudeAt (double frequencyHz) const noexcept
{
    // Written as a negation so that a NaN rate also returns 1.
    if (! (sampleRate > 0.0))
        return 1.0;

    // H(z) at z^-1 = e^-jw: real and imaginary parts of numerator and denominator.
    const auto w = twoPi * frequencyHz / sampleRate;
    const auto c1 = std::cos (w), s1 = std::sin (w);
    const auto c2 = std::cos (2.0 * w), s2 = std::sin (2.0 * w);

    const auto numeratorRe = b0 + b1 * c1 + b2 * c2;
    const auto numeratorIm = -(b1 * s1 + b2 * s2);
    const auto denominatorRe = 1.0 + a1 * c1 + a2 * c2;
    const auto denominatorIm = -(a1 * s1 + a2 * s2);

    return std::hypot (numeratorRe, numeratorIm) / std::hypot (denominatorRe, denominatorIm);
}

//==============================================================================
void BiquadCascade::prepare (double newSampleRate, int order) noexcept
{
    sampleRate = newSampleRate;
    // Order 5 gives two sections, order 1 is raised to one, order 20 is cut to eight.
    sectionCount = std::clamp (order / 2, 1, maxSections);

    for (int i = 0; i < sectionCount; ++i)
    {
        sections[i] = BiquadSection {};
        // Has to follow the assignment above, which puts the section's rate back to its default;
        // design reads the rate from the section.
        sections[i].sampleRate = sampleRate;
    }
}

void BiquadCascade::design (int type, double frequencyHz, double q, double gainDb) noexcept
{
    frequency = frequencyHz;

    // Identical sections multiply their effect: two low-pass sections with q = 0.7071 have a gain
    // of 0.5 at the corner, and four Peak sections of 3 dB give 12 dB at the centre.
    for (int i = 0; i < sectionCount; ++i)
        sections[i].design (type, frequencyHz, q, gainDb);
}

void BiquadCascade::processStereo (BiquadCascade& other, double& left, double& right) noexcept
{
    // The same cascade on both sides must run the samples one after the other.
    if (sectionCount != other.sectionCount || &other == this)
    {
        // With one cascade on both sides, right is filtered with the history that left has just
        // written.
        left = processSample (left);
        right = other.processSample (right);
        return;
    }

    // Lane 0 is the left channel, lane 1 the right; same order of operations as
    // BiquadSection::processSample, so every lane is bit-identical to it.
    auto x = _mm_set_pd (right, left);

    for (int i = 0; i < sectionCount; ++i)
        x = biquadStereoStep (sections[i], other.sections[i], x);

    _mm_storel_pd (&left, x);
    _mm_storeh_pd (&right, x);
}

void BiquadCascade::processStereoBlock (BiquadCascade& other, double* left, double* right, int n) noexcept
{
    if (sectionCount != other.sectionCount || &other == this)
    {
        for (int i = 0; i < n; ++i)
            processStereo (other, left[i], right[i]);

        return;
    }

    // Holds copies of coefficients and memory, so the sections themselves are out of date until
    // the store at the end. Just the first count entries are loaded and used.
    StereoSectionLanes<maxSections> lanes;
    const auto count = (int) sectionCount;
    lanes.load (sections, other.sections, count);

    for (int i = 0; i < n; ++i)
    {
        auto x = _mm_set_pd (right[i], left[i]);

        // Each section needs the output of the one before it, so a sample pair passes through the
        // whole chain before the next pair starts.
        for (int k = 0; k < count; ++k)
            x = lanes.step ((size_t) k, x);

        _mm_storel_pd (left + i, x);
        _mm_storeh_pd (right + i, x);
    }

    // Hands the history back for the next block, which would otherwise continue from old samples.
    // The coefficients did not change and need no store.
    lanes.store (sections, other.sections, count);
}

void BiquadCascade::reset() noexcept
{
    // Sections beyond the count may hold old memory, but prepare replaces a section before
    // activating it.
    for (int i = 0; i < sectionCount; ++i)
        sections[i].reset();
}

double BiquadCascade::magnitudeAt (double frequencyHz) const noexcept
{
    auto magnitude = 1.0;

    // Sections in series multiply their gains, and the start value of 1 is the result for an empty
    // cascade.
    for (int i = 0; i < sectionCount; ++i)
        magnitude *= sections[i].magnitudeAt (frequencyHz);

    return magnitude;
}
