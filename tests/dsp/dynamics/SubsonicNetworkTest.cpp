/*
 * Checks a six-section filter network in three ways: its frequency response computed from the
 * coefficients, its output on simple signals, and the batch path against the one-channel path. The
 * batch tests keep two equal groups of networks, feed one through processSubsonicBatch() and the
 * other through processChannel(), and require exactly equal samples. The last tests cover the
 * choice of lane count, which is measured once and remembered for the process, so they depend on
 * keys that haven't been asked for before.
 */
#include "dsp/dynamics/SubsonicNetwork.h"
#include "dsp/oversampling/CpuFeatures.h"
#include "SidechainEqTestSupport.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <complex>

using namespace SidechainEqTestSupport;

namespace
{
    /** H(e^jw) of the six sections, from the coefficients. */
    std::complex<double> response (const SubsonicNetwork& network, double frequency, double sampleRate)
    {
        // One sample of delay at this frequency. At half the sample rate it is -1, and at 0 Hz it
        // is 1.
        const auto z1 = std::polar (1.0, -2.0 * pi * frequency / sampleRate);
        std::complex<double> h = 1.0;
        // The sections run in series, so their responses multiply. The minus sign follows from a1
        // being added in the recursion: y = b0 x + b1 x1 + a1 y1.
        for (const auto& s : network.sections)
            h *= (s.b0 + s.b1 * z1) / (1.0 - s.a1 * z1);
        return h;
    }

    TEST (SubsonicNetwork, ResponseIsTheSameAtEveryRate)
    {
        for (const double fs : { 8000.0, 44100.0, 48000.0, 96000.0, 192000.0 })
        {
            SubsonicNetwork network;
            network.design (fs);
            auto db = [&] (double f) { return toDb (std::abs (response (network, f, fs))); };

            // The fixed points of the curve: 3 dB down at 1.35 Hz, a rise of about 1 dB near 5 Hz,
            // almost flat by 20 Hz and exactly flat at half the rate. The tolerances are tight
            // enough to catch a design that shifts with the sample rate.
            EXPECT_NEAR (db (1.0), -5.0, 0.1) << fs;
            EXPECT_NEAR (db (1.35), -3.0, 0.1) << fs;
            EXPECT_NEAR (db (5.06), 1.02, 0.03) << fs;
            EXPECT_NEAR (db (20.0), 0.22, 0.02) << fs;
            EXPECT_NEAR (db (0.5 * fs), 0.0, 1e-9) << fs;

            for (double f = 30.0; f < 0.45 * fs; f *= 1.5)
                EXPECT_LT (std::abs (db (f)), 0.051) << f << " Hz at " << fs;   // 0.0500 dB at 30 Hz

            // std::arg gives radians, hence the factor to degrees. The phase stays within a
            // quarter of a degree of zero, far from the jump at 180 degrees, so no unwrapping is
            // needed.
            for (double f = 20.0; f < 0.45 * fs; f *= 1.5)
                EXPECT_LT (std::abs (std::arg (response (network, f, fs))) * 180.0 / pi, 0.25) << f << " Hz at " << fs;
        }

        // Below 8 kHz the network is designed as for 8 kHz.
        SubsonicNetwork low, eight;
        // Equality is exact because both calls should design from the same rate, not from two that
        // are merely close.
        low.design (4000.0);
        eight.design (8000.0);
        for (int k = 0; k < SubsonicNetwork::sectionCount; ++k)
        {
            EXPECT_EQ (low.sections[k].b0, eight.sections[k].b0);
            EXPECT_EQ (low.sections[k].a1, eight.sections[k].a1);
        }
    }

