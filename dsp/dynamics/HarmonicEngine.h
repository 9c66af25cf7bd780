#pragma once

#include "HarmonicFilterBank.h"
#include "HarmonicTables.h"
#include "QuadratureAllpass.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

/*  Harmonics in the character of the compressor style, added to the compressed signal:
    none for Clean, even harmonics for Warm, a denser series up to the 31st for Punch,
    Vintage and Fat.

    Per sample the engine forms the analytic signal z of the audio sample (after a 5 Hz
    DC blocker) with a quadrature all-pass, low-passes it in several bands so that every
    group of harmonics stays below the Nyquist frequency (bank cutoffs from 0.075 down to
    0.0117 of the rate), soft-limits each band's value to a magnitude of about 1 and takes
    harmonic n as Re (u^n): for a steady sine of magnitude |u| that is the n-th harmonic
    with amplitude |u|^n. Each harmonic is weighted by the amplitude table at the current
    drive, the weights of each style summed, DC-blocked at 3 Hz, scaled by the style's
    crossfade weight and by the compressor's gain g. The drive follows the harmonic
    amount (from the saturation control) over 20 ms and brings in the higher groups
    (12th-19th from F = 0.19, 20th-23rd from 0.51, 24th-31st from 0.61).

    Around the core: a transient duck (peaks of more than 3.5 times the 18 ms average
    lower the output, down to 0.25 at 8 times), a style crossfade (an optional 100 ms hold,
    then 30 ms weight ramps), a sleep after 1.05 s of input below 1e-12 (reset once, 10 ms
    fade-in on wake-up), an off state while the harmonic amount is 0 (render returns
    exactly 0 and nothing runs), and an 8 ms fade for a change of filter design variant.

    Quality 0 .. 3 selects the quadrature instance and the bank designs; the weights are
    refreshed from the table every 16, 16, 8 or 2 samples and interpolated in between.

    All members are public: the compressor channel and the band chain write the
    per-block fields (harmonicAmountTarget, requestedDesignVariant) directly. Audio thread
    only after prepare; nothing allocates. prepare builds the process-wide amplitude
    table on first use.
*/
class HarmonicEngine
{
public:
    HarmonicEngine() noexcept;

    //==============================================================================
    /** Rate-dependent constants, designs, table pointer and state for the host rate
        (Hz; rates below 8 kHz count as 8 kHz); ends in quality 2, variant 0, with
        variant 1 requested. Preparing thread. */
    void prepare (double sampleRate) noexcept;

    /** Switches the designs to quality q (limited to 0 .. 3); nothing when q is current.
        A switch resets the filter state and fades the output in over 10 ms. */
    void setQuality (int q) noexcept;

    /** Makes the active bank sections the quality's designs of the current variant and
        selects the matching quadrature design. */
    void selectDesigns() noexcept;

    //==============================================================================
    /** The harmonic sample for audio sample x and compressor gain g (linear); 0 while the
        engine is off. Called once per sample per channel. */
    double render (double x, double g) noexcept;

    /** The compressor gain applied with the harmonics over a block: samples[i] becomes
        (float) (gains[i] x + render (x, gains[i])) with x = samples[i], bit for bit. While
        the engine adds nothing but must keep its transient duck running
        (rendersOnlyTheDuck) only the duck advances. */
    void applyGainBlock (float* samples, const double* gains, int numSamples) noexcept;

    /** applyGainBlock on two engines (the channels): left on samplesLeft with gainsLeft,
        right on samplesRight with gainsRight (applyGainLanes of the two). */
    static void applyGainStereoBlock (HarmonicEngine& left, HarmonicEngine& right, float* samplesLeft, float* samplesRight,
                                      const double* gainsLeft, const double* gainsRight, int numSamples) noexcept;

    /** applyGainBlock on `count` engines, engine k on samples[k] with gains[k], bit for bit.
        The ducks of the engines that render only the duck (up to maxDuckLanes) run side by
        side as vector lanes: two to an SSE2 vector, and from three on four to a 256-bit
        vector where AVX2 is present; the other engines run on their own. An engine given
        twice runs its blocks one after the other, in order. */
    static void applyGainLanes (HarmonicEngine* const* engines, float* const* samples, const double* const* gains, int count,
                                int numSamples) noexcept;

    static constexpr int maxDuckLanes = 16;

    /** True while render, for any input, adds exactly 0 times the harmonic amount and
        changes nothing but the transient duck, and stays so: on, at its harmonic amount
        (not 0), no design variant change or fade open, and nothing to form (settled Clean,
        or no table). */
    bool rendersOnlyTheDuck() const noexcept
    {
        return ! idle && harmonicAmount == harmonicAmountTarget && harmonicAmountTarget != 0.0
            && designVariant == requestedDesignVariant && variantFade == 1.0
            && (amplitudeTable == nullptr || (engineStyle == 0 && allWeightsZero()));
    }

    /** The weighted, gain-scaled harmonics before ducking and the harmonic amount. */
    double process (double x, double g) noexcept;

    /** Starts a change to style s (0 .. 4, CompressorStyle). */
    void setStyle (int s) noexcept;

    /** True while a style change is open (hold running or weights away from their
        targets); false while off or settled. */
    bool isTransitioning() const noexcept;

