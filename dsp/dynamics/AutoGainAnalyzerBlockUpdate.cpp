// AutoGainAnalyzer::updateBlock: the 256-sample gain control, in stages: the block's means,
// the transient detector, the fast and slow records, the timers, the silence hold, the
// fallbacks, the estimates, the lock, the overshoot guard and the move of the gain.
//
// Long after a change and with a small error the gain moves with a time constant of about
// 0.95 s at 1.3 dB/s (2 s and 0.85 dB/s once settled); an error that keeps its sign for more
// than 0.3 s speeds it up with its size; early after a parameter change downward
// corrections are fast while upward ones stay slow and close to the fast estimate; large
// transients slow everything down. With time the slow record takes over (up to 85 %), the
// 3 s K-weighted history from 3.25 s, and finally the lock onto the long-term estimate.

#include "AutoGainAnalyzer.h"

#include <algorithm>
#include <cmath>

namespace
{
    float clamp01 (float x) noexcept { return std::clamp (x, 0.0f, 1.0f); }
    float dbToGain (float db) noexcept { return std::pow (10.0f, db / 20.0f); }
}

/** What the stages of one update share: the block's means and length, the timers read at
    entry and, once known, the estimates. */
struct AutoGainAnalyzer::UpdateStep
{
    EnergyRecord block;
    float dt = 0.0f;
    // Values as they stand at entry, before this block's stages change them; teNow and elapsedNow
    // are read after the timers have advanced. Both te values are the time since the change less
    // quietTime.
    float te = 0.0f, wA = 0.0f, wB = 0.0f, tr0 = 0.0f, elapsedAtEntry = 0.0f;
    float teNow = 0.0f, elapsedNow = 0.0f;

    // Estimates.
    float H = 0.0f, Kw = 0.0f, Kh = 0.0f, Ks = 0.0f, El = 0.0f, L = 0.0f;
    // Gates for the slower records: a record that has not filled, or is not valid, falls back to
    // the estimate before it in computeEstimates.
    bool weightedInUse = false, historyCounts = false, longTermCounts = false, lockMayStart = false;
    EnergyRecord history;
};

void AutoGainAnalyzer::updateBlock() noexcept
{
    // An empty block would divide by zero in takeBlockMeans.
    if (plainCount == 0)
        return;

    // The order matters: the transient detector must compare the block with the fast record before
    // the block enters it, and the timers advance before the silence return, so elapsed goes on
    // counting through pauses.
    UpdateStep step;
    takeBlockMeans (step);
    followTransients (step);
    updatePlainRecords (step);
    advanceBlockTimers (step);

    if (holdsInSilence (step))
        return;

    // Read again because advanceBlockTimers has moved elapsed and perhaps quietTime. In a quiet
    // block both grow by dt, so this time stands still until quietTime reaches its 1 s limit.
    step.teNow = std::max (elapsed - quietTime, 0.0f);
    step.elapsedNow = elapsed;

    // Also fills step.H, which the estimates, the guard and the target start from.
    if (followsFallback (step))
        return;

    computeEstimates (step);
    // The lock replaces step.L, so the guard must come after it to have the last word on the
    // target.
    runLock (step);
    const auto guardFired = runOvershootGuard (step);
    moveGainToward (step, guardFired);
}

void AutoGainAnalyzer::takeBlockMeans (UpdateStep& step) noexcept
{
    // Block intake.
    step.block = plainSums.scaled (0.5 / plainCount);
    // Taken from the real sample count: 256 samples at 48 kHz give about 5.3 ms. The factor 0.5
    // above averages the two channels, as the sums hold left plus right.
    step.dt = (float) (plainCount / sampleRate);
    plainSums = EnergyRecord {};
    plainCount = 0;

    step.te = std::max (elapsed - quietTime, 0.0f);
    step.wA = changeWeightA();
    step.wB = changeWeightB();
    // Kept from the previous block; followTransients changes transientAmount before
    // updatePlainRecords uses this value.
    step.tr0 = transientAmount;
    step.elapsedAtEntry = elapsed;
}

