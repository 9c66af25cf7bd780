/*
 * Exercises the operations that change how many bands a processor has, where they lie and which
 * detector range each one uses. A fixture holds one processor and reads and writes its parameters
 * in plain units; a test sets up a layout, calls an operation and compares the values, or compares
 * state snapshots where nothing may change. Calls count bands from 0 while parameter ids count
 * from 1, and the first band has ids without a prefix, so insertBand (1, ...) fills mb2_threshold
 * from threshold. No test here prepares the processor; a rate is set directly where one matters.
 */
#include "presets/ParameterIds.h"
#include "processor/NewProjectAudioProcessor.h"

#include <gtest/gtest.h>


namespace
{
    class BandLayoutOperationsTest : public ::testing::Test
    {
    protected:
        NewProjectAudioProcessor processor;
        int gestureBegins = 0;

        // Counts gesture begins of any parameter through a pointer into the fixture, so a test can
        // reset gestureBegins directly. The two empty overrides exist because the listener
        // interface declares them pure virtual.
        struct GestureCounter : juce::AudioProcessorListener
        {
            int* begins;
            explicit GestureCounter (int* b) : begins (b) {}
            void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
            void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
            void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++*begins; }
        } counter { &gestureBegins };

        void SetUp() override { processor.addListener (&counter); }
        // The counter is declared after the processor and is destroyed before it, so it must be
        // unregistered here or the processor would keep a dangling listener.
        void TearDown() override { processor.removeListener (&counter); }

        float value (const juce::String& id)
        {
            // The id must exist, since the returned pointer is used unchecked. getValue is
            // normalised to 0..1 and is converted back to the parameter's own units.
            auto* p = processor.parameters.getParameter (id);
            return p->convertFrom0to1 (p->getValue());
        }

        void set (const juce::String& id, float v)
        {
            auto* p = processor.parameters.getParameter (id);
            p->setValueNotifyingHost (p->convertTo0to1 (v));
        }

        // Serialises the whole state. Memory blocks compare byte by byte, so two equal snapshots
        // show that an operation changed nothing that is saved.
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

        // The expected limits fit 0.45 times the rate, held between 100 and 20000: 44100 gives
        // 19845, 48000 would give 21600 and is capped, 200 would give 90 and is raised to 100.
        const std::pair<double, float> cases[] { { 44100.0, 19845.0f }, { 48000.0, 20000.0f }, { 200.0, 100.0f } };

        for (const auto& [rate, expected] : cases)
        {
            processor.setRateAndBufferSizeDetails (rate, 512);
            EXPECT_FLOAT_EQ (processor.getMaxCrossoverFrequency(), expected) << rate;
        }

