#pragma once

#include <algorithm>
#include <cmath>

/*  The level and gain-reduction detectors of the five compressor styles.

    Level detectors (Clean, Warm, Fat) follow the envelope before the gain curve; the
    gain-reduction detectors (Punch, Vintage) shape the gain reduction after it. Every
    detector except Clean runs in double precision at the detector rate
    N = max (sample rate, 8000) Hz and carries a style weight that ramps from 0 to 1 in
    0.075 N samples while its style is active (styleActive), and back while it is not;
    the compressor blends the styles' gain reductions by these weights during a change.

    One-pole coefficients: t ms is 1 - exp (-(1000 / t) / N), f Hz is 1 - exp (-2 pi f / N).
    setTimes limits the attack time to 0.02 .. 100 ms and the release time to 1 .. 2000 ms
    (Clean only floors both at 1e-4 ms); an attack coefficient of t ms reaches 90 % of a
    step after t ms (1 - exp (-ln 10 * 1000 / (t N))), a release coefficient one time
    constant (1 - exp (-1000 / (t N))). A setTimes call with the times of the previous
    call changes nothing; prepare sets the remembered times to -1.

    States flush to exactly zero in silence (Clean below 1e-8, Punch and Vintage below
    1e-15, Warm and Fat below 1e-20), so silence leaves no denormal values.

    Plain values owned by a CompressorChannel; audio thread only, nothing allocates.
*/

/** The Clean style's level detector: a peak follower with a two-stage smoothed release,
    in single precision. */
struct CleanDetector
{
    double sampleRate = 44100.0;       ///< max (sample rate, 1) in Hz
    float attackCoefficient = 0.0f;    ///< 0.1^(1 / attack samples)
    float releaseCoefficient = 0.0f;   ///< 0.5^(1 / release samples)
    float smoothingCoefficient = 0.0f; ///< exp (-1 / smoothing samples), 1.5 .. 6 ms
    float peak = 0.0f;
    float level = 0.0f;                ///< the output
    float releaseStage = 0.0f;
    float releaseSmoothed = 0.0f;
    float previousInput = 0.0f;

    /** Sets the rate (at least 1 Hz) and clears the state; the coefficients stay. */
    void prepare (double newSampleRate) noexcept;

    /** Computes the three coefficients (in double, stored as floats) from times in ms. */
    void setTimes (float attackMs, float releaseMs) noexcept;

    /** Clears peak, level, both release stages and the previous input. */
    void reset() noexcept;

    /** One sample of the envelope (its magnitude is used); returns the level. */
    float process (float x) noexcept;

    bool operator== (const CleanDetector& other) const noexcept;
};

/** The Warm style's level detector: three attack/release stages whose release speeds up
    or slows down with the spectral tilt of the detector signal (three bands split at
    180 Hz and 1500 Hz), blended by the gain-reduction depth. */
struct WarmDetector
{
    double sampleRate = 48000.0;
    double weightIncrement = 1.0;
    double attack1 = 1.0, attack2 = 1.0;
    double release1 = 1.0, release2 = 1.0, release3 = 1.0;
    double depthRise = 1.0, depthFall = 1.0;              ///< 250 ms, 300 ms
    double lowSplit = 1.0, midSplit = 1.0;                ///< 180 Hz, 1500 Hz
    double bandPowerCoefficient = 1.0;                    ///< 45 ms
    double level = 0.0;                                   ///< the output
    double stage1 = 0.0, stage2 = 0.0, stage3 = 0.0;
    double depth = 0.0;                                   ///< 0 .. 1, moved by the Warm style step
    double styleWeight = 0.0;
    double lowState = 0.0, midState = 0.0;
    double lowPower = 0.0, midPower = 0.0, highPower = 0.0;
    double lastAttackMs = -1.0, lastReleaseMs = -1.0;
    bool styleActive = false;

    /** Rate N = max (sampleRate, 8000), fixed coefficients, cleared state and weight,
        inactive, remembered times -1, then setTimes (10, 50). */
    void prepare (double sampleRate) noexcept;
    void setTimes (double attackMs, double releaseMs) noexcept;

    /** Clears every state member from level to highPower (the weight included) and
        makes the detector inactive. */
    void reset() noexcept;

    /** One sample: e the envelope, v the detector sample. Returns the level. */
    double process (double envelope, double detectorSample) noexcept;

    /** The depth's one-pole move toward u (0 .. 1): depthRise when rising, else depthFall. */
    void updateDepth (double u) noexcept { depth += (u - depth) * (u > depth ? depthRise : depthFall); }
};

/** The Punch style's gain-reduction detector: a two-stage attack that lets transients
    through in proportion to a punch amount (from a fast/slow envelope ratio and the crest
    factor), and a release that gets faster with the low-frequency share of the signal. */
