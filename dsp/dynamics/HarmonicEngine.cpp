/*
 * Generates harmonics 2 to 31 of an audio sample for four styles and returns them as one value.
 * render handles the off state, design changes and the duck around process, which gates silence,
 * forms the analytic signal, fills one harmonic array for Warm and one shared by the other styles,
 * and sums them with interpolated table weights. Filter memory, drive and weights carry over
 * between samples, so calls must follow sample order. In a style change the new filters settle
 * during a hold before the style weights ramp. The stage flags record which upper banks hold state
 * that must be cleared.
 */
#include "HarmonicEngine.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{
    template <typename Float>
    struct Complex
    {
        Float re, im;
    };

    template <typename Float>
    inline Complex<Float> multiply (Complex<Float> a, Complex<Float> b) noexcept
    {
        return { a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re };
    }

    /** The two soft-limit shapes: |u| follows 4|z| up to 1 and approaches `ceiling` above. */
    struct SoftLimitShape
    {
        // offset equals (ceiling - 1) * (1 - knee), here 0.025 * 0.025 = 0.000625 for the gentle
        // shape. That makes the curve leave the linear part with slope 1, so changing one value
        // alone puts a kink at |u| = 1.
        double knee, ceiling, offset;
    };

    constexpr SoftLimitShape gentleLimit { 0.975, 1.025, 0.0006250000000000001 };
    constexpr SoftLimitShape firmLimit { 0.965, 1.035, 0.0012250000000000002 };

    template <typename Float>
    Complex<Float> softLimit (ComplexSample z, const SoftLimitShape& shape) noexcept
    {
        const Complex<Float> v { (Float) z.re, (Float) z.im };
        const Float p = (Float) 16 * (v.re * v.re + v.im * v.im);

        // Also catches finite input whose square overflows Float, which would otherwise give NaN
        // below.
        if (! std::isfinite (p))
            return { (Float) 0, (Float) 0 };

        if (p <= (Float) 1)
            return { (Float) 4 * v.re, (Float) 4 * v.im };

        const Float f = std::sqrt (p);
        const Float g = (f - (Float) 1) * (f - (Float) shape.knee);
        const Float k = (Float) shape.offset;
        // The result has magnitude (ceiling * g + k) / (g + k): exactly 1 at f = 1, and about
        // 1.02498 for the gentle shape at f = 2.
        const Float scale = (Float) 4 * ((Float) shape.ceiling * g + k) / ((g + k) * f);
        return { v.re * scale, v.im * scale };
    }

    enum class Harmonics { all, evenOnly, oddOnly };

    /** u^n for n >= 1 by repeated squaring (a short dependency chain for the high groups). */
    template <typename Float>
    Complex<Float> power (Complex<Float> u, int n) noexcept
    {
        auto result = u;
        auto started = false;

        for (auto base = u;; base = multiply (base, base))
        {
            // For n = 6 the bits are 110: u is skipped, u^2 starts the result, and u^4 multiplies
            // it to u^6.
            if ((n & 1) != 0)
            {
                result = started ? multiply (result, base) : base;
                started = true;
            }

            n >>= 1;

            if (n == 0)
                return result;
        }
    }

    /** out[n] = scale * Re (u^n) for first <= n <= last (only the chosen parity). */
    template <typename Float>
    void formHarmonics (Complex<Float> u, int first, int last, double scale, double* out, Harmonics which) noexcept
    {
        auto n = first;

        // Moves to the first harmonic of the wanted parity: oddOnly from 6 to 11 writes 7, 9 and
        // 11. Skipped entries are not written, so callers pass a zeroed array.
        if ((which == Harmonics::evenOnly && (n & 1) != 0) || (which == Harmonics::oddOnly && (n & 1) == 0))
            ++n;

        const auto step = which == Harmonics::all ? u : multiply (u, u);
        const auto stride = which == Harmonics::all ? 1 : 2;

        for (auto p = power (u, n); n <= last; n += stride)
        {
            out[n] = scale * (double) p.re;

            // The guard saves the multiplication after the last harmonic.
            if (n + stride <= last)
                p = multiply (p, step);
        }
    }

    void moveToward (double& value, double target, double step) noexcept
    {
        // Lands exactly on the target instead of stepping past it, which the exact comparisons in
        // render and isTransitioning rely on.
        value = value < target ? std::min (value + step, target) : std::max (value - step, target);
    }

    double applyOutputFilter (HarmonicEngine::OutputFilter& f, double s) noexcept
    {
        // Equals gain * (s - previous s) + pole * previous y, so a constant input decays to 0.
        const auto y = f.gain * s + f.state;
        f.state = f.pole * y - f.gain * s;
        return y;
    }

    constexpr double driveScale = 0.7966350137021223;
}