    TEST (SubsonicNetwork, DcSettlesToZeroAndNyquistPasses)
    {
        SubsonicNetwork network;
        network.design (48000.0);

        // Two seconds at 48 kHz. The network works at around 1 Hz, so its response to a constant
        // takes a large part of that time to die away.
        std::vector<float> dc (96000, 0.5f);
        network.processChannel (0, dc.data(), (int) dc.size());
        EXPECT_LT (std::abs (dc.back()), 1e-6f);

        std::vector<float> nyquist (48000);
        // Alternating signs are the highest frequency the rate can carry. The last index, 47999,
        // is odd, so the input ends on -1 with +1 before it; checking both also shows that the
        // sign isn't inverted.
        for (size_t i = 0; i < nyquist.size(); ++i)
            nyquist[i] = (i % 2 == 0) ? 1.0f : -1.0f;
        network.processChannel (1, nyquist.data(), (int) nyquist.size());
        EXPECT_NEAR (nyquist.back(), -1.0f, 1e-5f);
        EXPECT_NEAR (nyquist[nyquist.size() - 2], 1.0f, 1e-5f);

        // Channel 1 did not disturb channel 0.
        std::vector<float> more (100, 0.5f);
        // Channel 0 goes on with the same constant from its settled state. Had channel 1 written
        // into that state, the output would move away from zero again.
        network.processChannel (0, more.data(), (int) more.size());
        EXPECT_LT (std::abs (more.back()), 1e-6f);
    }

    TEST (SubsonicNetwork, NonFiniteSamplesEnterAsZero)
    {
        SubsonicNetwork a, b;
        a.design (44100.0);
        b.design (44100.0);
        auto input = noise (500, 3);
        // y is copied while x is still finite. The two inputs then differ only at samples 100 and
        // 200, where x is non-finite and y is zero.
        std::vector<float> x (input.begin(), input.end()), y = x;
        x[100] = std::numeric_limits<float>::quiet_NaN();
        x[200] = -std::numeric_limits<float>::infinity();
        y[100] = y[200] = 0.0f;

        a.processChannel (0, x.data(), (int) x.size());
        b.processChannel (0, y.data(), (int) y.size());
        // Covers the samples after the bad ones too, so nothing non-finite may remain in the
        // state. A NaN in the output would fail here, as it equals nothing.
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_EQ (x[i], y[i]) << i;
    }

    //==============================================================================
    /** Every lane width and every entry count gives exactly the scalar result, including
        two entries that share one network; with AVX2 taken away four lanes run as pairs. */
    TEST (SubsonicNetwork, BatchLanesMatchTheScalarPath)
    {
        for (const bool withAvx2 : { true, false })
        {
            // Held by pointer because the override is wanted in one pass only, yet has to last
            // until the end of that pass.
            std::unique_ptr<ScopedCpuFeaturesOverride> baseline;
            if (! withAvx2)
                baseline = std::make_unique<ScopedCpuFeaturesOverride> (CpuFeatures {});

            for (int count = 1; count <= 10; ++count)
            {
                for (const int lanes : { 2, 4 })
                {
                    // Five networks of two channels serve up to ten entries. The reference needs
                    // its own networks, since processing advances the state inside them.
                    std::array<SubsonicNetwork, 5> fast, reference;
                    for (size_t k = 0; k < 5; ++k)
                    {
                        fast[k].design (44100.0 + 1000.0 * (double) k);   // lanes carry their own coefficients
                        reference[k].design (44100.0 + 1000.0 * (double) k);
                    }

                    std::vector<std::vector<float>> a ((size_t) count), b ((size_t) count);
                    std::vector<SubsonicBatchEntry> fastEntries, referenceEntries;

                    for (int e = 0; e < count; ++e)
                    {
                        // Three blocks of 37 samples. 37 is odd, so neither pairs nor fours of
                        // samples divide it, and each entry has its own noise.
                        const auto values = noise (3 * 37, (unsigned) (e + 1));
                        a[(size_t) e].assign (values.begin(), values.end());
                        a[(size_t) e][5] = std::numeric_limits<float>::infinity();
                        b[(size_t) e] = a[(size_t) e];
                        // Entry e uses channel e % 2 of network e / 2: entries 0 and 1 share
                        // network 0, and entry 9 is channel 1 of network 4. With an odd count the
                        // last network is used on one channel only.
                        fastEntries.push_back ({ &fast[(size_t) e / 2], e % 2, a[(size_t) e].data() });
                        referenceEntries.push_back ({ &reference[(size_t) e / 2], e % 2, b[(size_t) e].data() });
                    }

                    for (int block = 0; block < 3; ++block)
                    {
                        for (int e = 0; e < count; ++e)
                        {
                            // Only the sample pointer moves on; network and channel stay, so both
                            // paths carry their state from block to block.
                            fastEntries[(size_t) e].samples = a[(size_t) e].data() + 37 * block;
                            referenceEntries[(size_t) e].network->processChannel (e % 2, b[(size_t) e].data() + 37 * block, 37);
                        }

                        processSubsonicBatch (fastEntries.data(), count, 37, lanes);
                    }

                    for (int e = 0; e < count; ++e)
                        for (size_t i = 0; i < a[(size_t) e].size(); ++i)
                            ASSERT_EQ (a[(size_t) e][i], b[(size_t) e][i])
                                << (withAvx2 ? "" : "without AVX2, ") << count << " entries, " << lanes << " lanes, entry " << e << ", sample " << i;
                }
            }
        }
    }

