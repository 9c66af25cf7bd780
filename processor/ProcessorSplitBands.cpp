// The split part of the multiband engine, in the order it runs: the chunk's plan (latency
// report, the bands present, their parameters forwarded), the sidechain source and the
// detector range filters, the split of audio and detector into regions, the
// rest delay and the analyzer tap, the band chains with their deferred and output stages,
// the solo gains and the sum, and the read-outs of the displayed band.

#include "NewProjectAudioProcessor.h"
#include "SplitBlockPlan.h"

#include <algorithm>
#include <xmmintrin.h>
#include <emmintrin.h>

namespace
{
    // A null pointer stands for a parameter that is not attached, so callers get the fallback
    // instead of a crash. The relaxed order is enough for single values, but it gives no ordering
    // between two parameters read one after the other.
    float load (const std::atomic<float>* value, float fallback) noexcept
    {
        return value != nullptr ? value->load (std::memory_order_relaxed) : fallback;
    }

    /** A view of the first channels and samples of buffer, without allocating. */
    juce::AudioBuffer<float> viewOf (juce::AudioBuffer<float>& buffer, int channels, int samples) noexcept
    {
        // The view owns nothing: it points at the samples of buffer, so whatever a band chain
        // writes through it lands in the band buffer. It must not outlive that buffer or ask for
        // more channels or samples than it holds.
        return juce::AudioBuffer<float> (buffer.getArrayOfWritePointers(), channels, samples);
    }

    // Bit b of the mask stands for band b: with mask 4 (binary 100), band 2 gives true and bands 0
    // and 1 give false. The band must not be negative, so callers rule out the rest regions first.
    bool inMask (int mask, int band) noexcept
    {
        return ((mask >> band) & 1) != 0;
    }

    /** Region samples (audio left, audio right, detector left, detector right, four floats
        per sample) into the band's buffers: the audio as floats (audioRight may be null),
        the detector widened to double (detectorLeft null: no detector). Four samples per
        step through a 4 x 4 transpose; plain copies and exact conversions, so the same
        values as the sample-by-sample copy. */
    void deinterleaveRegion (const float* region, int n, float* audioLeft, float* audioRight, double* detectorLeft,
                             double* detectorRight) noexcept
    {
        // Both loops share this index. With n = 10 the vector loop handles samples 0 to 7 and the
        // scalar loop finishes 8 and 9; with n below 4 the scalar loop does everything.
        auto i = 0;

        for (; i + 4 <= n; i += 4)
        {
            // Each load takes one whole sample of four floats. After the transpose each register
            // holds one signal over four samples: a the left audio, b the right audio, c the left
            // detector and d the right detector.
            auto a = _mm_loadu_ps (region + 4 * i);
            auto b = _mm_loadu_ps (region + 4 * i + 4);
            auto c = _mm_loadu_ps (region + 4 * i + 8);
            auto d = _mm_loadu_ps (region + 4 * i + 12);
            _MM_TRANSPOSE4_PS (a, b, c, d);
            _mm_storeu_ps (audioLeft + i, a);

            if (audioRight != nullptr)
                _mm_storeu_ps (audioRight + i, b);

            if (detectorLeft != nullptr)
            {
                // The conversion widens just the lower two floats of a register, so movehl brings
                // the upper two down for the second store. Only detectorLeft is tested, so
                // detectorRight has to be valid whenever detectorLeft is.
                _mm_storeu_pd (detectorLeft + i, _mm_cvtps_pd (c));
                _mm_storeu_pd (detectorLeft + i + 2, _mm_cvtps_pd (_mm_movehl_ps (c, c)));
                _mm_storeu_pd (detectorRight + i, _mm_cvtps_pd (d));
                _mm_storeu_pd (detectorRight + i + 2, _mm_cvtps_pd (_mm_movehl_ps (d, d)));
            }
        }

        for (; i < n; ++i)
        {
            audioLeft[i] = region[4 * i];

            if (audioRight != nullptr)
                audioRight[i] = region[4 * i + 1];

            if (detectorLeft != nullptr)
            {
                detectorLeft[i] = region[4 * i + 2];
                detectorRight[i] = region[4 * i + 3];
            }
        }
    }
}

//==============================================================================
int NewProjectAudioProcessor::processSplitBands (juce::AudioBuffer<float>& chunk, int sequence, float top) noexcept
{
    // The order is binding. The split leaves the sum of the rest regions in soloBypassScratch, and
    // delayRestAndTapAnalyzer has to move it to restBuffer before runSplitBandChains reuses that
    // scratch for the bypassed bands. The plan carries the decisions of the first two steps
    // through all later ones.
    auto plan = planSplitBands (chunk.getNumSamples());
    prepareRegionSplit (plan, chunk, sequence, top);
    splitIntoRegions (plan);
    delayRestAndTapAnalyzer (plan);
    runSplitBandChains (plan);
    sumSplitBands (chunk, plan);
    publishDisplayedBandReadOuts (plan);
    return plan.latency;
}

