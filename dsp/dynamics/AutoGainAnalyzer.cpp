/*
 * Measures, sample by sample, the energies of a band's input, dry part and wet part and the
 * dry/wet cross term, and condenses a K-weighted copy of them into 20 ms block means. accumulate
 * and accumulateWetOnly always add to the plain sums; only while active do they also run the
 * weighting filters and close finished blocks. A closed block feeds the history, the long-term
 * average and a record whose speed depends on the change state left by noteParameterChange.
 * prepare has to run first, since it designs the filters and sets the block length.
 */
#include "AutoGainAnalyzer.h"

#include <algorithm>
#include <cmath>

namespace
{
    /** The two K-weighting stages of ITU-R BS.1770 (a high shelf near 1.68 kHz and a
        high-pass near 38 Hz), bilinear-transformed at fs. */
    void designKWeighting (double fs, AutoGainAnalyzer::WeightingSection& shelf, AutoGainAnalyzer::WeightingSection& highPass) noexcept
    {
        {
            // The constant is pi times about 1682 Hz, so K is the prewarped corner. Dividing by a0
            // makes the leading feedback coefficient 1, as WeightingSection::process assumes.
            const auto K = std::tan (5284.078578647628 / fs);
            const auto a0 = K * K + 1.414076664088621 * K + 1.0;
            shelf.b0 = (K * K + 1.7799278940417869 * K + 1.5848647011308556) / a0;
            shelf.b1 = 2.0 * (K * K - 1.5848647011308556) / a0;
            shelf.b2 = (K * K - 1.7799278940417869 * K + 1.5848647011308556) / a0;
            shelf.a1 = 2.0 * (K * K - 1.0) / a0;
            shelf.a2 = (K * K - 1.414076664088621 * K + 1.0) / a0;
        }

        {
            // Same scheme with pi times about 38 Hz. The numerator 1, -2, 1 sums to zero, so DC is
            // removed completely.
            const auto K = std::tan (119.8061151453059 / fs);
            const auto a0 = K * K + 1.9986927057725021 * K + 1.0;
            highPass.b0 = 1.0 / a0;
            highPass.b1 = -2.0 / a0;
            highPass.b2 = 1.0 / a0;
            highPass.a1 = 2.0 * (K * K - 1.0) / a0;
            highPass.a2 = (K * K - 1.9986927057725021 * K + 1.0) / a0;
        }

        shelf.s1 = shelf.s2 = highPass.s1 = highPass.s2 = 0.0;
    }

    bool allFinite (float a, float b, float c, float d, float e, float f) noexcept
    {
        // One NaN or infinity would stay in the recursive filters and running sums, so callers
        // silence the whole sample if a single value is bad.
        return std::isfinite (a) && std::isfinite (b) && std::isfinite (c) && std::isfinite (d) && std::isfinite (e) && std::isfinite (f);
    }
}

//==============================================================================
void AutoGainAnalyzer::prepare (double rate) noexcept
{
    reset();
    // The floor keeps both tangent arguments well below pi/2: 5284 / 8000 is about 0.66.
    sampleRate = std::max (rate, 8000.0);
    // At 48 kHz the block is 960 samples and the dry hold 24000.
    weightedBlockLength = std::max ((int32_t) std::round (0.02 * sampleRate), 1);
    dryHoldLength = std::max ((int32_t) std::round (0.5 * sampleRate), 1);

    for (auto& signal : weightingFilters)
        designKWeighting (sampleRate, signal[0], signal[1]);

    appliedGainCoefficient = (float) (1.0 - std::exp (-40.0 / sampleRate));
    reset();
}

void AutoGainAnalyzer::reset() noexcept
{
    plainSums = fastRecord = slowRecord = EnergyRecord {};
    plainCount = 0;
    clearMeasurements();
    active = initialised = false;
    outputGain = 1.0f;
    outputGainDb = 0.0f;
    activity = 0.0f;
    gainDb = 0.0f;
    gain = 1.0f;
    appliedGain = 1.0f;
    signalTime = silenceTime = 0.0f;
    inputSmoothed = 0.0;
    transientHold = transientAmount = 0.0f;
    // Has to follow the zeroing of gainDb, which resetBlockState copies into lockedGainDb.
    resetBlockState();
}

void AutoGainAnalyzer::clearMeasurements() noexcept
{
    for (auto& signal : weightingFilters)
        for (auto& section : signal)
            section.s1 = section.s2 = 0.0;

    for (auto& entry : weightedHistory)
        entry = EnergyRecord {};

    weightedRecord = weightedHistorySum = weightedSums = EnergyRecord {};
    weightedHistoryWrite = weightedHistoryCount = 0;
    weightedCount = 0;
    // A zero countdown matches the dry filters just cleared: accumulateWetOnly may skip them from
    // here on.
    dryHoldCountdown = 0;
    weightedInitialised = false;
}

void AutoGainAnalyzer::resetBlockState() noexcept
{
    elapsed = quietTime = changeAmount = thresholdShiftDb = changeDepthB = changeDepthA = 0.0f;
    earlyWeight = 1.0f;
    locked = false;
    lockedGainDb = gainDb;
    weightedLongTerm = plainLongTerm = EnergyRecord {};
    weightedLongTermTime = plainLongTermTime = 0.0;
    lockConfirmed = false;
    errorTime = overshoot = lockMoveTime = 0.0f;
    lockDirection = errorDirection = 0;
}