    /** The batch paths run the sections skewed by one sample each and stage their samples
        in pieces of 64: blocks shorter than the six sections, around it, around a piece and
        long ones, one after the other on the same states, give exactly the scalar result
        (non-finite samples inside short and long blocks and in a block's last samples). */
    class SubsonicBatchBlockLengths : public ::testing::TestWithParam<std::tuple<int, int, bool>>
    {
    };

    TEST_P (SubsonicBatchBlockLengths, EqualTheScalarPath)
    {
        const auto [count, lanes, withAvx2] = GetParam();
        std::unique_ptr<ScopedCpuFeaturesOverride> baseline;
        if (! withAvx2)
            baseline = std::make_unique<ScopedCpuFeaturesOverride> (CpuFeatures {});

        // The sum is 1057, and the order matters to the positions set below. Samples 1 to 10 fall
        // in the blocks of 2, 4 and 5, samples 300 to 309 in the block of 512, and sample 1055 in
        // the middle of the closing block of 3.
        const int lengths[] = { 1, 2, 4, 5, 6, 7, 31, 32, 33, 100, 512, 63, 64, 65, 129, 3 };
        auto total = 0;
        for (const auto n : lengths)
            total += n;

        std::array<SubsonicNetwork, 5> fast, reference;
        for (size_t k = 0; k < 5; ++k)
        {
            fast[k].design (48000.0 - 3000.0 * (double) k);
            reference[k].design (48000.0 - 3000.0 * (double) k);
        }

        std::vector<std::vector<float>> a ((size_t) count), b ((size_t) count);
        for (int e = 0; e < count; ++e)
        {
            const auto values = noise (total, (unsigned) (e + 11));
            a[(size_t) e].assign (values.begin(), values.end());
            a[(size_t) e][(size_t) (1 + e)] = std::numeric_limits<float>::quiet_NaN();   // inside the short blocks
            a[(size_t) e][(size_t) (300 + e)] = -std::numeric_limits<float>::infinity();
            a[(size_t) e][(size_t) (total - 2)] = std::numeric_limits<float>::infinity();   // the last block's odd tail
            b[(size_t) e] = a[(size_t) e];
        }

        auto start = 0;
        for (const auto n : lengths)
        {
            std::vector<SubsonicBatchEntry> entries;
            for (int e = 0; e < count; ++e)
            {
                entries.push_back ({ &fast[(size_t) e / 2], e % 2, a[(size_t) e].data() + start });
                reference[(size_t) e / 2].processChannel (e % 2, b[(size_t) e].data() + start, n);
            }

            processSubsonicBatch (entries.data(), count, n, lanes);
            start += n;

            // Starts from sample 0 after every block, not from the block's own start, so a batch
            // call that writes into samples already finished is caught as well.
            for (int e = 0; e < count; ++e)
                for (int i = 0; i < start; ++i)
                    ASSERT_EQ (a[(size_t) e][(size_t) i], b[(size_t) e][(size_t) i]) << "entry " << e << ", sample " << i << ", block of " << n;
        }

        // After the last block the skewed sections must have left the same x1 and y1 as the scalar
        // path, or the next block would start from a different state. The first index is the
        // channel, the second the section.
        for (int e = 0; e < count; ++e)
            for (int k = 0; k < SubsonicNetwork::sectionCount; ++k)
            {
                EXPECT_EQ (fast[(size_t) e / 2].states[e % 2][k].x1, reference[(size_t) e / 2].states[e % 2][k].x1) << e << " " << k;
                EXPECT_EQ (fast[(size_t) e / 2].states[e % 2][k].y1, reference[(size_t) e / 2].states[e % 2][k].y1) << e << " " << k;
            }
    }

