/*
 * Runs the host on generated WAV files and on its built-in demo, then checks both the file it
 * writes and the report it prints. A test usually writes its input into the test's folder, runs
 * the host with --quiet, and reads the output back for its rate, channels, length or samples.
 * Comparisons of samples take the largest difference over the channels and turn it into decibels,
 * so the limits read as levels. Two parameterised suites cover file formats with block sizes, and
 * channel layouts with sidechain lengths. ASSERTs on success and on readable files come before the
 * samples are touched.
 */
#include "HostTestSupport.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>

namespace
{
    using HostRenderTest = HostTest;

    // Gives the highest absolute sample of all channels in the range, in dB relative to full
    // scale, with -200 standing for silence. The range from start over length samples must lie
    // inside the buffer.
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
        // Neither --input nor --output is given, so the host renders its demo to the default path
        // below its working folder.
        const auto result = run ({ "--quiet" });
        ASSERT_TRUE (result.succeeded()) << result.describe();

        const auto demo = readTestWav (file ("out/demo-out.wav"));
        ASSERT_TRUE (demo.has_value()) << result.describe();
        EXPECT_EQ (demo->sampleRate, 48000.0);
        EXPECT_EQ (demo->samples.getNumChannels(), 2);
        // 8 s at 48 kHz are 384000 samples, the figure the report's length line has to show as
        // well. The beat loop below relies on it: 16 beats of 24000 samples reach exactly to the
        // end.
        EXPECT_EQ (demo->samples.getNumSamples(), 8 * 48000);
        // No output format was asked for; 32 bits is what the host writes by itself.
        EXPECT_EQ (demo->bitsPerSample, 32);

        EXPECT_EQ (findReportValue (result.out, "input"), "built-in demo (drums and bass)");
        EXPECT_EQ (findReportValue (result.out, "length"), "384000 samples (8.000 s)");
        EXPECT_EQ (findReportValue (result.out, "output"), file ("out/demo-out.wav").getFullPathName().toStdString());

        // A kick or a snare on every beat: no beat of the demo is lost.
        for (int beat = 0; beat < 16; ++beat)
            EXPECT_GT (peakDb (demo->samples, beat * 24000, 24000), -12.0) << "beat " << beat;

