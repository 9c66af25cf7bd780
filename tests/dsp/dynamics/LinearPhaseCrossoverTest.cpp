#include "CrossoverTestSupport.h"
#include "LinearPhaseCrossoverTestSupport.h"
#include "dsp/oversampling/CpuFeatures.h"
#include "support/AllocationCounter.h"
#include "support/LockCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

using namespace CrossoverTestSupport;

namespace
{
    using Complex = LinearPhaseCrossover::Complex;

    /** Edges spread geometrically from 25 Hz to 18 kHz (1 kHz for a single edge). */
    std::vector<float> spreadEdges (int count)
    {
        std::vector<float> edges;

        for (int i = 0; i < count; ++i)
            edges.push_back ((float) (count == 1 ? 1000.0 : 25.0 * std::pow (18000.0 / 25.0, (double) i / (count - 1))));

        return edges;
    }

    /** The zero-phase (real) response of an impulse response centred on sample `centre`, at
        the bins of an n-point transform (k = 0..n/2). */
    std::vector<double> zeroPhaseResponse (const std::vector<double>& impulse, int centre, size_t n)
    {
        std::vector<std::complex<double>> x (n);

        for (size_t i = 0; i < impulse.size(); ++i)
            x[(i + n - (size_t) centre) % n] += impulse[i];

        fft (x);
        std::vector<double> real (n / 2 + 1);

        for (size_t k = 0; k <= n / 2; ++k)
            real[k] = x[k].real();

        return real;
    }

    //==============================================================================
    struct SizeCase
    {
        double rate;
        int partition, latency, maxHalf, rows, designOrder;
    };

    void PrintTo (const SizeCase& c, std::ostream* os) { *os << c.rate << " Hz"; }

    class LinearPhaseCrossoverSizes : public testing::TestWithParam<SizeCase> {};

    /** Block length, latency and table sizes per rate, and the measured delay: the regions of
        an impulse add up to that impulse exactly L samples later. */
    TEST_P (LinearPhaseCrossoverSizes, LatencyIsSixtyMilliseconds)
    {
        const auto c = GetParam();
        LinearPhaseHarness harness;
        harness.prepare (c.rate, { 1000.0f });
        auto& crossover = harness.crossover;

        EXPECT_EQ (crossover.getPartitionSize(), c.partition);
        EXPECT_EQ (crossover.getLatency(), c.latency);
        EXPECT_EQ (crossover.getLatency(), (int) std::ceil (0.06 * std::max (c.rate, 8000.0)));
        EXPECT_EQ (crossover.getMaxHalfLength(), c.maxHalf);
        EXPECT_EQ (crossover.getHalfLength(), c.maxHalf);
        EXPECT_EQ (crossover.getHistoryRows(), c.rows);
        EXPECT_EQ (crossover.getMaxDesignOrder(), c.designOrder);

        ASSERT_TRUE (harness.waitForDesign());
        const auto responses = harness.impulseResponses (2 * c.latency + 256);

        for (size_t i = 0; i < responses[0].size(); ++i)
        {
            const auto sum = responses[0][i] + responses[1][i];
            ASSERT_NEAR (sum, i == (size_t) c.latency ? 1.0 : 0.0, 1e-6) << i;
        }

        // Both regions are symmetric about the latency: linear phase.
        for (int m = 1; m < c.latency; ++m)
            for (size_t r = 0; r < 2; ++r)
                ASSERT_NEAR (responses[r][(size_t) (c.latency - m)], responses[r][(size_t) (c.latency + m)], 2e-6) << m;
    }

    INSTANTIATE_TEST_SUITE_P (Rates, LinearPhaseCrossoverSizes,
                              testing::Values (SizeCase { 4000.0, 64, 480, 416, 14, 13 },
                                               SizeCase { 8000.0, 64, 480, 416, 14, 13 },
                                               SizeCase { 44100.0, 128, 2646, 2518, 40, 16 },
                                               SizeCase { 48000.0, 128, 2880, 2752, 44, 16 },
                                               SizeCase { 96000.0, 256, 5760, 5504, 44, 17 }),
                              [] (const testing::TestParamInfo<SizeCase>& p) { return "Rate" + std::to_string ((int) p.param.rate); });

