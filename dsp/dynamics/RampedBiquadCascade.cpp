#include "RampedBiquadCascade.h"

#include <cmath>
#include <emmintrin.h>

namespace
{
    constexpr double twoPi = 6.283185307179586476925286766559;

    bool isRunaway (double y) noexcept
    {
        return ! std::isfinite (y) || std::abs (y) > 32.0;
    }
}

//==============================================================================
void RampedBiquadSection::setTarget (const double* c, int n) noexcept
{
    if (n > 0 && c[0] == target[0] && c[1] == target[1] && c[2] == target[2]
        && c[3] == target[3] && c[4] == target[4])
        return;

    for (int i = 0; i < 5; ++i)
        target[i] = c[i];

    if (n <= 0)
    {
        b0 = target[0];
        b1 = target[1];
        b2 = target[2];
        a1 = target[3];
        a2 = target[4];
        rampRemaining = 0;
        return;
    }

    const auto steps = (double) n;
    increment[0] = (target[0] - b0) / steps;
    increment[1] = (target[1] - b1) / steps;
    increment[2] = (target[2] - b2) / steps;
    increment[3] = (target[3] - a1) / steps;
    increment[4] = (target[4] - a2) / steps;
    rampRemaining = n;
}

void RampedBiquadSection::clear() noexcept
{
    x1 = x2 = y1 = y2 = 0.0;
    b0 = target[0];
    b1 = target[1];
    b2 = target[2];
    a1 = target[3];
    a2 = target[4];
    rampRemaining = 0;
}

void RampedBiquadSection::makePassThrough() noexcept
{
    target[0] = 1.0;
    target[1] = target[2] = target[3] = target[4] = 0.0;
    clear();
}

double RampedBiquadSection::targetMagnitude (double c, double s) const noexcept
{
    // z^-1 = c - js, z^-2 = c2 - js2.
    const auto c2 = c * c - s * s;
    const auto s2 = 2.0 * s * c;

    const auto numeratorRe = target[0] + target[1] * c + target[2] * c2;
    const auto numeratorIm = target[1] * s + target[2] * s2;
    const auto denominatorRe = 1.0 + target[3] * c + target[4] * c2;
    const auto denominatorIm = target[3] * s + target[4] * s2;

    const auto denominator = std::sqrt (denominatorRe * denominatorRe + denominatorIm * denominatorIm);

    if (! (denominator > 1.0e-14))
        return 1.0;

    return std::sqrt (numeratorRe * numeratorRe + numeratorIm * numeratorIm) / denominator;
}

//==============================================================================
void RampedBiquadCascade::reset() noexcept
{
    for (auto& section : sections)
        section.clear();
}

double RampedBiquadCascade::processFrom (int firstSection, double x, double input) noexcept
{
    for (int i = firstSection; i < sectionCount; ++i)
    {
        x = sections[i].processSample (x);

        if (isRunaway (x))
        {
            reset();
            return input;
        }
    }

    return x;
}

double RampedBiquadCascade::processSample (double x) noexcept
{
    if (! std::isfinite (x))
    {
        reset();
        return 0.0;
    }

    return processFrom (0, x, x);
}

void RampedBiquadCascade::processStereo (RampedBiquadCascade& right, double& l, double& r) noexcept
{
    if (sectionCount != right.sectionCount || &right == this || ! std::isfinite (l) || ! std::isfinite (r))
    {
        l = processSample (l);
        r = right.processSample (r);
        return;
    }

    // Lane 0 left, lane 1 right, in the operation order of RampedBiquadSection::processSample.
    const auto inputL = l, inputR = r;
    auto x = _mm_set_pd (r, l);

    for (int i = 0; i < sectionCount; ++i)
    {
        auto& sl = sections[i];
        auto& sr = right.sections[i];
        sl.advanceRamp();
        sr.advanceRamp();

        const auto x1 = _mm_set_pd (sr.x1, sl.x1);
        const auto x2 = _mm_set_pd (sr.x2, sl.x2);
        const auto y1 = _mm_set_pd (sr.y1, sl.y1);
        const auto y2 = _mm_set_pd (sr.y2, sl.y2);

        auto y = _mm_mul_pd (_mm_set_pd (sr.b0, sl.b0), x);
        y = _mm_add_pd (y, _mm_mul_pd (_mm_set_pd (sr.b1, sl.b1), x1));
        y = _mm_add_pd (y, _mm_mul_pd (_mm_set_pd (sr.b2, sl.b2), x2));
        y = _mm_sub_pd (y, _mm_mul_pd (_mm_set_pd (sr.a1, sl.a1), y1));
        y = _mm_sub_pd (y, _mm_mul_pd (_mm_set_pd (sr.a2, sl.a2), y2));

        _mm_storel_pd (&sl.x2, x1);
        _mm_storeh_pd (&sr.x2, x1);
        _mm_storel_pd (&sl.x1, x);
        _mm_storeh_pd (&sr.x1, x);
        _mm_storel_pd (&sl.y2, y1);
        _mm_storeh_pd (&sr.y2, y1);
        _mm_storel_pd (&sl.y1, y);
        _mm_storeh_pd (&sr.y1, y);

        x = y;

        double yl, yr;
        _mm_storel_pd (&yl, y);
        _mm_storeh_pd (&yr, y);
        const auto failL = isRunaway (yl), failR = isRunaway (yr);

        if (failL || failR)
        {
            if (failL)
            {
                reset();
                l = inputL;
            }
            else
            {
                l = processFrom (i + 1, yl, inputL);
            }

            if (failR)
            {
                right.reset();
                r = inputR;
            }
            else
            {
                r = right.processFrom (i + 1, yr, inputR);
            }

            return;
        }
    }

    _mm_storel_pd (&l, x);
    _mm_storeh_pd (&r, x);
}

//==============================================================================
void RampedBiquadCascade::targetMagnitudes (const double* frequenciesHz, int count, double* magnitudes) const noexcept
{
    for (int p = 0; p < count; ++p)
    {
        const auto w = twoPi * frequenciesHz[p] / sampleRate;
        const auto c = std::cos (w), s = std::sin (w);
        auto product = 1.0;

        for (int i = 0; i < sectionCount; ++i)
        {
            const auto factor = sections[i].targetMagnitude (c, s);

            if (! std::isfinite (factor))
            {
                product = 1.0;
                break;
            }

            product *= factor;

            if (! std::isfinite (product) || product > 100.0)
            {
                product = 100.0;
                break;
            }
        }

        magnitudes[p] = product;
    }
}

double RampedBiquadCascade::targetMagnitudeAt (double frequencyHz) const noexcept
{
    double magnitude = 1.0;
    targetMagnitudes (&frequencyHz, 1, &magnitude);
    return magnitude;
}
