/*
 * Compares two ways of splitting a signal into frequency regions by rendering it through two
 * processors that differ in one flag. A SplitCase holds the settings, SplitPair applies them to
 * both processors, aligns their analog variation and lets them settle, and firstDifference then
 * feeds both the same blocks and compares the output bytes. The test repeats this for the detected
 * CPU features and for none. Both processors must see the same calls in the same order, since
 * their output depends on everything they have processed before.
 */
#include "MultibandTestSupport.h"

#include "dsp/oversampling/CpuFeatures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace multiband_test;

namespace
{
    /** Host block lengths the renders cycle through. */
    constexpr int blockLengths[] { 1, 7, 31, 32, 33, 100, 512 };

    struct SplitCase
    {
        const char* name;
        std::vector<float> edges;
        bool minimumPhase;
        // Runs after the edges and the phase are set, so it can override them. It may be empty, as
        // may midway.
        std::function<void (NewProjectAudioProcessor&)> setUp;       ///< before prepare
        std::function<void (NewProjectAudioProcessor&)> midway;      ///< at half the render (minimum phase: no design wait)
        bool stereoSidechain = false;
        bool mono = false;
    };

    // GoogleTest picks this up to print the parameter by name instead of dumping its bytes.
    void PrintTo (const SplitCase& c, std::ostream* os) { *os << c.name; }

    /** One silent block (it asks for the linear-phase design), the wait for the design
        outside the audio calls, then a fixed amount of silence: two processors settled so
        have run the same samples. */
    bool settleInStep (NewProjectAudioProcessor& p)
    {
        juce::AudioBuffer<float> silence (p.getTotalNumInputChannels(), 512);
        juce::MidiBuffer midi;
        silence.clear();
        p.processBlock (silence, midi);
        // Ends when the start is no longer pending, or when a design has been made and none is in
        // progress. In the second case the silence below lets the processor take it up; a timeout
        // returns false.
        if (! testwait::until ([&p] { return ! p.isCrossoverStartPending()
                                             || (p.linearPhaseCrossover.getDesignCount() > 0 && ! p.linearPhaseCrossover.isDesigning()); }))
            return false;

        // Makes 47 blocks, 24064 samples. The buffer is cleared each time because processBlock
        // writes its output into it.
        for (int done = 0; done < 24000; done += 512)
        {
            silence.clear();
            p.processBlock (silence, midi);
        }

        return ! p.isCrossoverStartPending();
    }

    /** Two processors with the same settings and the same analog variation: one splits
        the regions in stages over the chunk, the other sample by sample. */
    struct SplitPair
    {
        std::unique_ptr<NewProjectAudioProcessor> staged = std::make_unique<NewProjectAudioProcessor>();
        std::unique_ptr<NewProjectAudioProcessor> perSample = std::make_unique<NewProjectAudioProcessor>();
        int channels = 2;
        // A constructor cannot use fatal assertions, so the outcome is stored for the test to
        // check.
        bool settled = false;

        explicit SplitPair (const SplitCase& c)
        {
            for (auto* p : { staged.get(), perSample.get() })
            {
                if (c.stereoSidechain || c.mono)
                {
                    auto layout = p->getBusesLayout();

                    // Mono wins if both flags are set: it disables the sidechain bus that the
                    // other branch would make stereo.
                    if (c.mono)
                    {
                        layout.inputBuses.getReference (0) = juce::AudioChannelSet::mono();
                        layout.inputBuses.getReference (1) = juce::AudioChannelSet::disabled();
                        layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
                    }
                    else
                    {
                        layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
                    }

                    p->setBusesLayout (layout);
                }

                setBands (*p, c.edges);
                setPhase (*p, c.minimumPhase);

                if (c.setUp)
                    c.setUp (*p);

                // 512 is the longest entry of blockLengths, so no render block exceeds the
                // prepared size.
                prepare (*p, rate, 512);
            }

            channels = staged->getTotalNumInputChannels();

            // Without the same variation in both, their outputs would differ for reasons unrelated
            // to the split. The flag follows before settling, so each processor builds its history
            // with its own split.
            copyAnalogVariation (*staged, *perSample);
            perSample->perSampleRegionSplit = true;
            settled = settleInStep (*staged) && settleInStep (*perSample);
        }