    //==============================================================================
    class LinearPhaseCrossoverSum : public testing::TestWithParam<int> {};

    /** Once a design is heard, the regions of each of the four signals add up to that signal
        delayed by L, within float rounding (below -100 dB), for every edge count. */
    TEST_P (LinearPhaseCrossoverSum, RegionsAddUpToTheDelayedInput)
    {
        const auto edges = spreadEdges (GetParam());
        LinearPhaseHarness harness;
        harness.prepare (48000.0, edges);
        ASSERT_TRUE (harness.waitForDesign());
        harness.crossover.reset();

        const auto latency = harness.crossover.getLatency();
        const auto n = (size_t) (3 * latency);
        std::vector<float> noise[4];

        for (uint32_t lane = 0; lane < 4; ++lane)
            noise[lane] = whiteNoise (n, 0.5f, 100 + lane);

        double error[4] {}, energy[4] {};

        for (size_t i = 0; i < n; ++i)
        {
            harness.step (noise[0][i], noise[1][i], noise[2][i], noise[3][i]);
            double sums[4] {};

            for (int r = 0; r <= harness.edgeCount; ++r)
            {
                sums[0] += harness.audio[(size_t) r].real();
                sums[1] += harness.audio[(size_t) r].imag();
                sums[2] += harness.detector[(size_t) r].real();
                sums[3] += harness.detector[(size_t) r].imag();
            }

            for (size_t lane = 0; lane < 4; ++lane)
            {
                const auto expected = i >= (size_t) latency ? (double) noise[lane][i - (size_t) latency] : 0.0;
                error[lane] += (sums[lane] - expected) * (sums[lane] - expected);
                energy[lane] += expected * expected;
            }
        }

        for (size_t lane = 0; lane < 4; ++lane)
            EXPECT_LT (10.0 * std::log10 (error[lane] / energy[lane]), -100.0) << "signal " << lane;
    }

    INSTANTIATE_TEST_SUITE_P (EdgeCounts, LinearPhaseCrossoverSum, testing::Range (1, 11),
                              [] (const testing::TestParamInfo<int>& p) { return std::to_string (p.param) + "Edges"; });

    //==============================================================================
    struct LayoutCase
    {
        const char* name;
        std::vector<float> edges;
    };

    void PrintTo (const LayoutCase& c, std::ostream* os) { *os << c.name; }

    class LinearPhaseCrossoverRegions : public testing::TestWithParam<LayoutCase> {};

    /** No region's magnitude goes negative anywhere (the design lifts each region just
        enough), and the regions add up to exactly 1 at every frequency. */
    TEST_P (LinearPhaseCrossoverRegions, MagnitudesAreNeverNegative)
    {
        LinearPhaseHarness harness;
        harness.prepare (48000.0, GetParam().edges);
        ASSERT_TRUE (harness.waitForDesign());

        const auto latency = harness.crossover.getLatency();
        const auto responses = harness.impulseResponses (2 * latency + 1);
        std::vector<double> total (responses[0].size());

        for (size_t r = 0; r < responses.size(); ++r)
        {
            const auto magnitude = zeroPhaseResponse (responses[r], latency, 65536);
            EXPECT_GT (*std::min_element (magnitude.begin(), magnitude.end()), -1e-6) << "region " << r;

            for (size_t i = 0; i < total.size(); ++i)
                total[i] += responses[r][i];
        }

        for (const auto v : zeroPhaseResponse (total, latency, 65536))
            ASSERT_NEAR (v, 1.0, 1e-5);
    }

    INSTANTIATE_TEST_SUITE_P (Layouts, LinearPhaseCrossoverRegions,
                              testing::Values (LayoutCase { "OneKilohertz", { 1000.0f } },
                                               LayoutCase { "ThreeBands", { 200.0f, 2000.0f } },
                                               LayoutCase { "LowMiddleHigh", { 20.0f, 1000.0f, 10000.0f } },
                                               LayoutCase { "CloseEdges", { 900.0f, 1000.0f, 1100.0f } },
                                               LayoutCase { "TenEdges", spreadEdges (10) }),
                              [] (const testing::TestParamInfo<LayoutCase>& p) { return std::string (p.param.name); });

