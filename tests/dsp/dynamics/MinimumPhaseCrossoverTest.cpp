/*
 * Checks a crossover that splits an audio pair and a detector pair into frequency regions, in two
 * ways. The response tests feed it a periodic noise, record the regions once the filters have
 * settled, and divide their spectra by the input's to get gain and phase per bin. The other tests
 * mainly run two crossovers, or one crossover in two forms, over the same samples and compare the
 * regions, often for exact equality. The filters carry state from sample to sample, so such a
 * comparison holds only if both sides are prepared first and then given their samples in the same
 * order.
 */
#include "dsp/dynamics/MinimumPhaseCrossover.h"
#include "dsp/oversampling/CpuFeatures.h"
#include "CrossoverTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <limits>
#include <string>

using namespace CrossoverTestSupport;

namespace
{
    using Pair = MinimumPhaseCrossover::Pair;

    // Several expected values below follow from this rate, such as the edge limit of 0.45 x 48000
    // = 21600 Hz, so they must change with it.
    constexpr double rate = 48000.0;
    constexpr size_t period = 65536;
    constexpr double binHz = rate / (double) period;   // 0.732421875 Hz, exact in float

    /** A frequency on the nearest measurement bin. */
    float onBin (double frequencyHz)
    {
        // A bin frequency is k x 375 / 512. For k up to 32768 the product stays below 2^24, so the
        // cast to float loses nothing and a later division by binHz finds the same bin. For
        // example 1000 Hz is 1365.33 bins, which rounds to bin 1365, or 999.755859375 Hz.
        return (float) (std::round (frequencyHz / binHz) * binHz);
    }

    /** Edges spread geometrically from 30 Hz to 16 kHz (1 kHz for a single edge), on bins. */
    std::vector<float> spreadEdges (int count)
    {
        std::vector<float> edges;

        // A single edge needs its own case because the exponent divides by count - 1, which would
        // be 0 / 0. With three edges the exponents 0, 0.5 and 1 give about 30, 693 and 16000 Hz
        // before rounding.
        for (int i = 0; i < count; ++i)
            edges.push_back (onBin (count == 1 ? 1000.0 : 30.0 * std::pow (16000.0 / 30.0, (double) i / (count - 1))));

        return edges;
    }

    /** The transfer function of every audio-left region and of their sum, measured with a
        periodic flat-spectrum noise: one period to settle, the second one measured. */
    struct RegionResponses
    {
        // Indexed by region, then by bin. It stays empty when measureRegions was called without
        // regions, and regionDb must not be used then.
        std::vector<std::vector<std::complex<double>>> regions;
        std::vector<std::complex<double>> sum;

        double regionDb (size_t region, double frequencyHz) const
        {
            // Reads the nearest bin without interpolating, so a frequency between two bins is off
            // by up to half a bin, about 0.37 Hz. That matters most for low frequencies on a steep
            // skirt.
            return toDb (std::abs (regions[region][(size_t) std::lround (frequencyHz / binHz)]));
        }
    };

    // The edges stay fixed for the whole run, since a transfer function is only defined for
    // constant filters. Pass false for withRegions when only the sum is needed: it saves one
    // spectrum per region.
    RegionResponses measureRegions (const std::vector<float>& edges, bool withRegions = true)
    {
        const auto noise = flatNoisePeriod (period, 0.1, 7);
        const auto count = (int) edges.size();
        MinimumPhaseCrossover crossover;
        crossover.prepare (rate);

        std::vector<double> input (period), sum (period);
        std::vector<std::vector<double>> regions ((size_t) count + 1, std::vector<double> (period));
        Pair audio[11], detector[11];

        // The input repeats exactly, so once the start-up transient has died away the output
        // repeats with the same period. One whole period can then be transformed without a window
        // and without leakage between bins.
        for (size_t i = 0; i < 2 * period; ++i)
        {
            const auto x = (float) noise[i % period];
            crossover.split (x, x, x, x, edges.data(), count, audio, detector);

            if (i >= period)
            {
                // Keeps the float that was really fed in, not the double noise value, so its
                // rounding cancels in the division by the input spectrum.
                input[i - period] = x;

                for (int r = 0; r <= count; ++r)
                {
                    regions[(size_t) r][i - period] = audio[r].left;
                    // Added up in double, so that the summing adds no float rounding of its own to
                    // a result that is checked to 0.01 dB.
                    sum[i - period] += audio[r].left;
                }
            }
        }

        const auto in = spectrum (input, period);
        RegionResponses responses;
        responses.sum = spectrum (sum, period);

        // The complex quotient removes the level and the phase of the noise in each bin and leaves
        // the transfer function.
        for (size_t k = 0; k < period; ++k)
            responses.sum[k] /= in[k];

        for (const auto& region : regions)
        {
            if (! withRegions)
                break;

            auto h = spectrum (region, period);

            for (size_t k = 0; k < period; ++k)
                h[k] /= in[k];

            responses.regions.push_back (std::move (h));
        }

        return responses;
    }

