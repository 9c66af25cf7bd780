/*
 * Tests the rules that pick, offer, order and encode the saturator's engine candidates, without
 * timing anything. Selection cases feed made-up times, scenario by scenario, through
 * EngineStyleStatistics and compare the winner with the expected index, so the result does not
 * depend on the machine's speed. Table tests then pin the offered sets, the sweep order and the
 * bits of a winner's word. The last test closes the loop: it configures one saturator as the
 * benchmark does and another from the encoded word, and requires both to report the same path.
 */
#include "dsp/saturation/ChannelSaturator.h"
#include "dsp/saturation/SaturatorEngineCodes.h"
#include "dsp/saturation/kernels/SaturatorEngineCandidates.h"
#include "dsp/saturation/kernels/SaturatorTuningMeasurements.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

using namespace saturator_tuning;

namespace
{
    /** Candidate times of one scenario, one value per candidate (the same in every sweep)
        unless a sweep-by-sweep row is given; candidates left out did not run. */
    struct Times
    {
        // The zero initialisation matters: 0.0 is how a candidate without a measurement appears,
        // so a case needs to fill in only what ran.
        double seconds[engineCandidateCount][engineSweepCount] {};

        // Overwrites the whole row of candidate c and returns the same object, so calls chain and
        // the last one for a candidate counts: allAt (1.0).set (jVariant1, 0.96) leaves the other
        // candidates at 1.0.
        Times& set (int c, double t)
        {
            for (auto& s : seconds[c])
                s = t;
            return *this;
        }

        // Fills the row from sweep 0 upwards. The list may hold at most engineSweepCount values,
        // as nothing checks the bound; a shorter list leaves the later sweeps at their previous
        // times.
        Times& sweeps (int c, std::initializer_list<double> row)
        {
            int r = 0;
            for (const auto t : row)
                seconds[c][r++] = t;
            return *this;
        }
    };

    /** Six scenarios of the same times, except where a scenario index gets its own. */
    struct ChoiceCase
    {
        const char* name;
        int style;
        // The processor feature is part of the case rather than detected, so a case without AVX2
        // gives the same choice on a machine that has it.
        bool quick, avx2;
        Times all;
        // Pairs of scenario index and times. An entry replaces the whole table for that scenario
        // instead of merging with it, which is why the entries start again from allAt (1.0).
        std::vector<std::pair<int, Times>> exceptions;
        std::vector<int> rejected;     ///< candidates dropped for the style before the first scenario
        int expectedWinner;
    };

    // GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
    // ChoiceCase. Failures then show the case's name instead of a dump of its bytes.
    void PrintTo (const ChoiceCase& c, std::ostream* os) { *os << c.name; }

    // Replays one case in the order start, rejections, scenarios, choice, and returns the winning
    // candidate's index.
    int choose (const ChoiceCase& c)
    {
        EngineStyleStatistics statistics;
        statistics.start (c.style, c.quick, c.avx2);

        // Rejections follow start, which receives the style, mode and AVX2 flag that narrow the
        // candidates; they only take away from that set.
        for (const auto r : c.rejected)
            statistics.available[r] = false;

        for (int scenario = 0; scenario < engineScenarioCount; ++scenario)
        {
            // A fresh copy per scenario, because the zeroing below changes it and an exception may
            // replace it. If an index were listed twice, the later entry would win.
            auto times = c.all;
            for (const auto& [index, own] : c.exceptions)
                if (index == scenario)
                    times = own;

            // Only what an available candidate measured reaches the statistics.
            for (int k = 0; k < engineCandidateCount; ++k)
                if (! statistics.available[k])
                    for (auto& s : times.seconds[k])
                        s = 0.0;

            // A false return ends the feeding early, but the choice is still made. In the case
            // with a negative reference time in scenario 5, iNative128 ran at half the reference
            // time in the five scenarios before, and the per-sample path must still be the result.
            if (! statistics.addScenario (times.seconds, c.quick))
                break;
        }

        return statistics.chooseWinner (c.quick);
    }

    class EngineChoice : public ::testing::TestWithParam<ChoiceCase> {};

    // Worked sums over six scenarios: in quick mode a ratio of 0.94 gives 5.64, under the limit of
    // 5.7, while 0.96 gives 5.76 and loses. Five scenarios at 0.9 and one at 1.5 give 6.0, so the
    // slow one spoils the win. In full mode without J candidates 0.96 gives 5.76, under 5.82, and
    // 0.975 gives 5.85.
    TEST_P (EngineChoice, PicksTheCandidateTheRulesName)
    {
        EXPECT_EQ (choose (GetParam()), GetParam().expectedWinner);
    }