// Fills the part of the plan that follows from the layout and the quality setting: channel counts,
// latencies and which bands are present. The sidechain, analyzer and range-filter fields are left
// to prepareRegionSplit.
SplitBlockPlan NewProjectAudioProcessor::planSplitBands (int n) noexcept
{
    SplitBlockPlan plan;
    plan.numSamples = n;
    plan.numOut = getTotalNumOutputChannels();
    plan.numIn = getTotalNumInputChannels();
    const auto& snapshot = layoutSnapshot;

    // Latency: the chain's latency plus the crossover's.
    plan.quality = juce::jlimit (0, 3, (int) load (globalValues.oversampling, 0.0f));
    // The quality was clamped before it is used as an index here, so an out-of-range parameter
    // value cannot reach the array. The entry itself is dereferenced without a test and must
    // exist.
    const auto& oversampler = *oversamplers[(size_t) plan.quality];
    // With a lookahead of 48 samples and a factor of 1 without latency of its own, this gives 48 +
    // 0 + 2 = 50. With a factor of 4 and a latency of 3.6 it gives 48 + 4 + 1 = 53.
    plan.baseLatency = lookaheadCrossfade.targetDelay + juce::roundToInt (oversampler.getLatencySamples())
                     + (oversampler.getFactor() <= 1 ? 2 : 1);
    // The two parts stay separate because the crossover has already delayed its regions when they
    // come out. The rest and the bypassed bands therefore need baseLatency alone to line up, while
    // the total is what gets reported.
    plan.latency = plan.baseLatency + crossoverLatency;

    // An unfinished design is never heard; one that waits in a slot is adopted within
    // the first partition, inside the hold that began with the restart.
    if (crossoverLatency > 0 && ! linearPhaseCrossover.hasAdoptedDesign() && ! linearPhaseCrossover.hasDesignWaiting())
    {
        // The output gain drops to zero at once, without a ramp. This repeats for each chunk in
        // which the design is still neither adopted nor waiting.
        layoutFade.setCurrentAndTargetValue (0.0f);
        // Taking the maximum keeps a longer hold that is already running. For n = 256 and a
        // latency of 1000 the hold is at least 1384 samples.
        layoutFadeHold = juce::jmax (layoutFadeHold, n + 128 + plan.latency);
    }

    // The message thread reports it: posting a message from here would take a lock.
    if (reportedLatency.exchange (plan.latency) != plan.latency)
        latencyReportPoller.request();

    // Which bands have a region, and whether a rest passes unprocessed.
    for (int r = 0; r <= snapshot.edgeCount; ++r)
    {
        // The edges cut the spectrum into edgeCount + 1 regions, hence the inclusive loop. A
        // negative entry marks a region that belongs to no band; several regions may do so, and
        // they are later summed into one rest signal.
        const auto b = snapshot.regionBand[(size_t) r];

        if (b >= 0)
            plan.present[(size_t) b] = true;
        else
            plan.restExists = true;
    }

    // The loop starts at 1 because band 0 is run by this processor itself, with its own
    // parameters. Bypassed bands are left out since they are merely delayed and never reach a
    // chain.
    for (int b = 1; b < 5; ++b)
        if (plan.present[(size_t) b] && ! inMask (snapshot.disabledSoloMask, b))
            forwardBandParameters (b);

    return plan;
}

// Completes the plan with all that the split reads per chunk. It has to run after planSplitBands,
// because the range filters are set up according to plan.present.
void NewProjectAudioProcessor::prepareRegionSplit (SplitBlockPlan& plan, juce::AudioBuffer<float>& chunk, int sequence,
                                                   float top) noexcept
{
    const auto n = plan.numSamples;
    const auto bypassMask = layoutSnapshot.disabledSoloMask;

    // Sidechain mix.
    auto& mixRamp = smoothedParameters[10];

    if (mixRamp.value != nullptr)
        mixRamp.ramp.setTargetValue (load (mixRamp.value, 0.0f));

    // The parameter is a percentage, so a smoothed value of 25 becomes 0.25. This one value holds
    // for the whole chunk, which lets the block and per-sample paths use the same mix.
    plan.sidechainMix = (double) (stepSmoothedParameter (10, n) * 0.01f);
    // Until a sidechain bus is found, the side pointers refer to the processor's own input. With a
    // single output channel, numOut - 1 is 0 and both sides read the same channel.
    plan.sideLeft = chunkInputCopy.getReadPointer (0);
    plan.sideRight = chunkInputCopy.getReadPointer (plan.numOut - 1);

    if (getBusCount (true) > 1)
    {
        // This buffer refers to channels inside chunk itself, so the side pointers stay usable
        // only while chunk has not been overwritten. sumSplitBands writes to it after the split
        // has read them.
        const auto sidechain = getBusBuffer (chunk, true, 1);

        // A bus can exist but be disabled, in which case it has no channels and the mix stays off.
        // A mono sidechain feeds both detector sides, because its last channel is also its first.
        if (sidechain.getNumChannels() > 0)
        {
            plan.sideLeft = sidechain.getReadPointer (0);
            plan.sideRight = sidechain.getReadPointer (sidechain.getNumChannels() - 1);
            // A mix of exactly zero takes the plain copy path, so the detector is then the input
            // itself without any arithmetic on it.
            plan.sidechainMixOn = plan.sidechainMix != 0.0;
        }
    }

    // The sidechain EQ once for all bands; the analyzer tap.
    updateSidechainEq();
    plan.sidechainEqBands = getSidechainEqActiveBands();
    // The buffer checks belong to the decision, so later steps can write n samples to two tap
    // channels without testing again. The countdown is in samples and falls by n per fed chunk, so
    // feeding stops unless it is raised again.
    plan.analyzerFeed = load (globalValues.power, 0.0f) > 0.5f && analyzerReaderCountdown.load() > 0
                     && analyzerTapBuffer.getNumChannels() >= 2 && analyzerTapBuffer.getNumSamples() >= n;

    // Detector range filters, set up only from a steady layout.
    if ((sequence & 1) == 0 && bandLayoutSequence.load() == sequence)
    {
        // When the sequence is odd or has changed since the caller took it, this whole loop is
        // skipped and the filters keep their previous set-up until a later chunk finds the layout
        // steady.
        for (int b = 0; b < 5; ++b)
        {
            auto& filter = detectorRangeFilters[(size_t) b];

            if (plan.present[(size_t) b] && ! inMask (bypassMask, b))
                filter.setup (load (detectorOverrideValues[(size_t) b], 0.0f) > 0.5f, getBandDetectorRange (b), top);
            else
                filter.reset (preparedSampleRate);
        }
    }

    // Worked out for every chunk, even when the set-up above was skipped, because the bands
    // present come from the layout snapshot and may have changed while the filters did not.
    for (size_t b = 0; b < 5; ++b)
        plan.rangeFilterActive[b] = plan.present[b] && detectorRangeFilters[b].isActive();
}