void AutoGainAnalyzer::followTransients (const UpdateStep& step) noexcept
{
    const auto& block = step.block;
    const auto dt = step.dt;

    // Input smoothed over 10 ms.
    if (initialised && signalTime >= 0.06f)
        inputSmoothed += (block.input - inputSmoothed) * (1.0 - std::exp (-100.0 * dt));
    else
        inputSmoothed = block.input;

    // Transients: the smoothed input four times above the fast record.
    const auto reference = (quietTime > 0.0f && step.te < 0.65f && ! locked)
                         ? std::max (fastRecord.input, 0.5 * slowRecord.input)
                         : fastRecord.input;
    float drive;

    // Energies are compared, so a factor of four is about 6 dB. The floor of 4.0e-7, about -64 dB,
    // keeps a start out of near-silence from counting as a transient.
    if (active && initialised && signalTime >= 0.06f && reference > 4.0e-7 && inputSmoothed > 4.0 * reference)
    {
        transientHold = 0.09f;
        drive = 1.0f;
    }
    else
    {
        // The drive stays at 1 until 90 ms have passed without a new detection.
        transientHold = std::max (transientHold - dt, 0.0f);
        drive = (active && transientHold > 0.0f) ? 1.0f : 0.0f;
    }

    // Rises with a time constant of 8 ms and falls with 160 ms, so the slowing of the gain
    // outlasts the transient.
    const auto transientRate = drive > transientAmount ? 125.0f : 6.25f;
    transientAmount += (drive - transientAmount) * (1.0f - std::exp (-transientRate * dt));
}

void AutoGainAnalyzer::updatePlainRecords (const UpdateStep& step) noexcept
{
    // Fast and slow records.
    const auto& block = step.block;
    const auto dt = step.dt;

    if (! initialised)
    {
        if (block.input > 4.0e-7)
        {
            // The first block above the floor is copied whole, so the records do not have to climb
            // from zero.
            fastRecord = slowRecord = block;
            initialised = true;
        }

        return;
    }

    double cF, cS;

    if (block.input > 4.0e-7 && signalTime < 0.06f)
    {
        // A running mean over the first 60 ms: with one block already counted in signalTime the
        // next weighs 1/2, then 1/3. signalTime advances later, in holdsInSilence, so here it
        // still excludes this block.
        cF = cS = dt / (dt + signalTime);
    }
    else
    {
        cS = 1.0 - std::exp (-dt / 1.2);
        auto tauF = 0.45f;

        if (active)
        {
            const auto wA = step.wA, wB = step.wB, tr0 = step.tr0;
            const auto i0 = std::max (wA, wB) * (1.0f - tr0);
            // Without change weights this goes from 0.12 s at te = 0.35 to 0.44 s at te = 1.4.
            // With wA = 1, wB = 0 and no transient, an early block gets 0.03 * 0.75 = 0.0225 s. A
            // full transient cancels both weights, leaving 0.12 s, so the peak does not take over
            // the fast record.
            tauF = std::max ((0.12f + 0.32f * smoothStep ((step.te - 0.35f) / 1.05f) - 0.09f * wA * (1.0f - tr0))
                                 * (1.0f - 0.25f * i0) * (1.0f - 0.6f * wB * (1.0f - tr0)),
                             0.008f);
        }

        cF = 1.0 - std::exp (-dt / tauF);
    }

    fastRecord.moveToward (block, cF);
    slowRecord.moveToward (block, cS);
}