    /** The band shapes a listener hears: -6 dB at the edge for the low and the high region of
        a single split, flat well inside each band, strongly attenuated outside. */
    TEST (LinearPhaseCrossover, SingleSplitIsMinusSixDecibelsAtTheEdge)
    {
        LinearPhaseHarness harness;
        harness.prepare (48000.0, { 1000.0f });
        ASSERT_TRUE (harness.waitForDesign());

        const auto responses = harness.impulseResponses (2 * harness.crossover.getLatency() + 1);
        auto db = [&] (size_t region, double f) { return toDb (magnitudeAt (responses[region], f, 48000.0)); };

        EXPECT_NEAR (db (0, 1000.0), -6.02, 0.5);
        EXPECT_NEAR (db (1, 1000.0), -6.02, 0.5);
        EXPECT_NEAR (db (0, 100.0), 0.0, 0.1);
        EXPECT_NEAR (db (1, 10000.0), 0.0, 0.1);
        EXPECT_LT (db (0, 4000.0), -40.0);
        EXPECT_LT (db (1, 250.0), -40.0);
    }

    /** The partitioned FFT path (long kernels) and the direct path (at most 24 taps per
        side) both give the kernel itself: the cumulative low-pass j of an impulse is h_j
        centred at L. An edge at 20 Hz uses the whole half length R. */
    TEST (LinearPhaseCrossover, ConvolutionMatchesTheKernelTaps)
    {
        LinearPhaseHarness harness;
        harness.prepare (48000.0, { 20.0f, 1000.0f, 10000.0f });
        ASSERT_TRUE (harness.waitForDesign());
        auto& crossover = harness.crossover;

        const int expectedTaps[3] { 2752, 84, 9 };   // min (max (ceil (1.75 fs / min (fs/2 - f, f)), 8), R)

        for (int j = 0; j < 3; ++j)
        {
            const auto* kernel = crossover.getActiveKernel (j);
            ASSERT_NE (kernel, nullptr);
            EXPECT_EQ (kernel->tapCount, expectedTaps[j]) << j;
            EXPECT_EQ (kernel->firstPartition, (2752 - expectedTaps[j]) / 128) << j;
            EXPECT_EQ (kernel->partitionCount, (2752 + expectedTaps[j]) / 128 - (2752 - expectedTaps[j]) / 128 + 1) << j;
        }

        const auto latency = crossover.getLatency();
        const auto responses = harness.impulseResponses (2 * latency + 1);
        std::vector<double> cumulative (responses[0].size());

        for (int j = 0; j < 3; ++j)
        {
            const auto* kernel = crossover.getActiveKernel (j);

            for (size_t i = 0; i < cumulative.size(); ++i)
                cumulative[i] += responses[(size_t) j][i];

            for (int i = 0; i <= 2 * latency; ++i)
            {
                const auto m = std::abs (i - latency);
                const auto tap = m <= kernel->tapCount ? (double) kernel->taps[(size_t) m] : 0.0;
                ASSERT_NEAR (cumulative[(size_t) i], tap, 2e-7) << "edge " << j << ", sample " << i;
            }
        }
    }

