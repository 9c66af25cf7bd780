#include "MultibandTestSupport.h"

#include <gtest/gtest.h>

using namespace multiband_test;

namespace
{
    struct LatencyCase
    {
        const char* name;
        double sampleRate;
        std::vector<float> edges;
        bool minimumPhase;
        int expected;
    };

    void PrintTo (const LatencyCase& c, std::ostream* os) { *os << c.name; }

    class MultibandLatency : public ::testing::TestWithParam<LatencyCase> {};

    // "Good" with "Ahead" 4 ms: the chain's 4 ms + 135 + 1 samples, plus ceil (0.06 fs)
    // while "Linear Phase" has an edge to split at.
    TEST_P (MultibandLatency, IsTheChainLatencyPlusTheLinearPhaseCrossover)
    {
        const auto& c = GetParam();
        NewProjectAudioProcessor p;
        setBands (p, c.edges);
        setPhase (p, c.minimumPhase);
        prepare (p, c.sampleRate);

        ASSERT_TRUE (p.bandProcessorsReady);
        EXPECT_EQ (p.reportedLatency.load(), c.expected);

        juce::AudioBuffer<float> block (2, hostBlock);
        block.clear();
        juce::MidiBuffer midi;
        p.processBlock (block, midi);
        EXPECT_EQ (p.reportedLatency.load(), c.expected) << "after the first block";

        EXPECT_TRUE (reportsSettle (p));
        EXPECT_EQ (p.getLatencySamples(), c.expected) << "as the host sees it";
    }

    INSTANTIATE_TEST_SUITE_P (Cases, MultibandLatency, ::testing::Values (
        LatencyCase { "TwoLinearBands48k", 48000.0, { 1000.0f }, false, 192 + 136 + 2880 },
        LatencyCase { "TwoMinimumBands48k", 48000.0, { 1000.0f }, true, 192 + 136 },
        LatencyCase { "OneFullBandLinear48k", 48000.0, {}, false, 192 + 136 },
        LatencyCase { "FiveLinearBands44k", 44100.0, { 100.0f, 500.0f, 2000.0f, 8000.0f }, false, 176 + 136 + 2646 },
        LatencyCase { "TwoLinearBands96k", 96000.0, { 1000.0f }, false, 384 + 136 + 5760 },
        LatencyCase { "TwoLinearBands8k", 8000.0, { 1000.0f }, false, 32 + 136 + 480 }),
        [] (const ::testing::TestParamInfo<LatencyCase>& c) { return std::string (c.param.name); });
}

namespace
{
    const std::vector<float> layoutsByBandCount[] {
        {}, {},
        { 1000.0f },
        { 200.0f, 2000.0f },
        { 150.0f, 1000.0f, 6000.0f },
        { 100.0f, 500.0f, 2000.0f, 8000.0f },
    };

    class NeutralBands : public ::testing::TestWithParam<int> {};

    std::string bandCountName (const ::testing::TestParamInfo<int>& info) { return std::to_string (info.param) + "Bands"; }

    /** The magnitude in dB of the transfer function from input to output at bin k of a
        period of periodic noise, measured on the last whole period. */
    std::vector<double> periodicNoiseResponseDb (NewProjectAudioProcessor& p, int order)
    {
        const auto period = 1 << order;
        const auto source = noise (period, 0.25f, 3, true);
        juce::AudioBuffer<float> input (2, 3 * period);

        for (int k = 0; k < 3; ++k)
            for (int channel = 0; channel < 2; ++channel)
                input.copyFrom (channel, k * period, source, channel, 0, period);

        const auto output = render (p, input, hostBlock);

        juce::dsp::FFT fft (order);
        std::vector<juce::dsp::Complex<float>> x ((size_t) period), y ((size_t) period), X ((size_t) period), Y ((size_t) period);

        for (int i = 0; i < period; ++i)
        {
            x[(size_t) i] = source.getSample (0, i);
            y[(size_t) i] = output.getSample (0, 2 * period + i);
        }

        fft.perform (x.data(), X.data(), false);
        fft.perform (y.data(), Y.data(), false);

        std::vector<double> db ((size_t) period / 2);

        for (size_t k = 1; k < db.size(); ++k)
            db[k] = 20.0 * std::log10 (std::abs (Y[k]) / std::abs (X[k]));

        return db;
    }

