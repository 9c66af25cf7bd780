/*
 * Compares two ways of running the compressor styles inside the plugin, in stages and sample by
 * sample. KernelPair prepares two processors alike and switches the second to the per-sample
 * kernels; firstDifference() renders the same audio through both and reports where they part. The
 * first suite does this for a table of settings, with changes during the render, once with the
 * detected CPU features and once with none. The second suite renders to get both processors
 * running, calls runStyleKernel() directly with a detector that turns NaN part way, and renders
 * again to compare the state left behind.
 */
#include "MultibandTestSupport.h"

#include "dsp/oversampling/CpuFeatures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace multiband_test;

namespace
{
    /** A parameter change at a sample position of the render (before the block that
        starts there). */
    struct Change
    {
        // In effect rounded down to a block start, as the whole block containing this position
        // uses the new value. Position 0 is handled by KernelPair's constructor.
        int at;
        const char* id;
        float value;
        // Last and with a default, so single-band cases can leave it out.
        int band = 0;
    };

    struct KernelCase
    {
        const char* name;
        std::vector<float> edges;            ///< crossover edges: none for one band
        std::vector<Change> changes;         ///< at 0: the settings before prepare
    };

    void PrintTo (const KernelCase& c, std::ostream* os) { *os << c.name; }

    /** Two processors with the same settings and the same analog variation (tolerances
        and random state, children included): one runs the rest styles in stages, the
        other sample by sample. */
    struct KernelPair
    {
        std::unique_ptr<NewProjectAudioProcessor> staged = std::make_unique<NewProjectAudioProcessor>();
        std::unique_ptr<NewProjectAudioProcessor> perSample = std::make_unique<NewProjectAudioProcessor>();

        explicit KernelPair (const KernelCase& c)
        {
            for (auto* p : { staged.get(), perSample.get() })
            {
                // Bands, phase and the changes at 0 are set before prepare(), so both processors
                // start with them instead of moving to them while running.
                setBands (*p, c.edges);
                setPhase (*p, true);

                for (const auto& change : c.changes)
                    if (change.at == 0)
                        setBandParameter (*p, change.band, change.id, change.value);

                prepare (*p);
            }

            // Without the same variation the outputs would differ for reasons that have nothing to
            // do with the kernels. The lambda acts on the receiving side only, so the staged
            // processor keeps its own form.
            copyAnalogVariation (*staged, *perSample, [] (auto& to) { to.perSampleStyleKernels = true; });
        }

        /** Renders input in blocks of hostBlock through both, applying the changes; the
            first sample where the outputs differ, or -1. */
        int firstDifference (const juce::AudioBuffer<float>& input, const KernelCase& c)
        {
            // Each processor works in place on its own copy, so the caller's input stays as it was
            // and can be rendered again.
            juce::AudioBuffer<float> a (input), b (input);
            juce::MidiBuffer midi;

            for (int start = 0; start < input.getNumSamples(); start += hostBlock)
            {
                for (const auto& change : c.changes)
                {
                    // The two bounds give each change exactly one block. Changes at 0 are skipped,
                    // so a second call on the same pair does not apply them again.
                    if (change.at > 0 && change.at >= start && change.at < start + hostBlock)
                    {
                        setBandParameter (*staged, change.band, change.id, change.value);
                        setBandParameter (*perSample, change.band, change.id, change.value);
                    }
                }

                // The last block is shorter when the input is not a whole number of host blocks.
                const auto length = std::min (hostBlock, input.getNumSamples() - start);
                // These buffers refer to the samples of a and b and do not copy them, so
                // processing writes straight into a and b.
                juce::AudioBuffer<float> viewA (a.getArrayOfWritePointers(), 2, start, length);
                juce::AudioBuffer<float> viewB (b.getArrayOfWritePointers(), 2, start, length);
                staged->processBlock (viewA, midi);
                perSample->processBlock (viewB, midi);

                // memcmp settles the usual case of equal blocks quickly, and only a mismatch
                // starts the search for the sample. Channel 0 is searched before channel 1.
                for (int channel = 0; channel < 2; ++channel)
                    if (std::memcmp (viewA.getReadPointer (channel), viewB.getReadPointer (channel), sizeof (float) * (size_t) length) != 0)
                        for (int i = 0; i < length; ++i)
                            if (viewA.getSample (channel, i) != viewB.getSample (channel, i))
                                return start + i;
            }

            return -1;
        }
    };

