/*
 * Builds the cubic clipper's tables and averages the clipper between successive inputs.
 * makeCubicTable turns knots, values and slopes into records, and the integral table is derived
 * from those records. process tests each scaled input against the cached segment bounds: a hit
 * uses a closed form in the old and new positions, while a miss takes F1 at both ends and divides.
 * The segment fields, u1 and integral1 all describe the last input, so they must change together.
 */
#include "CubicClipAdaa1.h"

#include "SaturatorNumerics.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace saturator;

namespace
{
    CubicClipTable makeCubicTable() noexcept
    {
        constexpr double k = cubicClipShapeConstant;
        static constexpr double knots[9] = { 0.0, 0.25, 0.5, 0.75, 1.0, 1.5, 2.0, 3.0, 4.0 };
        static constexpr double values[9] = { 0.0, 0.24491866240370913, 0.4621441990867386, 0.6351569326453919,
                                              0.7615990796321217, 0.905073240824636, 0.9639592537585232,
                                              0.9948055315242927, 1.0 };
        const double slopes[9] = { 1.0, 1.0 + 0.1875 * k, 0.7856320292222282, 0.5957604993870097,
                                   0.41878643635399004, 0.1791014697998766, 0.06768569576275145,
                                   0.008353420630140196, 0.0 };

        CubicClipTable t {};
        double F1 = 0.0;

        for (int j = 0; j < 8; ++j)
        {
            const auto a = knots[j], h = knots[j + 1] - a;
            auto& r = t.records[j];
            r.start = a;
            r.invWidth = 1.0 / h;
            r.y = values[j];
            r.a1 = h * slopes[j];

            // The centre is x + k x^3 with x = h t, so there is no t^2 term. At t = 1 it gives
            // 0.25 + 0.015625 k = 0.244919, which is values[1].
            if (j == 0)
            {
                r.a2 = 0.0;
                r.a3 = k * h * h * h;
            }
            else
            {
                const auto dy = values[j + 1] - values[j];
                // These make a1 + a2 + a3 equal dy and the slope at t = 1 equal h * slopes[j + 1],
                // so value and slope both join up at the next knot.
                r.a2 = 3.0 * dy - 2.0 * h * slopes[j] - h * slopes[j + 1];
                r.a3 = h * slopes[j] - 2.0 * dy + h * slopes[j + 1];
            }

            // Stored before this segment's area is added, so F1a belongs to the left knot.
            r.F1a = F1;
            F1 += (r.a2 / 3.0 + r.a3 / 4.0 + r.a1 / 2.0 + r.y) * h;
        }

        t.F1at4 = F1;
        return t;
    }
}

const CubicClipTable& CubicClipTable::get() noexcept
{
    static const CubicClipTable table = makeCubicTable();
    return table;
}

const CubicClipIntegralTable& getCubicClipIntegralTable() noexcept
{
    static const CubicClipIntegralTable table = []
    {
        CubicClipIntegralTable t {};
        const auto& c = CubicClipTable::get();
        for (int j = 0; j < 8; ++j)
        {
            const auto& r = c.records[j];
            const auto h = 1.0 / r.invWidth;
            t.records[j] = { r.y * h, r.a1 * h / 2.0, r.a2 * h / 3.0, r.a3 * h / 4.0 };
        }
        return t;
    }();
    return table;
}

double cubicClip (double x) noexcept
{
    const auto e = std::abs (x);
    const int j = cubicClipSegment (e);

    if (j >= 8 || ! (e == e))
        return x < 0.0 ? -1.0 : 1.0;

    const auto& r = CubicClipTable::get().records[j];
    const auto t = (e - r.start) * r.invWidth;
    const auto y = r.y + t * (r.a1 + t * (r.a2 + t * r.a3));
    return x < 0.0 ? -y : y;
}

CubicClipAdaa1::CubicClipAdaa1() noexcept
    : table (&CubicClipTable::get()),
      segRecord (&CubicClipTable::get().records[0]),
      integralTable (&getCubicClipIntegralTable())
{
}

void CubicClipAdaa1::reset() noexcept
{
    x1 = u1 = integral1 = 0.0;
    integral1Valid = 1;
    selectSegment (0.0);
}

