#pragma once

#include "CubicClipAdaa1.h"
#include "LinearRamp.h"
#include "QuinticClipAdaa2.h"
#include "SaturatorDetector.h"
#include "SaturatorPath.h"
#include "StyleCurves.h"
#include "TableShaperState.h"
#include "TanhAdaaShaper.h"

#include <cstdint>

/*  The saturation stage of one audio channel of one band.

    It runs after the compressor, in place on float blocks, at the oversampled rate or at
    the host rate (quality "Eco"), and follows the compressor style: Clean, Warm, Punch,
    Vintage and Fat each have their own curve, drive shaping and level compensation, and a
    style change crossfades over floor(0.025 x rate) samples.

    Signal flow of every sample: the input times inputGain, the program-dependent drive
    (the crest of a short-term over a long-term RMS) and the style's own factor goes through
    the style curve in antiderivative anti-aliased form (StyleCurves.h; Fat uses a short
    averaging pre-filter instead), times curveGain through the final waveshaper (the
    quintic clipper oversampled or the cubic clipper at the host rate with the polynomial
    shaper, else tanh; all ADAA), is mixed with the dry input by wetAmount together with a
    small high-frequency detail term and scaled by the level compensation. A drive of 0 or
    less passes the input through unchanged (no delay); otherwise the output is two samples
    late at the saturator's rate, at every rate (the host-rate paths add one sample of
    output delay to their two half-sample ADAA stages).

    Several interchangeable implementations compute this: the scalar per-sample paths (the
    reference), the table path (pre-integrated curves, SaturatorTableBank) and the block
    kernels; process() routes each block (see process). All of them share one state, so
    consecutive blocks may take different routes.

    Calling sequence: construct; write the engine fields, setStyle, prepare (rate x
    oversampling factor); per block write the engine codes, setStyle, detailEnabled,
    setParameters, setSaturationDynamic, then process; reset when the processor releases
    its resources or the band's saturation switches on again.

    Threads: prepare on the preparing thread (or the audio thread when the band chain
    re-prepares after a quality change: the tables are built by then); setters, process and
    reset on the audio thread. No heap memory, no virtual functions, no locks; a plain value
    that the engine tuning copies byte for byte. The data members are public so that the
    processor, the block kernels and the engine tuning can read and write them; only the
    engine fields (group A) are meant to be written from outside.
*/
class ChannelSaturator
{
public:
    ChannelSaturator() noexcept;

    //==============================================================================
    /** Sets the rate (Hz, the oversampled rate when oversampled), touches the process-wide
        tables so that none is built on the audio thread, binds the table bank when
        tablePath is set, snaps every ramp and clears the signal state. A rate that is not a
        positive finite number counts as 44100 Hz. */
    void prepare (float sampleRate) noexcept;

    /** Clears the signal state (histories, shapers, envelopes, detector, output delays) and
        snaps the style ramps to the selected style; keeps the configuration. */
    void reset() noexcept;

    /** Selects the CompressorStyle (0 Clean, 1 Warm, 2 Punch, 3 Vintage, 4 Fat) and starts
        the crossfade; the current style starts nothing. */
    void setStyle (int style) noexcept;

    /** Curve mode (0 style curve, 1 blended toward tanh) and the depth of the
        program-dependent drive in percent (0..100; NaN counts as 0). */
    void setSaturationDynamic (int curveMode, float percent) noexcept;

    /** Drive knob (0..1), level in dB, and the compensation drive and level (negative or
        NaN: follow drive and levelDb). Refreshes the compensation of the styles in use when
        its arguments change. Allocation-free. */
    void setParameters (float drive, float levelDb, float compensationDrive, float compensationLevelDb) noexcept;

    /** Processes count samples in place (audio thread; never allocates). */
    void process (float* samples, int count) noexcept;