    /** Bursts of noise over tones, louder and brighter on the left, with silent gaps. */
    juce::AudioBuffer<float> programme (int n)
    {
        auto buffer = noise (n, 1.0f, 11);

        for (int i = 0; i < n; ++i)
        {
            // The level jumps to 1 every 9600 samples and decays, reaching exp(-1.92), about 0.15,
            // after 4800. Every fourth stretch of 4800 is silent: samples 14400 to 19199 first,
            // then again each 19200 samples. Attack, release and silence are thus all in the
            // signal.
            const auto envelope = (i / 4800) % 4 == 3 ? 0.0f : (float) std::exp (-(i % 9600) / 2500.0);
            const auto tone = (float) std::sin (0.02 * i);
            buffer.setSample (0, i, envelope * (0.5f * buffer.getSample (0, i) + 0.4f * tone));
            buffer.setSample (1, i, envelope * (0.2f * buffer.getSample (1, i) + 0.3f * tone));
        }

        return buffer;
    }

    class ProcessorStyleKernels : public ::testing::TestWithParam<KernelCase> {};

    /** The staged rest-style kernels give the per-sample kernels' output bit for bit,
        whatever the processor's vector form: linked channels with and without different
        thresholds, unlinked, mid/side, sidechain mix, limit, every style, style and
        lookahead changes, and multiband bands. */
    TEST_P (ProcessorStyleKernels, MatchThePerSampleKernels)
    {
        const auto& c = GetParam();
        // 72000 samples hold three silent gaps and run well past the last change in the table, at
        // 50000.
        const auto input = programme (72000);

        // The default CpuFeatures has no extensions set, so a machine with AVX2 runs both vector
        // forms. On one without it, both passes are labelled SSE2.
        for (const auto& features : { getDetectedCpuFeatures(), CpuFeatures {} })
        {
            // Declared before the pair, so the override is in force while the processors are
            // built, prepared and run, and ends only after they are destroyed.
            ScopedCpuFeaturesOverride cpu (features);
            KernelPair pair (c);
            EXPECT_EQ (pair.firstDifference (input, c), -1) << (features.hasAvx2 ? "AVX2" : "SSE2");
        }
    }

    // Each entry is a name, the crossover edges and the changes; two edges make three bands. A
    // fourth number in a change is its band, so { 0, "msMode", 1.0f, 2 } sets mid/side for band 2
    // before prepare. The names become test names, so they must be unique and made of letters and
    // digits.
    INSTANTIATE_TEST_SUITE_P (Cases, ProcessorStyleKernels, ::testing::Values (
        KernelCase { "CleanDefaults", {}, {} },
        KernelCase { "CleanLinkedWithoutRandomness", {}, { { 0, "analogRandomness", 0.0f } } },
        KernelCase { "CleanUnlinkedHardKneeLimited", {}, { { 0, "link", 40.0f }, { 0, "knee", 0.0f }, { 0, "grLimit", 6.0f } } },
        KernelCase { "CleanMidSideLinked", {}, { { 0, "msMode", 1.0f } } },
        KernelCase { "CleanMidSideUnlinkedSidechainMix", {}, { { 0, "msMode", 1.0f }, { 0, "link", 30.0f }, { 0, "scMix", 50.0f } } },
        KernelCase { "Warm", {}, { { 0, "compressorHarmonics", 1.0f }, { 0, "link", 70.0f } } },
        KernelCase { "Punch", {}, { { 0, "compressorHarmonics", 2.0f }, { 0, "link", 70.0f } } },
        KernelCase { "Vintage", {}, { { 0, "compressorHarmonics", 3.0f }, { 0, "link", 70.0f }, { 0, "grLimit", 9.0f } } },
        KernelCase { "Fat", {}, { { 0, "compressorHarmonics", 4.0f }, { 0, "link", 70.0f } } },
        KernelCase { "SidechainEqRampsAndFades", {}, { { 12000, "scEq1_freq", 400.0f }, { 24000, "scEq1_type", 2.0f },
                                                       { 36000, "scEqGlobalEnabled", 0.0f }, { 50000, "scEqGlobalEnabled", 1.0f } } },
        KernelCase { "StyleAndLookaheadChanges", {}, { { 14400, "compressorHarmonics", 4.0f }, { 30000, "ahead", 11.0f },
                                                       { 43200, "compressorHarmonics", 0.0f }, { 50000, "ahead", 0.0f } } },
        KernelCase { "ThreeBands", { 200.0f, 2000.0f }, {} },
        KernelCase { "ThreeBandsOfDifferentStyles", { 200.0f, 2000.0f }, { { 0, "compressorHarmonics", 1.0f, 1 },
                                                                            { 0, "compressorHarmonics", 2.0f, 2 },
                                                                            { 0, "msMode", 1.0f, 2 } } },
        // Bands of one style share vector steps; a band in transition runs on its own.
        KernelCase { "FiveBandsSharingStylesOneChanging", { 100.0f, 500.0f, 2000.0f, 8000.0f },
                     { { 0, "compressorHarmonics", 1.0f, 1 }, { 0, "compressorHarmonics", 1.0f, 3 },
                       { 0, "compressorHarmonics", 4.0f, 4 }, { 0, "link", 60.0f, 2 },
                       { 30000, "compressorHarmonics", 1.0f, 2 } } }),
        [] (const ::testing::TestParamInfo<KernelCase>& c) { return std::string (c.param.name); });