// Chooses between two implementations of the same split. Both fill the same band, detector, rest,
// source and tap buffers and advance the same delay ring, so a change to one usually has to be
// made in the other too.
void NewProjectAudioProcessor::splitIntoRegions (const SplitBlockPlan& plan) noexcept
{
    const auto n = plan.numSamples;

    // 44 is 4 floats per sample times 11 regions, the most that 10 edges can produce. A chunk of
    // 512 samples needs 22528 floats; if the storage is too small, the per-sample path does the
    // work without it.
    if (perSampleRegionSplit || regionSplitOutput.size() < (size_t) (44 * n) || regionDetectorSource.getNumSamples() < n)
    {
        splitIntoRegionsPerSample (plan);
        return;
    }

    // No step depends on a later one within the chunk, so each runs over the whole of it.
    mixDetectorSource (plan);
    // The filters run in place on the double detector. mixDetectorSource must come first, since it
    // also saves the unfiltered copy that sidechain listen uses.
    processSidechainEqBlock (regionDetectorSource.getWritePointer (0), regionDetectorSource.getWritePointer (1), n,
                             plan.sidechainEqBands);
    // Has to follow the EQ: the delayed detector, the analyzer tap and the crossover input are all
    // taken from the filtered signal.
    delayFullBandDetector (plan);
    splitRegionBlock (plan);
    routeRegions (plan);
}

// Builds the detector in double precision in channels 0 and 1 of regionDetectorSource, then keeps
// a float copy in sidechainSourceBuffer, where renderSidechainListen picks it up.
void NewProjectAudioProcessor::mixDetectorSource (const SplitBlockPlan& plan) noexcept
{
    const auto n = plan.numSamples;
    const auto mix = plan.sidechainMix;
    const auto* inLeft = chunkInputCopy.getReadPointer (0);
    const auto* inRight = chunkInputCopy.getReadPointer (plan.numOut - 1);
    auto* sourceLeft = sidechainSourceBuffer.getWritePointer (0);
    auto* sourceRight = sidechainSourceBuffer.getWritePointer (1);
    auto* detectorLeft = regionDetectorSource.getWritePointer (0);
    auto* detectorRight = regionDetectorSource.getWritePointer (1);

    // This is a linear crossfade between input and sidechain: with a mix of 0.25, an input of 0.8
    // and a side sample of 0.4 the detector gets 0.6 + 0.1 = 0.7. The side sample is limited here
    // because it comes straight from the bus buffer.
    if (plan.sidechainMixOn)
    {
        for (int i = 0; i < n; ++i)
        {
            const auto xLeft = inLeft[i], xRight = inRight[i];
            detectorLeft[i] = xLeft * (1.0 - mix) + juce::jlimit (-maximumEngineInput, maximumEngineInput, plan.sideLeft[i]) * mix;
            detectorRight[i] = xRight * (1.0 - mix) + juce::jlimit (-maximumEngineInput, maximumEngineInput, plan.sideRight[i]) * mix;
        }
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            detectorLeft[i] = inLeft[i];
            detectorRight[i] = inRight[i];
        }
    }

    // The copy must be taken now, before the sidechain EQ overwrites the detector in place;
    // otherwise listening would hear the EQ twice.
    for (int i = 0; i < n; ++i)
    {
        sourceLeft[i] = (float) detectorLeft[i];
        sourceRight[i] = (float) detectorRight[i];
    }
}