    //==============================================================================
    class MinimumPhaseCrossoverSum : public testing::TestWithParam<int> {};

    /** The regions of one signal add up to an all-pass: flat within 0.01 dB from 20 Hz to
        20 kHz, for every edge count. */
    TEST_P (MinimumPhaseCrossoverSum, RegionsAddUpToAnAllPass)
    {
        const auto responses = measureRegions (spreadEdges (GetParam()), false);
        double worst = 0.0;

        // The limits are rounded inwards: 20 Hz is 27.3 bins and 20 kHz is 27306.7, so bins 28 to
        // 27306 are checked, none outside the stated band. Only the magnitude counts, as an
        // all-pass may turn the phase freely.
        for (auto k = (size_t) std::ceil (20.0 / binHz); k <= (size_t) (20000.0 / binHz); ++k)
            worst = std::max (worst, std::abs (toDb (std::abs (responses.sum[k]))));

        EXPECT_LT (worst, 0.01);
    }

    // The upper end of Range is exclusive, so this covers 1 to 10 edges. The generated names, such
    // as 3Edges, have to be unique and free of spaces and punctuation.
    INSTANTIATE_TEST_SUITE_P (EdgeCounts, MinimumPhaseCrossoverSum, testing::Range (1, 11),
                              [] (const testing::TestParamInfo<int>& p) { return std::to_string (p.param) + "Edges"; });

    /** Each region is a band-pass (a low-pass and a high-pass at the ends) with Linkwitz-Riley
        skirts: -6 dB at its edges, flat in the middle, 24 dB per octave outside. */
    TEST (MinimumPhaseCrossover, RegionsAreLinkwitzRileyBands)
    {
        // The edges lie on bins so that the -6 dB points are read exactly at the crossover
        // frequencies; 150 Hz, for example, becomes bin 205, about 150.15 Hz.
        const std::vector<float> edges { onBin (150.0), onBin (1200.0), onBin (9600.0) };
        const auto responses = measureRegions (edges);

        // The outer regions are exactly the fourth-order Linkwitz-Riley low- and high-pass.
        EXPECT_NEAR (responses.regionDb (0, edges[0]), -6.0206, 0.001);
        // At its edge a fourth-order Linkwitz-Riley filter has the gain 1 / (1 + 1) = 0.5, which
        // is -6.0206 dB.
        EXPECT_NEAR (responses.regionDb (3, edges[2]), -6.0206, 0.001);
        // Half of bin 205 is 102.5, which is rounded up to bin 103. The gain there is 1 / (1 +
        // (103 / 205)^4), or about -0.537 dB, and the tolerance has to cover that difference.
        EXPECT_NEAR (responses.regionDb (0, edges[0] * 0.5), -0.527, 0.02);   // 1 / (1 + 2^-4)
        // One octave above the edge the gain is 1 / (1 + 2^4) = 1 / 17, or -24.61 dB.
        EXPECT_NEAR (responses.regionDb (0, edges[0] * 2.0), -24.61, 0.3);

        // The middle regions follow them at both edges.
        for (size_t r = 1; r <= 2; ++r)
        {
            // Region r lies between edges r - 1 and r, so an inner region is checked once on its
            // high-pass side and once on its low-pass side.
            EXPECT_NEAR (responses.regionDb (r, edges[r - 1]), -6.02, 0.2) << r;
            EXPECT_NEAR (responses.regionDb (r, edges[r]), -6.02, 0.2) << r;
        }

        // Flat inside each band, steep outside it.
        const double centres[4] { 40.0, std::sqrt (150.0 * 1200.0), std::sqrt (1200.0 * 9600.0), 20000.0 };
        // A zero here or in highs marks a side without an edge, whose skirt checks are skipped:
        // region 0 has no lower skirt and region 3 no upper one.
        const double lows[4] { 0.0, 150.0, 1200.0, 9600.0 };
        const double highs[4] { 150.0, 1200.0, 9600.0, 0.0 };

        for (size_t r = 0; r < 4; ++r)
        {
            EXPECT_NEAR (responses.regionDb (r, centres[r]), 0.0, 0.3) << r;

            if (lows[r] > 0.0)
            {
                // The ideal skirt is at -24.6 dB one octave out and, from 1 / (1 + 4^4), at -48.2
                // dB two octaves out. The limits of -23 and -45 leave a few dB of margin.
                EXPECT_LT (responses.regionDb (r, lows[r] / 2.0), -23.0) << r;
                EXPECT_LT (responses.regionDb (r, lows[r] / 4.0), -45.0) << r;
            }

            if (highs[r] > 0.0)
            {
                EXPECT_LT (responses.regionDb (r, highs[r] * 2.0), -23.0) << r;

                // Four times 9600 Hz is 38400 Hz, beyond half the sample rate. Its bin would hold
                // the mirror image of 9600 Hz, where the gain is about -6 dB, so the check would
                // fail for no good reason.
                if (highs[r] * 4.0 < 20000.0)
                {
                    EXPECT_LT (responses.regionDb (r, highs[r] * 4.0), -45.0) << r;
                }
            }
        }
    }

