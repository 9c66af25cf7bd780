#pragma once

#include "HostRunner.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>

/** A WAV file as the tests read it back. */
struct TestClip
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
    int bitsPerSample = 0;
};

/** Writes samples as a PCM (16, 24 bit) or float (32 bit) WAV file. */
void writeTestWav (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate, int bitsPerSample);

/** Reads a WAV file; nullopt when it is missing or not a WAV file. */
std::optional<TestClip> readTestWav (const juce::File& file);

/** Deterministic test audio: a few sines and some noise, different in every channel,
    peaks below 0.9. */
juce::AudioBuffer<float> makeTestSignal (int channels, int samples, double sampleRate, juce::uint32 seed);

/** The value of a "key: value" line of the host's output, trimmed; empty when absent. */
std::string findReportValue (const std::string& output, const std::string& key);

/** One line of --list-parameters. */
struct ParameterRow
{
    int index = -1;
    std::string name, label, defaultValue, defaultText, value, text, id;
};

/** The rows of a --list-parameters output (the '#' header skipped). */
std::vector<ParameterRow> parseParameterList (const std::string& output);

/** A fresh temporary folder per test, in which the host runs. */
class HostTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** A file in the test's folder. */
    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    /** Its path as an argument. */
    std::string path (const juce::String& name) const { return file (name).getFullPathName().toStdString(); }

    /** Runs the host in the test's folder. */
    HostResult run (const std::vector<std::string>& arguments) const { return runHost ({ arguments, folder, {} }); }

    /** Writes a short test input (mono or stereo) and returns its path. */
    std::string writeInput (const juce::String& name, int channels, int samples = 4800, double sampleRate = 48000.0,
                            int bitsPerSample = 32, juce::uint32 seed = 1) const;

    juce::File folder;
};
