// Banded downsampling of LinearPhaseOversampling: several bands' oversampled data brought
// back to the base rate together, their channels side by side in the multi-lane decimator.

#include "LinearPhaseOversampling.h"

#include "FirStageBlock.h"
#include "FirStageKernels.h"

namespace
{
    // Bounds the fixed stack arrays of processDownBands. A larger count goes band by band instead,
    // so raising this grows the pointer tables and the lane array together.
    constexpr int32_t maxBands = 4;
    constexpr size_t maxLanes = (size_t) maxBands * LinearPhaseOversampling::maxChannelCapacity;
}

// Runs the bands' decimation stages in lockstep so that their channels can share wide kernels.
// Each band's highest-rate data is read from its last stage buffer, each stage halves it into the
// buffer of the stage below, and stage 0 writes into the entry's own block. Bands that differ in
// design or length are handed to processDown one after another.
void LinearPhaseOversampling::processDownBands (const BandDownsampleEntry* entries, int32_t count) noexcept
{
    if (entries == nullptr || count <= 0)
        return;

    auto processSeparately = [entries, count]
    {
        // A null oversampler skips only its own entry; the others are still brought down.
        for (int32_t e = 0; e < count; ++e)
            if (auto* oversampler = entries[e].oversampler)
                oversampler->processDown (entries[e].block, entries[e].channelCount);
    };

    const auto* first = entries[0].oversampler;
    // One band has nothing to share, and stages.back() below needs at least one stage.
    auto joint = count > 1 && count <= maxBands && first != nullptr && first->prepared && ! first->stages.empty();

    // Entry 0 is checked too, since its length must also fit its own maxBlockSize. The loop stops
    // at the first mismatch.
    for (int32_t e = 0; e < count && joint; ++e)
    {
        const auto* other = entries[e].oversampler;
        const auto length = entries[e].block.getNumSamples();

        joint = other != nullptr && other->prepared
             && other->stages.size() == first->stages.size()
             && other->factor == first->factor
             && length == entries[0].block.getNumSamples()
             && length <= (size_t) other->maxBlockSize;

        // The stage counts were compared just before, and a mismatch clears joint, so indexing the
        // other band's stages stays in range. Kernel and phase bit must agree because one of each
        // is passed for a whole group of lanes.
        for (size_t s = 0; s < first->stages.size() && joint; ++s)
            joint = other->stages[s].downKernel == first->stages[s].downKernel
                 && other->stages[s].phaseBit == first->stages[s].phaseBit;
    }

    if (! joint)
    {
        processSeparately();
        return;
    }

    size_t channelCounts[maxBands] {};
    float* sourcePointers[maxBands][maxChannelCapacity] {};
    float* destinationPointers[maxBands][maxChannelCapacity] {};

    for (int32_t e = 0; e < count; ++e)
    {
        const auto& entry = entries[e];
        auto* oversampler = entry.oversampler;
        channelCounts[e] = oversampler->resolveChannelCount (entry.channelCount, entry.block.getNumChannels());
        auto* const* last = oversampler->stages.back().buffer.getArrayOfWritePointers();

        for (size_t i = 0; i < channelCounts[e]; ++i)
            sourcePointers[e][i] = last[i];
    }

    // The input length of the current stage. With factor 4 and 64 base-rate samples, stage 1 reads
    // 256 samples and writes 128, then stage 0 reads 128 and writes 64.
    auto m = (int32_t) (first->factor * entries[0].block.getNumSamples());

    // The decrement sits in the test because s is unsigned: the body sees size - 1 down to 0.
    for (auto s = first->stages.size(); s-- > 0;)
    {
        for (int32_t e = 0; e < count; ++e)
        {
            auto* oversampler = entries[e].oversampler;

            for (size_t i = 0; i < channelCounts[e]; ++i)
                destinationPointers[e][i] = s > 0 ? oversampler->stages[s - 1].buffer.getWritePointer ((int) i)
                                                  : entries[e].block.getChannelPointer (i);
        }

        decimateBandsStage ((int32_t) s, entries, count, channelCounts, sourcePointers, destinationPointers, m);

        // What this stage wrote is the input of the next lower one.
        for (int32_t e = 0; e < count; ++e)
            for (size_t i = 0; i < channelCounts[e]; ++i)
                sourcePointers[e][i] = destinationPointers[e][i];

        m /= 2;
    }
}

