#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>

/*  Pre-integrated shaping curves for the saturator's table path.

    Each SaturatorTable holds one complete shaping curve g (a style curve followed by the
    drive-dependent tanh stage, or the normalised tanh of Fat) on a uniform grid of 2048
    cells of width 1/128 over [-8, 8): per cell the first antiderivative G1 as the cubic
    Hermite interpolant that matches G1 and g at both cell edges, and the second
    antiderivative G2 at the left edge. The cell integrals of g come from four-node
    Gauss-Legendre quadrature (exact to degree 7), and G2 advances by the exact integral of
    each cell's cubic, so G1 and G2 are continuous. Outside the grid g is held at its end
    value, G1 continues as a line and G2 as a parabola. G1(0) = G2(0) = 0.

    SaturatorTableBank is one process-wide, read-only set of 264 tables: eight curve groups
    (Classic, Punch, Fat, Vintage with the shapes 0, 0.25, 0.5, 0.75, 1) x 33 drive levels
    1 + k / 25.6 (k = 0..32, so 1.0 to 2.25). About 21.6 MB of static storage, built once on
    first use (thread-safe; a few tens of milliseconds) and never freed.
*/

/** One grid cell [x0, x0 + h): G1(x0 + h u) = firstIntegral + u (slope + u (quadratic + u cubic)). */
struct SaturatorTableCell
{
    double firstIntegral;     ///< G1(x0)
    double slope;             ///< h g(x0)
    double quadratic;         ///< 3 dG1 - 2 h g0 - h g1
    double cubic;             ///< h (g0 + g1) - 2 dG1
    double secondIntegral;    ///< G2(x0)

    /** The width h of a cell. */
    static constexpr double width = 1.0 / 128.0;

    /** g at position u of this cell. */
    double valueAt (double u) const noexcept
    {
        return 128.0 * (slope + u * (2.0 * quadratic + 3.0 * u * cubic));
    }

    /** G1 at position u of this cell. */
    double firstIntegralAt (double u) const noexcept
    {
        return firstIntegral + u * (slope + u * (quadratic + u * cubic));
    }

    /** G2 at position u of this cell. */
    double secondIntegralAt (double u) const noexcept
    {
        return secondIntegral + width * u * (firstIntegral + u * (slope / 2.0 + u * (quadratic / 3.0 + u * cubic / 4.0)));
    }

    /** The exact first divided difference of G2 between two positions of this cell. */
    double firstDifference (double ua, double ub) const noexcept
    {
        const double s = ua + ub;
        return firstIntegral + slope * s / 2.0 + quadratic * (s * s - ua * ub) / 3.0 + cubic * s * (s * s - 2.0 * ua * ub) / 4.0;
    }

    /** The exact mean of g between two positions of this cell, (G1b - G1a) / (xb - xa). */
    double meanBetween (double ua, double ub) const noexcept
    {
        return 128.0 * (slope + quadratic * (ua + ub) + cubic * (ua * ua + ua * ub + ub * ub));
    }

    /** The exact mean of g over the triangle of three positions of this cell, 2 G2[a, b, c]. */
    double triangleMean (double ua, double ub, double uc) const noexcept
    {
        return 128.0 * slope + (256.0 / 3.0) * (ua + ub + uc) * quadratic
             + 64.0 * (ua * ua + ub * ub + uc * uc + ua * ub + ua * uc + ub * uc) * cubic;
    }
};

/** The end values of a table: G1, G2 and g at -8 and at 8. */
struct SaturatorTableEnds
{
    double G1Low, G2Low, gLow, G1High, G2High, gHigh;
};

/** Cell index and position of an input on the grid. */
struct SaturatorGridPosition
{
    int cell;
    double u;

    static SaturatorGridPosition of (double x) noexcept
    {
        const double p = 128.0 * x + 1024.0;
        int i = (int) p;
        i = i < 0 ? 0 : (i > 2047 ? 2047 : i);
        return { i, p - (double) i };
    }

    /** The position of another input relative to this cell (in [0, 1) when it lies in it). */
    double offsetOf (double x) const noexcept { return 128.0 * x + 1024.0 - (double) cell; }

    /** Whether a position lies in the cell. */
    static bool inCell (double u) noexcept { return u >= 0.0 && u < 1.0; }
};

/** One pre-integrated curve (see the file comment). Evaluation is const and thread-safe. */
struct SaturatorTable
{
    static constexpr int numCells = 2048;
    static constexpr double step = 1.0 / 128.0;

    SaturatorTableCell cells[numCells];
    SaturatorTableEnds ends;

    const SaturatorTableCell& cell (int i) const noexcept { return cells[i]; }
    const SaturatorTableEnds& getEnds() const noexcept { return ends; }

