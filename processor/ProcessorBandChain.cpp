// The single-band chain, in the order processBand runs its stages: the block's parameter
// values with the style and quality holds, the designs and the saturation path for the
// quality, lookahead and latency, the latency-matched dry copy, the analog variation
// targets, the saturator and compressor settings, the band edges, the work channels, the
// parameter watch for AutoGain, the style kernel, then the saturation path.

#include "NewProjectAudioProcessor.h"

#include "dsp/dynamics/StyleReductionLanes.h"

#include "dsp/dynamics/HarmonicTables.h"
#include "dsp/saturation/SaturatorEngineCodes.h"
#include "presets/ParameterIds.h"

#include <cmath>

namespace
{
    // The values index smoothedParameters, so this order must match the order in which that array
    // is filled.
    enum SmoothedIndex { thresholdIndex, ratioIndex, attackIndex, releaseIndex, saturationIndex, dryWetIndex,
                         linkIndex, gainIndex, randomnessIndex, kneeIndex, sidechainMixIndex };

    // Relaxed loads suffice for independent values; a pair that must match needs the sequence
    // check in readBandBlockValues.
    float load (const std::atomic<float>* value, float fallback) noexcept
    {
        return value != nullptr ? value->load (std::memory_order_relaxed) : fallback;
    }

    /** The time factor 0.8 .. 1.2 of the analog variation for a tolerance and drift. */
    float timeFactor (float tolerance, float drift, float shapedRandomness) noexcept
    {
        // With tolerance and drift at 1 and a shaped randomness of 0.95, e is 0.1045 and times
        // grow by about 10 %. A NaN fails the comparison and gives 0.8.
        const auto e = (0.04f * drift + 0.07f * tolerance) * shapedRandomness;
        return e >= -0.19999999f ? std::min (1.0f + e, 1.2f) : 0.8f;
    }

    // The comparison is exact because channel 1 later takes over channel 0's results. A ramp still
    // moving in either channel rules the match out.
    bool sameCleanState (const CompressorChannel& a, const CompressorChannel& b) noexcept
    {
        return a.thresholdDb == b.thresholdDb && a.slope == b.slope && a.kneeHalfWidthDb == b.kneeHalfWidthDb
            && a.limitDb == b.limitDb && a.noLimitDb == b.noLimitDb
            && ! a.cleanSmoothing.isSmoothing() && ! b.cleanSmoothing.isSmoothing()
            && a.cleanSmoothing.getCurrentValue() == b.cleanSmoothing.getCurrentValue()
            && a.cleanSmoothedDb == b.cleanSmoothedDb && a.cleanDetector == b.cleanDetector
            && haveSameDesignAndState (a.cleanLowPass, b.cleanLowPass);
    }

    // Stricter than not transitioning: no change may be pending, and the current and requested
    // styles must both be 0.
    bool restsInClean (const CompressorChannel& c) noexcept
    {
        return ! c.transitionPending && c.transitionSamplesLeft == 0 && c.style == 0 && c.requestedStyle == 0 && c.cleanActive;
    }

    /** Restarts the detector of style s (1 .. 4) of a channel that will fade it in. */
    void restartIncomingStyle (CompressorChannel& c, int s) noexcept
    {
        // Styles 2 and 3 share one low-pass. Whether it is idle is decided before the switch
        // resets a detector whose weight is part of the test.
        const auto sharedLowPassIdle = c.style != 2 && c.style != 3
                                    && c.punchDetector.styleWeight == 0.0 && c.vintageDetector.styleWeight == 0.0;

        switch (s)
        {
            case 1:
                c.warmDetector.reset();
                c.warmDetector.setTimes (c.attackMs, c.releaseMs);
                c.warmLowPass.reset();
                c.warmSmoothedDb = 0.0;
                break;

            case 2:
                c.punchDetector.reset();
                c.punchDetector.setTimes (c.attackMs, c.releaseMs);
                c.punchSmoothedDb = 0.0;
                break;

            case 3:
                c.vintageDetector.reset();
                c.vintageDetector.setTimes (c.attackMs, c.releaseMs);
                c.vintageSmoothedDb = 0.0;
                break;

            default:
                c.fatDetector.reset();
                c.fatDetector.setTimes (c.attackMs, c.releaseMs);
                c.fatLowPass.reset();
                c.fatSmoothedDb = 0.0;
                break;
        }

        // Resetting the shared filter while the other style still uses it would cut into that
        // style's running signal.
        if ((s == 2 || s == 3) && sharedLowPassIdle)
            c.punchVintageLowPass.reset();
    }