void AutoGainAnalyzer::advanceBlockTimers (const UpdateStep& step) noexcept
{
    const auto& block = step.block;
    const auto dt = step.dt;

    // Near-silence right after a change stretches the change weights.
    if (active && ! locked && changeDepthA > 0.0f && step.te < 0.65f
        && block.input <= std::max (0.015 * slowRecord.input, 4.0e-7))
        quietTime = std::min (quietTime + dt, 1.0f);

    // Uses the time at entry, so a block that crosses the 0.25 s mark stays out of the long-term
    // average.
    if (active && step.elapsedAtEntry >= 0.25f)
        EnergyRecord::accumulateAverage (plainLongTerm, plainLongTermTime, block, dt);

    elapsed = std::min (elapsed + dt, 100.0f);
}

bool AutoGainAnalyzer::holdsInSilence (const UpdateStep& step) noexcept
{
    const auto dt = step.dt;

    // Silence holds the gain.
    if (step.block.input <= 4.0e-7)
    {
        silenceTime = std::min (silenceTime + dt, 10.0f);
        activity *= std::exp (-dt / 0.15f);
        return true;
    }

    // silenceTime still holds the length of the pause just ended, so it must be tested before the
    // reset below. After a long pause, overshoot gathered before it no longer counts.
    if (silenceTime > 0.6f)
        overshoot = 0.0f;

    silenceTime = 0.0f;
    signalTime = std::min (signalTime + dt, 10.0f);

    // The gain also stays put until 60 ms of signal have been gathered. A pause does not reset
    // signalTime here, so the wait is not repeated after it.
    return ! (initialised && signalTime >= 0.06f);
}

bool AutoGainAnalyzer::followsFallback (UpdateStep& step) noexcept
{
    const auto dt = step.dt;

    // Fallbacks.
    if (! fastRecord.isValid() && ! locked)
    {
        // replaced is the energy of input minus dry. Below 0.1 % of the input, about -30 dB,
        // almost nothing was replaced and the gain returns to 0 dB; otherwise it is held.
        if (fastRecord.replaced < 0.001 * fastRecord.input)
        {
            gainDb = slewToward (gainDb, 0.0f, dt, 0.25f, 18.0f);
            gain = dbToGain (gainDb);
        }

        activity = 0.0f;
        return true;
    }

    step.H = matchingGainDb (fastRecord, gainDb);

    if (! active)
    {
        // While inactive the gain follows the fast estimate directly, without lock, guard or
        // weighted records.
        gainDb = slewToward (gainDb, step.H, dt, 0.35f, 18.0f);
        gain = dbToGain (gainDb);
        activity = 0.0f;
        return true;
    }

    return false;
}

void AutoGainAnalyzer::computeEstimates (UpdateStep& step) const noexcept
{
    // Estimates.
    const auto H = step.H;
    const auto teNow = step.teNow;
    step.weightedInUse = weightedInitialised && weightedRecord.isValid() && weightedHistoryCount >= 3;
    step.Kw = step.weightedInUse ? matchingGainDb (weightedRecord, H) : H;
    // Moves from the plain to the weighted estimate between te = 0.06 and 0.3 s; at 0.18 s they
    // count half each.
    const auto p = step.weightedInUse ? smoothStep ((teNow - 0.06f) / 0.24f) : 0.0f;
    const auto E1 = H + (step.Kw - H) * p;

    auto& history = step.history;
    history = EnergyRecord {};
    if (weightedHistoryCount > 0)
        history = weightedHistorySum.scaled (1.0 / (double) weightedHistoryCount);

    // A partly filled history is not used, as its mean would cover less than the full span.
    step.historyCounts = weightedHistoryCount == historyLength && history.isValid();
    const auto Eh = step.historyCounts ? matchingGainDb (history, E1) : E1;
    // Uses elapsed rather than te, so quiet time counts here; the history has taken over fully at
    // 3.9 s.
    const auto n = step.historyCounts ? smoothStep ((step.elapsedNow - 3.25f) / 0.65f) : 0.0f;

    const auto Es = matchingGainDb (slowRecord, H);
    const auto j = 0.85f * smoothStep ((teNow - 0.7f) / 2.55f);
    // The energies are mixed in the same proportion j as the estimates, so the limit applies to
    // the signal that the mixed gain describes.
    auto blend = fastRecord;
    blend.moveToward (slowRecord, j);
    const auto K = limitMatchingGainDb (E1 + (Es - E1) * j, blend);
    step.Kh = step.historyCounts ? limitMatchingGainDb (Eh, history) : K;
    step.Ks = limitMatchingGainDb (Es, slowRecord);
    step.L = K + (step.Kh - K) * n;

    step.longTermCounts = weightedLongTermTime >= 0.75 && weightedLongTerm.isValid()
                       && plainLongTermTime >= 0.75 && plainLongTerm.isValid();
    step.El = step.Kh;

    if (step.longTermCounts)
    {
        step.El = limitMatchingGainDb (matchingGainDb (weightedLongTerm, step.Kh), weightedLongTerm);
        step.Ks = limitMatchingGainDb (matchingGainDb (plainLongTerm, step.Ks), plainLongTerm);
    }

    // The lock starts once the history and the long-term averages count.
    step.lockMayStart = step.historyCounts && n >= 0.999f && step.longTermCounts;
}

