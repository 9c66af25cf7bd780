#pragma once

#include <cstdint>

/** One second-order section of a sidechain-EQ slot, Direct Form I in double precision, whose
    coefficients ramp linearly to a target:

        y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] - a1 y[n-1] - a2 y[n-2]

    The coefficients are normalised by a0. A constructed section is a pass-through with
    zero memory. A plain value without heap storage; one owner, one thread at a time.
*/
struct RampedBiquadSection
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;   ///< current coefficients
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;              ///< Direct Form I memory
    double target[5] { 1.0, 0.0, 0.0, 0.0, 0.0 };               ///< b0, b1, b2, a1, a2 to reach
    double increment[5] {};                                     ///< per-sample steps of the ramp
    int32_t rampRemaining = 0;                                  ///< 0 when current == target

    /** Sets the five target coefficients (b0, b1, b2, a1, a2). The same targets with n > 0
        leave a running ramp alone; n <= 0 sets the coefficients at once, otherwise they
        ramp linearly over n samples. */
    void setTarget (const double* coefficients, int n) noexcept;

    /** One sample of the coefficient ramp; lands on the target exactly on its last step. */
    void advanceRamp() noexcept
    {
        if (rampRemaining <= 0)
            return;

        if (--rampRemaining == 0)
        {
            b0 = target[0];
            b1 = target[1];
            b2 = target[2];
            a1 = target[3];
            a2 = target[4];
            return;
        }

        b0 += increment[0];
        b1 += increment[1];
        b2 += increment[2];
        a1 += increment[3];
        a2 += increment[4];
    }

    /** Advances the ramp and filters one sample. */
    double processSample (double x) noexcept
    {
        advanceRamp();
        const auto y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    /** Zero memory, current coefficients = targets, no ramp. */
    void clear() noexcept;

    /** Target and current coefficients 1, 0, 0, 0, 0, zero memory, no ramp. */
    void makePassThrough() noexcept;

    /** Designs one section (first or second order) of a standard sidechain-EQ band at
        sampleRate: LowPass, HighPass, Peak, LowShelf and HighShelf from the cookbook
        formulas (the shelves take their slope from q when shelfUsesQ, else slope 1; the
        first-order forms serve LowPass, HighPass and the shelves), any other BiquadType
        code a pass-through. frequency in Hz, gainDb in dB. Valid coefficients go to
        setTarget (rampSamples); coefficients that are not finite, or a near-zero a0, make
        the section a pass-through at once. Audio thread; allocates nothing. */
    void design (double sampleRate, int type, double frequency, double q, double gainDb,
                 bool shelfUsesQ, bool firstOrder, int rampSamples) noexcept;

    /** Normalises raw coefficients by a0 and sets them as the target (see design). */
    void setValidatedTarget (double b0Raw, double b1Raw, double b2Raw,
                             double a0Raw, double a1Raw, double a2Raw, int rampSamples) noexcept;

    /** |H(e^jw)| of the target coefficients at the given cos w and sin w (as used by the
        level compensation and the EQ curve); 1 when the denominator is at most 1e-14. */
    double targetMagnitude (double cosW, double sinW) const noexcept;
};

/** One coefficient slot of a sidechain-EQ band: up to 64 ramped sections that carry one
    band design (see SidechainEqFilter::designSlot for how a design fills it).

    Processing guards itself: a non-finite input clears the slot and yields 0; a section
    whose output is not finite or exceeds +-32 clears the slot and lets that sample's input
    through. Latency: none. A plain value without heap storage (about 10 KB); one owner,
    one thread at a time; nothing here allocates or locks.
*/
struct RampedBiquadCascade
{
    static constexpr int maxSections = 64;

    double sampleRate = 44100.0;      ///< Hz, at least 8000 once prepared
    int32_t integerOrder = 2;         ///< whole part of the quantised order of the design
    double fractionalOrder = 0.0;     ///< its fractional part
    int32_t sectionCount = 1;         ///< active sections, 0..64
    int32_t rampLength = 0;           ///< coefficient ramp in samples for designs into this slot
    bool designed = false;            ///< holds a design since its last clearing
    int32_t type = 5;                 ///< BiquadType of the last standard design
    bool harmonic = false;            ///< holds a Harmonic Peak design
    RampedBiquadSection sections[maxSections];

    /** Filters one sample through the active sections (see the class notes for the
        guards). Audio thread. */
    double processSample (double x) noexcept;

    /** Filters l through this slot and r through `right`, in place, with exactly the
        results of processSample on each; equal section counts and finite inputs run both
        channels section by section in two SSE2 lanes. Audio thread. */
    void processStereo (RampedBiquadCascade& right, double& l, double& r) noexcept;

    /** processStereo over numSamples samples of l and r, in place. While no section of
        either slot ramps and both have the same count of at most four sections, the
        coefficients and memory stay in registers over the block and only a sample that
        needs a guard goes through processStereo's own handling: the same bits. */
    void processStereoBlock (RampedBiquadCascade& right, double* l, double* r, int numSamples) noexcept;

    /** All 64 sections: zero memory, current coefficients = targets, no ramp. */
    void reset() noexcept;

    /** Writes an order-M peak of gainDb dB at frequency (Hz) with quality q into sections
        sectionIndex, sectionIndex + 1, ... and advances sectionIndex by M: M = 1 is one
        cookbook peak, M >= 2 a peaking filter from an order-M Butterworth prototype (M
        sections, unit gain far from the centre, gainDb at the centre). */
    void appendPeakSections (int& sectionIndex, int order, double frequency, double q,
                             double gainDb, int rampSamples) noexcept;

    /** Magnitude of the active sections' target coefficients at frequencyHz (linear), with
        the limits of the level compensation: a non-finite section factor gives 1, a
        running product that is not finite or above 100 gives 100. */
    double targetMagnitudeAt (double frequencyHz) const noexcept;

    /** targetMagnitudeAt for `count` frequencies at once (Hz in, linear gains out), four
        points per step with AVX2 where getCpuFeatures() allows it; the scalar reference
        gives the same bits. Any thread that owns the slot; allocates nothing. */
    void targetMagnitudes (const double* frequenciesHz, int count, double* magnitudes) const noexcept;

private:
    double processFrom (int firstSection, double x, double input) noexcept;

    /** processStereo's guard after `section` gave the runaway outputs yl / yr. */
    void finishAfterRunaway (RampedBiquadCascade& right, int section, double yl, double yr, double inputL,
                             double inputR, double& l, double& r) noexcept;
};
