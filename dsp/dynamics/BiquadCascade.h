#pragma once

#include <cstdint>

/** The design codes of BiquadCascade::design (and of the sidechain-EQ section designer for
    LowPass, HighPass, Peak, LowShelf and HighShelf). Any other code, negative ones included,
    designs a pass-through section. The codes convert to int implicitly. */
struct BiquadType
{
    enum Code : int
    {
        LowPass = 0,
        HighPass = 1,
        BandPass = 2,   ///< constant skirt gain: the peak gain equals q
        Notch = 3,
        AllPass = 4,
        Peak = 5,
        LowShelf = 6,
        HighShelf = 7
    };
};

/** One second-order section in Direct Form I, double precision, coefficients normalised by
    a0 (a0 itself is not stored):

        y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] - a1 y[n-1] - a2 y[n-2]

    A plain value; owned and touched by one thread at a time. Nothing here allocates.
*/
struct BiquadSection
{
    double sampleRate = 44100.0;   ///< rate in Hz that design() and magnitudeAt() use
    double b0 = 0.0, b1 = 0.0, b2 = 0.0;
    double a1 = 0.0, a2 = 0.0;
    double x1 = 0.0, x2 = 0.0;     ///< the last two inputs
    double y1 = 0.0, y2 = 0.0;     ///< the last two outputs

    /** Sets the coefficients from the Audio EQ Cookbook (RBJ) formulas for a BiquadType code
        at this section's sampleRate; frequencyHz is the corner or centre frequency, q the
        quality factor (the shelves ignore it: slope 1), gainDb the gain of Peak and the
        shelves. The memory is kept. Neither frequency nor q is limited: keep
        0 < frequencyHz < sampleRate / 2 and q > 0. */
    void design (int type, double frequencyHz, double q, double gainDb) noexcept;

    /** Filters one sample. */
    double processSample (double x) noexcept
    {
        const auto y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    /** Clears the memory; the coefficients stay. */
    void reset() noexcept { x1 = x2 = y1 = y2 = 0.0; }

    /** |H(e^jw)| at frequencyHz, w = 2 pi f / sampleRate, as a linear gain; 1 when
        sampleRate is not above 0. */
    double magnitudeAt (double frequencyHz) const noexcept;
};

/** A fixed-coefficient filter of up to eight identical second-order sections in double
    precision, all carrying one design (see BiquadSection::design). n sections have the
    response of one section raised to the n-th power: prepare (rate, 4) followed by a
    LowPass design is two identical low-pass biquads, not a fourth-order Butterworth.

    Calling order: construct, prepare, design, then process; design and reset may be called
    again at any time from the thread that processes (a redesign keeps the memory, so the
    coefficients jump without clearing it). A constructed, never prepared cascade has no
    active section: it passes samples through and its magnitude is 1. A prepared but not yet
    designed cascade outputs silence (its coefficients are 0).

    A plain value type without heap storage, no latency. prepare and design allocate
    nothing either; nothing here is thread-safe: one owner, one thread at a time. There is
    no guard against non-finite input: a NaN stays in the memory until reset().
*/
class BiquadCascade
{
public:
    static constexpr int maxSections = 8;

    BiquadCascade() noexcept = default;

    /** Stores the rate and activates order / 2 sections (integer division, limited to
        1..8: orders below 4, negative ones included, give one section, 16 and above give
        eight), each with this rate and zero coefficients and memory. Sections beyond the
        count keep what they hold. */
    void prepare (double newSampleRate, int order) noexcept;

    /** Designs every active section with the BiquadType code `type` at the prepared rate;
        frequencyHz in Hz, q the quality factor, gainDb in dB (see BiquadSection::design).
        Remembers frequencyHz even when no section is active. The memory is kept. */
    void design (int type, double frequencyHz, double q, double gainDb) noexcept;

    /** Runs x through the active sections in order; x itself when none is active. */
    double processSample (double x) noexcept
    {
        for (int i = 0; i < sectionCount; ++i)
            x = sections[i].processSample (x);

        return x;
    }

    /** Filters left through this cascade and right through `other`, in place. When both
        have the same number of sections the two channels advance in lockstep with two-lane
        SSE2 arithmetic; the results are bit-identical to processSample on each. */
    void processStereo (BiquadCascade& other, double& left, double& right) noexcept;

    /** processStereo over numSamples samples of left and right, in place, with the
        coefficients and memory held in registers over the block: the same bits. */
    void processStereoBlock (BiquadCascade& other, double* left, double* right, int numSamples) noexcept;

    /** Clears the memory of the active sections; the coefficients stay. */
    void reset() noexcept;

    /** The product of the active sections' magnitudes at frequencyHz (linear gain); 1 when
        no section is active. */
    double magnitudeAt (double frequencyHz) const noexcept;

    double getSampleRate() const noexcept { return sampleRate; }
    int getSectionCount() const noexcept { return (int) sectionCount; }

    /** The frequency of the last design in Hz (1000 until the first design). */
    double getFrequency() const noexcept { return frequency; }

    /** Section i, 0 <= i < maxSections (only the first getSectionCount() are in use). */
    const BiquadSection& getSection (int i) const noexcept { return sections[i]; }

    /** Section i for writing coefficients that no BiquadType design gives (for example a
        fixed filter given by its constants). */
    BiquadSection& getSection (int i) noexcept { return sections[i]; }

private:
    double sampleRate = 44100.0;
    int32_t sectionCount = 0;
    double frequency = 1000.0;
    BiquadSection sections[maxSections];
};
