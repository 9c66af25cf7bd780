/*
 * Raises audio to two, four or eight times its rate through a chain of 2x stages and brings it
 * back, with a round-trip delay of whole base-rate samples. The constructor builds the stages, and
 * prepare sizes their state and lets the tuners choose the processing paths. After that, processUp
 * runs the stages forwards and leaves its result in the last stage's buffer for in-place work, and
 * processDown runs them backwards from that same buffer into the caller's block. The per-channel
 * rings carry over from call to call, which joins consecutive blocks without a seam until reset
 * clears them. The prepared flag gates both directions.
 */
#include "LinearPhaseOversampling.h"

#include "FirStageKernels.h"
#include "StageTuners.h"

#include <algorithm>

namespace
{
    // Doubles from 1 while the next power still fits the request, stopping at 8: 6 gives 4, 100
    // gives 8, and both 0 and 1 give 1, so the factor can be used as a divisor.
    size_t powerOfTwoFactor (size_t requested) noexcept
    {
        size_t result = 1;

        while (result < 8 && result * 2 <= requested)
            result *= 2;

        return result;
    }
}

LinearPhaseOversampling::LinearPhaseOversampling (size_t capacity, size_t requestedFactor, int32_t defaultTaps,
                                                  const std::array<int32_t, 4>& stageTaps, int32_t designId) noexcept
    : channelCapacity (std::clamp<size_t> (capacity, 1, maxChannelCapacity)),
      factor (powerOfTwoFactor (requestedFactor))
{
    laneThreshold4.fill (never);
    laneThreshold8.fill (never);

    const auto& features = getCpuFeatures();

    if (features.isAmd && features.hasAvx2Fma)
        preferNarrowFma();

    // An exception must not leave a noexcept constructor, as that would end the program. After a
    // failed build, constructed is still false, which is how prepare knows to try again.
    try
    {
        buildStages (defaultTaps, stageTaps, designId);
    }
    catch (...)
    {
        // prepare() builds them again.
    }
}

void LinearPhaseOversampling::buildStages (int32_t defaultTaps, const std::array<int32_t, 4>& stageTaps, int32_t designId)
{
    constructed = false;
    // The request is stored before anything below can throw, so a later prepare can repeat the
    // build with the same arguments.
    requestedDefaultTaps = defaultTaps;
    requestedStageTaps = stageTaps;
    requestedDesignId = designId;
    // An earlier attempt may have stopped after adding some stages; without this the retry would
    // append to them.
    stages.clear();
    latencySamples = 0.0f;

    int32_t stageCount = 0;

    // Counts the halvings down to 1, so factor 8 gives three stages and factor 1 none.
    for (auto f = factor; f > 1; f >>= 1)
        ++stageCount;

    stages.reserve ((size_t) stageCount);
    int64_t highRateDelay = 0;

    for (int32_t s = 0; s < stageCount; ++s)
    {
        const auto taps = halfBandTapCount (stageTaps[(size_t) s] > 0 ? stageTaps[(size_t) s] : defaultTaps);
        addStage (taps, taps, designId);
        // A stage's up and down filters delay by (taps - 1) / 2 samples each at its upper rate,
        // taps - 1 together. The shift converts that to highest-rate samples: at factor 4, one
        // sample of stage 0's output lasts two of them and one of stage 1's lasts one.
        highRateDelay += (int64_t) ((taps + taps - 2) / 2) * (int64_t) (factor >> (s + 1));
    }

    // Each set phase bit moves its stage's decimation grid by one input sample, removing
    // 2^(stageCount - 1 - s) highest-rate samples of delay: together exactly the remainder.
    const auto remainder = highRateDelay % (int64_t) factor;

    // The highest bit of the remainder goes to stage 0, whose grid step is the longest. For factor
    // 4 with 127 and 31 taps the delay is 126 * 2 + 30 = 282 and the remainder 2, so stage 0 gets
    // bit 1, stage 1 gets bit 0, and the latency is 280 / 4 = 70.
    for (int32_t s = 0; s < stageCount; ++s)
        stages[(size_t) s].phaseBit = (int32_t) ((remainder >> (stageCount - 1 - s)) & 1);

    latencySamples = (float) (highRateDelay - remainder) / (float) factor;
    // Set last, so that an exception anywhere above leaves the build marked as incomplete.
    constructed = true;
}

