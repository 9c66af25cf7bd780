/*
 * Decides which candidates of the engine benchmark a kernel style tries, how each is switched on
 * and which one wins. For each style, start marks the offered candidates, the measuring loop
 * clears the flags of those whose output fails, addScenario accumulates ratios for the ones left,
 * and chooseWinner reads the sums after the last scenario. A cleared flag stays cleared until the
 * next start, so a candidate still available at the end was counted in each scenario.
 * encodeEngineWinner then turns the index into word bits.
 */
#include "SaturatorEngineCandidates.h"

#include "SaturatorTuningMeasurements.h"
#include "dsp/oversampling/StageTuners.h"
#include "dsp/saturation/ChannelSaturator.h"

#include <cmath>

namespace saturator_tuning
{
    // Rows are looked up by EngineCandidateIndex, so their order must follow that enum.
    const EngineCandidate engineCandidates[engineCandidateCount] {
        { "I scalar", 0, 0 },
        { "I native128", 4, 0 },
        { "I native256", 8, 0 },
        { "J1", 0, 1 },
        { "J4", 4, 2 },
        { "J4b", 8, 3 },
    };

    namespace
    {
        constexpr double pairedFasterRatio = 0.9;

        bool isPositiveTime (double seconds) noexcept
        {
            return seconds > 0.0 && std::isfinite (seconds);
        }
    }

    bool isEngineCandidateOffered (int c, int kernelStyle, bool quick, bool hasAvx2) noexcept
    {
        const bool fat = kernelStyle == SaturatorKernelStyle::fat;

        switch (c)
        {
            case iScalar:    return true;
            case iNative128: return ! quick && ! fat;
            case iNative256: return ! quick && ! fat && hasAvx2;
            case jVariant1:         return true;
            case jVariant4:         return ! (quick && fat);
            case jVariant4b:        return hasAvx2 && ! (quick && fat);
            default:         return false;
        }
    }

    void applyEngineCandidate (ChannelSaturator& s, int c, int kernelStyle, bool quick) noexcept
    {
        const auto& candidate = engineCandidates[c];
        const auto shift = (uint32_t) (2 * kernelStyle);

        // Two bits per style: eight lanes (code 2) for style 2 give 2 << 4 = 32.
        s.iLaneCode = kernelStyle == SaturatorKernelStyle::fat ? 0u : laneCodeOf (candidate.lanes) << shift;

        if (! quick)
        {
            s.jVariantCode = candidate.jCode << shift;
            return;
        }

        // Quick mode: the J candidates stand for the host-rate block kernel of the style.
        s.jVariantCode = 0;
        s.oneXBlockAllowed = c != iScalar;
        s.oneXBlockMask = c != iScalar ? 1u << kernelStyle : 0u;
    }

    int engineSweepCandidate (int r, int i) noexcept
    {
        // Sweep 0 visits 0 1 2 3 4 5, sweep 1 visits 0 5 4 3 2 1 and sweep 2 visits 2 3 4 5 0 1,
        // so no candidate keeps the same place or the same predecessor throughout.
        return r % 2 == 0 ? (r + i) % engineCandidateCount : (r + engineCandidateCount - 1 - i) % engineCandidateCount;
    }

    void EngineStyleStatistics::start (int kernelStyle, bool quick, bool hasAvx2) noexcept
    {
        *this = {};

        for (int c = 0; c < engineCandidateCount; ++c)
            available[c] = isEngineCandidateOffered (c, kernelStyle, quick, hasAvx2);
    }

    bool EngineStyleStatistics::addScenario (const ScenarioSeconds& seconds, bool quick) noexcept
    {
        if (! quick)
        {
            for (int p = jVariant1; p <= jVariant4b; ++p)
            {
                if (! available[p])
                    continue;

                for (int c = 0; c < engineCandidateCount; ++c)
                {
                    if (c == p || ! available[c])
                        continue;

                    double ratios[engineSweepCount];
                    bool valid = true;
                    int faster = 0;

                    for (int r = 0; r < engineSweepCount; ++r)
                    {
                        // valid stays false after the first bad sweep, which also keeps a zero
                        // time out of the division. The 0.0 stored then counts as faster, but the
                        // whole pair is skipped below.
                        valid = valid && isPositiveTime (seconds[c][r]) && isPositiveTime (seconds[p][r]);
                        ratios[r] = valid ? seconds[c][r] / seconds[p][r] : 0.0;
                        faster += ratios[r] <= pairedFasterRatio ? 1 : 0;
                    }

                    if (! valid)
                        continue;

                    pairedSum[p][c] += medianOfFiveValues (ratios);
                    pairedCount[p][c] += 1;
                    pairedConfirmed[p][c] += faster >= 4 ? 1 : 0;
                }
            }
        }

        const auto reference = medianOfFiveValues (seconds[iScalar]);

        if (! available[iScalar] || ! isPositiveTime (reference))
        {
            for (auto& a : available)
                a = false;

            return false;
        }

        for (int c = 1; c < engineCandidateCount; ++c)
            if (available[c])
                summedRatio[c] += medianOfFiveValues (seconds[c]) / reference;

        return true;
    }

    int EngineStyleStatistics::chooseWinner (bool quick) const noexcept
    {
        // The sum of six per-scenario ratios: a mean below 0.95 (quick) or 0.97 (full).
        auto threshold = quick ? 5.7 : 5.82;
        int winner = iScalar;

        for (int c = 1; c < engineCandidateCount; ++c)
        {
            // Six ratios of 0.96 sum to 5.76, which wins in full mode but not in quick mode. On a
            // tie the lower index stays.
            if (available[c] && summedRatio[c] < threshold)
            {
                winner = c;
                threshold = summedRatio[c];
            }
        }

        if (quick)
            return winner;

        const int preferred = available[jVariant4b] ? jVariant4b : available[jVariant4] ? jVariant4 : available[jVariant1] ? jVariant1 : -1;

        if (preferred < 0)
            return winner;

        // This replaces the winner by summed ratio: a surviving J candidate is the default even if
        // its own sum missed the threshold.
        winner = preferred;
        auto bound = pairedFasterRatio;

        for (int c = 0; c < engineCandidateCount; ++c)
        {
            if (c == preferred || ! available[c] || pairedCount[preferred][c] != engineScenarioCount
                || pairedConfirmed[preferred][c] < engineScenarioCount - 1)
                continue;

            const auto mean = pairedSum[preferred][c] / engineScenarioCount;

            // A mean of 0.88 passes and lowers bound to 0.88, so a later candidate must be lower
            // still.
            if (mean < bound)
            {
                winner = c;
                bound = mean;
            }
        }

        return winner;
    }

    uint32_t encodeEngineWinner (int kernelStyle, int c, bool quick) noexcept
    {
        const auto& candidate = engineCandidates[c];
        const auto shift = (uint32_t) (2 * kernelStyle);
        // The lane bits equal those of applyEngineCandidate; the J bits sit eight places higher.
        // Style 2 with J4 gives 16 + 1024 = 1040 in quick mode and 16 + (2 << 12) = 8208 in full
        // mode.
        auto word = kernelStyle == SaturatorKernelStyle::fat ? 0u : laneCodeOf (candidate.lanes) << shift;

        if (quick)
            word |= c != iScalar ? 1u << (8 + kernelStyle) : 0u;
        else
            word |= candidate.jCode << (8u + shift);

        return word;
    }
}