    //==============================================================================
    struct SplitRun
    {
        // Indexed by sample, then by region. Eleven entries hold the regions of ten edges; with
        // fewer edges only the first edgeCount + 1 are meaningful.
        std::vector<std::array<Pair, 11>> audio, detector;
    };

    // Splits the input sample by sample, starting from whatever state the crossover is in, because
    // it neither prepares nor resets it. Each entry of edgesPerSample must hold at least edgeCount
    // edges.
    SplitRun run (MinimumPhaseCrossover& crossover, const std::vector<std::array<float, 4>>& input,
                  const std::vector<std::vector<float>>& edgesPerSample, int edgeCount)
    {
        SplitRun out;
        out.audio.resize (input.size());
        out.detector.resize (input.size());

        for (size_t i = 0; i < input.size(); ++i)
        {
            const auto& x = input[i];
            // The last entry is held once the list runs out, so a list with one layout means fixed
            // edges and a list as long as the input means new edges for each sample. The list must
            // not be empty, or size() - 1 wraps around.
            const auto& edges = edgesPerSample[std::min (i, edgesPerSample.size() - 1)];
            crossover.split (x[0], x[1], x[2], x[3], edges.data(), edgeCount, out.audio[i].data(), out.detector[i].data());
        }

        return out;
    }

    // The lanes are audio left, audio right, detector left and detector right, in the order split
    // takes them. Each gets its own seed, 11 to 14, so swapped or mixed lanes show up in a
    // comparison.
    std::vector<std::array<float, 4>> fourNoises (size_t n)
    {
        std::vector<std::array<float, 4>> input (n);

        for (size_t lane = 0; lane < 4; ++lane)
        {
            const auto noise = whiteNoise (n, 0.5f, 11 + (uint32_t) lane);

            for (size_t i = 0; i < n; ++i)
                input[i][lane] = noise[i];
        }

        return input;
    }

    /** The four signals share coefficients but nothing else: each lane's regions are
        exactly what that lane gives alone. */
    TEST (MinimumPhaseCrossover, AudioAndDetectorChannelsAreIndependent)
    {
        const std::vector<std::vector<float>> edges { { 90.0f, 700.0f, 4000.0f } };
        const auto input = fourNoises (4000);

        MinimumPhaseCrossover all;
        all.prepare (44100.0);
        const auto together = run (all, input, edges, 3);

        for (size_t lane = 0; lane < 4; ++lane)
        {
            auto alone = input;

            for (auto& x : alone)
                for (size_t other = 0; other < 4; ++other)
                    if (other != lane)
                        x[other] = 0.0f;

            MinimumPhaseCrossover single;
            single.prepare (44100.0);
            const auto separate = run (single, alone, edges, 3);

            for (size_t i = 0; i < input.size(); ++i)
            {
                for (size_t r = 0; r < 4; ++r)
                {
                    // Lanes 0 and 1 are the audio pair, 2 and 3 the detector pair, and even lanes
                    // are left. Lane 3 therefore compares detector right, expects detector left to
                    // be 0 and expects both audio channels to be 0.
                    const auto& a = lane < 2 ? together.audio[i][r] : together.detector[i][r];
                    const auto& b = lane < 2 ? separate.audio[i][r] : separate.detector[i][r];
                    const auto& silentPair = lane < 2 ? separate.detector[i][r] : separate.audio[i][r];
                    ASSERT_EQ (lane % 2 == 0 ? a.left : a.right, lane % 2 == 0 ? b.left : b.right) << lane << " " << i;
                    // Exact zeros are required, as even a tiny value here would mean that the one
                    // signal leaks into a silent lane.
                    ASSERT_EQ (lane % 2 == 0 ? b.right : b.left, 0.0f);
                    ASSERT_EQ (silentPair.left, 0.0f);
                    ASSERT_EQ (silentPair.right, 0.0f);
                }
            }
        }
    }

