#pragma once

#include "BiquadCascade.h"
#include "DecibelTables.h"
#include "HarmonicEngine.h"
#include "QuadratureAllpass.h"
#include "StyleDetectors.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

/*  The compressor of one audio channel of one band (left or right, or mid or side).

    Per sample a style step (one per CompressorStyle: 0 Clean, 1 Warm, 2 Punch,
    3 Vintage, 4 Fat) turns the channel's detector signal into a gain reduction in dB:

      e = 2/pi |analytic detector signal|   (the envelope from the quadrature all-pass)
      d = the style's level detector of e   (Clean, Warm, Fat; Punch and Vintage use e)
      l = 0.9345 levelCurve (d), blended with its 50 Hz low-pass by the detector mode h
      L = dB (l (1.2 - 0.048 h)) + the style's level offset
      r = the style's gain curve of L, through the soft reduction limit,
          then (Punch, Vintage) the style's gain-reduction detector
      S = c S + (1 - c) r                   (c from cleanSmoothing: 0.1 .. 0.8 ms)

    and applyGain turns S into the output sample: a lookahead maximum over the last
    w + 1 gain reductions, the hard limit, the table lookup of the gain g and the
    harmonics of the style (HarmonicEngine), g x + harmonics (x, g).

    The lookahead keeps the last leafCount >= 25 ms + 2 gain reductions in a ring (the
    leaves, entries leafCount .. 2 leafCount - 1 of lookaheadTree) and, per window in use,
    a monotonic queue of the ring positions whose reductions can still become the
    maximum (each newer, larger value removes the smaller ones before it; the oldest
    leaves the window at the front): the window maximum in amortised O(1) per sample,
    the same value a scan or a segment tree over the window gives. A queue is rebuilt
    from the ring when its window changes.

    The band chain writes the per-block members (times, threshold, slope, knee, limit,
    detector trim, style requests, harmonic amount) and the style kernels run the steps.
    A style change runs the incoming style's detector alongside for round (0.04 rate)
    samples, then fades the detector weights over 75 ms (see the transition members).

    Threads: prepare and the per-block writes happen under the processor lock or on the
    audio thread, never both at once; the per-sample calls allocate nothing, take no lock
    and are noexcept. prepare allocates the lookahead tree. Movable (the tree storage
    moves); no virtual functions.
*/
class CompressorChannel
{
public:
    CompressorChannel() noexcept;
    CompressorChannel (CompressorChannel&&) noexcept = default;
    CompressorChannel& operator= (CompressorChannel&&) noexcept = default;

    //==============================================================================
    /** Prepares everything for the host rate (Hz) and quality index 0 .. 3: the lookahead
        tree (may allocate, so may throw std::bad_alloc), envelope and harmonic designs,
        detectors, low-passes, Clean detector and smoothing. Leaves the channel at rest in
        Clean. Preparing thread, never concurrently with the audio thread. */
    void prepare (double sampleRate, int qualityIndex);

    /** Makes `s` (0 .. 4) the active style: the detectors' styleActive flags and the
        harmonic engine's style. */
    void setStyle (int s) noexcept;

    /** The crossfade weight of style s (1 .. 4, from its detector); 0 for any other s. */
    double styleWeight (int s) const noexcept;

    /** True while a style change is pending, counting down, or fading (detector weights
        or harmonics). */
    bool isStyleTransitioning() const noexcept;

    //==============================================================================
    /** Per block: the lookahead window in samples and, while a lookahead change is
        crossfaded, the window being faded out (else the same value). Both are limited to
        0 .. leafCount - 2. A window whose queue does not match is rebuilt from the leaves
        at its next sample, so the first maximum covers the samples written while it was
        off. */
    void setLookaheadWindows (int current, int previous) noexcept;

    /** True when the lookahead maximum of `other` (tree, write index, windows, fade) and
        its hard limit equal this channel's: for the same gain reduction both apply the
        same gain. */
    bool hasSameLookahead (const CompressorChannel& other) const noexcept;

    /** Copies the lookahead tree and write index of `other` (same leaf count). The band
        chain uses it to bring a channel whose lookahead it skipped while both channels of
        a linked pair applied one gain back to its partner's state. */
    void copyLookaheadFrom (const CompressorChannel& other) noexcept;

    /** The largest gain reduction (positive dB) among leaves lo .. hi (0 <= lo <= hi <
        leafCount), by a scan of the leaves; 0 without storage. For tests and tools: the
        per-sample path uses the queues. */
    float windowMaximum (int lo, int hi) const noexcept;

    /** The soft reduction limit of a gain reduction r <= 0 dB: unchanged up to the knee,
        a quadratic knee, then the ceiling. Sets `limited` when it acts (beyond 1e-4 dB). */
    double applyReductionLimit (double gainReductionDb) noexcept;

