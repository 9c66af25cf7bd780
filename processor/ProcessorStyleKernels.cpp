// The kernels of the single-band chain. Per sample: the lookahead delay of the audio, the
// detector signal (sidechain mix, sidechain EQ, band-1 detector range, link or mid/side),
// the analyzer tap, the quadrature envelope, each channel's step and the outputs; every
// 512 samples the gain-reduction meters.
//
// A style change runs the per-sample loop, one instance per style and one for the
// transition. A channel pair at rest in one style runs the same work in stages over the
// whole block: nothing in the reduction stage of a step (detector to smoothed gain
// reduction) depends on the gains applied before it, so both channels' reductions run
// first, side by side as vector lanes, and the gains follow.

#include "NewProjectAudioProcessor.h"

#include "dsp/dynamics/StyleReductionLanes.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace
{
    /** The lookahead delay of the audio (work 0/1) and the rest (work 4/5) through the
        lookahead ring, one sample at a time, as the kernels run it: the delayed input
        when the chain applied the lookahead already, the crossfade while the delay
        changes. */
    struct KernelLookahead
    {
        KernelLookahead (juce::AudioBuffer<float>& ringBuffer, int write, int delaySamples,
                         const DelayChangeCrossfade& fade, const StyleKernelInputs& in) noexcept
            : ringSize (ringBuffer.getNumSamples()),
              writeIndex (write),
              delay (delaySamples),
              useRing (! in.lookaheadApplied && ringSize > 0 && ringBuffer.getNumChannels() >= 4),
              crossfading (fade.isRunning()),
              crossfade (fade)
        {
            // Ring channels 0/1 hold the audio and 2/3 the rest. Without the ring the pointers
            // stay null, and step returns before it uses them.
            if (useRing)
                for (int k = 0; k < 4; ++k)
                    ring[k] = ringBuffer.getWritePointer (k);
        }

        /** Sample i: a0/a1 the audio, g0/g1 the rest (0 without one) the gains apply to. */
        void step (const StyleKernelInputs& in, int i, float& a0, float& a1, float& g0, float& g1) noexcept
        {
            float* const* work = in.work;
            const auto left = work[0][i], right = work[1][i];
            a0 = left;
            a1 = right;
            g0 = g1 = 0.0f;

            if (in.lookaheadApplied)
            {
                a0 = work[2][i];
                a1 = work[3][i];
            }

            if (! in.noRestSignal)
            {
                g0 = work[4][i];
                g1 = work[5][i];
            }

            if (! useRing)
                return;

            // The read position, delay samples behind the write position, wrapped once. With a
            // ring of 1000 and a delay of 300, w = 100 gives 800, and w = 500 gives 1200, which
            // wraps to 200.
            const auto w = writeIndex;
            auto t = ringSize + w - delay;
            t = t >= ringSize ? t - ringSize : (t < 0 ? t + ringSize : t);

            if (crossfading)
            {
                a0 = crossfade.readSample (ring[0], ringSize, w, delay, left, i);
                a1 = crossfade.readSample (ring[1], ringSize, w, delay, right, i);
            }
            else if (delay > 0)
            {
                // A delay of 0 keeps the live input set above. Slot w still holds an old sample at
                // this point, because the write follows the read.
                a0 = ring[0][t];
                a1 = ring[1][t];
            }

            // Written only after the read: with a delay equal to the ring size, t is w itself, and
            // the oldest sample must be read before it is replaced.
            ring[0][w] = left;
            ring[1][w] = right;

            if (! in.noRestSignal)
            {
                const auto restLeft = work[4][i], restRight = work[5][i];

                if (crossfading)
                {
                    g0 = crossfade.readSample (ring[2], ringSize, w, delay, restLeft, i);
                    g1 = crossfade.readSample (ring[3], ringSize, w, delay, restRight, i);
                }
                else if (delay > 0)
                {
                    g0 = ring[2][t];
                    g1 = ring[3][t];
                }

                ring[2][w] = restLeft;
                ring[3][w] = restRight;
            }

            writeIndex = w + 1 == ringSize ? 0 : w + 1;
        }

        // Members are initialised in the order declared here, and useRing's initialiser reads
        // ringSize, so ringSize has to stay ahead of it.
        const int ringSize;
        // A working copy of the processor's index. Whoever runs step must write it back after the
        // block, or the next block would overwrite the same ring slots.
        int writeIndex;
        const int delay;
        const bool useRing, crossfading;
        const DelayChangeCrossfade& crossfade;
        float* ring[4] {};
    };

    /** The detector samples of both channels, in single precision, into channels 0 and 1. */
    void storeDetectorPair (const double* left, const double* right, juce::AudioBuffer<float>& to, int n) noexcept
    {
        auto* out0 = to.getWritePointer (0);
        auto* out1 = to.getWritePointer (1);

        for (int i = 0; i < n; ++i)
        {
            out0[i] = (float) left[i];
            out1[i] = (float) right[i];
        }
    }
}

