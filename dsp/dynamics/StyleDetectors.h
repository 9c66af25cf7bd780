#pragma once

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