void AutoGainAnalyzer::runLock (UpdateStep& step) noexcept
{
    // Lock.
    const auto El = step.El;
    auto lockRuns = false;
    auto f = 0.0f, d = 0.0f;
    // When already locked, missing long-term averages freeze the lock: El is then just Kh, too
    // short-lived to move it.
    auto directionAllowed = true;

    if (locked)
    {
        f = lockedGainDb;
        d = El - f;
        lockRuns = true;
        directionAllowed = step.longTermCounts;
    }
    else if (step.lockMayStart)
    {
        locked = true;
        lockedGainDb = El;
        lockConfirmed = false;
        lockMoveTime = 0.0f;
        lockDirection = 0;
        // d stays 0 in the block that starts the lock, so the locked gain begins exactly at El.
        f = El;
        lockRuns = true;
    }

    if (! lockRuns)
        return;

    auto direction = 0;

    if (directionAllowed)
    {
        // Hysteresis: a 0.6 dB difference starts the 3 s count, and once confirmed the lock keeps
        // moving until the difference is within 0.16 dB.
        const auto threshold = lockConfirmed ? 0.16f : 0.55f;
        direction = d > threshold ? 1 : (d < -threshold ? -1 : 0);

        // A rise needs support from the unweighted estimate, at most 3 dB below the lock, or from
        // the history, at least 0.55 dB above it.
        if (direction == 1 && ! (step.Ks >= f - 3.0f || step.Kh >= f + 0.55f))
            direction = 0;
    }

    // A change of direction, or a return to zero, starts the 3 s count again.
    if (direction != lockDirection)
    {
        lockDirection = direction;
        lockMoveTime = 0.0f;
        lockConfirmed = false;
    }

    if (direction != 0)
    {
        lockMoveTime = std::min (lockMoveTime + step.dt, 5.0f);

        if (lockMoveTime >= 3.0f)
            lockConfirmed = true;

        if (lockConfirmed)
        {
            // From 1 to 6 dB of difference the time constant falls from 5 to 2.8 s and the limit
            // rises from 0.12 to 0.65 dB/s.
            const auto u = smoothStep ((std::abs (d) - 1.0f) * 0.2f);
            lockedGainDb = slewToward (f, El, step.dt, 5.0f - 2.2f * u, 0.12f + 0.53f * u);
        }
    }
    else
    {
        lockConfirmed = false;
        lockMoveTime = 0.0f;
    }

    step.L = lockedGainDb;
}

