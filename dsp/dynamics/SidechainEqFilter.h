#pragma once

#include "RampedBiquadCascade.h"

#include <cstdint>

/** What one sidechain-EQ band design is made of; a plain record copied by value.
    A Harmonic Peak is recognised by parity >= 0 (its type is Peak, like a plain peak). */
struct SidechainEqDesign
{
    int32_t type = 5;           ///< BiquadType code: LowPass, HighPass, Peak, LowShelf, HighShelf
    double frequency = 1000.0;  ///< Hz: corner, centre, or the fundamental of a Harmonic Peak
    double q = 0.707;
    double gainDb = 0.0;        ///< ignored by the low and high pass
    bool shelfUsesQ = false;    ///< shelves take their slope from q instead of slope 1
    double order = 2.0;         ///< slope in units of 6 dB/octave; Harmonic Peak: number of peaks
    int32_t parity = -1;        ///< -1 for standard designs; Harmonic Peak: SidechainEqParity
    double spread = 0.75;       ///< Harmonic Peak: gain ratio from one peak to the next, 0..1

    bool isHarmonic() const noexcept { return parity >= 0; }

    /** All eight fields equal (doubles by value). */
    bool equals (const SidechainEqDesign& other) const noexcept;
};

/** The number of peaks of a Harmonic Peak band at sampleRate (Hz): the fundamental and
    then its harmonics ("Both" all, "Odd" the odd, "Even" the even ones), each weighted by
    |gainDb| x spread^j and by a smooth fade over the last tenth below the top edge
    min(0.49 fs, 20 kHz); the row ends at the first peak whose weight is 0 or below
    minWeight, and at maxCount (0..64). Pure function, any thread. */
int harmonicPeakCount (double sampleRate, double frequency, double gainDb, int maxCount,
                       double spread, int parity, double minWeight) noexcept;

/** One band of the sidechain EQ for one channel.

    Three coefficient slots (RampedBiquadCascade) carry band designs of up to 64 sections.
    A new design with the structure of the current one (same type, order and parity) ramps
    the current slot's coefficients over rampLength samples; a new structure is designed
    into a free slot and crossfaded to (a hold of half a period of the lower frequency,
    5..25 ms, then a smoothstep fade of one and a half periods, 20..60 ms). At most one
    design waits behind a running crossfade; newer ones replace it. The first design after
    prepare, and every design while rampLength is 0, goes straight into the current slot.

    The processor, its audition copies and the editor's EQ curve all use this class, so the
    designs here are also what the user sees. Latency: none. No heap storage (about 30 KB),
    nothing allocates or locks; one owner and one thread (audio thread for the processor's
    filters, message thread for the editor's).
*/
class SidechainEqFilter
{
public:
    SidechainEqFilter() noexcept;

    /** Clears all three slots for a new rate (at least 8000 Hz); the next design is heard at
        once. Preparing thread. */
    void prepare (double newSampleRate) noexcept;

    /** Ramp length in samples (negative counts as 0) for this filter and its slots. Setting
        0 during a crossfade ends it at once, taking the newest design, and clears every slot. */
    void setRampLength (int samples) noexcept;

    /** A standard design (BiquadType code, Hz, q, dB) with the order in `order`, quantised
        and at least 1/6 for LowPass and HighPass, 1 for the other types. Audio thread. */
    void setDesign (int type, double frequencyHz, double q, double gainDb, bool shelfUsesQ) noexcept;

    /** A Harmonic Peak on the fundamental frequencyHz with at most maxCount peaks; see
        harmonicPeakCount for spread, parity and minWeight. Audio thread. */
    void setHarmonicPeak (double frequencyHz, double q, double gainDb, int maxCount,
                          double spread, int parity, double minWeight) noexcept;

    /** Ignores, ramps, crossfades to or queues a design (see the class notes). */
    void applyDesign (const SidechainEqDesign& design) noexcept;

    /** Filters one stereo sample through a left and a right filter, in place; two-lane
        arithmetic while both are in the same crossfade state. Audio thread. */
    static void processStereo (SidechainEqFilter& left, SidechainEqFilter& right, double& l, double& r) noexcept;

    /** processStereo over numSamples samples of l and r, in place; outside a crossfade the
        current slots run the block (RampedBiquadCascade::processStereoBlock). */
    static void processStereoBlock (SidechainEqFilter& left, SidechainEqFilter& right, double* l, double* r,
                                    int numSamples) noexcept;

    /** Makes `slot` current and starts the hold and fade from the previous current slot. */
    void startCrossfade (int slot) noexcept;

    /** One sample of the running crossfade from oldOutput to newOutput. */
    double crossfadeStep (double oldOutput, double newOutput) noexcept;

    /** Ends any crossfade at once (a queued design becomes current) and clears every slot. */
    void settle() noexcept;

    /** Fills slot `slot` from a design and records it as that slot's design; clearFirst
        starts from a cleared slot at the filter's rate. */
    void designSlot (int slot, const SidechainEqDesign& design, bool clearFirst) noexcept;

    /** The slot whose design is the newest: the queued one, else the current one. */
    const RampedBiquadCascade& newestSlot() const noexcept
    {
        return slots[pendingSlot >= 0 ? pendingSlot : currentSlot];
    }

    bool isFading() const noexcept { return fadingSlot >= 0; }

    //==============================================================================
    RampedBiquadCascade slots[3];
    SidechainEqDesign designs[3];        ///< the design each slot holds
    double sampleRate = 44100.0;         ///< Hz, at least 8000 once prepared
    double order = 2.0;                  ///< order that setDesign uses; the owner writes it
    int32_t rampLength = 0;
    int32_t currentSlot = 0;             ///< the slot that is heard
    int32_t fadingSlot = -1;             ///< the slot being faded out, -1 when none
    int32_t pendingSlot = -1;            ///< the slot of a queued design, -1 when none
    int32_t holdRemaining = 0;
    int32_t fadeLength = 0;
    int32_t fadeRemaining = 0;
    bool designed = false;               ///< a design was applied since the last prepare

private:
    void designHarmonicPeak (RampedBiquadCascade& slot, const SidechainEqDesign& design) noexcept;
    void designStandard (RampedBiquadCascade& slot, const SidechainEqDesign& design) noexcept;
};

/** Returns each of `count` filters side by side to its constructed state. */
void initSidechainEqFilterArray (SidechainEqFilter* filters, int count) noexcept;

/** The Q of pole pair `index` of an order-`order` Butterworth low-pass scaled by the user's
    q (unscaled at q = 1/sqrt 2, the scale limited to 0.7..1.4, the result to 0.35..5); q
    itself for order 2. */
double butterworthSectionQ (int order, int index, double q) noexcept;