// Takes the staged path for kernels 0 to 4 when the signal buffers hold the block, and the
// per-sample loop otherwise. With deferReductions the staged path stops after the envelopes: the
// caller then runs the lanes from getStagedReductionLanes and completes the block with
// finishDeferredKernels.
void NewProjectAudioProcessor::runStyleKernel (int kernel, StyleKernelInputs& inputs, bool deferReductions) noexcept
{
    // -1 means nothing is staged. finishDeferredKernels relies on it to pass over an instance
    // whose block went through the per-sample loop.
    stagedKernelStyle = -1;

    // kernelLimited holds the flags of both channels one after the other, hence twice the block
    // length.
    if (kernel >= 0 && kernel <= 4 && ! perSampleStyleKernels && inputs.numSamples > 0
        && inputs.numSamples <= kernelSignals.getNumSamples() && kernelSignals.getNumChannels() == signalCount
        && (int) kernelLimited.size() >= 2 * inputs.numSamples && (int) kernelFadeWeights.size() >= inputs.numSamples)
    {
        startStagedStyleKernel (kernel, inputs);

        if (! deferReductions)
        {
            ReductionLane lanes[2];
            getStagedReductionLanes (lanes);
            runReductionLanes (kernel, lanes, 2, inputs.numSamples);
            finishStagedStyleKernel (inputs);
        }

        return;
    }

    // Kernels 0 to 4 also arrive here when a buffer is too short or perSampleStyleKernels is set.
    // Every other number runs the transition step.
    switch (kernel)
    {
        case 0:  styleKernelLoop<RestStyleStep<0>> (inputs); break;
        case 1:  styleKernelLoop<RestStyleStep<1>> (inputs); break;
        case 2:  styleKernelLoop<RestStyleStep<2>> (inputs); break;
        case 3:  styleKernelLoop<RestStyleStep<3>> (inputs); break;
        case 4:  styleKernelLoop<RestStyleStep<4>> (inputs); break;
        default: styleKernelLoop<TransitionStyleStep> (inputs); break;
    }
}

