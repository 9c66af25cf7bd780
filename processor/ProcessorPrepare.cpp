// Prepare and release of the processor: oversamplers, engine tuning, every DSP member of
// the single-band chain, the dry path of the power switch and the latency report.

#include "NewProjectAudioProcessor.h"

#include "dsp/oversampling/OversamplingQuality.h"
#include "dsp/saturation/SaturatorEngineCodes.h"
#include "dsp/saturation/SaturatorTableBank.h"
#include "dsp/saturation/kernels/SaturatorEngineTuning.h"

#include <cmath>

namespace
{
    // Builds the state of the chain for one sample rate and block size under processLock, and
    // resets it on release. prepareToPlay checks the host's values, lets prepareEngine do the work
    // and afterwards passes on a changed latency; isPrepared becomes true only if prepareEngine
    // returns true. The order inside prepareEngine counts: the oversamplers come first because
    // their latencies size the delay rings and enter the reported latency, and the dry path comes
    // last because it copies that latency. A band child takes the same route without the
    // crossover, the analyser buffers, the dry path and the latency report.
    float load (const std::atomic<float>* value, float fallback) noexcept
    {
        return value != nullptr ? value->load (std::memory_order_relaxed) : fallback;
    }

    // With these flags JUCE drops the old contents and reuses an allocation that is large enough,
    // so the samples are undefined until clear() has run.
    void sizeAndClear (juce::AudioBuffer<float>& buffer, int channels, int samples)
    {
        buffer.setSize (channels, samples, false, false, true);
        buffer.clear();
    }

    // The order is fixed: entry i feeds smoothedParameters[i], and prepareEngine reads the output
    // gain as entry 7.
    constexpr const char* smoothedParameterIds[11] {
        "threshold", "ratio", "attack", "release", "saturation", "drywet", "link", "gain",
        "analogRandomness", "knee", "scMix"
    };
}

// Indices 0, 1, 2 and 3 give the factors 1, 2, 4 and 8; a negative index gives 1, and anything
// above 3 stays at 8.
int NewProjectAudioProcessor::oversamplingFactor (int index) noexcept
{
    return index > 0 ? 1 << juce::jmin (index, 3) : 1;
}

//==============================================================================
void NewProjectAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // The design worker is joined before the lock is taken, so blocks keep running while
    // it ends; the audio thread never touches the worker's thread handle.
    if (! isBandChild)
    {
        try
        {
            linearPhaseCrossover.stopWorker();
        }
        catch (...)
        {
        }
    }

    {
        const juce::ScopedLock lock (processLock);
        // Cleared first, so a rejected sample rate, a negative block size or an exception all
        // leave the processor unprepared.
        isPrepared = false;

        if (! std::isfinite (sampleRate) || sampleRate <= 0.0 || sampleRate > maximumSampleRate
            || maximumExpectedSamplesPerBlock < 0)
            return;

        // Nothing may leave the host callback: a failed allocation leaves the processor
        // unprepared, and its blocks pass untouched.
        try
        {
            isPrepared = prepareEngine (sampleRate, maximumExpectedSamplesPerBlock);
        }
        catch (...)
        {
            isPrepared = false;
        }

        if (! isPrepared || isBandChild)
            return;
    }

    if (getLatencySamples() == reportedLatency.load())
        return;

    // A host reads the latency right after it activated the plug-in: on the message
    // thread the new value reaches it before prepare returns (outside processLock, as the
    // host may react at once). Other threads leave it to the asynchronous update.
    if (isOnMessageThread())
    {
        // A queued update would deliver the same latency a second time after the direct call.
        cancelPendingUpdate();
        handleAsyncUpdate();
    }
    else
    {
        triggerAsyncUpdate();
    }
}