void AutoGainAnalyzer::setGainDb (float newGainDb, bool immediate) noexcept
{
    if (! std::isfinite (newGainDb) || (! immediate && newGainDb == outputGainDb))
        return;

    outputGain = std::pow (10.0f, newGainDb / 20.0f);
    outputGainDb = newGainDb;

    // Jumps to the output gain alone; advanceAppliedGain then glides to the target that includes
    // the make-up gain.
    if (immediate)
        appliedGain = outputGain;
}

void AutoGainAnalyzer::setActive (bool on) noexcept
{
    // Repeating the current state must not throw away the measurements, so only a real change gets
    // past here.
    if (on == active)
        return;

    active = on;
    clearMeasurements();
    resetBlockState();
}

float AutoGainAnalyzer::changeWeightA() const noexcept
{
    const auto te = std::max (elapsed - quietTime, 0.0f);
    const auto c = std::clamp (10.0f * quietTime, 0.0f, 1.0f);
    // Full depth until te = 0.18 s, then a fade. With quietTime 0 the fade spans 0.26 s and ends
    // at 0.44 s; from 0.1 s of quiet on it spans 0.32 s.
    return (1.0f - smoothStep ((te - 0.18f) / ((0.18f - 0.12f * c) * c * c + 0.26f))) * changeDepthA;
}

float AutoGainAnalyzer::changeWeightB() const noexcept
{
    const auto te = std::max (elapsed - quietTime, 0.0f);
    const auto c = std::clamp (10.0f * quietTime, 0.0f, 1.0f);
    // Like changeWeightA, but starting at 0.25 s and lasting 0.25 to 0.31 s.
    return (1.0f - smoothStep ((te - 0.25f) / ((0.18f - 0.12f * c) * c * c + 0.25f))) * changeDepthB;
}

void AutoGainAnalyzer::noteParameterChange (float change, float thresholdChangeDb, bool jump, bool rangeMoved) noexcept
{
    auto a = std::clamp (change, 0.0f, 1.0f);

    // A jump counts as at least 0.2, the cap of changeAmount; a pure range move still registers as
    // a tiny change.
    if (jump)
        a = std::max (a, 0.2f);
    else if (a <= 0.0f)
        a = rangeMoved ? 0.005f : 0.0f;

    // What remains of earlier changes is read before resetBlockState zeroes elapsed and both
    // amounts. An amount of 0.1 after 0.2 s has decayed to about 0.037, and a new change of 0.05
    // makes it 0.087.
    const auto decayed = std::exp (-5.0f * elapsed) * changeAmount;
    // Only positive threshold changes add to the shift, and the total stops at 30 dB.
    const auto shift = std::min (std::exp (-4.5454545f * elapsed) * thresholdShiftDb + std::clamp (thresholdChangeDb, 0.0f, 60.0f), 30.0f);

    resetBlockState();
    thresholdShiftDb = shift;
    changeDepthB = smoothStep ((shift - 3.0f) / 21.0f);

    if (a > 0.0f)
    {
        changeAmount = std::min (decayed + a, 0.2f);
        // The smoothStep argument reaches 1 at a changeAmount of 0.16, and at 0.08 for
        // earlyWeight; a large threshold shift can raise either value through changeDepthB.
        changeDepthA = std::max (changeDepthB, 0.12f + 0.88f * smoothStep (6.25f * changeAmount));
        earlyWeight = std::max (changeDepthB, 0.85f + 0.15f * smoothStep (12.5f * changeAmount));
    }
}

float AutoGainAnalyzer::getAppliedMakeUpDb() const noexcept
{
    // The two floors prevent a division by zero and limit the result to -80 dB at the bottom.
    return 20.0f * std::log10 (std::max (appliedGain / std::max (outputGain, 1.0e-12f), 1.0e-4f));
}

//==============================================================================
void AutoGainAnalyzer::accumulate (float inL, float inR, float dL, float dR, float wL, float wR) noexcept
{
    if (! allFinite (inL, inR, dL, dR, wL, wR))
        inL = inR = dL = dR = wL = wR = 0.0f;

    const double il = inL, ir = inR, dl = dL, dr = dR, wl = wL, wr = wR;

    ++plainCount;
    plainSums.input += il * il + ir * ir;
    plainSums.dry += dl * dl + dr * dr;
    plainSums.wet += wl * wl + wr * wr;
    // With the cross term, the energy of dry + g x wet follows for any gain g as dry + 2g x cross
    // + g² x wet, without another pass over the samples.
    plainSums.cross += dl * wl + dr * wr;
    plainSums.replaced += (il - dl) * (il - dl) + (ir - dr) * (ir - dr);

    if (! active)
        return;

    const auto dryIsSilent = dL == 0.0f && dR == 0.0f;

    if (! dryIsSilent)
        dryHoldCountdown = dryHoldLength;

    accumulateWeighted (il, ir, dl, dr, wl, wr, true);

    // Once the dry part has been zero for the whole hold, its filter tails are cut to exact zero.
    // The decrement comes after the filtering, so the last hold sample is still weighted.
    if (dryIsSilent && dryHoldCountdown > 0 && --dryHoldCountdown == 0)
        for (const auto signal : { dryLeft, dryRight })
            for (auto& section : weightingFilters[signal])
                section.s1 = section.s2 = 0.0;

    updateWeightedBlock();
}

