/*
 * Shapes a signal through tabulated saturation curves, returning the curve's mean over recent
 * inputs from differences of stored integrals. Each shape call validates its input in beginSample,
 * runs one step and then shifts x1 and x2. Styles other than Vintage step through a single blended
 * view with its own running integrals; Vintage and mixed samples step several tables separately
 * and blend their outputs. Both routes share the input history, and each rebuilds its integrals
 * from x1 and x2 when it was not the one used last. The table bank must be set before shaping.
 */
#include "TableShaperState.h"

#include "SaturatorNumerics.h"
#include "SaturatorPath.h"

#include <algorithm>
#include <cmath>

using saturator::isFinite;
using saturator::limit;

namespace
{
    inline double limitUnit (double r) noexcept { return limit (r, -1.0, 1.0); }

    /** Bank group of a view style or of a curve type other than Vintage (the two are
        numbered alike). */
    inline int curveGroup (int kernelStyle) noexcept
    {
        // curveGroup receives kernel styles from rebuildView and curve types from lookupTables, so
        // the two numberings must agree; values other than punch and fat select the classic group.
        static_assert ((int) SaturatorTableCurve::punch == (int) SaturatorKernelStyle::punch
                       && (int) SaturatorTableCurve::fat == (int) SaturatorKernelStyle::fat);

        return kernelStyle == SaturatorKernelStyle::punch ? SaturatorTableBank::punchGroup
             : kernelStyle == SaturatorKernelStyle::fat ? SaturatorTableBank::fatGroup
                                                        : SaturatorTableBank::classicGroup;
    }

    struct DriveLevel
    {
        int j;
        double f;

        static DriveLevel of (double d) noexcept
        {
            // Drive 1 to 2.25 maps to positions 0 to 32, and drives outside are held at the ends.
            // Drive 1.5 gives 12.8, so j = 12 and f = 0.8. Capping j at 31 keeps level j + 1
            // available: drive 2.25 becomes j = 31 with f = 1.
            const auto c = limit ((d - 1.0) * 25.6, 0.0, 32.0);
            const auto j = std::min ((int) c, 31);
            return { j, c - (double) j };
        }
    };

    inline bool bothInOneCell (double x, double x1) noexcept
    {
        if (! (std::abs (x) < 8.0 && std::abs (x1) < 8.0))
            return false;

        return SaturatorGridPosition::inCell (SaturatorGridPosition::of (x).offsetOf (x1));
    }
}

void TableShaperState::reset() noexcept
{
    for (auto& h : tableHistories)
        h = {};

    x1 = x2 = 0.0;
    sampleCount = 0;
    lastFirstOrderOutput = 0.0f;
    firstOrderHistory = false;
    viewIntegral = viewFirstDifference = 0.0;
    viewStyle = -1;
    viewDrive = 0.0;
}

bool TableShaperState::beginSample (bool firstOrder, double s, double d1, double d2) noexcept
{
    if (! isFinite (s) || ! isFinite (d1) || ! isFinite (d2))
    {
        reset();
        return false;
    }

    // The stored integrals are second integrals in the oversampled form and first integrals at the
    // host rate. Continuing across a switch would subtract one kind from the other, so the state
    // starts over.
    if (sampleCount > 0 && firstOrderHistory != firstOrder)
        reset();

    ++sampleCount;
    firstOrderHistory = firstOrder;
    return true;
}

// Prepares the step sizes and case choices once per sample, because a mixed sample may run many
// tables on the same inputs. It must run before lookupAdaa2 and while x1 and x2 still hold the
// previous inputs.
void TableShaperState::setFlags2 (double x) noexcept
{
    stepScale = std::max ({ std::abs (x), std::abs (x1), std::abs (x2) }) + 1.0;
    // The tolerance grows with the inputs, as does the rounding error of their difference.
    // invStep1 is left stale when the test fails, so it may be read only under haveInvStep1.
    haveInvStep1 = std::abs (x - x1) > 1e-6 * std::max (std::abs (x1), std::abs (x)) + 1e-6;
    if (haveInvStep1)
        invStep1 = 1.0 / (x - x1);

    // With all inputs near 1, stepScale is about 2: a spread up to 0.004 selects the three-point
    // form, and x within 0.00002 of x2 counts as returned. invStep2 is valid only when neither
    // holds.
    threePoint = std::max ({ std::abs (x - x1), std::abs (x1 - x2), std::abs (x - x2) }) <= 0.002 * stepScale;
    nearX2 = std::abs (x - x2) <= 1e-5 * stepScale;
    if (! threePoint && ! nearX2)
        invStep2 = 1.0 / (x - x2);
}

void TableShaperState::setFlags1 (double x) noexcept
{
    stepScale = std::max (std::abs (x), std::abs (x1)) + 1.0;
    haveInvStep1 = std::abs (x - x1) > 1e-6 * std::max (std::abs (x1), std::abs (x)) + 1e-6;
    if (haveInvStep1)
        invStep1 = 1.0 / (x - x1);
}

