#pragma once

#include "CompressorChannel.h"
#include "SidechainEqBandRecord.h"

#include <juce_audio_basics/juce_audio_basics.h>

/*  The per-channel steps of the band chain's per-sample kernels.

    Once per block the chain runs one of six kernels over its work channels: the Clean,
    Warm, Punch, Vintage or Fat kernel while both compressor channels rest in that style,
    else the transition kernel. All six share one loop (lookahead delay, detector signal,
    link or mid/side, envelope, the step of each channel, outputs, meters); they differ
    only in the step they call per channel and sample, given here as step types with a
    static `run` (channel, audio x, detector v, blend h, envelope m) -> output sample.

    The transition step runs every style that takes part in a change side by side and
    blends their smoothed gain reductions by the detectors' crossfade weights:

        S = Wf Sf + Ww Sw + Wv Sv + Wp Sp,  W = Wf + Ww + Wv + Wp
        r = (max (1 - W, 0) S_clean + S) / max (W, 1)   while Clean runs,  else S / W

    Audio thread only; nothing allocates.
*/

/** What the chain hands a kernel for one block. */
struct StyleKernelInputs
{
    int numSamples = 0;
    float* work[6] {};                                  ///< the work channels of wetBuffer
    bool lookaheadApplied = false;                      ///< work 2/3 hold the delayed input already
    bool noRestSignal = true;                           ///< work 4/5 are not used
    const juce::AudioBuffer<double>* bandDetector = nullptr;
    double sidechainMix = 0.0;                          ///< share of the sidechain (chi)
    double inputMix = 1.0;                              ///< 1 - chi
    SidechainEqActiveBands sidechainBands;
    bool fullyLinked = true;
    double link = 1.0, unlink = 0.0;                    ///< lambda, 1 - lambda
    bool midSide = false;
    bool analyzerFeed = false;
    bool twinDetectors = false;                         ///< cleared by the kernel when the channels part
    bool twinClean = false;                             ///< cleared by the kernel when the channels part
    bool sharedLookahead = false;                       ///< twin Clean with mirrored lookahead: channel 1 reuses channel 0's gain
    bool running = false;                               ///< publish the meters
};

/** One sample of the transition between styles for one channel (see the file comment):
    commits a requested style when its pre-roll ends, runs the Clean path while it is
    active and every other style that takes part, blends, and applies the gain. */
double transitionStep (CompressorChannel& channel, double x, double v, double h, double m) noexcept;

/** The step of a channel at rest in `style` (0 .. 4). */
template <int style>
struct RestStyleStep
{
    static constexpr int kernel = style;

    static double run (CompressorChannel& channel, double x, double v, double h, double m) noexcept
    {
        if constexpr (style == 0)
            return channel.cleanStep (x, v, h, m);
        else if constexpr (style == 1)
            return channel.warmStep (x, v, h, m);
        else if constexpr (style == 2)
            return channel.punchStep (x, v, h, m);
        else if constexpr (style == 3)
            return channel.vintageStep (x, v, h, m);
        else
            return channel.fatStep (x, v, h, m);
    }
};

/** The step of the transition kernel. */
struct TransitionStyleStep
{
    static constexpr int kernel = 5;

    static double run (CompressorChannel& channel, double x, double v, double h, double m) noexcept
    {
        return transitionStep (channel, x, v, h, m);
    }
};

/** True when the two cascades carry the same active sections, coefficients and memory. */
bool haveSameDesignAndState (const BiquadCascade& a, const BiquadCascade& b) noexcept;

/** True when the channel rests in its style: no change pending or counting down, style
    equal to the requested one and the Clean detector running exactly when the style is
    Clean. */
bool isAtRest (const CompressorChannel& channel) noexcept;