    /** The energy a band's impulse response carries before its main peak, relative to its
        whole energy. A zero-phase band-pass is symmetric, so the low and middle bands carry
        about half of it before the peak by construction; the high band, whose peak is the
        delayed impulse, keeps its pre-ringing far below that. */
    TEST (LinearPhaseCrossover, PreRingingOfEachBand)
    {
        LinearPhaseHarness harness;
        harness.prepare (48000.0, { 200.0f, 2000.0f });
        ASSERT_TRUE (harness.waitForDesign());
        const auto responses = harness.impulseResponses (2 * harness.crossover.getLatency() + 1);
        const char* names[3] { "low", "middle", "high" };

        for (size_t r = 0; r < 3; ++r)
        {
            const auto& h = responses[r];
            size_t peak = 0;

            for (size_t i = 0; i < h.size(); ++i)
                if (std::abs (h[i]) > std::abs (h[peak]))
                    peak = i;

            double before = 0.0, total = 0.0;

            for (size_t i = 0; i < h.size(); ++i)
            {
                total += h[i] * h[i];
                before += i < peak ? h[i] * h[i] : 0.0;
            }

            const auto relativeDb = 10.0 * std::log10 (before / total);
            RecordProperty (std::string ("preRingingDb_") + names[r], std::to_string (relativeDb));
            std::printf ("pre-ringing of the %s band: %.2f dB\n", names[r], relativeDb);

            EXPECT_EQ (peak, (size_t) harness.crossover.getLatency()) << names[r];

            if (r == 2)
                EXPECT_LT (relativeDb, -12.0);
            else
                EXPECT_LT (relativeDb, -2.9);   // never more than the symmetric half
        }
    }

    //==============================================================================
    /** Moving an edge by 0.2 % keeps the design; by 1 % publishes a new request after the
        re-request countdown. */
    TEST (LinearPhaseCrossover, SmallEdgeDriftDoesNotRedesign)
    {
        LinearPhaseHarness harness;
        harness.prepare (48000.0, { 1000.0f, 5000.0f });
        ASSERT_TRUE (harness.waitForDesign());
        auto& crossover = harness.crossover;
        const auto published = crossover.getPublishedRequestSequence();
        const auto interval = (int) (0.025 * 48000.0 / 128);   // 9 blocks

        harness.edges[1] = 5010.0f;   // 0.2 %

        for (int i = 0; i < 128 * 4 * interval; ++i)
            harness.step (0.0f);

        EXPECT_EQ (crossover.getPublishedRequestSequence(), published);

        harness.edges[1] = 5050.0f;   // 1 %
        int blocks = 0;

        while (crossover.getPublishedRequestSequence() == published && blocks < 4 * interval)
        {
            for (int i = 0; i < 128; ++i)
                harness.step (0.0f);

            ++blocks;
        }

        EXPECT_EQ (crossover.getPublishedRequestSequence(), published + 2);
        EXPECT_LE (blocks, interval);
    }

    struct CrossfadeCase
    {
        float lowestEdge;   // moves up by 20 %
        double seconds;     // two periods of the moved edge, limited to 20..60 ms
    };

    void PrintTo (const CrossfadeCase& c, std::ostream* os) { *os << c.lowestEdge << " Hz"; }

    class LinearPhaseCrossoverCrossfade : public testing::TestWithParam<CrossfadeCase> {};