    //==============================================================================
    struct TwinCase
    {
        const char* name;
        // Used both as the compressorHarmonics setting and as the style passed to
        // runStyleKernel().
        int style;
        // The forms the kernel is told to start in; the test expects both flags to be false when
        // it returns.
        bool twinClean, sharedLookahead;
    };

    void PrintTo (const TwinCase& c, std::ostream* os) { *os << c.name; }

    class ProcessorStyleKernelTwins : public ::testing::TestWithParam<TwinCase> {};

    /** A linked pair whose detector turns non-finite in the middle of a block leaves the
        twin forms there, as the per-sample kernel does: channel 1 takes over channel 0's
        envelope (and lookahead), and both continue on their own, in this block and after. */
    TEST_P (ProcessorStyleKernelTwins, EndMidBlockAsInThePerSampleKernel)
    {
        const auto& c = GetParam();
        // All changes are at 0, so the later calls to firstDifference() only render and leave the
        // settings alone.
        const KernelCase settings { c.name, {}, { { 0, "analogRandomness", 0.0f }, { 0, "compressorHarmonics", (float) c.style } } };
        KernelPair pair (settings);
        const auto input = programme (9600);
        // Brings both processors into the middle of a programme and shows that they agree before
        // the kernel is called directly. An ASSERT, because a later difference would mean nothing
        // otherwise.
        ASSERT_EQ (pair.firstDifference (input, settings), -1);
        ASSERT_EQ (pair.staged->lookaheadShared, c.style == 0) << "the twin Clean form held in the last block";

        constexpr int n = 480;
        juce::AudioBuffer<double> detector (2, n);
        const auto audio = programme (n);

        for (int i = 0; i < n; ++i)
        {
            // The two detector channels differ, so driving both channels from one of them is not
            // the same as giving each its own.
            detector.setSample (0, i, 0.7 * std::sin (0.03 * i));
            detector.setSample (1, i, 0.4 * std::sin (0.05 * i));
        }

        // Only channel 0 gets the NaN. 123 is 15 * 8 + 3, so counted from the block start it falls
        // inside a group of two, four or eight samples and not on its edge.
        detector.setSample (0, 123, std::numeric_limits<double>::quiet_NaN());
        std::vector<std::vector<float>> outputs;

        for (auto* p : { pair.staged.get(), pair.perSample.get() })
        {
            // Made anew for each processor, because the kernel clears the twin flags in it.
            StyleKernelInputs in;
            in.numSamples = n;

            for (int k = 0; k < 4; ++k)
            {
                in.work[k] = p->wetBuffer.getWritePointer (k);
                // k & 1 runs 0, 1, 0, 1, so work buffers 0 and 2 start with the left channel and 1
                // and 3 with the right.
                std::copy (audio.getReadPointer (k & 1), audio.getReadPointer (k & 1) + n, in.work[k]);
            }

            in.bandDetector = &detector;
            in.running = true;
            in.twinDetectors = true;
            in.twinClean = c.twinClean;
            in.sharedLookahead = c.sharedLookahead;
            // The processor's own flag has to agree with the one in the inputs, whatever the
            // render before left in it. It is cleared after the call, since sharing has ended and
            // the render below goes on from there.
            p->lookaheadShared = c.sharedLookahead;
            p->runStyleKernel (c.style, in);

            EXPECT_FALSE (in.twinDetectors || in.twinClean || in.sharedLookahead) << "ended in the block";
            p->lookaheadShared = false;
            outputs.emplace_back();

            // Joins the four work buffers, 4 * 480 = 1920 samples, so one comparison covers them
            // all.
            for (int k = 0; k < 4; ++k)
                outputs.back().insert (outputs.back().end(), in.work[k], in.work[k] + n);
        }

        // Compares bytes and not values, because a NaN in the output would never equal itself.
        EXPECT_EQ (std::memcmp (outputs[0].data(), outputs[1].data(), outputs[0].size() * sizeof (float)), 0);
        // The envelopes and lookahead left by the direct call carry on into this render, so a
        // difference in that state shows here even if the block itself matched.
        EXPECT_EQ (pair.firstDifference (input, settings), -1) << "the blocks after";
    }

    // The Clean style is entered with and without a shared lookahead. The Warm case sets neither
    // flag, so only twinDetectors is on when its kernel starts.
    INSTANTIATE_TEST_SUITE_P (Cases, ProcessorStyleKernelTwins, ::testing::Values (
        TwinCase { "CleanSharedLookahead", 0, true, true },
        TwinCase { "CleanOwnLookahead", 0, true, false },
        TwinCase { "WarmTwinEnvelope", 1, false, false }),
        [] (const ::testing::TestParamInfo<TwinCase>& c) { return std::string (c.param.name); });
}
