#pragma once

#include "EnergyRecord.h"

#include <cstdint>

/** AutoGain of one band: keeps the loudness of the band's output equal to the loudness of
    what entered it.

    The output stage feeds three stereo signals per sample: the band input (dry plus the part
    outside the band range), the dry part of the output and the wet part (processed x mix,
    before output gain and AutoGain). The output is dry part + applied gain x wet part. The
    analyser sums plain and K-weighted (ITU-R BS.1770-4, two biquads per signal) energies and
    the dry/wet cross term, solves for the gain that makes the output energy equal the input
    energy (matchingGainDb), and every 256 samples updateBlock turns six estimates (fast and
    slow plain records, the K-weighted record, the 3 s K-weighted history and two long-term
    averages) into a smooth, rate-limited make-up gain gainDb. After about 3.9 s of steady
    measurement the gain locks onto the long-term estimate and afterwards moves only slowly,
    after a deviation that has kept its direction for 3 s. While AutoGain is off only the
    plain fast estimate is followed: the suggested gain that the editor shows.

    The fields are public: the output stage and the band chain work on them directly. Audio
    thread only (prepare and reset from prepare and release under the processor lock); no
    allocation, no locks. Latency: none.
*/
class AutoGainAnalyzer
{
public:
    /** One second-order section in transposed direct form II. */
    struct WeightingSection
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0, s1 = 0.0, s2 = 0.0;

        double process (double x) noexcept
        {
            const auto y = b0 * x + s1;
            s1 = b1 * x - a1 * y + s2;
            s2 = b2 * x - a2 * y;
            return y;
        }
    };

    /** The signals of weightingFilters, two sections each. */
    enum Signal { inputLeft, inputRight, dryLeft, dryRight, wetLeft, wetRight };

    static constexpr int historyLength = 150;

    AutoGainAnalyzer() noexcept = default;

    /** Resets everything and sets the rate (at least 8000 Hz): 20 ms K-weighted blocks, a
        0.5 s dry hold, K-weighting coefficients and a 25 ms applied-gain smoothing. */
    void prepare (double rate) noexcept;

    /** Clears measurements, records, timers, gains (0 dB) and the block state. */
    void reset() noexcept;

    /** Clears the weighting-filter states, the K-weighted history and records. */
    void clearMeasurements() noexcept;

    /** Restarts the timers, the change state, the lock and the long-term averages; gainDb stays. */
    void resetBlockState() noexcept;

    /** The band's output gain in dB, once per block (immediate also jumps the applied gain).
        Non-finite values are ignored, and without immediate so is an unchanged value. */
    void setGainDb (float gainDb, bool immediate) noexcept;

    /** Follows the band's "auto" switch; a change clears the measurements and the block state. */
    void setActive (bool on) noexcept;

    /** A parameter of the band changed: change is the largest normalised change 0..1,
        thresholdChangeDb the threshold change, jump whether something jumped by 0.2 or more,
        rangeMoved whether the band range moved. Speeds up the gain for a while. */
    void noteParameterChange (float change, float thresholdChangeDb, bool jump, bool rangeMoved) noexcept;

    /** One sample of the three stereo signals; non-finite values count as silence. */
    void accumulate (float inL, float inR, float dryL, float dryR, float wetL, float wetR) noexcept;

    /** accumulate with a zero dry part (mix 100 %, nothing outside the band range). */
    void accumulateWetOnly (float inL, float inR, float wetL, float wetR) noexcept;

    /** n calls of accumulate, one per sample of the arrays, with the same results bit for
        bit; the weighting filters of the six signals run as three two-lane pairs. */
    void accumulateBlock (const float* inL, const float* inR, const float* dryL, const float* dryR,
                          const float* wetL, const float* wetR, int n) noexcept;

    /** n calls of accumulateWetOnly, with the same results bit for bit. */
    void accumulateWetOnlyBlock (const float* inL, const float* inR, const float* wetL, const float* wetR, int n) noexcept;

    /** Every 256 samples after the samples went through accumulate: the new gainDb. */
    void updateBlock() noexcept;

    /** The total gain the wet part should get now: (gain when active, else 1) x outputGain. */
    float getGainTarget() const noexcept { return (active ? gain : 1.0f) * outputGain; }

    /** One sample of the applied-gain smoothing toward target; returns the new applied gain. */
    float advanceAppliedGain (float target) noexcept
    {
        appliedGain += (target - appliedGain) * appliedGainCoefficient;
        return appliedGain;
    }

    /** Read-out: the make-up gain applied now on top of the output gain, dB. */
    float getAppliedMakeUpDb() const noexcept;

    float changeWeightA() const noexcept;
    float changeWeightB() const noexcept;

    //==============================================================================
    WeightingSection weightingFilters[6][2];
    EnergyRecord weightedHistory[historyLength];
    EnergyRecord plainSums, fastRecord, slowRecord, weightedRecord, weightedSums, weightedHistorySum;
    EnergyRecord weightedLongTerm, plainLongTerm;
    double weightedLongTermTime = 0.0, plainLongTermTime = 0.0;
    uint64_t weightedHistoryWrite = 0, weightedHistoryCount = 0;
    int32_t plainCount = 0, weightedCount = 0;
    int32_t weightedBlockLength = 960;
    bool initialised = false, weightedInitialised = false;
    bool active = false;
    int32_t dryHoldCountdown = 0, dryHoldLength = 1;
    double sampleRate = 44100.0;
    float elapsed = 0.0f, signalTime = 0.0f, silenceTime = 0.0f, quietTime = 0.0f;
    float changeAmount = 0.0f, earlyWeight = 1.0f, changeDepthA = 0.0f, thresholdShiftDb = 0.0f, changeDepthB = 0.0f;
    double inputSmoothed = 0.0;
    float transientHold = 0.0f, transientAmount = 0.0f;
    bool locked = false;
    float lockedGainDb = 0.0f;
    bool lockConfirmed = false;
    float lockMoveTime = 0.0f;
    float errorTime = 0.0f, overshoot = 0.0f;
    int32_t lockDirection = 0, errorDirection = 0;
    float gainDb = 0.0f, gain = 1.0f;
    float appliedGain = 1.0f;
    float outputGain = 1.0f, outputGainDb = 0.0f;
    float appliedGainCoefficient = 0.001f;
    float activity = 0.0f;

private:
    struct UpdateStep;

    // The stages of updateBlock, in their order.
    void takeBlockMeans (UpdateStep&) noexcept;
    void followTransients (const UpdateStep&) noexcept;
    void updatePlainRecords (const UpdateStep&) noexcept;
    void advanceBlockTimers (const UpdateStep&) noexcept;
    bool holdsInSilence (const UpdateStep&) noexcept;           ///< true: the gain holds (silence, or too little signal yet)
    bool followsFallback (UpdateStep&) noexcept;                ///< true: an invalid record or AutoGain off moved the gain
    void computeEstimates (UpdateStep&) const noexcept;
    void runLock (UpdateStep&) noexcept;
    bool runOvershootGuard (UpdateStep&) noexcept;              ///< whether the guard fired
    void moveGainToward (const UpdateStep&, bool guardFired) noexcept;

    void accumulateWeighted (double inL, double inR, double dryL, double dryR, double wetL, double wetR, bool runDry) noexcept;
    void updateWeightedBlock() noexcept;
};