//==============================================================================
HarmonicEngine::HarmonicEngine() noexcept
{
    harmonicAmount = harmonicAmountTarget = harmonicAmountCurve (0.5);
}

//==============================================================================
void HarmonicEngine::reset() noexcept
{
    quadrature[quality].clearState();
    mainStage2On = mainStage3On = mainStage4On = warmStage2On = false;
    inputState = 0.0;

    for (auto& f : outputFilters)
        f.state = 0.0;

    drive = 0.0;
    // With the countdown and mask at 0 the next updateWeights takes the table values directly
    // instead of ramping from old ones.
    updateCountdown = interpolationStep = lastMask = 0;

    for (auto* bank : { &mainBand1, &warmBand1, &warmBand2, &mainBand2, &warmBand3, &mainBand3, &mainBand4, &mainBand5 })
        bank->clearState();
}

void HarmonicEngine::resetWarmPath() noexcept
{
    // Called only while the Warm weight is 0, so clearing the memory cannot be heard.
    warmBand1.clearState();
    warmBand2.clearState();
    warmBand3.clearState();
    outputFilters[0].state = 0.0;
    warmStage2On = false;
}

void HarmonicEngine::resetMainPath() noexcept
{
    // Called only while the Punch, Vintage and Fat weights are all 0, for the same reason as in
    // resetWarmPath.
    mainBand2.clearState();
    mainBand3.clearState();
    mainBand4.clearState();
    mainBand5.clearState();
    outputFilters[1].state = outputFilters[2].state = outputFilters[3].state = 0.0;
    mainStage2On = mainStage3On = mainStage4On = false;
}

void HarmonicEngine::enterIdle() noexcept
{
    reset();
    inputPeak = inputAverage = 0.0;
    duckHoldLeft = 0;
    duckTarget = duckGain = 1.0;
    // With no weight left and the style marked as settled, setStyle can switch at once while idle,
    // and leaveIdle starts from silence.
    std::fill (std::begin (styleWeights), std::end (styleWeights), 0.0);
    settledStyle = engineStyle;
    styleHoldLeft = 0;
    silenceCount = 0;
    asleep = false;
    idle = true;
    fadeIn = 0.0;
}

void HarmonicEngine::leaveIdle() noexcept
{
    idle = false;

    // The designs are switched before the reset below, so the state is cleared for the banks that
    // will run. No fade is needed because the output is still silent.
    if (designVariant != requestedDesignVariant)
    {
        designVariant = requestedDesignVariant;
        selectDesigns();
    }

    variantFade = 1.0;
    reset();
    inputPeak = inputAverage = 0.0;
    duckHoldLeft = 0;
    duckTarget = duckGain = 1.0;
    silenceCount = 0;
    asleep = false;
    fadeIn = 0.0;

    if (engineStyle != 0)
    {
        // -1 matches no style, so the change counts as open: the filters run through the hold with
        // all weights at 0, then the style ramps in.
        settledStyle = -1;
        styleHoldLeft = styleFadeSamples;
    }
    else
    {
        settledStyle = 0;
        styleHoldLeft = 0;
    }
}

