#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

using namespace processor_test;

namespace
{
    constexpr double rate = 48000.0;

    /** Renders n samples of the input from `from`, in 512-sample blocks, in place. */
    void runRange (NewProjectAudioProcessor& p, juce::AudioBuffer<float>& buffer, int from, int to)
    {
        juce::MidiBuffer midi;

        for (int i = from; i < to; i += 512)
        {
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), i, juce::jmin (512, to - i));
            p.processBlock (view, midi);
        }
    }

    float largestStep (const juce::AudioBuffer<float>& buffer, int channel, int start, int end)
    {
        float largest = 0.0f;

        for (int i = start + 1; i < end; ++i)
            largest = juce::jmax (largest, std::abs (buffer.getSample (channel, i) - buffer.getSample (channel, i - 1)));

        return largest;
    }

    // A mono bus runs channel 0 as both left and right: the same reduction as a stereo bus
    // fed the same signal on both sides.
    TEST (ProcessorBandChain, MonoBusCompressesLikeIdenticalStereo)
    {
        NewProjectAudioProcessor mono, stereo;

        for (auto* p : { &mono, &stereo })
            setMeasurable (*p, 0);

        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::mono());
        layout.inputBuses.add (juce::AudioChannelSet::disabled());
        layout.outputBuses.add (juce::AudioChannelSet::mono());
        ASSERT_TRUE (mono.setBusesLayout (layout));

        mono.prepareToPlay (rate, 512);
        stereo.prepareToPlay (rate, 512);

        const auto monoOut = render (mono, makeSignal (24000, sine (1000.0, 0.5, rate), 1), 512);
        const auto stereoOut = render (stereo, makeSignal (24000, sine (1000.0, 0.5, rate), 2), 512);
        EXPECT_EQ (mono.reportedLatency.load(), stereo.reportedLatency.load());

        for (int i = 0; i < 24000; ++i)
            ASSERT_FLOAT_EQ (monoOut.getSample (0, i), stereoOut.getSample (0, i)) << i;
    }

    // Fully linked channels with one detector apply one gain: a right channel at half the
    // left's level comes out at exactly half the left's output.
    TEST (ProcessorBandChain, LinkedChannelsShareOneGain)
    {
        NewProjectAudioProcessor p;
        setMeasurable (p, 0);
        p.prepareToPlay (rate, 512);

        auto input = makeSignal (24000, sine (700.0, 0.6, rate));
        input.applyGain (1, 0, 24000, 0.5f);
        const auto output = render (p, input, 512);

        EXPECT_TRUE (p.lookaheadShared) << "channel 1 reused channel 0's lookahead and gain";

        for (int i = 0; i < 24000; ++i)
            ASSERT_EQ (output.getSample (1, i), 0.5f * output.getSample (0, i)) << i;

        // Unlinked, each side follows its own level: the quieter right side is reduced less.
        NewProjectAudioProcessor unlinked;
        setMeasurable (unlinked, 0);
        setParameter (unlinked, "link", 0.0f);
        unlinked.prepareToPlay (rate, 512);
        const auto separate = render (unlinked, input, 512);
        const auto latency = unlinked.reportedLatency.load();
        const auto leftChange = rmsDb (separate, 0, 12000 + latency, 10000) - rmsDb (input, 0, 12000, 10000);
        const auto rightChange = rmsDb (separate, 1, 12000 + latency, 10000) - rmsDb (input, 1, 12000, 10000);
        EXPECT_GT (rightChange, leftChange + 3.0);
    }

    // Mid/side: identical left and right have no side, so the side channel gets no gain
    // reduction of its own and the output stays identical on both sides.
    TEST (ProcessorBandChain, MidSideKeepsIdenticalSidesIdentical)
    {
        NewProjectAudioProcessor p;
        setMeasurable (p, 0);
        setParameter (p, "msMode", 1.0f);
        setParameter (p, "link", 0.0f);
        p.prepareToPlay (rate, 512);

        const auto input = makeSignal (24000, sine (500.0, 0.5, rate));
        const auto output = render (p, input, 512);
        const auto latency = p.reportedLatency.load();

        for (int i = 0; i < 24000; ++i)
            ASSERT_EQ (output.getSample (0, i), output.getSample (1, i)) << i;

        EXPECT_LT (rmsDb (output, 0, 12000 + latency, 10000) - rmsDb (input, 0, 12000, 10000), -6.0) << "the mid is compressed";
        EXPECT_EQ (p.compressorChannels[1].appliedGainReductionDb, 0.0) << "no side, no reduction";
    }

    // A style change runs the incoming style's detector alongside, fades the weights and
    // ends at rest in the new style, without a jump in the output; a quality change asked
    // for meanwhile waits until the style change is over.
    TEST (ProcessorBandChain, StyleChangesFadeAndHoldQualityChangesUntilTheyEnd)
    {
        NewProjectAudioProcessor p;
        setMeasurable (p, 0);
        setParameter (p, "saturation", 30.0f);
        p.prepareToPlay (rate, 512);

        auto buffer = makeSignal (4 * 24000, sine (300.0, 0.5, rate));
        runRange (p, buffer, 0, 24064);
        ASSERT_TRUE (isAtRest (p.compressorChannels[0]));
        const auto before = largestStep (buffer, 0, 12000, 24000);

        setParameter (p, "compressorHarmonics", 3.0f);
        runRange (p, buffer, 24064, 24576);
        EXPECT_TRUE (p.compressorChannels[0].transitionPending);
        EXPECT_EQ (p.compressorChannels[0].requestedStyle, 3);

        setParameter (p, "oversampling", 3.0f);
        runRange (p, buffer, 24576, 25088);
        EXPECT_EQ (p.appliedQuality, 1) << "held while the style fades";

        // The quality switches the latency (a jump the host compensates); until then the
        // style change itself must be smooth.
        auto qualityTaken = 4 * 24000;

        for (int i = 25088; i < 4 * 24000; i += 512)
        {
            runRange (p, buffer, i, juce::jmin (i + 512, 4 * 24000));

            if (p.appliedQuality == 3 && qualityTaken == 4 * 24000)
                qualityTaken = i;
        }

        for (const auto& c : p.compressorChannels)
        {
            EXPECT_TRUE (isAtRest (c));
            EXPECT_EQ (c.style, 3);
            EXPECT_FALSE (c.cleanActive) << "Clean's detector stopped once Vintage took over";
        }

        EXPECT_EQ (p.appliedQuality, 3) << "taken once the change was over";
        EXPECT_GT (qualityTaken, 24000 + (int) (0.1 * rate)) << "held for the pre-roll and the fade";
        EXPECT_LT (largestStep (buffer, 0, 24000, qualityTaken), 1.5f * before) << "no click through the change";
    }

    // Two seconds of silence put the saturators to sleep without changing the latency,
    // and the next sound wakes them at once.
    TEST (ProcessorBandChain, SaturatorsSleepInSilenceAndWakeWithSound)
    {
        NewProjectAudioProcessor p;
        p.prepareToPlay (rate, 512);
        const auto latency = p.reportedLatency.load();

        auto buffer = makeSignal (3 * 48000 + 24000, [] (int i) { return i < 12000 || i >= 3 * 48000 ? 0.3f * (float) std::sin (0.05 * i) : 0.0f; });
        runRange (p, buffer, 0, 12288);
        EXPECT_TRUE (p.saturatorRunning);

        runRange (p, buffer, 12288, 3 * 48000);
        EXPECT_TRUE (p.saturatorIdle);
        EXPECT_FALSE (p.saturatorRunning);
        EXPECT_EQ (p.reportedLatency.load(), latency);

        runRange (p, buffer, 3 * 48000, 3 * 48000 + 24000);
        EXPECT_FALSE (p.saturatorIdle);
        EXPECT_TRUE (p.saturatorRunning);
        EXPECT_EQ (p.reportedLatency.load(), latency);
    }

    // The read-outs the editor polls: the gain reduction of both channels, the limit flag,
    // and AutoGain's applied and suggested make-up.
    TEST (ProcessorBandChain, PublishesMeterAndAutoGainReadOuts)
    {
        NewProjectAudioProcessor p;
        setMeasurable (p, 0);
        setParameter (p, "auto", 1.0f);
        setParameter (p, "grLimit", 48.1f - 6.0f);   // a 6 dB limit
        p.prepareToPlay (rate, 512);

        const auto output = render (p, makeSignal (4 * 48000, sine (1000.0, 0.5, rate)), 512);
        EXPECT_NEAR (p.meterGainReduction[0].load(), -6.0f, 0.01f);
        EXPECT_NEAR (p.meterGainReduction[1].load(), -6.0f, 0.01f);
        EXPECT_TRUE (p.meterLimitActive.load());
        EXPECT_GT (p.bandAutoGainAppliedDb[0].load(), 1.0f) << "AutoGain makes up the reduction";
        EXPECT_GT (p.bandAutoGainSuggestedDb[0].load(), 1.0f);
        EXPECT_TRUE (std::isfinite (output.getMagnitude (0, 4 * 48000)));
    }
}
