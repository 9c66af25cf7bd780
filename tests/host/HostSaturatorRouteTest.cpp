// The demo rendered through the built bundle, whose saturators run the block kernels the
// self-tuning chose on this machine, against the same demo rendered in this process with
// the per-sample scalar route forced: at every quality, without randomness, the two agree
// within the kernels' acceptance tolerance (3e-5 per sample, about -90 dBFS).

#include "HostTestSupport.h"

#include "DemoSignal.h"
#include "dsp/saturation/kernels/SaturatorEngineTuning.h"
#include "processor/NewProjectAudioProcessor.h"

#include <cmath>
#include <iostream>
#include <string>

namespace
{
    constexpr int blockSize = 512;   // the host's default
    const char* const qualityNames[] { "Eco", "Good", "Better", "Ultra" };

    void setPlain (NewProjectAudioProcessor& p, const char* id, float value)
    {
        auto* parameter = p.parameters.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    /** The demo through a processor in this process, laid out and driven as the offline
        host drives the bundle: stereo in and out, no sidechain, non-realtime, denormals
        flushed, blocks of 512. */
    juce::AudioBuffer<float> renderScalarRoute (int quality)
    {
        const ScopedScalarSaturatorTuning scalar;
        const auto demo = DemoSignal::generate();

        NewProjectAudioProcessor p;
        auto layout = p.getBusesLayout();
        for (int bus = 1; bus < layout.inputBuses.size(); ++bus)
            layout.inputBuses.getReference (bus) = juce::AudioChannelSet::disabled();
        EXPECT_TRUE (p.setBusesLayout (layout));

        setPlain (p, "analogRandomness", 0.0f);
        setPlain (p, "oversampling", (float) quality);
        p.setNonRealtime (true);
        p.prepareToPlay (demo.sampleRate, blockSize);

        juce::AudioBuffer<float> output (demo.samples);
        juce::MidiBuffer midi;
        const juce::ScopedNoDenormals noDenormals;

        for (int start = 0; start < output.getNumSamples(); start += blockSize)
        {
            juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, start,
                                           juce::jmin (blockSize, output.getNumSamples() - start));
            p.processBlock (view, midi);
        }

        p.releaseResources();
        return output;
    }

    class HostSaturatorRouteTest : public HostTest, public ::testing::WithParamInterface<int> {};

    TEST_P (HostSaturatorRouteTest, DemoAgreesWithTheScalarRoute)
    {
        const auto quality = GetParam();
        const auto result = run ({ "--quiet", "--output", path ("kernels.wav"), "--set", "Randomness=0",
                                   "--set", std::string ("Quality=") + qualityNames[quality] });
        ASSERT_TRUE (result.succeeded()) << result.describe();

        const auto kernels = readTestWav (file ("kernels.wav"));
        ASSERT_TRUE (kernels.has_value());
        const auto scalar = renderScalarRoute (quality);
        ASSERT_EQ (kernels->samples.getNumSamples(), scalar.getNumSamples());
        ASSERT_EQ (kernels->samples.getNumChannels(), 2);

        float largest = 0.0f;
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < scalar.getNumSamples(); ++i)
                largest = juce::jmax (largest, std::abs (kernels->samples.getSample (channel, i) - scalar.getSample (channel, i)));

        const auto differenceDb = juce::Decibels::gainToDecibels (largest, -200.0f);
        RecordProperty ("largestDifferenceDb", std::to_string (differenceDb));
        std::cout << qualityNames[quality] << ": largest difference to the scalar route " << largest << " (" << differenceDb
                  << " dBFS)\n";
        EXPECT_LE (largest, 3.0e-5f) << qualityNames[quality];
    }

    INSTANTIATE_TEST_SUITE_P (Qualities, HostSaturatorRouteTest, ::testing::Values (0, 1, 2, 3),
                              [] (const ::testing::TestParamInfo<int>& c) { return std::string (qualityNames[c.param]); });
}
