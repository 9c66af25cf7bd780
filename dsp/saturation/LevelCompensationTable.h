#pragma once

/*  Level compensation of the saturator: the make-up gain per style that keeps the
    saturated signal at about the level of the dry signal.

    The gain is estimated analytically: the power gain of the whole chain (input scale,
    style curve or Fat normalisation, tanh stage, dry/wet mix) for sine waves of a few
    amplitudes, sampled at 32 points per period with quarter-wave symmetry, blended toward
    the louder amplitudes at high drive and trimmed per style. The estimate is divided by
    the saturator's compensationScale, so that the table value times compensationScale is
    the actual gain, and limited to [0.12, 4].

    LevelCompensationTable tabulates it once per process over 257 drive-knob steps
    (0..1) x 121 level steps (0..60 dB in 0.5 dB) x 5 compensation styles and reads it by
    bilinear interpolation; settings outside the table are computed directly.

    Compensation style indices: 0 Clean (Classic), 1 Vintage, 2 Punch, 3 Fat, 4 Warm.
*/
class LevelCompensationTable
{
public:
    static constexpr int driveSteps = 257;
    static constexpr int levelSteps = 121;
    static constexpr int styles = 5;

    /** The table, built on the first call from any thread (callers wait for the build;
        about a tenth of a second). Call it at prepare time, never first on the audio
        thread. */
    static const LevelCompensationTable& get() noexcept;

    /** The gain for a drive knob (0..1), a level in dB (0..60) and a compensation style:
        bilinear in the table, direct computation outside it or for NaN arguments.
        Allocation-free; any thread once built. */
    float lookup (float knob, float levelDb, int style) const noexcept;

    /** The direct computation. */
    static float compute (float knob, float levelDb, int style) noexcept;

    /** The table entry [d][i][s] (style varying fastest). */
    float entry (int driveIndex, int levelIndex, int style) const noexcept
    {
        return values[(driveIndex * levelSteps + levelIndex) * styles + style];
    }

    float values[driveSteps * levelSteps * styles];
};

/** The estimator behind the table: knob 0..1, effective drive, the saturator's
    driveGainFactor, curveGain, levelGain and compensationScale, and the style flags.
    Returns 1 for non-finite arguments and 1 / max(S, 1e-8) for a zero drive. */
double estimateLevelCompensation (double knob, double drive, double driveGainFactor, double curveGain,
                                  double levelGain, double compensationScale,
                                  bool vintage, double punch, bool fat, bool warm) noexcept;