        // It is compressed: the report measures the gain change it applied.
        const auto reduction = juce::String (findReportValue (result.out, "gain reduction"));
        // Checked first because fromFirstOccurrenceOf gives an empty string when "max " is absent,
        // and that would read as 0 dB and fail with a misleading message.
        ASSERT_TRUE (reduction.startsWith ("max ")) << result.out;
        // getDoubleValue reads the number at the start and ignores the unit behind it.
        EXPECT_GT (reduction.fromFirstOccurrenceOf ("max ", false, false).getDoubleValue(), 3.0) << reduction;
        EXPECT_FALSE (findReportValue (result.out, "crest factor").empty());
        EXPECT_TRUE (findReportValue (result.out, "warning").empty()) << "no NaN or infinite output";
    }

    // The analog variation draws new tolerances at every prepare; without randomness two
    // renders agree to the last bits, and with the default randomness nearly so. "The last
    // bits": prepare picks the fastest of several verified oversampler paths by timing them,
    // and on a busy machine two processes can pick differently (the paths agree within
    // rounding; measured up to -129 dB on the demo under load).
    TEST_F (HostRenderTest, DemoRepeatsWithinRoundingWithoutRandomness)
    {
        // The two runs differ in their output file alone, so a difference between the files comes
        // from the processing.
        const auto first = run ({ "--quiet", "--output", path ("a.wav"), "--set", "Randomness=0" });
        const auto second = run ({ "--quiet", "--output", path ("b.wav"), "--set", "Randomness=0" });
        ASSERT_TRUE (first.succeeded()) << first.describe();
        ASSERT_TRUE (second.succeeded()) << second.describe();

        const auto a = readTestWav (file ("a.wav"));
        const auto b = readTestWav (file ("b.wav"));
        ASSERT_TRUE (a.has_value() && b.has_value());
        // The loop below indexes both buffers with the length of the first.
        ASSERT_EQ (a->samples.getNumSamples(), b->samples.getNumSamples());
        float rounding = 0.0f;

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < a->samples.getNumSamples(); ++i)
                rounding = juce::jmax (rounding, std::abs (a->samples.getSample (channel, i) - b->samples.getSample (channel, i)));

        // The floor of -200 matters here. Two identical renders give a difference of 0, and the
        // default floor of gainToDecibels, -100 dB, would lie above the limit and fail the test.
        // The limit itself is an amplitude of about 0.000003.
        EXPECT_LT (juce::Decibels::gainToDecibels (rounding, -200.0f), -110.0f) << "only the rounding of the chosen paths differs";

        // No --set this time, so Randomness stays at its default, and the result is held against
        // the first render, which had it at 0.
        const auto third = run ({ "--quiet", "--output", path ("c.wav") });
        ASSERT_TRUE (third.succeeded()) << third.describe();
        const auto withRandomness = readTestWav (file ("c.wav"));
        const auto without = readTestWav (file ("a.wav"));
        ASSERT_TRUE (withRandomness.has_value() && without.has_value());

        float largest = 0.0f;

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < without->samples.getNumSamples(); ++i)
                largest = juce::jmax (largest, std::abs (withRandomness->samples.getSample (channel, i) - without->samples.getSample (channel, i)));

        // -40 dB is a difference of 0.01 of full scale at the worst sample, far looser than the
        // limit for two runs without randomness.
        EXPECT_LT (juce::Decibels::gainToDecibels (largest, -200.0f), -40.0f) << "25 % randomness is subtle";
    }

    TEST_F (HostRenderTest, PlotShowsTheLevelEnvelopesAsAPicture)
    {
        const auto result = run ({ "--input", writeInput ("in.wav", 2, 24000), "--output", path ("out.wav"), "--plot", path ("plot/levels.png"), "--quiet" });
        ASSERT_TRUE (result.succeeded()) << result.describe();
        EXPECT_EQ (findReportValue (result.out, "plot"), file ("plot/levels.png").getFullPathName().toStdString());

        const auto image = juce::ImageFileFormat::loadFrom (file ("plot/levels.png"));
        // loadFrom returns an invalid image when the file is absent or cannot be decoded, so this
        // covers both.
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), 1400);
        EXPECT_EQ (image.getHeight(), 760);

        // Not blank: the curves' colours are there.
        auto orange = 0;

        // Every second pixel in both directions is enough: 700 * 380 = 266000 of them are looked
        // at. Red above 200 with blue below 120 leaves out white and greys, as these have equal
        // parts of red and blue, and dark backgrounds too.
        for (int y = 0; y < image.getHeight(); y += 2)
            for (int x = 0; x < image.getWidth(); x += 2)
                orange += image.getPixelAt (x, y).getRed() > 200 && image.getPixelAt (x, y).getBlue() < 120 ? 1 : 0;

        EXPECT_GT (orange, 100);
    }

    TEST_F (HostRenderTest, ReportShowsLevelsInDecibelsFullScale)
    {
        // A 1 kHz sine at half scale, whole periods: peak -6.0 dBFS, RMS -9.0 dBFS.
        juce::AudioBuffer<float> sine (2, 4800);

        // 1 kHz at 48 kHz takes 48 samples per period, so 4800 samples hold exactly 100 periods
        // and the RMS is not skewed by a cut one. Sample 12 falls on the crest, so the sampled
        // peak really is 0.5: 20 * log10 (0.5) = -6.02, and 0.5 / sqrt (2) gives -9.03.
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
        // The block size used when --block-size is not given.
        EXPECT_EQ (findReportValue (result.out, "block size"), "512");
        EXPECT_EQ (findReportValue (result.out, "sidechain"), "none");
        // With no --sidechain the bus is still listed, but as off.
        EXPECT_EQ (findReportValue (result.out, "buses"), "Input Stereo, Sidechain off -> Output Stereo");
    }

    TEST_F (HostRenderTest, ProgressInALogIsOneShortLine)
    {
        // Without --quiet the progress goes to stderr. 48000 samples in blocks of 64 make 750
        // blocks, yet the text may hold just the four quarter marks and one line end.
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
        // Depth of the input file only; the output is expected at 32 bits whatever is set here.
        int bitsPerSample;
        int samples;
        int blockSize;
    };

    void PrintTo (const FormatCase& c, std::ostream* os) { *os << c.name; }

    class RenderFormatTest : public HostTest, public ::testing::WithParamInterface<FormatCase>
    {
    };

    // The host must not round the length up to whole blocks, nor lengthen the file by the
    // plug-in's latency.
    TEST_P (RenderFormatTest, OutputKeepsRateChannelsAndLength)
    {
        const auto& c = GetParam();
        const auto input = writeInput ("in.wav", c.channels, c.samples, c.sampleRate, c.bitsPerSample);

        const auto result = run ({ "--input", input, "--output", path ("out.wav"), "--block-size", std::to_string (c.blockSize), "--quiet" });
        ASSERT_TRUE (result.succeeded()) << result.describe();

        const auto output = readTestWav (file ("out.wav"));
        // Also holds for the empty case: an input of 0 samples still has to produce a WAV file
        // that can be read.
        ASSERT_TRUE (output.has_value());
        EXPECT_EQ (output->sampleRate, c.sampleRate);
        EXPECT_EQ (output->samples.getNumChannels(), c.channels);
        EXPECT_EQ (output->samples.getNumSamples(), c.samples);
        EXPECT_EQ (output->bitsPerSample, 32);
        EXPECT_EQ (findReportValue (result.out, "channels"), std::to_string (c.channels));
    }

    // The lengths are chosen against the block sizes so that the last block is partial: 12345 = 24
    // * 512 + 57, 4801 = 75 * 64 + 1 and 9000 = 2 * 4096 + 808. Three samples do not fill one
    // block, and blocks of one sample test the other extreme.
    INSTANTIATE_TEST_SUITE_P (Formats, RenderFormatTest, ::testing::Values (
        FormatCase { "Mono44k16Bit", 44100.0, 1, 16, 12345, 512 },
        FormatCase { "Stereo48k24BitSmallBlocks", 48000.0, 2, 24, 4801, 64 },
        FormatCase { "Stereo96kFloatLargeBlocks", 96000.0, 2, 32, 9000, 4096 },
        FormatCase { "MonoSingleSampleBlocks", 48000.0, 1, 32, 1000, 1 },
        FormatCase { "StereoShorterThanOneBlock", 22050.0, 2, 16, 3, 512 },
        FormatCase { "StereoEmpty", 48000.0, 2, 32, 0, 512 }),
        [] (const ::testing::TestParamInfo<FormatCase>& p) { return std::string (p.param.name); });

    //==============================================================================
    // Neutral settings (ratio 1, no saturation, AutoGain off, no randomness) pass the input
    // through, delayed by the latency the host was told, sample for sample.
    TEST_F (HostRenderTest, NeutralSettingsGiveTheInputDelayedByTheReportedLatency)
    {
        for (const auto& [channels, bits] : { std::pair { 1, 16 }, std::pair { 2, 32 }, std::pair { 2, 24 } })
        {
            SCOPED_TRACE (std::to_string (channels) + " channels, " + std::to_string (bits) + " bit");
            // The file names are the same in each pass, so the input is overwritten and the host
            // has to replace the former output. The last argument differs per pass: 116, 232 and
            // 224.
            writeInput ("in.wav", channels, 7777, 48000.0, bits, (juce::uint32) (channels * 100 + bits));

            const auto result = run ({ "--input", path ("in.wav"), "--output", path ("out.wav"), "--quiet",
                                       "--set", "Band 1 - Ratio=1", "--set", "Band 1 - Saturation=0",
                                       "--set", "Band 1 - Auto Gain=Off", "--set", "Randomness=0" });
            ASSERT_TRUE (result.succeeded()) << result.describe();

            // getIntValue stops at the first character that is no digit, so "328 samples" reads as
            // 328. Lookahead and quality stay at their defaults here, hence the default latency.
            const auto latency = juce::String (findReportValue (result.out, "latency")).getIntValue();
            EXPECT_EQ (latency, 328);

            // The input is read back from its file, so the rounding to 16 or 24 bits is already in
            // it and does not count as an error of the host.
            const auto input = readTestWav (file ("in.wav"));
            const auto output = readTestWav (file ("out.wav"));
            ASSERT_TRUE (input.has_value() && output.has_value());
            ASSERT_EQ (output->samples.getNumChannels(), channels);
            ASSERT_EQ (output->samples.getNumSamples(), input->samples.getNumSamples());

            // After the 5 ms fade to the neutral path.
            float largest = 0.0f;

            // Input sample i is compared with output sample i + latency. The start at 480 is 10
            // ms, twice the length of the fade. The condition keeps the shifted index inside the
            // file: with 7777 samples and a latency of 328 the last i is 7448, which reads output
            // sample 7776.
            for (int channel = 0; channel < channels; ++channel)
                for (int i = 480; i + latency < input->samples.getNumSamples(); ++i)
                    largest = juce::jmax (largest, std::abs (output->samples.getSample (channel, i + latency) - input->samples.getSample (channel, i)));

            // About 0.00003 of full scale, close to one step of a 16 bit file.
            EXPECT_LT (juce::Decibels::gainToDecibels (largest, -200.0f), -90.0f);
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

    // The main input alone decides the channels and length of the output; the sidechain shows up
    // in the report's bus line.
    TEST_P (SidechainRenderTest, EnablesTheSidechainBusAndKeepsTheInputsLength)
    {
        const auto& c = GetParam();
        const auto input = writeInput ("in.wav", c.mainChannels, 4800);
        // The sidechain is written with a last argument of its own, 99, where the main input uses
        // the default.
        const auto sidechain = writeInput ("sc.wav", c.sidechainChannels, c.sidechainSamples, 48000.0, 32, 99);

        const auto result = run ({ "--input", input, "--sidechain", sidechain, "--output", path ("out.wav"), "--quiet" });
        ASSERT_TRUE (result.succeeded()) << result.describe();

        EXPECT_EQ (findReportValue (result.out, "sidechain"),
                   file ("sc.wav").getFullPathName().toStdString() + " (" + std::to_string (c.sidechainChannels) + " ch)");

        // Treats anything but one channel as stereo, which is enough as the cases use one or two.
        const auto layout = [] (int channels) { return std::string (channels == 1 ? "Mono" : "Stereo"); };
        EXPECT_EQ (findReportValue (result.out, "buses"),
                   "Input " + layout (c.mainChannels) + ", Sidechain " + layout (c.sidechainChannels) + " -> Output " + layout (c.mainChannels));

        const auto output = readTestWav (file ("out.wav"));
        ASSERT_TRUE (output.has_value());
        EXPECT_EQ (output->samples.getNumChannels(), c.mainChannels);
        // Stays at 4800 whether the sidechain has 1000 samples or 20000.
        EXPECT_EQ (output->samples.getNumSamples(), 4800);
    }

    // The first four rows go through the combinations of mono and stereo at equal lengths; the
    // last two vary the sidechain's length.
    INSTANTIATE_TEST_SUITE_P (Layouts, SidechainRenderTest, ::testing::Values (
        SidechainCase { "StereoWithStereoSidechain", 2, 2, 4800 },
        SidechainCase { "StereoWithMonoSidechain", 2, 1, 4800 },
        SidechainCase { "MonoWithMonoSidechain", 1, 1, 4800 },
        SidechainCase { "MonoWithStereoSidechain", 1, 2, 4800 },
        SidechainCase { "ShorterSidechainIsPadded", 2, 2, 1000 },
        SidechainCase { "LongerSidechainIsCut", 2, 1, 20000 }),
        [] (const ::testing::TestParamInfo<SidechainCase>& p) { return std::string (p.param.name); });
}