// Runs the whole chain one sample at a time, in place on the work buffers. The staged functions
// below repeat the same arithmetic stage by stage, so a change to the mix, link or twin rules here
// needs its counterpart there.
template <typename Step>
void NewProjectAudioProcessor::styleKernelLoop (StyleKernelInputs& in) noexcept
{
    constexpr auto cleanKernel = Step::kernel == 0;

    auto& c0 = compressorChannels[0];
    auto& c1 = compressorChannels[1];
    auto** work = in.work;
    const auto n = in.numSamples;

    KernelLookahead lookahead (lookaheadRing, lookaheadWriteIndex, lookaheadSamples, lookaheadCrossfade, in);
    const auto crossfading = lookaheadCrossfade.isRunning();

    const double* detector[2] {};

    if (in.bandDetector != nullptr)
    {
        // A detector buffer with one channel feeds both sides.
        detector[0] = in.bandDetector->getReadPointer (0);
        detector[1] = in.bandDetector->getReadPointer (in.bandDetector->getNumChannels() > 1 ? 1 : 0);
    }

    // The listen tap is left out when its buffer is shorter than the block, so setSample stays
    // within its range.
    const auto feedListen = ! isBandChild && inMultibandEngine && sidechainSourceBuffer.getNumChannels() >= 2
                         && sidechainSourceBuffer.getNumSamples() >= n;
    const auto feedAnalyzer = in.analyzerFeed && analyzerTapBuffer.getNumChannels() >= 2 && analyzerTapBuffer.getNumSamples() >= n;
    auto& rangeFilter = detectorRangeFilters[0];

    for (int i = 0; i < n; ++i)
    {
        const auto left = work[0][i], right = work[1][i];

        // Lookahead delay of the audio and the rest.
        float a0, a1, g0, g1;
        lookahead.step (in, i, a0, a1, g0, g1);

        // Detector signal.
        double t, u;

        if (in.bandDetector != nullptr)
        {
            t = detector[0][i];
            u = detector[1][i];
        }
        else
        {
            t = left;
            u = right;

            if (in.sidechainMix != 0.0)
            {
                // Work 2/3 are read here as the sidechain input, before the end of this iteration
                // overwrites the same slot with the delayed audio.
                t = work[2][i] * in.sidechainMix + left * in.inputMix;
                u = work[3][i] * in.sidechainMix + right * in.inputMix;
            }

            // Tapped after the sidechain mix but ahead of the EQ and the range filter.
            if (feedListen)
            {
                sidechainSourceBuffer.setSample (0, i, (float) t);
                sidechainSourceBuffer.setSample (1, i, (float) u);
            }

            processSidechainEqSample (t, u, in.sidechainBands);

            if (feedListen && rangeFilter.isActive())
                rangeFilter.process (t, u, t, u);
        }

        // Link or mid/side.
        const auto mid = (t + u) * 0.5;
        double x0, x1, vL, vR;

        if (! in.midSide)
        {
            x0 = a0;
            x1 = a1;

            if (in.fullyLinked)
            {
                vL = vR = mid;
            }
            else
            {
                // With link 0.25, unlink 0.75, t = 1 and u = 0, mid is 0.5, so vL is 0.875 and vR
                // is 0.125.
                vL = in.link * mid + in.unlink * t;
                vR = in.link * mid + in.unlink * u;
            }
        }
        else
        {
            // Halved here so that the plain sum and difference at the output restore left and
            // right: 1.0 and 0.5 become 0.75 and 0.25, and 0.75 + 0.25 and 0.75 - 0.25 give 1.0
            // and 0.5 again.
            x0 = (a0 + a1) * 0.5f;
            x1 = (a0 - a1) * 0.5f;
            // The detector's side is the full difference, not half of it. For t = 1 and u = 0.5,
            // mid is 0.75, side is 0.5 and p is 0.625.
            const auto side = t - u;
            const auto p = (mid + side) * 0.5;

            if (in.fullyLinked)
            {
                vL = vR = p;
            }
            else
            {
                vL = in.unlink * mid + in.link * p;
                vR = in.link * p + in.unlink * side;
            }
        }

        // The analyzer gets the detector after EQ and range filter, but before linking and the
        // channels' detector gain.
        if (feedAnalyzer)
        {
            analyzerTapBuffer.setSample (0, i, (float) t);
            analyzerTapBuffer.setSample (1, i, (float) u);
        }

        // Drawn exactly once per sample, so the smoother advances by the block length.
        const auto h = (double) detectorModeSmoothing.getNextValue();

        if (crossfading)
            c0.windowFade = c1.windowFade = lookaheadCrossfade.weight (i);

        // The twin form ends as soon as the linked detector differs or turns non-finite.
        if (in.twinDetectors && (vL != vR || ! std::isfinite (vL)))
        {
            // Channel 1's envelope has not been run while the twin form held, so it takes over
            // channel 0's state before its own first step on this sample. A NaN already fails vL
            // != vR; the finite test is there for two equal infinities.
            c1.envelope.copyStateFrom (c0.envelope);

            if (in.twinClean)
            {
                c1.cleanDetector = c0.cleanDetector;
                c1.cleanLowPass = c0.cleanLowPass;
                c1.cleanSmoothedDb = c0.cleanSmoothedDb;
            }

            if (in.sharedLookahead)
                c1.copyLookaheadFrom (c0);

            // Cleared in the inputs themselves, so the twin branches stay off for the remaining
            // samples and the caller sees that the form has ended.
            in.twinClean = false;
            in.twinDetectors = false;
            in.sharedLookahead = false;
        }

        vL *= c0.detectorGain;
        vR *= c1.detectorGain;

        double mL, mR;

        if (in.twinDetectors)
        {
            // One envelope serves both channels; its level is the magnitude of the quadrature
            // pair, so re = 3 and im = 4 give 5.
            const auto z = c0.envelope.process (vL);
            mL = mR = std::sqrt (z.re * z.re + z.im * z.im);
        }
        else
        {
            const auto pair = c0.envelope.processStereoEnvelope (c1.envelope, vL, vR);
            mL = pair.first;
            mR = pair.second;
        }

        // The channels' steps.
        const auto y0 = (float) Step::run (c0, x0, vL, h, mL);
        float y1;

        if (cleanKernel && in.sharedLookahead)
        {
            // The same reduction through the same lookahead and limit: channel 0's gain.
            const auto g = decibelsToGainFast (*c0.decibelTables, c0.appliedGainReductionDb);
            // Channel 0 has run its step for this sample by now. Channel 1 takes over its results
            // so that the meters below read matching values, while its own harmonics still render
            // from x1, which can differ from x0.
            c1.gainReductionDb = c0.gainReductionDb;
            c1.appliedGainReductionDb = c0.appliedGainReductionDb;
            c1.limited = c0.limited;
            y1 = (float) (g * x1 + c1.harmonics.render (x1, g));
        }
        else if (cleanKernel && in.twinClean)
        {
            // Only the reduction is shared here: channel 1 sends it through its own lookahead, so
            // applyGain runs on c1.
            c1.gainReductionDb = c0.cleanSmoothedDb;
            c1.limited = c0.limited;
            y1 = (float) c1.applyGain (x1);
        }
        else
        {
            y1 = (float) Step::run (c1, x1, vR, h, mR);
        }

        if (in.midSide)
        {
            work[0][i] = y0 + y1;
            work[1][i] = y0 - y1;
        }
        else
        {
            work[0][i] = y0;
            work[1][i] = y1;
        }

        // The delayed dry audio and the delayed rest are left in work 2 .. 5 for the caller.
        work[2][i] = a0;
        work[3][i] = a1;

        if (! in.noRestSignal)
        {
            work[4][i] = g0;
            work[5][i] = g1;
        }

        // True for samples 0, 512, 1024 and so on; a block of 1200 samples stores three times.
        // Relaxed order is enough, since no other data is published through these values.
        if (in.running && (i & 511) == 0)
        {
            meterGainReduction[0].store ((float) c0.appliedGainReductionDb, std::memory_order_relaxed);
            meterGainReduction[1].store ((float) c1.appliedGainReductionDb, std::memory_order_relaxed);
            meterLimitActive.store (c0.limited || c1.limited, std::memory_order_relaxed);
        }
    }

    lookaheadWriteIndex = lookahead.writeIndex;
}