// Besides the delay, this hands the filtered detector to its two other users: the analyzer tap and
// the interleaved crossover input. Those take it undelayed, the latter because the crossover adds
// its own delay.
void NewProjectAudioProcessor::delayFullBandDetector (const SplitBlockPlan& plan) noexcept
{
    const auto n = plan.numSamples;
    const auto* detectorLeft = regionDetectorSource.getReadPointer (0);
    const auto* detectorRight = regionDetectorSource.getReadPointer (1);

    // The full-band detector, delayed like the regions, for the range filters.
    const auto ringLength = detectorDelayRing.getNumSamples();
    // A delay of zero means the crossover adds no latency. Channels 2 and 3 are then left
    // unwritten, and routeRegions uses the same expression to read channels 0 and 1 instead; the
    // two must stay in agreement.
    const auto delay = juce::jlimit (0, ringLength - 1, crossoverLatency);

    if (delay > 0)
    {
        auto* ring0 = detectorDelayRing.getWritePointer (0);
        auto* ring1 = detectorDelayRing.getWritePointer (1);
        auto* delayedLeft = regionDetectorSource.getWritePointer (2);
        auto* delayedRight = regionDetectorSource.getWritePointer (3);
        // The loop works on a local copy of the position, and the member is updated once after the
        // loop.
        auto position = detectorDelayRingPosition;

        for (int i = 0; i < n; ++i)
        {
            // With a ring of 1000, a position of 10 and a delay of 64 the index is -54, which
            // wraps to 946. One addition is enough because the delay is below the ring length.
            auto read = position - delay;
            read += read < 0 ? ringLength : 0;
            delayedLeft[i] = ring0[read];
            delayedRight[i] = ring1[read];
            // Written only after the delayed sample has been read, so input and output can share
            // one position in the ring.
            ring0[position] = detectorLeft[i];
            ring1[position] = detectorRight[i];

            if (++position == ringLength)
                position = 0;
        }

        detectorDelayRingPosition = position;
    }

    if (plan.analyzerFeed)
    {
        auto* tapLeft = analyzerTapBuffer.getWritePointer (0);
        auto* tapRight = analyzerTapBuffer.getWritePointer (1);

        for (int i = 0; i < n; ++i)
        {
            tapLeft[i] = (float) detectorLeft[i];
            tapRight[i] = (float) detectorRight[i];
        }
    }

    // The crossover's input: the audio and the detector as floats, four per sample.
    const auto* inLeft = chunkInputCopy.getReadPointer (0);
    const auto* inRight = chunkInputCopy.getReadPointer (plan.numOut - 1);
    auto* input = regionSplitInput.data();

    // Sample i occupies floats 4i to 4i + 3, the layout that deinterleaveRegion undoes after the
    // split. The detector is rounded to float here, which is why a layout without edges bypasses
    // this buffer.
    for (int i = 0; i < n; ++i)
    {
        input[4 * i] = inLeft[i];
        input[4 * i + 1] = inRight[i];
        input[4 * i + 2] = (float) detectorLeft[i];
        input[4 * i + 3] = (float) detectorRight[i];
    }
}

// Runs the crossover over the interleaved input and writes the regions one after another into
// regionSplitOutput. It also advances the edge smoothing, so it may run just once per chunk.
void NewProjectAudioProcessor::splitRegionBlock (const SplitBlockPlan& plan) noexcept
{
    const auto n = plan.numSamples;
    const auto edgeCount = layoutSnapshot.edgeCount;

    // With no edges there is nothing to split, and regionSplitOutput keeps old data; routeRegions
    // then reads the chunk's input directly.
    if (edgeCount == 0)
        return;

    auto edgesMoving = false;

    // The comparison is exact: a single edge that is off its target puts the whole chunk into
    // short runs.
    for (size_t i = 0; i < (size_t) edgeCount; ++i)
        edgesMoving = edgesMoving || targetEdges[i] != lastSmoothedEdges[i];

    const auto* input = regionSplitInput.data();
    auto* output = regionSplitOutput.data();
    // The distance in floats from one region to the next. For n = 512, region 2 starts at float
    // 4096. It is based on the whole chunk, not the run, so that successive runs join up inside
    // each region.
    const auto stride = 4 * n;
    // Moving edges are updated every 16 samples, the same grid as the per-sample path. A chunk of
    // 40 is then split in runs of 16, 16 and 8; with still edges a single run covers it.
    const auto run = edgesMoving ? 16 : n;

    for (int start = 0; start < n; start += run)
    {
        if (edgesMoving)
            smoothCrossoverEdges (edgeCount);

        const auto length = juce::jmin (run, n - start);

        // The latency itself selects the crossover: zero means minimum phase, anything else linear
        // phase. Both take the same interleaved layout and stride.
        if (crossoverLatency == 0)
            minimumPhaseCrossover.splitBlock (input + 4 * start, length, smoothedEdges.data(), edgeCount, output + 4 * start,
                                              stride);
        else
            linearPhaseCrossover.splitBlock (input + 4 * start, length, smoothedEdges.data(), edgeCount, output + 4 * start,
                                             stride);
    }
}