    // The base of the cases: with equal times the ratios are all 1, so whatever a case sets
    // afterwards is the only difference. It returns by value, since set hands back a reference to
    // a temporary that ends with this statement.
    Times allAt (double t) { return Times {}.set (0, t).set (1, t).set (2, t).set (3, t).set (4, t).set (5, t); }

    // Ratios are candidate time over the reference ("I scalar") time.
    INSTANTIATE_TEST_SUITE_P (Cases, EngineChoice, ::testing::Values (
        // Quick mode: the lowest summed ratio below 5.7 (a mean of 0.95).
        ChoiceCase { "quick: all as fast as the reference keeps the per-sample path", 0, true, true, allAt (1.0), {}, {}, iScalar },
        ChoiceCase { "quick: 4 % faster is not enough", 0, true, true, allAt (1.0).set (jVariant1, 0.96), {}, {}, iScalar },
        ChoiceCase { "quick: 6 % faster wins", 0, true, true, allAt (1.0).set (jVariant1, 0.94), {}, {}, jVariant1 },
        ChoiceCase { "quick: the fastest wins", 1, true, true, allAt (1.0).set (jVariant1, 0.8).set (jVariant4, 0.5).set (jVariant4b, 0.6), {}, {}, jVariant4 },
        ChoiceCase { "quick: a tie keeps the earlier candidate", 2, true, true, allAt (1.0).set (jVariant4, 0.5).set (jVariant4b, 0.5), {}, {}, jVariant4 },
        ChoiceCase { "quick: no J preference", 0, true, true, allAt (1.0).set (jVariant1, 0.5).set (jVariant4b, 0.9), {}, {}, jVariant1 },
        ChoiceCase { "quick: a slow scenario counts in the sum", 0, true, true, allAt (1.0).set (jVariant1, 0.9),
                     { { 2, allAt (1.0).set (jVariant1, 1.5) } }, {}, iScalar },
        ChoiceCase { "quick: a rejected candidate never wins", 0, true, true, allAt (1.0).set (jVariant4, 0.3), {}, { jVariant4 }, iScalar },

        // Full mode without J candidates: the lowest summed ratio below 5.82 (0.97).
        ChoiceCase { "full, no J: 3 % faster is not enough", 0, false, true, allAt (1.0).set (iNative128, 0.975), {}, { jVariant1, jVariant4, jVariant4b }, iScalar },
        ChoiceCase { "full, no J: 4 % faster wins", 0, false, true, allAt (1.0).set (iNative128, 0.96), {}, { jVariant1, jVariant4, jVariant4b }, iNative128 },
        ChoiceCase { "full, no J: the fastest I kernel", 1, false, true, allAt (1.0).set (iNative128, 0.6).set (iNative256, 0.5), {}, { jVariant1, jVariant4, jVariant4b }, iNative256 },

        // Full mode: the preferred J candidate wins unless beaten clearly.
        ChoiceCase { "full: J4b wins even when slower than the reference", 0, false, true, allAt (1.0).set (jVariant4b, 1.08), {}, {}, jVariant4b },
        ChoiceCase { "full: J4b wins over a lower summed ratio", 1, false, true, allAt (1.0).set (iNative128, 0.95), {}, {}, jVariant4b },
        ChoiceCase { "full: without J4b, J4 is preferred", 0, false, false, allAt (1.0).set (jVariant1, 0.95), {}, {}, jVariant4 },
        ChoiceCase { "full: without J4b and J4, J1", 3, false, true, allAt (1.0), {}, { jVariant4, jVariant4b }, jVariant1 },
        ChoiceCase { "full: a candidate 20 % faster in every paired sweep takes over", 0, false, true, allAt (1.0).set (iNative128, 0.8), {}, {}, iNative128 },
        ChoiceCase { "full: 8 % faster does not", 0, false, true, allAt (1.0).set (iNative128, 0.92), {}, {}, jVariant4b },
        ChoiceCase { "full: the reference itself can take over", 2, false, true, allAt (1.0).set (jVariant4b, 1.5), {}, {}, iScalar },
        ChoiceCase { "full: faster in only three of five sweeps is not confirmed", 0, false, true,
                     allAt (1.0).sweeps (iNative128, { 0.5, 0.5, 0.5, 1.0, 1.0 }), {}, {}, jVariant4b },
        ChoiceCase { "full: four of five sweeps are enough", 0, false, true,
                     allAt (1.0).sweeps (iNative128, { 0.5, 0.5, 0.5, 0.9, 1.0 }), {}, {}, iNative128 },
        ChoiceCase { "full: confirmed in five of six scenarios is enough", 0, false, true, allAt (1.0).set (iNative128, 0.5),
                     { { 4, allAt (1.0).set (iNative128, 0.95) } }, {}, iNative128 },
        ChoiceCase { "full: confirmed in four of six is not", 0, false, true, allAt (1.0).set (iNative128, 0.5),
                     { { 1, allAt (1.0).set (iNative128, 0.95) }, { 4, allAt (1.0).set (iNative128, 0.95) } }, {}, jVariant4b },
        ChoiceCase { "full: a mean paired ratio of 0.9 or more is not enough", 0, false, true,
                     allAt (1.0).sweeps (iNative128, { 0.85, 0.85, 0.85, 0.85, 2.0 }),
                     { { 0, allAt (1.0).set (iNative128, 1.4) } }, {}, jVariant4b },
        ChoiceCase { "full: a scenario without five valid times takes the challenger out", 0, false, true, allAt (1.0).set (iNative128, 0.5),
                     { { 3, allAt (1.0).set (iNative128, 0.5).sweeps (jVariant4b, { 1.0, 1.0, 0.0, 1.0, 1.0 }) } }, {}, jVariant4b },
        ChoiceCase { "full: the lowest mean of two challengers", 1, false, true, allAt (1.0).set (iNative128, 0.7).set (iNative256, 0.6), {}, {}, iNative256 },
        ChoiceCase { "full: equal means keep the earlier challenger", 1, false, true, allAt (1.0).set (iScalar, 0.6).set (iNative128, 0.6), {}, {}, iScalar },
        ChoiceCase { "full: J4 beats the preferred J4b", 2, false, true, allAt (1.0).set (jVariant4, 0.5), {}, {}, jVariant4 },

        // A reference that fails or does not measure takes everything out.
        ChoiceCase { "reference time 0 leaves the per-sample path", 0, false, true, allAt (1.0).set (iScalar, 0.0), {}, {}, iScalar },
        ChoiceCase { "quick: reference time 0", 0, true, true, allAt (1.0).set (iScalar, 0.0).set (jVariant1, 0.1), {}, {}, iScalar },
        ChoiceCase { "reference time negative in the last scenario", 0, false, true, allAt (1.0).set (iNative128, 0.5),
                     { { 5, allAt (1.0).set (iScalar, -1.0) } }, {}, iScalar },
        ChoiceCase { "reference rejected", 1, false, true, allAt (1.0).set (iNative128, 0.5), {}, { iScalar }, iScalar }
    ));

