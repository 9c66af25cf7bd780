/*
 * Checks the arithmetic that turns signal energies into a level-matching gain, then the analyser
 * built on it. Samples enter through the accumulate forms, which fill plain and weighted sums;
 * updateBlock() turns these into gainDb, and the applied gain glides to the resulting target. The
 * fixture feeds repeatable noise at known dry and wet shares, so the right gain can be worked out
 * by hand. Some tests write analyser fields directly to start from a state that sound alone would
 * reach slowly. The block forms are held to exact equality with the per-sample forms, using two
 * analysers copied from one prepared state.
 */
#include "dsp/dynamics/AutoGainAnalyzer.h"
#include "dsp/oversampling/CpuFeatures.h"
#include "SidechainEqTestSupport.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace SidechainEqTestSupport;

namespace
{
    // The values are positional and must keep the order of the EnergyRecord members. A record made
    // without the last argument has no replaced energy, which matters to limitMatchingGainDb but
    // leaves the matchingGainDb cases below unaffected.
    EnergyRecord record (double input, double dry, double wet, double cross, double replaced = 0.0)
    {
        return { input, dry, wet, cross, replaced };
    }

    //==============================================================================
    TEST (EnergyRecord, MatchingGain)
    {
        struct Case { const char* name; EnergyRecord r; float fallback; float expected; };
        const auto nan = std::numeric_limits<double>::quiet_NaN();
        // The expected values solve dry + 2 g cross + g² wet = input for the linear gain g. With
        // dry 2, wet 1 and cross -1.2 this is g² - 2.4 g + 1 = 0, with roots 0.537 and 1.863; the
        // smaller is -5.41 dB. With cross -0.5 there is no real root, and the lowest point of the
        // curve, g = 0.5, gives -6.02 dB. With cross 1.41 both roots are negative, so the result
        // is the -70 dB floor. The fallback is returned where the energies cannot support an
        // estimate.
        const Case cases[] = {
            { "wet 6 dB below the input, no dry part", record (1.0, 0.0, 0.25, 0.0), 0.0f, 6.0206f },
            { "dry louder than the input, wet in phase", record (1.0, 2.0, 1.0, 1.41), 3.0f, -70.0f },
            { "dry louder, wet against it: two positive roots, the smaller", record (1.0, 2.0, 1.0, -1.2), 3.0f, -5.4052f },
            { "no real root: the closest approach", record (1.0, 2.0, 1.0, -0.5), 3.0f, -6.0206f },
            { "too little input", record (3.0e-7, 0.0, 1.0, 0.0), 2.5f, 2.5f },
            { "too little wet", record (1.0, 0.5, 5.0e-9, 0.0), 2.5f, 2.5f },
            { "non-finite cross term", record (1.0, 0.5, 0.5, nan), 2.5f, 2.5f },
            { "a huge gain is limited", record (1.0, 0.0, 1.0e-7, 0.0), 0.0f, 70.0f },
            { "half dry, half wet, uncorrelated", record (1.0, 0.25, 0.25, 0.0), 0.0f, 4.7712f },
        };

        for (const auto& c : cases)
            EXPECT_NEAR (matchingGainDb (c.r, c.fallback), c.expected, 1e-3) << c.name;
    }

    TEST (EnergyRecord, LimitByTheReplacedEnergy)
    {
        // Mix 0 %: nothing replaced, 0 dB whatever the estimate.
        for (const float x : { -20.0f, 0.0f, 12.0f })
            EXPECT_EQ (limitMatchingGainDb (x, record (1.0, 1.0, 0.0, 0.0, 0.0)), 0.0f);

        // 5 % replaced: cuts pass, boosts stop 1.5 dB above restoring the replaced energy.
        const auto r = record (1.0, 0.9, 0.01, 0.0, 0.05);
        // The cut comes through whole, so 5 % replaced energy already lies beyond the fade-in that
        // halves the last case.
        EXPECT_NEAR (limitMatchingGainDb (-6.0f, r), -6.0f, 1e-6);
        EXPECT_NEAR (limitMatchingGainDb (3.0f, r), 3.0f, 1e-6);
        // The ceiling is replaced over wet energy plus 1.5 dB: 0.05 / 0.01 = 5, or 6.99 dB, which
        // makes 8.49 dB. The 3 dB boost above stays below it and is untouched, while 30 dB is cut
        // back to it.
        EXPECT_NEAR (limitMatchingGainDb (30.0f, r), 10.0 * std::log10 (5.0) + 1.5, 1e-4);

        // 1.05 % replaced: half-way through the fade-in (S (0.5) = 0.5).
        EXPECT_NEAR (limitMatchingGainDb (-6.0f, record (1.0, 0.9, 0.01, 0.0, 0.0105)), -3.0f, 1e-3);
    }

