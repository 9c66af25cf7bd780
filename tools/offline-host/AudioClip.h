#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** A piece of audio in memory: samples (one channel per buffer channel) and their rate. */
struct AudioClip
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 48000.0;

    int getNumChannels() const noexcept { return samples.getNumChannels(); }
    int getNumSamples() const noexcept  { return samples.getNumSamples(); }
    double getLengthSeconds() const noexcept { return sampleRate > 0.0 ? getNumSamples() / sampleRate : 0.0; }
};