// Runs under processLock, as it replaces state that blocks use. It returns false only when the
// oversamplers cannot be prepared; other failures leave as exceptions, which prepareToPlay
// catches.
bool NewProjectAudioProcessor::prepareEngine (double fs, int hostBlockSize)
{
    // A host block of 64 samples still gives buffers of 1024. Changes between sizes up to 1024
    // therefore keep preparedBlockSize, and the oversamplers need no rebuild.
    preparedBlockSize = juce::jmax (hostBlockSize, 1024);
    preparedSampleRate = fs;

    // Chain bookkeeping: the first block re-selects the designs and prepares the
    // saturation path.
    appliedQuality = designQuality = appliedRateClass = saturatorsNeedPrepare = -1;
    saturatorIdle = saturatorRunning = false;
    saturatorSilentSamples = wetLatencyRemaining = wetFadeRemaining = 0;
    pendingStages.clear();
    neutralBypassAmount = 0.0f;

    bandRangeLowValue = parameters.getRawParameterValue ("compBandLow");
    bandRangeHighValue = parameters.getRawParameterValue ("compBandHigh");

    if (! prepareOversamplers (fs))
        return false;

    (void) SaturatorTableBank::instance();
    // The tuning must be complete before the saturators are configured further down, since
    // configureSaturatorEngine takes it as an argument.
    prepareEngineTuning (fs);

    analogVariation.prepare (fs);
    subsonicNetwork.design (fs);

    if (! isBandChild)
        for (int k = 2; k <= 10; k += 2)
            subsonicLaneChoice[(size_t) k] = chooseSubsonicLanes (fs, hostBlockSize, k);

    alignmentDelay.reset();

    // Quality, lookahead and latency.
    const auto q = juce::jlimit (0, 3, (int) load (parameters.getRawParameterValue ("oversampling"), 0.0f));
    activeOversampler = oversamplers[(size_t) q].get();
    const auto factor = oversamplingFactor (q);

    const auto aheadMs = load (parameters.getRawParameterValue ("ahead"), 0.0f);
    // An ahead value of 5 ms gives 240 samples at 48 kHz; a negative one gives none.
    lookaheadSamples = juce::jmax (juce::roundToInt (aheadMs * 0.001 * fs), 0);
    lookaheadCrossfade.reset (lookaheadSamples, juce::roundToInt (0.015 * fs));

    cancelPendingUpdate();
    latencyReportPoller.cancel();
    // Lookahead, oversampler latency and a fixed share of 2 samples at the host rate or 1 above
    // it: 240 samples of lookahead and an oversampler that reports 0 give 242 at factor 1. The
    // crossover's part is added near the end of this method, once the bands are ready.
    reportedLatency = lookaheadSamples + juce::roundToInt (activeOversampler->getLatencySamples()) + (factor <= 1 ? 2 : 1);

    detectorModeValue = parameters.getRawParameterValue ("scDetectorMode");
    detectorModeSmoothing.reset ((int) std::floor (0.01 * fs));
    detectorModeSmoothing.setCurrentAndTargetValue (juce::jlimit (0.0f, 1.0f, load (detectorModeValue, 0.0f)));

    // Work buffers of the chain.
    sizeAndClear (lookaheadRing, 4, preparedBlockSize + 8 + juce::roundToInt (0.025f * fs));
    lookaheadWriteIndex = 0;

    // The latency is that of quality 3, not of the active quality, so the rings also fit a later
    // switch to it without a new allocation.
    const auto ringLength = juce::roundToInt (oversamplers[3]->getLatencySamples()) + preparedBlockSize + 4
                          + juce::roundToInt (0.025 * fs);
    const auto outputChannels = juce::jmax (getTotalNumOutputChannels(), 1);
    sizeAndClear (bandDryRing, outputChannels, ringLength);
    sizeAndClear (bandDryDelayed, 2, preparedBlockSize);
    bandDryWriteIndex = 0;
    sizeAndClear (wetPathRing, 6, ringLength);
    sizeAndClear (wetPathDelayed, 6, preparedBlockSize);
    wetPathWriteIndex = 0;
    // At least 1, because returnWetToHostRate divides by this length.
    wetFadeLength = juce::jmax (juce::roundToInt (0.012 * fs), 1);

    // The rest channels' histories: lookahead ring, wet-path ring, the oversamplers' rings
    // and matched responses (below 2 x 831 taps at the host rate) and the alignment delay.
    restSilenceLimit = lookaheadRing.getNumSamples() + ringLength + 4096;
    restSilentSamples = 0;
    restSkipped = false;

    // Fresh saturators and compressor channels at every prepare.
    saturators.clear();
    // The vector was emptied first: resizing alone would keep the two old objects together with
    // their histories.
    saturators.resize (2);
    compressorChannels.clear();
    compressorChannels.resize (2);
    lookaheadShared = false;

    bandRangeFilter.prepare (fs);
    prepareSidechainEq (fs);

    for (auto& filter : detectorRangeFilters)
        filter.reset (fs);

    const auto style = juce::jlimit (0, 4, juce::roundToInt (load (parameters.getRawParameterValue ("compressorHarmonics"), 0.0f)));

    for (size_t k = 0; k < 2; ++k)
    {
        auto& saturator = saturators[k];
        saturator.setStyle (style);
        configureSaturatorEngine (saturator, saturatorEngineSettings.requested, saturatorTuning, q);
        // The saturators work at the oversampled rate, 192 kHz for factor 4 at 48 kHz, while the
        // compressor channels below get the host rate.
        saturator.prepare ((float) (factor * fs));

        compressorChannels[k].prepare (fs, q);
    }

    autoGainAnalyzer.prepare (fs);

    autoGainCountdown = 0;
    parameterJumpWatch.reset();
    bandEdgesTaken = false;
    guiResetCounterSeen = guiResetCounter.load();

    for (int slot = 0; slot < ParameterJumpWatch::slotCount; ++slot)
    {
        const auto id = watchedParameterId (slot);
        cachedParameterValues[(size_t) slot] = { parameters.getParameter (id), parameters.getRawParameterValue (id) };
    }

    for (auto& value : bandAutoGainAppliedDb)
        value = 0.0f;

    for (auto& value : bandAutoGainSuggestedDb)
        value = 0.0f;

    autoGainActivity = 0.0f;

    sizeAndClear (wetBuffer, 6, preparedBlockSize);
    kernelSignals.setSize (signalCount, preparedBlockSize);
    kernelSignals.clear();
    kernelLimited.assign ((size_t) (2 * preparedBlockSize), 0);
    kernelFadeWeights.assign ((size_t) preparedBlockSize, 1.0f);

    if (! isBandChild)
    {
        sizeAndClear (analyzerTapBuffer, 2, preparedBlockSize);
        sizeAndClear (sidechainSourceBuffer, 2, preparedBlockSize);
    }

    wetBuffer.clear();

    for (size_t i = 0; i < smoothedParameters.size(); ++i)
    {
        auto& smoothed = smoothedParameters[i];
        smoothed.value = parameters.getRawParameterValue (smoothedParameterIds[i]);
        smoothed.ramp.reset ((int) std::floor (0.22 * fs));

        // Current and target value are set together, so a prepare starts on the parameter's value
        // instead of gliding to it over 0.22 s, 10560 samples at 48 kHz.
        if (smoothed.value != nullptr)
            smoothed.ramp.setCurrentAndTargetValue (smoothed.value->load (std::memory_order_relaxed));
    }

    globalValues.power = parameters.getRawParameterValue ("power");
    globalValues.oversampling = parameters.getRawParameterValue ("oversampling");
    globalValues.filterPhase = parameters.getRawParameterValue ("filterPhase");
    globalValues.grLimit = parameters.getRawParameterValue ("grLimit");
    globalValues.msMode = parameters.getRawParameterValue ("msMode");
    globalValues.ahead = parameters.getRawParameterValue ("ahead");
    globalValues.autoGain = parameters.getRawParameterValue ("auto");
    globalValues.compressorHarmonics = parameters.getRawParameterValue ("compressorHarmonics");

    bandGainDb = smoothedParameters[7].ramp.getCurrentValue();
    autoGainOn = load (globalValues.autoGain, 0.0f) > 0.5f;

    if (std::isfinite (bandGainDb))
    {
        // AutoGain starts from the manual gain, for example 6 dB as a factor of 1.995, so the
        // applied gain does not first have to glide there from another value. A non-finite gain
        // leaves the analyser as prepare set it.
        autoGainAnalyzer.outputGain = autoGainAnalyzer.appliedGain = std::pow (10.0f, bandGainDb / 20.0f);
        autoGainAnalyzer.outputGainDb = bandGainDb;
    }

    if (! isBandChild)
    {
        resetAnalyzerFifo();
        prepareBandProcessors (fs);

        // The bands add the crossover's delay, so the sum is formed again. This has to happen
        // before prepareDryPath, which takes the dry delay from reportedLatency.
        if (bandProcessorsReady)
            reportedLatency = lookaheadSamples + juce::roundToInt (activeOversampler->getLatencySamples())
                            + (factor <= 1 ? 2 : 1) + crossoverLatency;

        prepareDryPath (fs, ringLength);
    }

    return true;
}