    /** The output sample for audio sample x: lookahead maximum, hard limit, gain and
        harmonics. The last action of every style step. */
    double applyGain (double x) noexcept;

    /** The first part of applyGain, for kernels that add the harmonics in a pass of their
        own: the lookahead maximum over gainReductionDb, the hard limit (sets limited,
        gainReductionDb and appliedGainReductionDb) and the gain of the applied reduction.
        applyGain (x) is g x + harmonics.render (x, g) with g = reductionGain(). */
    double reductionGain() noexcept;

    /** reductionGain over a block, the same values as n calls of it: for sample i the
        reduction reduction[i] and limit flag flagsIn[i] (the flag before the hard limit),
        and while a lookahead change is crossfaded (fade not null) windowFade = fade[i].
        Writes the gain, the applied reduction and the flag after the hard limit (flagsOut
        may be flagsIn). The window maxima run over the block from the leaves (van Herk /
        Gil-Werman, ties to the newer leaf as the queues keep them); the queues are left to
        be rebuilt by the next per-sample call. */
    void reductionGainBlock (const double* reduction, const uint8_t* flagsIn, uint8_t* flagsOut, double* gain,
                             double* applied, const float* fade, int n) noexcept;

    //==============================================================================
    /** The style step of the channel's active style (CompressorStyle 0 .. 4) for audio
        sample x, detector sample v (already trimmed by detectorGain), detector blend h
        (0 .. 1) and envelope m (the quadrature magnitude of v). Returns the output. */
    double styleStep (int s, double x, double v, double h, double m) noexcept;

    double cleanStep (double x, double v, double h, double m) noexcept;
    double warmStep (double x, double v, double h, double m) noexcept;
    double punchStep (double x, double v, double h, double m) noexcept;
    double vintageStep (double x, double v, double h, double m) noexcept;
    double fatStep (double x, double v, double h, double m) noexcept;

    /** The detector input of every style: 2/pi of the envelope, in single precision. */
    static float envelopeLevel (double m) noexcept { return (float) (m * 0.6366197723675814); }

    /** Steps 3 to 8 of each style step (detector, level, curve, limit, smoothing) for
        envelope level e and smoothing coefficient c; each updates and returns that
        style's smoothed gain reduction (dB, <= 0) without touching gainReductionDb.
        Punch and Vintage take the shared level from punchVintageLevelDb, so a style
        change that runs both advances the shared low-pass once. */
    double updateCleanReduction (float e, double h, double c) noexcept;
    double updateWarmReduction (float e, double v, double h, double c) noexcept;
    double updateFatReduction (float e, double h, double c) noexcept;
    double punchVintageLevelDb (float e, double h) noexcept;
    double updatePunchReduction (double sharedLevelDb, float e, double v, double c) noexcept;
    double updateVintageReduction (double sharedLevelDb, double c) noexcept;

    /** Resets a style when the channel leaves it (detector, low-pass, smoothed state);
        resetCleanStyle also clears cleanActive, resetVintageStyle keeps the shared
        low-pass while the channel's style is Punch. */
    void resetStyle (int s) noexcept;
    void resetCleanStyle() noexcept;
    void resetWarmStyle() noexcept;
    void resetPunchStyle() noexcept;
    void resetVintageStyle() noexcept;
    void resetFatStyle() noexcept;

    //==============================================================================
    /** Writes thresholdDb, kneeHalfWidthDb and the knee edges threshold -+ knee. */
    void setThreshold (double newThresholdDb, double newKneeHalfWidthDb) noexcept;

    /** Writes the limit members from the ceiling (-L dB, or noLimitDb for none) and the
        knee half-width K: a quadratic knee of half-width k = L clamp (K, 0, 36) / 108
        around L, a hard ceiling when k = 0. */
    void setReductionLimit (double ceilingDb, double newKneeHalfWidthDb) noexcept;