bool AutoGainAnalyzer::runOvershootGuard (UpdateStep& step) noexcept
{
    // Overshoot guard: the output more than 5 dB above the input for too long.
    const auto g = dbToGain (gainDb);
    auto tooLoud = [g] (const EnergyRecord& r)
    {
        // Energy of dry plus g times wet, expanded, so no samples are needed; 3.162 is 5 dB as an
        // energy ratio.
        return r.isValid() && 2.0 * g * r.cross + r.dry + (double) g * g * r.wet > 3.16227766017 * r.input;
    };

    const auto evidence = ! locked ? tooLoud (fastRecord)
                                   : (step.historyCounts && step.longTermCounts && tooLoud (step.history) && tooLoud (slowRecord)
                                      && tooLoud (weightedLongTerm));
    // Falls twice as fast as it rises: 0.1 s of evidence is gone after 0.05 s without it. The
    // limit of 2 bounds how long the guard stays on afterwards, to about 0.4 s when locked.
    overshoot = std::clamp (overshoot + (evidence ? 1.0f : -2.0f) * step.dt, 0.0f, 2.0f);
    const auto guardFired = locked ? overshoot > 1.2f : overshoot > 0.22f;

    if (guardFired)
    {
        if (! locked)
        {
            step.L = std::min (step.L, step.H + 1.0f);
        }
        else if (step.historyCounts)
        {
            // Can lower the lock but not raise it, and restarts the confirmation from the new
            // value.
            lockedGainDb = std::min (lockedGainDb, step.El);
            lockConfirmed = false;
            lockMoveTime = 0.0f;
            lockDirection = 0;
            step.L = lockedGainDb;
        }
    }

    return guardFired;
}

