// The stages that the band chains of the multiband engine leave pending, run for all
// compressed bands of a chunk together: the saturators (two bands with validated pair
// codes share one two-lane pass; a band without a partner runs its two channels in one
// call), the decimation back to the host rate (up to four bands
// with the same oversampler structure per pass) and one subsonic batch over every band.

#include "NewProjectAudioProcessor.h"

void NewProjectAudioProcessor::runDeferredBandStages (NewProjectAudioProcessor* const* instances, int count,
                                                      int numSamples) noexcept
{
    constexpr int maxBands = 5;
    count = juce::jlimit (0, maxBands, count);

    // Saturation, per oversampling index and channel, pairing where the tuning allows.
    NewProjectAudioProcessor* saturating[maxBands] {};
    auto saturatingCount = 0;

    for (int k = 0; k < count; ++k)
        if (instances[k]->pendingStages.stagesPending && instances[k]->pendingStages.pendingSaturationCount > 0)
            saturating[saturatingCount++] = instances[k];

    const auto pairingAllowed = saturatorEngineSettings.active.engineMode == 0;
    bool secondChannelDone[maxBands] {};   // run with the first channel of its band

    for (int g = 0; g < 4; ++g)
    {
        const auto pairMask = saturatorTuning.pairMasks[g];

        for (size_t w = 0; w < 2; ++w)
        {
            NewProjectAudioProcessor* list[maxBands] {};
            int origin[maxBands] {};
            bool done[maxBands] {};
            auto listCount = 0;

            for (int k = 0; k < saturatingCount; ++k)
                if (saturating[k]->appliedQuality == g
                    && (w == 0 || (saturating[k]->pendingStages.secondChannelPending && ! secondChannelDone[k])))
                {
                    origin[listCount] = k;
                    list[listCount++] = saturating[k];
                }

            for (int x = 0; x < listCount; ++x)
            {
                if (done[x])
                    continue;

                auto& stages = list[x]->pendingStages;
                auto& saturator = list[x]->saturators[w];
                const auto length = stages.pendingSaturationCount;
                const auto code = pairingAllowed && length >= 64 && pairMask != 0 ? saturator.getPairCode() : -1;
                auto partner = -1;

                for (int y = x + 1; y < listCount && code >= 0 && partner < 0; ++y)
                {
                    if (done[y] || list[y]->pendingStages.pendingSaturationCount != length)
                        continue;

                    const auto other = list[y]->saturators[w].getPairCode();

                    if (other >= 0 && ((pairMask >> (7 * code + other)) & 1u) != 0)
                        partner = y;
                }

                if (partner >= 0)
                {
                    saturator.processPair (list[partner]->saturators[w], stages.pendingSaturationBuffers[w],
                                           list[partner]->pendingStages.pendingSaturationBuffers[w], length);
                    done[partner] = true;
                }
                else if (w == 0 && stages.secondChannelPending)
                {
                    // Unpaired: the band's two channels in one call.
                    saturator.processChannels (list[x]->saturators[1], stages.pendingSaturationBuffers[0],
                                               stages.pendingSaturationBuffers[1], length);
                    secondChannelDone[origin[x]] = true;
                }
                else
                {
                    saturator.process (stages.pendingSaturationBuffers[w], length);
                }

                done[x] = true;
            }
        }
    }

    for (int k = 0; k < saturatingCount; ++k)
        saturating[k]->applyAlignmentDelay();

    // Decimation: consecutive runs of up to four bands of one oversampling index.
    BandDownsampleEntry entries[maxBands];
    int entryQuality[maxBands] {};
    NewProjectAudioProcessor* decimating[maxBands] {};
    auto entryCount = 0;

    for (int k = 0; k < count; ++k)
    {
        auto* instance = instances[k];
        auto& stages = instance->pendingStages;

        if (! stages.stagesPending || stages.pendingDownsampleCount <= 0)
            continue;

        auto& wet = instance->wetBuffer;
        wet.setNotClear();
        entries[entryCount].oversampler = instance->activeOversampler;
        entries[entryCount].block = juce::dsp::AudioBlock<float> (wet.getArrayOfWritePointers(), (size_t) wet.getNumChannels(), 0,
                                                                  (size_t) numSamples);
        entries[entryCount].channelCount = (size_t) stages.pendingDownsampleCount;
        entryQuality[entryCount] = instance->appliedQuality;
        decimating[entryCount++] = instance;
    }

    for (int g = 1; g < 4; ++g)
    {
        BandDownsampleEntry run[4];
        auto runCount = 0;

        for (int k = 0; k < entryCount; ++k)
        {
            if (entryQuality[k] != g)
                continue;

            run[runCount++] = entries[k];

            if (runCount == 4)
            {
                LinearPhaseOversampling::processDownBands (run, runCount);
                runCount = 0;
            }
        }

        if (runCount > 0)
            LinearPhaseOversampling::processDownBands (run, runCount);
    }

    for (int k = 0; k < entryCount; ++k)
        decimating[k]->pendingStages.pendingDownsampleCount = 0;

    // One subsonic batch over both channels of every band whose wet signal is back.
    SubsonicBatchEntry batch[2 * maxBands];
    auto batchCount = 0;

    for (int k = 0; k < count; ++k)
    {
        auto* instance = instances[k];
        auto& stages = instance->pendingStages;

        if (! stages.stagesPending || ! stages.subsonicWanted || stages.pendingDownsampleCount != 0
            || stages.pendingSaturationCount != 0)
            continue;

        auto& wet = instance->wetBuffer;
        wet.setNotClear();

        for (int channel = 0; channel < 2; ++channel)
            batch[batchCount++] = { &instance->subsonicNetwork, channel, wet.getWritePointer (channel) };

        stages.subsonicDone = true;
    }

    if (batchCount > 0)
        processSubsonicBatch (batch, batchCount, numSamples, numSamples >= 16 ? subsonicLaneChoice[(size_t) batchCount] : 0);
}
