#include "MultibandTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    using namespace multiband_test;

    /** Pink noise (white noise through Paul Kellet's economy filter), different on the two
        channels, about -17 dBFS RMS. */
    juce::AudioBuffer<float> pinkNoise (int n, unsigned seed)
    {
        juce::AudioBuffer<float> buffer (2, n);
        std::mt19937 random (seed);
        std::uniform_real_distribution<float> unit (-1.0f, 1.0f);

        for (int channel = 0; channel < 2; ++channel)
        {
            float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f;

            for (int i = 0; i < n; ++i)
            {
                const auto white = unit (random);
                b0 = 0.99765f * b0 + white * 0.0990460f;
                b1 = 0.96300f * b1 + white * 0.2965164f;
                b2 = 0.57000f * b2 + white * 1.0526913f;
                buffer.setSample (channel, i, 0.1f * (b0 + b1 + b2 + white * 0.1848f));
            }
        }

        return buffer;
    }

    struct BlockSizeCase
    {
        const char* name;
        std::vector<float> edges;          ///< the layout at prepare
        std::vector<float> changedEdges;   ///< the layout from the change on
        bool minimumPhase;
    };

    void PrintTo (const BlockSizeCase& c, std::ostream* os) { *os << c.name; }

    constexpr int blockSizes[] { 64, 512, 4096, 65536 };
    constexpr int changeAt = 65536;            // a block boundary for every size above
    constexpr int totalSamples = 3 * 65536;    // about 4 s

    /** An offline render as a host bounces: the case's layout prepared, every band at
        threshold -30 dB, ratio 4, AutoGain off; the layout changed at changeAt. The analog
        variation comes from reference, so every render has the same. */
    juce::AudioBuffer<float> renderInBlocks (const BlockSizeCase& c, NewProjectAudioProcessor& reference,
                                             const juce::AudioBuffer<float>& input, int block)
    {
        NewProjectAudioProcessor p;
        p.setNonRealtime (true);
        setParameter (p, "analogRandomness", 0.0f);
        setPhase (p, c.minimumPhase);
        setBands (p, c.edges);

        for (int band = 0; band < 5; ++band)
        {
            setBandParameter (p, band, "threshold", 30.0f);
            setBandParameter (p, band, "ratio", 4.0f);
            setBandParameter (p, band, "auto", 0.0f);
        }

        prepare (p, rate, block);
        copyAnalogVariation (reference, p);

        juce::AudioBuffer<float> output (input);
        juce::MidiBuffer midi;

        for (int start = 0; start < totalSamples; start += block)
        {
            if (start == changeAt)
                setBands (p, c.changedEdges);

            juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, start, block);
            p.processBlock (view, midi);
        }

        return output;
    }

    class MultibandBlockSize : public ::testing::TestWithParam<BlockSizeCase> {};

    // The host's block size changes nothing: from the first block after prepare, through a
    // change of the band count and its fades, renders in blocks of 64 to 65536 samples
    // agree, and so does the level they take off.
    TEST_P (MultibandBlockSize, RendersAgreeWhateverTheBlockSize)
    {
        const auto& c = GetParam();
        const auto input = pinkNoise (totalSamples, 27);

        NewProjectAudioProcessor reference;
        setParameter (reference, "analogRandomness", 0.0f);
        prepare (reference);

        std::vector<juce::AudioBuffer<float>> outputs;

        for (const auto block : blockSizes)
            outputs.push_back (renderInBlocks (c, reference, input, block));

        auto worst = -300.0;
        const auto inputDb = rmsDb (input, 0, 0, totalSamples);

        for (size_t k = 0; k < outputs.size(); ++k)
        {
            const auto reductionDb = inputDb - rmsDb (outputs[k], 0, 0, totalSamples);
            const auto firstPartDb = inputDb - rmsDb (outputs[k], 0, 0, changeAt);
            std::cout << c.name << ", blocks of " << blockSizes[k] << ": " << reductionDb << " dB less overall, "
                      << firstPartDb << " dB less before the change";

            if (k > 0)
            {
                auto difference = -300.0;

                for (int channel = 0; channel < 2; ++channel)
                    difference = std::max (difference, differenceDb (outputs[k], outputs[0], channel, 0, 0, totalSamples));

                worst = std::max (worst, difference);
                std::cout << ", largest difference to blocks of 64: " << difference << " dBFS";
                EXPECT_NEAR (reductionDb, inputDb - rmsDb (outputs[0], 0, 0, totalSamples), 0.01) << blockSizes[k];
            }

            std::cout << "\n";
            EXPECT_GT (firstPartDb, 3.0) << "the first block is compressed, blocks of " << blockSizes[k];
        }

        RecordProperty ("worstDifferenceDb", std::to_string (worst));
        EXPECT_LT (worst, -100.0);
    }

    INSTANTIATE_TEST_SUITE_P (Layouts, MultibandBlockSize, ::testing::Values (
        BlockSizeCase { "TwoBandsMinimumPhase", { 1000.0f }, { 300.0f, 3000.0f }, true },
        BlockSizeCase { "TwoBandsLinearPhase", { 1000.0f }, { 300.0f, 3000.0f }, false },
        BlockSizeCase { "FiveBandsMinimumPhase", { 150.0f, 500.0f, 2000.0f, 6000.0f }, { 250.0f, 4000.0f }, true },
        BlockSizeCase { "FiveBandsLinearPhase", { 150.0f, 500.0f, 2000.0f, 6000.0f }, { 250.0f, 4000.0f }, false }),
        [] (const auto& info) { return std::string (info.param.name); });
}