    // Neutral bands: "Linear Phase" gives the input delayed by the latency (the regions
    // add up to the delayed input), "Minimum Phase" an all-pass with a flat magnitude.
    TEST_P (NeutralBands, LinearPhaseIsADelayAndMinimumPhaseIsFlat)
    {
        const auto bands = GetParam();
        NewProjectAudioProcessor p;
        setBands (p, layoutsByBandCount[bands]);
        setAllBandsNeutral (p);
        prepare (p);
        ASSERT_TRUE (settle (p));
        ASSERT_GT (p.crossoverLatency, 0);

        const auto latency = p.reportedLatency.load();
        const auto input = noise (12000 + latency, 0.5f, 7);
        const auto output = render (p, input, hostBlock);

        auto nullDb = -300.0;

        for (int channel = 0; channel < 2; ++channel)
            nullDb = std::max (nullDb, differenceDb (output, input, channel, latency, 0, 12000));

        EXPECT_LT (nullDb, -100.0);

        // The switch fades out, holds the delayed input and fades in on the new crossover.
        setPhase (p, true);
        ASSERT_TRUE (settle (p));
        EXPECT_EQ (p.crossoverLatency, 0);
        EXPECT_EQ (p.reportedLatency.load(), latency - p.linearPhaseCrossover.getLatency());

        constexpr int order = 15;
        const auto db = periodicNoiseResponseDb (p, order);
        auto worst = 0.0;

        for (size_t k = 1; k < db.size(); ++k)
        {
            const auto frequency = (double) k * rate / (1 << order);

            if (frequency >= 20.0 && frequency <= 20000.0)
                worst = std::max (worst, std::abs (db[k]));
        }

        EXPECT_LT (worst, 0.01) << "dB off flat between 20 Hz and 20 kHz";
        std::cout << bands << " bands: linear phase within " << nullDb << " dBFS of the delayed input, minimum phase flat within "
                  << worst << " dB\n";
    }

    INSTANTIATE_TEST_SUITE_P (Counts, NeutralBands, ::testing::Range (2, 6), bandCountName);
}

namespace
{
    // A band turned down by 12 dB in "Linear Phase": the response around the delayed
    // impulse is symmetric, so some of its energy arrives before the main peak. The
    // figure goes to the test log (pre-ringing energy relative to the whole response).
    TEST (MultibandResponse, LinearPhasePreRingingOfABandAtMinus12dB)
    {
        NewProjectAudioProcessor p;
        setBands (p, { 200.0f, 2000.0f });
        setAllBandsNeutral (p);
        setBandParameter (p, 1, "gain", -12.0f);
        prepare (p);
        ASSERT_TRUE (settle (p));

        const auto latency = p.reportedLatency.load();
        juce::AudioBuffer<float> input (2, 2 * latency + 4800);
        input.clear();
        input.setSample (0, 0, 1.0f);
        input.setSample (1, 0, 1.0f);
        const auto output = render (p, input, hostBlock);

        auto peak = 0;

        for (int i = 0; i < output.getNumSamples(); ++i)
            if (std::abs (output.getSample (0, i)) > std::abs (output.getSample (0, peak)))
                peak = i;

        EXPECT_EQ (peak, latency);

        double before = 0.0, total = 0.0, largestEarly = 0.0;
        auto firstAudible = peak;

        for (int i = 0; i < output.getNumSamples(); ++i)
        {
            const auto x = (double) output.getSample (0, i);
            total += x * x;

            if (i < peak)
            {
                before += x * x;
                largestEarly = std::max (largestEarly, std::abs (x));

                if (std::abs (x) > 1.0e-3 * std::abs (output.getSample (0, peak)))
                    firstAudible = std::min (firstAudible, i);
            }
        }

        const auto preRingingDb = 10.0 * std::log10 (before / total);
        const auto peakDb = juce::Decibels::gainToDecibels (largestEarly / std::abs (output.getSample (0, peak)));
        RecordProperty ("preRingingDb", std::to_string (preRingingDb));
        std::cout << "pre-ringing of a band at -12 dB: " << preRingingDb << " dB of the response energy, largest early sample "
                  << peakDb << " dB below the peak, above -60 dB from " << 1000.0 * (peak - firstAudible) / rate
                  << " ms before it\n";

        // The response is the delayed impulse minus three quarters of the band's region,
        // a symmetric kernel: about half of the region's energy comes early.
        EXPECT_LT (preRingingDb, -10.0);
        EXPECT_GT (preRingingDb, -40.0);
    }