    /** A gliding edge recomputes its coefficients every sample but keeps the states: the
        output stays as smooth as the input (no clicks), and a tiny move changes almost
        nothing. */
    TEST (MinimumPhaseCrossover, GlidingEdgesStaySmooth)
    {
        constexpr size_t n = 48000;
        const auto w = 2.0 * pi * 150.0 / rate;
        std::vector<std::array<float, 4>> input (n);

        for (size_t i = 0; i < n; ++i)
        {
            const auto x = (float) (0.5 * std::sin (w * (double) i));
            input[i] = { x, x, x, x };
        }

        // Edge 0 glides from 200 Hz to 2 kHz over half a second, edge 1 stays at 6 kHz.
        std::vector<std::vector<float>> glide (n);

        for (size_t i = 0; i < n; ++i)
            glide[i] = { (float) (200.0 * std::pow (10.0, std::min (1.0, (double) i / 24000.0))), 6000.0f };

        MinimumPhaseCrossover crossover;
        crossover.prepare (rate);
        const auto out = run (crossover, input, glide, 2);

        // The steady sine's second difference is at most A w^2.
        const auto steady = 0.5 * w * w;

        for (size_t r = 0; r < 3; ++r)
        {
            double worst = 0.0;

            // The first 4800 samples, a tenth of a second, are left out because the filters start
            // from silence and their transient is not the glide's doing. The start must in any
            // case be at least 2, as two earlier samples are read.
            for (size_t i = 4800; i < n; ++i)
            {
                // A jump of size s between two samples gives a second difference of about s. The
                // sine allows 0.5 w^2, about 0.00019, so even a click of 0.001 stands out clearly.
                const auto d2 = (double) out.audio[i][r].left - 2.0 * out.audio[i - 1][r].left + out.audio[i - 2][r].left;
                worst = std::max (worst, std::abs (d2));
            }

            EXPECT_LT (worst, 1.2 * steady) << "region " << r;
        }

        // A move of 0.01 Hz changes the output by far less than a cleared state would.
        MinimumPhaseCrossover still, nudged;
        still.prepare (rate);
        nudged.prepare (rate);
        // One crossover keeps a single layout throughout, the other gets one layout per sample, so
        // that its edge can move halfway through, when the states are well filled.
        std::vector<std::vector<float>> fixed { { 1000.0f } }, moved (n, std::vector<float> { 1000.0f });

        for (size_t i = n / 2; i < n; ++i)
            moved[i] = { 1000.01f };

        const auto a = run (still, input, fixed, 1);
        const auto b = run (nudged, input, moved, 1);

        for (size_t i = 0; i < n; ++i)
            ASSERT_NEAR (a.audio[i][0].left, b.audio[i][0].left, 1e-4f) << i;
    }

    /** Edges above 0.45 x rate act as 0.45 x rate, below 20 Hz (and not-a-number) as 20 Hz. */
    TEST (MinimumPhaseCrossover, EdgesAreLimited)
    {
        const auto input = fourNoises (2000);
        struct Case { float edge, equivalent; };

        // 21600 is 0.45 x 48000. Each out-of-range edge is run against its limit on a second fresh
        // crossover, and the outputs must match exactly, because a limited edge leads to the very
        // same coefficients.
        for (const auto c : { Case { 30000.0f, 21600.0f }, Case { 5.0f, 20.0f }, Case { -100.0f, 20.0f },
                              Case { std::numeric_limits<float>::quiet_NaN(), 20.0f } })
        {
            MinimumPhaseCrossover a, b;
            a.prepare (rate);
            b.prepare (rate);
            const auto x = run (a, input, { { c.edge } }, 1);
            const auto y = run (b, input, { { c.equivalent } }, 1);

            for (size_t i = 0; i < input.size(); ++i)
                for (size_t r = 0; r < 2; ++r)
                    ASSERT_EQ (x.audio[i][r].left, y.audio[i][r].left) << c.edge << " " << i;
        }
    }