//==============================================================================
void HarmonicEngine::setStyle (int s) noexcept
{
    s = std::clamp (s, 0, 4);

    if (s == engineStyle)
        return;

    // Nothing sounds while idle, so the new style counts as settled without a hold or ramp.
    if (idle)
    {
        engineStyle = settledStyle = s;
        styleHoldLeft = 0;
        return;
    }

    // A style that still has weight keeps its filter state, as clearing it in mid-fade would
    // click.
    if (s >= 1 && styleWeights[s - 1] == 0.0)
        outputFilters[s - 1].state = 0.0;

    silenceCount = 0;
    fadeIn = 1.0;
    asleep = false;

    // The incoming path starts from rest and holds until its filters have settled.
    if (s != 0)
    {
        // Coming from settled silence nothing is audible, so the whole engine can restart, drive
        // included.
        if (engineStyle == 0 && allWeightsZero())
        {
            reset();
            styleHoldLeft = styleFadeSamples;
        }
        else if (s == 1)
        {
            if (engineStyle != 1 && styleWeights[0] == 0.0)
            {
                resetWarmPath();
                styleHoldLeft = styleFadeSamples;
            }
        }
        else if (engineStyle < 2 && styleWeights[1] <= 0.0 && styleWeights[2] <= 0.0 && styleWeights[3] <= 0.0)
        {
            resetMainPath();
            styleHoldLeft = styleFadeSamples;
        }
    }

    // Punch never feeds mainBand5, so a change to Vintage or Fat clears that bank even when the
    // other main banks are already running.
    if (s >= 3 && engineStyle < 3 && styleWeights[2] == 0.0 && styleWeights[3] == 0.0)
    {
        mainBand5.clearState();
        styleHoldLeft = styleFadeSamples;
    }

    // This adds the hold for a change from Fat to Punch or Vintage, where no bank is cleared
    // because the main path is already running.
    if ((s == 2 || s == 3) && engineStyle != 2 && engineStyle != 3 && styleWeights[1] == 0.0 && styleWeights[2] == 0.0)
        styleHoldLeft = styleFadeSamples;

    engineStyle = s;
    settledStyle = -1;

    // Clean has no filters to settle, so the old style starts to fade at once.
    if (s == 0)
        styleHoldLeft = 0;
}

bool HarmonicEngine::isTransitioning() const noexcept
{
    if (idle || engineStyle == settledStyle)
        return false;

    if (styleHoldLeft >= 1)
        return true;

    // The exact comparison is valid because the ramps end exactly on 0 or 1.
    for (int k = 0; k < harmonicStyleCount; ++k)
        if (styleWeights[k] != (k + 1 == engineStyle ? 1.0 : 0.0))
            return true;

    return false;
}

//==============================================================================
double HarmonicEngine::render (double x, double g) noexcept
{
    if (harmonicAmount != harmonicAmountTarget)
        moveToward (harmonicAmount, harmonicAmountTarget, harmonicAmountStep);

    // Both values must be 0: an amount that is ramping down still sounds, and one about to rise
    // has to wake the engine.
    if (harmonicAmount == 0.0 && harmonicAmountTarget == 0.0)
    {
        if (! idle)
            enterIdle();

        return 0.0;
    }

    if (idle)
        leaveIdle();

    // Design variant change: fade out, switch and reset, fade in.
    if (designVariant == requestedDesignVariant)
    {
        variantFade = std::min (variantFade + variantFadeStep, 1.0);
    }
    else
    {
        // With Clean settled there is nothing to fade, so the switch happens in this same sample.
        const auto silentNow = engineStyle == 0 && allWeightsZero();
        variantFade = silentNow ? 0.0 : std::max (variantFade - variantFadeStep, 0.0);

        if (variantFade == 0.0)
        {
            // Runs only at zero output, so the new designs and the cleared states cause no click.
            // variantFade climbs back from the next sample on.
            designVariant = requestedDesignVariant;
            selectDesigns();
            reset();
            silenceCount = 0;
            asleep = false;
            fadeIn = 0.0;
        }
    }

    // Advances ahead of process, which may return early, so the peak and average stay current
    // under Clean and during sleep.
    advanceDuck (x);

    return duckGain * variantFade * process (x, g) * harmonicAmount;
}