    //==============================================================================
    int32_t style = 0;                   ///< the active CompressorStyle
    int32_t requestedStyle = 0;          ///< the style the chain asks for
    int32_t transitionSamplesLeft = 0;   ///< samples before a requested change is committed
    bool cleanActive = true;             ///< the Clean detector runs and its state is valid
    bool transitionPending = false;      ///< a change was requested and its clean-up is open
    const DecibelTables* decibelTables = nullptr;
    double attackMs = 10.0, releaseMs = 50.0;
    double sampleRate = 44100.0;
    double thresholdDb = 0.0;
    double slope = 2.0;                  ///< 1 - 1/ratio as the chain writes it (0 .. 1 in use)
    double cleanAttackMs = 60.0, cleanReleaseMs = 10.0;
    double noLimitDb = -144.0;           ///< limitDb value meaning "no limit"
    double kneeHalfWidthDb = 0.0, kneeStartDb = 0.0, kneeEndDb = 0.0;
    double gainReductionDb = 0.0;        ///< dB, 0 or negative
    double detectorGainDb = 0.0, detectorGain = 1.0;
    double lastCleanAttackMs = -1.0, lastCleanReleaseMs = -1.0;
    double appliedGainReductionDb = 0.0; ///< the reduction applied in the last sample (meter)
    double limitDb = -144.0;
    bool limitOff = true;
    double limitCeilingDb = -24.0, limitKneeStartDb = 20.0, limitKneeEndDb = 28.0, limitKneeCoefficient = 0.0625;
    bool limited = false;                ///< the limit acted during the current sample
    BiquadCascade cleanLowPass;
    CleanDetector cleanDetector;
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> cleanSmoothing;
    double cleanSmoothedDb = 0.0;
    QuadratureAllpass envelope;
    HarmonicEngine harmonics;

    // Lookahead window maximum: leaves leafCount .. 2 leafCount - 1 hold the last leafCount
    // gain reductions (positive dB, a ring); the entries below are not used.
    std::vector<float> lookaheadTree;
    int32_t leafCount = 0;
    int32_t writeIndex = 0;
    uint32_t sampleStamp = 0;            ///< counts applyGain calls; sampleStamp mod leafCount = writeIndex

    /** The monotonic queue of one window: stamps and values of the leaves that can still
        be the maximum, oldest first (ring of leafCount entries, free-running indices). */
    struct WindowQueue
    {
        std::vector<uint32_t> stamps;
        std::vector<float> values;
        uint32_t head = 0, tail = 0;
        int32_t window = -1;             ///< the window it serves; -1: to be rebuilt
    };
    WindowQueue windowQueues[2];         ///< [0] windowLength, [1] previousWindowLength
    int32_t windowLength = 0;
    int32_t previousWindowLength = 0;
    float windowFade = 1.0f;
    std::vector<float> windowScratch;    ///< reductionGainBlock: suffix maxima and two windows' maxima (3 leafCount)

    FatDetector fatDetector;
    WarmDetector warmDetector;
    PunchDetector punchDetector;
    VintageDetector vintageDetector;
    double vintageSmoothedDb = 0.0;
    BiquadCascade punchVintageLowPass;
    double punchSmoothedDb = 0.0;
    BiquadCascade warmLowPass;
    double warmSmoothedDb = 0.0;
    BiquadCascade fatLowPass;
    double fatSmoothedDb = 0.0;
    bool lookaheadActive = false;

private:
    double levelDb (double detectorLevel, BiquadCascade& lowPass, double h) const noexcept;

    /** Adds the leaf of `stamp` (value a) to queue slot and returns its window maximum. */
    float pushWindowSample (int slot, uint32_t stamp, float a, int window) noexcept;

    /** Refills queue slot from the `window` leaves before stamp. */
    void rebuildWindowQueue (int slot, uint32_t stamp, int window) noexcept;

    /** reductionGainBlock's stages: the leaves of n reductions from ring position p0, the
        leaves themselves as the maximum of an empty window, the maxima of a window of
        `window` (>= 1) leaves before each, and the hard limit and gain lookup of the
        negated maxima (or, without them, of the reductions). */
    static void storeLookaheadLeaves (const double* reduction, float* leaves, uint32_t mask, uint32_t p0, int n) noexcept;
    static void copyLookaheadLeaves (const float* leaves, uint32_t mask, uint32_t p0, int n, float* out) noexcept;
    static void slidingWindowMaximum (const float* leaves, uint32_t mask, uint32_t p0, int window, int n, float* suffix,
                                      float* out) noexcept;
    double applyHardLimitBlock (const float* maxima, const double* reduction, const uint8_t* flagsIn, uint8_t* flagsOut,
                                double* gain, double* applied, int n, double r, bool& limit) const noexcept;

    template <int s>
    double step (double x, double v, double h, double m) noexcept;
};

/** The coefficient of the gain-reduction smoothing: exp (-1000 / (rate t)) for a time
    constant t = 0.2 releaseMs limited to 0.1 .. 0.8 ms (rate at least 1 Hz). */
double smoothingCoefficient (double sampleRate, double releaseMs) noexcept;

/** The saturation control (0 .. 1) as the harmonics and saturators use it: unchanged up
    to 0.75, then bent down to 0.92 at 1. */
double shapeSaturationAmount (double x) noexcept;

#include "CompressorChannelSamples.h"