//==============================================================================
double TableShaperState::shapeOversampled (int style, double s, double curveGain, double fatDrive, double v) noexcept
{
    const auto d = style == SaturatorKernelStyle::fat ? fatDrive : curveGain;

    // For Classic and Punch the gain is passed twice, so a non-finite fatDrive, which they do not
    // use, cannot reset the state.
    if (! beginSample (false, s, curveGain, style == SaturatorKernelStyle::vintage ? fatDrive : d))
        return 0.0;

    const auto y = style == SaturatorKernelStyle::vintage ? stepAdaa2Vintage (s, curveGain, v)
                                                          : stepAdaa2View (style, s, d);
    // The shift comes after the step, which reads x1 and x2 as the two previous inputs. A rejected
    // sample returns earlier and leaves the history cleared.
    x2 = x1;
    x1 = s;
    return y;
}

double TableShaperState::shapeOversampledMixed (double s, double curveGain, double fatDrive,
                                                double wV, double wP, double wF, double v) noexcept
{
    if (! beginSample (false, s, curveGain, fatDrive))
        return 0.0;

    const auto y = stepAdaa2Mixed (s, curveGain, fatDrive, wV, wP, wF, v);
    x2 = x1;
    x1 = s;
    return y;
}

double TableShaperState::finishHostRateSample (double s, double stepOutput) noexcept
{
    x2 = x1;
    x1 = s;
    // Averages this step with the previous one, then stores the raw step rather than the average.
    // After a reset, steps of 0.8 and 0.6 come out as 0.4 and 0.7.
    const auto y = (stepOutput + (double) lastFirstOrderOutput) / 2.0;
    lastFirstOrderOutput = (float) stepOutput;
    return y;
}

double TableShaperState::shapeHostRate (int style, double s, double curveGain, double fatDrive, double v) noexcept
{
    const auto d = style == SaturatorKernelStyle::fat ? fatDrive : curveGain;

    if (! beginSample (true, s, curveGain, style == SaturatorKernelStyle::vintage ? fatDrive : d))
        return 0.0;

    const auto y = style == SaturatorKernelStyle::vintage ? stepAdaa1Vintage (s, curveGain, v)
                                                          : stepAdaa1View (style, s, d);
    return finishHostRateSample (s, y);
}

double TableShaperState::shapeHostRateMixed (double s, double curveGain, double fatDrive,
                                             double wV, double wP, double wF, double v) noexcept
{
    if (! beginSample (true, s, curveGain, fatDrive))
        return 0.0;

    return finishHostRateSample (s, stepAdaa1Mixed (s, curveGain, fatDrive, wV, wP, wF, v));
}

//==============================================================================
void TableShaperState::rebuildView (int style, double d, bool firstOrder) noexcept
{
    const auto level = DriveLevel::of (d);
    const auto base = curveGroup (style) * SaturatorTableBank::numLevels + level.j;
    // Drive is blended between two neighbouring levels of the same group, which lie next to each
    // other in the bank.
    morphView.setTables (&bank->tables[base], &bank->tables[base + 1], level.f);
    viewStyle = style;
    viewDrive = d;

    if (firstOrder)
    {
        // The next step subtracts the stored integral from one of the new blend, so the stored one
        // must come from the same curve. It is recomputed at the old input, after setTables.
        viewIntegral = morphView.firstIntegral (x1);
        viewFirstDifference = 0.0;
    }
    else
    {
        // Despite its name, G1 is the second integral at x1 here.
        const auto G1 = morphView.secondIntegral (x1);
        viewIntegral = G1;
        viewFirstDifference = morphView.firstDifference (x1, x2, G1, morphView.secondIntegral (x2));
    }
}