    /** Processes this saturator's samples and other's samples sample by sample together,
        sharing the two waveshaper steps; runs two process calls when the pair is not
        eligible (both need the tanh shaper, oversampled, no table path, a drive above 0, a
        kernel style and a resting tanh-blend ramp). */
    void processPair (ChannelSaturator& other, float* samples, float* otherSamples, int count) noexcept;

    /** Processes this saturator's samples and other's (the other channel of the same band,
        same settings and rate) with the results and state of process on each: when both
        take the same J kernel with their drive envelopes at rest and in step, the two
        channels' front-stage recurrences run side by side in one pass (each with its own
        arithmetic, so the output is bit for bit that of two process calls); otherwise two
        process calls. Audio thread; no allocation. */
    void processChannels (ChannelSaturator& other, float* samples, float* otherSamples, int count) noexcept;

    /** True when processChannels would run the two channels side by side for a block of
        count samples now. */
    bool runsChannelsTogether (const ChannelSaturator& other, int count) const noexcept;

    /** The SaturatorPath id that process takes for a block of count samples now. */
    int getPathId (int count) const noexcept;

    /** Pair code 0..6 (Classic, Vintage, Punch, Fat; 4..6 with the tanh blend), -1 when not
        pairable. */
    int getPairCode() const noexcept;

    //==============================================================================
    /** Recomputes the drive-dependent constants of group C from drive. */
    void updateDriveShape() noexcept;

    /** Normalisation of the Fat shaper by its crossfade weight: 1 at 0, tanhNorm at 1. */
    float compensationGain (float weight) const noexcept;

    /** The Fat pre-filter: the mean of the input and the previous one (host rate) or the
        previous two (threeTaps, oversampled) times 0.965, a non-finite input counting as 0;
        primes the history with the input when it is stale. See fatAverage2, fatAverage3. */
    template <bool threeTaps>
    float fatAverage (float x) noexcept;

    /** Advances curveHistory with x without evaluating a curve. */
    void feedCurveHistory (float x) noexcept { curveHistory.feed (x); }

    /** Warm is selected or its ramp is above 0 or moving. */
    bool isWarmActive() const noexcept;

    void resetBlendShapers() noexcept;
    void resetMainShapers() noexcept;

    /** Curve mode 0 with the tanh-blend ramp at rest at 0. */
    bool isBasicMode() const noexcept;

    /** SaturatorKernelStyle of the current state (-1 with Warm or a crossfade). */
    int getKernelStyle() const noexcept;

    /** The host-rate block kernel may run for the kernel style. */
    bool usesOneXBlock (int kernelStyle) const noexcept;

    /** J variant (0 none, 1 J1, 2 J4, 3 J4b) of the kernel style from jVariantCode. */
    int getJVariant (int kernelStyle) const noexcept;

    //==============================================================================
    /** The J-family block kernels (kernels/ChannelSaturatorJKernels.cpp): the oversampled
        basic sample of a kernel style reorganised over blocks of 32 samples (front stages of
        the whole block, the style curve as a vector stage with the lanes of iLaneCode, the
        quintic clipper through a block evaluator, the mix), the samples after the last full
        block through the scalar sample. Same state and, within float rounding, the same
        output as the scalar samples; audio thread, no allocation.

        processJ runs the kernel of kernelStyle (SaturatorKernelStyle 0..3) and jVariant
        (1 J1, 2 J4, anything else J4b) on count samples in place. */
    void processJ (float* samples, int numSamples, int kernelStyle, int jVariant) noexcept;