    TEST (EnergyRecord, LongTermAverage)
    {
        EnergyRecord average;
        double time = 0.0;
        // With no time gathered yet the block's weight is 0.5 / 0.5 = 1, so the zeros the average
        // starts from leave no trace in it.
        EnergyRecord::accumulateAverage (average, time, record (1.0, 0, 0, 0), 0.5);
        EXPECT_EQ (average.input, 1.0);   // the first block is taken as it is

        // A block weighs its own length over the time gathered including itself, here 0.02 / 10.02
        // or about 0.2 %, which makes the average a true mean over time.
        time = 10.0;
        average = record (1.0, 0, 0, 0);
        EnergyRecord::accumulateAverage (average, time, record (2.0, 0, 0, 0), 0.02);
        EXPECT_NEAR (average.input, 1.0 + 0.02 / 10.02, 1e-12);
        EXPECT_NEAR (time, 10.02, 1e-12);

        // The gathered time stops at 60 s, so from then on the weight stays at 0.02 / 60 and old
        // material slowly fades out. Without the stop it would be 0.02 / 60.02, a difference of
        // about 1e-7 that the 1e-12 tolerance can tell apart.
        time = 60.0;
        average = record (1.0, 0, 0, 0);
        EnergyRecord::accumulateAverage (average, time, record (2.0, 0, 0, 0), 0.02);
        EXPECT_NEAR (average.input, 1.0 + 0.02 / 60.0, 1e-12);
        EXPECT_EQ (time, 60.0);

        // Silent or non-finite blocks are skipped.
        EnergyRecord::accumulateAverage (average, time, record (1.0e-7, 0, 0, 0), 0.02);
        // An infinite value blended in even once could never be averaged out again, so the block
        // has to be dropped before it touches the record or the time.
        EnergyRecord::accumulateAverage (average, time, record (std::numeric_limits<double>::infinity(), 0, 0, 0), 0.02);
        EXPECT_NEAR (average.input, 1.0 + 0.02 / 60.0, 1e-12);
    }

    TEST (EnergyRecord, SlewIsLimitedByTimeConstantAndRate)
    {
        // A step of 0.01 s against a time constant of 0.1 s covers 1 - exp (-0.1), about 9.5 % of
        // the 10 dB distance, or 0.95 dB. The rate limit would allow 1000 * 0.01 = 10 dB and so
        // does not act.
        EXPECT_NEAR (slewToward (0.0f, 10.0f, 0.01f, 0.1f, 1000.0f), 10.0f * (1.0f - std::exp (-0.1f)), 1e-5);
        // Now the rate decides: 18 dB/s over 0.01 s allows 0.18 dB, less than the 0.95 dB the time
        // constant asks for. The next line shows the same bound on the way down.
        EXPECT_NEAR (slewToward (0.0f, 10.0f, 0.01f, 0.1f, 18.0f), 0.18f, 1e-6);
        EXPECT_NEAR (slewToward (0.0f, -10.0f, 0.01f, 0.1f, 18.0f), -0.18f, 1e-6);
    }

    //==============================================================================
    /** An analyser prepared at 48 kHz and a feeder that mimics the output stage. */
    class AutoGainAnalyzerTest : public testing::Test
    {
    protected:
        // Each test gets a fresh analyser, prepared before any sample arrives. The history is
        // reserved up front so that push_back in feed() does not allocate, which
        // AudioPathAllocatesNothing relies on; a test that feeds more than 100000 blocks would
        // break that.
        void SetUp() override
        {
            analyzer = std::make_unique<AutoGainAnalyzer>();
            analyzer->prepare (48000.0);
            gainHistory.reserve (100000);
        }

        /** n samples of steady noise at `level` into the input, the dry part at dryShare and
            the wet part at wetShare of it; the block update every 256 samples. */
        void feed (int n, double level, double dryShare, double wetShare)
        {
            for (int i = 0; i < n; ++i)
            {
                // Left and right are independent noise, but dry and wet are scaled copies of the
                // same input and therefore fully in phase with it. With no dry part, a wet share
                // of 0.5 needs a gain of 2, or 6.02 dB, the value many tests below expect.
                const auto x = (float) (level * noiseValue()), y = (float) (level * noiseValue());
                analyzer->accumulate (x, y, (float) (dryShare * x), (float) (dryShare * y), (float) (wetShare * x), (float) (wetShare * y));

                // The countdown is a member and carries over between calls, so lengths that are
                // not a multiple of 256 leave a part block for the next call to finish.
                if (++countdown == 256)
                {
                    countdown = 0;
                    analyzer->updateBlock();
                    gainHistory.push_back (analyzer->gainDb);
                }
            }
        }

        double noiseValue()
        {
            // A 32-bit xorshift: the same seed gives the same noise in every run, which tests with
            // tight timing need. The state must not be zero, since the generator would then stay
            // at zero. The low 24 bits divided by 2^23, less one, give values from -1 up to just
            // below 1.
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            return (double) (state & 0xFFFFFF) / 8388608.0 - 1.0;
        }

        static constexpr double blockSeconds = 256.0 / 48000.0;

        std::unique_ptr<AutoGainAnalyzer> analyzer;
        std::vector<float> gainHistory;
        uint32_t state = 0x12345678u;
        int countdown = 0;
    };