    /** A non-finite sample enters as 0: the output stays finite and equals the output for a 0. */
    TEST (MinimumPhaseCrossover, NonFiniteInputEntersAsZero)
    {
        auto input = fourNoises (3000);
        auto zeroed = input;
        const float bad[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity() };

        for (size_t k = 0; k < 3; ++k)
        {
            for (size_t lane = 0; lane < 4; ++lane)
            {
                // The lane offset puts each bad value into a sample of its own: k = 1 uses samples
                // 1200 to 1203, one lane each. The last one is sample 1903, which leaves over a
                // thousand samples to show any lasting damage to the states.
                input[500 + 700 * k + lane][lane] = bad[k];
                zeroed[500 + 700 * k + lane][lane] = 0.0f;
            }
        }

        const std::vector<std::vector<float>> edges { { 120.0f, 2500.0f } };
        MinimumPhaseCrossover a, b;
        a.prepare (rate);
        b.prepare (rate);
        const auto x = run (a, input, edges, 2);
        const auto y = run (b, zeroed, edges, 2);

        for (size_t i = 0; i < input.size(); ++i)
        {
            for (size_t r = 0; r < 3; ++r)
            {
                // Equality alone would not explain a failure: a NaN compares unequal even to
                // itself. Checking for finite values first tells a poisoned state from a merely
                // different output.
                ASSERT_TRUE (std::isfinite (x.audio[i][r].left) && std::isfinite (x.detector[i][r].right)) << i;
                ASSERT_EQ (x.audio[i][r].left, y.audio[i][r].left) << i;
                ASSERT_EQ (x.audio[i][r].right, y.audio[i][r].right) << i;
                ASSERT_EQ (x.detector[i][r].left, y.detector[i][r].left) << i;
                ASSERT_EQ (x.detector[i][r].right, y.detector[i][r].right) << i;
            }
        }
    }

    /** After prepare at another rate (which resets) the first split recomputes every
        section: the result equals a fresh crossover at that rate. Below 8 kHz the rate is
        8 kHz. */
    TEST (MinimumPhaseCrossover, ResetRecomputesEverySection)
    {
        const auto input = fourNoises (2000);
        const std::vector<std::vector<float>> edges { { 300.0f, 3000.0f } };

        MinimumPhaseCrossover reused, fresh;
        reused.prepare (rate);
        // Fills the states and computes the coefficients at 48 kHz. The later run uses the same
        // edges, so coefficients kept just because the frequency is unchanged would be wrong at 96
        // kHz and show up in the comparison.
        run (reused, input, edges, 2);
        reused.prepare (96000.0);
        // Edges are limited to 20 Hz and above, so -1 cannot equal a requested frequency and the
        // section counts as not yet computed.
        EXPECT_EQ (reused.getSection (0).frequency, -1.0f);
        EXPECT_EQ (reused.getSection (0).c1, 1.0);

        fresh.prepare (96000.0);
        const auto a = run (reused, input, edges, 2);
        const auto b = run (fresh, input, edges, 2);

        for (size_t i = 0; i < input.size(); ++i)
            for (size_t r = 0; r < 3; ++r)
                ASSERT_EQ (a.audio[i][r].left, b.audio[i][r].left) << i;

        MinimumPhaseCrossover slow;
        slow.prepare (4000.0);
        EXPECT_EQ (slow.getSampleRate(), 8000.0);
        // Not-a-number must also end up at the lower limit, since a NaN rate would otherwise
        // spread into every coefficient.
        slow.prepare (std::numeric_limits<double>::quiet_NaN());
        EXPECT_EQ (slow.getSampleRate(), 8000.0);
    }