    // Gives 16 cases. Seven entries leave a remainder with both lane widths, so full groups and
    // leftovers are covered.
    INSTANTIATE_TEST_SUITE_P (CountsLanesAndAvx2, SubsonicBatchBlockLengths,
                              ::testing::Combine (::testing::Values (2, 4, 7, 10), ::testing::Values (2, 4), ::testing::Bool()));

    TEST (SubsonicNetwork, BatchAllocatesNothing)
    {
        // Networks, buffers and entries are all prepared before the counter starts, because the
        // vectors allocate.
        std::array<SubsonicNetwork, 5> networks;
        std::vector<std::vector<float>> buffers (10, std::vector<float> (512, 0.25f));
        std::array<SubsonicBatchEntry, 10> entries;
        for (size_t e = 0; e < 10; ++e)
        {
            networks[e / 2].design (48000.0);
            entries[e] = { &networks[e / 2], (int32_t) (e % 2), buffers[e].data() };
        }

        ScopedAllocationCounter counter;
        // 0 is included because chooseSubsonicLanes() may return it too, beside 2 and 4.
        for (const int lanes : { 0, 2, 4 })
            processSubsonicBatch (entries.data(), 10, 512, lanes);
        networks[0].processChannel (0, buffers[0].data(), 512);
        EXPECT_EQ (counter.count(), 0u);
    }

    //==============================================================================
    TEST (SubsonicNetwork, LaneChoiceIsMeasuredOncePerKey)
    {
        // The counter runs for the whole process, so the test looks at its increase and not at its
        // value. The first call must use a key that hasn't been measured yet, which is the reason
        // for the unusual rate.
        const auto before = getSubsonicLaneMeasurementCount();
        const auto choice = chooseSubsonicLanes (47000.0, 8, 1);   // read as (47000, 16, 2)
        EXPECT_TRUE (choice == 0 || choice == 2);                  // four lanes need four channels
        EXPECT_EQ (getSubsonicLaneMeasurementCount(), before + 1);

        EXPECT_EQ (chooseSubsonicLanes (47000.0, 16, 2), choice);
        // Values that are too small land on the same key: a block of -5 is read as 16 and 0
        // channels as 2, so no new measurement is made.
        EXPECT_EQ (chooseSubsonicLanes (47000.0, -5, 0), choice);
        EXPECT_EQ (getSubsonicLaneMeasurementCount(), before + 1);

        const auto wide = chooseSubsonicLanes (47000.0, 4096, 40);   // read as (47000, 1024, 10)
        EXPECT_TRUE (wide == 0 || wide == 2 || wide == 4);
        EXPECT_EQ (chooseSubsonicLanes (47000.0, 1024, 10), wide);
        // Two keys in all, two measurements, although five calls were made.
        EXPECT_EQ (getSubsonicLaneMeasurementCount(), before + 2);
    }

    TEST (SubsonicNetwork, WithoutAvx2TheChoiceIsNeverFour)
    {
        // The rate differs from the one in the previous test, so these keys don't meet its
        // remembered choices. Each channel count is large enough for four lanes, which leaves the
        // missing AVX2 as the reason to rule them out.
        ScopedCpuFeaturesOverride baseline { CpuFeatures {} };
        for (const int channels : { 4, 8, 10 })
            EXPECT_NE (chooseSubsonicLanes (47001.0, 256, channels), 4) << channels;
    }
}
