/*
 * Tabulates the shaping curves with their first two antiderivatives and answers lookups from the
 * result. The first instance() call runs build(), which has buildSaturatorTable() sample
 * saturatorTableCurve() for each group and drive level, working outwards from x = 0. Most lookups
 * forward to the shared saturatorTable templates; secondDifference() tries exact shortcuts first.
 */
#include "SaturatorTableBank.h"

#include "SaturatorNumerics.h"
#include "StyleCurves.h"

#include <algorithm>
#include <cmath>

using saturator::limit;

namespace
{
    SaturatorTableBank bankStorage;

    constexpr double gaussNodes[4] = { -0.8611363115940526, -0.3399810435848563, 0.3399810435848563, 0.8611363115940526 };
    constexpr double gaussWeights[4] = { 0.3478548451374538, 0.6521451548625461, 0.6521451548625461, 0.3478548451374538 };
}

double saturatorTableCurve (int curveType, double D, double v, double x) noexcept
{
    if (curveType == SaturatorTableCurve::fat)
    {
        // Dividing by c inside and multiplying outside keeps the slope at x = 0 at 0.931225 D
        // while c bounds the output. D must not be 0, or c would be 0 too.
        const auto c = std::tanh (0.965 * D);
        return c * std::tanh (0.931225 * D * x / c);
    }

    double e = 1.0, p = 0.0, d = 0.0;
    if (curveType == SaturatorTableCurve::vintage) { e = 0.0; d = v; }
    if (curveType == SaturatorTableCurve::punch)   { p = 1.0; }

    // For D of 1 or more the limit leaves the result unchanged, since tanh (0.965 * 32) already
    // rounds to 1 in double precision.
    return std::tanh (0.965 * D * limit (saturationCurve (0.965 * x, e, p, d, 1.0), -32.0, 32.0));
}

void buildSaturatorTable (SaturatorTable& table, int t, double D, double v) noexcept
{
    constexpr double h = SaturatorTable::step;
    const auto g = [t, D, v] (double x) { return saturatorTableCurve (t, D, v, x); };
    const auto cellIntegral = [&g] (double x0)
    {
        // The nodes are mapped from [-1, 1] onto the cell; the weights sum to 2, hence the factor
        // h / 2.
        double sum = 0.0;
        for (int n = 0; n < 4; ++n)
            sum += gaussWeights[n] * g (x0 + (h / 2.0) * (1.0 + gaussNodes[n]));
        return (h / 2.0) * sum;
    };
    const auto writeCell = [&table] (int i, double G1, double G2, double g0, double g1, double dG1)
    {
        auto& c = table.cells[i];
        c.firstIntegral = G1;
        c.slope = h * g0;
        // These make the cubic rise by dG1 from u = 0 to 1 with end slopes h g0 and h g1. A
        // constant g = 1 gives dG1 = h, so quadratic and cubic vanish.
        c.quadratic = 3.0 * dG1 - 2.0 * h * g0 - h * g1;
        c.cubic = h * (g0 + g1) - 2.0 * dG1;
        c.secondIntegral = G2;
    };

    // Upper half.
    {
        double G1 = 0.0, G2 = 0.0, g0 = g (0.0);

        for (int i = 1024; i < SaturatorTable::numCells; ++i)
        {
            const auto x0 = (double) (i - 1024) * h;
            const auto g1 = g (x0 + h);
            const auto dG1 = cellIntegral (x0);
            writeCell (i, G1, G2, g0, g1, dG1);
            // G2 has to advance before G1, because the formula needs G1 at the cell's left edge.
            G2 = G2 + (h / 2.0) * (G1 + (G1 + dG1)) + (h * h / 12.0) * (g0 - g1);
            G1 = G1 + dG1;
            g0 = g1;
        }

        table.ends.G1High = G1;
        table.ends.G2High = G2;
        table.ends.gHigh = g0;
    }

    // Lower half.
    {
        double G1 = 0.0, G2 = 0.0, g1 = g (0.0);

        // Walking down, the right edge is known, so the left-edge integrals are found by
        // subtraction before the cell is written.
        for (int i = 1023; i >= 0; --i)
        {
            const auto x0 = (double) (i - 1024) * h;
            const auto g0 = g (x0);
            const auto dG1 = cellIntegral (x0);
            const auto G1n = G1 - dG1;
            const auto G2n = G2 - (h / 2.0) * (G1n + G1) - (h * h / 12.0) * (g0 - g1);
            writeCell (i, G1n, G2n, g0, g1, dG1);
            G1 = G1n;
            G2 = G2n;
            g1 = g0;
        }

        table.ends.G1Low = G1;
        table.ends.G2Low = G2;
        table.ends.gLow = g1;
    }
}

double SaturatorTable::value (double x) const noexcept
{
    return saturatorTable::value (*this, x);
}

double SaturatorTable::firstIntegral (double x) const noexcept
{
    return saturatorTable::firstIntegral (*this, x);
}

double SaturatorTable::secondIntegral (double x) const noexcept
{
    return saturatorTable::secondIntegral (*this, x);
}

double SaturatorTable::firstDifference (double a, double b, double G2a, double G2b) const noexcept
{
    return saturatorTable::firstDifference (*this, a, b, G2a, G2b);
}

double SaturatorTable::threePointMean (double a, double b, double c) const noexcept
{
    return saturatorTable::threePointMean (*this, a, b, c);
}

double SaturatorTable::secondDifference (double a, double b, double c) const noexcept
{
    if (std::min ({ a, b, c }) >= 8.0)   return ends.gHigh;
    if (! (std::max ({ a, b, c }) > -8.0)) return ends.gLow;

    if (std::abs (a) < 8.0 && std::abs (b) < 8.0 && std::abs (c) < 8.0)
    {
        const auto p = SaturatorGridPosition::of (a);
        const auto ub = p.offsetOf (b);
        const auto uc = p.offsetOf (c);

        // With a = 0.5 (cell 1088, u = 0), b = 0.503 lies at 0.384 and qualifies, but c = 0.51
        // lies at 1.28 and forces the three-point rule.
        if (SaturatorGridPosition::inCell (ub) && SaturatorGridPosition::inCell (uc))
            return cells[p.cell].triangleMean (p.u, ub, uc);
    }

    return threePointMean (a, b, c);
}

void SaturatorTableBank::build() noexcept
{
    struct GroupCurve { int type; double variant; };
    static constexpr GroupCurve groups[numGroups] = {
        { SaturatorTableCurve::classic, 0.0 }, { SaturatorTableCurve::punch, 0.0 }, { SaturatorTableCurve::fat, 0.0 },
        { SaturatorTableCurve::vintage, 0.0 }, { SaturatorTableCurve::vintage, 0.25 }, { SaturatorTableCurve::vintage, 0.5 },
        { SaturatorTableCurve::vintage, 0.75 }, { SaturatorTableCurve::vintage, 1.0 }
    };

    // Row order in groups must match the Group enum, as it fixes the index: Vintage 0.5 is group
    // 5, so level 16 (drive 1.625) is table 181.
    for (int group = 0; group < numGroups; ++group)
        for (int k = 0; k < numLevels; ++k)
            buildSaturatorTable (tables[group * numLevels + k], groups[group].type, levelDrive (k), groups[group].variant);
}

const SaturatorTableBank& SaturatorTableBank::instance() noexcept
{
    // The comma expression runs build() while the local static is initialised, so the tables are
    // filled before this function returns a reference.
    static const bool built = (bankStorage.build(), true);
    (void) built;
    return bankStorage;
}