    TEST_F (AutoGainAnalyzerTest, PreparedConstants)
    {
        // 20 ms and 0.5 s at 48 kHz.
        EXPECT_EQ (analyzer->weightedBlockLength, 960);
        EXPECT_EQ (analyzer->dryHoldLength, 24000);
        // The 40 per second in the exponent is the inverse of a 25 ms time constant.
        EXPECT_FLOAT_EQ (analyzer->appliedGainCoefficient, (float) (1.0 - std::exp (-40.0 / 48000.0)));

        // Stage 1 is the BS.1770 shelf at 48 kHz; stage 2's poles are the BS.1770 high-pass.
        const auto& shelf = analyzer->weightingFilters[AutoGainAnalyzer::inputLeft][0];
        // Reading the two stages from different signals also shows that the coefficients reach
        // more than one channel's filters.
        const auto& highPass = analyzer->weightingFilters[AutoGainAnalyzer::wetRight][1];
        EXPECT_NEAR (shelf.b0, 1.53512485958697, 1e-9);
        EXPECT_NEAR (shelf.b1, -2.69169618940638, 1e-9);
        EXPECT_NEAR (shelf.b2, 1.19839281085285, 1e-9);
        EXPECT_NEAR (shelf.a1, -1.69065929318241, 1e-9);
        EXPECT_NEAR (shelf.a2, 0.73248077421585, 1e-9);
        EXPECT_NEAR (highPass.a1, -1.99004745483398, 1e-8);
        EXPECT_NEAR (highPass.a2, 0.99007225036621, 1e-8);

        AutoGainAnalyzer slow;
        // A rate below 8 kHz is raised to 8 kHz, and the lengths follow the raised rate: 20 ms of
        // 8000 Hz is 160 samples, not the 80 that 4000 Hz would give.
        slow.prepare (4000.0);
        EXPECT_EQ (slow.sampleRate, 8000.0);
        EXPECT_EQ (slow.weightedBlockLength, 160);
    }

    TEST_F (AutoGainAnalyzerTest, AppliedGainSettlesWithTwentyFiveMilliseconds)
    {
        // Without the immediate flag only the target moves; the applied gain stays at 1 until
        // advanceAppliedGain() is called for each sample.
        analyzer->setGainDb (6.0f, false);
        EXPECT_EQ (analyzer->appliedGain, 1.0f);
        const auto target = analyzer->getGainTarget();
        EXPECT_NEAR (target, std::pow (10.0f, 0.3f), 1e-6);

        // 1200 samples are 25 ms, one time constant, so the gain should have covered 63 % of the
        // way from 1 to 1.995 and stand near 1.63.
        for (int i = 0; i < 1200; ++i)
            analyzer->advanceAppliedGain (target);

        EXPECT_NEAR (analyzer->appliedGain, 1.0 + (target - 1.0) * (1.0 - std::exp (-1.0)), 1e-3);

        // An unchanged value without immediate changes nothing; immediate jumps.
        analyzer->outputGain = 0.5f;
        // The 0.5 written to outputGain acts as a marker: had the repeated 6 dB been converted
        // again, it would have been overwritten with 1.995.
        analyzer->setGainDb (6.0f, false);
        EXPECT_EQ (analyzer->outputGain, 0.5f);
        analyzer->setGainDb (6.0f, true);
        EXPECT_EQ (analyzer->appliedGain, analyzer->outputGain);
        // NaN is refused even with the immediate flag, so the last valid value stays in force.
        analyzer->setGainDb (std::numeric_limits<float>::quiet_NaN(), true);
        EXPECT_EQ (analyzer->outputGainDb, 6.0f);
    }

    TEST_F (AutoGainAnalyzerTest, DrySectionsClearOnceTheDryPartIsSilentForHalfASecond)
    {
        analyzer->setActive (true);
        // Dry sound sets the hold to its full 24000 samples and leaves energy in the dry filters'
        // memories.
        feed (4800, 0.3, 0.5, 0.5);
        const auto& dry = analyzer->weightingFilters[AutoGainAnalyzer::dryLeft][0];
        ASSERT_NE (dry.s1, 0.0);

        // One sample short of the hold. The wet-only form has to count it down too, because it is
        // the form in use once the dry part is gone.
        for (int i = 0; i < 23999; ++i)
            analyzer->accumulateWetOnly (0.1f, 0.1f, 0.05f, 0.05f);
        EXPECT_NE (dry.s1, 0.0);   // still decaying

        analyzer->accumulateWetOnly (0.1f, 0.1f, 0.05f, 0.05f);
        EXPECT_EQ (dry.s1, 0.0);
        EXPECT_EQ (analyzer->dryHoldCountdown, 0);

        // The wet-only form equals a zero dry part.
        auto twin = std::make_unique<AutoGainAnalyzer> (*analyzer);
        // The twin is a full copy, so both start from the same filter memories and counts. 3000
        // samples are a little over three weighted blocks of 960, so finished records are compared
        // as well as running sums.
        for (int i = 0; i < 3000; ++i)
        {
            analyzer->accumulateWetOnly (0.2f, -0.1f, 0.05f, 0.07f);
            twin->accumulate (0.2f, -0.1f, 0.0f, 0.0f, 0.05f, 0.07f);
        }
        EXPECT_EQ (analyzer->weightedSums.input, twin->weightedSums.input);
        EXPECT_EQ (analyzer->weightedRecord.wet, twin->weightedRecord.wet);
        EXPECT_EQ (analyzer->plainSums.replaced, twin->plainSums.replaced);
    }

