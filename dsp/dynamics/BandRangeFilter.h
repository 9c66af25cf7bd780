#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Restricts a single-band instance to its band range when it runs on its own: each stereo
    sample is split into the in-range part (a second-order Butterworth high-pass at the low
    edge followed by a second-order Butterworth low-pass at the high edge, both trapezoidal
    state-variable sections after A. Simper, "Linear Trapezoidal Integrated SVF") and the rest
    (input minus in-range), which bypasses the compressor.

    The corners glide over 20 ms as tangent-warped values, and each stage fades in or out
    over the same time when its edge leaves or returns to the end of the range (20 Hz,
    20 kHz), so the default range passes everything as in-range. The high edge always stays
    at least 10^0.075 (about a quarter octave) above the low edge.

    Latency: none. prepare on the preparing thread; everything else on the audio thread,
    without allocation or locks.
*/
class BandRangeFilter
{
public:
    /** Integrator memory of one stage of one channel. */
    struct StageState
    {
        double ic1 = 0.0, ic2 = 0.0;
    };

    struct ChannelState
    {
        StageState highPass, lowPass;
    };

    BandRangeFilter() noexcept = default;

    /** Transparent filter at the rate (at least 8000 Hz): corners at 20 Hz and
        min(0.45 fs, 20 kHz), both stages faded out, 20 ms glides, zero memory. */
    void prepare (double newSampleRate) noexcept;

    /** The band edges in Hz, once per block; limited to 20..20000 and to a quarter octave
        apart. Unchanged edges change nothing. */
    void setRange (float low, float high) noexcept;

    /** Advances the glides by one sample; recomputes a stage's coefficients only when its
        corner moved. Call once per sample before tickStereo. */
    void advance() noexcept;

    /** One sample of one stage (high-pass or low-pass) for both channels in two SSE2 lanes;
        coefficients are a1, a2, a3 of that stage. */
    static void tickStereo (StageState& left, StageState& right, float inLeft, float inRight,
                            const double* coefficients, bool highPass, float* out) noexcept;

    /** One stereo sample of the chain: advance, both stages with their fades; writes the
        in-range part. The rest is the input minus it. */
    void split (float left, float right, float& inRangeLeft, float& inRangeRight) noexcept;

    double getSampleRate() const noexcept { return sampleRate; }
    float getLowFrequency() const noexcept { return lowFrequency; }
    float getHighFrequency() const noexcept { return highFrequency; }
    double getLowWarpTarget() const noexcept { return lowWarp.getTargetValue(); }
    double getHighWarpTarget() const noexcept { return highWarp.getTargetValue(); }
    double getHighPassAmountTarget() const noexcept { return highPassAmount.getTargetValue(); }
    double getLowPassAmountTarget() const noexcept { return lowPassAmount.getTargetValue(); }
    float getHighPassMix() const noexcept { return highPassMix; }
    float getLowPassMix() const noexcept { return lowPassMix; }
    bool isGliding() const noexcept { return lowWarp.isSmoothing() || highWarp.isSmoothing() || highPassAmount.isSmoothing() || lowPassAmount.isSmoothing(); }

private:
    static void computeCoefficients (double g, double* coefficients) noexcept;

    double sampleRate = 44100.0;
    float lowFrequency = 20.0f;
    float highFrequency = 20000.0f;
    juce::SmoothedValue<double> lowWarp, highWarp, highPassAmount, lowPassAmount;
    double highPassCoefficients[3] { 1.0, 0.0, 0.0 };
    double lowPassCoefficients[3] { 1.0, 0.0, 0.0 };
    double lastLowWarp = -1.0;
    double lastHighWarp = -1.0;
    float highPassMix = 0.0f;
    float lowPassMix = 0.0f;
    ChannelState channelState[4];
};
