/*
 * Computes one output sample of a channel whose style may be changing, and answers two state
 * questions about channels and filters. Each step first advances the countdown, then updates the
 * reductions of the styles taking part from one shared envelope level, blend and smoothing
 * coefficient, and finally picks or mixes one gainReductionDb for applyGain. The two predicates
 * only read their arguments.
 */
#include "StyleSampleKernels.h"

#include <algorithm>

namespace
{
    constexpr int clean = 0, warm = 1, punch = 2, vintage = 3, fat = 4;

    bool takesPart (const CompressorChannel& c, int s, double weight) noexcept
    {
        // A leftover weight counts only during a change, so a style that is neither current nor
        // requested keeps running until it has faded out.
        return c.style == s || (c.transitionPending && (c.requestedStyle == s || weight > 0.0));
    }
}

double transitionStep (CompressorChannel& c, double x, double v, double h, double m) noexcept
{
    c.limited = false;

    if (c.transitionSamplesLeft > 0)
    {
        --c.transitionSamplesLeft;

        // Committing before the takesPart tests lets this same sample run with the state setStyle
        // leaves.
        if (c.transitionSamplesLeft == 0)
            c.setStyle (c.requestedStyle);
    }

    const auto blend = std::clamp (h, 0.0, 1.0);
    const auto e = CompressorChannel::envelopeLevel (m);
    // Taken once per sample and shared, since a call per style would advance the smoothing several
    // times.
    const auto coefficient = c.cleanSmoothing.getNextValue();

    if (c.cleanActive)
        c.updateCleanReduction (e, blend, coefficient);

    // Stays in force for resting Clean and while all weights are 0, where blended / sum would be 0
    // / 0.
    c.gainReductionDb = c.cleanSmoothedDb;

    if (takesPart (c, fat, c.fatDetector.styleWeight))
        c.updateFatReduction (e, blend, coefficient);

    if (takesPart (c, warm, c.warmDetector.styleWeight))
        c.updateWarmReduction (e, v, blend, coefficient);

    const auto punchRuns = takesPart (c, punch, c.punchDetector.styleWeight);
    const auto vintageRuns = takesPart (c, vintage, c.vintageDetector.styleWeight);

    if (punchRuns || vintageRuns)
    {
        const auto shared = c.punchVintageLevelDb (e, blend);

        if (punchRuns)
            c.updatePunchReduction (shared, e, v, coefficient);

        if (vintageRuns)
            c.updateVintageReduction (shared, coefficient);
    }

    if (! c.transitionPending)
    {
        switch (c.style)
        {
            case warm:    c.gainReductionDb = c.warmSmoothedDb; break;
            case punch:   c.gainReductionDb = c.punchSmoothedDb; break;
            case vintage: c.gainReductionDb = c.vintageSmoothedDb; break;
            case fat:     c.gainReductionDb = c.fatSmoothedDb; break;
            default:      break;
        }
    }
    else
    {
        const auto ww = c.warmDetector.styleWeight, wf = c.fatDetector.styleWeight;
        const auto wp = c.punchDetector.styleWeight, wv = c.vintageDetector.styleWeight;
        const auto sum = ww + wf + wp + wv;

        if (sum > 0.0)
        {
            const auto blended = wf * c.fatSmoothedDb + ww * c.warmSmoothedDb + wv * c.vintageSmoothedDb + wp * c.punchSmoothedDb;

            // With Clean at -4 dB and Warm at -8 dB, weight 0.25, this gives 0.75 * -4 - 2 = -5
            // dB; with Clean off, -2 / 0.25 = -8 dB.
            c.gainReductionDb = c.cleanActive ? (std::max (1.0 - sum, 0.0) * c.cleanSmoothedDb + blended) / std::max (sum, 1.0)
                                              : blended / sum;

            // Clean's share is practically 0 here, so dropping it causes no jump.
            if (sum >= 0.999999999 && c.style != clean && c.requestedStyle != clean)
                c.cleanActive = false;
        }
    }

    return c.applyGain (x);
}

bool haveSameDesignAndState (const BiquadCascade& a, const BiquadCascade& b) noexcept
{
    if (a.getSectionCount() != b.getSectionCount())
        return false;

    for (int i = 0; i < a.getSectionCount(); ++i)
    {
        const auto& p = a.getSection (i);
        const auto& q = b.getSection (i);

        // Exact comparison: a NaN anywhere makes even identical cascades differ.
        if (p.b0 != q.b0 || p.b1 != q.b1 || p.b2 != q.b2 || p.a1 != q.a1 || p.a2 != q.a2
            || p.x1 != q.x1 || p.x2 != q.x2 || p.y1 != q.y1 || p.y2 != q.y2)
            return false;
    }

    return true;
}

bool isAtRest (const CompressorChannel& c) noexcept
{
    return ! c.transitionPending && c.transitionSamplesLeft == 0 && c.style == c.requestedStyle
        && c.cleanActive == (c.style == clean);
}
