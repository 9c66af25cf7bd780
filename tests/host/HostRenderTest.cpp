#include "HostTestSupport.h"

#include <cmath>

namespace
{
    using HostRenderTest = HostTest;

    double peakDb (const juce::AudioBuffer<float>& buffer, int start, int length)
    {
        float peak = 0.0f;

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            peak = juce::jmax (peak, buffer.getMagnitude (channel, start, length));

        return juce::Decibels::gainToDecibels ((double) peak, -200.0);
    }

    //==============================================================================
    TEST_F (HostRenderTest, DemoRendersEightSecondsOfStereoToTheDefaultPath)
    {
        const auto result = run ({ "--quiet" });
        ASSERT_TRUE (result.succeeded()) << result.describe();

        const auto demo = readTestWav (file ("out/demo-out.wav"));
        ASSERT_TRUE (demo.has_value()) << result.describe();
        EXPECT_EQ (demo->sampleRate, 48000.0);
        EXPECT_EQ (demo->samples.getNumChannels(), 2);
        EXPECT_EQ (demo->samples.getNumSamples(), 8 * 48000);
        EXPECT_EQ (demo->bitsPerSample, 32);

        EXPECT_EQ (findReportValue (result.out, "input"), "built-in demo (drums and bass)");
        EXPECT_EQ (findReportValue (result.out, "length"), "384000 samples (8.000 s)");
        EXPECT_EQ (findReportValue (result.out, "output"), file ("out/demo-out.wav").getFullPathName().toStdString());

        // A kick or a snare on every beat: no beat of the demo is quiet, none clips.
        for (int beat = 0; beat < 16; ++beat)
        {
            const auto level = peakDb (demo->samples, beat * 24000, 24000);
            EXPECT_GT (level, -12.0) << "beat " << beat;
            EXPECT_LE (level, 0.0) << "beat " << beat;
        }
    }

    TEST_F (HostRenderTest, DemoIsTheSameOnEveryRun)
    {
        const auto first = run ({ "--quiet", "--output", path ("a.wav") });
        const auto second = run ({ "--quiet", "--output", path ("b.wav") });
        ASSERT_TRUE (first.succeeded()) << first.describe();
        ASSERT_TRUE (second.succeeded()) << second.describe();

        juce::MemoryBlock a, b;
        ASSERT_TRUE (file ("a.wav").loadFileAsData (a));
        ASSERT_TRUE (file ("b.wav").loadFileAsData (b));
        EXPECT_TRUE (a == b);
    }

    TEST_F (HostRenderTest, ReportShowsLevelsInDecibelsFullScale)
    {
        // A 1 kHz sine at half scale, whole periods: peak -6.0 dBFS, RMS -9.0 dBFS.
        juce::AudioBuffer<float> sine (2, 4800);

        for (int i = 0; i < sine.getNumSamples(); ++i)
        {
            const auto x = (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * 1000.0 * i / 48000.0));
            sine.setSample (0, i, x);
            sine.setSample (1, i, x);
        }

        writeTestWav (file ("sine.wav"), sine, 48000.0, 32);
        const auto result = run ({ "--input", path ("sine.wav"), "--output", path ("out.wav"), "--quiet" });
        ASSERT_TRUE (result.succeeded()) << result.describe();