struct PunchDetector
{
    double sampleRate = 48000.0;
    double weightIncrement = 1.0;
    double lastAttackMs = -1.0, lastReleaseMs = -1.0;
    double fastEnvelopeCoefficient = 1.0, slowEnvelopeCoefficient = 1.0;   ///< 1.2 ms, 22 ms
    double peakReleaseCoefficient = 1.0, meanSquareCoefficient = 1.0;     ///< 18 ms, 32 ms
    double punchRise = 1.0, punchFall = 1.0;                              ///< 1 ms, 12 ms
    double lowSplit = 1.0;                                                ///< 160 Hz
    double bandPowerCoefficient = 1.0;                                    ///< 35 ms
    double attack1 = 1.0, attack2 = 1.0;
    double release1 = 1.0, release2 = 1.0;
    double releaseFloor1 = 1.0, releaseFloor2 = 1.0;                      ///< 7 ms, 14 ms
    double styleWeight = 0.0;
    double fastEnvelope = 0.0, slowEnvelope = 0.0;
    double peakHold = 0.0, meanSquare = 0.0;
    double punchAmount = 0.0;
    double lowState = 0.0, lowPower = 0.0, highPower = 0.0;
    double attackStage = 0.0;
    double level = 0.0;                                                   ///< shaped gain reduction, positive dB
    double releaseStage1 = 0.0, releaseStage2 = 0.0;
    bool styleActive = false;

    void prepare (double sampleRate) noexcept;
    void setTimes (double attackMs, double releaseMs) noexcept;

    /** Clears every state member (the weight included) and makes the detector inactive. */
    void reset() noexcept;

    /** One sample: G the gain reduction in positive dB, e the envelope, v the detector
        sample. Returns the shaped gain reduction in positive dB. */
    double process (double gainReductionDb, double envelope, double detectorSample) noexcept;
};

/** The Vintage style's gain-reduction detector: a ratio-dependent overshoot toward the
    target and a release whose speed depends on the depth of the reduction. */
struct VintageDetector
{
    double sampleRate = 48000.0;
    double weightIncrement = 1.0;
    double attackCoefficient = 1.0, releaseCoefficient = 1.0;
    double level = 0.0;                                                   ///< shaped gain reduction, positive dB
    double styleWeight = 0.0;
    double lastAttackMs = -1.0, lastReleaseMs = -1.0;
    bool styleActive = false;

    void prepare (double sampleRate) noexcept;
    void setTimes (double attackMs, double releaseMs) noexcept;

    /** Clears the weight and the level and makes the detector inactive. */
    void reset() noexcept;

    /** One sample: G the gain reduction in positive dB, s the slope (1 - 1/ratio), the
        ceiling in dB (140 without a limit). Returns the shaped gain reduction. */
    double process (double gainReductionDb, double slope, double ceilingDb) noexcept;
};

/** The Fat style's level detector: a two-stage attack and a two-speed release whose blend
    follows a program gate (slow release while the signal stays near its level). */
struct FatDetector
{
    double sampleRate = 48000.0;
    double attackCoefficient = 1.0;
    double release1 = 1.0, release2 = 1.0;
    double programRise = 1.0, programFall = 1.0;                          ///< 90 ms, 280 ms
    double weightIncrement = 1.0;
    double stage1 = 0.0;
    double level = 0.0;                                                   ///< the output
    double releaseState1 = 0.0, releaseState2 = 0.0;
    double program = 0.0;                                                 ///< 0 .. 1
    double styleWeight = 0.0;
    double lastAttackMs = -1.0, lastReleaseMs = -1.0;
    bool styleActive = false;

    void prepare (double sampleRate) noexcept;
    void setTimes (double attackMs, double releaseMs) noexcept;

    /** Clears stage1, the level, both release states, the program gate and the weight and
        makes the detector inactive. */
    void reset() noexcept;

    /** One sample of the envelope. Returns the level. */
    double process (double envelope) noexcept;
};

//==============================================================================
// The per-sample detector steps, defined here so that the compressor kernels inline them.

namespace style_detectors_detail
{
    inline double finiteOrZero (double x) noexcept { return std::isfinite (x) ? x : 0.0; }

    /** |e| limited to 16, 0 when not finite. */
    inline double envelopeInput (double e) noexcept { return std::isfinite (e) ? std::min (std::abs (e), 16.0) : 0.0; }

    /** v limited to -16 .. 16, 0 when not finite. */
    inline double detectorInput (double v) noexcept { return std::isfinite (v) ? std::clamp (v, -16.0, 16.0) : 0.0; }

