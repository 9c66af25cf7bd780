/*
 * Shapes a signal with an anti-aliased tanh by taking divided differences of tabulated
 * antiderivatives over the latest inputs. The first request for the table fills one static block,
 * and the lookups and closed forms then read its segments. Each step scales the input, picks a
 * formula by how far apart the new and stored inputs lie, and then overwrites the history that the
 * next step starts from. The second-order and first-order steps share their fields but keep
 * different integrals in one of them, so a shaper needs a reset when it changes from one to the
 * other.
 */
#include "TanhAdaaShaper.h"

#include "SaturatorNumerics.h"

#include <algorithm>
#include <cmath>

using namespace saturator;

namespace
{
    // F1(16) in the tail form, which is also the slope of F2 where the parabola starts.
    constexpr double tailSlope = 15.306852819440055;   // 16 - ln 2
    // The input scale is folded into these two weights, so they multiply the unscaled v.
    constexpr double sixth = 0.16083333333333333;      // 0.965 / 6
    constexpr double twoThirds = 0.6433333333333333;   // 0.965 * 2 / 3

    TanhAdaaTable tanhTableStorage;

    // Walks the knots upwards from 0 and reuses each right knot as the next left one, so
    // neighbouring segments agree in value and slope.
    void buildTanhTable (TanhAdaaTable& table) noexcept
    {
        double a = 0.0, F1a = 0.0, tanhA = 0.0, F2 = 0.0;

        for (int i = 0; i < TanhAdaaTable::numSegments; ++i)
        {
            double b;
            // The knot spacing has to mirror tanhTableSegment: i = 2047 gives b = 4, i = 3071
            // gives b = 8 and i = 3583 gives b = 16.
            if (i < 2048)       b = (double) (i + 1) / 512.0;
            else if (i < 3072)  b = 4.0 + (double) (i - 2047) / 256.0;
            else                b = 8.0 + (double) (i - 3071) / 64.0;

            // Equals ln cosh b, written so that no large exponential appears.
            const auto F1b = std::log1p (std::exp (-2.0 * b)) + b - ln2;
            const auto tanhB = std::tanh (b);
            const auto h = b - a;
            const auto dF = F1b - F1a;

            auto& s = table.segments[i];
            // Hermite coefficients in the normalised t, hence the factor h on the slopes; their
            // sum is F1a + dF, the value at the right knot.
            s.c0 = F1a;
            s.c1 = h * tanhA;
            s.c2 = 3.0 * dF - 2.0 * h * tanhA - h * tanhB;
            s.c3 = h * (tanhA + tanhB) - 2.0 * dF;
            s.F2a = F2;

            // The exact integral of the cubic just stored, so segmentF2 at t = 1 meets the next
            // segment's F2a without a jump.
            F2 += (F1a + F1b) * h / 2.0 + (tanhA - tanhB) * h * h / 12.0;
            a = b;
            F1a = F1b;
            tanhA = tanhB;
        }

        table.F2at16 = F2;
    }

    inline double segmentF1 (const TanhTableSegment& s, double t) noexcept
    {
        return s.c0 + t * (s.c1 + t * (s.c2 + t * s.c3));
    }

    /** F2 at position t of a segment of the given inverse width. */
    inline double segmentF2 (const TanhTableSegment& s, double t, double scale) noexcept
    {
        // The polynomial is integrated in t; dividing by scale turns the result back into units of
        // x.
        return (((s.c3 * t / 4.0 + s.c2 / 3.0) * t + s.c1 / 2.0) * t + s.c0) * t / scale + s.F2a;
    }

    /** F2 of a magnitude e >= 16 (the parabola beyond the table). */
    inline double tailF2 (double e, const TanhAdaaTable& table) noexcept
    {
        const auto r = e - 16.0;
        return r * (r / 2.0 + tailSlope) + table.F2at16;
    }

    // Second divided difference of t^4 over p, q and r, needed for the cubic term of F1 once it is
    // integrated.
    inline double h2 (double p, double q, double r) noexcept
    {
        return p * p + q * q + r * r + p * q + p * r + q * r;
    }

    /** Three magnitudes (below 16) placed in the table segment of the first: its position
        and the positions tc and tb of the other two inside it. */
    struct SegmentTriple
    {
        TanhSegmentPosition p;
        double tc, tb;

        // Needs e below 16. The other two are placed by their scaled distance from e, so a
        // position outside [0, 1) means another segment.
        static SegmentTriple of (double e, double ac, double ab) noexcept
        {
            const auto p = tanhTableSegment (e);
            return { p, (ac - e) * p.scale + p.t, (ab - e) * p.scale + p.t };
        }

        /** Whether all three lie in the segment. */
        bool inside() const noexcept { return tc >= 0.0 && tc < 1.0 && tb >= 0.0 && tb < 1.0; }

        /** The mean of tanh over the triangle of the three magnitudes (no division). */
        double mean (const TanhTableSegment& s) const noexcept
        {
            const auto t = p.t;
            return p.scale * (s.c1 + (2.0 / 3.0) * s.c2 * (t + tc + tb) + 0.5 * s.c3 * h2 (t, tc, tb));
        }
    };
}