void AutoGainAnalyzer::accumulateWetOnly (float inL, float inR, float wL, float wR) noexcept
{
    if (! allFinite (inL, inR, wL, wR, 0.0f, 0.0f))
        inL = inR = wL = wR = 0.0f;

    const double il = inL, ir = inR, wl = wL, wr = wR;

    ++plainCount;
    plainSums.input += il * il + ir * ir;
    plainSums.wet += wl * wl + wr * wr;
    // With a zero dry part, input minus dry is the input itself.
    plainSums.replaced += il * il + ir * ir;

    if (! active)
        return;

    // Silent dry sections with cleared state stay silent: they only run until the hold ends.
    accumulateWeighted (il, ir, 0.0, 0.0, wl, wr, dryHoldCountdown > 0);

    // Continues the countdown that accumulate started, so switching between the two calls during a
    // hold keeps its length.
    if (dryHoldCountdown > 0 && --dryHoldCountdown == 0)
        for (const auto signal : { dryLeft, dryRight })
            for (auto& section : weightingFilters[signal])
                section.s1 = section.s2 = 0.0;

    updateWeightedBlock();
}

void AutoGainAnalyzer::accumulateWeighted (double il, double ir, double dl, double dr, double wl, double wr, bool runDry) noexcept
{
    auto weigh = [this] (Signal signal, double x)
    {
        return weightingFilters[signal][1].process (weightingFilters[signal][0].process (x));
    };

    il = weigh (inputLeft, il);
    ir = weigh (inputRight, ir);

    // Skipping is exact only because dl and dr are zero and the dry states are cleared; the
    // filters would return zero anyway.
    if (runDry)
    {
        dl = weigh (dryLeft, dl);
        dr = weigh (dryRight, dr);
    }

    wl = weigh (wetLeft, wl);
    wr = weigh (wetRight, wr);

    weightedSums.input += il * il + ir * ir;
    weightedSums.dry += dl * dl + dr * dr;
    weightedSums.wet += wl * wl + wr * wr;
    weightedSums.cross += dl * wl + dr * wr;
    weightedSums.replaced += (il - dl) * (il - dl) + (ir - dr) * (ir - dr);
    ++weightedCount;
}

void AutoGainAnalyzer::updateWeightedBlock() noexcept
{
    if (weightedCount < weightedBlockLength)
        return;

    // The sums cover two channels, hence 0.5: 960 samples hold 1920 values.
    const auto mean = weightedSums.scaled (0.5 / weightedCount);

    // The first 0.25 s after a block-state reset stay out of the long-term average, so the
    // transition does not colour it.
    if (elapsed >= 0.25f)
        EnergyRecord::accumulateAverage (weightedLongTerm, weightedLongTermTime, mean, 0.02);

    // The 3 s history of block means and its running sum.
    auto& slot = weightedHistory[weightedHistoryWrite];

    // When the ring is full, the write slot holds the oldest mean, which must leave the sum before
    // it is overwritten.
    if (weightedHistoryCount == historyLength)
        weightedHistorySum.subtract (slot);
    else
        ++weightedHistoryCount;

    slot = mean;
    weightedHistorySum.add (mean);
    weightedHistoryWrite = (weightedHistoryWrite + 1) % historyLength;

    if (! weightedInitialised)
    {
        // The record starts only from a block above about -64 dB mean square, so silence cannot
        // seed it.
        if (mean.input > 4.0e-7)
        {
            weightedRecord = mean;
            weightedInitialised = true;
        }
    }
    else
    {
        const auto n = weightedHistoryCount;
        double c;

        if (n <= 5)
        {
            // If the first block seeded the record, steps of 1/2, 1/3 up to 1/5 make it the plain
            // average of the blocks so far.
            c = 1.0 / (double) n;
        }
        else
        {
            const auto w = smoothStep (std::max (elapsed - quietTime, 0.0f) / 1.4f);
            const auto v = 1.0f - transientAmount;
            const auto A = changeWeightA(), B = changeWeightB();
            const auto I = std::max (A, B) * v;
            // Time constant in seconds. With w = 1 and no change it is 0.48, giving c of about
            // 0.04 per block; with w = 0 and A = B = v = 1 it falls to about 0.019, giving c of
            // about 0.65. A transient lowers v and so weakens the speed-up.
            const auto tau = std::max ((0.17f + 0.31f * w - 0.125f * A * v) * (1.0f - 0.22f * I) * (1.0f - 0.45f * B * v), 0.012f);
            c = 1.0 - std::exp (-0.02 / tau);
        }

        weightedRecord.moveToward (mean, c);
    }

    weightedSums = EnergyRecord {};
    weightedCount = 0;
}
