/*
 * Tests a chain of identical second-order filter sections, from section count and coefficients to
 * stereo processing and stability. Most tests get their object from makeCascade, which prepares it
 * for a sample rate and order and then designs it, and feed it repeatable noise. Coefficients and
 * sample memory are separate state: prepare clears both, design replaces only the coefficients and
 * reset clears only the memory. Magnitudes from magnitudeAt are held against closed-form values
 * and against the gain measured on real sines. Where two processing paths should agree, the
 * outputs are compared exactly rather than within a tolerance.
 */
#include "dsp/dynamics/BiquadCascade.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace
{
    constexpr double pi = 3.14159265358979323846;

    // Takes a linear amplitude gain: 2 gives about 6.02 dB and 1 gives 0. A gain of 0 gives minus
    // infinity, which no tolerance check can match.
    double toDb (double gain) { return 20.0 * std::log10 (gain); }

    BiquadCascade makeCascade (int type, double frequency, double q, double gainDb,
                               int order = 2, double sampleRate = 48000.0)
    {
        BiquadCascade cascade;
        // Has to come before design, because prepare sets the section count and wipes earlier
        // coefficients.
        cascade.prepare (sampleRate, order);
        cascade.design (type, frequency, q, gainDb);
        return cascade;
    }

    // The seed fixes the sequence, so a failing sample index can be reproduced. Values lie in -1
    // up to, but not including, 1.
    std::vector<double> noise (int n, unsigned seed)
    {
        std::mt19937 random (seed);
        std::uniform_real_distribution<double> sample (-1.0, 1.0);
        std::vector<double> v ((size_t) n);
        for (auto& x : v)
            x = sample (random);
        return v;
    }

    //==============================================================================
    TEST (BiquadCascade, OrderGivesTheSectionCount)
    {
        // The count is order / 2 in integer division, held between 1 and 8: 15 gives 7, 100 would
        // give 50 and becomes 8, and -9 gives -4 and becomes 1.
        const std::pair<int, int> cases[] = { { 0, 1 }, { 1, 1 }, { 2, 1 }, { 3, 1 }, { 4, 2 }, { 5, 2 },
                                              { 15, 7 }, { 16, 8 }, { 100, 8 }, { -1, 1 }, { -9, 1 } };

        for (const auto& [order, count] : cases)
        {
            BiquadCascade cascade;
            cascade.prepare (96000.0, order);
            EXPECT_EQ (cascade.getSectionCount(), count) << "order " << order;
            EXPECT_EQ (cascade.getSampleRate(), 96000.0);
            EXPECT_EQ (cascade.getSection (count - 1).sampleRate, 96000.0);
        }
    }

    TEST (BiquadCascade, NeverPreparedPassesThrough)
    {
        BiquadCascade cascade;
        // With no sections there are no coefficients to fill, yet the requested frequency is still
        // stored. Processing then returns its input, and the magnitude is that of an empty chain,
        // 1.
        cascade.design (BiquadType::LowPass, 100.0, 0.7, 0.0);
        EXPECT_EQ (cascade.getSectionCount(), 0);
        EXPECT_EQ (cascade.getFrequency(), 100.0);

        for (const auto x : { 0.25, -1.5, 1.0e-30, 7.0 })
            EXPECT_EQ (cascade.processSample (x), x);

        for (const auto f : { 0.0, 50.0, 1000.0, 22050.0 })
            EXPECT_EQ (cascade.magnitudeAt (f), 1.0);
    }

    TEST (BiquadCascade, PreparedButNotDesignedIsSilent)
    {
        BiquadCascade cascade;
        cascade.prepare (44100.0, 6);

        // After prepare the sections exist with all-zero coefficients, so the output is 0. This
        // differs from the pass-through of a cascade that was never prepared.
        for (const auto x : noise (64, 1))
            EXPECT_EQ (cascade.processSample (x), 0.0);
    }

    TEST (BiquadCascade, PreparingAgainClearsCoefficientsAndMemory)
    {
        auto cascade = makeCascade (BiquadType::LowPass, 500.0, 0.7, 0.0, 4);
        // Fills the memory of both sections, so that leftovers would show after the second
        // prepare.
        for (const auto x : noise (100, 2))
            cascade.processSample (x);

        cascade.prepare (44100.0, 4);
        // One sample is enough here: neither the old coefficients nor the old memory may
        // contribute to the output.
        EXPECT_EQ (cascade.processSample (1.0), 0.0);
        cascade.design (BiquadType::LowPass, 500.0, 0.7, 0.0);

        // Built directly at 44100 Hz, so equal coefficients show that the redesign used the new
        // rate and not the earlier 48000 Hz.
        const auto fresh = makeCascade (BiquadType::LowPass, 500.0, 0.7, 0.0, 4, 44100.0);
        EXPECT_EQ (cascade.getSection (1).b0, fresh.getSection (1).b0);
        EXPECT_EQ (cascade.getSection (1).y1, 0.0);
    }

    //==============================================================================
    bool isPassThrough (const BiquadSection& s)
    {
        // Requires the literal identity section. A section whose b1 and b2 merely cancel a1 and a2
        // also passes sound unchanged but gives false here.
        return s.b0 == 1.0 && s.b1 == 0.0 && s.b2 == 0.0 && s.a1 == 0.0 && s.a2 == 0.0;
    }

    TEST (BiquadCascade, UnknownTypeCodesArePassThrough)
    {
        // Order 4 gives two sections, and both must fall back to the identity; a section left at
        // zero would silence the whole chain.
        for (const auto type : { 8, -1, 1000 })
        {
            auto cascade = makeCascade (type, 1000.0, 0.7, 6.0, 4);
            EXPECT_TRUE (isPassThrough (cascade.getSection (0))) << "type " << type;
            EXPECT_TRUE (isPassThrough (cascade.getSection (1))) << "type " << type;

            for (const auto x : noise (16, 3))
                EXPECT_EQ (cascade.processSample (x), x);
        }
    }

    TEST (BiquadCascade, ZeroGainMakesPeakAndShelvesExactPassThroughs)
    {
        std::mt19937 random (11);
        std::uniform_real_distribution<double> frequency (10.0, 23000.0), q (0.05, 20.0);

        for (const auto type : { BiquadType::Peak, BiquadType::LowShelf, BiquadType::HighShelf })
            for (int i = 0; i < 2000; ++i)
            {
                // The two initialisers run from left to right, so the frequency is drawn before
                // the Q each time and the sequence stays repeatable.
                const auto f = frequency (random), qValue = q (random);
                // The section is copied by value, because the cascade it comes from is a temporary
                // that is gone after this statement.
                const auto s = makeCascade (type, f, qValue, 0.0).getSection (0);
                ASSERT_EQ (s.b0, 1.0) << "type " << type << " f " << f << " q " << qValue;
                // At 0 dB the amplitude factor is 1 and numerator and denominator become the same
                // polynomial. With b0 at 1, b1 equal to a1 and b2 equal to a2, the feedforward and
                // feedback terms cancel. The equality has to be exact, since any difference would
                // colour the sound at zero gain.
                ASSERT_EQ (s.b1, s.a1) << "type " << type << " f " << f << " q " << qValue;
                ASSERT_EQ (s.b2, s.a2) << "type " << type << " f " << f << " q " << qValue;
            }
    }

    TEST (BiquadCascade, ShelvesIgnoreQ)
    {
        for (const auto type : { BiquadType::LowShelf, BiquadType::HighShelf })
        {
            // Serves as the yardstick for the other Q values. Exact equality below means that Q
            // must not enter the shelf formulas at all, not just have little effect.
            const auto reference = makeCascade (type, 2000.0, 0.707, -7.5).getSection (0);

            for (const auto q : { 0.05, 1.0, 12.0 })
            {
                const auto s = makeCascade (type, 2000.0, q, -7.5).getSection (0);
                EXPECT_EQ (s.b0, reference.b0);
                EXPECT_EQ (s.b1, reference.b1);
                EXPECT_EQ (s.b2, reference.b2);
                EXPECT_EQ (s.a1, reference.a1);
                EXPECT_EQ (s.a2, reference.a2);
            }
        }
    }

    TEST (BiquadCascade, HighShelfB1HasTheSameValueInItsExpandedForm)
    {
        const auto gainDb = 0.65, frequency = 8000.0, fs = 44100.0;
        const auto s = makeCascade (BiquadType::HighShelf, frequency, 1.0, gainDb, 2, fs).getSection (0);

        const auto w0 = 2.0 * pi * frequency / fs;
        const auto cs = std::cos (w0), sn = std::sin (w0);
        // A is the square root of the linear gain, 10^(dB/40), and A2 is its square, 10^(dB/20).
        const auto A = std::pow (10.0, gainDb * 0.025), A2 = std::pow (10.0, gainDb * 0.05);
        const auto a0 = (A + 1.0) - (A - 1.0) * cs + sn * std::sqrt (2.0 * A);
        // The expanded form multiplies A into the bracket of -2A((A - 1) + (A + 1) cos w0). The
        // two forms round differently, hence a small tolerance in place of equality.
        EXPECT_NEAR (s.b1, -2.0 * (cs * (A2 + A) + (A2 - A)) / a0, 1.0e-14);
    }

    //==============================================================================
    struct ResponseCase
    {
        const char* name;
        int type;
        double frequency, q, gainDb;
        double at;           ///< measuring frequency, Hz
        double expectedDb;
    };

    // Without this overload GoogleTest would describe a failing case by its raw bytes.
    void PrintTo (const ResponseCase& c, std::ostream* os) { *os << c.name; }

    class BiquadResponseTest : public ::testing::TestWithParam<ResponseCase> {};

    TEST_P (BiquadResponseTest, MagnitudeHasTheClosedFormValue)
    {
        const auto& c = GetParam();
        const auto cascade = makeCascade (c.type, c.frequency, c.q, c.gainDb);
        EXPECT_NEAR (toDb (cascade.magnitudeAt (c.at)), c.expectedDb, 1.0e-6);

        // Order 4 runs the same design twice in series, so the gains multiply and the decibels
        // double: a corner at -3.01 dB becomes -6.02 dB. The tolerance doubles with it.
        const auto twoSections = makeCascade (c.type, c.frequency, c.q, c.gainDb, 4);
        EXPECT_NEAR (toDb (twoSections.magnitudeAt (c.at)), 2.0 * c.expectedDb, 2.0e-6);
    }

    // With this Q a low-pass or high-pass has a gain of 0.7071 at its corner, which is the
    // half-power level of about -3.01 dB.
    const double butterworthQ = 1.0 / std::sqrt (2.0);
    const double halfPowerDb = -10.0 * std::log10 (2.0);

    // At the corner a low-pass has a gain equal to Q, so Q 4 gives about 12.04 dB, and this
    // band-pass likewise peaks at Q and not at 1. Shelves reach half their decibels at the design
    // frequency: 6 dB gives 3, and -12 dB gives -6. 24000 Hz is the Nyquist frequency of the
    // default 48 kHz rate.
    INSTANTIATE_TEST_SUITE_P (Types, BiquadResponseTest, ::testing::Values (
        ResponseCase { "LowPassCorner",        BiquadType::LowPass,   1000.0, butterworthQ, 0.0, 1000.0,  halfPowerDb },
        ResponseCase { "LowPassDc",            BiquadType::LowPass,   1000.0, butterworthQ, 0.0, 0.0,     0.0 },
        ResponseCase { "LowPassResonantQ",     BiquadType::LowPass,   3000.0, 4.0,          0.0, 3000.0,  toDb (4.0) },
        ResponseCase { "HighPassCorner",       BiquadType::HighPass,  140.0,  butterworthQ, 0.0, 140.0,   halfPowerDb },
        ResponseCase { "HighPassNyquist",      BiquadType::HighPass,  140.0,  0.8,          0.0, 24000.0, 0.0 },
        ResponseCase { "BandPassPeakIsQ",      BiquadType::BandPass,  2500.0, 2.0,          0.0, 2500.0,  toDb (2.0) },
        ResponseCase { "NotchFarAway",         BiquadType::Notch,     5000.0, 1.0,          0.0, 0.0,     0.0 },
        ResponseCase { "AllPassLow",           BiquadType::AllPass,   700.0,  0.5,          0.0, 100.0,   0.0 },
        ResponseCase { "AllPassCentre",        BiquadType::AllPass,   700.0,  3.0,          0.0, 700.0,   0.0 },
        ResponseCase { "PeakCentreBoost",      BiquadType::Peak,      1200.0, 1.5,          9.0, 1200.0,  9.0 },
        ResponseCase { "PeakCentreCut",        BiquadType::Peak,      39.7,   0.3,          -14.0, 39.7,  -14.0 },
        ResponseCase { "PeakFarAway",          BiquadType::Peak,      1200.0, 1.5,          9.0, 0.0,     0.0 },
        ResponseCase { "LowShelfDc",           BiquadType::LowShelf,  300.0,  0.7,          6.0, 0.0,     6.0 },
        ResponseCase { "LowShelfMidpoint",     BiquadType::LowShelf,  300.0,  0.7,          6.0, 300.0,   3.0 },
        ResponseCase { "LowShelfNyquist",      BiquadType::LowShelf,  300.0,  0.7,          6.0, 24000.0, 0.0 },
        ResponseCase { "HighShelfNyquist",     BiquadType::HighShelf, 6000.0, 0.7,          -12.0, 24000.0, -12.0 },
        ResponseCase { "HighShelfMidpoint",    BiquadType::HighShelf, 6000.0, 0.7,          -12.0, 6000.0, -6.0 },
        ResponseCase { "HighShelfDc",          BiquadType::HighShelf, 6000.0, 0.7,          -12.0, 0.0,    0.0 }),
        [] (const ::testing::TestParamInfo<ResponseCase>& p) { return std::string (p.param.name); });

    TEST (BiquadCascade, NotchRejectsItsCentre)
    {
        // Compared as a linear gain, because the decibel value of a gain at or near zero is
        // unbounded and does not suit the response table.
        EXPECT_LT (makeCascade (BiquadType::Notch, 5000.0, 1.0, 0.0).magnitudeAt (5000.0), 1.0e-9);
    }

    TEST (BiquadCascade, TwoSectionMagnitudeIsTheSquareOfOne)
    {
        const auto one = makeCascade (BiquadType::LowPass, 800.0, 0.75, 0.0, 2);
        const auto two = makeCascade (BiquadType::LowPass, 800.0, 0.75, 0.0, 4);

        for (const auto f : { 0.0, 20.0, 400.0, 800.0, 5000.0, 23000.0 })
        {
            const auto m = one.magnitudeAt (f);
            // The relative part scales with the result, and the absolute part covers frequencies
            // where the squared gain is almost zero.
            EXPECT_NEAR (two.magnitudeAt (f), m * m, 1.0e-15 + 1.0e-12 * m * m) << f << " Hz";
        }
    }

    TEST (BiquadSection, ZeroSampleRateHasUnitMagnitude)
    {
        BiquadSection s;
        s.sampleRate = 0.0;
        // Makes the section's own gain differ from 1, so the expected 1 can only come from the
        // handling of a rate that is not positive.
        s.b0 = 0.5;
        EXPECT_EQ (s.magnitudeAt (1000.0), 1.0);
        s.sampleRate = -48000.0;
        EXPECT_EQ (s.magnitudeAt (1000.0), 1.0);
    }

    //==============================================================================
    /** The steady-state gain of a sine at an integer frequency, read over one second of
        whole periods after one second of settling. */
    double measuredGainDb (BiquadCascade cascade, double frequency)
    {
        const auto fs = cascade.getSampleRate();
        const auto n = (int) fs;
        const auto w = 2.0 * pi * frequency / fs;

        for (int i = 0; i < n; ++i)
            cascade.processSample (std::sin (w * i));

        auto inPhase = 0.0, quadrature = 0.0;

        // Carries on with the same index, so the sine has no phase jump that would start a new
        // transient.
        for (int i = n; i < 2 * n; ++i)
        {
            const auto y = cascade.processSample (std::sin (w * i));
            inPhase += y * std::sin (w * i);
            quadrature += y * std::cos (w * i);
        }

        // Over whole periods the squared sine sums to n / 2, so 2 / n turns the sums back into an
        // amplitude, and hypot removes the effect of phase. A gain of 0.5 without phase shift at
        // 48 kHz sums to 12000, and 2 * 12000 / 48000 is 0.5 again.
        return toDb (2.0 * std::hypot (inPhase, quadrature) / n);
    }

    TEST (BiquadCascade, MagnitudeMatchesTheMeasuredSineResponse)
    {
        struct Design { int type; double frequency, q, gainDb; };
        const Design designs[] = {
            { BiquadType::LowPass, 50.0, 0.75, 0.0 },   { BiquadType::HighPass, 140.0, 0.8, 0.0 },
            { BiquadType::BandPass, 2000.0, 1.2, 0.0 }, { BiquadType::Notch, 3000.0, 0.9, 0.0 },
            { BiquadType::AllPass, 1000.0, 0.7, 0.0 },  { BiquadType::Peak, 39.7, 0.4, 6.0 },
            { BiquadType::LowShelf, 200.0, 0.7, -9.0 }, { BiquadType::HighShelf, 8000.0, 0.7, 4.0 } };

        for (const auto& d : designs)
        {
            const auto cascade = makeCascade (d.type, d.frequency, d.q, d.gainDb, 4);

            // These are whole numbers of hertz, as measuredGainDb needs for whole periods in one
            // second.
            for (const auto f : { 30.0, 440.0, 2500.0, 11000.0 })
            {
                const auto expectedDb = toDb (cascade.magnitudeAt (f));

                // Very quiet results are left out, since tiny residues would then outweigh the
                // 0.01 dB tolerance. The 50 Hz low-pass is about -75.5 dB at 440 Hz and is still
                // checked; at 2500 Hz it is near -136 dB and is skipped.
                if (expectedDb < -80.0)
                    continue;

                EXPECT_NEAR (measuredGainDb (cascade, f), expectedDb, 0.01) << "type " << d.type << " at " << f << " Hz";
            }
        }
    }

    //==============================================================================
    TEST (BiquadCascade, StereoEqualsTwoMonoRuns)
    {
        struct Pair { int leftOrder, rightOrder; };

        // Covers equal and unequal chain lengths: orders 2 and 4 mean one section against two, and
        // 6 and 2 mean three against one. The longer side must still run its remaining sections.
        for (const auto [leftOrder, rightOrder] : { Pair { 2, 4 }, Pair { 4, 4 }, Pair { 16, 16 }, Pair { 6, 2 } })
        {
            auto left = makeCascade (BiquadType::Peak, 300.0, 2.0, 5.0, leftOrder);
            auto right = makeCascade (BiquadType::HighPass, 90.0, 0.6, 0.0, rightOrder);
            // Copied before any sample is processed, so the mono runs start from the same
            // coefficients and empty memory.
            auto leftMono = left, rightMono = right;

            const auto l = noise (512, 4), r = noise (512, 5);

            for (size_t i = 0; i < l.size(); ++i)
            {
                auto a = l[i], b = r[i];
                // The object filters the first value and the argument filters the second, both in
                // place.
                left.processStereo (right, a, b);
                ASSERT_EQ (a, leftMono.processSample (l[i])) << "orders " << leftOrder << "/" << rightOrder << " sample " << i;
                ASSERT_EQ (b, rightMono.processSample (r[i])) << "orders " << leftOrder << "/" << rightOrder << " sample " << i;
            }
        }
    }

    TEST (BiquadCascade, StereoBlockEqualsStereoSamples)
    {
        struct Pair { int leftOrder, rightOrder; };

        for (const auto [leftOrder, rightOrder] : { Pair { 2, 2 }, Pair { 16, 16 }, Pair { 6, 2 } })
        {
            auto left = makeCascade (BiquadType::Peak, 300.0, 2.0, 5.0, leftOrder);
            auto right = makeCascade (BiquadType::HighPass, 90.0, 0.6, 0.0, rightOrder);
            auto leftSamples = left, rightSamples = right;
            auto l = noise (700, 4), r = noise (700, 5);
            auto expectedL = l, expectedR = r;

            for (size_t i = 0; i < l.size(); ++i)
                leftSamples.processStereo (rightSamples, expectedL[i], expectedR[i]);

            // The 700 samples are split unevenly into 333 and 367, so the second call has to
            // continue from the memory the first one left behind.
            left.processStereoBlock (right, l.data(), r.data(), 333);
            left.processStereoBlock (right, l.data() + 333, r.data() + 333, 367);

            for (size_t i = 0; i < l.size(); ++i)
            {
                ASSERT_EQ (l[i], expectedL[i]) << "orders " << leftOrder << "/" << rightOrder << " sample " << i;
                ASSERT_EQ (r[i], expectedR[i]) << "orders " << leftOrder << "/" << rightOrder << " sample " << i;
            }
        }
    }

    TEST (BiquadCascade, StereoThroughOneCascadeRunsLeftThenRight)
    {
        auto shared = makeCascade (BiquadType::LowPass, 1000.0, 0.7, 0.0, 4);
        auto mono = shared;
        const auto l = noise (64, 6), r = noise (64, 7);

        for (size_t i = 0; i < l.size(); ++i)
        {
            auto a = l[i], b = r[i];
            // The cascade is its own partner here, so its memory sees l[0], r[0], l[1], r[1] and
            // so on. Loading the memory of both sides before processing would break this, because
            // the right sample must see what the left one has just written.
            shared.processStereo (shared, a, b);
            ASSERT_EQ (a, mono.processSample (l[i]));
            ASSERT_EQ (b, mono.processSample (r[i]));
        }
    }

    TEST (BiquadCascade, ResetClearsMemoryAndKeepsTheDesign)
    {
        auto used = makeCascade (BiquadType::Peak, 900.0, 3.0, 12.0, 6);
        // Copied while the memory is still empty, as the reference for the state that reset has to
        // restore.
        auto fresh = used;

        for (const auto x : noise (300, 8))
            used.processSample (x);

        used.reset();
        EXPECT_EQ (used.getSection (2).b0, fresh.getSection (2).b0);

        for (int i = 0; i < 200; ++i)
        {
            // A single impulse followed by zeros exposes the coefficients and any leftover memory
            // together.
            const auto x = i == 0 ? 1.0 : 0.0;
            ASSERT_EQ (used.processSample (x), fresh.processSample (x)) << "sample " << i;
        }
    }

    TEST (BiquadCascade, RedesignKeepsTheMemory)
    {
        auto redesigned = makeCascade (BiquadType::LowPass, 2000.0, 0.7, 0.0, 4);
        auto untouched = redesigned;
        const auto input = noise (400, 9);

        for (size_t i = 0; i < input.size(); ++i)
        {
            // Redesigning with the same parameters gives the same coefficients, so a difference
            // from the untouched copy could only come from changed memory.
            if (i == 200)
                redesigned.design (BiquadType::LowPass, 2000.0, 0.7, 0.0);

            ASSERT_EQ (redesigned.processSample (input[i]), untouched.processSample (input[i])) << "sample " << i;
        }
    }

    TEST (BiquadCascade, NonFiniteInputStaysUntilReset)
    {
        auto cascade = makeCascade (BiquadType::LowPass, 2000.0, 0.7, 0.0);
        cascade.processSample (std::nan (""));
        // The input is 0 by now, but the NaN sits in the feedback memory and feeds every later
        // output until reset clears it.
        EXPECT_TRUE (std::isnan (cascade.processSample (0.0)));
        cascade.reset();
        EXPECT_EQ (cascade.processSample (0.0), 0.0);
    }

    //==============================================================================
    TEST (BiquadCascade, StableAcrossTheParameterGrid)
    {
        const auto input = noise (2048, 10);

        for (const auto fs : { 8000.0, 44100.0, 96000.0, 192000.0 })
            for (int type = BiquadType::LowPass; type <= BiquadType::HighShelf; ++type)
                for (const auto relative : { 1.0e-4, 0.001, 0.01, 0.1, 0.3, 0.45, 0.499 })
                    for (const auto q : { 0.05, 0.5, 0.707, 2.0, 10.0, 40.0 })
                        for (const auto gainDb : { -36.0, -6.0, 0.0, 6.0, 36.0 })
                        {
                            auto cascade = makeCascade (type, relative * fs, q, gainDb, 2, fs);
                            const auto& s = cascade.getSection (0);

                            // Poles strictly inside the unit circle (the stability triangle).
                            ASSERT_LT (std::abs (s.a2), 1.0) << type << " " << fs << " " << relative << " " << q << " " << gainDb;
                            // Together with the a2 check this keeps real poles away from 1 and -1
                            // as well: with a2 at 0.9, a1 has to stay between -1.9 and 1.9.
                            ASSERT_LT (std::abs (s.a1), 1.0 + s.a2) << type << " " << fs << " " << relative << " " << q << " " << gainDb;

                            auto peak = 0.0;
                            for (const auto x : input)
                                peak = std::max (peak, std::abs (cascade.processSample (x)));

                            ASSERT_TRUE (std::isfinite (peak));
                            // A loose ceiling on growth, not an exact gain: a 36 dB boost alone is
                            // a factor of about 63, far below it.
                            ASSERT_LT (peak, 1.0e4) << type << " " << fs << " " << relative << " " << q << " " << gainDb;
                        }
    }
}