LinearPhaseOversampling::~LinearPhaseOversampling() = default;

// Fetches the kernels and copies their lengths into the stage, where they fix the ring layout used
// by prepareStages and the channel functions. The stage joins the chain only once it is complete,
// so a throwing kernel lookup adds nothing. Equal tap counts share one kernel object.
void LinearPhaseOversampling::addStage (int32_t upTaps, int32_t downTaps, int32_t designId)
{
    Stage stage;
    stage.upTaps = upTaps;
    stage.downTaps = downTaps;
    stage.designId = designId;
    stage.upKernel = getFirKernel (upTaps, designId);
    stage.downKernel = downTaps == upTaps ? stage.upKernel : getFirKernel (downTaps, designId);
    stage.upLength = (int32_t) stage.upKernel->phaseTaps.size();
    stage.downLength = (int32_t) stage.downKernel->phaseTaps.size();
    stage.delayLength = (int32_t) stage.downKernel->foldedTaps.size();
    stages.push_back (std::move (stage));
}

//==============================================================================
bool LinearPhaseOversampling::prepare (int32_t newMaxBlockSize) noexcept
{
    // Cleared before the arguments are checked, so a rejected block size also disables an
    // oversampler that was prepared earlier.
    prepared = false;

    if (newMaxBlockSize < 1 || newMaxBlockSize > maxSupportedBlockSize)
        return false;

    try
    {
        if (! constructed)
            buildStages (requestedDefaultTaps, requestedStageTaps, requestedDesignId);

        prepareStages (newMaxBlockSize);

        // The stages can process from here on: the matched path is measured through them.
        prepared = true;
        // Must follow the flag above, because processUp and processDown do nothing while it is
        // false. The stage thresholds are still at never here, so the stages run their per-sample
        // paths.
        buildMatchedResponse();

        tuneLaneThresholds (*this);
        tuneInterpolationBlock (*this);
        tuneInterpolationSse (*this);
        tuneDecimation (*this);
    }
    catch (...)
    {
        // Whatever was sized so far stays allocated; without `prepared` nothing runs on it.
        prepared = false;
        // An empty kernel makes hasMatchedPath() false, which also keeps selectMatchedMode from
        // switching.
        matchedKernel.clear();
        return false;
    }

    // The measurements have pushed their own signals through the rings; clearing them keeps that
    // out of the first real block.
    reset();
    return true;
}

// Gives each stage room for the largest block at its own rates and returns its thresholds to
// never, so paths chosen for an earlier block size do not survive. It may throw when memory runs
// out; prepare catches that.
void LinearPhaseOversampling::prepareStages (int32_t newMaxBlockSize)
{
    maxBlockSize = newMaxBlockSize;
    laneThreshold4.fill (never);
    laneThreshold8.fill (never);

    for (size_t s = 0; s < stages.size(); ++s)
    {
        auto& stage = stages[s];
        stage.thresholds = {};
        // Stage s writes twice its input: for a maximum block of 512, stage 0 needs 1024 samples
        // and stage 1 needs 2048. The last argument lets an allocation that is already big enough
        // be reused, so the contents are cleared separately.
        stage.buffer.setSize ((int) channelCapacity, maxBlockSize << (s + 1), false, false, true);
        stage.buffer.clear();

        // Each channel takes 2L floats because every sample is stored twice, L apart, which keeps
        // the last L samples readable as one run from any position.
        stage.upRings.assign (channelCapacity * 2 * (size_t) stage.upLength, 0.0f);
        stage.upPositions.fill (0);
        stage.upDot = selectSymmetricDotProduct (stage.upLength);

        // The block kernels' work buffers: the longest block of this stage plus the history.
        const auto stageInput = (size_t) maxBlockSize << s;
        stage.upWork.assign (stageInput + (size_t) stage.upLength - 1, 0.0f);
        // Sized by outputs, not inputs: decimation collects one FIR-stream sample per output, so
        // 2048 inputs at stage 1 need 1024 floats plus the history.
        stage.downWork.assign (stageInput + (size_t) stage.downLength - 1, 0.0f);
    }

    for (auto s = stages.size(); s-- > 0;)
    {
        auto& stage = stages[s];
        stage.downRings.assign (channelCapacity * 2 * (size_t) stage.downLength, 0.0f);
        stage.delayRings.assign (channelCapacity * (size_t) stage.delayLength, 0.0f);
        stage.downPositions.fill (0);
        stage.delayPositions.fill (0);
        stage.downDot = selectSymmetricDotProduct (stage.downLength);
    }
}

