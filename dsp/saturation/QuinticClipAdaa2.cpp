/*
 * Evaluates a quintic soft clipper and its first two antiderivatives, and filters a signal with
 * second differences of the latter. The constants fill QuinticClipTable, from which the
 * second-integral table is derived. process keeps the last two scaled inputs: if the new one
 * shares their segment, quinticSegmentSecondDifference gives the output directly and the cached
 * integrals are only marked stale. Otherwise refreshIntegrals must bring integral2 and diff1 up to
 * date before generalStep reads and shifts them.
 */
#include "QuinticClipAdaa2.h"

#include "SaturatorNumerics.h"

#include <algorithm>
#include <cmath>

using namespace saturator;

namespace
{
    // Each row lists ascending powers of u, and its sum is the value at the segment's right end:
    // row 0 sums to 0.762424, the first entry of row 1, and the last row sums to 1. F1Knots and
    // F2Knots are integrals of these rows, so a changed coefficient changes them too.
    constexpr double coefficients[3][6] = {
        { 0.0, 1.0, 0.0, -0.39967320762566166, 0.18789376043623063, -0.025796908761545445 },
        { 0.762423644049023, 0.42357087506020835, -0.32962614787505834, 0.09393274650380157, 0.03311216087258284, -0.02073374124541727 },
        { 0.9626795373651399, 0.14979351216948097, -0.22596942232932257, 0.15235182031968283, -0.03936710915502112, 0.000511661630040211 }
    };
    constexpr double starts[3] = { 0.0, 1.0, 2.0 };
    constexpr double widths[3] = { 1.0, 1.0, 2.0 };
    constexpr double F1Knots[4] = { 0.0, 0.4333609653872398, 1.3243446596009116, 3.3094505853223035 };
    constexpr double F2Knots[4] = { 0.0, 0.15233191951988778, 1.0153377226338518, 5.639195463091487 };

    QuinticClipTable makeQuinticTable() noexcept
    {
        QuinticClipTable t {};

        for (int s = 0; s < 3; ++s)
        {
            auto& seg = t.segments[s];
            for (int k = 0; k < 6; ++k)
            {
                seg.c[k] = coefficients[s][k];
                // The width is left out of i1 and i2; the evaluators multiply by it once for F1
                // and twice for F2.
                seg.i1[k] = coefficients[s][k] / (double) (k + 1);
                seg.i2[k] = coefficients[s][k] / (double) ((k + 1) * (k + 2));
            }
            seg.start = starts[s];
            seg.width = widths[s];
            seg.F1Start = F1Knots[s];
            seg.F2Start = F2Knots[s];
            seg.F1End = F1Knots[s + 1];
            seg.F2End = F2Knots[s + 1];
        }

        return t;
    }

    inline int segmentOf (double e) noexcept
    {
        return e < 1.0 ? 0 : (e < 2.0 ? 1 : 2);
    }

    inline double poly6 (const double* c, double u) noexcept
    {
        return c[0] + u * (c[1] + u * (c[2] + u * (c[3] + u * (c[4] + u * c[5]))));
    }

    constexpr double F1at4 = 3.3094505853223035;
    constexpr double F2at4 = 5.639195463091487;
}

const QuinticClipTable& QuinticClipTable::get() noexcept
{
    static const QuinticClipTable table = makeQuinticTable();
    return table;
}

const QuinticSecondIntegralTable& getQuinticClipSecondIntegralTable() noexcept
{
    static const QuinticSecondIntegralTable table = []
    {
        QuinticSecondIntegralTable t {};
        const auto& q = QuinticClipTable::get();
        for (int s = 0; s < 3; ++s)
        {
            for (int k = 0; k < 6; ++k)
                t.records[s].q[k] = q.segments[s].i2[k];
            t.records[s].invWidth = 1.0 / q.segments[s].width;
        }
        return t;
    }();
    return table;
}

double quinticClip (double x) noexcept
{
    const auto e = std::abs (x);
    // NaN also fails e < 4, so it leaves here with 1 and never reaches the segment lookup.
    if (! (e < 4.0))
        return x < 0.0 ? -1.0 : 1.0;

    const auto& seg = QuinticClipTable::get().segments[segmentOf (e)];
    const auto y = poly6 (seg.c, (e - seg.start) / seg.width);
    return x < 0.0 ? -y : y;
}

double quinticClipIntegral (double x) noexcept
{
    const auto e = std::abs (x);
    // From 4 on the clipper is 1, so F1 grows linearly; being even, it needs no sign.
    if (! (e < 4.0))
        return e - 4.0 + F1at4;

    const auto& seg = QuinticClipTable::get().segments[segmentOf (e)];
    const auto u = (e - seg.start) / seg.width;
    return seg.F1Start + seg.width * u * poly6 (seg.i1, u);
}

double quinticClipSecondIntegral (double x) noexcept
{
    const auto e = std::abs (x);
    double F;

    if (! (e < 4.0))
    {
        // Integrating the linear F1 tail gives r^2 / 2 + F1(4) r + F2(4), with r the distance past
        // 4.
        const auto r = e - 4.0;
        F = (r / 2.0 + F1at4) * r + F2at4;
    }
    else
    {
        const auto& seg = QuinticClipTable::get().segments[segmentOf (e)];
        const auto u = (e - seg.start) / seg.width;
        // F1Start adds a term linear in u, because F2 integrates F1 from its value at the knot.
        F = seg.F2Start + seg.width * u * (seg.F1Start + seg.width * u * poly6 (seg.i2, u));
    }

    return x < 0.0 ? -F : F;
}

