#pragma once

#include <cstdint>

/*  A pair of all-pass chains whose outputs are about 90 degrees apart over the audio band,
    used to follow the magnitude of a signal's analytic signal instead of rectifying it.

    The two chains are the branches of a polyphase IIR half-band filter: first-order
    all-pass sections in z^-2,

        A_k(z) = (c_k - z^-2) / (1 - c_k z^-2),

    chain A carrying the odd-indexed and chain B the even-indexed coefficients of an
    elliptic half-band design, with chain A followed by one sample of delay. For a signal
    x the pair (re, im) = (z^-1 A(z) x, B(z) x) is its analytic signal up to a common
    phase, and sqrt (re^2 + im^2) its envelope: at 48 kHz a settled sine of amplitude 1
    reads within 1 +- 0.0003 at 1 kHz.

    The coefficients come from the elliptic design of polyphase half-band filters
    (Valenzuela and Constantinides, "Digital signal processing schemes for efficient
    interpolation and decimation", IEE Proceedings 1983): the nome q of the modulus
    k = tan^2 (pi/4 - t pi/2) from two arithmetic-geometric means, then each coefficient
    from truncated theta-function sums.

    Each section stores its two coefficients and two state pairs interleaved as A/B lanes,
    so one section costs one two-lane step; every state is used on every other sample
    (`parity`), which makes the sections all-passes in z^-2. The fused form computes both
    products with fused multiply-adds (chosen at reset when the processor has AVX2 with
    FMA); the plain form rounds every product. processStereoEnvelope runs two instances in
    one four-lane AVX2 pass with exactly the arithmetic of process.

    A plain value without heap storage or latency beyond the design's phase response.
    design allocates nothing; everything runs on one thread at a time (the audio thread
    after prepare). A non-finite input sample is read as 0, so it never enters the state.
*/
class QuadratureAllpass
{
public:
    static constexpr int maxSections = 16;

    /** The coefficients of one design: chain A, chain B and the sections per chain. */
    struct DesignRecord
    {
        double chainA[maxSections] {};
        double chainB[maxSections] {};
        int32_t sectionCount = 0;
    };

    /** One output sample of the pair. */
    struct Output
    {
        double re = 0.0;
        double im = 0.0;
    };

    /** The envelopes of two instances for one sample. */
    struct EnvelopePair
    {
        double first = 0.0;
        double second = 0.0;
    };

    QuadratureAllpass() noexcept = default;

    /** The transition width of the designs at a sample rate: 39.54 / max (rate, 8000),
        limited to 1e-14 .. 0.49 (0.000824 at 48 kHz, 0.0049425 at and below 8 kHz). */
    static double transitionFor (double sampleRate) noexcept;

    /** Fills the four main designs (identical, 24 coefficients = 12 sections per chain) for
        the rate. The active sections keep their coefficients until the next selectDesign. */
    void design (double sampleRate) noexcept;

    /** Fills low-order slot 0 .. 2 with a design of `coefficientCount` (even, 2 .. 32)
        coefficients at the rate's transition; setLowOrderDesign (slot + 1) selects it. */
    void designLowOrder (int slot, double sampleRate, int coefficientCount) noexcept;

    /** Leaves any low-order design, takes useFma from getCpuFeatures() (and whether the
        four-lane pass may run), and selects main design 2 with cleared state. */
    void reset() noexcept;

    /** Selects main design index (limited to 0 .. 3), or the low-order design while one is
        set. Nothing happens when the index is already active; otherwise the state clears. */
    void selectDesign (int index) noexcept;

    /** 0: use the main designs; 1 .. 3: use low-order slot d - 1 instead (d limited to
        0 .. 3). A change reselects the active index (2 when none) and clears the state. */
    void setLowOrderDesign (int d) noexcept;

    /** Clears every section state, the delayed chain-A sample and the parity. */
    void clearState() noexcept;

    /** Runs one sample through both chains. */
    Output process (double x) noexcept
    {
        return useFma ? processFused (x) : processPlain (x);
    }

    /** The envelope of a through this instance and of b through `other`. When both have
        the same section count, parity and arithmetic form and the processor has AVX2,
        one four-lane pass runs both; the results are bit-identical to process on each
        followed by sqrt (re^2 + im^2). */
    EnvelopePair processStereoEnvelope (QuadratureAllpass& other, double a, double b) noexcept;

