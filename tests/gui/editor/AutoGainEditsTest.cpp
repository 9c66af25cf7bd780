/*
 * Checks two edits that act on a mask of bands at once: switching AutoGain on or off, and turning
 * its correction into plain gain. Each test makes an edit on a real processor, then compares
 * gains, auto switches and, in most cases, the gestures a host recorder heard. Bit b of a mask
 * stands for band index b. Setup writes reach the recorder too, so its events are cleared before a
 * call whose events are compared.
 */
#include "gui/editor/AutoGainEdits.h"
#include "presets/ParameterIds.h"

#include "gui/BandEditWatch.h"
#include "gui/HostEventLog.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
    using Kind = GuiTest::HostGestureRecorder::Kind;

    // Band index 0 has the bare id and the others a prefix counted from 2: for "auto" the list
    // starts auto, mb2_auto, mb3_auto.
    juce::StringArray idsOf (const char* base)
    {
        juce::StringArray ids;
        for (int b = 0; b < 5; ++b)
            ids.add (bandParameterId (b, base));
        return ids;
    }

    /** Five bands, each with gain -3 dB and "auto" off, and what the host hears. */
    class AutoGainEditsTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            setPlainValue (processor, "mbCount", 5.0f);

            for (int b = 0; b < 5; ++b)
            {
                setPlainValue (processor, bandParameterId (b, "gain"), -3.0f);
                setPlainValue (processor, bandParameterId (b, "auto"), 0.0f);
            }

            host.events.clear();
        }

        float gain (int band) { return plainValue (processor, bandParameterId (band, "gain")); }
        bool autoOn (int band) { return plainValue (processor, bandParameterId (band, "auto")) > 0.5f; }

        NewProjectAudioProcessor processor;
        GuiTest::HostGestureRecorder host { processor };
    };

    // Three selected bands: all three gains to 0 dB and all three "auto" on, each change a
    // gesture of its own and all of them inside one band edit.
    TEST_F (AutoGainEditsTest, TurningAutoOnResetsTheGainOfEverySelectedBand)
    {
        auto ids = idsOf ("gain");
        ids.addArray (idsOf ("auto"));
        BandEditWatch watch (processor, ids);
        const auto sequence = processor.bandEditSequence.load();
        // 0b10110 selects indices 1, 2 and 4, with 1 as the clicked band. Gain and auto both
        // change on all three, hence six gestures below.
        setAutoGainOfBands (processor, 1, 0b10110, true);

        for (const int b : { 1, 2, 4 })
        {
            EXPECT_FLOAT_EQ (gain (b), 0.0f) << b;
            EXPECT_TRUE (autoOn (b)) << b;
        }

        EXPECT_FLOAT_EQ (gain (0), -3.0f);
        EXPECT_FALSE (autoOn (3));
        EXPECT_EQ (host.count (Kind::begin), 6);
        EXPECT_EQ (host.count (Kind::end), 6);
        EXPECT_EQ (watch.writes, 6);
        EXPECT_EQ (watch.writesOutsideAnEdit, 0);
        // Opening and closing an edit add one each, so a difference of 2 means a single edit
        // around all six writes; one edit per band would give 6.
        EXPECT_EQ (processor.bandEditSequence.load(), sequence + 2);
    }

    TEST_F (AutoGainEditsTest, TurningAutoOffLeavesTheGains)
    {
        setAutoGainOfBands (processor, 0, 0b00011, true);
        host.events.clear();
        // The first call already took both gains from -3 to 0 dB. Switching off must not bring -3
        // back, and the gesture list must name no gain.
        setAutoGainOfBands (processor, 0, 0b00011, false);

        EXPECT_FALSE (autoOn (0));
        EXPECT_FALSE (autoOn (1));
        EXPECT_FLOAT_EQ (gain (1), 0.0f);
        EXPECT_EQ (HostEventLog::gestures (processor, host), "begin auto, end auto, begin mb2_auto, end mb2_auto");
    }

    // The clicked band is written only where it changes; the other bands always get their
    // gestures.
    TEST_F (AutoGainEditsTest, TheClickedBandIsWrittenOnlyWhereItChanges)
    {
        // Both gains already stand at the 0 dB the call will ask for, so the clicked band opens no
        // gain gesture while mb2_gain still gets one.
        setPlainValue (processor, "gain", 0.0f);
        setPlainValue (processor, "mb2_gain", 0.0f);
        host.events.clear();

        setAutoGainOfBands (processor, 0, 0b00011, true);
        EXPECT_EQ (HostEventLog::gestures (processor, host),
                   "begin auto, end auto, begin mb2_gain, end mb2_gain, begin mb2_auto, end mb2_auto");
    }

    struct CaptureCase
    {
        const char* name;
        float gainDb;
        bool autoWasOn;
        float applied, suggested;
        float expectedGain;   ///< before the clamp; band b reads out b dB more and gets b dB more
    };

    std::ostream& operator<< (std::ostream& os, const CaptureCase& c) { return os << c.name; }

    struct CaptureAutoGain : AutoGainEditsTest, ::testing::WithParamInterface<CaptureCase> {};

    // With "auto" on the applied correction is added to the gain; with it off the suggested
    // correction becomes the gain; always within -24..24 dB on the 0.1 dB grid; "auto" ends off.
    TEST_P (CaptureAutoGain, MovesTheCorrectionIntoTheGain)
    {
        const auto c = GetParam();

        for (const int b : { 1, 3 })
        {
            setPlainValue (processor, bandParameterId (b, "gain"), c.gainDb);
            setPlainValue (processor, bandParameterId (b, "auto"), c.autoWasOn ? 1.0f : 0.0f);
            // Adding the band index gives the two bands different read-outs. In the first case
            // band index 3 has 4 + 3 = 7 dB applied, and -3 + 7 = 4 is the expected 1 + 3.
            processor.bandAutoGainAppliedDb[(size_t) b].store (c.applied + (float) b);
            processor.bandAutoGainSuggestedDb[(size_t) b].store (c.suggested + (float) b);
        }

        auto ids = idsOf ("gain");
        ids.addArray (idsOf ("auto"));
        BandEditWatch watch (processor, ids);

        ASSERT_TRUE (captureAutoGainOfBands (processor, 0b01010));

        for (const int b : { 1, 3 })
        {
            // The offset is added before the clamp: 26 + 1 = 27 is expected as 24. The tolerance
            // is half a 0.1 dB step plus a little for float rounding.
            EXPECT_NEAR (gain (b), juce::jlimit (-24.0f, 24.0f, c.expectedGain + (float) b), 0.051f) << "band " << b;
            EXPECT_FALSE (autoOn (b));
        }

        EXPECT_FLOAT_EQ (gain (0), -3.0f) << "unselected";
        EXPECT_GT (watch.writes, 0);
        EXPECT_EQ (watch.writesOutsideAnEdit, 0);
        EXPECT_FALSE (host.isGestureOpen());
    }

    INSTANTIATE_TEST_SUITE_P (AutoGainEdits, CaptureAutoGain,
                              ::testing::Values (CaptureCase { "auto_on_adds_the_applied_gain", -3.0f, true, 4.0f, 9.0f, 1.0f },
                                                 CaptureCase { "auto_on_clamped_to_the_range", 20.0f, true, 6.0f, 0.0f, 26.0f },
                                                 CaptureCase { "auto_off_takes_the_suggestion", 5.0f, false, 9.0f, -7.04f, -7.0f },
                                                 CaptureCase { "auto_off_clamped_to_the_range", 0.0f, false, 0.0f, -40.0f, -40.0f }),
                              [] (const ::testing::TestParamInfo<CaptureCase>& i) { return std::string (i.param.name); });

    // Nothing is written unless every selected band can be captured.
    TEST_F (AutoGainEditsTest, CaptureWritesNothingUnlessEveryBandCanBeCaptured)
    {
        const auto nan = std::numeric_limits<float>::quiet_NaN();
        processor.bandAutoGainSuggestedDb[1].store (4.0f);
        // Band index 1 has a usable read-out and index 2 has none; the call must refuse both
        // rather than capture the first.
        processor.bandAutoGainSuggestedDb[2].store (nan);
        EXPECT_FALSE (captureAutoGainOfBands (processor, 0b00110)) << "band 3's read-out is not finite";

        processor.bandAutoGainSuggestedDb[2].store (2.0f);
        // An odd layout sequence marks an open edit, so the same mask is refused although both
        // read-outs are finite now.
        processor.bandLayoutSequence.store (1);
        EXPECT_FALSE (captureAutoGainOfBands (processor, 0b00110)) << "a layout edit is open";
        processor.bandLayoutSequence.store (2);

        setPlainValue (processor, "mbCount", 2.0f);
        host.events.clear();
        EXPECT_FALSE (captureAutoGainOfBands (processor, 0b11100)) << "no selected band exists";

        // The list was cleared after the count changed, so it speaks for the last call. The gain
        // of band index 1 speaks for the two before: a capture would have made it 4 dB.
        EXPECT_EQ (host.events.size(), 0u);
        EXPECT_FLOAT_EQ (gain (1), -3.0f);
        EXPECT_EQ (processor.bandEditSequence.load() % 2, 0);
    }
}