// Distributes the split regions: those with a band go to its audio and detector buffers, the
// others are added up as the rest. The range filters run last, once the band's own detector is in
// place.
void NewProjectAudioProcessor::routeRegions (const SplitBlockPlan& plan) noexcept
{
    const auto n = plan.numSamples;
    const auto numOut = plan.numOut;
    const auto& snapshot = layoutSnapshot;
    const auto edgeCount = snapshot.edgeCount;
    const auto stride = 4 * n;
    const auto delayed = juce::jlimit (0, detectorDelayRing.getNumSamples() - 1, crossoverLatency) > 0;
    // The range filters combine this full-band detector with the region's own, so both must carry
    // the crossover's delay.
    const auto* delayedLeft = regionDetectorSource.getReadPointer (delayed ? 2 : 0);
    const auto* delayedRight = regionDetectorSource.getReadPointer (delayed ? 3 : 1);
    float* restSum[2] { soloBypassScratch.getWritePointer (0), numOut > 1 ? soloBypassScratch.getWritePointer (1) : nullptr };

    // The rest regions are accumulated with +=, so the scratch must start at zero or the previous
    // chunk would leak in.
    if (plan.restExists)
        for (int channel = 0; channel < numOut; ++channel)
            std::fill (restSum[channel], restSum[channel] + n, 0.0f);

    for (int r = 0; r <= edgeCount; ++r)
    {
        const auto b = snapshot.regionBand[(size_t) r];
        const auto* region = regionSplitOutput.data() + r * stride;

        // Without edges the single region is the input itself, its detector unrounded.
        if (edgeCount == 0 && b >= 0)
        {
            for (int channel = 0; channel < numOut; ++channel)
                std::copy (chunkInputCopy.getReadPointer (channel), chunkInputCopy.getReadPointer (channel) + n,
                           bandBuffers[(size_t) b].getWritePointer (channel));
        }
        else if (edgeCount == 0)
        {
            for (int channel = 0; channel < numOut; ++channel)
                for (int i = 0; i < n; ++i)
                    restSum[channel][i] += chunkInputCopy.getReadPointer (channel)[i];

            continue;
        }
        else if (b < 0)
        {
            // Offsets 0 and 1 within a sample are left and right audio, so the channel number
            // serves as the offset. The detector floats are ignored, as the rest has no chain to
            // control.
            for (int channel = 0; channel < numOut; ++channel)
                for (int i = 0; i < n; ++i)
                    restSum[channel][i] += region[4 * i + channel];

            continue;
        }

        // A bypassed band is just delayed later, so it needs no detector. The null pointers make
        // deinterleaveRegion leave that part out.
        const auto bypassed = inMask (snapshot.disabledSoloMask, b);
        auto* detectorLeft = bypassed ? nullptr : bandDetectorBuffers[(size_t) b].getWritePointer (0);
        auto* detectorRight = bypassed ? nullptr : bandDetectorBuffers[(size_t) b].getWritePointer (1);

        if (edgeCount > 0)
        {
            // The band's audio and (unless it is bypassed) its detector in one pass.
            auto& band = bandBuffers[(size_t) b];
            deinterleaveRegion (region, n, band.getWritePointer (0), numOut > 1 ? band.getWritePointer (1) : nullptr,
                                detectorLeft, detectorRight);
        }

        if (bypassed)
            continue;

        if (edgeCount == 0)
        {
            std::copy (regionDetectorSource.getReadPointer (0), regionDetectorSource.getReadPointer (0) + n, detectorLeft);
            std::copy (regionDetectorSource.getReadPointer (1), regionDetectorSource.getReadPointer (1) + n, detectorRight);
        }

        if (plan.rangeFilterActive[(size_t) b])
        {
            auto& filter = detectorRangeFilters[(size_t) b];

            for (int i = 0; i < n; ++i)
                filter.process (delayedLeft[i], delayedRight[i], detectorLeft[i], detectorRight[i]);
        }
    }
}