//==============================================================================
void NewProjectAudioProcessor::startStagedStyleKernel (int style, StyleKernelInputs& in) noexcept
{
    // The envelopes read the detector signals that fillKernelSignals writes, and need the twin
    // length it returns. Style and length are recorded last, for the lane and finish functions.
    stagedTwinEnd = fillKernelSignals (in);
    runKernelEnvelopes (in, stagedTwinEnd);
    stagedKernelStyle = style;
    stagedKernelLength = in.numSamples;
}

// Describes both channels' reduction work as two lanes; valid after startStagedStyleKernel. Both
// lanes share one blend signal.
void NewProjectAudioProcessor::getStagedReductionLanes (ReductionLane* lanes) noexcept
{
    const auto* blend = kernelSignals.getReadPointer (signalBlend);
    lanes[0] = { &compressorChannels[0], kernelSignals.getReadPointer (signalEnvelopeLeft),
                 kernelSignals.getReadPointer (signalDetectorLeft), blend, kernelSignals.getWritePointer (signalReductionLeft),
                 kernelLimited.data() };
    // Channel 1's flags begin one block length into kernelLimited. applyKernelGains and
    // storeKernelOutputs use the same offset.
    lanes[1] = { &compressorChannels[1], kernelSignals.getReadPointer (signalEnvelopeRight),
                 kernelSignals.getReadPointer (signalDetectorRight), blend, kernelSignals.getWritePointer (signalReductionRight),
                 kernelLimited.data() + stagedKernelLength };
}

// Needs the reductions finished. The gains are computed first, then applied with the harmonics in
// place on work 0/1, and the mid/side decoding comes last because it needs both channels with
// their gains applied.
void NewProjectAudioProcessor::finishStagedStyleKernel (StyleKernelInputs& in) noexcept
{
    applyKernelGains (stagedKernelStyle, in, stagedTwinEnd);
    HarmonicEngine::applyGainStereoBlock (compressorChannels[0].harmonics, compressorChannels[1].harmonics, in.work[0],
                                          in.work[1], kernelSignals.getReadPointer (signalGainLeft),
                                          kernelSignals.getReadPointer (signalGainRight), in.numSamples);
    storeKernelOutputs (in);
}

// Does the work of finishStagedStyleKernel for several instances, with one shared call for all
// harmonic engines. The reductions of each staged instance must have been run before.
void NewProjectAudioProcessor::finishDeferredKernels (NewProjectAudioProcessor* const* instances, int count) noexcept
{
    // Each instance takes two lanes, one per channel: the second staged instance fills lanes 2 and
    // 3.
    constexpr int maxInstances = HarmonicEngine::maxDuckLanes / 2;
    NewProjectAudioProcessor* staged[maxInstances];
    HarmonicEngine* engines[HarmonicEngine::maxDuckLanes];
    float* samples[HarmonicEngine::maxDuckLanes];
    const double* gains[HarmonicEngine::maxDuckLanes];
    auto stagedCount = 0;

    for (int k = 0; k < count && stagedCount < maxInstances; ++k)
    {
        auto* p = instances[k];

        // A negative style means the instance has no block waiting, as after the per-sample loop,
        // which has already written its outputs.
        if (p == nullptr || p->stagedKernelStyle < 0)
            continue;

        auto& in = p->bandKernelInputs;
        p->applyKernelGains (p->stagedKernelStyle, in, p->stagedTwinEnd);

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto lane = 2 * stagedCount + ch;
            engines[lane] = &p->compressorChannels[(size_t) ch].harmonics;
            samples[lane] = in.work[ch];
            gains[lane] = p->kernelSignals.getReadPointer (ch == 0 ? signalGainLeft : signalGainRight);
        }

        staged[stagedCount++] = p;
    }

    // The block length below is read from staged[0], so at least one instance is needed.
    if (stagedCount == 0)
        return;

    // The blocks of all bands have the same length.
    HarmonicEngine::applyGainLanes (engines, samples, gains, 2 * stagedCount, staged[0]->bandKernelInputs.numSamples);

    // Also sets each instance's stagedKernelStyle back to -1, so a second call would not apply the
    // gains again.
    for (int k = 0; k < stagedCount; ++k)
        staged[k]->storeKernelOutputs (staged[k]->bandKernelInputs);
}

