#pragma once

#include "SaturatorTableBank.h"
#include "TableMorphView.h"

#include <cstdint>

/** The shaper of the saturator's table path: the composed style curve and tanh stage of
    the SaturatorTableBank with antiderivative anti-aliasing, second order when
    oversampled, first order at the host rate.

    Between the bank's 33 drive levels the Classic, Punch and Fat steps blend the two
    neighbouring tables into one TableMorphView; the Vintage and crossfade steps run the
    neighbouring tables (and, for Vintage, the two neighbouring shapes) side by side with
    one history each and blend their outputs. Every step returns the shaped value of the
    previous input (one sample of delay at either order; the first-order form averages two
    outputs for it). Outputs are limited to [-1, 1].

    A non-finite input or drive resets the state and yields 0. Plain value (about 13 kB),
    no heap; one saturator, one thread. */
class TableShaperState
{
public:
    struct TableHistory
    {
        double G = 0.0;       ///< G2 (or G1 at the host rate) at x1
        double D = 0.0;       ///< first difference of G2 between x1 and x2
        uint64_t stamp = 0;   ///< sampleCount of the last use
    };

    /** Binds the process-wide bank (null unbinds). */
    void bind (const SaturatorTableBank* newBank) noexcept { bank = newBank; }
    bool isBound() const noexcept { return bank != nullptr; }

    /** Clears the histories and the view history; the binding, the view and the flags stay. */
    void reset() noexcept;

    /** One oversampled sample of a single style (0 Classic, 1 Vintage, 2 Punch, 3 Fat) for
        the shaper input s: curveGain is the drive of Classic, Punch and Vintage, fatDrive
        that of Fat, v the Vintage shape. Resets on non-finite arguments (yielding 0), counts
        the sample, runs the style's step and shifts the history. */
    double shapeOversampled (int kernelStyle, double s, double curveGain, double fatDrive, double v) noexcept;

    /** One oversampled crossfade sample: the lookups of the styles blended by their
        weights (each limited to [0, 1]; what is left goes to Classic). */
    double shapeOversampledMixed (double s, double curveGain, double fatDrive,
                                  double wV, double wP, double wF, double v) noexcept;

    /** The host-rate counterparts: a first-order step, averaged with the previous step's
        output, so that the result is one sample late as in the oversampled form. */
    double shapeHostRate (int kernelStyle, double s, double curveGain, double fatDrive, double v) noexcept;
    double shapeHostRateMixed (double s, double curveGain, double fatDrive,
                               double wV, double wP, double wF, double v) noexcept;

    /** The raw steps, without the resets, the counting and the history shift. View steps
        (Classic, Punch, Fat) blend two tables of one group into the morph view; the Vintage
        and crossfade steps interpolate between per-table outputs. */
    double stepAdaa2View (int kernelStyle, double x, double d) noexcept;
    double stepAdaa1View (int kernelStyle, double x, double d) noexcept;
    double stepAdaa2Vintage (double x, double d, double v) noexcept;
    double stepAdaa1Vintage (double x, double d, double v) noexcept;
    double stepAdaa2Mixed (double x, double d, double fatDrive, double wV, double wP, double wF, double v) noexcept;
    double stepAdaa1Mixed (double x, double d, double fatDrive, double wV, double wP, double wF, double v) noexcept;

    /** Drive- and shape-interpolated output of one curve type over its tables. */
    double lookupAdaa2 (int curveType, double x, double d, double v) noexcept;
    double lookupAdaa1 (int curveType, double x, double d, double v) noexcept;

    /** One step of bank table t with its own history (re-derived when it was not used in
        the previous sample). */
    double tableAdaa2 (int t, double x) noexcept;
    double tableAdaa1 (int t, double x) noexcept;

    TableHistory tableHistories[SaturatorTableBank::numTables];
    const SaturatorTableBank* bank = nullptr;
    double x1 = 0.0, x2 = 0.0;          ///< the last two shaper inputs, newest first
    uint64_t sampleCount = 0;
    float lastFirstOrderOutput = 0.0f;
    bool firstOrderHistory = false;
    double viewIntegral = 0.0;
    double viewFirstDifference = 0.0;
    int viewStyle = -1;
    double viewDrive = 0.0;
    TableMorphView morphView;
    double invStep1 = 0.0, invStep2 = 0.0;
    double stepScale = 1.0;
    bool threePoint = false, nearX2 = false, haveInvStep1 = false;

private:
    bool beginSample (bool firstOrder, double s, double d1, double d2) noexcept;
    double finishHostRateSample (double s, double stepOutput) noexcept;
    void setFlags2 (double x) noexcept;
    void setFlags1 (double x) noexcept;
    void rebuildView (int kernelStyle, double d, bool firstOrder) noexcept;
    double mixLookups (bool firstOrder, double x, double d, double fatDrive, double wV, double wP, double wF, double v) noexcept;

    /** lookupAdaa1 (firstOrder) or lookupAdaa2: the drive- and shape-interpolated steps of
        the curve's tables. */
    template <bool firstOrder>
    double lookupTables (int curveType, double x, double d, double v) noexcept;
};