        processor.setRateAndBufferSizeDetails (44100.0, 512);
        const auto ranges = processor.getBandRanges (1);
        EXPECT_FLOAT_EQ (ranges[0].low, 20.0f);
        EXPECT_FLOAT_EQ (ranges[0].high, 19845.0f);
    }

    TEST_F (BandLayoutOperationsTest, HighEdgeNearTheTopIsStoredOpen)
    {
        processor.setRateAndBufferSizeDetails (44100.0, 512);
        // An edge at the 44.1 kHz limit is stored as 20000 and not as 19845, so the top band stays
        // open when the rate later rises. 5000 lies well below the limit and is stored as given.
        processor.setBandRange (0, { 20.0f, 19845.0f - 0.0005f });
        EXPECT_FLOAT_EQ (value ("compBandHigh"), 20000.0f);

        processor.setBandRange (0, { 20.0f, 5000.0f });
        EXPECT_NEAR (value ("compBandHigh"), 5000.0f, 0.01f);
    }

    TEST_F (BandLayoutOperationsTest, InsertBandSplitsTheSourceBand)
    {
        set ("threshold", 33.0f);
        set ("ratio", 6.0f);
        set ("mbDetector1Override", 1.0f);
        set ("mbDetector1Low", 300.0f);

        // The new band starts as a copy of band 0, detector override included, and band 0 gives up
        // everything from 1000 upwards, so the two ranges meet without overlap.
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
        EXPECT_EQ (processor.bandLayoutSequence.load() % 2, 0);
    }

    TEST_F (BandLayoutOperationsTest, InsertBeforeShiftsTheLaterBandsUp)
    {
        processor.insertBand (1, { 1000.0f, 20000.0f }, 0, true);
        set ("mb2_gain", 5.0f);
        set ("gain", -2.0f);

        // The gains differ on purpose: if -2 were written to mb2_gain before the 5 had moved on to
        // mb3_gain, both would end up at -2.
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
        // With two bands the valid insert positions are 0 to 2 and the valid sources 0 and 1.
        // Position 3 would leave a gap, source 2 does not exist, and -1 is no position.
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

        // Band 2 moves into the first slot with its settings, its disabled state and its own
        // range, so 20 to 200 Hz is left uncovered. Solo is cleared and does not follow the band
        // to its new index.
        processor.removeBand (0);

        EXPECT_EQ (processor.getBandCount(), 1);
        EXPECT_FLOAT_EQ (value ("ratio"), 3.0f);
        EXPECT_FLOAT_EQ (value ("mbEnabled1"), 0.0f);
        EXPECT_NEAR (value ("compBandLow"), 200.0f, 0.01f);
        EXPECT_FLOAT_EQ (value ("compBandHigh"), 20000.0f);
        EXPECT_EQ (processor.soloBand.load(), -1);

        const auto oneBand = snapshot();
        // The last remaining band cannot be removed.
        processor.removeBand (0);
        EXPECT_EQ (snapshot(), oneBand);
    }

    TEST_F (BandLayoutOperationsTest, OperationsDoNothingWhileAnotherEditIsOpen)
    {
        set ("mbCount", 2.0f);
        BandLayoutEditScope outer (processor);
        ASSERT_TRUE (outer.isOpen());
        const auto sequence = processor.bandLayoutSequence.load();
        const auto before = snapshot();

        processor.insertBand (1, { 1000.0f, 5000.0f }, 0, true);
        processor.removeBand (1);
        // The expected count of 2 is correct here, so only the open edit can be the reason for the
        // refusal.
        processor.setBandDetectorRange (0, { 100.0f, 1000.0f }, 2);
        processor.clearBandDetectorOverride (0, 2);

        EXPECT_EQ (snapshot(), before);
        EXPECT_EQ (processor.bandLayoutSequence.load(), sequence);

        BandLayoutEditScope inner (processor);
        EXPECT_FALSE (inner.isOpen());
    }

    TEST_F (BandLayoutOperationsTest, DetectorRangeChecksTheExpectedBandCount)
    {
        // The last argument is the band count the caller assumes. There is one band, so a request
        // made for two is dropped instead of landing on a different layout.
        processor.setBandDetectorRange (0, { 100.0f, 1000.0f }, 2);
        EXPECT_FLOAT_EQ (value ("mbDetector1Override"), 0.0f);

        processor.setBandDetectorRange (0, { 100.0f, 1000.0f }, 1);
        EXPECT_FLOAT_EQ (value ("mbDetector1Override"), 1.0f);
        EXPECT_NEAR (value ("mbDetector1Low"), 100.0f, 0.01f);
        EXPECT_NEAR (value ("mbDetector1High"), 1000.0f, 0.01f);

        const auto range = processor.getBandDetectorRange (0);
        EXPECT_NEAR (range.low, 100.0f, 0.01f);
        EXPECT_NEAR (range.high, 1000.0f, 0.01f);

        processor.clearBandDetectorOverride (0, 1);
        EXPECT_FLOAT_EQ (value ("mbDetector1Override"), 0.0f);
        EXPECT_FLOAT_EQ (processor.getBandDetectorRange (0).high, 20000.0f);
        // An index past the last band answers with the full range.
        EXPECT_FLOAT_EQ (processor.getBandDetectorRange (3).high, 20000.0f);
    }

    TEST_F (BandLayoutOperationsTest, SoloIsValidatedAgainstTheBandCount)
    {
        set ("mbCount", 3.0f);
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
        // The pending ranges carry the count they were made for. A request for three bands ignores
        // them and reads the parameters, as does every request after clear.
        processor.pendingBandRanges.set (BandRanges { { { 20, 700 }, { 700, 20000 } } }, 2);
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
        // 20.00001 is a different float from 20, so this needs a tolerance and not just an
        // equality test. The unknown id below must be ignored.
        processor.setParameterValue ("threshold", 20.00001f);
        processor.setParameterValue ("noSuchParameter", 1.0f);
        EXPECT_EQ (gestureBegins, 0);
        processor.setParameterValue ("threshold", 21.0f);
        EXPECT_EQ (gestureBegins, 1);
    }

    TEST (BandLayoutBandChild, HasNoLayoutPointers)
    {
        NewProjectAudioProcessor child (true);
        EXPECT_EQ (child.getBandCount(), 1);
        // A processor built as a band child reports one band but an empty enabled mask, and full
        // ranges for band and detector.
        EXPECT_EQ (child.getEnabledBandMask(), 0);
        EXPECT_FLOAT_EQ (child.getBandRanges (1)[0].high, 20000.0f);
        EXPECT_FLOAT_EQ (child.getBandDetectorRange (0).low, 20.0f);
    }
}