// Only overwrites existing storage and never resizes it, so it does not allocate on the audio
// thread.
void LinearPhaseOversampling::reset() noexcept
{
    for (auto& stage : stages)
    {
        std::fill (stage.upRings.begin(), stage.upRings.end(), 0.0f);
        std::fill (stage.downRings.begin(), stage.downRings.end(), 0.0f);
        std::fill (stage.delayRings.begin(), stage.delayRings.end(), 0.0f);
        stage.upPositions.fill (0);
        stage.downPositions.fill (0);
        stage.delayPositions.fill (0);
    }

    clearMatchedHistory();
}

// Clears the state of every matched mode, not just the selected one, so selectMatchedMode can rely
// on it when changing modes.
void LinearPhaseOversampling::clearMatchedHistory() noexcept
{
    std::fill (matchedRings.begin(), matchedRings.end(), 0.0f);
    matchedPositions.fill (0);
    matchedCountdowns.fill (0);
    std::fill (matchedHistories.begin(), matchedHistories.end(), 0.0f);
    matchedPairCountdowns.fill (0);

    for (size_t pair = 0; pair < matchedPairPositions.size(); ++pair)
        clearMatchedTransformPair (pair);

    for (auto& convolver : convolvers128)
        convolver.reset();

    for (auto& convolver : convolvers64)
        convolver.reset();
}

//==============================================================================
size_t LinearPhaseOversampling::resolveChannelCount (size_t requested, size_t blockChannels) const noexcept
{
    const auto count = (requested == 0 || requested >= channelCapacity) ? channelCapacity : requested;
    return std::min (count, blockChannels);
}

// Picks a path by block length, testing upSse first so that it wins when both thresholds are
// reached. The three paths use the same ring and position, so successive blocks of different
// lengths may take different paths and still continue the same history.
void LinearPhaseOversampling::upsampleChannel (Stage& stage, size_t channel, const float* input, float* output, int32_t n) noexcept
{
    const auto& kernel = *stage.upKernel;
    auto* ring = stage.upRing (channel);
    auto& position = stage.upPositions[channel];

    if (n >= stage.thresholds.upSse)
        interpolateStageSse (input, output, n, ring, &position, stage.upLength, kernel.foldedTaps.data(),
                             kernel.centreDelay, kernel.centreTap, stage.upWork.data());
    else if (n >= stage.thresholds.upBlock)
        interpolateStage (input, output, n, ring, &position, stage.upLength, kernel.foldedTaps.data(),
                          kernel.centreDelay, kernel.centreTap, stage.upWork.data());
    else
        interpolateSamples (input, output, n, ring, position, stage.upLength, kernel.foldedTaps.data(),
                            kernel.centreDelay, kernel.centreTap, stage.upDot);
}

// The thresholds count outputs, hence the halving. With downBlock 16 and downWide 64, 16 inputs (8
// outputs) go sample by sample, 64 inputs take the narrower block kernel and 128 the wide one. All
// of them advance the same two rings, so the path may change between blocks.
void LinearPhaseOversampling::decimateChannel (Stage& stage, size_t channel, const float* input, float* output, int32_t m) noexcept
{
    const auto& kernel = *stage.downKernel;
    const auto outputs = m / 2;

    if (outputs >= stage.thresholds.downWide || outputs >= stage.thresholds.downBlock)
        decimateStage (input, output, m, stage.phaseBit, stage.downRing (channel), stage.delayRing (channel),
                       &stage.downPositions[channel], &stage.delayPositions[channel], stage.downLength,
                       stage.delayLength, kernel.centreDelay, kernel.centreTap, kernel.foldedTaps.data(),
                       stage.downWork.data(), outputs >= stage.thresholds.downWide);
    else
        decimateSamples (input, output, m, stage.phaseBit, stage.downRing (channel), stage.delayRing (channel),
                         stage.downPositions[channel], stage.delayPositions[channel], stage.downLength,
                         stage.delayLength, kernel.centreDelay, kernel.centreTap, kernel.foldedTaps.data(),
                         stage.downDot);
}