    /** The kernels by style and evaluator, (samples, numSamples, curve-stage lanes 0, 4 or
        8). The dynamic ones hand a whole call to their static twin while the dynamic amount
        rests at exactly 0 (Punch has no twin). */
    void jKernelClassicJ1 (float* samples, int numSamples, int lanes) noexcept;
    void jKernelClassicJ4 (float* samples, int numSamples, int lanes) noexcept;
    void jKernelClassicJ4b (float* samples, int numSamples, int lanes) noexcept;
    void jKernelVintageJ1 (float* samples, int numSamples, int lanes) noexcept;
    void jKernelVintageJ4 (float* samples, int numSamples, int lanes) noexcept;
    void jKernelVintageJ4b (float* samples, int numSamples, int lanes) noexcept;
    void jKernelPunchJ1 (float* samples, int numSamples, int lanes) noexcept;
    void jKernelPunchJ4 (float* samples, int numSamples, int lanes) noexcept;
    void jKernelPunchJ4b (float* samples, int numSamples, int lanes) noexcept;
    void jKernelFatJ1 (float* samples, int numSamples, int lanes) noexcept;
    void jKernelFatJ4 (float* samples, int numSamples, int lanes) noexcept;
    void jKernelFatJ4b (float* samples, int numSamples, int lanes) noexcept;
    void jKernelClassicStaticJ1 (float* samples, int numSamples, int lanes) noexcept;
    void jKernelClassicStaticJ4 (float* samples, int numSamples, int lanes) noexcept;
    void jKernelClassicStaticJ4b (float* samples, int numSamples, int lanes) noexcept;
    void jKernelVintageStaticJ1 (float* samples, int numSamples, int lanes) noexcept;
    void jKernelVintageStaticJ4 (float* samples, int numSamples, int lanes) noexcept;
    void jKernelVintageStaticJ4b (float* samples, int numSamples, int lanes) noexcept;
    void jKernelFatStaticJ1 (float* samples, int numSamples, int lanes) noexcept;
    void jKernelFatStaticJ4 (float* samples, int numSamples, int lanes) noexcept;
    void jKernelFatStaticJ4b (float* samples, int numSamples, int lanes) noexcept;

    /** The crossfade length in samples set by prepare. */
    int getCrossfadeSteps() const noexcept { return vintageRamp.getStepsToTarget(); }

    /** True while any style ramp moves. */
    bool isCrossfading() const noexcept;

    //==============================================================================
    // Scalar reference samples. Each processes one sample of its rate, style and drive form
    // on the shared state; the block loops choose one per block.
    float adaa2SampleClassic (float x) noexcept;
    float adaa2SampleClassicStatic (float x) noexcept;
    float adaa2SampleVintage (float x) noexcept;
    float adaa2SampleVintageStatic (float x) noexcept;
    float adaa2SamplePunch (float x) noexcept;
    float adaa2SampleFat (float x) noexcept;
    float adaa2SampleFatStatic (float x) noexcept;
    float adaa2ExtSampleClassic (float x) noexcept;
    float adaa2ExtSampleVintage (float x) noexcept;
    float adaa2ExtSamplePunch (float x) noexcept;
    float adaa1SampleClassic (float x) noexcept;
    float adaa1SampleClassicStatic (float x) noexcept;
    float adaa1SampleVintage (float x) noexcept;
    float adaa1SampleVintageStatic (float x) noexcept;
    float adaa1SamplePunch (float x) noexcept;
    float adaa1SampleFat (float x) noexcept;
    float adaa1SampleFatStatic (float x) noexcept;

    //==============================================================================
    // Front stages of the block kernels: the front half of the scalar sample of the same
    // rate, style and drive form (input history, program-dependent drive, detector, style
    // factors, dry sample and unweighted detail term), everything before the curve. A drive
    // of 0 or less leaves preGained and detail 0 instead of bypassing.
    PairSampleState frontStage2Classic (float x) noexcept;
    PairSampleState frontStage2ClassicStatic (float x) noexcept;
    PairSampleState frontStage2Vintage (float x) noexcept;
    PairSampleState frontStage2VintageStatic (float x) noexcept;
    PairSampleState frontStage2Punch (float x) noexcept;
    PairSampleState frontStage2Fat (float x) noexcept;
    PairSampleState frontStage1Classic (float x) noexcept;
    PairSampleState frontStage1ClassicStatic (float x) noexcept;
    PairSampleState frontStage1Vintage (float x) noexcept;
    PairSampleState frontStage1VintageStatic (float x) noexcept;
    PairSampleState frontStage1Punch (float x) noexcept;
    PairSampleState frontStage1Fat (float x) noexcept;
    PairSampleState frontStage1FatStatic (float x) noexcept;