// Does the work of the five block steps in one pass, sample by sample: source copy, EQ, detector
// delay, tap, split, routing. It keeps the regions in small local arrays and so does not need
// regionSplitOutput.
void NewProjectAudioProcessor::splitIntoRegionsPerSample (const SplitBlockPlan& plan) noexcept
{
    const auto n = plan.numSamples;
    const auto numOut = plan.numOut;
    const auto& snapshot = layoutSnapshot;
    const auto edgeCount = snapshot.edgeCount;
    const auto bypassMask = snapshot.disabledSoloMask;
    const auto mix = plan.sidechainMix;
    const auto mixOn = plan.sidechainMixOn;
    const auto* inLeft = chunkInputCopy.getReadPointer (0);
    const auto* inRight = chunkInputCopy.getReadPointer (numOut - 1);
    const auto* sideLeft = plan.sideLeft;
    const auto* sideRight = plan.sideRight;
    const auto& activeBands = plan.sidechainEqBands;
    const auto analyzerFeed = plan.analyzerFeed;

    // Delays.
    const auto detectorRingLength = detectorDelayRing.getNumSamples();
    const auto detectorDelay = juce::jlimit (0, detectorRingLength - 1, crossoverLatency);
    auto edgesMoving = false;

    for (size_t i = 0; i < (size_t) edgeCount; ++i)
        edgesMoving = edgesMoving || targetEdges[i] != lastSmoothedEdges[i];

    // Per sample: edges, detector source, sidechain EQ, split and routing.
    float* bandLeft[5] {};
    float* bandRight[5] {};
    double* detectorLeft[5] {};
    double* detectorRight[5] {};

    // Pointers of absent bands stay null. The routing below cannot reach them, because
    // planSplitBands marked as present each band that the same snapshot names.
    for (size_t b = 0; b < 5; ++b)
    {
        if (! plan.present[b])
            continue;

        bandLeft[b] = bandBuffers[b].getWritePointer (0);
        bandRight[b] = numOut > 1 ? bandBuffers[b].getWritePointer (1) : nullptr;
        detectorLeft[b] = bandDetectorBuffers[b].getWritePointer (0);
        detectorRight[b] = bandDetectorBuffers[b].getWritePointer (1);
    }

    float* restSum[2] { soloBypassScratch.getWritePointer (0), numOut > 1 ? soloBypassScratch.getWritePointer (1) : nullptr };
    auto* sourceLeft = sidechainSourceBuffer.getWritePointer (0);
    auto* sourceRight = sidechainSourceBuffer.getWritePointer (1);
    auto* tapLeft = analyzerFeed ? analyzerTapBuffer.getWritePointer (0) : nullptr;
    auto* tapRight = analyzerFeed ? analyzerTapBuffer.getWritePointer (1) : nullptr;
    auto* detectorRing0 = detectorDelayRing.getWritePointer (0);
    auto* detectorRing1 = detectorDelayRing.getWritePointer (1);
    const auto useLinearPhase = crossoverLatency > 0;

    LinearPhaseCrossover::Complex linearAudio[11], linearDetector[11];
    MinimumPhaseCrossover::Pair minimumAudio[11], minimumDetector[11];
    float audioLeft[11], audioRight[11];
    double regionDetectorLeft[11], regionDetectorRight[11];

    for (int i = 0; i < n; ++i)
    {
        // Edge smoothing steps at samples 0, 16, 32 and so on, counted from the chunk's start, as
        // in splitRegionBlock.
        if (edgesMoving && (i & 15) == 0)
            smoothCrossoverEdges (edgeCount);

        const auto xLeft = inLeft[i], xRight = inRight[i];
        double dl = xLeft, dr = xRight;

        if (mixOn)
        {
            dl = xLeft * (1.0 - mix) + juce::jlimit (-maximumEngineInput, maximumEngineInput, sideLeft[i]) * mix;
            dr = xRight * (1.0 - mix) + juce::jlimit (-maximumEngineInput, maximumEngineInput, sideRight[i]) * mix;
        }

        // Saved before the EQ call below, which changes dl and dr in place.
        sourceLeft[i] = (float) dl;
        sourceRight[i] = (float) dr;
        processSidechainEqSample (dl, dr, activeBands);

        // The full-band detector, delayed like the regions, for the range filters.
        auto ddl = dl, ddr = dr;

        // Without a delay, ddl and ddr keep the current detector values and the ring is left
        // alone.
        if (detectorDelay > 0)
        {
            auto read = detectorDelayRingPosition - detectorDelay;
            read += read < 0 ? detectorRingLength : 0;
            ddl = detectorRing0[read];
            ddr = detectorRing1[read];
            detectorRing0[detectorDelayRingPosition] = dl;
            detectorRing1[detectorDelayRingPosition] = dr;

            if (++detectorDelayRingPosition == detectorRingLength)
                detectorDelayRingPosition = 0;
        }

        if (analyzerFeed)
        {
            tapLeft[i] = (float) dl;
            tapRight[i] = (float) dr;
        }

        // The detector stays in double precision here, whereas the crossover branches round it to
        // float on the way in.
        if (edgeCount == 0)
        {
            audioLeft[0] = xLeft;
            audioRight[0] = xRight;
            regionDetectorLeft[0] = dl;
            regionDetectorRight[0] = dr;
        }
        else if (useLinearPhase)
        {
            // Stereo travels as one complex number, left in the real part and right in the
            // imaginary part, for the audio and the detector alike.
            linearPhaseCrossover.split (xLeft, xRight, (float) dl, (float) dr, smoothedEdges.data(), edgeCount, linearAudio, linearDetector);

            for (int r = 0; r <= edgeCount; ++r)
            {
                audioLeft[r] = linearAudio[r].real();
                audioRight[r] = linearAudio[r].imag();
                regionDetectorLeft[r] = linearDetector[r].real();
                regionDetectorRight[r] = linearDetector[r].imag();
            }
        }
        else
        {
            minimumPhaseCrossover.split (xLeft, xRight, (float) dl, (float) dr, smoothedEdges.data(), edgeCount, minimumAudio,
                                         minimumDetector);

            for (int r = 0; r <= edgeCount; ++r)
            {
                audioLeft[r] = minimumAudio[r].left;
                audioRight[r] = minimumAudio[r].right;
                regionDetectorLeft[r] = minimumDetector[r].left;
                regionDetectorRight[r] = minimumDetector[r].right;
            }
        }

        auto restLeft = 0.0f, restRight = 0.0f;

        for (int r = 0; r <= edgeCount; ++r)
        {
            const auto b = snapshot.regionBand[(size_t) r];

            if (b < 0)
            {
                restLeft += audioLeft[r];
                restRight += audioRight[r];
                continue;
            }

            bandLeft[b][i] = audioLeft[r];

            if (numOut > 1)
                bandRight[b][i] = audioRight[r];

            if (! inMask (bypassMask, b))
            {
                auto left = regionDetectorLeft[r], right = regionDetectorRight[r];

                if (plan.rangeFilterActive[(size_t) b])
                    detectorRangeFilters[(size_t) b].process (ddl, ddr, left, right);

                detectorLeft[b][i] = left;
                detectorRight[b][i] = right;
            }
        }

        // Plain assignment suffices here, since restLeft and restRight have already gathered all
        // rest regions of this sample.
        if (plan.restExists)
        {
            restSum[0][i] = restLeft;

            if (numOut > 1)
                restSum[1][i] = restRight;
        }
    }
}