juce::dsp::AudioBlock<float> LinearPhaseOversampling::processUp (const juce::dsp::AudioBlock<float>& block, size_t channelCount) noexcept
{
    const auto n = (int32_t) block.getNumSamples();

    if (! prepared || (size_t) block.getNumSamples() > (size_t) maxBlockSize)
        return {};

    const auto c = resolveChannelCount (channelCount, block.getNumChannels());

    if (factor == 1 || stages.empty())
    {
        // The returned block refers to this pointer array, which is a member so that it outlives
        // the call; the next processUp at factor 1 overwrites it.
        for (size_t i = 0; i < c; ++i)
            passThroughChannels[i] = block.getChannelPointer (i);

        return juce::dsp::AudioBlock<float> (passThroughChannels.data(), c, 0, (size_t) n);
    }

    auto length = n;

    for (size_t s = 0; s < stages.size(); ++s)
    {
        auto& stage = stages[s];
        auto* const* outputs = stage.buffer.getArrayOfWritePointers();

        for (size_t i = 0; i < c; ++i)
        {
            // The first stage reads the caller's block and later ones the buffer just filled by
            // the stage before, so the stages must run in ascending order.
            const float* input = s == 0 ? block.getChannelPointer (i)
                                        : stages[s - 1].buffer.getReadPointer ((int) i);
            upsampleChannel (stage, i, input, outputs[i], length);
        }

        length *= 2;
    }

    auto& last = stages.back().buffer;
    const auto gain = (float) factor;

    // Each stage halves the level, so a 4x chain arrives at a quarter and one multiplication by 4
    // restores it.
    for (size_t i = 0; i < c; ++i)
        juce::FloatVectorOperations::multiply (last.getWritePointer ((int) i), gain, length);

    return juce::dsp::AudioBlock<float> (last.getArrayOfWritePointers(), c, 0, (size_t) length);
}

void LinearPhaseOversampling::processDown (const juce::dsp::AudioBlock<float>& block, size_t channelCount) noexcept
{
    if (! prepared || factor == 1 || stages.empty() || block.getNumSamples() > (size_t) maxBlockSize)
        return;

    const auto c = resolveChannelCount (channelCount, block.getNumChannels());
    // The block must be as long as the one given to processUp, since its length decides how much
    // of the last buffer is read: 256 samples at factor 4 start at 1024 and go through 512 back to
    // 256. The largest case, 2^22 * 8 = 2^25, fits in 32 bits.
    auto m = (int32_t) block.getNumSamples() * (int32_t) factor;

    for (auto s = stages.size(); s-- > 0;)
    {
        auto& stage = stages[s];
        const auto* const* sources = stage.buffer.getArrayOfWritePointers();

        for (size_t i = 0; i < c; ++i)
        {
            // Results overwrite the lower stage's upsampled data, which is no longer needed once
            // the last stage has been filled.
            float* destination = s > 0 ? stages[s - 1].buffer.getWritePointer ((int) i)
                                       : block.getChannelPointer (i);
            decimateChannel (stage, i, sources[i], destination, m);
        }

        m /= 2;
    }
}

//==============================================================================
bool LinearPhaseOversampling::isMatchedModeVerified (int32_t mode) const noexcept
{
    // The range test comes first because the mode is used as an array index.
    return mode >= 0 && mode < (int32_t) matchedVerified.size() && matchedVerified[(size_t) mode];
}

// An index outside the chain is ignored. The values last until the next prepare, which sets them
// back to never and tunes again.
void LinearPhaseOversampling::setStageThresholds (int32_t s, const StageThresholds& newThresholds) noexcept
{
    if (s >= 0 && s < (int32_t) stages.size())
        stages[(size_t) s].thresholds = newThresholds;
}

void LinearPhaseOversampling::setLaneThresholds (int32_t s, int32_t fourLanes, int32_t eightLanes) noexcept
{
    if (s >= 0 && s < (int32_t) laneThreshold4.size())
    {
        laneThreshold4[(size_t) s] = fourLanes;
        laneThreshold8[(size_t) s] = eightLanes;
    }
}

bool LinearPhaseOversampling::selectMatchedMode (int32_t mode) noexcept
{
    if (! hasMatchedPath() || ! isMatchedModeVerified (mode))
        return false;

    matchedMode = mode;
    // The modes keep their histories in different structures, so the newly selected one could
    // otherwise start from old samples.
    clearMatchedHistory();
    return true;
}
