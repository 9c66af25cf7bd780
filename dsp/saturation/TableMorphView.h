#pragma once

#include "SaturatorTableBank.h"

#include <cstdint>

/** A view of the blend A + w (B - A) of two tables of the SaturatorTableBank, evaluated like
    one table. Cells are blended on demand and cached (128 entries, index i mod 128) for the
    current generation; setTables starts a new generation. Weights 0 and 1 read the tables
    directly.

    Plain value, no heap; belongs to one saturator, used by one thread at a time. */
class TableMorphView
{
public:
    /** Result of a closed-form view step. */
    struct EdgeStep
    {
        bool applied = false;
        double output = 0.0;
        double integral = 0.0;          ///< new view integral (G2, or G1 at the host rate)
        double firstDifference = 0.0;   ///< new first difference of G2 (second-order step only)
    };

    TableMorphView() noexcept;

    /** Points the view at tables a and b with weight w and blends the end values. */
    void setTables (const SaturatorTable* a, const SaturatorTable* b, double w) noexcept;

    /** Blended cell i. */
    const SaturatorTableCell& cell (int i) noexcept;

    double value (double x) noexcept;
    double firstIntegral (double x) noexcept;
    double secondIntegral (double x) noexcept;
    double firstDifference (double a, double b, double G2a, double G2b) noexcept;

    /** The three-point mean of value (no range or same-cell tests). */
    double threePointMean (double a, double b, double c) noexcept;

    /** The closed-form cases of the second-order view step: all three inputs beyond one
        end, or all three within 1/128 in x's cell. */
    EdgeStep edgeStepAdaa2 (double x, double x1, double x2) noexcept;

    /** The closed-form cases of the first-order view step: both inputs beyond one end, or
        both in x's cell within 1/128. */
    EdgeStep edgeStepAdaa1 (double x, double x1) noexcept;

    const SaturatorTableEnds& getEnds() const noexcept { return ends; }
    int32_t getGeneration() const noexcept { return generation; }

private:
    struct CacheEntry
    {
        SaturatorTableCell cell;
        int32_t index;
        int32_t generation;
    };

    CacheEntry cache[128];
    int32_t generation = 0;
    const SaturatorTable* tableA = nullptr;
    const SaturatorTable* tableB = nullptr;
    double weight = 0.0;
    SaturatorTableEnds ends {};
};
