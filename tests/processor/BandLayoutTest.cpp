/*
 * Tests how frequency bands are laid out, first as plain calculations and then as edits on a live
 * processor. Tables of cases feed sanitiseBandRanges, which repairs ranges, and
 * computeCrossoverFrequencies, which turns them into split points and region owners. The processor
 * tests then insert, remove, solo and resize bands and read the parameters back. Calls number
 * bands from 0 while parameter ids number them from 1, and the first band has ids of its own:
 * "threshold" and "compBandLow" beside "mb2_threshold" and "mbRange2Low".
 */
#include "processor/NewProjectAudioProcessor.h"
#include "processor/ParameterIds.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    // Slots after the list keep their initial value. The list must not be longer than BandRanges,
    // since the index is not checked here.
    BandRanges makeRanges (std::initializer_list<BandRange> list)
    {
        BandRanges ranges {};
        size_t i = 0;

        for (const auto& r : list)
            ranges[i++] = r;

        return ranges;
    }

    /** Bands as "20-200 | 200-2000 Hz". */
    void printBands (const BandRange* bands, size_t count, std::ostream& os)
    {
        if (count == 0)
            os << "none";

        for (size_t i = 0; i < count; ++i)
            os << (i == 0 ? "" : " | ") << bands[i].low << "-" << bands[i].high;

        os << (count == 0 ? "" : " Hz");
    }

    // Expected holds just the bands in use; the test compares the remaining slots with an
    // untouched BandRange.
    struct SanitiseCase
    {
        const char* name;
        BandRanges input;
        int count;
        float maxFrequency;
        std::vector<BandRange> expected;
    };

    class SanitiseBandRangesTest : public ::testing::TestWithParam<SanitiseCase> {};

    void PrintTo (const SanitiseCase& c, std::ostream* os)
    {
        *os << c.name << " {count " << c.count << ", top " << c.maxFrequency << " Hz, ";
        // A count may be 0 or too large for the array, so it is limited before it is used as a
        // length. A count of 0 prints one band, in line with the CountZeroIsOne case.
        printBands (c.input.data(), (size_t) juce::jlimit (1, (int) c.input.size(), c.count), *os);
        *os << " -> ";
        printBands (c.expected.data(), c.expected.size(), *os);
        *os << "}";
    }

    TEST_P (SanitiseBandRangesTest, GivesAUsableLayout)
    {
        const auto& c = GetParam();
        const auto result = sanitiseBandRanges (c.input, c.count, c.maxFrequency);

        // Goes through all five slots and not just the count, so leftovers behind the last band
        // are found.
        for (size_t i = 0; i < 5; ++i)
        {
            const auto expected = i < c.expected.size() ? c.expected[i] : BandRange {};
            // The tolerance grows with the frequency: 0.2 Hz at 20000 Hz but 0.0002 Hz at 20 Hz.
            EXPECT_NEAR (result[i].low, expected.low, expected.low * 1.0e-5f) << "band " << i;
            EXPECT_NEAR (result[i].high, expected.high, expected.high * 1.0e-5f) << "band " << i;
        }
    }

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    // A band spans at least a factor of 1.18 and is widened upwards: 20 becomes 20 to 23.6, and
    // the inverted 3000 to 2500 becomes 3000 to 3540. With overlap the lower band wins, so 500
    // moves up to 1000. Five unset bands cannot all reach the top, so each lower one ends a factor
    // of 1.18 earlier, at about 16949, 14364, 12173 and 10316 Hz.
    INSTANTIATE_TEST_SUITE_P (Cases, SanitiseBandRangesTest, ::testing::Values (
        SanitiseCase { "ThreeAdjacentBandsUnchanged", makeRanges ({ { 20, 200 }, { 200, 2000 }, { 2000, 20000 } }), 3, 20000,
                       { { 20, 200 }, { 200, 2000 }, { 2000, 20000 } } },
        SanitiseCase { "OverlapIsRemoved", makeRanges ({ { 20, 1000 }, { 500, 20000 } }), 2, 20000, { { 20, 1000 }, { 1000, 20000 } } },
        SanitiseCase { "NarrowBandWidened", makeRanges ({ { 20, 21 } }), 1, 20000, { { 20, 23.6f } } },
        SanitiseCase { "InvertedBandWidened", makeRanges ({ { 3000, 2500 } }), 1, 20000, { { 3000, 3540 } } },
        SanitiseCase { "NonFiniteEdges", makeRanges ({ { nan, inf } }), 1, 20000, { { 20, 20000 } } },
        SanitiseCase { "CountZeroIsOne", makeRanges ({ { 100, 1000 }, { 1000, 5000 } }), 0, 20000, { { 100, 1000 } } },
        SanitiseCase { "TopFollowsTheSampleRate", makeRanges ({}), 1, 19845, { { 20, 19845 } } },
        SanitiseCase { "FiveDefaultBandsSplitTheTop", makeRanges ({}), 5, 20000,
                       { { 20, 20000.0f * std::pow (1.18f, -4.0f) },
                         { 20000.0f * std::pow (1.18f, -4.0f), 20000.0f * std::pow (1.18f, -3.0f) },
                         { 20000.0f * std::pow (1.18f, -3.0f), 20000.0f * std::pow (1.18f, -2.0f) },
                         { 20000.0f * std::pow (1.18f, -2.0f), 20000.0f / 1.18f },
                         { 20000.0f / 1.18f, 20000 } } }),
        [] (const auto& paramInfo) { return std::string (paramInfo.param.name); });

    // Bit n of the mask switches band n on. The edges cut the spectrum into one more region than
    // there are edges, and regionBand names the band that owns each region, or -1 for none.
    struct CrossoverCase
    {
        const char* name;
        BandRanges ranges;
        int count;
        int mask;
        std::vector<float> edges;
        std::vector<int> regionBand;
    };

    class CrossoverFrequenciesTest : public ::testing::TestWithParam<CrossoverCase> {};

    void PrintTo (const CrossoverCase& c, std::ostream* os)
    {
        *os << c.name << " {count " << c.count << ", mask ";

        // Prints the highest band first, so the digits match the binary literals in the cases:
        // mask 6 with three bands reads 110.
        for (int band = juce::jmax (c.count, 1) - 1; band >= 0; --band)
            *os << ((c.mask >> band) & 1);

        *os << ", ";
        printBands (c.ranges.data(), (size_t) juce::jlimit (1, (int) c.ranges.size(), c.count), *os);
        *os << ", edges";

        for (const auto edge : c.edges)
            *os << " " << edge;

        *os << (c.edges.empty() ? " none" : "") << ", owners";

        for (const auto band : c.regionBand)
            *os << " " << band;

        *os << "}";
    }

    TEST_P (CrossoverFrequenciesTest, FindsEdgesAndOwners)
    {
        const auto& c = GetParam();
        const auto layout = computeCrossoverFrequencies (c.ranges, c.count, 20000.0f, c.mask);

        ASSERT_EQ (layout.edgeCount, (int) c.edges.size());
        EXPECT_EQ (layout.disabledSoloMask, 0);

        // Five bands have at most ten edges and so eleven regions. Unused edges must be 0 and
        // unused regions -1, which shows that nothing stale is left behind.
        for (size_t i = 0; i < 10; ++i)
            EXPECT_FLOAT_EQ (layout.edges[i], i < c.edges.size() ? c.edges[i] : 0.0f) << "edge " << i;

        for (size_t i = 0; i < 11; ++i)
            EXPECT_EQ (layout.regionBand[i], i < c.regionBand.size() ? c.regionBand[i] : -1) << "region " << i;
    }

    // An edge shared by two bands counts once, and the outer limits 20 and 20000 are no edges at
    // all. A gap makes a region without an owner: 20-200 and 400-20000 give edges 200 and 400 with
    // owners 0, -1, 1. Switching a band off keeps the edges and changes only the owner.
    INSTANTIATE_TEST_SUITE_P (Cases, CrossoverFrequenciesTest, ::testing::Values (
        CrossoverCase { "ThreeBands", makeRanges ({ { 20, 200 }, { 200, 2000 }, { 2000, 20000 } }), 3, 0b111, { 200, 2000 }, { 0, 1, 2 } },
        CrossoverCase { "FirstBandOff", makeRanges ({ { 20, 200 }, { 200, 2000 }, { 2000, 20000 } }), 3, 0b110, { 200, 2000 }, { -1, 1, 2 } },
        CrossoverCase { "GapBetweenBands", makeRanges ({ { 20, 200 }, { 400, 20000 } }), 2, 0b11, { 200, 400 }, { 0, -1, 1 } },
        CrossoverCase { "FullRangeBand", makeRanges ({ { 20, 20000 } }), 1, 0b1, {}, { 0 } },
        CrossoverCase { "FullRangeBandOff", makeRanges ({ { 20, 20000 } }), 1, 0, {}, { -1 } },
        CrossoverCase { "MiddleBand", makeRanges ({ { 100, 5000 } }), 1, 0b1, { 100, 5000 }, { -1, 0, -1 } }),
        [] (const auto& paramInfo) { return std::string (paramInfo.param.name); });

    //==============================================================================
    class BandLayoutOperationsTest : public ::testing::Test
    {
    protected:
        NewProjectAudioProcessor processor;
        int gestureBegins = 0;

        // Counts the starts of host gestures through a pointer to the fixture's counter, so a test
        // can reset that number between steps.
        struct GestureCounter : juce::AudioProcessorListener
        {
            int* begins;
            explicit GestureCounter (int* b) : begins (b) {}
            void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
            void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
            void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++*begins; }
        } counter { &gestureBegins };

        void SetUp() override { processor.addListener (&counter); }
        // The counter is destroyed before the processor, so it has to be unregistered while both
        // still exist.
        void TearDown() override { processor.removeListener (&counter); }

        // Converts the normalised value to real units such as Hz. The id must exist, as the
        // pointer is used unchecked.
        float value (const juce::String& id)
        {
            auto* p = processor.parameters.getParameter (id);
            return p->convertFrom0to1 (p->getValue());
        }

        // Writes the parameter without opening a gesture, so preparing a test does not raise
        // gestureBegins.
        void set (const juce::String& id, float v)
        {
            auto* p = processor.parameters.getParameter (id);
            p->setValueNotifyingHost (p->convertTo0to1 (v));
        }

        // Takes the complete saved state, so comparing two snapshots shows that a refused call
        // changed no saved value, not just the ones a test names.
        juce::MemoryBlock snapshot()
        {
            juce::MemoryBlock block;
            processor.getStateInformation (block);
            return block;
        }
    };

    TEST_F (BandLayoutOperationsTest, MaxCrossoverFrequencyFollowsTheRate)
    {
        EXPECT_FLOAT_EQ (processor.getMaxCrossoverFrequency(), 20000.0f);

        // The limit is 0.45 times the rate, held between 100 and 20000 Hz: 44100 gives 19845,
        // 48000 would give 21600 and is capped, 200 would give 90 and is raised.
        const std::pair<double, float> cases[] { { 44100.0, 19845.0f }, { 48000.0, 20000.0f }, { 200.0, 100.0f } };

        for (const auto& [rate, expected] : cases)
        {
            processor.setRateAndBufferSizeDetails (rate, 512);
            EXPECT_FLOAT_EQ (processor.getMaxCrossoverFrequency(), expected) << rate;
        }

        processor.setRateAndBufferSizeDetails (44100.0, 512);
        // Nothing has set a range yet, so this shows the default top edge being lowered to the
        // limit of the current rate.
        const auto ranges = processor.getBandRanges (1);
        EXPECT_FLOAT_EQ (ranges[0].low, 20.0f);
        EXPECT_FLOAT_EQ (ranges[0].high, 19845.0f);
    }

    TEST_F (BandLayoutOperationsTest, HighEdgeNearTheTopIsStoredOpen)
    {
        processor.setRateAndBufferSizeDetails (44100.0, 512);
        // An edge this close to the limit means "up to the top". It is stored as 20000, so it can
        // rise again at a higher rate and does not stay at 19845.
        processor.setBandRange (0, { 20.0f, 19845.0f - 0.0005f });
        EXPECT_FLOAT_EQ (value ("compBandHigh"), 20000.0f);

        processor.setBandRange (0, { 20.0f, 5000.0f });
        EXPECT_NEAR (value ("compBandHigh"), 5000.0f, 0.01f);
    }

    TEST_F (BandLayoutOperationsTest, InsertBandSplitsTheSourceBand)
    {
        // These values go into the source band first, so finding them in band 2 shows that they
        // were copied.
        set ("threshold", 33.0f);
        set ("ratio", 6.0f);
        set ("mbDetector1Override", 1.0f);
        set ("mbDetector1Low", 300.0f);

        // The arguments are the new index, its range, the source band and whether the new band
        // lies after the source. The source gives up what lies above 1000 Hz and keeps 20 to 1000.
        processor.insertBand (1, { 1000.0f, 5000.0f }, 0, true);

        EXPECT_EQ (processor.getBandCount(), 2);
        EXPECT_FLOAT_EQ (value ("mb2_threshold"), 33.0f);
        EXPECT_FLOAT_EQ (value ("mb2_ratio"), 6.0f);
        EXPECT_FLOAT_EQ (value ("mbDetector2Override"), 1.0f);
        EXPECT_NEAR (value ("mbDetector2Low"), 300.0f, 0.01f);
        EXPECT_NEAR (value ("mbRange2Low"), 1000.0f, 0.01f);
        EXPECT_NEAR (value ("mbRange2High"), 5000.0f, 0.01f);
        EXPECT_NEAR (value ("compBandLow"), 20.0f, 0.01f);
        EXPECT_NEAR (value ("compBandHigh"), 1000.0f, 0.01f);
        // The sequence number must be even again when the edit has finished.
        EXPECT_EQ (processor.bandLayoutSequence.load() % 2, 0);
    }

    TEST_F (BandLayoutOperationsTest, InsertBeforeShiftsTheLaterBandsUp)
    {
        // Two bands with different gains are needed to tell the shifted one from the copied one.
        processor.insertBand (1, { 1000.0f, 20000.0f }, 0, true);
        set ("mb2_gain", 5.0f);
        set ("gain", -2.0f);

        // Old band 2 moves to 3 and old band 1 to 2 before the new band 1 is filled. The source
        // index 0 refers to the layout before the shift, so its gain of -2 ends up in both band 1
        // and band 2.
        processor.insertBand (0, { 20.0f, 200.0f }, 0, false);

        EXPECT_EQ (processor.getBandCount(), 3);
        EXPECT_FLOAT_EQ (value ("mb3_gain"), 5.0f);
        EXPECT_FLOAT_EQ (value ("mb2_gain"), -2.0f);
        EXPECT_FLOAT_EQ (value ("gain"), -2.0f);   // the new band 1 copies the shifted source band
        EXPECT_NEAR (value ("compBandHigh"), 200.0f, 0.01f);
    }

    TEST_F (BandLayoutOperationsTest, InsertIsRefusedWithFiveBandsOrBadArguments)
    {
        set ("mbCount", 5.0f);
        const auto before = snapshot();
        processor.insertBand (2, { 100.0f, 200.0f }, 0, true);
        EXPECT_EQ (snapshot(), before);

        set ("mbCount", 2.0f);
        const auto twoBands = snapshot();
        // With two bands the new index may be 0 to 2 and the source 0 or 1. Each of these three
        // calls breaks one of those limits and must leave the state as it was.
        processor.insertBand (3, { 100.0f, 200.0f }, 0, true);
        processor.insertBand (1, { 100.0f, 200.0f }, 2, true);
        processor.insertBand (-1, { 100.0f, 200.0f }, 0, true);
        EXPECT_EQ (snapshot(), twoBands);
    }

    TEST_F (BandLayoutOperationsTest, RemoveBandShiftsTheLaterBandsDown)
    {
        set ("mbCount", 2.0f);
        processor.setBandRange (0, { 20.0f, 200.0f });
        processor.setBandRange (1, { 200.0f, 20000.0f });
        set ("mb2_ratio", 3.0f);
        set ("mbEnabled2", 0.0f);
        processor.setSoloBand (1);

        // Band 2 takes the place of band 1, so its ratio, enabled state and range move from the
        // numbered ids to those of the first band.
        processor.removeBand (0);

        EXPECT_EQ (processor.getBandCount(), 1);
        EXPECT_FLOAT_EQ (value ("ratio"), 3.0f);
        EXPECT_FLOAT_EQ (value ("mbEnabled1"), 0.0f);
        EXPECT_NEAR (value ("compBandLow"), 200.0f, 0.01f);
        EXPECT_FLOAT_EQ (value ("compBandHigh"), 20000.0f);
        // Solo is cleared although the soloed band still exists under its new index.
        EXPECT_EQ (processor.soloBand.load(), -1);

        const auto oneBand = snapshot();
        // The last remaining band cannot be removed.
        processor.removeBand (0);
        EXPECT_EQ (snapshot(), oneBand);
    }

    TEST_F (BandLayoutOperationsTest, OperationsDoNothingWhileAnotherEditIsOpen)
    {
        set ("mbCount", 2.0f);
        // Holds the edit open for the rest of the test. The calls below have valid arguments and
        // the right band count, so only the open edit can make them do nothing.
        BandLayoutEditScope outer (processor);
        ASSERT_TRUE (outer.isOpen());
        // Read after the scope has opened, so that a change made by opening it does not disturb
        // the comparison.
        const auto sequence = processor.bandLayoutSequence.load();
        const auto before = snapshot();

        processor.insertBand (1, { 1000.0f, 5000.0f }, 0, true);
        processor.removeBand (1);
        processor.setBandDetectorRange (0, { 100.0f, 1000.0f }, 2);
        processor.clearBandDetectorOverride (0, 2);

        EXPECT_EQ (snapshot(), before);
        EXPECT_EQ (processor.bandLayoutSequence.load(), sequence);

        // Scopes do not nest, not even on the same thread; callers have to ask isOpen before they
        // change anything.
        BandLayoutEditScope inner (processor);
        EXPECT_FALSE (inner.isOpen());
    }

    TEST_F (BandLayoutOperationsTest, DetectorRangeChecksTheExpectedBandCount)
    {
        // The last argument is the band count the caller believes in. There is one band, so a call
        // made for two is ignored and cannot hit the wrong band after the layout has changed.
        processor.setBandDetectorRange (0, { 100.0f, 1000.0f }, 2);
        EXPECT_FLOAT_EQ (value ("mbDetector1Override"), 0.0f);

        processor.setBandDetectorRange (0, { 100.0f, 1000.0f }, 1);
        EXPECT_FLOAT_EQ (value ("mbDetector1Override"), 1.0f);
        EXPECT_NEAR (value ("mbDetector1Low"), 100.0f, 0.01f);
        EXPECT_NEAR (value ("mbDetector1High"), 1000.0f, 0.01f);

        const auto range = processor.getBandDetectorRange (0);
        EXPECT_NEAR (range.low, 100.0f, 0.01f);
        EXPECT_NEAR (range.high, 1000.0f, 0.01f);

        // Without the override the detector goes back to the full top of 20000 Hz. Index 3 lies
        // beyond the single band and gives the same top instead of failing.
        processor.clearBandDetectorOverride (0, 1);
        EXPECT_FLOAT_EQ (value ("mbDetector1Override"), 0.0f);
        EXPECT_FLOAT_EQ (processor.getBandDetectorRange (0).high, 20000.0f);
        EXPECT_FLOAT_EQ (processor.getBandDetectorRange (3).high, 20000.0f);
    }

    TEST_F (BandLayoutOperationsTest, SoloIsValidatedAgainstTheBandCount)
    {
        set ("mbCount", 3.0f);
        // With three bands the valid indices are 0 to 2. Anything outside turns solo off and is
        // not clamped to the nearest band, so 3 must not solo the third one.
        processor.setSoloBand (3);
        EXPECT_EQ (processor.soloBand.load(), -1);
        processor.setSoloBand (2);
        EXPECT_EQ (processor.soloBand.load(), 2);
        processor.setSoloBand (-4);
        EXPECT_EQ (processor.soloBand.load(), -1);
    }

    TEST_F (BandLayoutOperationsTest, PendingRangesOverrideTheParametersOnlyForTheirCount)
    {
        set ("mbCount", 2.0f);
        // Pending ranges belong to the count they were set with. A request for two bands sees the
        // 700 Hz edge, one for three bands still reads the parameters, and clearing brings the
        // parameters back for both.
        processor.pendingBandRanges.set (makeRanges ({ { 20, 700 }, { 700, 20000 } }), 2);
        EXPECT_NEAR (processor.getBandRanges (2)[0].high, 700.0f, 0.01f);
        EXPECT_NE (processor.getBandRanges (3)[0].high, 700.0f);
        processor.pendingBandRanges.clear();
        EXPECT_NE (processor.getBandRanges (2)[0].high, 700.0f);
    }

    TEST_F (BandLayoutOperationsTest, TinyChangesSendNoGesture)
    {
        set ("threshold", 20.0f);
        gestureBegins = 0;
        processor.setParameterValue ("threshold", 20.0f);
        // A step of 0.00001 is too small to count as a change, so the host sees no edit. The
        // unknown id on the next line must be ignored just as quietly.
        processor.setParameterValue ("threshold", 20.00001f);
        processor.setParameterValue ("noSuchParameter", 1.0f);
        EXPECT_EQ (gestureBegins, 0);
        processor.setParameterValue ("threshold", 21.0f);
        EXPECT_EQ (gestureBegins, 1);
    }

    TEST (BandLayoutBandChild, HasNoLayoutPointers)
    {
        // A band child still has to answer layout queries, and gives fixed results: one band, no
        // enabled bits and the range 20 to 20000 Hz.
        NewProjectAudioProcessor child (true);
        EXPECT_EQ (child.getBandCount(), 1);
        EXPECT_EQ (child.getEnabledBandMask(), 0);
        EXPECT_FLOAT_EQ (child.getBandRanges (1)[0].high, 20000.0f);
        EXPECT_FLOAT_EQ (child.getBandDetectorRange (0).low, 20.0f);
    }
}