    TEST_F (AutoGainAnalyzerTest, NonFiniteSamplesCountAsSilence)
    {
        // One bad value silences the whole sample across all six signals, which is why the wet sum
        // is zero although its own inputs are 0.5. The sample still counts towards the length. Let
        // through, an infinity would stay in the recursive filters' memories from then on.
        analyzer->accumulate (std::numeric_limits<float>::infinity(), 0.5f, 0.5f, 0.5f, 0.5f, 0.5f);
        EXPECT_EQ (analyzer->plainCount, 1);
        EXPECT_EQ (analyzer->plainSums.input, 0.0);
        EXPECT_EQ (analyzer->plainSums.wet, 0.0);
    }

    TEST_F (AutoGainAnalyzerTest, BlockIntake)
    {
        // No samples: nothing happens.
        analyzer->updateBlock();
        EXPECT_FALSE (analyzer->initialised);
        EXPECT_EQ (analyzer->elapsed, 0.0f);

        // The first block with signal fills both records; the gain waits for 60 ms of signal.
        feed (256, 0.3, 0.0, 0.5);
        EXPECT_TRUE (analyzer->initialised);
        // Exact equality shows that both records are set from the first block instead of being
        // blended up from zero at their different speeds.
        EXPECT_EQ (analyzer->fastRecord.input, analyzer->slowRecord.input);
        EXPECT_GT (analyzer->fastRecord.input, 0.01);

        // A block lasts 5.33 ms, so 60 ms falls between eleven blocks (58.7 ms) and twelve (64
        // ms). The 1e-6 margin absorbs rounding in the summed float time.
        while (analyzer->signalTime < 0.06f - 1e-6f)
        {
            EXPECT_EQ (analyzer->gainDb, 0.0f);
            feed (256, 0.3, 0.0, 0.5);
        }

        feed (256, 0.3, 0.0, 0.5);
        EXPECT_GT (analyzer->gainDb, 0.0f);

        // A silent block leaves the gain alone and lets the activity decay.
        const auto gain = analyzer->gainDb;
        // Written by hand, since nothing fed so far in this test has switched AutoGain on. One
        // silent block then scales it by exp (-5.33 / 150) = 0.965, giving about 0.4825.
        analyzer->activity = 0.5f;
        feed (256, 0.0, 0.0, 0.0);
        EXPECT_EQ (analyzer->gainDb, gain);
        EXPECT_NEAR (analyzer->activity, 0.5 * std::exp (-blockSeconds / 0.15), 1e-6);

        // More than 0.6 s of silence: the next block with signal clears the overshoot.
        analyzer->overshoot = 1.0f;
        // 120 blocks are 0.64 s, just past the 0.6 s limit. The overshoot keeps its value through
        // the silence itself and is dropped only when signal returns.
        feed (256 * 120, 0.0, 0.0, 0.0);
        EXPECT_EQ (analyzer->overshoot, 1.0f);
        feed (256, 0.3, 0.0, 0.5);
        EXPECT_EQ (analyzer->overshoot, 0.0f);
    }

    TEST_F (AutoGainAnalyzerTest, OffItFollowsTheFastEstimate)
    {
        feed (48000 * 4, 0.3, 0.0, 0.5);
        EXPECT_NEAR (analyzer->gainDb, 6.02, 0.05);
        EXPECT_EQ (analyzer->activity, 0.0f);
        EXPECT_FALSE (analyzer->locked);

        // 18 dB/s over a 5.33 ms block allows a rise of 0.096 dB; the small extra term is for
        // float rounding.
        for (size_t i = 1; i < gainHistory.size(); ++i)
            ASSERT_LE (gainHistory[i] - gainHistory[i - 1], 18.0 * blockSeconds + 1e-5) << "block " << i;

        // One time constant (0.35 s) after the gain could move it has covered about 63 %.
        const auto start = (size_t) std::ceil (0.06 / blockSeconds);
        // The start is block 12 and the time constant rounds from 65.6 to 66 blocks, so index 78
        // is read and should be near 3.8 dB. The steepest slope of this curve is 6.02 / 0.35 =
        // 17.2 dB/s, just under the rate limit, so the plain exponential is a fair prediction.
        const auto after = start + (size_t) std::round (0.35 / blockSeconds);
        EXPECT_NEAR (gainHistory[after], 6.02 * (1.0 - std::exp (-1.0)), 0.6);
    }

    TEST_F (AutoGainAnalyzerTest, MixZeroReturnsToZeroDb)
    {
        analyzer->setActive (true);
        analyzer->gainDb = 6.0f;           // left over from earlier material
        feed (256 * 12, 0.3, 1.0, 0.0);    // output = dry = input, no wet part: 64 ms
        EXPECT_EQ (analyzer->activity, 0.0f);
        EXPECT_LT (analyzer->gainDb, 6.0f);

        // From there a 0.25 s time constant, at most 18 dB/s.
        const auto start = analyzer->gainDb;
        auto expected = (double) start;
        // The same per-block rule as the analyser's, in double. The exponential step is 2.11 % of
        // the remaining gain and the rate limit 0.096 dB, so above about 4.55 dB the limit decides
        // and below it the time constant does.
        for (int block = 0; block < 47; ++block)
            expected -= std::min (expected * (1.0 - std::exp (-blockSeconds / 0.25)), 18.0 * blockSeconds);

        feed (256 * 47, 0.3, 1.0, 0.0);
        EXPECT_NEAR (analyzer->gainDb, expected, 0.01);
        // A further second is about four time constants and leaves roughly 2 % of the remaining
        // gain, which brings it inside the 0.05 dB tolerance.
        feed (48000, 0.3, 1.0, 0.0);
        EXPECT_NEAR (analyzer->gainDb, 0.0f, 0.05f);
    }