const TanhAdaaTable& TanhAdaaTable::get() noexcept
{
    // Initialising a local static runs the build exactly once, and concurrent first callers wait
    // for it.
    static const bool built = (buildTanhTable (tanhTableStorage), true);
    (void) built;
    return tanhTableStorage;
}

TanhAdaaShaper::TanhAdaaShaper() noexcept
    : table (&TanhAdaaTable::get())
{
}

double TanhAdaaShaper::value (double x) const noexcept
{
    const auto e = std::abs (x);
    // The negated comparison also sends NaN to this branch, so it is never converted to a segment
    // index.
    if (! (e < 16.0))
        return x < 0.0 ? -1.0 : 1.0;

    const auto p = tanhTableSegment (e);
    const auto& s = table->segments[p.index];
    // The derivative of the F1 cubic; scale converts the slope per t into a slope per x.
    const auto y = ((3.0 * s.c3 * p.t + 2.0 * s.c2) * p.t + s.c1) * p.scale;
    return x < 0.0 ? -y : y;
}

double TanhAdaaShaper::firstIntegral (double x) const noexcept
{
    const auto e = std::abs (x);
    if (! (e < 16.0))
        return e - ln2;

    const auto p = tanhTableSegment (e);
    return segmentF1 (table->segments[p.index], p.t);
}

double TanhAdaaShaper::secondIntegral (double x) const noexcept
{
    const auto e = std::abs (x);
    double F;

    if (! (e < 16.0))
    {
        F = tailF2 (e, *table);
    }
    else
    {
        const auto p = tanhTableSegment (e);
        F = segmentF2 (table->segments[p.index], p.t, p.scale);
    }

    return x < 0.0 ? -F : F;
}

float TanhAdaaShaper::process (float v) noexcept
{
    if (! isFinite (v))
    {
        reset();
        return 0.0f;
    }

    const double d = inputScale * (double) v;
    const double c = x0;
    const double b = x1;

    // Zero inputs leave both integrals at 0, so skipping the step changes no state.
    if (d == 0.0 && c == 0.0 && b == 0.0)
        return 0.0f;

    const double sign = d < 0.0 ? -1.0 : 1.0;
    // Magnitudes can stand in for the signed inputs only when the three share a sign; zero counts
    // as positive here.
    const bool sameSign = (d < 0.0 && c < 0.0 && b < 0.0) || (d >= 0.0 && c >= 0.0 && b >= 0.0);
    const double e = std::abs (d);
    const double ac = std::abs (c), ab = std::abs (b);

    // Fast path A: all three beyond the table, one sign.
    if (sameSign && e >= 16.0 && ac >= 16.0 && ab >= 16.0)
    {
        // F1 is linear out here, so its mean over the interval is its midpoint value: magnitudes
        // 18 and 20 give 19 - ln 2. F2 is odd, so this quotient needs no sign.
        diff1 = (ac + e) / 2.0 - ln2;
        x1 = c;
        x0 = d;
        integral2 = sign * tailF2 (e, *table);
        return (float) sign;
    }

    // Fast path B: all three inside one segment.
    if (sameSign && e < 16.0 && std::abs (e - ac) < 1.0 / 64.0 && std::abs (e - ab) < 1.0 / 64.0)
    {
        const auto triple = SegmentTriple::of (e, ac, ab);

        if (triple.inside())
        {
            const auto& s = table->segments[triple.p.index];
            const auto t = triple.p.t, tc = triple.tc;
            const auto B = tc + t;
            // F2[c, d] with the difference of positions cancelled algebraically, so it also holds
            // when d equals c.
            diff1 = s.c0 + s.c1 * B / 2.0 + s.c2 * (B * B - tc * t) / 3.0 + s.c3 * B * (B * B - 2.0 * tc * t) / 4.0;
            integral2 = sign * segmentF2 (s, t, triple.p.scale);
            x1 = c;
            x0 = d;
            return (float) (sign * triple.mean (s));
        }
    }

    // General step.
    const double H = std::max ({ e, ac, ab });
    // Both limits grow with the inputs, as rounding in F2 does; H = 1 gives 2e-5 and 0.008. The
    // second is wider because its quotient divides an already divided difference.
    const double tol1 = 1e-5 * (H + 1.0);
    const double tol2 = 0.004 * (H + 1.0);

    const double integral2New = d == c ? integral2 : secondIntegral (d);
    // For close neighbours the quotient would be mostly rounding error, so F1 at their midpoint
    // replaces it.
    const double diffNew = std::abs (d - c) > tol1 ? (integral2New - integral2) / (d - c)
                                                   : firstIntegral (halfInputScale * (double) v + 0.5 * c);
    double y;

    if (std::abs (d - b) > tol2)
    {
        y = 2.0 * (diffNew - diff1) / (d - b);
    }
    else if (std::max ({ std::abs (d - c), std::abs (c - b), std::abs (d - b) }) > tol2)
    {
        // d and b nearly coincide while c stands apart, as in 0.5, 2, 0.5. They are merged into a
        // double point m, and integral2 must still hold F2(c) here. w stays above half of tol2, so
        // the division is well defined.
        const auto m = 0.5 * b + halfInputScale * (double) v;
        const auto w = c - m;
        y = 2.0 * (integral2 - secondIntegral (m) - firstIntegral (m) * w) / (w * w);
    }
    else
    {
        const auto lo = std::min ({ d, c, b });
        const auto hi = std::max ({ d, c, b });
        bool done = false;
        y = 0.0;

        // The closed form works on magnitudes, so the three must not straddle zero and must lie
        // within the table.
        if (! (lo < 0.0 && hi > 0.0) && std::max (std::abs (lo), std::abs (hi)) < 16.0)
        {
            const auto triple = SegmentTriple::of (e, ac, ab);

            if (triple.inside())
            {
                y = triple.mean (table->segments[triple.p.index]);
                if (! (hi > 0.0))
                    y = -y;
                done = true;
            }
        }

        if (! done)
        {
            const auto vv = (double) v;
            // Three-point rule on the triangle: each point weighs one input by 2/3 and the others
            // by 1/6, and the tanh values are averaged.
            y = (value (c / 6.0 + sixth * vv + 2.0 * b / 3.0)
                 + value (2.0 * c / 3.0 + sixth * vv + b / 6.0)
                 + value ((c + b) / 6.0 + twoThirds * vv)) / 3.0;
        }
    }

    // Stored only now, because the branches above still read the previous integral and difference.
    diff1 = diffNew;
    integral2 = integral2New;
    x1 = c;
    x0 = d;

    if (! isFinite (y))
    {
        reset();
        return 0.0f;
    }

    return (float) y;
}

