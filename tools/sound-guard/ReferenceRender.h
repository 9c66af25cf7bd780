#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>
#include <vector>

/** The compact form of the guard's reference renders: lossless for the samples quantised
    to steps of 2^-23 (within 2^-24 of the float sample: -144 dBFS), about 1.8 bytes per
    sample on programme material.

    Layout (all integers little-endian):
        "VGRR"  u32 version (1)  u32 sample rate (Hz)  u32 channels (1 or 2)  u32 frames
        bit stream (most significant bit first), one channel after the other:
            channel 0 the quantised samples q0, channel 1 the difference q1 - q0;
            per channel the residuals of the second-order prediction 2 q[n-1] - q[n-2]
            (q[-1] = q[-2] = 0), zigzag mapped, in blocks of 256: a 6-bit Rice parameter k,
            then each value as its quotient (value >> k) in unary (ones ended by a zero)
            and its k low bits.

    Only samples with |x| < 256 can be stored. Stateless; any thread. */
namespace ReferenceRender
{
    constexpr double quantisationStep = 1.0 / 8388608.0;   // 2^-23
    constexpr float largestMagnitude = 256.0f;

    /** The encoded form of samples (1 or 2 channels, any length). Throws
        std::invalid_argument for a non-finite sample or one of magnitude 256 or more, or an
        unsupported channel count. */
    std::vector<uint8_t> encode (const juce::AudioBuffer<float>& samples, double sampleRate);

    struct Decoded
    {
        juce::AudioBuffer<float> samples;
        double sampleRate = 0.0;
    };

    /** The samples of an encoded render (each quantised sample exactly, as float); nullopt
        with a reason in error for anything that is not a complete, valid encoding. */
    std::optional<Decoded> decode (const uint8_t* data, size_t size, juce::String& error);

    /** The samples as encode stores them: each rounded to the nearest step. */
    juce::AudioBuffer<float> quantise (const juce::AudioBuffer<float>& samples);

    /** Writes the encoded samples to file (replacing it); false with a reason in error. */
    bool writeFile (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate, juce::String& error);

    /** Reads and decodes file; nullopt with a reason in error. */
    std::optional<Decoded> readFile (const juce::File& file, juce::String& error);
}