    //==============================================================================
    // I-family block kernels: the scalar sample of one style and rate reorganised into
    // blocks of 32 samples (all front stages, then the style curve as one lane stage with
    // lanes 0, 4 or 8, then the waveshaper and the mix); the samples after the last full
    // block run through the scalar sample. Output within float rounding of the scalar
    // samples, the state left exactly as they leave it. The dynamic kernels hand a whole
    // call to their static twin while the dynamic amount rests at 0 (Punch has no twin).
    // Host-rate Fat has no curve and ignores lanes. In place; drive > 0; no allocation.
    void iKernelAdaa2Classic (float* samples, int numSamples, int lanes) noexcept;
    void iKernelAdaa2ClassicStatic (float* samples, int numSamples, int lanes) noexcept;
    void iKernelAdaa2Vintage (float* samples, int numSamples, int lanes) noexcept;
    void iKernelAdaa2VintageStatic (float* samples, int numSamples, int lanes) noexcept;
    void iKernelAdaa2Punch (float* samples, int numSamples, int lanes) noexcept;
    void iKernelAdaa1Classic (float* samples, int numSamples, int lanes) noexcept;
    void iKernelAdaa1ClassicStatic (float* samples, int numSamples, int lanes) noexcept;
    void iKernelAdaa1Vintage (float* samples, int numSamples, int lanes) noexcept;
    void iKernelAdaa1VintageStatic (float* samples, int numSamples, int lanes) noexcept;
    void iKernelAdaa1Punch (float* samples, int numSamples, int lanes) noexcept;
    void iKernelAdaa1Fat (float* samples, int numSamples, int lanes) noexcept;
    void iKernelAdaa1FatStatic (float* samples, int numSamples, int lanes) noexcept;

    /** The crossfading samples (every style blended by its ramp; Warm only exists here). */
    float adaa2SampleMixed (float x) noexcept;
    float adaa1SampleMixed (float x) noexcept;

    /** The halves of an oversampled sample around the waveshaper (the paired path). */
    PairSampleState pairFrontStage (float x) noexcept;
    float pairBackStage (const PairSampleState& record, float shaped) noexcept;

    /** Host-rate waveshaper step on the main set: cubic clipper or first-order tanh. */
    float shapeAdaa1 (float x) noexcept;

    /** Oversampled block loops: basic form and tanh-blend form. */
    void processAdaa2 (float* samples, int count) noexcept;
    void processAdaa2Ext (float* samples, int count) noexcept;

    /** Host-rate block loop of the scalar samples. */
    void processAdaa1 (float* samples, int count) noexcept;

    /** Table path block loops. */
    void processTableOversampled (float* samples, int count) noexcept;
    void processTableOneX (float* samples, int count) noexcept;

    //==============================================================================
    // A. Engine fields (written by the processor and the engine tuning).
    bool oneXPath = false;                 ///< runs at the host rate: first-order paths
    bool tablePath = false;                ///< use the table path
    bool tablePathOneX = false;            ///< the table path runs at the host rate
    bool polynomialShaper = false;         ///< quintic / cubic clippers instead of tanh
    bool oneXBlockAllowed = true;          ///< the host-rate block kernel may be used
    uint32_t iLaneCode = 0;                ///< 2 bits per kernel style 0..2: 0, 4 or 8 lanes
    uint32_t jVariantCode = 0;             ///< 2 bits per kernel style 0..3: none, J1, J4, J4b
    uint32_t oneXBlockMask = 15;           ///< bit k: host-rate block kernel allowed for style k
    bool detailEnabled = true;             ///< add the detail term
    bool staticVariantsAllowed = true;     ///< kernels may hand over to their static twins

