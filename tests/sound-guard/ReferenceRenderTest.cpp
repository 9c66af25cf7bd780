// The reference format: lossless for quantised samples over the whole range it accepts,
// with mono, stereo, odd lengths and wild residuals; refuses what it cannot store and every
// damaged file.

#include "ReferenceRender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace
{
    constexpr double rate = 48000.0;

    using Generator = float (*) (int channel, int i, std::mt19937& random);

    // One row of the round-trip test. The generator gets the channel, the frame index and the
    // random engine, and frames may be 0.
    struct Signal
    {
        const char* name;
        int channels;
        int frames;
        Generator generate;
    };

    // Fills one channel after the other from a single engine with a fixed seed, so a row gives the
    // same samples on each call, while the second channel of a noise row continues the random
    // sequence instead of repeating the first.
    juce::AudioBuffer<float> make (const Signal& signal)
    {
        juce::AudioBuffer<float> buffer (signal.channels, signal.frames);
        std::mt19937 random (11);

        for (int channel = 0; channel < signal.channels; ++channel)
            for (int i = 0; i < signal.frames; ++i)
                buffer.setSample (channel, i, signal.generate (channel, i, random));

        return buffer;
    }

    // RefusesDamagedData takes row 3 by index, so a new row belongs after it. TinyValues runs from
    // -3e-7 to 4e-7. In ExtremeJumps channel 0 changes sign at every frame and channel 1 at every
    // second one; 255.99998f is the largest float below 256, which RefusesSamplesItCannotStore
    // expects to be refused.
    const Signal signals[] {
        { "Silence", 2, 1000, [] (int, int, std::mt19937&) { return 0.0f; } },
        { "Empty", 2, 0, [] (int, int, std::mt19937&) { return 0.0f; } },
        { "MonoSine", 1, 777, [] (int, int i, std::mt19937&) { return 0.5f * (float) std::sin (0.01 * i); } },
        { "StereoNoise", 2, 513, [] (int, int, std::mt19937& r) { return std::uniform_real_distribution<float> (-1.0f, 1.0f) (r); } },
        { "TinyValues", 2, 300, [] (int c, int i, std::mt19937&) { return (float) ((i % 7) - 3 + c) * 1.0e-7f; } },
        // Full-range jumps between the extremes: the largest residuals the predictor can see.
        { "ExtremeJumps", 2, 600,
          [] (int c, int i, std::mt19937&) { return ((i / (1 + c)) % 2 == 0 ? 1.0f : -1.0f) * 255.99998f; } },
        { "OppositeChannels", 2, 256, [] (int c, int i, std::mt19937&) { return (c == 0 ? 200.0f : -200.0f) * (float) ((i % 3) - 1); } },
    };

    class ReferenceRenderRoundTripTest : public ::testing::TestWithParam<Signal> {};

    // Storing may lose precision only in quantise: the decoded samples must equal its result
    // exactly, and that result must lie within half a step of the input. For the Empty row the
    // loops do not run, so only the rate and the shape are checked.
    TEST_P (ReferenceRenderRoundTripTest, DecodesTheQuantisedSamples)
    {
        const auto samples = make (GetParam());
        const auto bytes = ReferenceRender::encode (samples, rate);
        juce::String error;
        const auto decoded = ReferenceRender::decode (bytes.data(), bytes.size(), error);
        // Fatal, because the lines below dereference the result; the size checks are fatal too, as
        // the loops index both buffers by the input's size.
        ASSERT_TRUE (decoded.has_value()) << error;

        EXPECT_EQ (decoded->sampleRate, rate);
        ASSERT_EQ (decoded->samples.getNumChannels(), samples.getNumChannels());
        ASSERT_EQ (decoded->samples.getNumSamples(), samples.getNumSamples());

        const auto quantised = ReferenceRender::quantise (samples);

        for (int channel = 0; channel < samples.getNumChannels(); ++channel)
        {
            for (int i = 0; i < samples.getNumSamples(); ++i)
            {
                ASSERT_EQ (decoded->samples.getSample (channel, i), quantised.getSample (channel, i)) << channel << ", " << i;
                // Rounding to the nearest step errs by half a step at most; the factor leaves one
                // part in a million for a sample right at that limit.
                ASSERT_LE (std::abs ((double) quantised.getSample (channel, i) - samples.getSample (channel, i)),
                           0.5 * ReferenceRender::quantisationStep * (1.0 + 1.0e-6)) << channel << ", " << i;
            }
        }
    }

    // The row's name becomes part of the test's name, so it must be unique and hold only letters,
    // digits and underscores.
    INSTANTIATE_TEST_SUITE_P (Signals, ReferenceRenderRoundTripTest, ::testing::ValuesIn (signals),
                              [] (const ::testing::TestParamInfo<Signal>& c) { return std::string (c.param.name); });

    TEST (ReferenceRenderTest, ProgrammeTakesUnderTwoBytesPerSample)
    {
        // Decaying tone bursts and noise, like a drum loop.
        juce::AudioBuffer<float> samples (2, 12000);
        std::mt19937 random (3);
        std::normal_distribution<float> noise (0.0f, 0.0003f);

        // The envelope restarts at frame 6000 and falls from 0.6 to about 0.0008 within each
        // burst, close to the noise. The tone is the same on both channels, the noise is not.
        for (int i = 0; i < samples.getNumSamples(); ++i)
            for (int c = 0; c < 2; ++c)
                samples.setSample (c, i, (float) (0.6 * std::exp (-(i % 6000) / 900.0) * std::sin (0.02 * i)) + noise (random));

        // Two channels of 12000 frames at two bytes each make 48000 bytes, and the whole encoded
        // result, header included, must stay below that.
        EXPECT_LT (ReferenceRender::encode (samples, rate).size(), (size_t) (2 * 2 * samples.getNumSamples()));
    }

    TEST (ReferenceRenderTest, RefusesSamplesItCannotStore)
    {
        for (const auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 256.0f, -300.0f })
        {
            juce::AudioBuffer<float> samples (2, 10);
            samples.clear();
            // A single bad sample late in the second channel of a silent buffer, so a check of the
            // first channel or the first frames alone would miss it.
            samples.setSample (1, 7, bad);
            EXPECT_THROW (ReferenceRender::encode (samples, rate), std::invalid_argument) << bad;
        }

        EXPECT_THROW (ReferenceRender::encode (juce::AudioBuffer<float> (3, 10), rate), std::invalid_argument);
    }

    TEST (ReferenceRenderTest, RefusesDamagedData)
    {
        const auto bytes = ReferenceRender::encode (make (signals[3]), rate);
        juce::String error;

        // Every truncation, and a byte too many.
        for (size_t size = 0; size < bytes.size(); ++size)
            EXPECT_FALSE (ReferenceRender::decode (bytes.data(), size, error).has_value()) << size;

        // All the original bytes are intact here, so the decoder has to notice that data is left
        // over after the last sample.
        auto longer = bytes;
        longer.push_back (0);
        EXPECT_FALSE (ReferenceRender::decode (longer.data(), longer.size(), error).has_value());

        // The header: magic, version, channel count, a frame count beyond the data.
        for (const auto& [offset, value] : { std::pair<size_t, uint8_t> { 0, 'X' }, { 4, 2 }, { 12, 3 }, { 18, 0x7f } })
        {
            // Each row starts from a fresh copy, so exactly one byte differs from a valid file and
            // a failure names its offset.
            auto damaged = bytes;
            damaged[offset] = value;
            EXPECT_FALSE (ReferenceRender::decode (damaged.data(), damaged.size(), error).has_value()) << offset;
        }

        EXPECT_FALSE (ReferenceRender::decode (nullptr, 0, error).has_value());
    }
}
