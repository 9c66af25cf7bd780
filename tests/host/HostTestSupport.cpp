/*
 * Provides the audio files, output parsing and per-test folder that the host tests share. Inputs
 * are generated from a seed and written as WAV files into the folder, the host runs there, and its
 * rendered files and printed text are turned back into buffers, values and rows for the tests to
 * check.
 */
#include "HostTestSupport.h"

#include "support/TestHome.h"

#include <cmath>

void writeTestWav (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate, int bitsPerSample)
{
    // JUCE opens an existing file for appending, so old content would otherwise stay in front of
    // the new header.
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
    ASSERT_NE (stream, nullptr) << file.getFullPathName();

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) samples.getNumChannels(), bitsPerSample, {}, 0));
    ASSERT_NE (writer, nullptr);
    // The writer owns the stream only once it has been created. Releasing earlier would leak the
    // stream on failure; not releasing would delete it twice. The writer's destructor completes
    // the header, so the file is finished when this function returns.
    stream.release();
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples()));
}

std::optional<TestClip> readTestWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    // The reader takes over the stream; passing true also deletes it when the data is not
    // recognised.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));

    if (reader == nullptr)
        return std::nullopt;

    TestClip clip;
    clip.sampleRate = reader->sampleRate;
    clip.bitsPerSample = (int) reader->bitsPerSample;
    clip.samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    clip.samples.clear();

    if (clip.samples.getNumSamples() > 0)
        reader->read (&clip.samples, 0, clip.samples.getNumSamples(), 0, true, true);

    return clip;
}

// The amplitudes add up to at most 0.85. One generator runs on through the channels, so their
// noise differs, and so do their sines: 110 and 1234.5 Hz in the first, 220 and 1334.5 Hz in the
// second.
juce::AudioBuffer<float> makeTestSignal (int channels, int samples, double sampleRate, juce::uint32 seed)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    juce::Random random ((juce::int64) seed);

    for (int channel = 0; channel < channels; ++channel)
    {
        const auto f1 = 110.0 * (channel + 1), f2 = 1234.5 + 100.0 * channel;

        for (int i = 0; i < samples; ++i)
        {
            const auto t = i / sampleRate;
            const auto x = 0.4 * std::sin (juce::MathConstants<double>::twoPi * f1 * t)
                         + 0.25 * std::sin (juce::MathConstants<double>::twoPi * f2 * t)
                         + 0.2 * (random.nextDouble() * 2.0 - 1.0);
            buffer.setSample (channel, i, (float) x);
        }
    }

    return buffer;
}

// The first matching line wins. The key must be followed directly by the colon, and only that
// colon is cut off, so "Ratio: 4:1" gives "4:1".
std::string findReportValue (const std::string& output, const std::string& key)
{
    juce::StringArray lines;
    lines.addLines (juce::String (output));

    for (const auto& line : lines)
        if (line.startsWith (juce::String (key) + ":"))
            return line.fromFirstOccurrenceOf (":", false, false).trim().toStdString();

    return {};
}

std::vector<ParameterRow> parseParameterList (const std::string& output)
{
    std::vector<ParameterRow> rows;
    juce::StringArray lines;
    lines.addLines (juce::String (output));

    for (const auto& line : lines)
    {
        if (line.isEmpty() || line.startsWith ("#"))
            continue;

        juce::StringArray fields;
        fields.addTokens (line, "\t", {});

        // Lines with too few columns are skipped, so other text in the output does no harm.
        // Further columns are ignored.
        if (fields.size() < 8)
            continue;

        ParameterRow row;
        row.index = fields[0].getIntValue();
        row.name = fields[1].toStdString();
        row.label = fields[2].toStdString();
        row.defaultValue = fields[3].toStdString();
        row.defaultText = fields[4].toStdString();
        row.value = fields[5].toStdString();
        row.text = fields[6].toStdString();
        row.id = fields[7].toStdString();
        rows.push_back (row);
    }

    return rows;
}

void HostTest::SetUp()
{
    folder = makeTemporaryFolder ("velmor-host-test-");
    ASSERT_TRUE (folder.isDirectory());
}

// GoogleTest also calls this after a failed assertion, so the files of a failing test are gone
// afterwards.
void HostTest::TearDown()
{
    folder.deleteRecursively();
}

std::string HostTest::writeInput (const juce::String& name, int channels, int samples, double sampleRate,
                                  int bitsPerSample, juce::uint32 seed) const
{
    writeTestWav (file (name), makeTestSignal (channels, samples, sampleRate, seed), sampleRate, bitsPerSample);
    return path (name);
}