void NewProjectAudioProcessor::delayRestAndTapAnalyzer (const SplitBlockPlan& plan) noexcept
{
    const auto n = plan.numSamples;

    // The rest, delayed like the compressed bands.
    if (plan.restExists)
    {
        const auto restRingLength = restDelayRing.getNumSamples();
        // Only the chain's latency is added. With a crossover latency of 1024 and a base of 50,
        // the region arrives 1024 late and leaves 1074 late, in step with the compressed bands.
        const auto restDelay = juce::jlimit (0, restRingLength - 1, plan.baseLatency);

        for (int channel = 0; channel < plan.numOut; ++channel)
            ringDelayCrossfaded (soloBypassScratch.getReadPointer (channel), restDelayRing.getWritePointer (channel),
                                 restBuffer.getWritePointer (channel), restRingLength, restDelayRingPosition, restDelay, n,
                                 lookaheadCrossfade);

        // Advanced once after the channel loop, because each channel must start from the same ring
        // position.
        restDelayRingPosition = (restDelayRingPosition + n) % restRingLength;
    }

    // Analyzer.
    if (plan.analyzerFeed)
    {
        // The countdown may pass below zero; the test for a value above zero in prepareRegionSplit
        // then ends the feed.
        analyzerReaderCountdown.fetch_sub (n);
        pushAnalyzerSamples (analyzerTapBuffer, n);
    }
}

// Runs the chains in stages across all bands instead of band by band, so that the deferred steps
// can handle the bands together. The arrays below share one index per chain, which is not the band
// number.
void NewProjectAudioProcessor::runSplitBandChains (const SplitBlockPlan& plan) noexcept
{
    const auto n = plan.numSamples;
    const auto numOut = plan.numOut;
    const auto numIn = plan.numIn;
    const auto bypassMask = layoutSnapshot.disabledSoloMask;

    // The band chains up to their style kernels' reductions; a soloed disabled band is
    // only delayed.
    NewProjectAudioProcessor* compressed[5] {};
    // An entry is null when beginBand returned false. Such a band is left out of finishBand but
    // remains in compressed and still gets its output stage.
    NewProjectAudioProcessor* begun[5] {};
    int compressedBands[5] {};
    auto compressedCount = 0;

    for (int b = 0; b < 5; ++b)
    {
        if (! plan.present[(size_t) b])
            continue;

        auto& bandBuffer = bandBuffers[(size_t) b];

        if (inMask (bypassMask, b))
        {
            // The band goes through its ring into the scratch and back, with the same base delay
            // and lookahead crossfade as the rest, so a soloed disabled band stays aligned.
            auto& ring = soloBypassRings[(size_t) b];
            const auto ringLength = ring.getNumSamples();
            auto& position = soloBypassRingPositions[(size_t) b];

            for (int channel = 0; channel < numOut; ++channel)
            {
                ringDelayCrossfaded (bandBuffer.getReadPointer (channel), ring.getWritePointer (channel),
                                     soloBypassScratch.getWritePointer (channel), ringLength, position,
                                     juce::jlimit (0, ringLength - 1, plan.baseLatency), n, lookaheadCrossfade);
                bandBuffer.copyFrom (channel, 0, soloBypassScratch, channel, 0, n);
            }

            position = (position + n) % ringLength;
            continue;
        }

        // Band 0 has no separate instance: this processor acts both as the engine and as the chain
        // of its first band.
        auto* instance = b == 0 ? this : bandProcessors[(size_t) b].get();

        if (instance == nullptr)
            continue;

        auto view = viewOf (bandBuffer, numIn, n);
        // plan.baseLatency was computed from this quality, so each chain has to run with the same
        // one to stay aligned with the delayed rest.
        instance->multibandQuality = plan.quality;

        auto started = false;

        if (b == 0)
        {
            // Because the engine and band 0 are the same object, these flags are set just around
            // the call and cleared straight after it, so the engine's own code between the stages
            // does not run with them set.
            inMultibandEngine = isMultibandBandOne = true;
            started = beginBand (view, false, &bandDetectorBuffers[0], true);
            inMultibandEngine = isMultibandBandOne = false;
        }
        else
        {
            // The instance takes over the engine's lookahead state before it begins, so its delay
            // matches the one used for the rest and the bypassed bands.
            instance->lookaheadCrossfade = lookaheadCrossfade;
            instance->analyzerReaderCountdown.store (0, std::memory_order_relaxed);
            instance->saturatorEngineSettings.active = saturatorEngineSettings.active;
            started = instance->beginBand (view, false, &bandDetectorBuffers[(size_t) b], true);
        }

        // The count is raised last, in the third line. If bands 0, 2 and 4 are present and 2 is
        // bypassed, compressedBands holds 0 and 4 and the count is 2.
        begun[compressedCount] = started ? instance : nullptr;
        compressed[compressedCount] = instance;
        compressedBands[compressedCount++] = b;
    }

    // The reductions of all bands together, their gains applied with the harmonics together,
    // then the rest of each chain, saturation deferred.
    runDeferredReductions (begun, compressedCount, n);
    finishDeferredKernels (begun, compressedCount);

    for (int k = 0; k < compressedCount; ++k)
    {
        if (begun[k] == nullptr)
            continue;

        // Points at the same samples as the view used for beginBand, which ended with its loop
        // pass.
        auto view = viewOf (bandBuffers[(size_t) compressedBands[k]], numIn, n);

        if (begun[k] == this)
        {
            inMultibandEngine = isMultibandBandOne = true;
            finishBand (view, true);
            inMultibandEngine = isMultibandBandOne = false;
        }
        else
        {
            begun[k]->finishBand (view, true);
        }
    }

    // The costly stages of all bands together, then each band's output stage.
    runDeferredBandStages (compressed, compressedCount, n);

    for (int k = 0; k < compressedCount; ++k)
    {
        const auto b = compressedBands[k];
        auto* instance = compressed[k];
        auto view = viewOf (bandBuffers[(size_t) b], numIn, n);
        instance->processOutputStage (view);

        // Each band instance keeps its auto gain in its own slot 0, and it is copied here to slot
        // b of the engine. Band 0 needs no copy, as its slot 0 already belongs to this processor.
        if (b > 0)
        {
            bandAutoGainAppliedDb[(size_t) b].store (instance->bandAutoGainAppliedDb[0].load (std::memory_order_relaxed),
                                                     std::memory_order_relaxed);
            bandAutoGainSuggestedDb[(size_t) b].store (instance->bandAutoGainSuggestedDb[0].load (std::memory_order_relaxed),
                                                       std::memory_order_relaxed);
        }
    }
}

