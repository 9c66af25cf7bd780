#include "TableMorphView.h"

#include <algorithm>
#include <cmath>

namespace
{
    inline bool inCell (double u) noexcept { return u >= 0.0 && u < 1.0; }

    inline double blend (double a, double b, double w) noexcept { return a + w * (b - a); }
}

TableMorphView::TableMorphView() noexcept
{
    for (auto& e : cache)
        e = { {}, -1, 0 };
}

void TableMorphView::setTables (const SaturatorTable* a, const SaturatorTable* b, double w) noexcept
{
    weight = w;
    tableA = a;
    tableB = b;

    const auto old = generation;
    generation = (int32_t) ((uint32_t) generation + 1u);

    if (old == -1)
    {
        for (auto& e : cache)
            e.generation = 0;
        generation = 1;
    }

    const auto& ea = a->ends;
    const auto& eb = b->ends;
    ends = { blend (ea.G1Low, eb.G1Low, w), blend (ea.G2Low, eb.G2Low, w), blend (ea.gLow, eb.gLow, w),
             blend (ea.G1High, eb.G1High, w), blend (ea.G2High, eb.G2High, w), blend (ea.gHigh, eb.gHigh, w) };
}

const SaturatorTableCell& TableMorphView::cell (int i) noexcept
{
    if (weight == 0.0 || weight != weight)
        return tableA->cells[i];
    if (weight == 1.0)
        return tableB->cells[i];

    auto& e = cache[i & 127];

    if (e.generation != generation || e.index != i)
    {
        const auto& a = tableA->cells[i];
        const auto& b = tableB->cells[i];
        e.cell = { blend (a.firstIntegral, b.firstIntegral, weight), blend (a.slope, b.slope, weight),
                   blend (a.quadratic, b.quadratic, weight), blend (a.cubic, b.cubic, weight),
                   blend (a.secondIntegral, b.secondIntegral, weight) };
        e.index = i;
        e.generation = generation;
    }

    return e.cell;
}

double TableMorphView::value (double x) noexcept
{
    if (! (x > -8.0)) return ends.gLow;
    if (x >= 8.0)     return ends.gHigh;

    const auto p = SaturatorGridPosition::of (x);
    const auto& c = cell (p.cell);
    return 128.0 * (c.slope + p.u * (2.0 * c.quadratic + 3.0 * p.u * c.cubic));
}

double TableMorphView::firstIntegral (double x) noexcept
{
    if (! (x > -8.0)) return (x + 8.0) * ends.gLow + ends.G1Low;
    if (x >= 8.0)     return (x - 8.0) * ends.gHigh + ends.G1High;

    const auto p = SaturatorGridPosition::of (x);
    const auto& c = cell (p.cell);
    return c.firstIntegral + p.u * (c.slope + p.u * (c.quadratic + p.u * c.cubic));
}

double TableMorphView::secondIntegral (double x) noexcept
{
    if (! (x > -8.0)) return ((x + 8.0) * ends.gLow / 2.0 + ends.G1Low) * (x + 8.0) + ends.G2Low;
    if (x >= 8.0)     return ((x - 8.0) * ends.gHigh / 2.0 + ends.G1High) * (x - 8.0) + ends.G2High;

    const auto p = SaturatorGridPosition::of (x);
    const auto& c = cell (p.cell);
    const auto u = p.u;
    return c.secondIntegral + SaturatorTable::step * u * (c.firstIntegral + u * (c.slope / 2.0 + u * (c.quadratic / 3.0 + u * c.cubic / 4.0)));
}

double TableMorphView::firstDifference (double a, double b, double G2a, double G2b) noexcept
{
    if (std::abs (a - b) > 1e-6 * std::max (std::abs (a), std::abs (b)) + 1e-6)
        return (G2a - G2b) / (a - b);

    if (std::abs (a) < 8.0 && std::abs (b) < 8.0)
    {
        const auto p = SaturatorGridPosition::of (a);
        const auto ub = 128.0 * b + 1024.0 - (double) p.cell;
        if (inCell (ub))
            return cell (p.cell).firstDifference (p.u, ub);
    }

    return firstIntegral ((a + b) / 2.0);
}

double TableMorphView::threePointMean (double a, double b, double c) noexcept
{
    return (value (2.0 * a / 3.0 + (b + c) / 6.0) + value (2.0 * b / 3.0 + (a + c) / 6.0) + value (2.0 * c / 3.0 + (a + b) / 6.0)) / 3.0;
}

TableMorphView::EdgeStep TableMorphView::edgeStepAdaa2 (double x, double x1, double x2) noexcept
{
    EdgeStep r;
    const bool high = x >= 8.0 && x1 >= 8.0 && x2 >= 8.0;
    const bool low = x <= -8.0 && x1 <= -8.0 && x2 <= -8.0;

    if (high || low)
    {
        const double E = high ? 8.0 : -8.0;
        const double gE = high ? ends.gHigh : ends.gLow;
        const double G1E = high ? ends.G1High : ends.G1Low;
        const double G2E = high ? ends.G2High : ends.G2Low;
        r.applied = true;
        r.integral = ((x - E) * gE / 2.0 + G1E) * (x - E) + G2E;
        r.firstDifference = ((x + x1) / 2.0 - E) * gE + G1E;
        r.output = gE;
        return r;
    }

    constexpr double h = SaturatorTable::step;

    if (std::abs (x) < 8.0 && std::abs (x - x1) <= h && std::abs (x - x2) <= h)
    {
        const auto p = SaturatorGridPosition::of (x);
        const auto u1 = 128.0 * x1 + 1024.0 - (double) p.cell;
        const auto u2 = 128.0 * x2 + 1024.0 - (double) p.cell;

        if (inCell (u1) && inCell (u2))
        {
            const auto& c = cell (p.cell);
            const auto u = p.u;
            r.applied = true;
            r.output = 128.0 * c.slope + (256.0 / 3.0) * (u + u1 + u2) * c.quadratic
                     + 64.0 * (u * u + u1 * u1 + u2 * u2 + u * u1 + u * u2 + u1 * u2) * c.cubic;
            r.integral = c.secondIntegral + h * u * (c.firstIntegral + u * (c.slope / 2.0 + u * (c.quadratic / 3.0 + u * c.cubic / 4.0)));
            r.firstDifference = c.firstDifference (u, u1);
        }
    }

    return r;
}

TableMorphView::EdgeStep TableMorphView::edgeStepAdaa1 (double x, double x1) noexcept
{
    EdgeStep r;
    const bool high = x >= 8.0 && x1 >= 8.0;
    const bool low = x <= -8.0 && x1 <= -8.0;

    if (high || low)
    {
        const double E = high ? 8.0 : -8.0;
        const double gE = high ? ends.gHigh : ends.gLow;
        const double G1E = high ? ends.G1High : ends.G1Low;
        r.applied = true;
        r.integral = (x - E) * gE + G1E;
        r.output = gE;
        return r;
    }

    if (std::abs (x) < 8.0 && std::abs (x - x1) <= SaturatorTable::step)
    {
        const auto p = SaturatorGridPosition::of (x);
        const auto ub = 128.0 * x1 + 1024.0 - (double) p.cell;

        if (inCell (ub))
        {
            const auto& c = cell (p.cell);
            const auto ua = p.u;
            r.applied = true;
            r.output = 128.0 * (c.slope + c.quadratic * (ua + ub) + c.cubic * (ua * ua + ua * ub + ub * ub));
            r.integral = c.firstIntegral + ua * (c.slope + ua * (c.quadratic + ua * c.cubic));
        }
    }

    return r;
}