double HarmonicEngine::process (double x, double g) noexcept
{
    if (amplitudeTable == nullptr || (engineStyle == 0 && allWeightsZero()))
        return 0.0;

    // Silence gate
    if (std::abs (x) >= 1.0e-12 || isTransitioning())
    {
        silenceCount = 0;
        asleep = false;
    }
    else
    {
        const auto limit = 7 * silenceUnit;

        if (silenceCount < limit)
            ++silenceCount;

        // The counter stops at the limit and the reset runs once, on falling asleep, so further
        // silent samples cost little.
        if (silenceCount >= limit)
        {
            if (! asleep)
            {
                reset();
                asleep = true;
                fadeIn = 0.0;
            }

            return 0.0;
        }
    }

    if (asleep)
        return 0.0;

    fadeIn = std::min (fadeIn + fadeStep, 1.0);

    // Analytic signal of the DC-blocked input
    const auto scaled = (std::isfinite (x) ? 1.15 * x : 0.0) * inputGain;
    const auto y = scaled + inputState;
    inputState = inputPole * y - scaled;
    const auto analytic = quadrature[quality].process (y);
    const ComplexSample z { analytic.re, analytic.im };

    const bool warmOn = engineStyle == 1 || styleWeights[0] > 0.0;
    const bool mainOn = engineStyle >= 2 || anyMainWeight();
    // Without the main path z0 is just z, so the check below covers the quadrature output in both
    // cases.
    const auto z0 = mainOn ? mainBand1.process (z) : z;

    // Overflow or NaN in the filters would feed back forever; the reset gives up one sample and
    // starts again from rest.
    if (! std::isfinite (z0.re * z0.re + z0.im * z0.im))
    {
        reset();
        return 0.0;
    }

    const bool vintageDrive = engineStyle == 3 || styleWeights[2] > 0.0;
    // As drive tops out at 0.55, f reaches 0.66 with Vintage active and 0.57 without it. The
    // thresholds of the harmonic groups are compared with this f.
    const auto f = std::min (drive + (vintageDrive ? 0.11 : 0.02), 1.0);

    double warmHarmonics[24] = {};
    double mainHarmonics[32] = {};
    const auto warmCount = warmOn ? formWarmHarmonics (z, f, warmHarmonics) : 0;
    const auto mainCount = mainOn ? formMainHarmonics (z, z0, f, mainHarmonics) : 0;

    // Checked after the harmonics are formed, so the banks keep settling through a hold that has
    // no audible style. Drive and table weights stand still meanwhile.
    if (! advanceStyleChange())
        return 0.0;

    // The target runs from 0.0825, for amounts up to 0.02, to 0.55. f was taken earlier, so the
    // new drive takes effect in the harmonics one sample later.
    drive += (std::clamp ((harmonicAmount - 0.02) * driveScale, 0.0, 1.0) * 0.4675 + 0.0825 - drive) * driveCoefficient;

    const auto mask = styleMask();

    // A changed mask forces an early refresh, because a style that just became active has no
    // current weights.
    if (updateCountdown == 0 || mask != lastMask)
        updateWeights (mask);

    // Counting up before the sum makes the first sample after a refresh use step 1 and the last
    // one reach the table value exactly.
    ++interpolationStep;
    --updateCountdown;

    return g * fadeIn * 0.066 * sumStyles (warmHarmonics, warmCount, mainHarmonics, mainCount);
}

int HarmonicEngine::formWarmHarmonics (ComplexSample z, double f, double* out) noexcept
{
    // Only the even harmonics carry Warm amplitudes; at quality 0 the odd ones are skipped.
    const auto which = quality == 0 ? Harmonics::evenOnly : Harmonics::all;
    // Fades the group in between f = 0.19 and 0.22; f = 0.205 gives 0.5.
    const auto gain2 = std::clamp ((f - 0.19) * 33.333333333333336, 0.0, 1.0);

    // The Warm banks are chained, each filtering the output of the one before, unlike the parallel
    // main banks.
    const auto a = warmBand1.process (z);
    const auto b = warmBand2.process (a);
    formHarmonics (softLimit<float> (a, gentleLimit), 2, 5, 1.0, out, which);
    formHarmonics (softLimit<float> (b, gentleLimit), 6, 11, 1.0, out, which);

    if (gain2 > 0.0)
    {
        const auto c = warmBand3.process (b);
        warmStage2On = true;
        formHarmonics (softLimit<double> (c, gentleLimit), 12, 19, gain2, out, which);
        // The return value is one past the highest harmonic formed, which sumStyles uses as its
        // limit.
        return 20;
    }

    if (warmStage2On)
    {
        // Clears once when the gain falls to 0, so that stale memory is not heard when the group
        // returns.
        warmBand3.clearState();
        warmStage2On = false;
    }

    return 12;
}