    inline void rampWeight (double& weight, double increment, bool active) noexcept
    {
        weight = active ? std::min (weight + increment, 1.0) : std::max (weight - increment, 0.0);
    }

    inline float flushed (float x) noexcept { return (x > -1.0e-8f && x < 1.0e-8f) ? 0.0f : x; }
}

inline float CleanDetector::process (float x) noexcept
{
    x = std::abs (x);
    peak = std::max (releaseCoefficient * peak + (1.0f - releaseCoefficient) * x, x);

    if (x < level)
    {
        releaseStage = releaseCoefficient * releaseStage + (1.0f - releaseCoefficient) * x;
        releaseSmoothed = (1.0f - smoothingCoefficient) * releaseStage + smoothingCoefficient * releaseSmoothed;
        level = std::min (releaseSmoothed, level);
    }
    else if (x < previousInput)
    {
        releaseStage = releaseSmoothed = level;
    }
    else
    {
        level = std::min ((1.0f - attackCoefficient) * peak + attackCoefficient * level, x);
        releaseStage = releaseSmoothed = level;
    }

    previousInput = x;
    peak = style_detectors_detail::flushed (peak);
    releaseStage = style_detectors_detail::flushed (releaseStage);
    releaseSmoothed = style_detectors_detail::flushed (releaseSmoothed);
    level = style_detectors_detail::flushed (level);
    return level;
}

inline double WarmDetector::process (double envelope, double detectorSample) noexcept
{
    const auto a = style_detectors_detail::envelopeInput (envelope);
    const auto y = style_detectors_detail::detectorInput (detectorSample);
    style_detectors_detail::rampWeight (styleWeight, weightIncrement, styleActive);

    // Three bands and their powers: the tilt slows the release for bass-heavy material
    // and speeds it up for bright material.
    lowState += (y - lowState) * lowSplit;
    midState += (y - midState) * midSplit;
    const auto low = lowState;
    const auto mid = midState - lowState;
    const auto high = y - midState;
    lowPower += (low * low - lowPower) * bandPowerCoefficient;
    midPower += (mid * mid - midPower) * bandPowerCoefficient;
    highPower += (high * high - highPower) * bandPowerCoefficient;

    const auto power = lowPower + midPower + highPower;
    const auto tilt = power > 1.0e-10 ? std::clamp ((1.5 * lowPower + 1.1 * midPower + 0.8 * highPower) / power, 0.8, 1.5)
                                      : 1.0;

    stage1 += (a - stage1) * (a >= stage1 ? attack1 : std::min (release1 / tilt, 1.0));
    stage2 += (a - stage2) * (a >= stage2 ? attack2 : std::min (release2 / tilt, 1.0));
    stage3 += (a - stage3) * (a >= stage3 ? attack2 : std::min (release3 / tilt, 1.0));

    const auto attackBlend = 0.35 * stage1 + 0.325 * (stage2 + stage3);
    const auto q = 0.24 * depth;
    const auto releaseBlend = (0.76 - q) * stage1 + 0.16 * stage2 + (0.08 + q) * stage3;

    if (a >= level)
        level = std::min (std::max (level, attackBlend), a);
    else
        level = std::max (std::min (level, releaseBlend), a);

    if (level < 1.0e-20 && a < 1.0e-20)
    {
        stage1 = stage2 = stage3 = level = 0.0;
        return 0.0;
    }

    return level;
}