// Reuses the four oversamplers when block size and rate are unchanged and only clears their
// histories; otherwise all four are built anew.
bool NewProjectAudioProcessor::prepareOversamplers (double fs)
{
    const auto allExist = std::all_of (oversamplers.begin(), oversamplers.end(),
                                       [] (const auto& o) { return o != nullptr && o->isPrepared(); });

    if (allExist && preparedBlockSize == oversamplerBlockSize && fs == oversamplerSampleRate)
    {
        for (auto& oversampler : oversamplers)
            oversampler->reset();

        return true;
    }

    // A rebuild that fails half way must not look complete to the next prepare.
    activeOversampler = nullptr;
    oversamplerBlockSize = 0;
    oversamplerSampleRate = 0.0;

    for (int q = 0; q < 4; ++q)
    {
        auto& oversampler = oversamplers[(size_t) q];
        oversampler = createOversampler (q);

        if (oversampler == nullptr || ! oversampler->prepare (preparedBlockSize))
            return false;
    }

    // Recorded only after all four succeeded, since these two values decide whether the next
    // prepare may reuse them.
    oversamplerBlockSize = preparedBlockSize;
    oversamplerSampleRate = fs;
    return true;
}

// Fills saturatorTuning with one entry per quality. Entry 0 belongs to the host rate, entries 1 to
// 3 to 2, 4 and 8 times that rate: 96, 192 and 384 kHz at 48 kHz.
void NewProjectAudioProcessor::prepareEngineTuning (double fs)
{
    auto& tuning = saturatorTuning;
    const auto hostRate = (float) fs;

    tuning.iLaneWords[0] = tuneSaturatorLanes (hostRate, true);
    tuning.engineWords[0] = 0;
    tuning.quickEngineWord = benchmarkSaturatorEngines (hostRate, true);
    tuning.tablePathValid[0] = false;
    tuning.pairMasks[0] = 0;

    for (int k = 1; k <= 3; ++k)
    {
        const auto rate = (float) (oversamplingFactor (k) * fs);
        tuning.iLaneWords[k] = tuneSaturatorLanes (rate, false);
        tuning.engineWords[k] = benchmarkSaturatorEngines (rate, false);
        tuning.tablePathValid[k] = validateTablePath (rate, false, tuning.iLaneWords[k]);
        tuning.pairMasks[k] = 0;

        // A mask is tuned only where the table path did not validate; a band child keeps 0.
        if (! isBandChild && ! tuning.tablePathValid[k])
            tuning.pairMasks[k] = tunePairMask (rate);
    }
}