    // B. Rate and style.
    float sampleRate = 44100.0f;
    bool styleWarm = false, stylePunch = false, styleVintage = false, styleFat = false;
    LinearRamp warmRamp, punchRamp, vintageRamp, fatRamp;

    // C. Drive and level.
    float drive = 0.0315f;           ///< effective drive; <= 0 bypasses
    float driveGainFactor = 1.0f;    ///< 1 + 2.0125 drive
    float curveGain = 1.0f;          ///< 1 + 0.6 drive
    float levelGain = 1.0f;          ///< 1.12 x 10^(0.0075 levelDb)
    float levelDbKey = -1.0f;
    float inputGain = 1.0f;          ///< levelGain x driveGainFactor
    float detailGain = 1.0f;
    float wetAmount = 0.0f;
    float driveShapeA = 0.0f, driveShapeB = 0.0f;
    float fatWetExtra = 0.0f;
    float tanhNorm = 1.0f, invTanhNorm = 1.0f;
    double vintageDriveScale = 1.0;

    // D. Level compensation (order Clean, Vintage, Punch, Fat, Warm).
    float compensationScale = 1.0f;
    float styleCompensation[5] { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };
    float compDriveKey = -1.0f, compLevelKey = -1.0f;
    int32_t compValidMask = 0;

    // E. Curve mode and program-dependent drive.
    int32_t curveMode = 0;
    LinearRamp tanhBlendRamp;
    float dynamicAmount = 0.0f;
    LinearRamp dynamicAmountRamp;
    int32_t pdDecimation = 1;
    float pdInvDecimation = 1.0f;
    int32_t pdCount = 0;
    double pdSum = 0.0;
    float pdFast = 0.0f, pdFast2 = 0.0f, pdSlow = 0.0f;
    float pdCrest = 0.0f;
    float pdCoefFast = 0.0f, pdCoefFast2 = 0.0f, pdCoefSlow = 0.0f, pdCoefDrive = 0.0f;
    float dynamicDrive = 1.0f, dynamicDriveStep = 0.0f;
    float punchDrive = 1.0f, punchDriveStep = 0.0f;

    // F. Detector.
    SaturatorDetector detector;
    bool detectorDirty = false;

    // G. Histories.
    float inputHistory[5] {};        ///< raw inputs, newest first (non-finite stored as 0)
    float outputDelay[2] {};         ///< [0] holds the host-rate paths' one-sample delay
    float fatState0 = 0.0f, fatState1 = 0.0f;
    bool fatHistoryValid = false;
    CurveHistory curveHistory;

    // H. Shaper sets.
    CubicClipAdaa1 mainCubic;
    QuinticClipAdaa2 mainQuintic;
    TanhAdaaShaper mainTanh;
    CubicClipAdaa1 blendCubic;
    QuinticClipAdaa2 blendQuintic;
    TanhAdaaShaper blendTanh;
    bool blendShapersDirty = false;

    // I. Table path.
    TableShaperState tableState;
    float tableOutputDelay = 0.0f;

private:
    enum class Front { oversampled, hostRate, table };
    enum class Route { table, jKernel, iKernel, scalar };

    struct MixedFront
    {
        PairSampleState record;
        float warmWeight;
        float vintageAmount;   ///< the detector's amount before weighting
        bool windowDone;
    };

    template <int style, int jVariant, bool dynamic>
    void runJKernel (float* samples, int count, int lanes) noexcept;