    /** A new design fades in over two periods of the lowest edge (20 to 60 ms), so the band
        output changes its level smoothly: its second difference never exceeds what the
        steady sine has, where a switch between designs would show as a click. */
    TEST_P (LinearPhaseCrossoverCrossfade, NewDesignsFadeInWithoutClicks)
    {
        const auto c = GetParam();
        constexpr double rate = 48000.0;
        LinearPhaseHarness harness;
        harness.prepare (rate, { c.lowestEdge, 8000.0f });
        ASSERT_TRUE (harness.waitForDesign());
        auto& crossover = harness.crossover;

        // A sine at the lowest edge; the edge then moves up by 20 %.
        const auto w = 2.0 * pi * c.lowestEdge / rate;
        const auto amplitude = 0.5;
        size_t t = 0;
        std::vector<double> band;
        auto run = [&] (int samples)
        {
            for (int i = 0; i < samples; ++i, ++t)
            {
                harness.step ((float) (amplitude * std::sin (w * (double) t)));
                band.push_back (harness.audio[0].real());
            }
        };

        const auto latency = (size_t) crossover.getLatency();
        run (3 * (int) latency);
        harness.edges[0] = c.lowestEdge * 1.2f;
        int crossfadeBlocks = 0;

        for (int block = 0; block < 20000 && crossfadeBlocks == 0; ++block)
        {
            run (128);

            if (crossover.isCrossfading())
            {
                while (crossover.isCrossfading())
                {
                    ++crossfadeBlocks;
                    run (128);
                }
            }
            else
            {
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        }

        ASSERT_GT (crossfadeBlocks, 0) << "no new design arrived";
        EXPECT_EQ (crossfadeBlocks + 1, (int) std::ceil (std::ceil (c.seconds * rate) / 128.0));   // + the block that adopted it
        run (2 * crossover.getLatency());

        // The level moved (from about -6 dB towards the new edge's gain) ...
        auto peakOver = [&] (size_t from, size_t to)
        {
            double peak = 0.0;

            for (size_t i = from; i < to; ++i)
                peak = std::max (peak, std::abs (band[i]));

            return peak;
        };

        const auto period = (size_t) std::ceil (rate / c.lowestEdge);
        const auto before = peakOver (2 * latency, 3 * latency);
        const auto after = peakOver (band.size() - 2 * period, band.size());
        EXPECT_NEAR (toDb (before / amplitude), -6.0, 0.5);
        EXPECT_GT (toDb (after / before), 1.0);

        // ... and did so without a click.
        double worst = 0.0;

        for (size_t i = 2 * latency; i < band.size(); ++i)
            worst = std::max (worst, std::abs (band[i] - 2.0 * band[i - 1] + band[i - 2]));

        EXPECT_LT (worst, 1.25 * after * w * w);
        std::printf ("second difference %.3g of a steady %.3g\n", worst, after * w * w);
    }

    INSTANTIATE_TEST_SUITE_P (LowestEdges, LinearPhaseCrossoverCrossfade,
                              testing::Values (CrossfadeCase { 1000.0f, 0.02 }, CrossfadeCase { 50.0f, 2.0 / 60.0 },
                                               CrossfadeCase { 25.0f, 0.06 }),
                              [] (const testing::TestParamInfo<CrossfadeCase>& p) { return "Edge" + std::to_string ((int) p.param.lowestEdge) + "Hz"; });

    //==============================================================================
    /** Everything the audio thread does (splitting with its block transforms, re-requests,
        adoption, crossfades, restarts) allocates nothing and takes no lock. */
    TEST (LinearPhaseCrossover, AudioThreadAllocatesNothingAndTakesNoLock)
    {
        LinearPhaseHarness harness;
        harness.prepare (48000.0, { 150.0f, 1500.0f, 9000.0f });
        ASSERT_TRUE (harness.waitForDesign());
        const auto noise = whiteNoise (4096, 0.5f, 3);
        const auto designs = harness.crossover.getDesignCount();
        bool crossfaded = false;
        const std::vector<float> nextLayout { 300.0f, 3000.0f };

        ScopedAllocationCounter counter;
        const ScopedLockCounter locks;
        harness.edges[1] = 1800.0f;

        for (int block = 0; block < 4000 && ! crossfaded; ++block)
        {
            for (int i = 0; i < 128; ++i)
                harness.step (noise[(size_t) (block * 128 + i) % noise.size()]);

            crossfaded = harness.crossover.isCrossfading();
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }

        harness.restart (nextLayout);
        harness.waitForDesign();
        harness.crossover.restart (0, CrossoverLayout {});

        for (int i = 0; i < 1000; ++i)
            harness.step (0.25f);

        EXPECT_EQ (counter.count(), 0u);
        EXPECT_EQ (locks.count(), 0u);
        EXPECT_TRUE (crossfaded);
        EXPECT_GT (harness.crossover.getDesignCount(), designs);
    }

    /** A non-finite sample enters as 0: the output stays finite and equals the output for a 0. */
    TEST (LinearPhaseCrossover, NonFiniteInputEntersAsZero)
    {
        LinearPhaseHarness a, b;
        a.prepare (48000.0, { 400.0f, 4000.0f });
        b.prepare (48000.0, { 400.0f, 4000.0f });
        ASSERT_TRUE (a.waitForDesign());
        ASSERT_TRUE (b.waitForDesign());
        a.crossover.reset();
        b.crossover.reset();

        const auto noise = whiteNoise (8000, 0.5f, 5);
        const float bad[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity() };

        for (size_t i = 0; i < noise.size(); ++i)
        {
            const auto broken = i % 997 == 3;
            const auto x = broken ? bad[(i / 997) % 3] : noise[i];
            const auto y = broken ? 0.0f : noise[i];
            a.step (x, noise[i], noise[i], x);
            b.step (y, noise[i], noise[i], y);

            for (size_t r = 0; r < 3; ++r)
            {
                ASSERT_TRUE (std::isfinite (a.audio[r].real()) && std::isfinite (a.detector[r].imag())) << i;
                ASSERT_EQ (a.audio[r], b.audio[r]) << i;
                ASSERT_EQ (a.detector[r], b.detector[r]) << i;
            }
        }
    }

    /** A restart without latency (minimum phase chosen, or no edges) publishes an empty
        request: no design, and region 0 is the input delayed by L. Before prepare the
        crossover writes silence. */
    TEST (LinearPhaseCrossover, RestartWithoutLatencyPublishesAnEmptyRequest)
    {
        LinearPhaseCrossover idle;
        Complex audio[11], detector[11];
        audio[0] = detector[0] = Complex (5.0f, 5.0f);
        idle.split (1.0f, 1.0f, 1.0f, 1.0f, nullptr, 0, audio, detector);
        EXPECT_EQ (audio[0], Complex {});
        EXPECT_EQ (idle.getLatency(), 0);
        EXPECT_FALSE (idle.hasWorker());

        LinearPhaseHarness harness;
        harness.prepare (48000.0, {});
        harness.crossover.restart (0, CrossoverLayout {});
        const auto published = harness.crossover.getPublishedRequestSequence();
        EXPECT_EQ (published % 2, 0u);
        EXPECT_GT (published, 0u);

        const auto responses = harness.impulseResponses (3000);

        for (size_t i = 0; i < responses[0].size(); ++i)
            ASSERT_EQ (responses[0][i], i == 2880 ? 1.0 : 0.0) << i;

        // Once the worker has taken the empty request up, any design for it would be done.
        ASSERT_TRUE (testwait::until ([&] { return harness.crossover.getTakenRequestSequence() >= published; }));
        EXPECT_EQ (harness.crossover.getDesignCount(), 0);

        for (int i = 0; i < harness.crossover.getPartitionSize(); ++i)
            harness.step (0.0f);

        EXPECT_FALSE (harness.crossover.hasAdoptedDesign());
    }

    //==============================================================================
    /** Without AVX2 (the override of the tests) the crossover designs and filters with the
        SSE2 forms of its transforms and kernels; its regions agree with those of the AVX2
        forms (which fuse their products) far below audibility, for long kernels (FFT) and
        short ones (direct form) alike. */
    TEST (LinearPhaseCrossover, BaselineFormsAgreeWithTheAvx2Forms)
    {
        if (! getDetectedCpuFeatures().hasAvx2Fma)
            GTEST_SKIP() << "needs AVX2 with FMA";

        const std::vector<float> edges { 100.0f, 500.0f, 2000.0f, 8000.0f };
        LinearPhaseHarness baseline, fastest;
        {
            const ScopedCpuFeaturesOverride withoutAvx2 { CpuFeatures {} };
            baseline.prepare (48000.0, edges);
        }
        fastest.prepare (48000.0, edges);
        ASSERT_TRUE (baseline.waitForDesign());
        ASSERT_TRUE (fastest.waitForDesign());
        baseline.crossover.reset();
        fastest.crossover.reset();

        const auto noise = whiteNoise (4 * 4096, 0.5f, 11);
        double error = 0.0, energy = 0.0;

        for (size_t i = 0; i + 3 < noise.size(); i += 4)
        {
            baseline.step (noise[i], noise[i + 1], noise[i + 2], noise[i + 3]);
            fastest.step (noise[i], noise[i + 1], noise[i + 2], noise[i + 3]);

            for (size_t r = 0; r <= edges.size(); ++r)
            {
                error += std::norm (baseline.audio[r] - fastest.audio[r]) + std::norm (baseline.detector[r] - fastest.detector[r]);
                energy += std::norm (fastest.audio[r]) + std::norm (fastest.detector[r]);
            }
        }

        ASSERT_GT (energy, 0.0);
        const auto differenceDb = 10.0 * std::log10 (error / energy);
        std::printf ("SSE2 and AVX2 forms differ at %.1f dB\n", differenceDb);
        EXPECT_LT (differenceDb, -120.0);
    }
}

namespace
{
    struct LinearBlockCase
    {
        std::vector<float> edges;
        int blockLength;
    };