    TEST_F (AutoGainAnalyzerTest, LocksOnSteadyNoise)
    {
        analyzer->setActive (true);
        auto lockedAt = -1.0f;

        // The negative start value means not locked yet. The bound of 1200 blocks, 6.4 s, ends the
        // loop if no lock comes, and the next check then fails on -1.
        for (int block = 0; block < 1200 && lockedAt < 0.0f; ++block)
        {
            feed (256, 0.3, 0.0, 0.5);
            if (analyzer->locked)
                lockedAt = analyzer->elapsed;
        }

        // The tolerance is less than two blocks, so a change to the lock conditions or their
        // timers will show here.
        EXPECT_NEAR (lockedAt, 3.89f, 0.01f);
        EXPECT_NEAR (analyzer->lockedGainDb, 6.02, 0.1);

        // Locked on steady material the gain stays put.
        feed (48000 * 5, 0.3, 0.0, 0.5);
        EXPECT_TRUE (analyzer->locked);
        EXPECT_NEAR (analyzer->gainDb, 6.02, 0.1);
        EXPECT_EQ (analyzer->lockDirection, 0);
        EXPECT_NEAR (analyzer->getGainTarget(), std::pow (10.0f, analyzer->gainDb / 20.0f), 1e-5);

        // A parameter change unlocks and restarts the timers; the K-weighted history survives.
        analyzer->noteParameterChange (0.1f, 0.0f, false, false);
        EXPECT_FALSE (analyzer->locked);
        EXPECT_EQ (analyzer->elapsed, 0.0f);
        // Nearly 9 s of sound span over 400 weighted blocks of 20 ms, so 150 is a full, bounded
        // history, and the parameter change has not emptied it.
        EXPECT_EQ (analyzer->weightedHistoryCount, 150u);
        EXPECT_GT (analyzer->changeDepthA, 0.12f);
    }

    TEST_F (AutoGainAnalyzerTest, TooLoudOutputFillsTheOvershootGuard)
    {
        analyzer->setActive (true);
        analyzer->gainDb = 20.0f;   // far too loud for a wet part 6 dB below the input
        // The gain starts some 14 dB above the 6.02 dB that would match. 160 ms is enough for the
        // guard to fill and the gain to begin falling; the second that follows must bring the gain
        // home and empty the guard completely.
        feed (256 * 30, 0.3, 0.0, 0.5);
        EXPECT_GT (analyzer->overshoot, 0.0f);
        EXPECT_LT (analyzer->gainDb, 20.0f);

        feed (48000, 0.3, 0.0, 0.5);
        EXPECT_NEAR (analyzer->gainDb, 6.02, 0.3);
        EXPECT_EQ (analyzer->overshoot, 0.0f);
    }

    TEST_F (AutoGainAnalyzerTest, ParameterChangeState)
    {
        analyzer->setActive (true);
        feed (48000, 0.3, 0.0, 0.5);

        // The arguments are the size of the change, the threshold shift in dB, whether it was a
        // jump, and whether only the range moved. The three calls in this test build on each
        // other's state, and no samples are fed between them, so nothing decays along the way.
        analyzer->noteParameterChange (0.0f, 12.0f, true, false);
        EXPECT_NEAR (analyzer->thresholdShiftDb, 12.0f, 1e-6);
        EXPECT_NEAR (analyzer->changeDepthB, smoothStep (9.0f / 21.0f), 1e-6);
        EXPECT_NEAR (analyzer->changeAmount, 0.2f, 1e-6);   // a jump counts as at least 0.2
        EXPECT_NEAR (analyzer->changeDepthA, 1.0f, 1e-6);
        // The weight equals the full depth only because no time has passed since the change.
        EXPECT_EQ (analyzer->changeWeightA(), analyzer->changeDepthA);   // te = 0

        analyzer->noteParameterChange (0.0f, 0.0f, false, true);   // only the range moved
        EXPECT_NEAR (analyzer->changeAmount, 0.2f, 1e-6);          // decayed 0.2 + 0.005, capped
        EXPECT_NEAR (analyzer->thresholdShiftDb, 12.0f, 1e-6);     // no time has passed

        // Unlike the range-only call before it, a call with no size, jump or range flag does not
        // keep the earlier amount but sets it to zero.
        analyzer->noteParameterChange (0.0f, 0.0f, false, false);
        EXPECT_EQ (analyzer->changeAmount, 0.0f);
        EXPECT_EQ (analyzer->earlyWeight, 1.0f);
    }