// Tries only the plain quotient, with the same limits as process. It changes no state, and the
// outputs count only when it returns true.
bool TanhAdaaShaper::pairStepFor (double d, double& newIntegral, double& newDiff, double& y) const noexcept
{
    const double H = std::max ({ std::abs (d), std::abs (x0), std::abs (x1) });

    if (! (std::abs (d - x0) > 1e-5 * (H + 1.0)) || ! (std::abs (d - x1) > 0.004 * (H + 1.0)))
        return false;

    newIntegral = secondIntegral (d);
    newDiff = (newIntegral - integral2) / (d - x0);
    y = 2.0 * (newDiff - diff1) / (d - x1);
    return isFinite (y);
}

void TanhAdaaShaper::processPair (TanhAdaaShaper& other, float& a, float& b) noexcept
{
    if (isFinite (a) && isFinite (b))
    {
        const double da = inputScale * (double) a;
        const double db = inputScale * (double) b;
        double ia, dfa, ya, ib, dfb, yb;

        // Both steps are computed before either is stored, so if one is refused, process starts
        // from untouched histories. The two shapers must be different objects.
        if (pairStepFor (da, ia, dfa, ya) && other.pairStepFor (db, ib, dfb, yb))
        {
            diff1 = dfa; integral2 = ia; x1 = x0; x0 = da;
            other.diff1 = dfb; other.integral2 = ib; other.x1 = other.x0; other.x0 = db;
            a = (float) ya;
            b = (float) yb;
            return;
        }
    }

    a = process (a);
    b = other.process (b);
}

// Returns the mean of tanh between the last two inputs, (F1(u) - F1(q)) / (u - q). diff1 is left
// alone and integral2 receives F1.
float TanhAdaaShaper::processFirstOrder (float v) noexcept
{
    if (! isFinite (v))
    {
        reset();
        return 0.0f;
    }

    const double u = inputScale * (double) v;
    const double q = x0;

    if (u == 0.0 && q == 0.0)
        return 0.0f;

    const double e = std::abs (u);
    const bool sameSign = (u < 0.0 && q < 0.0) || (u >= 0.0 && q >= 0.0);
    double F, y;

    if (e >= 16.0)
    {
        F = e - ln2;

        if (std::abs (q) >= 16.0 && sameSign)
        {
            x1 = q;
            x0 = u;
            integral2 = F;
            return u < 0.0 ? -1.0f : 1.0f;
        }
    }
    else
    {
        const auto p = tanhTableSegment (e);
        const auto& s = table->segments[p.index];
        const auto t = p.t, k = p.scale;
        F = segmentF1 (s, t);

        if (sameSign)
        {
            const auto o = (std::abs (q) - e) * k + t;

            if (o >= 0.0 && o < 1.0)
            {
                // The same quotient without its division; for u equal to q it becomes the table's
                // tanh.
                y = k * (s.c1 + s.c2 * (t + o) + s.c3 * (t * t + t * o + o * o));
                x1 = q;
                x0 = u;
                integral2 = F;
                return (float) (u < 0.0 ? -y : y);
            }
        }
    }

    // Reached when the inputs differ in sign or segment; a pair lying close on either side of a
    // knot takes the midpoint value.
    if (std::abs (u - q) > 1e-5 * std::max (std::abs (u), std::abs (q)) + 1e-5)
        y = (F - integral2) / (u - q);
    else
        y = value (0.5 * q + halfInputScale * (double) v);

    x1 = q;
    x0 = u;
    integral2 = F;
    return (float) y;
}
