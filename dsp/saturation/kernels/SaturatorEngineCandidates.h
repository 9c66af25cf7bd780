#pragma once

#include <cstdint>

class ChannelSaturator;

/*  The candidates of the engine benchmark and how it chooses among them.

    Per kernel style the benchmark runs six scenarios; in each it times every candidate
    five times (sweeps in rotating order) on a fresh copy of one warmed-up saturator and
    drops a candidate for the rest of the style the first time its output leaves the
    reference. From the times of a scenario EngineStyleStatistics keeps, per candidate, the
    sum of its median time over the reference's median (the "summed ratio") and, in full
    mode, paired statistics of every candidate against each J candidate: the median of the
    five sweep-by-sweep ratios, how many scenarios gave five valid ratios and in how many at
    least four of the five were 0.9 or less.

    The winner: the candidate with the lowest summed ratio below 5.7 (quick mode) or 5.82
    (full mode), else "I scalar". In full mode, when a J candidate survived, the preferred
    J candidate (J4b, else J4, else J1) wins instead, unless another candidate was at least
    10 % faster in four of five paired sweeps in five of the six scenarios, with valid
    ratios in all six and a mean paired median below 0.9 (the lowest such mean wins).

    Pure functions and plain data; any thread.
*/
namespace saturator_tuning
{
    constexpr int engineCandidateCount = 6;
    constexpr int engineScenarioCount = 6;
    constexpr int engineSweepCount = 5;

    enum EngineCandidateIndex : int
    {
        iScalar = 0,
        iNative128 = 1,
        iNative256 = 2,
        jVariant1 = 3,
        jVariant4 = 4,
        jVariant4b = 5
    };

    struct EngineCandidate
    {
        const char* label;
        int lanes;           ///< lanes of the I kernel or the J curve stage: 0, 4 or 8
        uint32_t jCode;      ///< J variant code: 0 none, 1 J1, 2 J4, 3 J4b
    };

    extern const EngineCandidate engineCandidates[engineCandidateCount];

    /** Whether the candidate is tried for the kernel style: no lanes for Fat, no I kernels
        in quick mode (its J candidates stand for the host-rate block kernel with 0, 4 or 8
        lanes), eight lanes only with AVX2. */
    bool isEngineCandidateOffered (int candidate, int kernelStyle, bool quick, bool hasAvx2) noexcept;

    /** Sets the candidate's engine codes for the kernel style on a warmed-up saturator. */
    void applyEngineCandidate (ChannelSaturator& saturator, int candidate, int kernelStyle, bool quick) noexcept;

    /** The candidate at a position of a sweep: sweep r visits (r + i) mod 6 for even r and
        (r + 5 - i) mod 6 for odd r, i = 0..5. */
    int engineSweepCandidate (int sweep, int position) noexcept;

    /** Seconds per candidate and sweep of one scenario; 0 where a candidate did not run. */
    using ScenarioSeconds = double[engineCandidateCount][engineSweepCount];

    /** What the benchmark keeps of one kernel style over its scenarios. */
    struct EngineStyleStatistics
    {
        bool available[engineCandidateCount] {};
        double summedRatio[engineCandidateCount] {};
        double pairedSum[engineCandidateCount][engineCandidateCount] {};
        int pairedCount[engineCandidateCount][engineCandidateCount] {};
        int pairedConfirmed[engineCandidateCount][engineCandidateCount] {};

        /** Clears everything and marks the offered candidates available. */
        void start (int kernelStyle, bool quick, bool hasAvx2) noexcept;

        /** Adds one scenario's times (after its rejections were applied to available):
            the paired statistics in full mode, then the ratios. Returns false, with every
            candidate made unavailable, when the reference's median time is not positive
            or the reference itself was dropped. */
        bool addScenario (const ScenarioSeconds& seconds, bool quick) noexcept;

        /** The winning candidate index. */
        int chooseWinner (bool quick) const noexcept;
    };

    /** The bits of the engine word that a winner sets for the kernel style. */
    uint32_t encodeEngineWinner (int kernelStyle, int candidate, bool quick) noexcept;
}