    // The comparison is exact, so both paths must do the same arithmetic in the same order;
    // regrouping a sum for speed would already fail it. NaN never equals NaN, so a NaN that
    // reached both sides fails as well.
    void expectSameRecord (const EnergyRecord& a, const EnergyRecord& b, const char* name, const std::string& what)
    {
        EXPECT_EQ (a.input, b.input) << name << ", " << what;
        EXPECT_EQ (a.dry, b.dry) << name << ", " << what;
        EXPECT_EQ (a.wet, b.wet) << name << ", " << what;
        EXPECT_EQ (a.cross, b.cross) << name << ", " << what;
        EXPECT_EQ (a.replaced, b.replaced) << name << ", " << what;
    }

    // Call this before updateBlock(), while the running sums still hold what was just fed. Counts
    // and holds are compared too, because a slip there might change the sums only many samples
    // later.
    void expectSameIntake (const AutoGainAnalyzer& a, const AutoGainAnalyzer& b, const std::string& what)
    {
        expectSameRecord (a.plainSums, b.plainSums, "plain sums", what);
        expectSameRecord (a.weightedSums, b.weightedSums, "weighted sums", what);
        expectSameRecord (a.weightedRecord, b.weightedRecord, "weighted record", what);
        expectSameRecord (a.weightedHistorySum, b.weightedHistorySum, "weighted history", what);
        expectSameRecord (a.weightedLongTerm, b.weightedLongTerm, "weighted long term", what);
        EXPECT_EQ (a.plainCount, b.plainCount) << what;
        EXPECT_EQ (a.weightedCount, b.weightedCount) << what;
        EXPECT_EQ (a.weightedHistoryCount, b.weightedHistoryCount) << what;
        EXPECT_EQ (a.dryHoldCountdown, b.dryHoldCountdown) << what;
        EXPECT_EQ (a.weightedInitialised, b.weightedInitialised) << what;

        // The filter memories of all six signals and both stages: a difference here would
        // otherwise surface only in later sums.
        for (int signal = 0; signal < 6; ++signal)
            for (int section = 0; section < 2; ++section)
            {
                EXPECT_EQ (a.weightingFilters[signal][section].s1, b.weightingFilters[signal][section].s1) << what << ", signal " << signal;
                EXPECT_EQ (a.weightingFilters[signal][section].s2, b.weightingFilters[signal][section].s2) << what << ", signal " << signal;
            }
    }

    TEST_F (AutoGainAnalyzerTest, BlockIntakeEqualsTheSampleBySampleIntake)
    {
        // Stretches of the output stage's lengths across the 20 ms weighted blocks: sound,
        // a dry part falling silent past its 0.5 s hold, non-finite samples, AutoGain off.
        struct Stretch
        {
            int length;
            float dryShare;
            bool active;
            bool nonFinite;
        };

        // After the sounding stretches the hold stands at 24000. The 2000 silent samples leave
        // 22000, and the 23000 after them end it in mid-stretch, so both checks on the countdown
        // below depend on these lengths and their order.
        const Stretch stretches[] = {
            { 256, 0.4f, true, false }, { 37, 0.4f, true, false }, { 219, 0.4f, true, true }, { 2000, 0.0f, true, false },
            { 23000, 0.0f, true, false }, { 1000, 0.0f, true, false }, { 256, 0.3f, false, false }, { 300, 0.2f, true, false },
        };

        for (const auto wetOnly : { false, true })
        {
            auto blocks = std::make_unique<AutoGainAnalyzer>();
            blocks->prepare (48000.0);
            auto samples = std::make_unique<AutoGainAnalyzer> (*blocks);
            auto counter = 0;

            for (const auto& stretch : stretches)
            {
                blocks->setActive (stretch.active);
                samples->setActive (stretch.active);
                const auto n = (size_t) stretch.length;
                std::vector<float> inL (n), inR (n), dryL (n), dryR (n), wetL (n), wetR (n);

                for (size_t i = 0; i < n; ++i)
                {
                    inL[i] = (float) (0.3 * noiseValue());
                    inR[i] = (float) (0.3 * noiseValue());
                    dryL[i] = stretch.dryShare * inL[i];
                    dryR[i] = stretch.dryShare * inR[i];
                    wetL[i] = (float) (0.5 * noiseValue());
                    wetR[i] = (float) (0.5 * noiseValue());
                }

                if (stretch.nonFinite)
                {
                    // These positions need a stretch longer than 100 samples, so keep that in mind
                    // when moving the non-finite flag in the table.
                    inR[3] = std::numeric_limits<float>::infinity();
                    wetL[100] = std::numeric_limits<float>::quiet_NaN();
                }

                if (wetOnly)
                    blocks->accumulateWetOnlyBlock (inL.data(), inR.data(), wetL.data(), wetR.data(), (int) n);
                else
                    blocks->accumulateBlock (inL.data(), inR.data(), dryL.data(), dryR.data(), wetL.data(), wetR.data(), (int) n);

                for (size_t i = 0; i < n; ++i)
                {
                    if (wetOnly)
                        samples->accumulateWetOnly (inL[i], inR[i], wetL[i], wetR[i]);
                    else
                        samples->accumulate (inL[i], inR[i], dryL[i], dryR[i], wetL[i], wetR[i]);
                }

                const auto what = std::string (wetOnly ? "wet only" : "general") + ", stretch " + std::to_string (counter);
                expectSameIntake (*blocks, *samples, what);

                // The general form's dry hold runs through the silent stretches and ends.
                if (! wetOnly && counter == 3)
                {
                    // Checked in the general form only: in the wet-only pass no dry sound ever
                    // arrives to start a hold.
                    EXPECT_GT (blocks->dryHoldCountdown, 0);
                }

                // The test also advances the counter, so it has to come after the other uses of it
                // and run for each stretch.
                if (counter++ == 5)
                {
                    EXPECT_EQ (blocks->dryHoldCountdown, 0) << what;
                }

                // Both analysers are updated after the comparison, so the next stretch starts from
                // a state that has been through the gain logic too.
                blocks->updateBlock();
                samples->updateBlock();
                EXPECT_EQ (blocks->gainDb, samples->gainDb) << what;
            }
        }
    }