int HarmonicEngine::formMainHarmonics (ComplexSample z, ComplexSample z0, double f, double* out) noexcept
{
    // Punch is left out: its slots end at harmonic 23, so the top group would go unused.
    const bool highStages = engineStyle >= 3 || styleWeights[2] > 0.0 || styleWeights[3] > 0.0;
    const auto gain2 = std::clamp ((f - 0.19) * 33.333333333333336, 0.0, 1.0);
    const auto gain3 = std::clamp ((f - 0.51) * 33.333333333333336, 0.0, 1.0);
    const auto gain4 = highStages ? std::clamp ((f - 0.61) * 33.333333333333336, 0.0, 1.0) : 0.0;

    // Every band filters z in parallel; the stages of the higher groups restart from rest
    // whenever their gain returns from 0.
    auto b2 = z, b3 = z, b4 = z, b5 = z;

    if (gain2 > 0.0)
    {
        HarmonicFilterBank::processPair (mainBand2, b2, mainBand3, b3, useFourLaneBanks);
        mainStage2On = true;
    }
    else
    {
        b2 = mainBand2.process (z);

        if (mainStage2On)
        {
            mainBand3.clearState();
            mainStage2On = false;
        }
    }

    // The pair call is possible only when both groups sound; otherwise each bank runs, or is
    // cleared, on its own.
    if (gain3 > 0.0 && gain4 > 0.0)
    {
        HarmonicFilterBank::processPair (mainBand4, b4, mainBand5, b5, useFourLaneBanks);
        mainStage3On = mainStage4On = true;
    }
    else
    {
        if (gain3 > 0.0)
        {
            b4 = mainBand4.process (z);
            mainStage3On = true;
        }
        else if (mainStage3On)
        {
            mainBand4.clearState();
            mainStage3On = false;
        }

        if (gain4 > 0.0)
        {
            b5 = mainBand5.process (z);
            mainStage4On = true;
        }
        else if (mainStage4On)
        {
            mainBand5.clearState();
            mainStage4On = false;
        }
    }

    // While the main path runs, this holds only when Fat fades out toward Clean or Warm. The even
    // entries then stay 0.
    const bool oddOnly = engineStyle != 2 && engineStyle != 3 && engineStyle != 4
                      && styleWeights[1] == 0.0 && styleWeights[2] == 0.0;
    const auto which = oddOnly ? Harmonics::oddOnly : Harmonics::all;

    formHarmonics (softLimit<float> (z0, firmLimit), 2, 5, 1.0, out, which);
    formHarmonics (softLimit<float> (b2, firmLimit), 6, 11, 1.0, out, which);
    auto count = 12;

    if (gain2 > 0.0)
    {
        // Double is used from harmonic 12 up, since a relative error in u grows about n-fold in
        // u^n.
        formHarmonics (softLimit<double> (b3, firmLimit), 12, 19, gain2, out, which);
        count = 20;
    }

    if (gain3 > 0.0)
    {
        formHarmonics (softLimit<double> (b4, firmLimit), 20, 23, gain3, out, which);
        count = 24;
    }

    if (gain4 > 0.0)
    {
        formHarmonics (softLimit<double> (b5, gentleLimit), 24, 31, gain4, out, which);
        count = 32;
    }

    return count;
}

bool HarmonicEngine::advanceStyleChange() noexcept
{
    // Weights stand still during the hold, so the old style keeps sounding while the new path
    // settles.
    if (styleHoldLeft > 0)
    {
        --styleHoldLeft;

        if (allWeightsZero())
            return false;
    }
    else if (settledStyle != engineStyle)
    {
        // All weights move by the same step, so between two styles one falls as the other rises
        // and their sum stays at 1.
        for (int k = 0; k < harmonicStyleCount; ++k)
            moveToward (styleWeights[k], k + 1 == engineStyle ? 1.0 : 0.0, styleWeightStep);
    }

    // settledStyle is updated here, once the weights have arrived; until then isTransitioning and
    // the ramps treat the change as open.
    if (settledStyle != engineStyle && ! isTransitioning())
    {
        // Settled: the paths of the styles left behind restart from rest.
        settledStyle = engineStyle;

        if (engineStyle == 0)
        {
            reset();
            return false;
        }

        if (engineStyle == 1)
        {
            resetMainPath();
        }
        else
        {
            resetWarmPath();

            if (engineStyle == 2)
                mainBand5.clearState();
        }
    }

    return true;
}

int HarmonicEngine::styleMask() const noexcept
{
    // Bit k stands for style k + 1: settled Vintage gives 4, and a fade from Warm to Vintage gives
    // 1 + 4 = 5.
    if (settledStyle == engineStyle)
        return engineStyle == 0 ? 0 : 1 << (engineStyle - 1);

    int mask = 0;

    for (int k = 0; k < harmonicStyleCount; ++k)
        if (styleWeights[k] > 0.0)
            mask |= 1 << k;

    return mask;
}