// Prepares the block for the envelopes and gains: scaled detectors and blend in kernelSignals, the
// audio to be gained in work 0/1, the delayed audio and rest in work 2 .. 5. Returns how many
// leading samples the twin form holds: n for the whole block, 0 when it was not requested.
int NewProjectAudioProcessor::fillKernelSignals (StyleKernelInputs& in) noexcept
{
    auto** work = in.work;
    const auto n = in.numSamples;

    const double* detector[2] {};

    if (in.bandDetector != nullptr)
    {
        detector[0] = in.bandDetector->getReadPointer (0);
        detector[1] = in.bandDetector->getReadPointer (in.bandDetector->getNumChannels() > 1 ? 1 : 0);
    }

    const auto feedListen = ! isBandChild && inMultibandEngine && sidechainSourceBuffer.getNumChannels() >= 2
                         && sidechainSourceBuffer.getNumSamples() >= n;
    const auto feedAnalyzer = in.analyzerFeed && analyzerTapBuffer.getNumChannels() >= 2 && analyzerTapBuffer.getNumSamples() >= n;
    auto& rangeFilter = detectorRangeFilters[0];

    // The detector samples before the sidechain EQ are kept in the detector signals, the
    // delayed audio and rest in work 2 .. 5.
    auto* detectorOut0 = kernelSignals.getWritePointer (signalDetectorLeft);
    auto* detectorOut1 = kernelSignals.getWritePointer (signalDetectorRight);
    auto* blendOut = kernelSignals.getWritePointer (signalBlend);
    auto twinEnd = in.twinDetectors ? n : 0;

    // Pass 1: the detector signal up to the EQ, then the lookahead delay of the audio and
    // the rest. A band's detector is read where it stands (the link pass writes the
    // detector signals).
    const double* linkSource[2] { detectorOut0, detectorOut1 };

    // A band's detector goes straight to the link pass; the mix, the listen tap, the EQ and the
    // range filter below are all skipped for it.
    if (in.bandDetector != nullptr)
    {
        linkSource[0] = detector[0];
        linkSource[1] = detector[1];
    }
    else
    {
        const auto* left = work[0];
        const auto* right = work[1];

        if (in.sidechainMix != 0.0)
        {
            const auto* sideLeft = work[2];
            const auto* sideRight = work[3];

            for (int i = 0; i < n; ++i)
            {
                detectorOut0[i] = sideLeft[i] * in.sidechainMix + left[i] * in.inputMix;
                detectorOut1[i] = sideRight[i] * in.sidechainMix + right[i] * in.inputMix;
            }
        }
        else
        {
            // Widens the float input to double, as the per-sample loop does with t and u.
            std::copy (left, left + n, detectorOut0);
            std::copy (right, right + n, detectorOut1);
        }

        if (feedListen)
            storeDetectorPair (detectorOut0, detectorOut1, sidechainSourceBuffer, n);
    }

    // Must follow the mix, which reads the sidechain from work 2/3 that this call overwrites, and
    // must precede pass 3, which replaces the input in work 0/1 that it delays.
    delayKernelAudio (in);

    // Pass 2: the sidechain EQ over the block.
    if (in.bandDetector == nullptr)
        processSidechainEqBlock (detectorOut0, detectorOut1, n, in.sidechainBands);

    // Pass 3: range filter, link or mid/side; the audio the gains apply to replaces the
    // input in work 0/1.
    if (in.bandDetector == nullptr && feedListen && rangeFilter.isActive())
    {
        for (int i = 0; i < n; ++i)
        {
            auto t = detectorOut0[i], u = detectorOut1[i];
            rangeFilter.process (t, u, t, u);
            detectorOut0[i] = t;
            detectorOut1[i] = u;
        }
    }

    // Has to run before linkKernelDetectors, which overwrites the detector signals that linkSource
    // may point to.
    if (feedAnalyzer)
        storeDetectorPair (linkSource[0], linkSource[1], analyzerTapBuffer, n);

    if (! in.midSide)
    {
        // Work 2/3 keep the delayed audio; work 0/1 get a copy of it for the gains to change.
        std::copy (work[2], work[2] + n, work[0]);
        std::copy (work[3], work[3] + n, work[1]);
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            const auto a0 = work[2][i], a1 = work[3][i];
            work[0][i] = (a0 + a1) * 0.5f;
            work[1][i] = (a0 - a1) * 0.5f;
        }
    }

    // Once the smoother has settled, each further step would return its target, so one fill
    // replaces the calls.
    if (detectorModeSmoothing.isSmoothing())
        for (int i = 0; i < n; ++i)
            blendOut[i] = (double) detectorModeSmoothing.getNextValue();
    else
        std::fill (blendOut, blendOut + n, (double) detectorModeSmoothing.getTargetValue());

    linkKernelDetectors (in, linkSource[0], linkSource[1], twinEnd);
    return twinEnd;
}