    struct TwoToneCase
    {
        const char* name;
        bool minimumPhase;
    };

    void PrintTo (const TwoToneCase& c, std::ostream* os) { *os << c.name; }

    class TwoTone : public ::testing::TestWithParam<TwoToneCase> {};

    // Compressing the low band (100 Hz tone far above its threshold) leaves the 8 kHz tone
    // in the high band as it was.
    TEST_P (TwoTone, CompressingTheLowBandLeavesTheHighToneUntouched)
    {
        NewProjectAudioProcessor p;
        setBands (p, { 1000.0f });
        setAllBandsNeutral (p);
        setPhase (p, GetParam().minimumPhase);
        setBandParameter (p, 0, "threshold", 30.0f);
        setBandParameter (p, 0, "ratio", 10.0f);
        setBandParameter (p, 0, "knee", 0.0f);
        prepare (p);
        ASSERT_TRUE (settle (p));

        const auto n = 48000;
        auto input = makeSignal (n, [] (int i)
        {
            const auto t = i / rate;
            return (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * 100.0 * t)
                            + 0.1 * std::sin (juce::MathConstants<double>::twoPi * 8000.0 * t));
        });

        const auto output = render (p, input, hostBlock);
        const auto start = n / 2, length = 24000;   // whole periods of both tones

        for (int channel = 0; channel < 2; ++channel)
        {
            const auto highIn = toneAmplitude (input, channel, 8000.0, start, length);
            const auto highOut = toneAmplitude (output, channel, 8000.0, start, length);
            const auto lowIn = toneAmplitude (input, channel, 100.0, start, length);
            const auto lowOut = toneAmplitude (output, channel, 100.0, start, length);

            EXPECT_NEAR (juce::Decibels::gainToDecibels (highOut / highIn), 0.0, 0.1) << "high tone, channel " << channel;
            EXPECT_LT (juce::Decibels::gainToDecibels (lowOut / lowIn), -12.0) << "low tone, channel " << channel;
        }
    }

    INSTANTIATE_TEST_SUITE_P (Phases, TwoTone, ::testing::Values (TwoToneCase { "LinearPhase", false },
                                                                   TwoToneCase { "MinimumPhase", true }),
                              [] (const ::testing::TestParamInfo<TwoToneCase>& c) { return std::string (c.param.name); });
}

namespace
{
    class LayoutEdits : public ::testing::TestWithParam<TwoToneCase> {};