    TEST_F (AutoGainAnalyzerTest, BlockIntakeSwitchingFormsEqualsTheSampleBySampleIntake)
    {
        // The output stage switches to the wet-only form while a dry hold still runs (mix
        // raised to 100 %): the hold ends inside a wet-only call, between 20 ms updates and
        // on one; calls of the lengths a host gives, on and off, non-finite samples.
        // The update runs after every second call, so sums of both forms meet in one record.
        struct Call
        {
            int length;
            bool wetOnly, active, nonFinite;
            float dryShare;
        };

        // The 512 dry samples of the eighth call set the hold to 24000; 23500 wet-only samples
        // leave 500, so it ends inside the next call of 512, with one bad sample before that point
        // (256) and one after it (511). Later 960 wet-only samples and then 24000 more end another
        // hold in mid-call. As 24000 is 25 blocks of 960, a hold ends at the same place within a
        // weighted block as its last dry sample.
        const Call calls[] = {
            { 512, false, true, false, 0.25f }, { 1, true, true, false, 0.0f }, { 7, true, true, false, 0.0f },
            { 31, true, true, true, 0.0f }, { 32, true, true, false, 0.0f }, { 33, true, true, false, 0.0f },
            { 100, true, true, false, 0.0f }, { 512, false, true, false, 0.25f }, { 23500, true, true, false, 0.0f },
            { 512, true, true, true, 0.0f }, { 100, false, false, false, 0.25f }, { 33, true, false, true, 0.0f },
            { 960, false, true, false, 0.25f }, { 959, true, true, false, 0.0f }, { 1, true, true, false, 0.0f },
            { 24000, true, true, false, 0.0f }, { 7, false, true, false, 0.0f }, { 100, true, true, false, 0.0f },
            { 300, false, true, false, 0.0f }, { 33, true, true, false, 0.0f }, { 7, false, true, false, 0.25f },
        };

        for (const auto withAvx2 : { true, false })
        {
            // The pointer keeps the override alive until the end of the pass, so it covers
            // prepare() and everything after it. The other pass leaves the detected CPU features
            // alone; it does not force AVX2 on.
            std::unique_ptr<ScopedCpuFeaturesOverride> baseline;
            if (! withAvx2)
                baseline = std::make_unique<ScopedCpuFeaturesOverride> (CpuFeatures {});

            auto blocks = std::make_unique<AutoGainAnalyzer>();
            blocks->prepare (48000.0);
            auto samples = std::make_unique<AutoGainAnalyzer> (*blocks);
            auto index = 0;
            auto holdEndedInsideWetOnly = false;

            for (const auto& call : calls)
            {
                blocks->setActive (call.active);
                samples->setActive (call.active);
                const auto n = (size_t) call.length;
                std::vector<float> inL (n), inR (n), dryL (n), dryR (n), wetL (n), wetR (n);

                for (size_t i = 0; i < n; ++i)
                {
                    inL[i] = (float) (0.3 * noiseValue());
                    inR[i] = (float) (0.3 * noiseValue());
                    dryL[i] = call.dryShare * inL[i];
                    dryR[i] = call.dryShare * inR[i];
                    wetL[i] = (float) (0.5 * noiseValue());
                    wetR[i] = (float) (0.5 * noiseValue());
                }

                if (call.nonFinite)
                {
                    inL[n / 2] = -std::numeric_limits<float>::infinity();
                    wetR[n - 1] = std::numeric_limits<float>::quiet_NaN();
                }

                // Has to be read before the intake, which counts it down.
                const auto holdBefore = blocks->dryHoldCountdown;

                if (call.wetOnly)
                    blocks->accumulateWetOnlyBlock (inL.data(), inR.data(), wetL.data(), wetR.data(), (int) n);
                else
                    blocks->accumulateBlock (inL.data(), inR.data(), dryL.data(), dryR.data(), wetL.data(), wetR.data(), (int) n);

                for (size_t i = 0; i < n; ++i)
                {
                    if (call.wetOnly)
                        samples->accumulateWetOnly (inL[i], inR[i], wetL[i], wetR[i]);
                    else
                        samples->accumulate (inL[i], inR[i], dryL[i], dryR[i], wetL[i], wetR[i]);
                }

                holdEndedInsideWetOnly |= call.wetOnly && holdBefore > 0 && blocks->dryHoldCountdown == 0;
                const auto what = std::string (withAvx2 ? "" : "without AVX2, ") + "call " + std::to_string (index);
                expectSameIntake (*blocks, *samples, what);

                // Updates follow the calls with an odd index, so the first pair joins a general
                // and a wet-only call in one record. The last of the 21 calls gets no update and
                // is checked by its intake alone.
                if (index++ % 2 == 1)
                {
                    blocks->updateBlock();
                    samples->updateBlock();
                    EXPECT_EQ (blocks->gainDb, samples->gainDb) << what;
                }
            }

            // Guards the table itself: if its lengths are edited so that no hold ends inside a
            // wet-only call, the test fails instead of quietly losing that case.
            EXPECT_TRUE (holdEndedInsideWetOnly);
        }
    }