// Turns the detector pair into the two channels' linked and scaled detectors. left and right may
// be the very signals written here: each iteration reads both samples before it writes either, and
// never returns to an earlier index.
void NewProjectAudioProcessor::linkKernelDetectors (const StyleKernelInputs& in, const double* left, const double* right,
                                                    int& twinEnd) noexcept
{
    const auto n = in.numSamples;
    auto* detector0 = kernelSignals.getWritePointer (signalDetectorLeft);
    auto* detector1 = kernelSignals.getWritePointer (signalDetectorRight);
    const auto gain0 = compressorChannels[0].detectorGain, gain1 = compressorChannels[1].detectorGain;
    const auto link = in.link, unlink = in.unlink;

    // Each form in a loop of its own; the twin form ends as soon as the linked detector
    // differs or turns non-finite.
    const auto run = [&] (auto midSide, auto fullyLinked, auto twin)
    {
        // The three arguments are type tags, so if constexpr drops the branches not taken and the
        // loop tests none of the modes per sample.
        for (int i = 0; i < n; ++i)
        {
            const auto t = left[i], u = right[i];
            const auto mid = (t + u) * 0.5;
            double vL, vR;

            if constexpr (! decltype (midSide)::value)
            {
                if constexpr (decltype (fullyLinked)::value)
                {
                    vL = vR = mid;
                }
                else
                {
                    vL = link * mid + unlink * t;
                    vR = link * mid + unlink * u;
                }
            }
            else
            {
                const auto side = t - u;
                const auto p = (mid + side) * 0.5;

                if constexpr (decltype (fullyLinked)::value)
                {
                    vL = vR = p;
                }
                else
                {
                    vL = unlink * mid + link * p;
                    vR = link * p + unlink * side;
                }
            }

            // Compared before the channel gains, as in the per-sample loop. twinEnd == n holds
            // only until the first mismatch: in a block of 512 that differs at sample 100, twinEnd
            // becomes 100 and later mismatches leave it alone. The loop goes on, since the samples
            // after it need their detectors too.
            if constexpr (decltype (twin)::value)
                if (twinEnd == n && (vL != vR || ! std::isfinite (vL)))
                    twinEnd = i;

            detector0[i] = vL * gain0;
            detector1[i] = vR * gain1;
        }
    };

    using yes = std::true_type;
    using no = std::false_type;
    const auto twin = in.twinDetectors && twinEnd == n;

    // The tags are passed in the order mid/side, fully linked, twin.
    if (in.midSide)
    {
        if (in.fullyLinked) { if (twin) run (yes {}, yes {}, yes {}); else run (yes {}, yes {}, no {}); }
        else                { if (twin) run (yes {}, no {}, yes {});  else run (yes {}, no {}, no {}); }
    }
    else
    {
        if (in.fullyLinked) { if (twin) run (no {}, yes {}, yes {}); else run (no {}, yes {}, no {}); }
        else                { if (twin) run (no {}, no {}, yes {});  else run (no {}, no {}, no {}); }
    }
}