    void PrintTo (const LinearBlockCase& c, std::ostream* os)
    {
        *os << c.edges.size() << " edges, blocks of " << c.blockLength;
    }

    class LinearPhaseCrossoverBlock : public testing::TestWithParam<LinearBlockCase> {};

    /** splitBlock gives the per-sample split's bits across partition ends: noise with
        non-finite samples, blocks shorter than, equal to and longer than a partition, until
        the signal has come through the latency. */
    TEST_P (LinearPhaseCrossoverBlock, EqualsThePerSampleSplit)
    {
        const auto& c = GetParam();
        LinearPhaseHarness perSample, block;
        perSample.prepare (48000.0, c.edges);
        block.prepare (48000.0, c.edges);
        ASSERT_TRUE (perSample.waitForDesign());
        ASSERT_TRUE (block.waitForDesign());
        perSample.crossover.reset();
        block.crossover.reset();

        const auto count = (int) c.edges.size();
        // Past the latency, so that the regions carry the signal (before it they are silent).
        const auto n = block.crossover.getLatency() + 3 * block.crossover.getPartitionSize() + 77;
        std::vector<float> input ((size_t) (4 * n));

        for (size_t lane = 0; lane < 4; ++lane)
        {
            const auto noise = whiteNoise ((size_t) n, 0.5f, 21 + (uint32_t) lane);

            for (size_t i = 0; i < (size_t) n; ++i)
                input[4 * i + lane] = noise[i];
        }

        input[4 * 9 + 1] = std::numeric_limits<float>::quiet_NaN();
        input[4 * 300 + 2] = -std::numeric_limits<float>::infinity();

        std::vector<float> regions ((size_t) (11 * 4 * c.blockLength));

        for (int start = 0; start < n; start += c.blockLength)
        {
            const auto length = std::min (c.blockLength, n - start);
            block.crossover.splitBlock (input.data() + 4 * start, length, block.edges.data(), count, regions.data(),
                                        4 * c.blockLength);

            for (int i = 0; i < length; ++i)
            {
                const auto* x = input.data() + 4 * (start + i);
                perSample.step (x[0], x[1], x[2], x[3]);

                for (int r = 0; r <= count; ++r)
                {
                    const auto* out = regions.data() + r * 4 * c.blockLength + 4 * i;
                    const auto& audio = perSample.audio[(size_t) r];
                    const auto& detector = perSample.detector[(size_t) r];
                    const float expected[4] { audio.real(), audio.imag(), detector.real(), detector.imag() };
                    ASSERT_EQ (std::memcmp (out, expected, sizeof (expected)), 0) << "sample " << start + i << ", region " << r;
                }
            }
        }
    }

    std::vector<LinearBlockCase> linearBlockCases()
    {
        std::vector<LinearBlockCase> cases;

        for (const auto& edges : { std::vector<float> { 1000.0f }, std::vector<float> { 100.0f, 500.0f, 2000.0f, 8000.0f } })
            for (const auto length : { 1, 7, 31, 32, 33, 100, 512 })
                cases.push_back ({ edges, length });

        return cases;
    }

    INSTANTIATE_TEST_SUITE_P (Layouts, LinearPhaseCrossoverBlock, testing::ValuesIn (linearBlockCases()));
}