    /** Without edges region 0 is the input itself; edge counts outside 0..10 are limited. */
    TEST (MinimumPhaseCrossover, EdgeCountIsLimited)
    {
        MinimumPhaseCrossover crossover;
        crossover.prepare (rate);
        // One element more than the eleven regions a split can fill; the twelfth serves as a guard
        // against writing too far.
        Pair audio[12], detector[12];
        const float edges[10] { 50, 100, 200, 400, 800, 1600, 3200, 6400, 12800, 20000 };

        crossover.split (0.25f, -0.5f, 0.75f, -1.0f, edges, 0, audio, detector);
        EXPECT_EQ (audio[0].left, 0.25f);
        EXPECT_EQ (audio[0].right, -0.5f);
        EXPECT_EQ (detector[0].left, 0.75f);
        EXPECT_EQ (detector[0].right, -1.0f);

        crossover.split (0.5f, 0.5f, 0.5f, 0.5f, edges, -3, audio, detector);
        EXPECT_EQ (audio[0].left, 0.5f);

        // The value 99 is far from what a split of ones would leave there, so an overwritten guard
        // is noticed.
        audio[11] = { 99.0f, 99.0f };
        crossover.reset();
        // The array holds ten edges, so a count of 14 has to be cut to 10 before the edges are
        // read as well as before the regions are written.
        crossover.split (1.0f, 1.0f, 1.0f, 1.0f, edges, 14, audio, detector);
        EXPECT_EQ (audio[11].left, 99.0f);   // eleven regions written, not more

        double sum = 0.0;

        for (int r = 0; r <= 10; ++r)
            sum += audio[r].left;

        EXPECT_TRUE (std::isfinite (sum));
    }

    /** The 256-bit form gives the bits of the SSE2 form: four noises, edges gliding, for
        one, four and ten edges. */
    TEST (MinimumPhaseCrossover, Avx2FormEqualsTheSse2Form)
    {
        if (! getDetectedCpuFeatures().hasAvx2)
            GTEST_SKIP() << "needs AVX2";

        constexpr size_t n = 4800;
        const auto input = fourNoises (n);

        for (const int count : { 1, 4, 10 })
        {
            std::vector<std::vector<float>> glide (n);

            for (size_t i = 0; i < n; ++i)
                for (int j = 0; j < count; ++j)
                    glide[i].push_back ((float) (40.0 * std::pow (2.0, j) * (1.0 + 0.5 * (double) i / (double) n)));

            MinimumPhaseCrossover wide;
            wide.prepare (rate);
            ASSERT_TRUE (wide.usesAvx2());

            MinimumPhaseCrossover baseline;
            {
                // The override covers only prepare, where the form is chosen. The check after this
                // scope shows that the crossover keeps the SSE2 form once the real features are
                // visible again.
                const ScopedCpuFeaturesOverride noAvx2 { CpuFeatures {} };
                baseline.prepare (rate);
            }
            ASSERT_FALSE (baseline.usesAvx2());

            const auto a = run (wide, input, glide, count);
            const auto b = run (baseline, input, glide, count);

            for (size_t i = 0; i < n; ++i)
            {
                for (int r = 0; r <= count; ++r)
                {
                    ASSERT_EQ (a.audio[i][(size_t) r].left, b.audio[i][(size_t) r].left) << count << " edges, sample " << i << ", region " << r;
                    ASSERT_EQ (a.audio[i][(size_t) r].right, b.audio[i][(size_t) r].right) << count << " edges, sample " << i << ", region " << r;
                    ASSERT_EQ (a.detector[i][(size_t) r].left, b.detector[i][(size_t) r].left) << count << " edges, sample " << i << ", region " << r;
                    ASSERT_EQ (a.detector[i][(size_t) r].right, b.detector[i][(size_t) r].right) << count << " edges, sample " << i << ", region " << r;
                }
            }
        }
    }
}

namespace
{
    struct BlockSplitCase
    {
        int edgeCount;
        int blockLength;
        bool avx2;
    };

    // GoogleTest calls this to describe the parameter in its messages; without it a plain struct
    // is printed as raw bytes. It has to be in the namespace of the type to be found.
    void PrintTo (const BlockSplitCase& c, std::ostream* os)
    {
        *os << c.edgeCount << " edges, blocks of " << c.blockLength << (c.avx2 ? ", AVX2" : ", SSE2");
    }

    class MinimumPhaseCrossoverBlock : public testing::TestWithParam<BlockSplitCase> {};