void NewProjectAudioProcessor::prepareDryPath (double fs, int ringLength)
{
    const auto channels = getTotalNumOutputChannels();
    // Once the bands are ready the dry delay includes the crossover's latency, so the ring has to
    // be longer by that much.
    sizeAndClear (dryRing, channels, ringLength + (bandProcessorsReady ? linearPhaseCrossover.getLatency() : 0));
    sizeAndClear (dryDelayed, channels, preparedBlockSize);
    sizeAndClear (dryDelayedPrevious, channels, preparedBlockSize);
    dryWriteIndex = 0;
    // Both delays start equal and dryDelayFade starts at its end, so the first block does not
    // crossfade between two delays.
    dryDelay = previousDryDelay = reportedLatency.load();

    const auto powered = load (globalValues.power, 0.0f) > 0.5f;
    const auto fadeLength = (int) std::floor (0.012 * fs);
    powerFade.reset (fadeLength);
    // The power state is taken over without a fade, and enginesStopped is set to agree with it.
    powerFade.setCurrentAndTargetValue (powered ? 1.0f : 0.0f);
    enginesStopped = ! powered;
    dryDelayFade.reset (fadeLength);
    dryDelayFade.setCurrentAndTargetValue (1.0f);
    listenFade.reset (fadeLength);
    listenFade.setCurrentAndTargetValue (0.0f);
    warmUpRemaining = 0;
    forcePowerOn = false;
}

//==============================================================================
void NewProjectAudioProcessor::releaseResources()
{
    const juce::ScopedLock lock (processLock);
    // Lowered under the lock that prepareToPlay also takes. The buffers keep their memory; only a
    // successful prepare sets the flag again.
    isPrepared = false;

    if (! isBandChild)
    {
        soloBand = -1;
        bandProcessorsReady = false;

        for (auto& child : bandProcessors)
            if (child != nullptr)
                child->releaseResources();
    }

    // A latency update queued earlier belongs to the state that ends here and must not arrive
    // after the release.
    cancelPendingUpdate();
    latencyReportPoller.cancel();

    for (auto& saturator : saturators)
        saturator.reset();

    autoGainAnalyzer.reset();
    neutralBypassAmount = 0.0f;
    parameterJumpWatch.initialised = false;
    parameterJumpWatch.holdSamplesLeft = 0;

    for (auto& value : bandAutoGainAppliedDb)
        value = 0.0f;

    for (auto& value : bandAutoGainSuggestedDb)
        value = 0.0f;

    autoGainActivity = 0.0f;
}
