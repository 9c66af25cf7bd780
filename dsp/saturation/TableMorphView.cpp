/*
 * Presents a weighted blend of two saturator tables as if it were one table. setTables fixes the
 * pair and the weight and must run before any evaluation, since the table pointers start out null.
 * Cells are then blended on first use and kept in a small cache whose entries count only while
 * their generation stamp matches. The edge steps answer the cases that need no difference quotient
 * and report through applied whether the caller must take the general route.
 */
#include "TableMorphView.h"

#include <algorithm>
#include <cmath>

namespace
{
    inline double blend (double a, double b, double w) noexcept { return a + w * (b - a); }
}

TableMorphView::TableMorphView() noexcept
{
    // Index -1 matches no valid cell, and generation 0 is never current once setTables has run, so
    // the first lookup in each slot blends afresh.
    for (auto& e : cache)
        e = { {}, -1, 0 };
}

void TableMorphView::setTables (const SaturatorTable* a, const SaturatorTable* b, double w) noexcept
{
    weight = w;
    tableA = a;
    tableB = b;

    const auto old = generation;
    // Counting in unsigned arithmetic avoids signed overflow. Raising the generation outdates the
    // whole cache without touching its 128 entries.
    generation = (int32_t) ((uint32_t) generation + 1u);

    // The step from -1 lands on 0, the stamp of unfilled entries. Stamps from the previous round
    // could match again later, so they are all cleared and counting restarts at 1.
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
    // The self-comparison catches a NaN weight, which then reads table A instead of spreading NaN
    // into blended cells.
    if (weight == 0.0 || weight != weight)
        return tableA->cells[i];
    if (weight == 1.0)
        return tableB->cells[i];

    // Indices 128 apart share a slot, for example 2 and 130. A returned reference to a cached cell
    // therefore holds only until a colliding index is requested or the tables change.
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
    return saturatorTable::value (*this, x);
}

double TableMorphView::firstIntegral (double x) noexcept
{
    return saturatorTable::firstIntegral (*this, x);
}

double TableMorphView::secondIntegral (double x) noexcept
{
    return saturatorTable::secondIntegral (*this, x);
}

double TableMorphView::firstDifference (double a, double b, double G2a, double G2b) noexcept
{
    return saturatorTable::firstDifference (*this, a, b, G2a, G2b);
}

double TableMorphView::threePointMean (double a, double b, double c) noexcept
{
    return saturatorTable::threePointMean (*this, a, b, c);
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
        // Past the end the curve is the constant gE, so its integrals are a line and a parabola
        // from E. For x = 10 and x1 = 9 at the high end this gives 2 gE + 2 G1E + G2E, with first
        // difference 1.5 gE + G1E.
        r.integral = ((x - E) * gE / 2.0 + G1E) * (x - E) + G2E;
        r.firstDifference = ((x + x1) / 2.0 - E) * gE + G1E;
        r.output = gE;
        return r;
    }

    constexpr double h = SaturatorTable::step;

    // Distance alone is not enough, because two close inputs can lie on either side of a cell
    // border; the offsets below settle that. If they fail, applied stays false and the caller
    // computes the step.
    if (std::abs (x) < 8.0 && std::abs (x - x1) <= h && std::abs (x - x2) <= h)
    {
        const auto p = SaturatorGridPosition::of (x);
        const auto u1 = p.offsetOf (x1);
        const auto u2 = p.offsetOf (x2);

        if (SaturatorGridPosition::inCell (u1) && SaturatorGridPosition::inCell (u2))
        {
            const auto& c = cell (p.cell);
            r.applied = true;
            r.output = c.triangleMean (p.u, u1, u2);
            r.integral = c.secondIntegralAt (p.u);
            r.firstDifference = c.firstDifference (p.u, u1);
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
        // Here integral is the first integral, not the second as in edgeStepAdaa2, so a caller
        // must not carry it from one order to the other.
        r.integral = (x - E) * gE + G1E;
        r.output = gE;
        return r;
    }

    if (std::abs (x) < 8.0 && std::abs (x - x1) <= SaturatorTable::step)
    {
        const auto p = SaturatorGridPosition::of (x);
        const auto ub = p.offsetOf (x1);

        if (SaturatorGridPosition::inCell (ub))
        {
            const auto& c = cell (p.cell);
            r.applied = true;
            r.output = c.meanBetween (p.u, ub);
            r.integral = c.firstIntegralAt (p.u);
        }
    }

    return r;
}