    /** The style change of one channel, once per block while it is not transitioning. */
    void updateStyleRequest (CompressorChannel& c, int y) noexcept
    {
        if (c.isStyleTransitioning())
            return;

        // Still pending but no longer transitioning means the last change has finished, so the
        // styles left behind are reset before a new request is accepted.
        if (c.transitionPending)
        {
            for (int s = 0; s <= 4; ++s)
                if (s != c.style)
                    c.resetStyle (s);

            c.transitionPending = false;
        }

        if (y == c.requestedStyle)
            return;

        c.requestedStyle = y;
        c.transitionPending = true;
        // 40 ms for the incoming detector to settle before it is heard, 1920 samples at 48 kHz,
        // and at least one sample.
        const auto preRoll = std::max ((int) std::lround (0.04 * c.sampleRate), 1);

        // Applies to a style that is silent now. One that still has weight is already running and
        // goes to the last branch, since a restart would make it jump.
        if (y >= 1 && y <= 4 && y != c.style && ! (c.styleWeight (y) > 0.0))
        {
            restartIncomingStyle (c, y);
            c.transitionSamplesLeft = preRoll;
        }
        else if (y == 0 && ! c.cleanActive)
        {
            c.cleanDetector.prepare (std::max (c.sampleRate, 1.0));
            c.cleanDetector.setTimes ((float) c.cleanAttackMs, (float) c.cleanReleaseMs);
            c.cleanLowPass.reset();
            // Starts from the reduction in force, so Clean does not have to climb from 0 dB while
            // it fades in.
            c.cleanSmoothedDb = c.gainReductionDb;
            c.cleanActive = true;
            c.transitionSamplesLeft = preRoll;
        }
        else
        {
            // The target is already running, so the change starts without a pre-roll.
            c.transitionSamplesLeft = 0;
            c.setStyle (y);
        }
    }

    /** The per-block values every compressor channel is set from. */
    struct ChannelBlockSettings
    {
        double sampleRate = 44100.0;     ///< host rate in single precision
        float threshold = 0.0f;          ///< dB below 0 dBFS
        double slope = 0.0;
        float attackMs = 5.0f, releaseMs = 30.0f;
        float knee = 0.0f;
        double limitDb = 0.0;            ///< -limit in dB when limitOn
        bool limitOn = false;
        double detectorBlend = 0.0;      ///< the detector-mode ramp's current value
        float saturation = 0.0f;         ///< shaped amount
        float shapedRandomness = 0.0f;
        int style = 0;                   ///< the style to request
    };

    /** One channel's block parameters: threshold, times and detector times, Clean times and
        smoothing, limit, knee, trim, harmonic amount and the style request; the analog
        variation offsets threshold and times by the channel's tolerance and drift. */
    void writeChannelParameters (CompressorChannel& c, const ChannelBlockSettings& b, float tolerance, float drift) noexcept
    {
        // The offset is in dB: tolerance 1, drift 0 and shaped randomness 0.95 move a threshold of
        // 20 to 20.6175.
        const auto channelThreshold = juce::jlimit (0.0f, 60.0f, (0.3f * drift + 0.65f * tolerance) * b.shapedRandomness + b.threshold);
        const auto v = (double) timeFactor (tolerance, drift, b.shapedRandomness);

        c.sampleRate = b.sampleRate;
        c.slope = b.slope;
        c.attackMs = v * b.attackMs;
        c.releaseMs = v * b.releaseMs;
        // Clean takes the square of the attack value: 5 gives 25 and 10 gives 100.
        c.cleanAttackMs = (v * b.attackMs) * (v * b.attackMs);

        // Tells whether a style is heard or fading. The others can keep old times, because
        // restartIncomingStyle sets them before they are used.
        const auto takesPart = [&c] (int s) { return c.style == s || (c.transitionPending && (c.requestedStyle == s || c.styleWeight (s) > 0.0)); };

        if (takesPart (4))
            c.fatDetector.setTimes (c.attackMs, c.releaseMs);

        if (takesPart (1))
            c.warmDetector.setTimes (c.attackMs, c.releaseMs);

        if (takesPart (2))
            c.punchDetector.setTimes (c.attackMs, c.releaseMs);

        if (takesPart (3))
            c.vintageDetector.setTimes (c.attackMs, c.releaseMs);

        // A release of 30 with blend 0 gives 9.67 ms, with blend 1 it gives 10.17 ms. Even the
        // shortest release, 1 ms scaled by 0.8, stays above zero at 0.034 ms.
        c.cleanReleaseMs = 0.5 * b.detectorBlend + 0.33 * c.releaseMs - 0.23;

        if (c.cleanAttackMs != c.lastCleanAttackMs || c.cleanReleaseMs != c.lastCleanReleaseMs)
        {
            if (c.cleanActive)
                c.cleanDetector.setTimes ((float) c.cleanAttackMs, (float) c.cleanReleaseMs);

            if (c.cleanReleaseMs != c.lastCleanReleaseMs)
            {
                const auto coefficient = smoothingCoefficient (c.sampleRate, c.cleanReleaseMs);

                // A negative last release marks a channel that has had no value yet. It takes the
                // coefficient at once; later changes ramp to avoid a step in the gain.
                if (c.lastCleanReleaseMs >= 0.0)
                    c.cleanSmoothing.setTargetValue (coefficient);
                else
                    c.cleanSmoothing.setCurrentAndTargetValue (coefficient);
            }

            c.lastCleanAttackMs = c.cleanAttackMs;
            c.lastCleanReleaseMs = c.cleanReleaseMs;
        }

        // Threshold and limit are both handed over with the knee, and the threshold changes sign
        // here: 20 becomes -20 dB.
        c.setReductionLimit (b.limitOn ? b.limitDb : c.noLimitDb, b.knee);
        c.setThreshold (-channelThreshold, b.knee);

        if (c.detectorGainDb != 1.25)
        {
            c.detectorGainDb = 1.25;
            // The linear gain of 1.25 dB, 10^(1.25/20). Both fields have to change together.
            c.detectorGain = 1.1547819846894583;
        }

        c.harmonics.requestedDesignVariant = 1;

        // A saturation that is not finite leaves the previous target in place.
        if (std::isfinite (b.saturation))
        {
            c.harmonics.harmonicAmountTarget = harmonicAmountCurve (b.saturation);

            // While no harmonic style has weight the amount can jump to its target, so a later
            // fade-in begins at the right value.
            if (c.harmonics.engineStyle == 0 && c.harmonics.allWeightsZero())
                c.harmonics.harmonicAmount = c.harmonics.harmonicAmountTarget;
        }

        // Has to come last: a style that restarts takes the sample rate and the attack and release
        // times written above.
        updateStyleRequest (c, b.style);
    }
}