    //==============================================================================
    TEST (EngineCandidates, OfferedPerStyleModeAndProcessor)
    {
        struct Row { int style; bool quick, avx2; std::vector<int> offered; };
        // Losing AVX2 removes candidates 2 and 5. Style 3 has no 1 or 2 in either mode, and in
        // quick mode it keeps only 0 and 3; style 2 in quick mode also lacks 1 and 2.
        const Row rows[] {
            { 0, false, true, { 0, 1, 2, 3, 4, 5 } },
            { 0, false, false, { 0, 1, 3, 4 } },
            { 3, false, true, { 0, 3, 4, 5 } },
            { 3, false, false, { 0, 3, 4 } },
            { 2, true, true, { 0, 3, 4, 5 } },
            { 2, true, false, { 0, 3, 4 } },
            { 3, true, true, { 0, 3 } },
        };

        for (const auto& row : rows)
        {
            std::vector<int> offered;
            // Counting upwards makes the collected list ascending, as the rows must be, because
            // the vectors are compared element by element.
            for (int c = 0; c < engineCandidateCount; ++c)
                if (isEngineCandidateOffered (c, row.style, row.quick, row.avx2))
                    offered.push_back (c);

            EXPECT_EQ (offered, row.offered) << "style " << row.style << (row.quick ? " quick" : " full") << (row.avx2 ? " avx2" : "");
        }
    }

