// The engine benchmark's measurement: per kernel style, six scenarios of drive, level,
// program-dependent drive and test signal; each warms one saturator up, takes its output
// on the test block as the reference and times every surviving candidate on byte copies
// of it (see SaturatorEngineCandidates.h for the choice).

#include "SaturatorEngineCandidates.h"
#include "SaturatorTuningMeasurements.h"

#include "dsp/oversampling/CpuFeatures.h"
#include "dsp/saturation/ChannelSaturator.h"

#include <algorithm>
#include <vector>

namespace saturator_tuning
{
    namespace
    {
        // The first three values go to setParameters and setSaturationDynamic in
        // makeBaseSaturator; signal indexes engineSignals and so must be 0 or 1.
        struct EngineScenario
        {
            float drive, levelDb, dynamicPercent;
            int signal;          ///< 0: signal A, 1: signal B
            int blockSize;       ///< chunk length in full mode (quick mode: 1024)
        };

        // blockSize must be positive, or the chunk loops would not advance, and at most
        // fullLength, since one chunk must fit the warm-up buffer. With 1001 the 8192 samples
        // split into eight chunks and a rest of 184, and 1001 = 125 * 8 + 1 leaves a sample over
        // for four and eight lanes. Adding or removing a row also shifts the meaning of the summed
        // thresholds in chooseWinner.
        constexpr EngineScenario engineScenarios[engineScenarioCount] {
            { 0.45f, 8.0f, 0.0f, 0, 256 },
            { 0.92f, 24.0f, 0.0f, 0, 1024 },
            { 0.45f, 8.0f, 50.0f, 0, 256 },
            { 0.92f, 24.0f, 50.0f, 0, 1024 },
            { 0.92f, 18.0f, 0.0f, 1, 1536 },
            { 0.92f, 18.0f, 50.0f, 1, 1001 },
        };

        const TestSignal engineSignals[2] {
            { { { 0.28, 173.0, false }, { 0.12, 3511.0, false }, { 0.04, 11987.0, true }, {} }, 3, 0.7, 0.3, 13.0 },
            { { { 0.31, 113.0, false }, { 0.16, 997.0, false }, { 0.09, 3511.0, false }, { 0.025, 11987.0, true } }, 4, 0.55, 0.35, 3.1 },
        };

        constexpr int quickLength = 1024, fullLength = 8192;

        /** The samples of both test signals from n = -warmUp to n = length - 1. */
        struct EngineSignals
        {
            std::vector<float> samples[2];
            int warmUp = 0;

            // Filling starts at n = -warmUp, so both ranges come from one continuous signal:
            // phases and envelope run on without a step where the test block begins at n = 0.
            EngineSignals (double rate, int warmUpLength, int length) : warmUp (warmUpLength)
            {
                for (int k = 0; k < 2; ++k)
                {
                    samples[k].resize ((size_t) (warmUp + length));
                    engineSignals[k].fill (rate, -(int64_t) warmUp, samples[k].data(), warmUp + length);
                }
            }

            const float* warmUpSamples (int signal) const noexcept { return samples[signal].data(); }
            const float* testBlock (int signal) const noexcept { return samples[signal].data() + warmUp; }
        };

        // The path switches are set before prepare, drive and level after it. oneXBlockMask stays
        // 0 so that warm-up and reference run without the style's block-kernel bit;
        // applyEngineCandidate sets that bit later for the J candidates of quick mode.
        ChannelSaturator makeBaseSaturator (float rate, int kernelStyle, const EngineScenario& scenario, bool quick) noexcept
        {
            ChannelSaturator s;
            s.setStyle (compressorStyleOf (kernelStyle));
            s.setSaturationDynamic (0, scenario.dynamicPercent);
            s.oneXPath = quick;
            s.polynomialShaper = true;
            s.oneXBlockMask = 0;
            s.oneXBlockAllowed = ! quick;
            s.prepare (rate);
            s.setParameters (scenario.drive, scenario.levelDb, -1.0f, -1.0f);
            return s;
        }
    }

    uint32_t measureEngineWord (float sampleRate, bool quick)
    {
        const bool hasAvx2 = getCpuFeatures().hasAvx2;
        const int length = quick ? quickLength : fullLength;
        // 0.2 seconds of samples: 9600 at 48000 Hz, 70560 at 352800 Hz.
        const auto warmUpLength = (int) (0.2 * (double) sampleRate);
        const EngineSignals signals (sampleRate, quick ? 0 : warmUpLength, length);

        std::vector<float> warmUp ((size_t) length), reference ((size_t) length), work ((size_t) length);
        uint32_t word = 0;

        for (int style = 0; style < 4; ++style)
        {
            EngineStyleStatistics statistics;
            statistics.start (style, quick, hasAvx2);

            for (const auto& scenario : engineScenarios)
            {
                const int chunk = quick ? quickLength : scenario.blockSize;
                const float* testBlock = signals.testBlock (scenario.signal);
                auto base = makeBaseSaturator (sampleRate, style, scenario, quick);

                if (quick)
                {
                    // Quick mode warms up on the test block itself: 9600 / 1024 gives 9 passes at
                    // 48000 Hz, and at least 4 run at low rates. The block is copied anew for each
                    // pass because process works in place.
                    for (int k = std::max (4, warmUpLength / quickLength); --k >= 0;)
                    {
                        std::copy (testBlock, testBlock + length, warmUp.begin());
                        base.process (warmUp.data(), length);
                    }
                }
                else
                {
                    const float* history = signals.warmUpSamples (scenario.signal);

                    for (int start = 0; start < warmUpLength; start += chunk)
                    {
                        const auto n = std::min (chunk, warmUpLength - start);
                        std::copy (history + start, history + start + n, warmUp.begin());
                        base.process (warmUp.data(), n);
                    }
                }

                // The reference runs on a copy, so base keeps its warmed-up state for the
                // candidates.
                auto referenceSaturator = base;
                std::copy (testBlock, testBlock + length, reference.begin());
                processInChunks (referenceSaturator, reference.data(), length, chunk);

                ScenarioSeconds seconds {};

                for (int r = 0; r < engineSweepCount; ++r)
                {
                    for (int i = 0; i < engineCandidateCount; ++i)
                    {
                        const auto c = engineSweepCandidate (r, i);

                        if (! statistics.available[c])
                            continue;

                        auto candidate = base;
                        applyEngineCandidate (candidate, c, style, quick);
                        std::copy (testBlock, testBlock + length, work.begin());

                        // Only the processing lies between the two clock reads; the saturator copy
                        // and the block copy are done before.
                        const auto start = clockSeconds();
                        processInChunks (candidate, work.data(), length, chunk);
                        seconds[c][r] = clockSeconds() - start;

                        if (! outputsMatch (reference.data(), work.data(), length))
                            statistics.available[c] = false;
                    }
                }

                if (! statistics.addScenario (seconds, quick))
                    break;
            }

            word |= encodeEngineWinner (style, statistics.chooseWinner (quick), quick);
        }

        return word;
    }
}