    /** processStereoEnvelope over numSamples samples: a[i] through this instance and b[i]
        through `other`, their envelopes into envelopeA[i] and envelopeB[i]. Two
        consecutive samples touch disjoint states (one per parity), so a pair of samples
        runs side by side, each with exactly the arithmetic of process: the results are
        bit-identical to processStereoEnvelope sample by sample. The outputs may not
        overlap the inputs. */
    void processStereoEnvelopeBlock (QuadratureAllpass& other, const double* a, const double* b, double* envelopeA,
                                     double* envelopeB, int numSamples) noexcept;

    /** process over numSamples samples with the envelope sqrt (re^2 + im^2) of each into
        envelope[i], pairs of samples side by side as in processStereoEnvelopeBlock. */
    void processEnvelopeBlock (const double* x, double* envelope, int numSamples) noexcept;

    /** Copies the states, the delayed sample and the parity of `other` (not the
        coefficients: both instances are expected to carry the same design). */
    void copyStateFrom (const QuadratureAllpass& other) noexcept;

    /** True when the active sections (count, coefficients and states), the delayed sample
        and the parity equal those of `other`: the two produce identical outputs. */
    bool hasSameDesignAndState (const QuadratureAllpass& other) const noexcept;

    int getSectionCount() const noexcept { return sectionCount; }
    int getActiveIndex() const noexcept { return activeIndex; }
    int getLowOrderDesign() const noexcept { return lowOrderDesign; }
    bool isUsingFma() const noexcept { return useFma; }
    const DesignRecord& getDesign (int index) const noexcept { return designs[index & 3]; }
    const DesignRecord& getLowOrderDesignRecord (int slot) const noexcept { return lowOrderDesigns[slot < 0 ? 0 : (slot > 2 ? 2 : slot)]; }
    double getCoefficientA (int k) const noexcept { return sections[k].coefficients[0]; }
    double getCoefficientB (int k) const noexcept { return sections[k].coefficients[1]; }

    /** The plain form of process, whatever useFma says (the reference of the fused form). */
    Output processPlain (double x) noexcept;

    /** The fused form of process. Only valid when the processor has FMA (useFma). */
    Output processFused (double x) noexcept;

private:
    /** The section count of the main designs, which the register form of the envelope
        blocks runs. */
    static constexpr int registerFormSections = 12;

    /** Whether the envelope blocks take the fused form with the section states held in
        registers (AVX2 with FMA, a main design of twelve sections). */
    bool takesRegisterForm() const noexcept { return useFma && useFourLane && sectionCount == registerFormSections; }

    // Six doubles per section, in this order, so that the kernels can walk the array as
    // pairs of two-lane values: (coefficient A, coefficient B), state pair 0, state pair 1.
    struct alignas (16) Section
    {
        double coefficients[2] {};   ///< chain A, chain B
        double states[2][2] {};      ///< [parity][chain A, chain B]
    };
    static_assert (sizeof (Section) == 6 * sizeof (double), "sections must be contiguous lanes");

    Output finishSample (double a, double b) noexcept
    {
        const Output out { delayedA, b };
        delayedA = a;
        parity ^= 1;
        return out;
    }

    void loadDesign (const DesignRecord& source) noexcept;

    bool useFma = false;
    bool useFourLane = false;
    DesignRecord designs[4];
    DesignRecord lowOrderDesigns[3];
    int32_t lowOrderDesign = 0;
    int32_t activeIndex = -1;
    Section sections[maxSections];
    double delayedA = 0.0;
    int32_t sectionCount = 0;
    int32_t parity = 0;
};

/** Writes the n coefficients (n even, 2 .. 32) of an elliptic polyphase half-band design
    with transition width t (0 < t < 0.5 of the half-band edge) into `design`: odd indices
    into chainA[i / 2], even ones into chainB[i / 2], each limited to +-0.9999999999 (a
    non-finite value becomes 0). The caller sets the section count to n / 2. */
void designPolyphaseHalfband (int n, double transition, QuadratureAllpass::DesignRecord& design) noexcept;

/** The arithmetic-geometric mean of 1 and x, iterated until the two means agree within
    1e-16 relative or 32 steps have run. */
double arithmeticGeometricMean (double x) noexcept;