void CubicClipAdaa1::selectSegment (double x) noexcept
{
    const int j = cubicClipSegment (std::abs (x));

    if (j == 0)
    {
        segment = 0;
        segStart = 0.0;
        segEnd = 0.25;
        segInvWidth = 1.0;
        segRecord = &table->records[0];
        return;
    }

    // The sign gives the side and j + 1 the piece: 0.3 has j = 1 and becomes 2, -0.3 becomes -2.
    segment = x >= 0.0 ? j + 1 : -(j + 1);

    if (j == 8)
    {
        segStart = 4.0;
        segEnd = std::numeric_limits<double>::infinity();
        segInvWidth = 1.0;
        // The tail has no record, so code must rule it out before it reads segRecord.
        segRecord = nullptr;
        return;
    }

    segRecord = &table->records[j];
    segStart = segRecord->start;
    segInvWidth = segRecord->invWidth;
    // The widths are powers of two, so the reciprocal is exact and segEnd equals the next knot.
    segEnd = segStart + 1.0 / segInvWidth;
}

double CubicClipAdaa1::integral (double u) const noexcept
{
    if (segment == 0)
        return u * u * (k * u * u / 4.0 + 0.5);

    const int j = segment < 0 ? -segment - 1 : segment - 1;

    // F1 is even and the clipper's magnitude is 1 here, so F1 grows by u = |x| - 4 on either side.
    if (j == 8)
        return u + table->F1at4;

    const auto& b = integralTable->records[j];
    return segRecord->F1a + u * (b.b0 + u * (b.b1 + u * (b.b2 + u * b.b3)));
}

float CubicClipAdaa1::process (float v) noexcept
{
    if (! isFinite (v))
    {
        selectSegment (0.0);
        integral1Valid = 1;
        integral1 = 0.0;
        u1 = 0.0;
        x1 = 0.0;
        return 0.0f;
    }

    const double b = inputScale * (double) v;
    const double c = std::abs (b);

    // Same-segment path.
    bool same = false;
    double p = 0.0;

    if (segment == 0)
    {
        // The centre covers both signs, so the magnitude decides and p keeps its sign.
        if (c < 0.25)
        {
            same = true;
            p = b;
        }
    }
    else if ((segment > 0) == (b >= 0.0) && c >= segStart && c < segEnd)
    {
        same = true;
        p = (c - segStart) * segInvWidth;
    }

    if (same)
    {
        // With f the sum and q the squared difference of the positions, the means of t, t^2 and
        // t^3 are f / 2, f^2 / 4 + q / 12 and f (f^2 + q) / 8. Between 0 and 1 that gives 1/2, 1/3
        // and 1/4.
        const double f = u1 + p;
        const double q = (p - u1) * (p - u1);
        double y;

        if (segment == 0)
        {
            y = f / 2.0 + k * f * (f * f + q) / 8.0;
        }
        else if (segRecord == nullptr)
        {
            y = segment > 0 ? 1.0 : -1.0;
        }
        else
        {
            const auto& r = *segRecord;
            y = r.y + r.a1 * f / 2.0 + r.a2 * f * f / 4.0 + r.a3 * f * f * f / 8.0 + (r.a2 / 12.0 + r.a3 * f / 8.0) * q;
            if (segment < 0)
                y = -y;
        }

        u1 = p;
        // F1 is left uncomputed; the next segment change derives it from u1.
        integral1Valid = 0;
        x1 = b;
        return (float) y;
    }

    // Segment change.
    const double fPrev = integral1Valid != 0 ? integral1 : integral (u1);
    // Must follow the integral (u1) call above, which still reads the old segment and segRecord.
    selectSegment (b);
    u1 = segment == 0 ? b : (c - segStart) * segInvWidth;
    integral1 = integral (u1);
    integral1Valid = 1;

    double y;
    // Inputs that straddle a knot very closely would lose the quotient's digits to cancellation,
    // so the clipper's value at their midpoint is used instead.
    if (std::abs (b - x1) > std::max (c, std::abs (x1)) * 1e-7 + 1e-7)
        y = (integral1 - fPrev) / (b - x1);
    else
        y = cubicClip (0.5 * x1 + halfInputScale * (double) v);

    x1 = b;
    return (float) y;
}

void CubicClipAdaa1::processBlock (const float* in, float* out) noexcept
{
    // Each input is read before its output is written, so in and out may be the same array.
    for (int i = 0; i < 32; ++i)
        out[i] = process (in[i]);
}