    /** g(x); the end values at and beyond +-8 (a NaN gives g(-8)). */
    double value (double x) const noexcept;

    /** G1(x). */
    double firstIntegral (double x) const noexcept;

    /** G2(x). */
    double secondIntegral (double x) const noexcept;

    /** (G2a - G2b) / (a - b), with the in-cell and midpoint forms for close points. */
    double firstDifference (double a, double b, double G2a, double G2b) const noexcept;

    /** 2 G2[a, b, c]: the mean of g over the triangle a, b, c (exact in one cell, else the
        three-point rule). */
    double secondDifference (double a, double b, double c) const noexcept;

    /** The three-point mean of g at 2a/3 + (b + c)/6 and its rotations. */
    double threePointMean (double a, double b, double c) const noexcept;
};

/*  The evaluation that SaturatorTable and TableMorphView share. Table is either of them
    (anything with getEnds() and cell (i)); see SaturatorTable for what each returns. */
namespace saturatorTable
{
    template <typename Table>
    double value (Table& table, double x) noexcept
    {
        const auto& ends = table.getEnds();
        if (! (x > -8.0)) return ends.gLow;
        if (x >= 8.0)     return ends.gHigh;

        const auto p = SaturatorGridPosition::of (x);
        return table.cell (p.cell).valueAt (p.u);
    }

    template <typename Table>
    double firstIntegral (Table& table, double x) noexcept
    {
        const auto& ends = table.getEnds();
        if (! (x > -8.0)) return (x + 8.0) * ends.gLow + ends.G1Low;
        if (x >= 8.0)     return (x - 8.0) * ends.gHigh + ends.G1High;

        const auto p = SaturatorGridPosition::of (x);
        return table.cell (p.cell).firstIntegralAt (p.u);
    }

    template <typename Table>
    double secondIntegral (Table& table, double x) noexcept
    {
        const auto& ends = table.getEnds();
        if (! (x > -8.0)) return ((x + 8.0) * ends.gLow / 2.0 + ends.G1Low) * (x + 8.0) + ends.G2Low;
        if (x >= 8.0)     return ((x - 8.0) * ends.gHigh / 2.0 + ends.G1High) * (x - 8.0) + ends.G2High;

        const auto p = SaturatorGridPosition::of (x);
        return table.cell (p.cell).secondIntegralAt (p.u);
    }

    template <typename Table>
    double firstDifference (Table& table, double a, double b, double G2a, double G2b) noexcept
    {
        if (std::abs (a - b) > 1e-6 * std::max (std::abs (a), std::abs (b)) + 1e-6)
            return (G2a - G2b) / (a - b);

        if (std::abs (a) < 8.0 && std::abs (b) < 8.0)
        {
            const auto p = SaturatorGridPosition::of (a);
            const auto ub = p.offsetOf (b);
            if (SaturatorGridPosition::inCell (ub))
                return table.cell (p.cell).firstDifference (p.u, ub);
        }

        return firstIntegral (table, (a + b) / 2.0);
    }

    template <typename Table>
    double threePointMean (Table& table, double a, double b, double c) noexcept
    {
        return (value (table, 2.0 * a / 3.0 + (b + c) / 6.0) + value (table, 2.0 * b / 3.0 + (a + c) / 6.0)
                + value (table, 2.0 * c / 3.0 + (a + b) / 6.0)) / 3.0;
    }
}

/** Curve types of the tables (numbered like the kernel styles). */
struct SaturatorTableCurve
{
    enum : int { classic = 0, vintage = 1, punch = 2, fat = 3 };
};

/** The curve g of a table: curve type, drive D and Vintage shape v, in double precision. */
double saturatorTableCurve (int curveType, double drive, double variant, double x) noexcept;

/** Fills one table for a curve. */
void buildSaturatorTable (SaturatorTable& table, int curveType, double drive, double variant) noexcept;

/** The process-wide bank of 264 tables: index group x 33 + drive level. */
struct SaturatorTableBank
{
    static constexpr int numGroups = 8;
    static constexpr int numLevels = 33;
    static constexpr int numTables = numGroups * numLevels;

    /** Groups: 0 Classic, 1 Punch, 2 Fat, 3..7 Vintage with shape 0, 0.25, 0.5, 0.75, 1. */
    enum Group : int { classicGroup = 0, punchGroup = 1, fatGroup = 2, vintageGroup = 3 };

    SaturatorTable tables[numTables];

    /** Drive of level k: 1 + k / 25.6. */
    static double levelDrive (int k) noexcept { return 1.0 + (double) k * 0.0390625; }

    /** The bank, built on the first call (concurrent first callers wait for the build).
        Callers: the processor's prepare and the saturator's prepare. */
    static const SaturatorTableBank& instance() noexcept;

    /** Fills all 264 tables (called once by instance()). */
    void build() noexcept;
};
