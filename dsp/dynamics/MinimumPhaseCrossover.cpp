#include "MinimumPhaseCrossover.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr double pi = 3.14159265358979323846;
    constexpr double sqrt2 = 1.4142135623730951;
    constexpr double twoSqrt2 = 2.0 * sqrt2;
    constexpr int lanes = MinimumPhaseCrossover::signalCount;

    using Section = MinimumPhaseCrossover::CrossoverSection;
    using State = MinimumPhaseCrossover::StatePair4;

    /** One step of the section on all four signals; x becomes the low-pass output. */
    inline void lowPass (const Section& c, State& s, double* x) noexcept
    {
        for (int n = 0; n < lanes; ++n)
        {
            const auto e = x[n] - s.s2[n];
            const auto bp = c.c1 * s.s1[n] + c.c2 * e;
            const auto lp = s.s2[n] + c.c2 * s.s1[n] + c.c3 * e;
            s.s1[n] = 2.0 * bp - s.s1[n];
            s.s2[n] = 2.0 * lp - s.s2[n];
            x[n] = lp;
        }
    }

    /** One step of the section on all four signals; x becomes the all-pass output. */
    inline void allPass (const Section& c, State& s, double* x) noexcept
    {
        for (int n = 0; n < lanes; ++n)
        {
            const auto e = x[n] - s.s2[n];
            const auto bp = c.c1 * s.s1[n] + c.c2 * e;
            const auto lp = s.s2[n] + c.c2 * s.s1[n] + c.c3 * e;
            s.s1[n] = 2.0 * bp - s.s1[n];
            s.s2[n] = 2.0 * lp - s.s2[n];
            x[n] = x[n] - twoSqrt2 * bp;
        }
    }

    inline double finiteOrZero (float x) noexcept
    {
        return std::isfinite (x) ? (double) x : 0.0;
    }
}

MinimumPhaseCrossover::MinimumPhaseCrossover() noexcept
{
    reset();
}

void MinimumPhaseCrossover::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate >= 8000.0 && std::isfinite (newSampleRate) ? newSampleRate : 8000.0;
    reset();
}

void MinimumPhaseCrossover::reset() noexcept
{
    for (auto& section : sections)
        section = CrossoverSection {};

    for (int j = 0; j < maxEdges; ++j)
    {
        inputAllPassStates[j] = StatePair4 {};
        lowPassStatesA[j] = StatePair4 {};
        lowPassStatesB[j] = StatePair4 {};

        for (auto& state : compensationStates[j])
            state = StatePair4 {};
    }
}

MinimumPhaseCrossover::CrossoverSection MinimumPhaseCrossover::designSection (double frequencyHz, double rate) noexcept
{
    double f = 20.0;

    if (frequencyHz > 0.45 * rate)
        f = 0.45 * rate;
    else if (frequencyHz > 20.0)
        f = frequencyHz;

    const auto g = std::tan (pi * f / rate);
    const auto d = 1.0 + sqrt2 * g + g * g;

    CrossoverSection section;
    section.c1 = 1.0 / d;
    section.c2 = g / d;
    section.c3 = g * g / d;
    section.frequency = (float) frequencyHz;
    return section;
}

void MinimumPhaseCrossover::split (float audioLeft, float audioRight, float detectorLeft, float detectorRight,
                                   const float* edges, int edgeCount, Pair* audioOut, Pair* detectorOut) noexcept
{
    edgeCount = std::clamp (edgeCount, 0, maxEdges);

    for (int j = 0; j < edgeCount; ++j)
    {
        if (edges[j] != sections[j].frequency)
        {
            sections[j] = designSection ((double) edges[j], sampleRate);
            sections[j].frequency = edges[j];
        }
    }

    double r[lanes] { finiteOrZero (audioLeft), finiteOrZero (audioRight),
                      finiteOrZero (detectorLeft), finiteOrZero (detectorRight) };
    double previous[lanes] {};

    for (int j = 0; j < edgeCount; ++j)
    {
        double y[lanes] { r[0], r[1], r[2], r[3] };

        lowPass (sections[j], lowPassStatesA[j], y);
        lowPass (sections[j], lowPassStatesB[j], y);

        for (int k = j + 1; k < edgeCount; ++k)
            allPass (sections[k], compensationStates[j][k], y);

        audioOut[j] = { (float) (y[0] - previous[0]), (float) (y[1] - previous[1]) };
        detectorOut[j] = { (float) (y[2] - previous[2]), (float) (y[3] - previous[3]) };

        for (int n = 0; n < lanes; ++n)
            previous[n] = y[n];

        allPass (sections[j], inputAllPassStates[j], r);
    }

    audioOut[edgeCount] = { (float) (r[0] - previous[0]), (float) (r[1] - previous[1]) };
    detectorOut[edgeCount] = { (float) (r[2] - previous[2]), (float) (r[3] - previous[3]) };
}