//==============================================================================
float NewProjectAudioProcessor::stepSmoothedParameter (int index, int numSamples) noexcept
{
    // The block uses the mean of the ramp's start and end, so a ramp going from 10 to 20 within
    // the block gives 15. Every call advances the ramp, so a parameter may be stepped once per
    // block.
    auto& ramp = smoothedParameters[(size_t) index].ramp;
    const auto before = ramp.getCurrentValue();
    const auto after = ramp.skip (std::max (numSamples, 0));
    return (before + after) * 0.5f;
}

// Runs both halves back to back. A caller that defers the reductions calls beginBand,
// runDeferredReductions and finishBand itself.
void NewProjectAudioProcessor::processBand (juce::AudioBuffer<float>& buffer, bool bypassed,
                                            juce::AudioBuffer<double>* bandDetector, bool deferSaturation) noexcept
{
    if (beginBand (buffer, bypassed, bandDetector, false))
        finishBand (buffer, deferSaturation);
}

// Does everything up to the style kernel. False means the buses or buffers do not fit, and
// finishBand must then be left out for this block.
bool NewProjectAudioProcessor::beginBand (juce::AudioBuffer<float>& buffer, bool bypassed,
                                          juce::AudioBuffer<double>* bandDetector, bool deferReductions) noexcept
{
    const auto n = buffer.getNumSamples();
    // Both are cleared before the early returns below, so a block that stops there cannot run
    // stages left over from the one before.
    pendingStages.stagesPending = false;
    stagedKernelStyle = -1;

    const auto values = readBandBlockValues (n, bypassed, bandDetector != nullptr);

    // Outputs without a matching input can hold leftover data from the host.
    for (int channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        if (! buffer.hasBeenCleared())
            buffer.clear (channel, 0, n);

    const auto activeBands = bandDetector == nullptr ? getSidechainEqActiveBands() : SidechainEqActiveBands {};
    // Selects activeOversampler, whose latency and factor the steps below read.
    prepareForQuality (values);

    if (bandDetector == nullptr)
        updateSidechainEq();

    if (detectorModeValue != nullptr)
        detectorModeSmoothing.setTargetValue (juce::jlimit (0.0f, 1.0f, load (detectorModeValue, 0.0f)));

    const auto latency = updateLookaheadAndLatency();

    // Buses.
    if (getBusCount (true) < 1 || getBusCount (false) < 1)
        return false;

    auto mainBus = getBusBuffer (buffer, true, 0);
    const auto hasSidechain = getBusCount (true) > 1 && getChannelCountOfBus (true, 1) > 0;
    const auto mainChannels = mainBus.getNumChannels();
    const auto sidechainChannels = hasSidechain ? getChannelCountOfBus (true, 1) : 0;

    // The ring and block buffers must hold this block, since later steps write through raw
    // pointers without checking. The smoothed parameters have already advanced by now.
    if (mainChannels < 1 || mainChannels > 2 || sidechainChannels > 2 || bandDryRing.getNumChannels() < mainChannels
        || bandDryDelayed.getNumChannels() < mainChannels || bandDryDelayed.getNumSamples() < n || wetBuffer.getNumSamples() < n)
        return false;

    const auto mix = values.mix * 0.01f;
    const auto link = values.link * 0.01f;
    // The sixth power keeps the variation tiny until the control is near its top: 0.5 gives about
    // 0.0156 and 1 gives 0.95.
    const auto p6 = std::pow (values.randomness, 6.0f);
    const auto shapedRandomness = p6 * (1.0f - 0.05f * p6);

    delayBandDryInput (mainBus, latency);
    // Runs before the saturators and compressor channels are set, because it clears the drift they
    // read when randomness is 0.
    updateAnalogVariationTargets (values.randomness, shapedRandomness);

    if (values.sigma > 0.0f)
        updateSaturatorParameters (values, shapedRandomness);

    // Band edges: split off the part outside the band range when running alone.
    const auto splitBand = ! isBandChild && ! inMultibandEngine;
    const auto edges = splitBand ? updateBandEdges() : BandEdgeJump {};

    writeCompressorChannels (values, shapedRandomness);

    // True when channels 4 and 5 carry nothing this block, either because the band is not split or
    // because the rest has been silent long enough.
    const auto noRestSignal = fillWorkChannels (buffer, mainBus, sidechainChannels, splitBand, bandDetector != nullptr);
    watchParameterJumps (n, edges);

    runBandKernel (n, values, link, noRestSignal, bandDetector, activeBands, deferReductions);

    // What the saturation path and the output stage read.
    const auto factor = (int) activeOversampler->getFactor();
    blockValues.saturation = values.sigma;
    blockValues.dryWet = mix;
    blockValues.randomness = values.randomness;
    blockValues.ratio = values.ratio;
    blockValues.running = values.running;
    blockValues.noRestSignal = noRestSignal;
    blockValues.workChannelCount = noRestSignal ? 4 : 6;
    blockValues.factor = factor;
    // The same sum is used in prepareForQuality and updateLookaheadAndLatency. The three must
    // agree, or the dry copy and the reported latency no longer line up with the wet path.
    blockValues.wetLatency = juce::roundToInt (activeOversampler->getLatencySamples()) + (factor <= 1 ? 2 : 1);
    return true;
}

void NewProjectAudioProcessor::finishBand (juce::AudioBuffer<float>& buffer, bool deferSaturation) noexcept
{
    const auto n = buffer.getNumSamples();

    // A staged kernel still has to apply its reductions. finishBandKernel copies channel 0's state
    // to channel 1, so it must come after this.
    if (stagedKernelStyle >= 0)
        finishStagedStyleKernel (bandKernelInputs);

    finishBandKernel (n);
    runSaturationPath (buffer, n, deferSaturation);
}

// Call between beginBand and finishBand of the same block. With three bands in style 1 and two in
// style 0, style 0 runs with four lanes and style 1 with six.
void NewProjectAudioProcessor::runDeferredReductions (NewProjectAudioProcessor* const* instances, int count,
                                                      int numSamples) noexcept
{
    // The bands of one style run as the lanes of one call, two lanes per band.
    constexpr int maxLanes = 10;

    for (int style = 0; style <= 4; ++style)
    {
        ReductionLane lanes[maxLanes];
        auto laneCount = 0;

        for (int k = 0; k < count; ++k)
        {
            auto* instance = instances[k];

            // Null entries are skipped, and the lane check stops at five bands because the array
            // holds ten lanes.
            if (instance != nullptr && instance->stagedKernelStyle == style && laneCount + 2 <= maxLanes)
            {
                instance->getStagedReductionLanes (lanes + laneCount);
                laneCount += 2;
            }
        }

        if (laneCount > 0)
            runReductionLanes (style, lanes, laneCount, numSamples);
    }
}

//==============================================================================
NewProjectAudioProcessor::BandBlockParameters NewProjectAudioProcessor::readBandBlockValues (int n, bool bypassed,
                                                                                              bool hasBandDetector) noexcept
{
    // Gain and AutoGain switch as one consistent pair.
    const auto sequence = bandEditSequence.load();

    // An odd sequence means a writer is in the middle of an edit. The sequence is read again after
    // both values, and if it moved, the previous pair stays for this block.
    if ((sequence & 1) == 0)
    {
        const auto* gainValue = smoothedParameters[gainIndex].value;
        const auto gain = gainValue != nullptr ? load (gainValue, 0.0f) : bandGainDb;
        const auto autoOn = load (globalValues.autoGain, 0.0f) > 0.5f;

        if (bandEditSequence.load() == sequence && std::isfinite (gain))
        {
            bandGainDb = gain;
            autoGainOn = autoOn;
        }
    }

    autoGainAnalyzer.setGainDb (bandGainDb, false);

    // Gain is left out because the pair above supplies it without a ramp.
    for (size_t i = 0; i < smoothedParameters.size(); ++i)
        if (i != gainIndex && smoothedParameters[i].value != nullptr)
            smoothedParameters[i].ramp.setTargetValue (load (smoothedParameters[i].value, 0.0f));

    BandBlockParameters v;
    v.threshold = juce::jlimit (0.0f, 60.0f, stepSmoothedParameter (thresholdIndex, n));
    v.ratio = stepSmoothedParameter (ratioIndex, n);
    // A ratio of 4 gives 0.75. From 24.9999 upwards the slope is exactly 1, and a ratio below 1
    // counts as 1, which gives no reduction.
    v.slope = v.ratio >= 24.9999f ? 1.0 : 1.0 - 1.0 / std::max ((double) v.ratio, 1.0);
    v.attack = stepSmoothedParameter (attackIndex, n);
    v.release = stepSmoothedParameter (releaseIndex, n);
    v.sigma = (float) shapeSaturationAmount (stepSmoothedParameter (saturationIndex, n) * 0.01);
    v.mix = stepSmoothedParameter (dryWetIndex, n);
    v.link = stepSmoothedParameter (linkIndex, n);
    v.running = ! bypassed && (forcePowerOn || load (globalValues.power, 0.0f) > 0.5f);
    // With a detector handed in, the quality comes from the multiband setting and not from this
    // instance's parameter.
    v.quality = hasBandDetector ? multibandQuality : juce::jlimit (0, 3, (int) load (globalValues.oversampling, 0.0f));
    v.style = juce::jlimit (0, 4, juce::roundToInt (load (globalValues.compressorHarmonics, 0.0f)));

    // A new style only once both channels rest; a new quality only once no style changes.
    for (auto& c : compressorChannels)
    {
        if (c.isStyleTransitioning())
        {
            v.style = c.requestedStyle;
            break;
        }
    }

    // The hold applies once a saturation path has been set up. A new quality resets that path,
    // which would be audible on top of a style fade.
    if (! isBandChild && ! isMultibandBandOne && appliedQuality >= 0 && saturatorsNeedPrepare >= 0)
    {
        for (auto& c : compressorChannels)
        {
            // The second test also catches a style change that is about to start in this block.
            if (c.isStyleTransitioning() || c.requestedStyle != v.style)
            {
                v.quality = designQuality >= 0 ? designQuality : appliedQuality;
                break;
            }
        }
    }

    v.rateClass = v.quality < 1 ? 1 : 2;

    const auto randomnessValue = stepSmoothedParameter (randomnessIndex, n);
    const auto randomnessRaw = smoothedParameters[randomnessIndex].value != nullptr ? load (smoothedParameters[randomnessIndex].value, 0.0f)
                                                                                      : randomnessValue;
    // A raw value of 0 counts at once even if the ramp is still falling, so the variation is
    // switched off without a tail.
    v.randomness = randomnessRaw > 0.0f ? juce::jlimit (0.0f, 1.0f, randomnessValue * 0.01f) : 0.0f;
    v.grLimit = load (globalValues.grLimit, 0.0f);
    v.knee = stepSmoothedParameter (kneeIndex, n);
    v.midSide = load (globalValues.msMode, 0.0f) != 0.0f;
    v.sidechainMix = hasBandDetector ? 0.0f : stepSmoothedParameter (sidechainMixIndex, n) * 0.01f;

    // The ramp advances although its value is unused, so it is up to date when a block without a
    // handed-in detector follows.
    if (hasBandDetector)
        (void) stepSmoothedParameter (sidechainMixIndex, n);

    return v;
}

// The envelope and harmonic designs follow the quality alone, while the saturation path is also
// rebuilt for a new rate class, new engine settings or an explicit request.
void NewProjectAudioProcessor::prepareForQuality (const BandBlockParameters& v) noexcept
{
    const auto q = v.quality;

    // Envelope and harmonic designs of the quality.
    if (q != designQuality)
    {
        for (auto& c : compressorChannels)
        {
            c.envelope.selectDesign (q);
            c.harmonics.setQuality (q);
        }

        designQuality = q;
    }

    // The saturation path for the quality, the rate class and the engine settings.
    const auto& engine = saturatorEngineSettings;

    // The reset empties the oversampler, the subsonic network and the alignment delay, so it must
    // not run on blocks where nothing changed.
    if (q != appliedQuality || saturatorsNeedPrepare != 0 || v.rateClass != appliedRateClass || engine.active != engine.applied)
    {
        activeOversampler = oversamplers[(size_t) q].get();
        const auto factor = (int) activeOversampler->getFactor();
        activeOversampler->reset();
        subsonicNetwork.reset();
        alignmentDelay.reset();

        for (auto& saturator : saturators)
        {
            saturator.setStyle (v.style);
            configureSaturatorEngine (saturator, engine.active, saturatorTuning, q);
            // The saturators run at the oversampled rate: a factor of 4 at 48 kHz prepares them
            // for 192 kHz.
            saturator.prepare ((float) (factor * preparedSampleRate));
        }

        saturatorSilentSamples = 0;
        saturatorIdle = false;
        saturatorRunning = v.sigma > 0.0f;
        // The emptied path delivers no valid signal until its latency has passed, so the latency
        // count and the wet fade start over together.
        wetLatencyRemaining = juce::roundToInt (activeOversampler->getLatencySamples()) + (factor <= 1 ? 2 : 1);
        wetFadeRemaining = wetFadeLength;
        // Recording what was applied makes the test above false on the next block.
        appliedQuality = q;
        saturatorEngineSettings.applied = engine.active;
        appliedRateClass = v.rateClass;
        saturatorsNeedPrepare = 0;
    }

    activeOversampler = oversamplers[(size_t) q].get();
}

// Returns the delay from input to wet output in samples, by which the dry copy has to be held
// back.
int NewProjectAudioProcessor::updateLookaheadAndLatency() noexcept
{
    const auto lookahead = lookaheadCrossfade.targetDelay;
    lookaheadSamples = lookahead;
    // During a lookahead crossfade the channels need windows for the old and the new delay. A
    // negative old delay is replaced by the new one.
    const auto previousLookahead = lookaheadCrossfade.isRunning() ? lookaheadCrossfade.currentDelay : lookahead;

    for (auto& c : compressorChannels)
        c.setLookaheadWindows (lookahead, previousLookahead < 0 ? lookahead : previousLookahead);

    const auto factor = (int) activeOversampler->getFactor();
    // A lookahead of 192, an oversampler latency of 32 and a factor above 1 give 225. The exchange
    // below yields the previous value, so a report is requested only in the block where the sum
    // changes; a band child stores it without asking for one.
    const auto latency = lookahead + juce::roundToInt (activeOversampler->getLatencySamples()) + (factor <= 1 ? 2 : 1);

    // The message thread reports it: posting a message from here would take a lock.
    if (! isMultibandBandOne && reportedLatency.exchange (latency) != latency && ! isBandChild)
        latencyReportPoller.request();

    return latency;
}

void NewProjectAudioProcessor::delayBandDryInput (const juce::AudioBuffer<float>& mainBus, int latency) noexcept
{
    const auto n = mainBus.getNumSamples();
    const auto dryRingSize = bandDryRing.getNumSamples();

    for (int k = 0; k < mainBus.getNumChannels(); ++k)
        ringDelayCrossfaded (mainBus.getReadPointer (k), bandDryRing.getWritePointer (k), bandDryDelayed.getWritePointer (k),
                             dryRingSize, bandDryWriteIndex, juce::jlimit (0, dryRingSize, latency), n, lookaheadCrossfade);

    // Advances after the loop because both channels have to write at the same ring position.
    bandDryWriteIndex = (bandDryWriteIndex + n) % dryRingSize;
}

void NewProjectAudioProcessor::updateAnalogVariationTargets (float randomness, float shapedRandomness) noexcept
{
    auto& variation = analogVariation;
    // Runs from 0 at a randomness of 0.3 to 1 at 0.5, and the next line shapes it into a smooth
    // step. At 0.4 the step is 0.5 and the tone target about 0.316.
    const auto toneShape = juce::jlimit (0.0f, 1.0f, (randomness - 0.3f) * 5.0f);
    variation.toneTarget = std::sqrt (randomness) * (3.0f - 2.0f * toneShape) * toneShape * toneShape;
    variation.crosstalkTarget = 3.0e-4f * randomness * randomness;

    if (randomness > 0.0f)
    {
        variation.modulationTarget = juce::jlimit (0.0f, 0.95f, shapedRandomness);
    }
    else
    {
        variation.modulationTarget = variation.toneTarget = variation.crosstalkTarget = 0.0f;
        // The current values are cleared along with the targets, so zero randomness takes effect
        // in this block without a ramp.
        variation.modulationDepth = variation.toneAmount = variation.crosstalkAmount = variation.crosstalkState = 0.0f;
        variation.drift[0] = variation.drift[1] = variation.driftTarget[0] = variation.driftTarget[1] = 0.0f;
        variation.driftCountdown = 0;
    }
}

void NewProjectAudioProcessor::updateSaturatorParameters (const BandBlockParameters& v, float shapedRandomness) noexcept
{
    const auto codes = SaturatorEngineCodes::from (saturatorEngineSettings.active, saturatorTuning, v.quality);

    for (size_t k = 0; k < 2; ++k)
    {
        auto& saturator = saturators[k];
        const auto tolerance = analogVariation.tolerance[k], drift = analogVariation.drift[k];
        // The same offset as in writeChannelParameters, so that each saturator works at the
        // threshold of its compressor channel. Change both together.
        const auto level = juce::jlimit (0.0f, 60.0f, (0.3f * drift + 0.65f * tolerance) * shapedRandomness + v.threshold);
        codes.applyTo (saturator);
        saturator.setStyle (v.style);
        saturator.detailEnabled = true;
        // The drive varies with the time factor: 0.5 at a factor of 1.1 gives 0.55, capped at 1.
        const auto drive = juce::jlimit (0.0f, 1.0f, timeFactor (tolerance, drift, shapedRandomness) * v.sigma);
        saturator.setParameters (drive, level, v.sigma, v.threshold);
        saturator.setSaturationDynamic (0, 50.0f);
    }
}

// Updates the range filter and reports a jump when an edge moved by more than 0.1 % or 0.015 Hz,
// whichever is larger. At 1000 Hz that is 1 Hz.
NewProjectAudioProcessor::BandEdgeJump NewProjectAudioProcessor::updateBandEdges() noexcept
{
    BandEdgeJump jump;
    const auto low = load (bandRangeLowValue, 20.0f);
    const auto high = load (bandRangeHighValue, 20000.0f);
    bandRangeFilter.setRange (low, high);

    // The first call just stores the edges, so starting up is not reported as a jump.
    if (! bandEdgesTaken)
    {
        bandEdgesTaken = true;
        lastBandLow = low;
        lastBandHigh = high;
    }
    else if (std::isfinite (low) && std::isfinite (high) && std::isfinite (lastBandLow) && std::isfinite (lastBandHigh)
             && (std::abs (low - lastBandLow) > std::max (0.001f * lastBandLow, 0.015f)
                 || std::abs (high - lastBandHigh) > std::max (0.001f * lastBandHigh, 0.015f)))
    {
        jump.jumped = true;
        const auto term = [] (float now, float before) { return now > 0.0f && before > 0.0f ? std::abs (std::log (now / before)) : 0.0f; };
        // 0.14476483 is 1 / ln(1000), so a move across the whole range from 20 Hz to 20 kHz counts
        // as 1 and an octave as about 0.1.
        jump.change = std::max (term (high, lastBandHigh), term (low, lastBandLow)) * 0.14476483f;
        // The stored edges move only when a jump is reported, so a slow drift adds up until it
        // crosses the tolerance.
        lastBandLow = low;
        lastBandHigh = high;
    }

    return jump;
}

void NewProjectAudioProcessor::writeCompressorChannels (const BandBlockParameters& v, float shapedRandomness) noexcept
{
    ChannelBlockSettings settings;
    // Rounded to single precision on purpose of matching ChannelBlockSettings, which holds the
    // rate in that form.
    settings.sampleRate = (double) (float) preparedSampleRate;
    settings.threshold = v.threshold;
    settings.slope = v.slope;
    settings.attackMs = v.attack;
    settings.releaseMs = v.release;
    settings.knee = v.knee;
    settings.limitDb = v.grLimit >= 0.05f ? -grLimitToDb (v.grLimit) : 0.0;
    settings.limitOn = v.grLimit >= 0.05f;
    settings.detectorBlend = (double) juce::jlimit (0.0f, 1.0f, detectorModeSmoothing.getCurrentValue());
    settings.saturation = v.sigma;
    settings.shapedRandomness = shapedRandomness;
    settings.style = v.style;

    for (size_t k = 0; k < 2; ++k)
        writeChannelParameters (compressorChannels[k], settings, analogVariation.tolerance[k], analogVariation.drift[k]);
}

// Channels 0 and 1 take the audio to compress, 2 and 3 the detector signal, 4 and 5 what lies
// outside the band.
bool NewProjectAudioProcessor::fillWorkChannels (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>& mainBus,
                                                 int sidechainChannels, bool splitBand, bool hasBandDetector) noexcept
{
    const auto n = mainBus.getNumSamples();
    wetBuffer.setNotClear();
    float* work[6];

    for (int k = 0; k < 6; ++k)
        work[k] = wetBuffer.getWritePointer (k);

    const auto* inLeft = mainBus.getReadPointer (0);
    // A mono input feeds both sides, and a missing sidechain falls back to the input itself.
    const auto* inRight = mainBus.getReadPointer (mainBus.getNumChannels() > 1 ? 1 : 0);
    const float* sideLeft = inLeft;
    const float* sideRight = inRight;

    if (sidechainChannels > 0)
    {
        const auto sidechainBus = getBusBuffer (buffer, true, 1);
        sideLeft = sidechainBus.getReadPointer (0);
        sideRight = sidechainBus.getReadPointer (sidechainChannels > 1 ? 1 : 0);
    }

    if (! splitBand)
    {
        std::copy (inLeft, inLeft + n, work[0]);
        std::copy (inRight, inRight + n, work[1]);

        // With a band detector, channels 2 and 3 are left for the delayed audio that runBandKernel
        // writes there.
        if (! hasBandDetector)
        {
            std::copy (sideLeft, sideLeft + n, work[2]);
            std::copy (sideRight, sideRight + n, work[3]);
        }

        return true;
    }

    auto restNonZero = false;

    for (int i = 0; i < n; ++i)
    {
        float a, b;
        bandRangeFilter.split (inLeft[i], inRight[i], a, b);
        work[0][i] = a;
        work[1][i] = b;
        // The rest is found by subtraction, so adding it back to the band restores the input apart
        // from rounding.
        work[4][i] = inLeft[i] - a;
        work[5][i] = inRight[i] - b;
        restNonZero |= (work[4][i] != 0.0f) | (work[5][i] != 0.0f);
    }

    std::copy (sideLeft, sideLeft + n, work[2]);
    std::copy (sideRight, sideRight + n, work[3]);

    // A band range at its ends leaves nothing outside it. Once the rest has been silent
    // for longer than every delay line and filter it passes through, those hold only
    // zeros, and carrying it along changes nothing: it is left out until it sounds again.
    restSkipped = ! restNonZero && restSilentSamples >= restSilenceLimit;
    // The decision above uses the count from earlier blocks. With a limit of 1000 and blocks of
    // 256, the fifth silent block is the first one skipped. The cap keeps the count from
    // overflowing.
    restSilentSamples = restNonZero ? 0 : juce::jmin (restSilentSamples + n, restSilenceLimit);
    return restSkipped;
}

void NewProjectAudioProcessor::watchParameterJumps (int n, const BandEdgeJump& edges) noexcept
{
    const auto resetCount = guiResetCounter.load();
    const auto editorReset = resetCount != guiResetCounterSeen;
    guiResetCounterSeen = resetCount;
    // Updated on every block, even with AutoGain off, so that its stored values stay current.
    const auto watch = parameterJumpWatch.update (cachedParameterValues, editorReset, n, preparedSampleRate);

    autoGainAnalyzer.setActive (autoGainOn);

    // A band edge jump and a parameter jump in one block are reported as a single change of the
    // larger size.
    if (watch.triggered || edges.jumped)
        autoGainAnalyzer.noteParameterChange (std::max (watch.change, edges.change), watch.thresholdChangeDb,
                                              watch.bigJump, edges.jumped);
}

void NewProjectAudioProcessor::runBandKernel (int n, const BandBlockParameters& v, float link, bool noRestSignal,
                                              juce::AudioBuffer<double>* bandDetector,
                                              const SidechainEqActiveBands& activeBands, bool deferReductions) noexcept
{
    auto& c0 = compressorChannels[0];
    auto& c1 = compressorChannels[1];
    auto& inputs = bandKernelInputs;
    // Starts from defaults, so no flag or pointer from the last block survives.
    inputs = StyleKernelInputs {};

    for (int k = 0; k < 6; ++k)
        inputs.work[k] = wetBuffer.getWritePointer (k);

    // Lookahead of the audio when the multiband engine hands over a detector.
    const auto lookahead = lookaheadSamples;
    const auto lookaheadRingSize = lookaheadRing.getNumSamples();

    if (bandDetector != nullptr && lookaheadRing.getNumChannels() >= 2 && lookaheadRingSize >= n && lookahead >= 0
        && lookahead < lookaheadRingSize)
    {
        // Channels 2 and 3 receive the delayed copy of channels 0 and 1. The crossfade blends the
        // two delays while the lookahead changes.
        for (int k = 0; k < 2; ++k)
            ringDelayCrossfaded (inputs.work[k], lookaheadRing.getWritePointer (k), inputs.work[k + 2], lookaheadRingSize,
                                 lookaheadWriteIndex, lookahead, n, lookaheadCrossfade);

        lookaheadWriteIndex = (lookaheadWriteIndex + n) % lookaheadRingSize;
        inputs.lookaheadApplied = true;
    }

    // Feeds only while a reader has popped recently. Band one of a multiband setup also needs
    // displayedBand to be 0.
    inputs.analyzerFeed = ! isBandChild && bandDetector == nullptr && v.running && analyzerReaderCountdown.load() > 0
                       && ! (isMultibandBandOne && displayedBand.load() != 0);

    if (autoGainCountdown <= 0)
        autoGainCountdown = 256;

    inputs.numSamples = n;
    inputs.noRestSignal = noRestSignal;
    inputs.bandDetector = bandDetector;
    inputs.sidechainMix = v.sidechainMix;
    inputs.inputMix = 1.0 - (double) v.sidechainMix;
    inputs.sidechainBands = activeBands;
    inputs.fullyLinked = link == 1.0f;
    inputs.link = link;
    inputs.unlink = 1.0 - (double) link;
    inputs.midSide = v.midSide;
    inputs.running = v.running;
    // Fully linked channels with equal gain and envelope state would compute identical results, so
    // one detector can serve both.
    inputs.twinDetectors = inputs.fullyLinked && c0.detectorGain == c1.detectorGain && c1.envelope.hasSameDesignAndState (c0.envelope);
    inputs.twinClean = inputs.twinDetectors && restsInClean (c0) && restsInClean (c1) && sameCleanState (c0, c1);

    // While the twin Clean form holds and channel 1's lookahead mirrors channel 0's, both
    // apply one gain; channel 1's tree is brought back as soon as the form ends.
    if (inputs.twinClean)
    {
        // Once shared, the lookahead is not compared again, because channel 1's own copy is no
        // longer kept up to date.
        inputs.sharedLookahead = lookaheadShared || c1.hasSameLookahead (c0);
    }
    else if (lookaheadShared)
    {
        // Must happen before the kernel runs, as channel 1 needs its own lookahead state again
        // from this block on.
        c1.copyLookaheadFrom (c0);
        lookaheadShared = false;
    }

    // Kernels 0 to 4 need both channels at rest in the same style; 5 covers fades and differing
    // styles.
    const auto kernel = isAtRest (c0) && isAtRest (c1) && c0.style == c1.style ? c0.style : 5;
    runStyleKernel (kernel, inputs, deferReductions);
}

void NewProjectAudioProcessor::finishBandKernel (int n) noexcept
{
    auto& c0 = compressorChannels[0];
    auto& c1 = compressorChannels[1];
    const auto& inputs = bandKernelInputs;
    lookaheadShared = inputs.sharedLookahead;

    // Channel 1 was not advanced in the twin form. Without this copy it would continue from old
    // state once the channels differ.
    if (inputs.twinClean)
    {
        c1.cleanDetector = c0.cleanDetector;
        c1.cleanLowPass = c0.cleanLowPass;
        c1.cleanSmoothedDb = c0.cleanSmoothedDb;
    }

    if (inputs.twinDetectors)
        c1.envelope.copyStateFrom (c0.envelope);

    if (inputs.analyzerFeed)
    {
        // Counts down in samples, so a quarter second without a pop ends the feed. At 48 kHz with
        // blocks of 256 that takes 47 blocks.
        analyzerReaderCountdown.fetch_sub (n);
        pushAnalyzerSamples (analyzerTapBuffer, n);
    }
}