void AutoGainAnalyzer::moveGainToward (const UpdateStep& step, bool guardFired) noexcept
{
    const auto dt = step.dt, teNow = step.teNow, elapsedNow = step.elapsedNow;
    const auto wA = step.wA, wB = step.wB;

    // Target, held early after a change to just above the fast estimate when it rises.
    auto T = std::clamp (step.L, -70.0f, 70.0f);
    const auto Q = (1.0f - smoothStep ((teNow - 0.65f) / 0.85f)) * earlyWeight;
    auto aj = 0.0f;

    if (! locked && Q > 0.0f && T > gainDb)
    {
        auto R = limitMatchingGainDb (step.H, fastRecord);

        if (step.weightedInUse)
        {
            const auto V = limitMatchingGainDb (step.Kw, weightedRecord);
            const auto x = clamp01 ((std::abs (R - V) - 1.0f) / 3.0f);
            R = std::min (R, V);
            // Nears 1 when both estimates agree within 1 dB and lie well above the gain. With R =
            // 6, V = 8.5 and the gain at 0 dB, x is 0.5 and aj is 0.5.
            aj = (1.0f - smoothStep (x)) * smoothStep ((R - gainDb - 0.35f) / 2.65f);
        }

        // The inner maximum keeps a low fast estimate from turning a rise into a fall. With T = 8,
        // R = 4, the gain at 2 dB and Q = 0.5, the target becomes 8 - 3.65 * 0.5 = 6.175 dB.
        T += (std::min (T, std::max (R + 0.35f, gainDb)) - T) * Q;
    }

    // Error and how long it kept its sign.
    const auto err = T - gainDb;
    const auto direction = err > 0.22f ? 1 : (err < -0.22f ? -1 : 0);

    if (direction != errorDirection)
    {
        errorDirection = direction;
        errorTime = 0.0f;
    }

    auto ai = 0.0f;

    if (direction != 0)
    {
        errorTime = std::min (errorTime + dt, 2.0f);
        // After 0.3 s with one sign, urgency grows from 0 at 0.45 dB of error to 1 at 2.45 dB.
        ai = errorTime > 0.3f ? smoothStep ((std::abs (err) - 0.45f) / 2.0f) : 0.0f;
    }
    else
    {
        errorTime = 0.0f;
    }

    auto activityTarget = 0.0f;
    const auto deadBand = locked ? 0.075f : 0.16f - 0.125f * Q;

    if (std::abs (err) > deadBand)
    {
        // up also requires no lock and switches the early upward handling; s is the sign alone and
        // picks the constants.
        const auto up = err > 0.0f && ! locked;
        const auto s = err >= 0.0f;
        const auto anyDepth = changeDepthA > 0.0f || changeDepthB > 0.0f;

        const auto k = std::max ((locked ? 0.65f : 0.4f) * ai, Q);
        const auto bD = smoothStep ((errorTime - 0.02f) / 0.055f) * aj;
        const auto X = std::max ({ 0.35f * Q, wA, wB });
        const auto gX = up ? bD * X : 0.0f;
        // Slows early rises, less so the more bD confirms them.
        const auto m = up ? (1.0f - bD) * Q : 0.0f;
        const auto l = anyDepth ? (1.0f - smoothStep ((teNow - 0.1f) / 0.14f)) * X : 0.0f;
        const auto w = 1.0f - smoothStep ((elapsedNow - 0.2f) * 4.0f);
        const auto ad = 1.0f + 0.65f * l + ((up && anyDepth) ? (6.0f + 3.9f * l) * w * bD : 0.0f);

        const auto c1 = s ? 0.075f : 0.056f, c2 = s ? 0.03f : 0.022f, c3 = s ? 0.105f : 0.1f;
        // With k, Q and the weights at 0 and ad = 1 this is 0.95 s; a rise with k = Q = 1 and the
        // rest unchanged gets 0.105 - 0.03 = 0.075 s.
        const auto tau0 = ((c3 - 0.95f) * k + 0.95f - c2 * Q - c1 * wA) * (1.0f - 0.52f * gX) * (1.0f - 0.4f * wB) / ad;
        const auto cap = (((s ? 22.0f : 27.0f) - 1.3f) * k + 1.3f + (s ? 7.0f : 6.0f) * Q + (s ? 61.0f : 67.0f) * wA
                          + (s ? 35.0f : 45.0f) * wB + 90.0f * gX) * ad;
        const auto rate0 = std::min (((s ? 28.0f : 34.0f) + 8.0f * Q + 65.0f * wA + 45.0f * wB + 90.0f * gX) * ad, cap);
        const auto v = locked ? 0.0f : transientAmount;
        // m pulls the rate towards at most 14 dB/s, then v towards 2.5 up or 4 down, so a
        // transient outweighs any early speed-up.
        const auto rate1 = rate0 + (std::min (rate0, 14.0f) - rate0) * m;
        const auto rate2 = rate1 + (std::min (rate1, s ? 2.5f : 4.0f) - rate1) * v;

        float tau, rate;

        if (guardFired && err < 0.0f)
        {
            // A firing guard overrides the slowing by m and v: at most 0.12 s and at least 18 dB/s
            // downward.
            tau = std::clamp (tau0, 0.012f, 0.12f);
            rate = std::max (rate2, 18.0f);
        }
        else
        {
            const auto tau1 = tau0 + (std::max (tau0, 0.14f) - tau0) * m;
            const auto tau2 = tau1 + (std::max (tau1, 0.55f) - tau1) * v;
            // Settling needs both time and a small error. Fully settled, 0.95 s becomes 0.95 * 2.1
            // = 2 s and 1.3 dB/s becomes 0.845; errors from 1.25 dB up cancel it.
            const auto xs = smoothStep ((teNow - 1.05f) / 1.4f) * (1.0f - smoothStep (std::abs (err) - 0.25f));
            tau = (1.0f + 1.1f * xs) * std::max (tau2, 0.012f);
            rate = (1.0f - 0.35f * xs) * rate2;
        }

        gainDb = std::clamp (slewToward (gainDb, T, dt, tau, rate), -70.0f, 70.0f);
        gain = dbToGain (gainDb);
        activityTarget = clamp01 (std::abs (err) / 2.0f);
    }

    // Runs inside the dead band too, where the target is 0, so activity fades over about 0.1 s
    // while the gain rests.
    activity += (activityTarget - activity) * (1.0f - std::exp (-10.0f * dt));
}