// Leaves the delayed audio in work 2/3 and the delayed rest in work 4/5, leaving work 0/1
// unchanged. It advances lookaheadWriteIndex only when the ring is used.
void NewProjectAudioProcessor::delayKernelAudio (const StyleKernelInputs& in) noexcept
{
    float* const* work = in.work;
    const auto n = in.numSamples;

    // Applied by the chain already: work 2/3 hold the delayed audio, work 4/5 the rest.
    if (in.lookaheadApplied)
        return;

    const auto size = lookaheadRing.getNumSamples();
    const auto& fade = lookaheadCrossfade;

    // Without a usable ring the audio passes undelayed. It is still copied, because the later
    // passes read it from work 2/3; the rest already stands in work 4/5.
    if (size <= 0 || lookaheadRing.getNumChannels() < 4)
    {
        std::copy (work[0], work[0] + n, work[2]);
        std::copy (work[1], work[1] + n, work[3]);
        return;
    }

    // The block through the ring, each signal written before it is read back delayed:
    // the same samples as the per-sample ring (the block and the longest delay fit).
    const auto delay = lookaheadSamples;

    // The whole block is written before any of it is read, so block and longest delay together
    // must fit. With a ring of 1024 and a block of 256 the limit is 768: the oldest sample needed
    // then lies just past the 256 slots written.
    if (delay >= 0 && fade.currentDelay >= 0 && std::max ({ delay, fade.currentDelay, fade.targetDelay }) <= size - n)
    {
        const auto w = lookaheadWriteIndex;

        for (int k = 0; k < (in.noRestSignal ? 2 : 4); ++k)
        {
            // Ring channels 0/1 take work 0/1 and channels 2/3 take work 4/5. For the rest, source
            // and destination are the same buffer, which works because it is in the ring before
            // the delayed read overwrites it.
            const auto* source = work[k < 2 ? k : k + 2];
            auto* ring = lookaheadRing.getWritePointer (k);
            ringWrite (source, ring, size, w, n);
            ringReadCrossfaded (ring, work[k + 2], size, w, delay, n, fade);
        }

        // For example 900 + 256 in a ring of 1024 continues at 132.
        lookaheadWriteIndex = (w + n) % size;
        return;
    }

    // Used when block and delay do not fit the ring together: one sample at a time, each read
    // comes before the write that would replace it.
    KernelLookahead lookahead (lookaheadRing, lookaheadWriteIndex, delay, fade, in);

    for (int i = 0; i < n; ++i)
    {
        float a0, a1, g0, g1;
        lookahead.step (in, i, a0, a1, g0, g1);
        work[2][i] = a0;
        work[3][i] = a1;

        if (! in.noRestSignal)
        {
            work[4][i] = g0;
            work[5][i] = g1;
        }
    }

    lookaheadWriteIndex = lookahead.writeIndex;
}

// Computes both channels' envelope levels. Up to twinEnd only channel 0's envelope runs and its
// result is copied; from there on both run as a stereo pair.
void NewProjectAudioProcessor::runKernelEnvelopes (const StyleKernelInputs& in, int twinEnd) noexcept
{
    auto& e0 = compressorChannels[0].envelope;
    auto& e1 = compressorChannels[1].envelope;
    const auto n = in.numSamples;
    const auto* v0 = kernelSignals.getReadPointer (signalDetectorLeft);
    const auto* v1 = kernelSignals.getReadPointer (signalDetectorRight);
    auto* m0 = kernelSignals.getWritePointer (signalEnvelopeLeft);
    auto* m1 = kernelSignals.getWritePointer (signalEnvelopeRight);

    e0.processEnvelopeBlock (v0, m0, twinEnd);
    std::copy (m0, m0 + twinEnd, m1);

    // Channel 1's envelope has stood still during the twin part, so it must take channel 0's state
    // here, before the stereo call moves both on. If the twin form lasts the whole block nothing
    // is copied, and the call below gets a length of 0.
    if (in.twinDetectors && twinEnd < n)
        e1.copyStateFrom (e0);

    e0.processStereoEnvelopeBlock (e1, v0 + twinEnd, v1 + twinEnd, m0 + twinEnd, m1 + twinEnd, n - twinEnd);
}