    /** splitBlock gives the per-sample split's bits: four noises with non-finite and huge
        samples, the edges moving from block to block (one of them not a number for a
        while), in the form the processor's features choose and in the SSE2 form. */
    TEST_P (MinimumPhaseCrossoverBlock, EqualsThePerSampleSplit)
    {
        const auto& c = GetParam();

        if (c.avx2 && ! getDetectedCpuFeatures().hasAvx2)
            GTEST_SKIP() << "needs AVX2";

        // Must come before both prepare calls, which read the features, and stays in force for the
        // whole test, so that the block and the per-sample crossover use the same form.
        const ScopedCpuFeaturesOverride features { c.avx2 ? getDetectedCpuFeatures() : CpuFeatures {} };
        constexpr int n = 3000;
        auto input = fourNoises (n);
        input[5][0] = std::numeric_limits<float>::quiet_NaN();
        input[40][3] = std::numeric_limits<float>::infinity();
        input[41][1] = -std::numeric_limits<float>::infinity();
        // Finite, though close to the largest float of about 3.4e38, so the rule that turns
        // non-finite samples into 0 does not apply to it.
        input[700][2] = 3.0e38f;
        // Negative zero equals 0 in a float comparison and differs only in its sign bit, which the
        // comparison by memcmp below does see.
        input[701][2] = -0.0f;

        MinimumPhaseCrossover perSample, block;
        perSample.prepare (rate);
        block.prepare (rate);
        ASSERT_EQ (block.usesAvx2(), c.avx2);

        // Region after region, each with room for a whole block of four-lane samples. Region r
        // starts at r x 4 x blockLength, and its sample i lies 4 x i floats further on.
        std::vector<float> regions ((size_t) (11 * 4 * c.blockLength));
        Pair audio[11], detector[11];

        for (int start = 0; start < n; start += c.blockLength)
        {
            // The last block may be shorter: 3000 samples in blocks of 512 leave 440. The distance
            // between regions passed to splitBlock stays that of a full block, so the offsets
            // below hold for it too.
            const auto length = std::min (c.blockLength, n - start);
            std::vector<float> edges;

            // The edges are set once per block, and the per-sample crossover gets the same ones
            // for each sample of it. Steps of 2.5 outweigh the 30% swing, so the edges stay in
            // ascending order; of ten edges the last three always lie above the 21600 Hz limit.
            for (int j = 0; j < c.edgeCount; ++j)
                edges.push_back ((float) (60.0 * std::pow (2.5, j) * (1.0 + 0.3 * std::sin (0.01 * start + j))));

            // This edge then acts as 20 Hz and falls below edge 0, so edges out of order are
            // covered too. A block starts in this range for each block length used, for example at
            // sample 1024 with blocks of 512.
            if (c.edgeCount > 1 && start >= 1000 && start < 1200)
                edges[1] = std::numeric_limits<float>::quiet_NaN();

            block.splitBlock (input[(size_t) start].data(), length, edges.data(), c.edgeCount, regions.data(), 4 * c.blockLength);

            for (int i = 0; i < length; ++i)
            {
                const auto& x = input[(size_t) (start + i)];
                perSample.split (x[0], x[1], x[2], x[3], edges.data(), c.edgeCount, audio, detector);

                for (int r = 0; r <= c.edgeCount; ++r)
                {
                    const auto* out = regions.data() + r * 4 * c.blockLength + 4 * i;
                    const float expected[4] { audio[r].left, audio[r].right, detector[r].left, detector[r].right };
                    // Compares the bits rather than the values, which is stricter than ASSERT_EQ
                    // on floats: 0 and -0 count as different.
                    ASSERT_EQ (std::memcmp (out, expected, sizeof (expected)), 0) << "sample " << start + i << ", region " << r;
                }
            }
        }
    }

    std::vector<BlockSplitCase> blockSplitCases()
    {
        // Gives 4 x 7 x 2 = 56 cases. Zero edges cover the plain pass-through, and the lengths
        // include a single sample and both neighbours of 32, so that blocks with and without a
        // remainder occur.
        std::vector<BlockSplitCase> cases;

        for (const auto edgeCount : { 0, 1, 4, 10 })
            for (const auto length : { 1, 7, 31, 32, 33, 100, 512 })
                for (const auto avx2 : { false, true })
                    cases.push_back ({ edgeCount, length, avx2 });

        return cases;
    }

    INSTANTIATE_TEST_SUITE_P (Layouts, MinimumPhaseCrossoverBlock, testing::ValuesIn (blockSplitCases()));
}