// Decimates one stage for all bands. The lead band's thresholds, kernel and lengths stand for
// every band, which holds only after the checks in processDownBands.
void LinearPhaseOversampling::decimateBandsStage (int32_t s, const BandDownsampleEntry* entries, int32_t count,
                                                  const size_t* channelCounts, float* const (*sources)[maxChannelCapacity],
                                                  float* const (*destinations)[maxChannelCapacity], int32_t m) noexcept
{
    const auto& lead = *entries[0].oversampler;
    const auto& leadStage = lead.stages[(size_t) s];
    const auto threshold4 = lead.laneThreshold4[(size_t) s];
    const auto threshold8 = lead.laneThreshold8[(size_t) s];

    // Too short for either lane width, so each channel goes through its own oversampler and no
    // lanes are set up.
    if (m < threshold4 && m < threshold8)
    {
        for (int32_t e = 0; e < count; ++e)
        {
            auto& oversampler = *entries[e].oversampler;
            auto& stage = oversampler.stages[(size_t) s];

            for (size_t i = 0; i < channelCounts[e]; ++i)
                oversampler.decimateChannel (stage, i, sources[e][i], destinations[e][i], m);
        }

        return;
    }

    // Lanes channel-major: channel 0 of every band, then channel 1, ...
    FirStageLane lanes[maxLanes];
    size_t laneCount = 0;

    for (size_t i = 0; i < maxChannelCapacity; ++i)
        for (int32_t e = 0; e < count; ++e)
        {
            // Bands may have different channel counts. With two channels in band 0 and one in band
            // 1, the lanes are band 0 channel 0, band 1 channel 0, band 0 channel 1.
            if (channelCounts[e] <= i)
                continue;

            auto& stage = entries[e].oversampler->stages[(size_t) s];
            auto& lane = lanes[laneCount++];
            lane.input = sources[e][i];
            lane.output = destinations[e][i];
            lane.firRing = stage.downRing (i);
            lane.delayRing = stage.delayRing (i);
            // Pointers rather than copies, so that the ring positions used are the stage's own and
            // carry over to the next block.
            lane.firPosition = &stage.downPositions[i];
            lane.delayPosition = &stage.delayPositions[i];
        }

    const auto& kernel = *leadStage.downKernel;
    const auto firLength = leadStage.downLength;
    const auto delayLength = leadStage.delayLength;
    size_t next = 0;

    // Eights go first and fours take what is left: 14 lanes become one group of 8, one of 4 and
    // two singles. If m reaches only the threshold for 4, all whole groups are fours.
    for (const auto width : { 8, 4 })
    {
        const auto threshold = width == 8 ? threshold8 : threshold4;

        if (m < threshold || ! firStageBlockSupports (width, m, firLength, delayLength, kernel.centreDelay))
            continue;

        while (laneCount - next >= (size_t) width)
        {
            if (width == 8)
                firStageBlock8 (lanes + next, m, leadStage.phaseBit, firLength, delayLength,
                                kernel.centreDelay, kernel.centreTap, kernel.foldedTaps.data());
            else
                firStageBlock4 (lanes + next, m, leadStage.phaseBit, firLength, delayLength,
                                kernel.centreDelay, kernel.centreTap, kernel.foldedTaps.data());

            next += (size_t) width;
        }
    }

    // Takes the lanes no group covered, which is all of them when neither width supports this
    // length.
    for (; next < laneCount; ++next)
    {
        const auto& lane = lanes[next];
        decimateSamples (lane.input, lane.output, m, leadStage.phaseBit, lane.firRing, lane.delayRing,
                         *lane.firPosition, *lane.delayPosition, firLength, delayLength,
                         kernel.centreDelay, kernel.centreTap, kernel.foldedTaps.data(), leadStage.downDot);
    }
}