double TableShaperState::stepAdaa2View (int style, double x, double d) noexcept
{
    if (viewStyle != style || d != viewDrive)
        rebuildView (style, d, false);

    const auto edge = morphView.edgeStepAdaa2 (x, x1, x2);

    if (edge.applied)
    {
        // The shortcut also advances the running integrals; otherwise the next general step would
        // subtract values belonging to an older input.
        viewIntegral = edge.integral;
        viewFirstDifference = edge.firstDifference;
        return limitUnit (edge.output);
    }

    const auto S = std::max ({ std::abs (x), std::abs (x2), std::abs (x1) }) + 1.0;
    const auto G = x != x1 ? morphView.secondIntegral (x) : viewIntegral;
    const auto D = morphView.firstDifference (x, x1, G, viewIntegral);
    const auto M = std::max ({ std::abs (x - x1), std::abs (x1 - x2), std::abs (x - x2) });
    double r;

    // When all three inputs nearly coincide, differences of integrals lose their digits to
    // cancellation, so the mean is taken from the curve itself.
    if (M <= 0.002 * S)
    {
        r = morphView.threePointMean (x, x1, x2);
    }
    else if (std::abs (x - x2) > 1e-5 * S)
    {
        // Second divided difference of the second integral. For a curve g(x) = x with integral x^3
        // / 6 and inputs 1, 0, -1, both first differences are 1/6 and the result is 0, the mean of
        // the inputs.
        r = 2.0 * (D - viewFirstDifference) / (x - x2);
    }
    else
    {
        // x has come back to x2 while x1 lies apart, so x - x2 cannot be a divisor. The pair is
        // merged at its midpoint u; w stays clear of zero because the spread exceeds 0.002 S. For
        // g(x) = x with inputs 0, 1, 0 this gives 2 * (1/6) = 1/3.
        const auto u = (x + x2) / 2.0;
        const auto w = x1 - u;
        r = 2.0 * (viewIntegral - morphView.secondIntegral (u) - morphView.firstIntegral (u) * w) / (w * w);
    }

    // Stored only now, since the cases above still need the values belonging to x1.
    viewFirstDifference = D;
    viewIntegral = G;
    return isFinite (r) ? limitUnit (r) : morphView.value (x);
}

double TableShaperState::stepAdaa1View (int style, double x, double d) noexcept
{
    if (viewStyle != style || d != viewDrive)
        rebuildView (style, d, true);

    const auto edge = morphView.edgeStepAdaa1 (x, x1);

    if (edge.applied)
    {
        viewIntegral = edge.integral;
        return limitUnit (edge.output);
    }

    const auto S = std::max (std::abs (x), std::abs (x1)) + 1.0;
    const auto G = morphView.firstIntegral (x);
    // The mean between two inputs is the rise of the first integral over the step; for a nearly
    // zero step the curve value at the midpoint replaces the quotient.
    const auto r = std::abs (x - x1) > 1e-6 * S ? (G - viewIntegral) / (x - x1)
                                                : morphView.value ((x + x1) / 2.0);
    viewIntegral = G;
    return isFinite (r) ? limitUnit (r) : morphView.value (x);
}

double TableShaperState::stepAdaa2Vintage (double x, double d, double v) noexcept
{
    setFlags2 (x);
    // The lookups do not advance the view's integrals. Marking the view as unused makes the next
    // view step rebuild it even at an unchanged style and drive.
    viewStyle = -1;
    return lookupAdaa2 (SaturatorTableCurve::vintage, x, d, v);
}

double TableShaperState::stepAdaa1Vintage (double x, double d, double v) noexcept
{
    setFlags1 (x);
    viewStyle = -1;
    return lookupAdaa1 (SaturatorTableCurve::vintage, x, d, v);
}

double TableShaperState::mixLookups (bool firstOrder, double x, double d, double fatDrive,
                                     double wV, double wP, double wF, double v) noexcept
{
    wV = limit (wV, 0.0, 1.0);
    wP = limit (wP, 0.0, 1.0);
    wF = limit (wF, 0.0, 1.0);
    // Classic takes what the other weights leave. If they exceed 1, N scales the sum back: 0.8
    // Vintage and 0.6 Punch give w0 = 0 and N = 1.4.
    const auto w0 = std::max (0.0, 1.0 - wV - wP - wF);
    const auto N = std::max (1.0, w0 + wV + wP + wF);

    const auto look = [&] (int curve, double drive)
    {
        return firstOrder ? lookupAdaa1 (curve, x, drive, v) : lookupAdaa2 (curve, x, drive, v);
    };

    double y = 0.0;
    // A curve of weight zero is skipped entirely, so its table histories fall behind; the stamp
    // test in the table steps restores them when the curve returns.
    if (w0 != 0.0) y += w0 * look (SaturatorTableCurve::classic, d);
    if (wV != 0.0) y += wV * look (SaturatorTableCurve::vintage, d);
    if (wP != 0.0) y += wP * look (SaturatorTableCurve::punch, d);
    if (wF != 0.0) y += wF * look (SaturatorTableCurve::fat, fatDrive);
    return y / N;
}

double TableShaperState::stepAdaa2Mixed (double x, double d, double fatDrive, double wV, double wP, double wF, double v) noexcept
{
    setFlags2 (x);
    viewStyle = -1;
    return mixLookups (false, x, d, fatDrive, wV, wP, wF, v);
}

double TableShaperState::stepAdaa1Mixed (double x, double d, double fatDrive, double wV, double wP, double wF, double v) noexcept
{
    setFlags1 (x);
    viewStyle = -1;
    return mixLookups (true, x, d, fatDrive, wV, wP, wF, v);
}

