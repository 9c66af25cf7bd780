/*
 * Checks a two-chain all-pass filter whose paired outputs, taken as real and imaginary part, give
 * the envelope of a signal. Instances are designed, then reset, then fed seeded noise or sines,
 * and compared with a plain re-implementation, a second instance or numeric limits. Much of the
 * checking is exact equality between paths that must round alike: single samples against stereo
 * pairs and blocks, under detected and baseline CPU features. The features in force decide the
 * path, so a test that forces one sets a scoped override before it prepares its instances.
 */
#include "dsp/dynamics/QuadratureAllpass.h"
#include "dsp/oversampling/CpuFeatures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
    constexpr double pi = 3.141592653589793;

    // The same length and seed give the same samples within one build, so a failing sample index
    // can be reproduced. Values lie in [-1, 1).
    std::vector<double> noise (int n, unsigned seed)
    {
        std::mt19937 random (seed);
        std::uniform_real_distribution<double> sample (-1.0, 1.0);
        std::vector<double> v ((size_t) n);
        for (auto& x : v)
            x = sample (random);
        return v;
    }

    // The reset picks the plain or the fused form from the CPU features in force at that moment,
    // so an override has to exist before this call. It leaves design index 2 active, with 12
    // sections per chain.
    QuadratureAllpass preparedAllpass (double sampleRate)
    {
        QuadratureAllpass q;
        q.design (sampleRate);
        q.reset();
        return q;
    }

    /** The recurrence written out with plain doubles, from the active coefficients. */
    struct NaiveAllpass
    {
        // Copies the coefficients of the design that is active now, so q must be fully set up
        // first; a later design change in q is not followed. The arrays below hold 16 sections,
        // which count must not exceed.
        explicit NaiveAllpass (const QuadratureAllpass& q)
            : count (q.getSectionCount())
        {
            for (int k = 0; k < count; ++k)
            {
                cA[k] = q.getCoefficientA (k);
                cB[k] = q.getCoefficientB (k);
            }
        }

        QuadratureAllpass::Output process (double x)
        {
            auto a = x, b = x;

            for (int k = 0; k < count; ++k)
            {
                // State is kept per parity, so even and odd samples use separate memories and each
                // section's delay is two samples. With a coefficient of 0.5, an impulse of 1 gives
                // 0.5 and stores 0.25 - 1 = -0.75; that comes out two samples later, and -0.375
                // two samples after that.
                auto& sA = stateA[parity][k];
                const auto yA = cA[k] * a + sA;
                // The new state needs the section's input, so a may take the output for the next
                // section only after this line.
                sA = cA[k] * yA - a;
                a = yA;

                auto& sB = stateB[parity][k];
                const auto yB = cB[k] * b + sB;
                sB = cB[k] * yB - b;
                b = yB;
            }

            // The real part is chain A's result from the previous sample, the imaginary part chain
            // B's from this one. The pair must be built before delayed is replaced, or the
            // one-sample offset between the chains is lost.
            const QuadratureAllpass::Output out { delayed, b };
            delayed = a;
            parity ^= 1;
            return out;
        }

        int count;
        double cA[16] {}, cB[16] {};
        double stateA[2][16] {}, stateB[2][16] {};
        double delayed = 0.0;
        int parity = 0;
    };

    // The stereo and block tests compare this with the filter's own envelopes by exact equality,
    // so rewriting it, for example with std::hypot, could fail them through last-bit rounding.
    double magnitude (const QuadratureAllpass::Output& o) { return std::sqrt (o.re * o.re + o.im * o.im); }

    //==============================================================================
    TEST (QuadratureAllpass, TransitionFollowsTheRate)
    {
        EXPECT_DOUBLE_EQ (QuadratureAllpass::transitionFor (48000.0), 39.54 / 48000.0);
        EXPECT_NEAR (QuadratureAllpass::transitionFor (48000.0), 0.000824, 1.0e-6);
        // 39.54 / 8000 = 0.0049425 is the widest transition: lower rates, and 0 with its division
        // by zero, give the same value. At the other end 39.54 / 1e20 would be about 4e-19, and
        // the result is held at 1e-14.
        EXPECT_DOUBLE_EQ (QuadratureAllpass::transitionFor (8000.0), 0.0049425);
        EXPECT_DOUBLE_EQ (QuadratureAllpass::transitionFor (4000.0), 0.0049425);
        EXPECT_DOUBLE_EQ (QuadratureAllpass::transitionFor (0.0), 0.0049425);
        EXPECT_DOUBLE_EQ (QuadratureAllpass::transitionFor (1.0e20), 1.0e-14);
    }

    TEST (QuadratureAllpass, DesignsFillTwelveSectionsPerChainInsideTheUnitCircle)
    {
        for (const auto rate : { 8000.0, 44100.0, 48000.0, 192000.0 })
        {
            QuadratureAllpass q;
            q.design (rate);

            for (int d = 0; d < 4; ++d)
            {
                const auto& design = q.getDesign (d);
                // Fatal on purpose: the loop below reads 12 entries, which mean nothing if the
                // count is different.
                ASSERT_EQ (design.sectionCount, 12);

                for (int k = 0; k < 12; ++k)
                {
                    // A section with coefficient c feeds its output back over two samples, so its
                    // poles have magnitude sqrt (|c|); staying strictly between -1 and 1 keeps it
                    // stable.
                    EXPECT_GT (design.chainA[k], -1.0);
                    EXPECT_LT (design.chainA[k], 1.0);
                    EXPECT_GT (design.chainB[k], -1.0);
                    EXPECT_LT (design.chainB[k], 1.0);
                    // The four main designs share chain A's coefficients at a given rate; other
                    // tests compare instances on different indices and count on matching designs.
                    EXPECT_EQ (design.chainA[k], q.getDesign (0).chainA[k]);
                }

                // The entry just past the last section in use stays zero.
                EXPECT_EQ (design.chainA[12], 0.0);
            }
        }
    }

    TEST (QuadratureAllpass, ChainBTakesTheEvenCoefficients)
    {
        QuadratureAllpass::DesignRecord full, single;
        // 24 coefficients are dealt out to two chains, 12 each.
        designPolyphaseHalfband (24, 0.001, full);

        // The coefficients of an elliptic half-band design rise with their index, so the
        // interleaving shows which chain received which: B gets 0, 2, 4 .., A 1, 3, 5 ...
        for (int k = 0; k + 1 < 12; ++k)
        {
            // Together the two checks prove B0 < A0 < B1 < A1 and so on. The loop ends at k = 10
            // because chainB[k + 1] would leave the 12 filled entries at k = 11.
            EXPECT_LT (full.chainB[k], full.chainA[k]) << k;
            EXPECT_LT (full.chainA[k], full.chainB[k + 1]) << k;
        }

        // The smallest split: two coefficients put one section in each chain and leave the second
        // entry of B at zero.
        designPolyphaseHalfband (2, 0.001, single);
        EXPECT_NE (single.chainB[0], 0.0);
        EXPECT_NE (single.chainA[0], 0.0);
        EXPECT_EQ (single.chainB[1], 0.0);
    }

    TEST (QuadratureAllpass, ArithmeticGeometricMean)
    {
        EXPECT_DOUBLE_EQ (arithmeticGeometricMean (1.0), 1.0);
        // AGM (1, sqrt 2) = 1.19814023473559220744 (Gauss's constant relation).
        EXPECT_NEAR (arithmeticGeometricMean (std::sqrt (2.0)), 1.1981402347355922, 1.0e-15);
        // The mean is taken between 1 and the argument, which may lie below 1. From (1, 0.5) the
        // steps are (0.75, 0.707107), then (0.728553, 0.728238), whose average is already
        // 0.7283955.
        EXPECT_NEAR (arithmeticGeometricMean (0.5), 0.7283955155234534, 1.0e-15);
    }

    //==============================================================================
    TEST (QuadratureAllpass, PlainFormIsTheRecurrence)
    {
        auto q = preparedAllpass (48000.0);
        // Built after the design and reset, since it copies the active coefficients. Both then
        // start from zero state, and the exact comparison relies on both doing the same operations
        // in the same order.
        NaiveAllpass reference (q);

        for (const auto x : noise (3000, 3))
        {
            const auto a = q.processPlain (x);
            const auto b = reference.process (x);
            ASSERT_EQ (a.re, b.re);
            ASSERT_EQ (a.im, b.im);
        }
    }

    TEST (QuadratureAllpass, ResetTakesTheFusedFormFromTheFeatures)
    {
        {
            // Default features stand for a processor without extensions. The override ends with
            // this block, so the instance prepared further down sees the real processor again.
            ScopedCpuFeaturesOverride baseline { CpuFeatures {} };
            auto q = preparedAllpass (48000.0);
            EXPECT_FALSE (q.isUsingFma());
            EXPECT_EQ (q.getActiveIndex(), 2);
            EXPECT_EQ (q.getSectionCount(), 12);
        }

        auto q = preparedAllpass (48000.0);
        // Compared with the detected flag instead of a fixed value, so the test holds on machines
        // with and without FMA.
        EXPECT_EQ (q.isUsingFma(), getDetectedCpuFeatures().hasAvx2Fma);
    }

    TEST (QuadratureAllpass, FusedFormAgreesWithThePlainForm)
    {
        // processFused is called directly below, bypassing the choice made at reset, so the
        // processor itself must support it.
        if (! getDetectedCpuFeatures().hasAvx2Fma)
            GTEST_SKIP() << "no FMA on this processor";

        auto fused = preparedAllpass (48000.0);
        auto plain = preparedAllpass (48000.0);
        auto worst = 0.0;

        for (const auto x : noise (48000, 4))
        {
            const auto a = fused.processFused (x);
            const auto b = plain.processPlain (x);
            worst = std::max ({ worst, std::abs (a.re - b.re), std::abs (a.im - b.im) });
        }

        // Rounding differences only: the all-pass sections do not amplify them.
        EXPECT_LT (worst, 1.0e-12);
        // Some difference must appear over 48000 samples. A result of exactly 0 would mean that
        // both calls ran the same arithmetic and the comparison proved nothing.
        EXPECT_GT (worst, 0.0);
    }

    //==============================================================================
    struct EnvelopeCase
    {
        // Frequency of a sine of amplitude 1, with the lowest and highest envelope allowed once
        // the filter has settled.
        double frequency;
        double low, high;
    };

    class QuadratureEnvelope : public ::testing::TestWithParam<EnvelopeCase> {};

    // GoogleTest finds this by argument-dependent lookup and uses it to print the parameter, so it
    // must stay in the same namespace as EnvelopeCase.
    void PrintTo (const EnvelopeCase& c, std::ostream* os)
    {
        *os << c.frequency << " Hz {magnitude within " << c.low << " .. " << c.high << "}";
    }

    // For a settled sine the two outputs are close to a quarter period apart, so their magnitude
    // is near sqrt (sin^2 + cos^2) = 1 at every sample instead of following the wave.
    TEST_P (QuadratureEnvelope, SettledSineReadsItsAmplitude)
    {
        const auto c = GetParam();
        const double rate = 48000.0;

        for (const bool forceScalar : { false, true })
        {
            CpuFeatures none;
            const auto features = forceScalar ? none : getDetectedCpuFeatures();
            // Must precede preparedAllpass, whose reset reads the features, and stays in force
            // while the samples run.
            ScopedCpuFeaturesOverride use { features };

            auto q = preparedAllpass (rate);
            // Starting values outside the expected range, so the first measured sample replaces
            // both.
            auto lowest = 10.0, highest = 0.0;
            const auto settle = (int) rate, measure = (int) rate;

            for (int i = 0; i < settle + measure; ++i)
            {
                const auto m = magnitude (q.process (std::sin (2.0 * pi * c.frequency * i / rate)));

                // The first second advances the filter but is not measured, because the start-up
                // transient would exceed the limits.
                if (i >= settle)
                {
                    lowest = std::min (lowest, m);
                    highest = std::max (highest, m);
                }
            }

            EXPECT_GE (lowest, c.low) << c.frequency << " Hz" << (forceScalar ? " scalar" : "");
            EXPECT_LE (highest, c.high) << c.frequency << " Hz" << (forceScalar ? " scalar" : "");
        }
    }

    // The limits widen towards the low end of the band: 0.0003 either way at 1 kHz, but 0.993 to
    // 1.011 at 20 Hz. The frequency cut to an integer names each case, as in 1000Hz, so two cases
    // must not share the same whole number.
    INSTANTIATE_TEST_SUITE_P (At48k, QuadratureEnvelope,
                              ::testing::Values (EnvelopeCase { 1000.0, 0.9997, 1.0003 },
                                                 EnvelopeCase { 40.0, 0.994, 1.006 },
                                                 EnvelopeCase { 20.0, 0.993, 1.011 },
                                                 EnvelopeCase { 10000.0, 0.9997, 1.0003 }),
                              [] (const ::testing::TestParamInfo<EnvelopeCase>& c) { return std::to_string ((int) c.param.frequency) + "Hz"; });

    //==============================================================================
    TEST (QuadratureAllpass, SelectingTheActiveDesignKeepsTheState)
    {
        auto q = preparedAllpass (48000.0);
        auto twin = preparedAllpass (48000.0);

        for (const auto x : noise (100, 5))
        {
            q.process (x);
            twin.process (x);
        }

        q.selectDesign (2);
        q.selectDesign (7);   // clamped to 3: a different index clears the state
        twin.clearState();

        ASSERT_EQ (q.getActiveIndex(), 3);
        // The twin is still on index 2 while q is on 3, so the comparison does not depend on the
        // index itself.
        EXPECT_TRUE (q.hasSameDesignAndState (twin));

        for (const auto x : noise (50, 6))
        {
            q.process (x);
            twin.process (x);
        }

        // Index 3 is already active, so the state built up by the 50 samples has to survive; a
        // clear here would make q differ from the twin.
        q.selectDesign (3);
        EXPECT_TRUE (q.hasSameDesignAndState (twin));
    }

    TEST (QuadratureAllpass, LowOrderDesignSwitchesAndClears)
    {
        auto q = preparedAllpass (48000.0);
        // Fills low-order record 0 with 12 coefficients, which makes 6 sections per chain. The
        // main design stays in use until setLowOrderDesign is called.
        q.designLowOrder (0, 48000.0, 12);
        q.selectDesign (1);

        for (const auto x : noise (100, 7))
            q.process (x);

        // The argument counts from 1, as 0 means the main design: 1 selects record 0.
        q.setLowOrderDesign (1);
        EXPECT_EQ (q.getSectionCount(), 6);
        EXPECT_EQ (q.getActiveIndex(), 1);
        EXPECT_EQ (q.getCoefficientB (0), q.getLowOrderDesignRecord (0).chainB[0]);

        // The copy has the same design and is then cleared, so equality means that the switch
        // itself wiped the state left by the 100 noise samples.
        QuadratureAllpass cleared = q;
        cleared.clearState();
        EXPECT_TRUE (q.hasSameDesignAndState (cleared));

        // Selecting another main index while the low-order design is set keeps using it.
        q.selectDesign (2);
        EXPECT_EQ (q.getSectionCount(), 6);

        // Back on the main design, the index chosen in the meantime takes effect: 2, not the 1
        // that was active before the switch.
        q.setLowOrderDesign (0);
        EXPECT_EQ (q.getSectionCount(), 12);
        EXPECT_EQ (q.getActiveIndex(), 2);
        EXPECT_EQ (q.getCoefficientA (11), q.getDesign (2).chainA[11]);
    }

    // With 12 coefficients instead of 24 the envelope at 1 kHz may stray by 5 percent, against
    // 0.03 percent for the main design. The first 48000 samples again only settle the filter.
    TEST (QuadratureAllpass, LowOrderEnvelopeIsLooserButClose)
    {
        auto q = preparedAllpass (48000.0);
        q.designLowOrder (0, 48000.0, 12);
        q.setLowOrderDesign (1);

        auto lowest = 10.0, highest = 0.0;
        for (int i = 0; i < 96000; ++i)
        {
            const auto m = magnitude (q.process (std::sin (2.0 * pi * 1000.0 * i / 48000.0)));
            if (i >= 48000)
            {
                lowest = std::min (lowest, m);
                highest = std::max (highest, m);
            }
        }

        EXPECT_GT (lowest, 0.95);
        EXPECT_LT (highest, 1.05);
    }

    //==============================================================================
    class StereoEnvelope : public ::testing::TestWithParam<bool> {};

    // A parameter of true forces the scalar path, false takes the detected one. Without AVX2 the
    // detected run is skipped.
    TEST_P (StereoEnvelope, MatchesTwoSeparateInstances)
    {
        const auto forceScalar = GetParam();

        if (! forceScalar && ! getDetectedCpuFeatures().hasAvx2)
            GTEST_SKIP() << "no AVX2 on this processor";

        ScopedCpuFeaturesOverride use { forceScalar ? CpuFeatures {} : getDetectedCpuFeatures() };

        for (const bool lowOrder : { false, true })
        {
            auto left = preparedAllpass (44100.0), right = preparedAllpass (44100.0);
            auto refLeft = preparedAllpass (44100.0), refRight = preparedAllpass (44100.0);

            // All four instances need the same low-order design, or the references would no longer
            // describe the pair.
            if (lowOrder)
                for (auto* q : { &left, &right, &refLeft, &refRight })
                {
                    q->designLowOrder (0, 44100.0, 12);
                    q->setLowOrderDesign (1);
                }

            const auto a = noise (2000, 8), b = noise (2000, 9);

            for (size_t i = 0; i < a.size(); ++i)
            {
                // One call advances both instances, left with a and right with b. The references
                // advance alone, so a state mix-up between the sides shows at a later sample.
                const auto pair = left.processStereoEnvelope (right, a[i], b[i]);
                ASSERT_EQ (pair.first, magnitude (refLeft.process (a[i]))) << i;
                ASSERT_EQ (pair.second, magnitude (refRight.process (b[i]))) << i;
            }
        }
    }

    INSTANTIATE_TEST_SUITE_P (Paths, StereoEnvelope, ::testing::Bool(),
                              [] (const ::testing::TestParamInfo<bool>& c) { return c.param ? std::string ("ScalarForced") : std::string ("Detected"); });

    TEST (QuadratureAllpass, StereoEnvelopeWithDifferentParitiesRunsEachAlone)
    {
        auto left = preparedAllpass (48000.0), right = preparedAllpass (48000.0);
        auto refLeft = preparedAllpass (48000.0), refRight = preparedAllpass (48000.0);
        // One extra sample puts right on parity 1 while left is on 0, so the two cannot share one
        // state row per step. The reference gets the same sample to stay aligned.
        right.process (0.3);
        refRight.process (0.3);

        for (const auto x : noise (200, 10))
        {
            const auto pair = left.processStereoEnvelope (right, x, -x);
            ASSERT_EQ (pair.first, magnitude (refLeft.process (x)));
            ASSERT_EQ (pair.second, magnitude (refRight.process (-x)));
        }
    }

    //==============================================================================
    class EnvelopeBlocks : public ::testing::TestWithParam<bool> {};

    /** The block forms give the per-sample envelopes bit for bit and leave the same state:
        stereo and mono, main and low-order designs, instances whose parities differ, a
        block that starts on parity 1, odd block lengths and non-finite samples. */
    TEST_P (EnvelopeBlocks, MatchTheSampleBySampleEnvelopes)
    {
        const auto baseline = GetParam();
        ScopedCpuFeaturesOverride use { baseline ? CpuFeatures {} : getDetectedCpuFeatures() };

        struct Case
        {
            const char* name;
            bool stereo, lowOrder;
            int leadLeft, leadRight;   ///< samples each instance runs alone first
        };

        // An odd lead starts an instance on parity 1. The first lead sample is 0, so a lead of 1
        // moves the parity and leaves the memories at zero, while leads of 2 and 3 also build up
        // state.
        const Case cases[] = {
            { "stereo", true, false, 0, 0 },
            { "stereo starting on parity 1", true, false, 1, 1 },
            { "stereo, parities differ", true, false, 0, 1 },
            { "stereo low order", true, true, 2, 0 },
            { "mono", false, false, 0, 0 },
            { "mono starting on parity 1, low order", false, true, 3, 0 },
        };

        // The lengths add up to the 1000 input samples. Odd ones make a later block begin on the
        // other parity, and the empty block must change nothing.
        const int blocks[] = { 1, 7, 256, 513, 2, 0, 221 };

        for (const auto& c : cases)
        {
            // Instances 0 and 1 run the blocks, 2 and 3 are their sample-by-sample references. In
            // the mono cases 1 and 3 take no part in the comparison.
            QuadratureAllpass q[4] = { preparedAllpass (48000.0), preparedAllpass (48000.0), preparedAllpass (48000.0),
                                       preparedAllpass (48000.0) };

            if (c.lowOrder)
                for (auto& allpass : q)
                {
                    allpass.designLowOrder (1, 48000.0, 8);
                    allpass.setLowOrderDesign (2);
                }

            for (int k = 0; k < c.leadLeft; ++k)
                for (const auto j : { 0, 2 })
                    q[j].process (0.1 * k);

            for (int k = 0; k < c.leadRight; ++k)
                for (const auto j : { 1, 3 })
                    q[j].process (-0.2 * k);

            auto a = noise (1000, 21), b = noise (1000, 22);
            // All three bad samples fall inside the 513-sample block, which covers 264 to 776.
            // Samples 300 and 301 hit different sides on different parities.
            a[300] = std::numeric_limits<double>::quiet_NaN();
            b[301] = std::numeric_limits<double>::infinity();
            a[530] = -std::numeric_limits<double>::infinity();
            std::vector<double> outA (a.size()), outB (a.size());
            auto start = 0;

            for (const auto length : blocks)
            {
                if (c.stereo)
                    q[0].processStereoEnvelopeBlock (q[1], a.data() + start, b.data() + start, outA.data() + start,
                                                     outB.data() + start, length);
                else
                    q[0].processEnvelopeBlock (a.data() + start, outA.data() + start, length);

                start += length;
            }

            for (int i = 0; i < start; ++i)
            {
                const auto where = std::string (c.name) + ", sample " + std::to_string (i);

                if (c.stereo)
                {
                    const auto pair = q[2].processStereoEnvelope (q[3], a[(size_t) i], b[(size_t) i]);
                    // Exact equality also rejects NaN, which never equals itself, so the envelopes
                    // around the bad samples must be numbers.
                    ASSERT_EQ (outA[(size_t) i], pair.first) << where;
                    ASSERT_EQ (outB[(size_t) i], pair.second) << where;
                }
                else
                {
                    ASSERT_EQ (outA[(size_t) i], magnitude (q[2].process (a[(size_t) i]))) << where;
                }
            }

            // Matching outputs do not show what the last samples left behind, so the final state
            // is compared as well.
            EXPECT_TRUE (q[0].hasSameDesignAndState (q[2])) << c.name;

            if (c.stereo)
            {
                EXPECT_TRUE (q[1].hasSameDesignAndState (q[3])) << c.name;
            }
        }
    }

    INSTANTIATE_TEST_SUITE_P (Paths, EnvelopeBlocks, ::testing::Bool(),
                              [] (const ::testing::TestParamInfo<bool>& c) { return c.param ? std::string ("Baseline") : std::string ("Detected"); });

    TEST (QuadratureAllpass, CopiedStateGivesIdenticalOutputs)
    {
        auto a = preparedAllpass (48000.0), b = preparedAllpass (48000.0);

        // An odd number of samples leaves a on parity 1, so a copy that missed the parity would go
        // wrong at once.
        for (const auto x : noise (333, 11))
            a.process (x);

        // Shows that the comparison can tell the two apart before the copy makes them equal.
        EXPECT_FALSE (b.hasSameDesignAndState (a));
        b.copyStateFrom (a);
        EXPECT_TRUE (b.hasSameDesignAndState (a));

        for (const auto x : noise (500, 12))
        {
            const auto p = a.process (x), q = b.process (x);
            ASSERT_EQ (p.re, q.re);
            ASSERT_EQ (p.im, q.im);
        }
    }

    TEST (QuadratureAllpass, NonFiniteInputIsReadAsSilence)
    {
        auto q = preparedAllpass (48000.0), reference = preparedAllpass (48000.0);
        const auto input = noise (400, 13);

        for (size_t i = 0; i < input.size(); ++i)
        {
            const auto bad = i == 100 ? std::numeric_limits<double>::quiet_NaN()
                           : i == 200 ? std::numeric_limits<double>::infinity() : input[i];
            const auto p = q.process (bad);
            // The reference gets 0 at the two bad positions. Exact equality afterwards shows that
            // nothing non-finite entered the state, where the feedback would keep it alive.
            const auto r = reference.process (i == 100 || i == 200 ? 0.0 : input[i]);
            ASSERT_TRUE (std::isfinite (p.re) && std::isfinite (p.im));
            ASSERT_EQ (p.re, r.re);
        }
    }
}