    /** Clears the filter states of the active quality, the stage flags, both DC
        blockers, the drive and the weight interpolation; the weights, the style and the
        gate stay. */
    void reset() noexcept;
    void resetWarmPath() noexcept;
    void resetMainPath() noexcept;

    /** The Punch, Vintage or Fat weight is above 0. */
    bool anyMainWeight() const noexcept { return styleWeights[1] > 0.0 || styleWeights[2] > 0.0 || styleWeights[3] > 0.0; }

    /** All four weights are exactly 0. */
    bool allWeightsZero() const noexcept
    {
        return styleWeights[0] == 0.0 && styleWeights[1] == 0.0 && styleWeights[2] == 0.0 && styleWeights[3] == 0.0;
    }

    void enterIdle() noexcept;
    void leaveIdle() noexcept;

    //==============================================================================
    // Rate constants
    double driveCoefficient = 0.0;
    double styleWeightStep = 0.0;
    double fadeStep = 1.0;
    int32_t styleFadeSamples = 0;
    int32_t silenceUnit = 0;

    const HarmonicAmplitudeTable* amplitudeTable = nullptr;

    double drive = 0.0;   ///< smoothed, 0.0825 .. 0.55

    // Weight interpolation: slot j holds harmonic j + 2; style 0 Warm, 1 Punch, 2 Vintage, 3 Fat
    int32_t updateCountdown = 0;
    int32_t interpolationStep = 0;
    int32_t lastMask = 0;
    double weightBase[harmonicStyleCount][harmonicSlotCount] {};
    double weightSlope[harmonicStyleCount][harmonicSlotCount] {};

    QuadratureAllpass quadrature[4];

    int32_t quality = 2;
    int32_t designVariant = 0;
    int32_t requestedDesignVariant = 0;
    double variantFade = 1.0;
    double variantFadeStep = 1.0;

    HarmonicFilterBank mainBand1, warmBand1, warmBand2, mainBand2, warmBand3, mainBand3, mainBand4, mainBand5;

    // Transient duck
    double inputPeak = 0.0, inputAverage = 0.0;
    double duckGain = 1.0, duckTarget = 1.0;
    double peakDecay = 0.0, averageCoefficient = 0.0, duckFall = 0.0, duckRise = 0.0;
    int32_t duckHoldSamples = 1, duckHoldLeft = 0;

    // Input DC blocker
    double inputPole = 0.0, inputGain = 0.0, inputState = 0.0;

    /** The output DC blockers of Warm, Punch, Vintage and Fat. */
    struct OutputFilter
    {
        double pole = 0.0, gain = 0.0, state = 0.0;
    };
    OutputFilter outputFilters[harmonicStyleCount];

    bool mainStage3On = false, mainStage4On = false, warmStage2On = false, mainStage2On = false;

    // Gate
    bool asleep = false, idle = false;
    int32_t silenceCount = 0;
    double fadeIn = 1.0;

    // Style
    int32_t engineStyle = 0;
    int32_t settledStyle = 0;   ///< -1 while a change is open
    int32_t styleHoldLeft = 0;

    double harmonicAmount = 0.0, harmonicAmountTarget = 0.0, harmonicAmountStep = 1.0;

    double styleWeights[harmonicStyleCount] { 0.0, 0.0, 0.0, 0.0 };   ///< Warm, Punch, Vintage, Fat

    double detectorRate = 8000.0;     ///< max (sample rate, 8000) of the last prepare
    bool useFourLaneBanks = false;    ///< AVX2 pairs of banks, from the processor features at prepare

private:
    /** One sample of the transient duck: input peak and average, duck target and hold,
        duck gain. */
    void advanceDuck (double x) noexcept
    {
        const auto a = std::isfinite (x) ? std::min (std::abs (x), 8.0) : 0.0;
        const auto peak = std::max (inputPeak + (a - inputPeak) * peakDecay, a);
        inputPeak = peak;
        const auto average = inputAverage;
        inputAverage += (a - average) * averageCoefficient;
        const auto ratio = std::clamp ((peak / std::max (average, 0.003) - 3.5) * 0.2222222222222222, 0.0, 1.0);

        if (ratio > 0.0)
        {
            duckTarget = std::min (duckTarget, 1.0 - 0.75 * ratio * ratio * (3.0 - 2.0 * ratio));
            duckHoldLeft = duckHoldSamples;
        }
        else if (duckHoldLeft > 0)
        {
            --duckHoldLeft;
        }
        else
        {
            duckTarget = 1.0;
        }

        duckGain += (duckTarget - duckGain) * (duckGain > duckTarget ? duckFall : duckRise);
    }

    /** applyGainBlock while rendersOnlyTheDuck, one engine sample by sample. */
    void applyGainDuckOnly (float* samples, const double* gains, int numSamples) noexcept;

    void applyRateConstants() noexcept;
    int formWarmHarmonics (ComplexSample z, double f, double* out) noexcept;
    int formMainHarmonics (ComplexSample z, ComplexSample z0, double f, double* out) noexcept;
    bool advanceStyleChange() noexcept;
    int styleMask() const noexcept;
    double sumStyles (const double* warmHarmonics, int warmCount, const double* mainHarmonics, int mainCount) noexcept;
    void updateWeights (int mask) noexcept;
};