inline double PunchDetector::process (double gainReductionDb, double envelope, double detectorSample) noexcept
{
    const auto a = style_detectors_detail::envelopeInput (envelope);
    const auto y = style_detectors_detail::detectorInput (detectorSample);
    const auto reduction = std::isfinite (gainReductionDb) ? std::clamp (gainReductionDb, 0.0, 140.0) : 0.0;
    style_detectors_detail::rampWeight (styleWeight, weightIncrement, styleActive);

    // Transient measure: fast against slow envelope, weighted by the crest factor.
    fastEnvelope += (a - fastEnvelope) * fastEnvelopeCoefficient;
    slowEnvelope += (a - slowEnvelope) * slowEnvelopeCoefficient;
    const auto transient = (fastEnvelope - slowEnvelope) / (slowEnvelope + 0.045);

    peakHold = std::max (peakHold + (a - peakHold) * peakReleaseCoefficient, a);
    meanSquare += (a * a - meanSquare) * meanSquareCoefficient;
    const auto crest = std::clamp ((peakHold / (std::sqrt (std::max (meanSquare, 0.0)) + 0.025) - 1.0) * 0.5, 0.0, 1.0);

    const auto punchTarget = (0.55 * crest + 0.45) * std::clamp (transient, 0.0, 1.0);
    punchAmount += (punchTarget - punchAmount) * (punchTarget > punchAmount ? punchRise : punchFall);

    // Low-frequency share: bass-heavy material releases faster.
    lowState += (y - lowState) * lowSplit;
    const auto high = y - lowState;
    lowPower += (lowState * lowState - lowPower) * bandPowerCoefficient;
    highPower += (high * high - highPower) * bandPowerCoefficient;
    const auto lowShare = std::clamp (lowPower / (lowPower + highPower + 1.0e-9), 0.0, 1.0);
    const auto lowShare2 = lowShare * lowShare;

    const auto target = reduction * (1.0 - 0.48 * punchAmount);

    if (target >= level)
    {
        attackStage += (target - attackStage) * attack2;
        const auto d = (target - level) * attack1;
        const auto next = level + d + punchAmount * ((attackStage - level) * attack2 - d);
        level = std::min (std::max (level, next), target);
        releaseStage1 = releaseStage2 = level;
    }
    else
    {
        const auto q1 = std::min (release1, releaseFloor1);
        const auto q2 = std::min (release2, releaseFloor2);
        const auto k1 = release1 + lowShare2 * (q1 - release1);
        const auto k2 = release2 + lowShare2 * (q2 - release2);
        const auto k1Punch = std::min (k1 * (1.0 + punchAmount * (1.4 - 1.12 * lowShare2)), 1.0);
        releaseStage1 += (target - releaseStage1) * k1Punch;
        releaseStage2 += (target - releaseStage2) * k2;
        const auto next = 0.8 * releaseStage1 + 0.2 * releaseStage2;
        level = std::min (level, std::max (next, target));
        attackStage = level;
    }

    if (level < 1.0e-15 && reduction == 0.0)
    {
        attackStage = level = releaseStage1 = releaseStage2 = 0.0;
        return 0.0;
    }

    return level;
}

inline double VintageDetector::process (double gainReductionDb, double slope, double ceilingDb) noexcept
{
    const auto cap = std::clamp (ceilingDb, 0.0, 140.0);
    const auto x = std::isfinite (gainReductionDb) ? std::min (std::max (gainReductionDb, 0.0), cap) : 0.0;
    style_detectors_detail::rampWeight (styleWeight, weightIncrement, styleActive);

    // Overshoot toward the target that grows with the ratio.
    const auto s = std::clamp (style_detectors_detail::finiteOrZero (slope), 0.0, 1.0);
    const auto k = 0.564 * s / (1.0 - 0.564 * s);
    const auto target = std::min (std::clamp (x + k * (x - level), 0.0, 1.5 * x), cap);

    if (x >= level)
    {
        const auto d = std::abs (x - level);
        const auto next = level + (target - level) * (0.6 * d / (d + 3.0) + 0.4) * attackCoefficient;
        level = std::min (std::max (level, next), x);
    }
    else
    {
        // Deeper reductions release more slowly.
        const auto depth = std::clamp (level, 0.0, 24.0);
        const auto f = depth <= 3.0 ? 0.05 * depth + 0.75
                     : depth <= 6.0 ? (depth - 3.0) / 30.0 + 0.9
                     : depth <= 12.0 ? 0.025 * (depth - 6.0) + 1.0
                     : 0.0125 * (depth - 12.0) + 1.15;
        const auto next = level + (target - level) * std::min (releaseCoefficient / f, 1.0);
        level = std::min (level, std::max (next, x));
    }

    if (level < 1.0e-15 && x == 0.0)
    {
        level = 0.0;
        return 0.0;
    }

    return level;
}

inline double FatDetector::process (double envelope) noexcept
{
    const auto a = style_detectors_detail::envelopeInput (envelope);
    style_detectors_detail::rampWeight (styleWeight, weightIncrement, styleActive);

    // The program gate is open while the input stays near the level.
    const auto gate = (a > 1.0e-5 && a >= 0.75 * level) ? 1.0 : 0.0;
    program += (gate - program) * (gate > program ? programRise : programFall);

    if (a >= level)
    {
        stage1 = std::min (stage1 + (a - stage1) * attackCoefficient, a);
        level = std::min (level + (stage1 - level) * attackCoefficient, a);
        releaseState1 = releaseState2 = level;
    }
    else
    {
        releaseState1 += (a - releaseState1) * release1;
        releaseState2 += (a - releaseState2) * release2;
        const auto next = releaseState1 + (releaseState2 - releaseState1) * (0.58 * program + 0.12);
        level = std::max (std::min (level, next), a);
        stage1 = level;
    }

    if (level < 1.0e-20 && a < 1.0e-20)
    {
        stage1 = level = releaseState1 = releaseState2 = 0.0;
        return 0.0;
    }

    return level;
}
