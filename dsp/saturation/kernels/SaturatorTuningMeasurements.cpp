// The lane tuning, the table-path validation and the pair tuning, with the helpers that
// every measurement shares.

#include "SaturatorTuningMeasurements.h"

#include "dsp/oversampling/CpuFeatures.h"
#include "dsp/saturation/ChannelSaturator.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace saturator_tuning
{
    // Maps a kernel style to the SaturatorStyle constant for setStyle; the array order must follow
    // the kernel style numbers. Out-of-range values are clamped, so 5 acts as 3.
    int compressorStyleOf (int kernelStyle) noexcept
    {
        static constexpr int styles[] { SaturatorStyle::clean, SaturatorStyle::vintage, SaturatorStyle::punch, SaturatorStyle::fat };
        return styles[std::clamp (kernelStyle, 0, 3)];
    }

    uint32_t laneCodeOf (int lanes) noexcept
    {
        return lanes == 8 ? 2u : lanes == 4 ? 1u : 0u;
    }

    // Stops at the first sample that fails. A non-finite reference fails as well, whatever the
    // candidate holds, and a count of 0 passes.
    bool outputsMatch (const float* reference, const float* candidate, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
            if (! std::isfinite (reference[i]) || ! std::isfinite (candidate[i])
                || ! (std::abs (candidate[i] - reference[i]) <= acceptanceTolerance))
                return false;

        return true;
    }

    double clockSeconds() noexcept
    {
        return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    // The saturator carries its state from one chunk to the next. chunk must be positive or the
    // loop does not end. For 8192 samples in chunks of 1001 the last call gets 184.
    void processInChunks (ChannelSaturator& saturator, float* samples, int count, int chunk) noexcept
    {
        for (int start = 0; start < count; start += chunk)
            saturator.process (samples + start, std::min (chunk, count - start));
    }

    void TestSignal::fill (double sampleRate, int64_t first, float* out, int count) const noexcept
    {
        constexpr double twoPi = 6.283185307179586;

        for (int i = 0; i < count; ++i)
        {
            // Time comes from the absolute index rather than from a running sum, so rounding does
            // not build up and fills of adjacent ranges join exactly. first may be negative, as in
            // the warm-up of the engine benchmark.
            const auto t = (double) (first + i) / sampleRate;
            double sum = 0.0;

            for (int k = 0; k < partialCount; ++k)
            {
                const auto phase = (twoPi * partials[k].frequencyHz) * t;
                sum += partials[k].amplitude * (partials[k].cosine ? std::cos (phase) : std::sin (phase));
            }

            // With a depth of 0 the envelope is skipped altogether, envelopeBase included.
            if (envelopeDepth != 0.0)
                sum *= envelopeBase + envelopeDepth * std::sin ((twoPi * envelopeHz) * t);

            out[i] = (float) sum;
        }
    }

    namespace
    {
        constexpr int testLength = 1024;
        // Start value for the minima, far above a real timing, so that the first timed run
        // replaces it.
        constexpr double neverTimed = 1.0e30;

        using Buffer = std::vector<float>;

        Buffer makeTestBlock (const TestSignal& signal, double rate)
        {
            Buffer block ((size_t) testLength);
            signal.fill (rate, 0, block.data(), testLength);
            return block;
        }

        bool allFinite (const Buffer& samples) noexcept
        {
            return std::all_of (samples.begin(), samples.end(), [] (float x) { return std::isfinite (x); });
        }

        double energyOf (const Buffer& samples) noexcept
        {
            double sum = 0.0;

            for (const auto x : samples)
                sum += (double) x * (double) x;

            return sum;
        }

        using LaneKernel = void (ChannelSaturator::*) (float*, int, int) noexcept;

        /** The I kernel of a kernel style 0..2 at the host rate or oversampled. */
        LaneKernel laneKernelOf (int kernelStyle, bool oneX) noexcept
        {
            // Indexed by kernel style without a bound check, so only 0 to 2 are valid; Fat has no
            // entry. oneX picks the Adaa1 row, otherwise the Adaa2 row is used.
            static constexpr LaneKernel hostRate[] { &ChannelSaturator::iKernelAdaa1Classic, &ChannelSaturator::iKernelAdaa1Vintage,
                                                     &ChannelSaturator::iKernelAdaa1Punch };
            static constexpr LaneKernel oversampled[] { &ChannelSaturator::iKernelAdaa2Classic, &ChannelSaturator::iKernelAdaa2Vintage,
                                                        &ChannelSaturator::iKernelAdaa2Punch };
            return (oneX ? hostRate : oversampled)[kernelStyle];
        }

        /** Times fn and keeps the minimum in best when timed. */
        template <typename Function>
        void runTimed (bool timed, double& best, Function&& fn)
        {
            // fn runs whether timed or not, since an untimed pass still has to advance the
            // saturator's state and fill the output.
            const auto start = clockSeconds();
            fn();

            if (timed)
                best = std::min (best, clockSeconds() - start);
        }
    }

    //==============================================================================
    uint32_t measureLaneWord (float sampleRate, bool oneX)
    {
        // For each style but Fat, 4 and 8 lanes are raced against process on the same block. A
        // lane count qualifies only if its output matches in all four trials, and the fastest
        // qualifying one goes into the word.
        const TestSignal signal { { { 0.12, 3511.0, false }, { 0.28, 173.0, false }, { 0.04, 11987.0, true }, {} }, 3 };
        const auto testBlock = makeTestBlock (signal, sampleRate);
        const bool hasAvx2 = getCpuFeatures().hasAvx2;
        Buffer kernelOutput ((size_t) testLength), referenceOutput ((size_t) testLength);
        uint32_t word = 0;

        for (int style = 0; style < 3; ++style)
        {
            int best = 0;
            // A kernel must take less than 95 % of the scalar time. After a win the bar is that
            // ratio: if four lanes reach 0.70, eight lanes at 0.80 do not replace them. With no
            // winner best stays 0 and the style gets the scalar code.
            double bestRatio = 0.95;

            for (const int lanes : { 4, 8 })
            {
                if (lanes == 8 && ! hasAvx2)
                    continue;

                double kernelBest = neverTimed, scalarBest = neverTimed;
                bool rejected = false;

                for (int trial = 0; trial < 4 && ! rejected; ++trial)
                {
                    // Odd trials use high drive with a dynamic of 50, even ones lower drive with
                    // 0, and the order of timing flips with them. All four trials feed the same
                    // two minima.
                    const bool odd = trial % 2 == 1;
                    ChannelSaturator reference;
                    reference.setStyle (compressorStyleOf (style));
                    reference.setSaturationDynamic (0, odd ? 50.0f : 0.0f);
                    reference.oneXPath = oneX;
                    reference.prepare (sampleRate);
                    reference.setParameters (odd ? 0.92f : 0.45f, 18.0f, -1.0f, -1.0f);
                    // Copied after the setup, so kernel and reference start from the same state
                    // and have to stay in step over both passes.
                    auto kernel = reference;

                    // Pass 0 is a warm-up that is not timed, yet its output is checked like that
                    // of pass 1.
                    for (int pass = 0; pass < 2 && ! rejected; ++pass)
                    {
                        kernelOutput = testBlock;
                        referenceOutput = testBlock;

                        const auto runKernel = [&] { (kernel.*laneKernelOf (style, oneX)) (kernelOutput.data(), testLength, lanes); };
                        const auto runReference = [&] { reference.process (referenceOutput.data(), testLength); };

                        if (odd)
                        {
                            runTimed (pass == 1, kernelBest, runKernel);
                            runTimed (pass == 1, scalarBest, runReference);
                        }
                        else
                        {
                            runTimed (pass == 1, scalarBest, runReference);
                            runTimed (pass == 1, kernelBest, runKernel);
                        }

                        rejected = ! outputsMatch (referenceOutput.data(), kernelOutput.data(), testLength);
                    }
                }

                if (! rejected && kernelBest / scalarBest < bestRatio)
                {
                    best = lanes;
                    bestRatio = kernelBest / scalarBest;
                }
            }

            // Two bits per style: eight lanes for Vintage give 2 << 2 = 8.
            word |= laneCodeOf (best) << (2 * style);
        }

        return word;
    }

    //==============================================================================
    bool measureTablePath (float sampleRate, bool oneX, int laneWord)
    {
        // All eight combinations of style and level must pass, as there is a single answer for the
        // rate; the first failure ends the measurement with false.
        Buffer referenceOutput ((size_t) testLength), tableOutput ((size_t) testLength);

        for (int style = 0; style < 4; ++style)
        {
            for (int level = 0; level < 2; ++level)
            {
                const auto amplitude = level == 0 ? 0.045 : 0.28;
                const auto drive = level == 0 ? 0.35f : 0.92f;
                const TestSignal signal { { { amplitude, 173.0, false }, { 0.12, 3511.0, false }, { 0.04, 11987.0, true }, {} }, 3 };
                const auto testBlock = makeTestBlock (signal, sampleRate);
                double referenceBest = neverTimed, tableBest = neverTimed;

                for (int trial = 0; trial < 3; ++trial)
                {
                    // The two saturators differ in tablePath and iLaneCode only. The reference
                    // runs the lanes that laneWord selects, so the table path has to beat the
                    // tuned engine and not just the scalar one.
                    const auto build = [&] (bool table)
                    {
                        ChannelSaturator s;
                        s.setStyle (compressorStyleOf (style));
                        s.setSaturationDynamic (0, 50.0f);
                        s.oneXPath = oneX;
                        s.tablePath = table;
                        s.tablePathOneX = false;
                        s.iLaneCode = table ? 0u : (uint32_t) laneWord;
                        s.prepare (sampleRate);
                        s.setParameters (drive, 18.0f, -1.0f, -1.0f);
                        return s;
                    };

                    auto reference = build (false);
                    auto table = build (true);

                    for (int pass = 0; pass < 3; ++pass)
                    {
                        referenceOutput = testBlock;
                        tableOutput = testBlock;

                        const auto runReference = [&] { reference.process (referenceOutput.data(), testLength); };
                        const auto runTable = [&] { table.process (tableOutput.data(), testLength); };

                        if (trial % 2 == 1)
                        {
                            runTimed (pass > 0, tableBest, runTable);
                            runTimed (pass > 0, referenceBest, runReference);
                        }
                        else
                        {
                            runTimed (pass > 0, referenceBest, runReference);
                            runTimed (pass > 0, tableBest, runTable);
                        }

                        if (! allFinite (referenceOutput) || ! allFinite (tableOutput))
                            return false;

                        // The table path is judged by energy, not sample by sample, so it may
                        // deviate further than outputsMatch would allow.
                        const auto referenceEnergy = energyOf (referenceOutput);
                        const auto tableEnergy = energyOf (tableOutput);

                        // Near silence the ratio says little, so it is tested only above 1.0e-10.
                        // A reference energy of 8 accepts 4 to 16.
                        if (referenceEnergy > 1.0e-10 && ! (tableEnergy >= 0.5 * referenceEnergy && tableEnergy <= 2.0 * referenceEnergy))
                            return false;
                    }
                }

                // Both minima come from six timed passes, two in each of three trials. Against a
                // reference of 100 microseconds the table path needs less than 95.
                if (tableBest >= 0.95 * referenceBest)
                    return false;
            }
        }

        return true;
    }

    //==============================================================================
    uint64_t measurePairMask (float sampleRate)
    {
        // Each side of a pair gets its own signal, so outputs that landed in the wrong buffer
        // would fail the comparison.
        const auto blockA = makeTestBlock ({ { { 0.28, 173.0, false }, { 0.12, 931.0, false }, {}, {} }, 2 }, sampleRate);
        const auto blockB = makeTestBlock ({ { { 0.22, 7697.0, true }, { 0.16, 3521.0, false }, {}, {} }, 2 }, sampleRate);
        Buffer pairedA ((size_t) testLength), pairedB ((size_t) testLength), separateA ((size_t) testLength), separateB ((size_t) testLength);

        // Pair codes 0 to 3 are the kernel styles with 0 as first argument of
        // setSaturationDynamic; 4 to 6 are Classic, Vintage and Punch with 1. Code 6, for example,
        // is style 6 % 4 = 2.
        const auto build = [sampleRate] (int pairCode, float drive, float levelDb)
        {
            ChannelSaturator s;
            s.setStyle (compressorStyleOf (pairCode % 4));
            s.setSaturationDynamic (pairCode >= 4 ? 1 : 0, 35.0f);
            s.prepare (sampleRate);
            s.setParameters (drive, levelDb, drive, levelDb);
            return s;
        };

        uint64_t mask = 0;

        for (int a = 0; a < 7; ++a)
        {
            // Starting at b = a covers each unordered pair once, 28 in all, including a code
            // paired with itself.
            for (int b = a; b < 7; ++b)
            {
                double pairBest = neverTimed, separateBest = neverTimed;
                bool dropped = false;

                for (int trial = 0; trial < 3 && ! dropped; ++trial)
                {
                    auto separateSA = build (a, 0.92f, 24.0f);
                    auto separateSB = build (b, 0.63f, 12.0f);
                    auto pairSA = separateSA;
                    auto pairSB = separateSB;

                    pairedA = blockA;
                    pairedB = blockB;
                    separateA = blockA;
                    separateB = blockB;

                    const auto runPair = [&] { pairSA.processPair (pairSB, pairedA.data(), pairedB.data(), testLength); };
                    const auto runSeparate = [&]
                    {
                        separateSA.process (separateA.data(), testLength);
                        separateSB.process (separateB.data(), testLength);
                    };

                    // There is no untimed pass here: each trial builds new saturators, and the
                    // minimum of the three trials counts.
                    if (trial % 2 == 1)
                    {
                        runTimed (true, pairBest, runPair);
                        runTimed (true, separateBest, runSeparate);
                    }
                    else
                    {
                        runTimed (true, separateBest, runSeparate);
                        runTimed (true, pairBest, runPair);
                    }

                    dropped = ! outputsMatch (separateA.data(), pairedA.data(), testLength)
                           || ! outputsMatch (separateB.data(), pairedB.data(), testLength);
                }

                // The pair must save more than 10 %. Both orders are set so that a lookup works
                // either way round: a = 1 and b = 4 set bits 11 and 29. The highest bit is 6 * 7 +
                // 6 = 48, hence the 64-bit one.
                if (! dropped && pairBest < 0.9 * separateBest)
                    mask |= (uint64_t { 1 } << (a * 7 + b)) | (uint64_t { 1 } << (b * 7 + a));
            }
        }

        return mask;
    }
}