    // The band-layout operations as the editor calls them, during playback, with bands at
    // different gains so that every change is audible: an edge move glides, adding and
    // removing bands fade through the delayed input, solo fades the other bands. None of
    // it may click: after the high-pass that keeps only what a jump would add, the output
    // stays 60 dB below the tones it carries.
    TEST_P (LayoutEdits, AddingRemovingMovingAndSoloingBandsDoesNotClick)
    {
        NewProjectAudioProcessor p;
        setBands (p, { 400.0f, 1200.0f });
        setAllBandsNeutral (p);
        setPhase (p, GetParam().minimumPhase);
        setBandParameter (p, 1, "gain", -9.0f);
        setBandParameter (p, 2, "gain", 6.0f);
        prepare (p);
        ASSERT_TRUE (settle (p));

        const auto blocksPerStep = 12;   // 120 ms between edits
        const std::function<void()> edits[] {
            [&] { p.setBandRange (1, { 500.0f, 1500.0f }); },
            [&] { p.setBandRange (0, { 20.0f, 500.0f }); },
            [&] { p.insertBand (1, { 300.0f, 500.0f }, 0, true); },
            [&] { p.setSoloBand (2); },
            [&] { p.setSoloBand (-1); },
            [&] { p.setBandEnabled (3, false); },
            [&] { p.removeBand (1); },
            [&] { p.setBandRange (1, { 900.0f, 2500.0f }); },
            [&] { p.setSoloBand (0); },
            [] {},
        };

        const auto totalBlocks = (int) std::size (edits) * blocksPerStep + 2 * blocksPerStep;
        const auto input = makeSignal (totalBlocks * hostBlock, threeTones);
        juce::AudioBuffer<float> output (input);
        juce::MidiBuffer midi;

        for (int block = 0; block < totalBlocks; ++block)
        {
            if (block % blocksPerStep == 0 && block / blocksPerStep < (int) std::size (edits))
                edits[block / blocksPerStep]();

            juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, block * hostBlock, hostBlock);
            p.processBlock (view, midi);

            if (! p.linearPhaseCrossover.hasAdoptedDesign())
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        EXPECT_EQ (p.getBandCount(), 3);
        const auto inputLevel = clickLevelDb (input, 2400);
        const auto outputLevel = clickLevelDb (output, p.reportedLatency.load() + 2400);
        std::cout << "above 12 kHz: input " << inputLevel << " dBFS, output " << outputLevel << " dBFS\n";
        EXPECT_LT (inputLevel, -120.0);
        EXPECT_LT (outputLevel, -70.0);
    }

    // Soloing fades every other band (and the rest) out over 15 ms, with no layout fade;
    // ending the solo fades them back in.
    TEST_P (LayoutEdits, SoloFadesTheOtherBandsInFifteenMilliseconds)
    {
        NewProjectAudioProcessor p;
        setBands (p, { 1000.0f });
        setAllBandsNeutral (p);
        setPhase (p, GetParam().minimumPhase);
        prepare (p);
        ASSERT_TRUE (settle (p));

        const auto latency = p.reportedLatency.load();
        const auto n = 9600 + latency;
        const auto input = makeSignal (n, sine (8000.0, 0.5, rate));   // only in band 2
        auto output = input;
        juce::MidiBuffer midi;
        const auto soloAt = 4800;   // a block boundary
        const auto fade = (int) (0.015 * rate);

        for (int start = 0; start < n; start += hostBlock)
        {
            if (start == soloAt)
                p.setSoloBand (0);

            juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, start, juce::jmin (hostBlock, n - start));
            p.processBlock (view, midi);
        }

        EXPECT_FALSE (p.isCrossoverStartPending()) << "solo is no layout change";
        const auto level = rmsDb (input, 0, 0, 4800);
        EXPECT_NEAR (rmsDb (output, 0, soloAt - 960, 960) - level, 0.0, 0.01) << "before the solo";
        EXPECT_NEAR (rmsDb (output, 0, soloAt, fade) - level, -4.77, 0.3) << "a linear fade: a third of the power";
        EXPECT_LT (rmsDb (output, 0, soloAt + fade, 2400) - level, -60.0) << "after 15 ms";
    }

    INSTANTIATE_TEST_SUITE_P (Phases, LayoutEdits, ::testing::Values (TwoToneCase { "LinearPhase", false },
                                                                       TwoToneCase { "MinimumPhase", true }),
                              [] (const ::testing::TestParamInfo<TwoToneCase>& c) { return std::string (c.param.name); });
}