    TEST (EngineCandidates, SweepsRotateTheOrder)
    {
        // Even sweeps run upwards and odd ones downwards, wrapping around; the start moves on by
        // two after each such pair. Sweep 3 starts at 2 and goes 2, 1, 0, 5, 4, 3. Each string
        // names every candidate once.
        const char* const expected[] { "012345", "054321", "234501", "210543", "450123" };

        for (int r = 0; r < engineSweepCount; ++r)
        {
            std::string order;
            // One digit per candidate, which works as long as the indices stay below 10.
            for (int i = 0; i < engineCandidateCount; ++i)
                order += (char) ('0' + engineSweepCandidate (r, i));

            EXPECT_EQ (order, expected[r]) << "sweep " << r;
        }
    }

    TEST (EngineCandidates, WinnerEncodings)
    {
        struct Row { int style, candidate; bool quick; uint32_t word; };
        // Full words hold a 2-bit lane code at bit 2 * style and a 2-bit J code at bit 8 + 2 *
        // style: jVariant4b for style 1 is 2 << 2 plus 3 << 10, or 0x0c08. Style 3 has the J code
        // only. Quick words keep the lane codes but use a single bit at 8 + style: jVariant4 for
        // style 1 is 1 << 2 plus 1 << 9, or 0x0204.
        const Row rows[] {
            { 0, iScalar, false, 0x0000 }, { 0, iNative128, false, 0x0001 }, { 1, iNative256, false, 0x0008 },
            { 2, jVariant1, false, 0x1000 }, { 0, jVariant4, false, 0x0201 }, { 1, jVariant4b, false, 0x0c08 },
            { 3, jVariant4, false, 0x8000 }, { 3, jVariant4b, false, 0xc000 }, { 3, jVariant1, false, 0x4000 },
            { 0, iScalar, true, 0x0000 }, { 0, jVariant1, true, 0x0100 }, { 1, jVariant4, true, 0x0204 },
            { 2, jVariant4b, true, 0x0420 }, { 3, jVariant1, true, 0x0800 },
        };

        for (const auto& row : rows)
            EXPECT_EQ (encodeEngineWinner (row.style, row.candidate, row.quick), row.word)
                << "style " << row.style << " " << engineCandidates[row.candidate].label << (row.quick ? " quick" : " full");
    }

    // What a winner's word makes the processor run is what the benchmark timed: the codes
    // derived from the encoded word route a block like the candidate's own codes.
    TEST (EngineCandidates, EncodedWinnersRouteLikeTheCandidateThatWasTimed)
    {
        for (const bool quick : { true, false })
        {
            for (int style = 0; style < 4; ++style)
            {
                for (int c = 0; c < engineCandidateCount; ++c)
                {
                    // AVX2 is passed as true whatever the host has, so the eight-lane candidates
                    // are covered too; the test compares path ids and processes no audio.
                    if (! isEngineCandidateOffered (c, style, quick, true))
                        continue;

                    // Both saturators are built here with identical settings, so a difference in
                    // path id can come only from the way the engine was selected afterwards.
                    const auto makeSaturator = [&]
                    {
                        ChannelSaturator s;
                        s.setStyle (compressorStyleOf (style));
                        s.oneXPath = quick;
                        s.polynomialShaper = true;
                        s.oneXBlockMask = 0;
                        s.oneXBlockAllowed = ! quick;
                        s.prepare (quick ? 48000.0f : 192000.0f);
                        s.setParameters (0.92f, 18.0f, -1.0f, -1.0f);
                        return s;
                    };

                    auto timed = makeSaturator();
                    applyEngineCandidate (timed, c, style, quick);

                    SaturatorTuning tuning;
                    // The index that stores the full word must be the one given to the two
                    // configuring calls below, or they would read another slot. Quick mode stores
                    // its word in quickEngineWord and leaves engineWords alone.
                    const auto q = quick ? 0 : 2;
                    (quick ? tuning.quickEngineWord : tuning.engineWords[q]) = (int) encodeEngineWinner (style, c, quick);

                    auto chosen = makeSaturator();
                    // The chosen saturator sees the candidate only through the word in tuning; c
                    // is not passed on, so information lost in encoding shows up as a different
                    // path.
                    configureSaturatorEngine (chosen, { 0, true }, tuning, q);
                    SaturatorEngineCodes::from ({ 0, true }, tuning, q).applyTo (chosen);

                    EXPECT_EQ (chosen.getPathId (1024), timed.getPathId (1024))
                        << "style " << style << " " << engineCandidates[c].label << (quick ? " quick" : " full");
                }
            }
        }
    }
}