    bool advanceDriveWindow (float c, bool crestWanted) noexcept;
    float dynamicDriveMultiplier (float amount, bool windowDone) noexcept;
    void advancePunchDrive (bool windowDone) noexcept;
    float mainShaper2 (float x) noexcept;
    float blendShaper2 (float x) noexcept;
    float styleCompensationMix (float wV, float wP, float wF, float wW) const noexcept;
    Route selectRoute (int count) const noexcept;
    bool tableRouteActive() const noexcept;
    void snapStyleRamps() noexcept;
    void clearDriveState() noexcept;
    void clearHistories() noexcept;
    void processScalar (float* samples, int count) noexcept;
    void processI (float* samples, int count) noexcept;
    bool handsOverToStaticTwin() noexcept;

    template <Front form>
    float pushInputHistory (float x) noexcept;

    template <bool oversampled>
    float emitSample (float out) noexcept;

    template <Front form, int style, bool dynamic, bool blendForm>
    PairSampleState singleFrontStage (float x) noexcept;

    template <Front form, bool withWarm>
    MixedFront mixedFrontStage (float x) noexcept;

    template <bool oversampled, int style, bool dynamic>
    float singleSample (float x) noexcept;

    template <int style>
    float extSample (float x) noexcept;

    template <bool oversampled>
    float mixedSample (float x) noexcept;

    template <bool oversampled, int style, bool dynamic>
    void runSamples (float* samples, int count) noexcept;

    template <bool oversampled>
    void runScalarLoop (float* samples, int count) noexcept;

    template <int style, bool dynamic>
    void iKernelAdaa2 (float* samples, int count, int lanes) noexcept;

    template <int style, bool dynamic>
    void iKernelAdaa1 (float* samples, int count, int lanes) noexcept;

    struct KernelFront;

    template <Front form, int style, bool dynamic>
    void kernelFrontStage (const float* x, KernelFront& f) noexcept;

    struct FrontScratch;

    template <bool dynamic, bool punch>
    struct DriveEnvelopeRun;

    template <bool dynamic, bool punch, int channels>
    static void runDriveEnvelopes (ChannelSaturator* const* owners, FrontScratch* const* arrays) noexcept;

    template <Front form>
    void frontInputs (const float* x, FrontScratch& s) noexcept;

    template <Front form, int style, bool dynamic>
    void frontOutputs (const float* x, FrontScratch& s, KernelFront& f) noexcept;

    template <int style, int jVariant>
    void jBackStage (KernelFront& f, float* x, int lanes) noexcept;

    template <int style, int jVariant, bool dynamic>
    void runJKernelChannels (ChannelSaturator& other, float* samples, float* otherSamples, int count, int lanes) noexcept;

    /** The J kernel lanes of the kernel style from iLaneCode (0, 4 or 8). */
    int jCurveLanes (int kernelStyle) const noexcept;

    template <bool oversampled>
    void processTable (float* samples, int count) noexcept;

    template <bool oversampled, int style>
    void runTableSamples (float* samples, int count) noexcept;

    template <bool oversampled>
    void runTableMixed (float* samples, int count) noexcept;

    template <bool oversampled>
    float tableOutputStage (const PairSampleState& f, double shaped, float compensation) noexcept;
};

/** The host-rate Fat pre-filter: the mean of the input and the previous input times 0.965
    (primed with the input itself when the history is stale). */
float fatAverage2 (ChannelSaturator& saturator, float x) noexcept;

/** The oversampled Fat pre-filter: the mean of the last three inputs times 0.965. */
float fatAverage3 (ChannelSaturator& saturator, float x) noexcept;

/** The mixed curve forms on the saturator's curve history. */
inline float mixedStyleCurveAdaa1 (ChannelSaturator& s, float x, float evenWeight, float punchShape, float vintageShape, float oddWeight) noexcept
{
    return mixedCurveAdaa1 (s.curveHistory, x, evenWeight, punchShape, vintageShape, oddWeight);
}

inline float mixedStyleCurveAdaa2 (ChannelSaturator& s, float x, float evenWeight, float punchShape, float vintageShape, float oddWeight) noexcept
{
    return mixedCurveAdaa2 (s.curveHistory, x, evenWeight, punchShape, vintageShape, oddWeight);
}