// Turns the reductions into gains, applied reductions and final limit flags. Each range continues
// from the state the previous one left in its channel, so the calls have to stay in order.
void NewProjectAudioProcessor::applyKernelGains (int style, const StyleKernelInputs& in, int twinEnd) noexcept
{
    auto& c0 = compressorChannels[0];
    auto& c1 = compressorChannels[1];
    const auto n = in.numSamples;
    const auto crossfading = lookaheadCrossfade.isRunning();
    const auto* r0 = kernelSignals.getReadPointer (signalReductionLeft);
    const auto* r1 = kernelSignals.getReadPointer (signalReductionRight);
    auto* g0 = kernelSignals.getWritePointer (signalGainLeft);
    auto* g1 = kernelSignals.getWritePointer (signalGainRight);
    auto* applied0 = kernelSignals.getWritePointer (signalAppliedLeft);
    auto* applied1 = kernelSignals.getWritePointer (signalAppliedRight);
    auto* limited0 = kernelLimited.data();
    auto* limited1 = kernelLimited.data() + n;

    // Before twinEnd channel 1 mirrors channel 0 in the twin Clean forms: the same gain
    // through a mirrored lookahead, or the same reduction through its own.
    const auto sharedEnd = style == 0 && in.sharedLookahead ? twinEnd : 0;
    // With twinEnd 100 and a shared lookahead, channel 1 copies channel 0's gains for samples 0 to
    // 99. With only twinClean set, sharedEnd is 0 and channel 1 runs those samples itself, from
    // channel 0's reduction.
    const auto twinCleanEnd = style == 0 && in.twinClean ? twinEnd : 0;

    // The gains: lookahead maximum, hard limit and lookup of each reduction, in place of
    // its limit flag the flag after the hard limit.
    const float* fade = nullptr;

    // Computed once here, since both channels use the same weights.
    if (crossfading)
    {
        for (int i = 0; i < n; ++i)
            kernelFadeWeights[(size_t) i] = lookaheadCrossfade.weight (i);

        fade = kernelFadeWeights.data();
    }

    const auto gains = [&] (CompressorChannel& c, const double* reduction, const uint8_t* flagsIn, uint8_t* flags,
                            double* gain, double* applied, int from, int to)
    {
        // Every pointer moves by the same offset, so the fade weights stay aligned with their
        // samples. An empty range leaves the channel's state as it is.
        if (to > from)
            c.reductionGainBlock (reduction + from, flagsIn + from, flags + from, gain + from, applied + from,
                                  fade != nullptr ? fade + from : nullptr, to - from);
    };

    gains (c0, r0, limited0, limited0, g0, applied0, 0, sharedEnd);

    if (sharedEnd > 0)
    {
        // Channel 1 is not run over this range, so besides the signals it also needs the final
        // values that its own run would have left in its fields.
        std::copy (g0, g0 + sharedEnd, g1);
        std::copy (applied0, applied0 + sharedEnd, applied1);
        std::copy (limited0, limited0 + sharedEnd, limited1);
        c1.gainReductionDb = c0.gainReductionDb;
        c1.appliedGainReductionDb = c0.appliedGainReductionDb;
        c1.limited = c0.limited;
    }

    // Belongs exactly between channel 0's two ranges: the state copied is the one at sharedEnd.
    // After the next call channel 0 would already be at the end of the block, and channel 1 would
    // start from a later moment.
    if (in.sharedLookahead && sharedEnd < n)
        c1.copyLookaheadFrom (c0);

    gains (c0, r0, limited0, limited0, g0, applied0, sharedEnd, n);
    // Reads limited0 after channel 0's pass has replaced it, so channel 1 starts from the flag
    // after the hard limit, just as the per-sample loop copies c0.limited after channel 0's step.
    gains (c1, r0, limited0, limited1, g1, applied1, sharedEnd, std::max (sharedEnd, twinCleanEnd));
    // From here channel 1 uses its own reduction and flags. Without any twin form this range is
    // the whole block.
    gains (c1, r1, limited1, limited1, g1, applied1, std::max (sharedEnd, twinCleanEnd), n);
}

// The last stage of a staged block: decodes mid/side, updates the meters, ends the twin flags
// where needed and releases the stage.
void NewProjectAudioProcessor::storeKernelOutputs (StyleKernelInputs& in) noexcept
{
    float* const* work = in.work;
    const auto n = in.numSamples;

    if (in.midSide)
    {
        for (int i = 0; i < n; ++i)
        {
            const auto y0 = work[0][i], y1 = work[1][i];
            work[0][i] = y0 + y1;
            work[1][i] = y0 - y1;
        }
    }

    // The meters read the first sample of every 512.
    if (in.running)
    {
        const auto* applied0 = kernelSignals.getReadPointer (signalAppliedLeft);
        const auto* applied1 = kernelSignals.getReadPointer (signalAppliedRight);
        const auto* limited0 = kernelLimited.data();
        const auto* limited1 = kernelLimited.data() + n;

        // The same samples as in the per-sample loop: a block of 1200 stores the values of 0, 512
        // and 1024, and the last one stays.
        for (int i = 0; i < n; i += 512)
        {
            meterGainReduction[0].store ((float) applied0[i], std::memory_order_relaxed);
            meterGainReduction[1].store ((float) applied1[i], std::memory_order_relaxed);
            meterLimitActive.store (limited0[i] != 0 || limited1[i] != 0, std::memory_order_relaxed);
        }
    }

    // The twin form broke within the block or was never on, so the flags go off in the inputs, as
    // the per-sample loop does at the breaking sample.
    if (stagedTwinEnd < n)
        in.twinDetectors = in.twinClean = in.sharedLookahead = false;

    stagedKernelStyle = -1;
}