        /** Renders input through both in blocks cycling through blockLengths; the first
            sample where the outputs differ, or -1. */
        int firstDifference (const juce::AudioBuffer<float>& input, const SplitCase& c)
        {
            juce::AudioBuffer<float> a (input), b (input);
            juce::MidiBuffer midi;
            auto midwayDone = false;

            for (int start = 0, k = 0; start < input.getNumSamples(); ++k)
            {
                // Fires once, at a block boundary, for both processors. With 30000 samples the
                // first start at or past 15000 is 15036: twenty cycles of 716 samples reach 14320,
                // and the next seven blocks add 716.
                if (c.midway && ! midwayDone && start >= input.getNumSamples() / 2)
                {
                    c.midway (*staged);
                    c.midway (*perSample);
                    midwayDone = true;
                }

                // The modulus must equal the number of entries in blockLengths. The last block is
                // cut to what remains, here 440 samples instead of 512.
                const auto length = std::min (blockLengths[k % 7], input.getNumSamples() - start);
                juce::AudioBuffer<float> viewA (a.getArrayOfWritePointers(), a.getNumChannels(), start, length);
                juce::AudioBuffer<float> viewB (b.getArrayOfWritePointers(), b.getNumChannels(), start, length);
                staged->processBlock (viewA, midi);
                perSample->processBlock (viewB, midi);

                for (int channel = 0; channel < staged->getTotalNumOutputChannels(); ++channel)
                    if (std::memcmp (viewA.getReadPointer (channel), viewB.getReadPointer (channel), sizeof (float) * (size_t) length) != 0)
                        return start + length;

                start += length;
            }

            return -1;
        }
    };

    /** Noise over a tone, a silent gap, two non-finite samples and a huge one; the
        sidechain channels (if any) a different noise. */
    juce::AudioBuffer<float> programme (int channels, int n)
    {
        juce::AudioBuffer<float> buffer (channels, n);
        const auto main = noise (n, 0.6f, 5);
        const auto side = noise (n, 0.9f, 6);

        for (int channel = 0; channel < channels; ++channel)
        {
            for (int i = 0; i < n; ++i)
            {
                const auto tone = 0.3f * (float) std::sin (0.013 * i + channel);
                // Silences noise and tone together for 2000 samples, so the detectors see a true
                // zero input and then a sudden return.
                const auto gap = i >= 9000 && i < 11000 ? 0.0f : 1.0f;
                const auto& source = channel < 2 ? main : side;
                buffer.setSample (channel, i, gap * (source.getSample (channel % 2, i) + tone));
            }
        }

        // Written after the fill so that the noise does not replace them. The infinity goes to the
        // last channel, which is a sidechain channel when there is one and the single channel in
        // mono. 1e20 is finite, but its square exceeds the float range.
        buffer.setSample (0, 15000, std::numeric_limits<float>::quiet_NaN());
        buffer.setSample (channels - 1, 15001, std::numeric_limits<float>::infinity());
        buffer.setSample (0, 20000, 1.0e20f);
        return buffer;
    }

    class ProcessorSplitBands : public ::testing::TestWithParam<SplitCase> {};

    /** The staged region split gives the per-sample split's output bit for bit, over host
        blocks of 1 .. 512 samples, with and without AVX2: every band count and both
        phases, disabled and soloed bands, a rest between bands, detector ranges, the
        external sidechain mixed in, a mono bus, gliding edges and layout changes. */
    TEST_P (ProcessorSplitBands, MatchThePerSampleSplit)
    {
        const auto& c = GetParam();

        for (const auto& features : { getDetectedCpuFeatures(), CpuFeatures {} })
        {
            // In force before the pair is built, so both processors are prepared and run with the
            // same features.
            ScopedCpuFeaturesOverride cpu (features);
            SplitPair pair (c);
            ASSERT_TRUE (pair.settled);
            const auto input = programme (pair.channels, 30000);
            EXPECT_EQ (pair.firstDifference (input, c), -1) << (features.hasAvx2 ? "AVX2" : "SSE2");
        }
    }

