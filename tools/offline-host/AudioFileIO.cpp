/*
 * Loads a whole audio file into an AudioClip and writes a clip back as 32-bit float WAV. Either
 * direction throws HostError, with the path in its text, at the first step that fails. Reading
 * checks the path, the decoder, the channel count, the rate and the length before it sizes the
 * buffer, so the length fits an int by then. Writing fills a temporary file and swaps it in for
 * the target at the very end.
 */
#include "AudioFileIO.h"

#include "HostError.h"

#include <limits>

AudioFileIO::AudioFileIO()
{
    formats.registerBasicFormats();
}

AudioClip AudioFileIO::read (const juce::File& file, const juce::String& role, int maxChannels)
{
    const auto path = file.getFullPathName();

    // Tested before existsAsFile, which is false for a folder too and would report it as not
    // found.
    if (file.isDirectory())
        throw HostError ((role + " file is a folder: " + path).toStdString());

    if (! file.existsAsFile())
        throw HostError ((role + " file not found: " + path).toStdString());

    std::unique_ptr<juce::InputStream> stream (file.createInputStream());

    if (stream == nullptr)
        throw HostError ((role + " file cannot be opened: " + path).toStdString());

    // The format manager takes the stream; with no reader it deletes it.
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));

    if (reader == nullptr)
        throw HostError ((role + " file is not a WAV or AIFF file that can be read: " + path).toStdString());

    const auto channels = (int) reader->numChannels;

    if (channels < 1 || channels > maxChannels)
        throw HostError ((role + " file has " + juce::String (channels) + " channels; "
                          + (maxChannels == 1 ? juce::String ("1 is") : "1 or " + juce::String (maxChannels) + " are")
                          + " supported: " + path).toStdString());

    if (reader->sampleRate < 1000.0 || reader->sampleRate > 1.0e6)
        throw HostError ((role + " file has an unusable sample rate (" + juce::String (reader->sampleRate) + " Hz): " + path).toStdString());

    // Half the int range is 1073741823 samples, about 6.2 hours at 48 kHz. A length of zero passes
    // and yields an empty clip.
    if (reader->lengthInSamples < 0 || reader->lengthInSamples > std::numeric_limits<int>::max() / 2)
        throw HostError ((role + " file is too long for this host: " + path).toStdString());

    AudioClip clip;
    clip.sampleRate = reader->sampleRate;
    clip.samples.setSize (channels, (int) reader->lengthInSamples);
    clip.samples.clear();

    if (clip.getNumSamples() > 0 && ! reader->read (&clip.samples, 0, clip.getNumSamples(), 0, true, true))
        throw HostError ((role + " file could not be read to its end: " + path).toStdString());

    return clip;
}

void AudioFileIO::writeWav (const juce::File& file, const AudioClip& clip) const
{
    const auto path = file.getFullPathName();

    if (! file.getParentDirectory().createDirectory())
        throw HostError (("cannot create the folder for the output file: " + path).toStdString());

    juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);

    {
        std::unique_ptr<juce::OutputStream> stream (temporary.getFile().createOutputStream());

        if (stream == nullptr)
            throw HostError (("cannot write the output file: " + path).toStdString());

        juce::WavAudioFormat wav;
        // The writer takes the stream over only if it is created. Until then the unique_ptr keeps
        // it, so a null writer still leaves the stream to be freed here.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), clip.sampleRate, (unsigned int) clip.getNumChannels(), 32, {}, 0));

        if (writer == nullptr)
            throw HostError (("cannot write a WAV file with this rate and channel count: " + path).toStdString());

        stream.release(); // the writer owns the stream now

        if (! writer->writeFromAudioSampleBuffer (clip.samples, 0, clip.getNumSamples()))
            throw HostError (("writing the output file failed: " + path).toStdString());
    }

    // The writer was destroyed at the end of the block above, which completes the WAV header and
    // closes the file before it is moved. If anything threw earlier, this line is not reached and
    // the target keeps its old content.
    if (! temporary.overwriteTargetFileWithTemporary())
        throw HostError (("cannot replace the output file: " + path).toStdString());
}