bool isInClipSegment (double x, int code) noexcept
{
    if (! isFinite (x))
        return false;

    // The negative ranges mirror the positive ones, so -1.0 belongs to -2 just as 1.0 belongs to
    // 2, while zero belongs to 1. A code not listed is tested as -4.
    switch (code)
    {
        case 1:  return x >= 0.0 && x < 1.0;
        case 2:  return x >= 1.0 && x < 2.0;
        case 3:  return x >= 2.0 && x < 4.0;
        case 4:  return x >= 4.0;
        case -1: return x > -1.0 && x < 0.0;
        case -2: return x > -2.0 && x <= -1.0;
        case -3: return x > -4.0 && x <= -2.0;
        default: return x <= -4.0;
    }
}

double quinticSegmentSecondDifference (const QuinticSecondIntegralRecord& r, double u0, double u1, double u2) noexcept
{
    // The h values follow h_n = S h_(n-1) - e2 h_(n-2) + e3 h_(n-3), with no division by input
    // differences, so equal positions are fine. With all three at 0.5, h1 is 1.5 and the q[1] term
    // is 2 * c1 / 6 * 1.5 = 0.5 c1, the clipper's own linear term.
    const double S = u0 + u1 + u2;
    const double e2 = (u1 + u2) * u0 + u1 * u2;
    const double e3 = u0 * u1 * u2;
    const double h1 = S;
    const double h2 = S * S - e2;
    const double h3 = S * h2 - e2 * h1 + e3;
    const double h4 = S * h3 - e2 * h2 + e3 * h1;
    const double h5 = S * h4 - e2 * h3 + e3 * h2;
    return 2.0 * (r.q[0] + r.q[1] * h1 + r.q[2] * h2 + r.q[3] * h3 + r.q[4] * h4 + r.q[5] * h5);
}

QuinticClipAdaa2::QuinticClipAdaa2() noexcept
    : table (&getQuinticClipSecondIntegralTable())
{
}

void QuinticClipAdaa2::refreshIntegrals (double secondIntegralOfX0) noexcept
{
    // process sets stale only after a step whose inputs shared one segment, so x1 lies in the
    // segment of x0. Magnitudes are enough below, since the divided difference of an odd function
    // is unchanged when both inputs flip sign.
    if (stale == 0)
        return;

    integral2 = secondIntegralOfX0;
    const auto e0 = std::abs (x0);
    const auto e1 = std::abs (x1);

    if (e0 >= 4.0)
    {
        // With both inputs in the tail, F2[x1, x0] is F1 at the midpoint of their magnitudes.
        diff1 = quinticClipIntegral (x0) + (e1 - e0) / 2.0;
    }
    else
    {
        // The segment's start, width (1 / invWidth, exactly) and F1 at its start are the
        // table's constants.
        const int s = segmentOf (e0);
        const auto& rec = table->records[s];
        const auto start = starts[s];
        const auto p = (e0 - start) * rec.invWidth;
        const auto r = (e1 - start) * rec.invWidth;
        const auto sum = p + r, product = p * r;

        // The recurrence starts from h_0 = 1 and h_1 = p + r. It replaces a quotient by x0 - x1,
        // so two equal inputs need no special case.
        double hPrev = 1.0, h = sum, acc = 0.0;   // h_1
        for (int k = 0; k < 6; ++k)
        {
            acc += rec.q[k] * h;                  // q_k h_{k+1}
            const auto next = sum * h - product * hPrev;
            hPrev = h;
            h = next;
        }

        diff1 = widths[s] * acc + F1Knots[s];
    }

    stale = 0;
}

float QuinticClipAdaa2::process (float v) noexcept
{
    if (! isFinite (v))
    {
        reset();
        return 0.0f;
    }

    const double d = inputScale * (double) v;

    // Three zeros give 0 and leave the state, stale flag included, as it is.
    if (d == 0.0 && x0 == 0.0 && x1 == 0.0)
        return 0.0f;

    // The code carries the sign, so 0.9 and -0.9 get 1 and -1 and do not count as one segment; the
    // closed form works on magnitudes.
    const int code = quinticClipSegment (d);

    // In-segment path.
    if (code == quinticClipSegment (x0) && code == quinticClipSegment (x1))
    {
        const int magnitude = code < 0 ? -code : code;
        double e = 1.0;

        if (magnitude != 4)
        {
            const auto& seg = QuinticClipTable::get().segments[magnitude - 1];
            const auto& rec = table->records[magnitude - 1];
            const auto s = seg.start, iw = rec.invWidth;
            e = quinticSegmentSecondDifference (rec, (std::abs (d) - s) * iw, (std::abs (x0) - s) * iw, (std::abs (x1) - s) * iw);
        }

        x1 = x0;
        x0 = d;
        // integral2 and diff1 still belong to earlier inputs from here on.
        stale = 1;
        return (float) (code < 0 ? -e : e);
    }

    float y;
    // Must come before generalStep, which reads integral2 and diff1 for the old x0 and x1.
    refreshIntegrals();
    // The returned flag can be ignored, because a non-finite result has already reset the state
    // and set y to 0.
    generalStep (v, d, quinticClipSecondIntegral (d), y);
    return y;
}