    // Takes a band index from 0, while the parameter ids count from 1: band 0 is "mbEnabled1".
    void disable (NewProjectAudioProcessor& p, int band) { setParameter (p, "mbEnabled" + juce::String (band + 1), 0.0f); }

    // n edges give n + 1 bands, and {} stands for no callback. Raising the lower edge of band 1
    // from 200 to 400 Hz leaves 200 to 400 Hz to no band, which makes the rest. The cases with a
    // midway change use minimum phase.
    INSTANTIATE_TEST_SUITE_P (Cases, ProcessorSplitBands, ::testing::Values (
        SplitCase { "OneBandSoloedWhileDisabled", {}, true, [] (auto& p) { disable (p, 0); p.setSoloBand (0); }, {} },
        SplitCase { "TwoBandsOneDisabledMinimumPhase", { 800.0f }, true, [] (auto& p) { disable (p, 1); }, {} },
        SplitCase { "TwoBandsOneDisabledLinearPhase", { 800.0f }, false, [] (auto& p) { disable (p, 1); }, {} },
        SplitCase { "ThreeBandsWithARestMinimumPhase", { 200.0f, 2000.0f }, true,
                    [] (auto& p) { setParameter (p, bandRangeParameterId (1, false), 400.0f); }, {} },
        SplitCase { "ThreeBandsWithARestLinearPhase", { 200.0f, 2000.0f }, false,
                    [] (auto& p) { setParameter (p, bandRangeParameterId (1, false), 400.0f); }, {} },
        SplitCase { "FourBandsSoloDisabledDetectorRangeMinimumPhase", { 150.0f, 1200.0f, 6000.0f }, true,
                    [] (auto& p) { disable (p, 2); p.setSoloBand (2); p.setBandDetectorRange (1, { 300.0f, 3000.0f }, 4); }, {} },
        SplitCase { "FourBandsDetectorRangeLinearPhase", { 150.0f, 1200.0f, 6000.0f }, false,
                    [] (auto& p) { p.setBandDetectorRange (1, { 300.0f, 3000.0f }, 4); p.setBandDetectorRange (3, { 20.0f, 9000.0f }, 4); }, {} },
        SplitCase { "FiveBandsGlidingEdgesAndSoloMinimumPhase", { 100.0f, 500.0f, 2000.0f, 8000.0f }, true, {},
                    [] (auto& p) { setParameter (p, bandRangeParameterId (1, true), 700.0f);
                                   // Band 2's lower edge moves to the same 700 Hz as band 1's
                                   // upper edge, so the two still meet and no rest opens between
                                   // them.
                                   setParameter (p, bandRangeParameterId (2, false), 700.0f);
                                   p.setBandDetectorRange (3, { 1000.0f, 4000.0f }, 5); } },
        SplitCase { "FiveBandsLayoutChangeMinimumPhase", { 100.0f, 500.0f, 2000.0f, 8000.0f }, true, {},
                    [] (auto& p) { p.setSoloBand (1); disable (p, 4); } },
        SplitCase { "FiveBandsSidechainMixedLinearPhase", { 100.0f, 500.0f, 2000.0f, 8000.0f }, false,
                    [] (auto& p) { setParameter (p, "scMix", 60.0f); }, {}, true },
        SplitCase { "ThreeBandsSidechainMixedMinimumPhase", { 200.0f, 2000.0f }, true,
                    [] (auto& p) { setParameter (p, "scMix", 100.0f); setParameter (p, "scEq2_en", 0.0f); }, {}, true },
        SplitCase { "ThreeBandsMonoMinimumPhase", { 200.0f, 2000.0f }, true, {}, {}, false, true }),
        [] (const auto& test) { return std::string (test.param.name); });
}