    TEST_F (AutoGainAnalyzerTest, BlockIntakeFindsEveryNonFiniteSample)
    {
        // The block forms look for non-finite samples over the whole stretch first: one
        // odd sample in any signal, at the start, inside the vector part or in the tail,
        // must still silence that sample as the per-sample intake does; the largest
        // finite value and a subnormal one are not odd. Both forms, with and without AVX2.
        const float odd[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::max(),
                              std::numeric_limits<float>::denorm_min() };
        // An AVX register holds eight floats, so 1 and 7 never fill one, 32 and 512 divide evenly,
        // and 31, 33 and 100 leave a remainder.
        const int lengths[] = { 1, 7, 31, 32, 33, 100, 512 };

        for (const auto withAvx2 : { true, false })
        {
            std::unique_ptr<ScopedCpuFeaturesOverride> baseline;
            if (! withAvx2)
                baseline = std::make_unique<ScopedCpuFeaturesOverride> (CpuFeatures {});

            for (const auto wetOnly : { true, false })
            {
                auto blocks = std::make_unique<AutoGainAnalyzer>();
                blocks->prepare (48000.0);
                blocks->setActive (true);
                auto samples = std::make_unique<AutoGainAnalyzer> (*blocks);
                auto index = 0;

                for (const auto n : lengths)
                {
                    for (const auto value : odd)
                    {
                        // The index runs from 0 to 34 in each form while the odd values repeat
                        // every five. Five shares no factor with 4 or 6, so every signal meets
                        // every odd value, after 20 or 30 steps.
                        const auto signal = index % (wetOnly ? 4 : 6);
                        const auto position = std::vector<int> { 0, n / 2, n - 1 }[(size_t) (index % 3)];
                        std::vector<std::vector<float>> x (6, std::vector<float> ((size_t) n));

                        for (auto& channel : x)
                            for (auto& v : channel)
                                v = (float) (0.3 * noiseValue());

                        // Signals in the order inL, inR, wetL, wetR, dryL, dryR.
                        x[(size_t) signal][(size_t) position] = value;

                        if (wetOnly)
                            blocks->accumulateWetOnlyBlock (x[0].data(), x[1].data(), x[2].data(), x[3].data(), n);
                        else
                            blocks->accumulateBlock (x[0].data(), x[1].data(), x[4].data(), x[5].data(), x[2].data(), x[3].data(), n);

                        // The pair is not recreated between lengths, so sums and filter memories
                        // carry over and a mismatch can also show in later comparisons. Look at
                        // the first failure reported.
                        for (size_t i = 0; i < (size_t) n; ++i)
                        {
                            if (wetOnly)
                                samples->accumulateWetOnly (x[0][i], x[1][i], x[2][i], x[3][i]);
                            else
                                samples->accumulate (x[0][i], x[1][i], x[4][i], x[5][i], x[2][i], x[3][i]);
                        }

                        // std::to_string writes six decimals, so the subnormal value appears in a
                        // message as 0.000000.
                        const auto what = std::string (withAvx2 ? "" : "without AVX2, ") + (wetOnly ? "wet only" : "general")
                                        + ", length " + std::to_string (n) + ", signal " + std::to_string (signal) + ", sample "
                                        + std::to_string (position) + ", value " + std::to_string (value);
                        expectSameIntake (*blocks, *samples, what);
                        ++index;
                    }

                    blocks->updateBlock();
                    samples->updateBlock();
                    EXPECT_EQ (blocks->gainDb, samples->gainDb);
                }
            }
        }
    }

    TEST_F (AutoGainAnalyzerTest, AudioPathAllocatesNothing)
    {
        analyzer->setActive (true);
        // Made before the counter starts, so the vector's own allocation is not counted.
        const std::vector<float> block (256, 0.1f);
        ScopedAllocationCounter counter;
        // 5 s of sound add 937 entries to the gain history, well within the room reserved in
        // SetUp(), so any allocation counted here comes from the analyser.
        feed (48000 * 5, 0.3, 0.2, 0.5);
        for (int i = 0; i < 512; ++i)
            analyzer->accumulateWetOnly (0.1f, 0.1f, 0.05f, 0.05f);
        analyzer->accumulateBlock (block.data(), block.data(), block.data(), block.data(), block.data(), block.data(), 256);
        analyzer->accumulateWetOnlyBlock (block.data(), block.data(), block.data(), block.data(), 256);
        analyzer->noteParameterChange (0.3f, 3.0f, false, false);
        analyzer->updateBlock();
        EXPECT_EQ (counter.count(), 0u);
    }
}