double HarmonicEngine::sumStyles (const double* warmHarmonics, int warmCount, const double* mainHarmonics, int mainCount) noexcept
{
    const auto step = (double) interpolationStep;
    auto weight = [this, step] (int s, int j) { return weightBase[s][j] + step * weightSlope[s][j]; };
    auto total = 0.0;

    if (styleWeights[0] > 0.0)
    {
        auto sum = 0.0;
        // Slot j holds harmonic j + 2, so a count of 12 sums slots 0 to 9, harmonics 2 to 11.
        for (int j = 0; j < std::min (warmCount - 2, 18); ++j)
            sum += weight (0, j) * warmHarmonics[j + 2];

        // The DC blocker sees the sum before the crossfade weight, so the ramp does not disturb
        // its state.
        total += styleWeights[0] * 16.225 * applyOutputFilter (outputFilters[0], sum);
    }

    if (styleWeights[1] > 0.0)
    {
        auto sum = 0.0;
        for (int j = 0; j < std::min (mainCount - 2, 22); ++j)
            sum += weight (1, j) * mainHarmonics[j + 2];

        total += styleWeights[1] * 16.225 * applyOutputFilter (outputFilters[1], sum);
    }

    if (styleWeights[2] > 0.0)
    {
        // Vintage lifts its odd harmonics from the 5th up.
        auto sum = 0.0;
        for (int j = 0; j < std::min (mainCount - 2, 30); ++j)
        {
            // Slot 3 is the 5th harmonic; odd slots from 5 up are the 7th, 9th and so on.
            const auto emphasis = j == 3 ? 1.075 : ((j >= 5 && (j & 1) != 0) ? 1.225 : 1.0);
            sum += weight (2, j) * mainHarmonics[j + 2] * emphasis;
        }

        total += styleWeights[2] * 16.225 * applyOutputFilter (outputFilters[2], sum);
    }

    if (styleWeights[3] > 0.0)
    {
        auto sum = 0.0;
        for (int j = 0; j < std::min (mainCount - 2, 30); ++j)
            sum += weight (3, j) * mainHarmonics[j + 2];

        total += styleWeights[3] * 20.35 * applyOutputFilter (outputFilters[3], sum);
    }

    return total;
}

void HarmonicEngine::updateWeights (int mask) noexcept
{
    const auto interval = quality == 3 ? 2 : (quality == 2 ? 8 : 16);
    const auto t = std::clamp (drive, 0.0, 1.0);
    auto v = t;

    // Vintage's odd harmonics above the 5th follow their own, slower drive.
    if ((mask & 4) != 0)
    {
        const auto j = (harmonicAmount - 0.02) * driveScale;
        const auto e = styleWeights[2] > 0.0 ? 0.09 : 0.0;
        // The added curve peaks at t = 0.5, where 0.09 * 0.25 gives v = 0.5225. The first bound
        // takes over when the amount has dropped and the drive still lags: at an amount of 0.02 it
        // is 0.15.
        v = std::min (0.15 + 0.85 * std::clamp (j, 0.0, 1.0), t + e * t * (1.0 - t));
    }

    const auto pt = 256.0 * t, pv = 256.0 * v;
    // t = 0.3 gives 76.8, so index 76 and fraction 0.8. Capping the index at 255 makes t = 1 the
    // end of the last interval, with fraction 1.
    const auto it = std::min ((int) pt, 255), iv = std::min ((int) pv, 255);
    const auto ft = pt - it, fv = pv - iv;
    const auto firstUpdate = updateCountdown == 0 && lastMask == 0;
    const int slotLimits[harmonicStyleCount] = { 18, 22, 30, 30 };

    for (int s = 0; s < harmonicStyleCount; ++s)
    {
        if ((mask & (1 << s)) == 0)
            continue;

        // A style that was not in the last mask takes its table value at once, as its stored
        // weights are out of date.
        const auto snap = firstUpdate || (lastMask & (1 << s)) == 0;

        for (int j = 0; j < slotLimits[s]; ++j)
        {
            if (baseHarmonicAmplitudes[s][j] == 0.0)
                continue;

            const auto slow = s == 2 && j >= 3 && (j & 1) != 0;
            const auto amplitude = amplitudeTable->interpolate (slow ? iv : it, slow ? fv : ft, s, j);
            double current;

            if (snap)
            {
                weightBase[s][j] = current = amplitude;
            }
            else
            {
                // Continues from the value reached so far, so a refresh forced in mid-interval
                // causes no jump.
                current = weightBase[s][j] + (double) interpolationStep * weightSlope[s][j];
                weightBase[s][j] = current;
            }

            weightSlope[s][j] = (amplitude - current) / (double) interval;
        }
    }

    // These change only after the loop, which still needs the old step count and mask for every
    // style.
    interpolationStep = 0;
    lastMask = mask;
    updateCountdown = interval;
}