        EXPECT_EQ (findReportValue (result.out, "input level"), "peak -6.0 dBFS, RMS -9.0 dBFS");
        EXPECT_FALSE (findReportValue (result.out, "output level").empty());
        EXPECT_EQ (findReportValue (result.out, "sample rate"), "48000 Hz");
        EXPECT_EQ (findReportValue (result.out, "channels"), "2");
        EXPECT_EQ (findReportValue (result.out, "length"), "4800 samples (0.100 s)");
        EXPECT_EQ (findReportValue (result.out, "block size"), "512");
        EXPECT_EQ (findReportValue (result.out, "sidechain"), "none");
        EXPECT_EQ (findReportValue (result.out, "buses"), "Input Stereo, Sidechain off -> Output Stereo");
    }

    TEST_F (HostRenderTest, ProgressInALogIsOneShortLine)
    {
        const auto result = run ({ "--input", writeInput ("in.wav", 2, 48000), "--output", path ("out.wav"), "--block-size", "64" });
        ASSERT_TRUE (result.succeeded()) << result.describe();
        EXPECT_EQ (result.err, "rendering: 25% 50% 75% 100%\n");
    }

    //==============================================================================
    struct FormatCase
    {
        const char* name;
        double sampleRate;
        int channels;
        int bitsPerSample;
        int samples;
        int blockSize;
    };

    void PrintTo (const FormatCase& c, std::ostream* os) { *os << c.name; }

    class RenderFormatTest : public HostTest, public ::testing::WithParamInterface<FormatCase>
    {
    };

    TEST_P (RenderFormatTest, OutputKeepsRateChannelsAndLength)
    {
        const auto& c = GetParam();
        const auto input = writeInput ("in.wav", c.channels, c.samples, c.sampleRate, c.bitsPerSample);

        const auto result = run ({ "--input", input, "--output", path ("out.wav"), "--block-size", std::to_string (c.blockSize), "--quiet" });
        ASSERT_TRUE (result.succeeded()) << result.describe();

        const auto output = readTestWav (file ("out.wav"));
        ASSERT_TRUE (output.has_value());
        EXPECT_EQ (output->sampleRate, c.sampleRate);
        EXPECT_EQ (output->samples.getNumChannels(), c.channels);
        EXPECT_EQ (output->samples.getNumSamples(), c.samples);
        EXPECT_EQ (output->bitsPerSample, 32);
        EXPECT_EQ (findReportValue (result.out, "channels"), std::to_string (c.channels));
    }

    INSTANTIATE_TEST_SUITE_P (Formats, RenderFormatTest, ::testing::Values (
        FormatCase { "Mono44k16Bit", 44100.0, 1, 16, 12345, 512 },
        FormatCase { "Stereo48k24BitSmallBlocks", 48000.0, 2, 24, 4801, 64 },
        FormatCase { "Stereo96kFloatLargeBlocks", 96000.0, 2, 32, 9000, 4096 },
        FormatCase { "MonoSingleSampleBlocks", 48000.0, 1, 32, 1000, 1 },
        FormatCase { "StereoShorterThanOneBlock", 22050.0, 2, 16, 3, 512 },
        FormatCase { "StereoEmpty", 48000.0, 2, 32, 0, 512 }),
        [] (const ::testing::TestParamInfo<FormatCase>& p) { return std::string (p.param.name); });

    //==============================================================================
    // The processor does not change audio yet: what goes in comes out, sample for sample.
    TEST_F (HostRenderTest, OutputEqualsInputExactlyWhileProcessingPassesAudioThrough)
    {
        for (const auto& [channels, bits] : { std::pair { 1, 16 }, std::pair { 2, 32 }, std::pair { 2, 24 } })
        {
            SCOPED_TRACE (std::to_string (channels) + " channels, " + std::to_string (bits) + " bit");
            writeInput ("in.wav", channels, 7777, 48000.0, bits, (juce::uint32) (channels * 100 + bits));

            const auto result = run ({ "--input", path ("in.wav"), "--output", path ("out.wav"), "--quiet" });
            ASSERT_TRUE (result.succeeded()) << result.describe();

            const auto input = readTestWav (file ("in.wav"));
            const auto output = readTestWav (file ("out.wav"));
            ASSERT_TRUE (input.has_value() && output.has_value());
            ASSERT_EQ (output->samples.getNumChannels(), channels);
            ASSERT_EQ (output->samples.getNumSamples(), input->samples.getNumSamples());

            int differences = 0;

            for (int channel = 0; channel < channels; ++channel)
                for (int i = 0; i < input->samples.getNumSamples(); ++i)
                    differences += input->samples.getSample (channel, i) != output->samples.getSample (channel, i) ? 1 : 0;

            EXPECT_EQ (differences, 0);
        }
    }

    //==============================================================================
    struct SidechainCase
    {
        const char* name;
        int mainChannels;
        int sidechainChannels;
        int sidechainSamples;   ///< the input has 4800
    };

    void PrintTo (const SidechainCase& c, std::ostream* os) { *os << c.name; }

    class SidechainRenderTest : public HostTest, public ::testing::WithParamInterface<SidechainCase>
    {
    };

    TEST_P (SidechainRenderTest, EnablesTheSidechainBusAndKeepsTheInputsLength)
    {
        const auto& c = GetParam();
        const auto input = writeInput ("in.wav", c.mainChannels, 4800);
        const auto sidechain = writeInput ("sc.wav", c.sidechainChannels, c.sidechainSamples, 48000.0, 32, 99);

        const auto result = run ({ "--input", input, "--sidechain", sidechain, "--output", path ("out.wav"), "--quiet" });
        ASSERT_TRUE (result.succeeded()) << result.describe();

        EXPECT_EQ (findReportValue (result.out, "sidechain"),
                   file ("sc.wav").getFullPathName().toStdString() + " (" + std::to_string (c.sidechainChannels) + " ch)");

        const auto layout = [] (int channels) { return std::string (channels == 1 ? "Mono" : "Stereo"); };
        EXPECT_EQ (findReportValue (result.out, "buses"),
                   "Input " + layout (c.mainChannels) + ", Sidechain " + layout (c.sidechainChannels) + " -> Output " + layout (c.mainChannels));

        const auto output = readTestWav (file ("out.wav"));
        ASSERT_TRUE (output.has_value());
        EXPECT_EQ (output->samples.getNumChannels(), c.mainChannels);
        EXPECT_EQ (output->samples.getNumSamples(), 4800);
    }

    INSTANTIATE_TEST_SUITE_P (Layouts, SidechainRenderTest, ::testing::Values (
        SidechainCase { "StereoWithStereoSidechain", 2, 2, 4800 },
        SidechainCase { "StereoWithMonoSidechain", 2, 1, 4800 },
        SidechainCase { "MonoWithMonoSidechain", 1, 1, 4800 },
        SidechainCase { "MonoWithStereoSidechain", 1, 2, 4800 },
        SidechainCase { "ShorterSidechainIsPadded", 2, 2, 1000 },
        SidechainCase { "LongerSidechainIsCut", 2, 1, 20000 }),
        [] (const ::testing::TestParamInfo<SidechainCase>& p) { return std::string (p.param.name); });
}
