#pragma once

#include "AudioClip.h"

#include <juce_audio_formats/juce_audio_formats.h>

/** Reads audio files into memory and writes rendered audio to WAV files.

    Reads every format that JUCE decodes here without extra libraries (WAV and AIFF).
    Writes 32-bit float WAV, so rendered samples reach the file unrounded. Main thread.
*/
class AudioFileIO
{
public:
    AudioFileIO();

    /** The whole file as float samples. role names the file in error messages ("input",
        "sidechain"). Throws HostError when the file is missing, not decodable, empty of
        channels, longer than the host can hold, or has more than maxChannels channels. */
    AudioClip read (const juce::File& file, const juce::String& role, int maxChannels);

    /** Writes clip as a 32-bit float WAV file. The parent folder is created; the file is
        written beside the target and renamed over it, so a failed write leaves any old
        file untouched. Throws HostError when the file cannot be written. */
    void writeWav (const juce::File& file, const AudioClip& clip) const;

private:
    juce::AudioFormatManager formats;
};
