#pragma once

#include <cstdint>

/*  A Butterworth low-pass for a complex (analytic) signal: up to nine second-order
    sections, each filtering the real and the imaginary part in two lanes, used by the
    harmonic engine to band-limit its analytic signal before each group of harmonics is
    formed, so that the harmonics stay below the Nyquist frequency.

    A bank holds eight designs of the same cutoff: designs 0 .. 3 the exact Butterworth
    sections of order 2n (section quality 1 / (2 cos ((2j + 1) pi / (4n)))), designs 4 .. 7
    the same with every section quality above 1/sqrt 2 limited to 1/sqrt 2 (less peaking,
    softer corner). The bilinear transform maps the cutoff with K = tan (prewarp angle);
    designHarmonicFilterBank takes the angle either exactly (pi c) or as 0.86 pi c.

    Each section runs in transposed direct form II; for these low-passes b1 = 2 b0 and
    b2 = b0, so the processing form uses b0, a1 and a2 only:

        y = b0 x + s1,   s1 = 2 b0 x - a1 y + s2,   s2 = b0 x - a2 y.

    processPair runs two banks with equal section counts in one four-lane AVX2 pass with
    bit-identical results. A plain value without heap storage; audio thread after prepare.
*/

/** A complex sample: real and imaginary part of the analytic signal. */
struct ComplexSample
{
    double re = 0.0;
    double im = 0.0;
};

class HarmonicFilterBank
{
public:
    static constexpr int designCount = 8;
    static constexpr int maxSections = 9;

    /** One section: normalised coefficients and the two states of each lane. */
    struct alignas (16) Section
    {
        double s1[2] { 0.0, 0.0 };   ///< lane 0 real, lane 1 imaginary
        double s2[2] { 0.0, 0.0 };
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    };

    HarmonicFilterBank() noexcept = default;

    /** Makes the active sections a copy of design `index` (0 .. 7) with `count` sections
        (limited to 0 .. 9), states included. */
    void selectDesign (int index, int count) noexcept;

    /** Clears the states of the active sections. */
    void clearState() noexcept;

    /** Filters one complex sample through the active sections. */
    ComplexSample process (ComplexSample x) noexcept;

    /** Filters xa through bank a and xb through bank b. With AVX2 allowed
        (useFourLane) and equal section counts both run in one four-lane pass; the results
        are bit-identical to process on each. */
    static void processPair (HarmonicFilterBank& a, ComplexSample& xa, HarmonicFilterBank& b, ComplexSample& xb,
                             bool useFourLane) noexcept;

    int getActiveCount() const noexcept { return activeCount; }
    const Section& getActiveSection (int i) const noexcept { return active[i]; }
    const Section& getDesignSection (int design, int i) const noexcept { return designs[design][i]; }
    int getCount (int design) const noexcept { return counts[design & 3]; }

private:
    friend void designHarmonicFilterBank (HarmonicFilterBank&, const int*, double, bool) noexcept;

    Section designs[designCount][maxSections];
    int32_t counts[4] { 0, 0, 0, 0 };
    Section active[maxSections];
    int32_t activeCount = 0;
};

/** Designs all eight designs of `bank` for the cutoff fraction c of the sample rate
    (0 < c < 0.5): counts[i mod 4] sections for design i; K = tan (pi c) when
    exactPrewarp, else tan (0.86 pi c). Afterwards design 2 is active with counts[2]
    sections. */
void designHarmonicFilterBank (HarmonicFilterBank& bank, const int* counts, double c, bool exactPrewarp) noexcept;