void NewProjectAudioProcessor::sumSplitBands (juce::AudioBuffer<float>& chunk, const SplitBlockPlan& plan) noexcept
{
    const auto n = plan.numSamples;
    const auto numOut = plan.numOut;

    // Solo gains and the sum.
    applySoloRamp (n, numOut, restBuffer, restSoloRamp, plan.restExists);

    // The ramp of an absent band is advanced by n samples too, so that its gain is where it should
    // be in time when the band returns.
    for (size_t b = 0; b < 5; ++b)
    {
        if (plan.present[b])
            applySoloRamp (n, numOut, bandBuffers[b], bandSoloRamps[b], true);
        else
            bandSoloRamps[b].skip (n);
    }

    for (int channel = 0; channel < numOut; ++channel)
    {
        // Six entries cover the rest and five bands. Just the filled ones are passed on, so
        // buffers of absent bands with old contents stay out of the sum.
        const float* sources[6] {};
        auto sourceCount = 0;

        if (plan.restExists)
            sources[sourceCount++] = restBuffer.getReadPointer (channel);

        for (size_t b = 0; b < 5; ++b)
            if (plan.present[b])
                sources[sourceCount++] = bandBuffers[b].getReadPointer (channel);

        sumBandBuffers (chunk.getWritePointer (channel), sources, sourceCount, n);
    }
}

void NewProjectAudioProcessor::publishDisplayedBandReadOuts (const SplitBlockPlan& plan) noexcept
{
    // The read-outs of the displayed band.
    const auto shown = juce::jlimit (0, 4, displayedBand.load());
    // For band 0 the source is this processor, whose members already hold the values; the copy
    // further down concerns the other bands.
    const auto* source = shown == 0 ? this : bandProcessors[(size_t) shown].get();

    if (plan.present[(size_t) shown] && ! inMask (layoutSnapshot.disabledSoloMask, shown) && source != nullptr)
    {
        if (source != this)
        {
            for (size_t k = 0; k < 2; ++k)
                meterGainReduction[k].store (source->meterGainReduction[k].load (std::memory_order_relaxed), std::memory_order_relaxed);

            meterLimitActive.store (source->meterLimitActive.load (std::memory_order_relaxed), std::memory_order_relaxed);
            autoGainActivity.store (source->autoGainActivity.load (std::memory_order_relaxed), std::memory_order_relaxed);
        }
    }
    else
    {
        // An absent or bypassed band has no current reduction, so the read-outs go to zero instead
        // of freezing on the last values.
        meterGainReduction[0] = 0.0f;
        meterGainReduction[1] = 0.0f;
        meterLimitActive = false;
        autoGainActivity = 0.0f;
    }
}