//==============================================================================
template <bool firstOrder>
double TableShaperState::lookupTables (int curveType, double x, double d, double v) noexcept
{
    const auto level = DriveLevel::of (d);

    const auto step = [this, x] (int t)
    {
        if constexpr (firstOrder)
            return tableAdaa1 (t, x);
        else
            return tableAdaa2 (t, x);
    };

    // Tables of the two drive levels are stepped separately, each with its own history, and their
    // outputs blended. At f = 0 the upper table is not touched.
    const auto groupOutput = [&] (int group)
    {
        const auto t = group * SaturatorTableBank::numLevels + level.j;
        auto y = step (t);
        if (level.f > 0.0)
            y += (step (t + 1) - y) * level.f;
        return y;
    };

    if (curveType != SaturatorTableCurve::vintage)
        return groupOutput (curveGroup (curveType));

    // The vintage amount spans five groups. v = 0.6 gives p = 2.4 and blends groups 2 and 3 with
    // weight 0.4; v = 1 gives q = 3 with weight 1, so the last group is reached without reading
    // past it.
    const auto p = limit (v, 0.0, 1.0) * 4.0;
    const auto q = std::min ((int) p, 3);
    auto y = groupOutput (SaturatorTableBank::vintageGroup + q);
    if (p - (double) q > 0.0)
        y += (groupOutput (SaturatorTableBank::vintageGroup + q + 1) - y) * (p - (double) q);
    return y;
}

double TableShaperState::lookupAdaa2 (int curveType, double x, double d, double v) noexcept
{
    return lookupTables<false> (curveType, x, d, v);
}

double TableShaperState::lookupAdaa1 (int curveType, double x, double d, double v) noexcept
{
    return lookupTables<true> (curveType, x, d, v);
}

double TableShaperState::tableAdaa2 (int t, double x) noexcept
{
    auto& H = tableHistories[t];
    const auto& T = bank->tables[t];

    // A stamp other than the preceding sample's means that this table missed a step, so its
    // integral and difference are recomputed from x1 and x2. Running tables avoid these extra
    // evaluations.
    if (H.stamp != sampleCount - 1)
    {
        const auto G1 = T.secondIntegral (x1);
        H.G = G1;
        H.D = T.firstDifference (x1, x2, G1, T.secondIntegral (x2));
    }

    H.stamp = sampleCount;

    const auto G = x != x1 ? T.secondIntegral (x) : H.G;
    const auto D = haveInvStep1 ? (G - H.G) * invStep1 : T.firstDifference (x, x1, G, H.G);
    double r;

    // threePoint is tested first because invStep2 was not computed for it, and in the nearX2 case
    // the divisor w * w is large enough only once a small overall spread is ruled out.
    if (threePoint)
    {
        r = T.secondDifference (x, x1, x2);
    }
    else if (nearX2)
    {
        const auto u = (x + x2) / 2.0;
        const auto w = x1 - u;
        r = 2.0 * (H.G - T.secondIntegral (u) - T.firstIntegral (u) * w) / (w * w);
    }
    else
    {
        // H.D still spans x1 and x2 here, D spans x and x1; the history is overwritten after this.
        r = 2.0 * (D - H.D) * invStep2;
    }

    H.G = G;
    H.D = D;
    return isFinite (r) ? limitUnit (r) : T.secondDifference (x, x1, x2);
}

double TableShaperState::tableAdaa1 (int t, double x) noexcept
{
    auto& H = tableHistories[t];
    const auto& T = bank->tables[t];

    if (H.stamp != sampleCount - 1)
        H.G = T.firstIntegral (x1);

    H.stamp = sampleCount;

    // Returning early needs no store: the integral at x equals the one already held for x1, and
    // the stamp has been advanced.
    if (x == x1)
        return T.value (x);

    const bool bothHigh = x >= 8.0 && x1 >= 8.0;
    const bool bothLow = x <= -8.0 && x1 <= -8.0;
    const bool oneCell = bothInOneCell (x, x1);
    const auto G = T.firstIntegral (x);
    double r;

    if (haveInvStep1 && ! bothHigh && ! bothLow && ! oneCell)
    {
        r = (G - H.G) * invStep1;
    }
    else if (bothHigh || bothLow)
    {
        // Both inputs lie in the constant part past one end, so the mean is the end value itself.
        r = bothHigh ? T.ends.gHigh : T.ends.gLow;
    }
    else if (oneCell)
    {
        const auto p = SaturatorGridPosition::of (x);
        // Inside one cell the mean comes directly from its polynomial, without subtracting two
        // nearly equal integrals.
        r = T.cells[p.cell].meanBetween (p.u, p.offsetOf (x1));
    }
    else if (std::abs (x - x1) > 1e-6 * std::max (std::abs (x), std::abs (x1)) + 1e-6)
    {
        r = (G - H.G) / (x - x1);
    }
    else
    {
        r = T.value ((x + x1) / 2.0);
    }

    H.G = G;
    return r;
}
