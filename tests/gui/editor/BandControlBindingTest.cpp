/*
 * Checks how a slider is tied to one band's parameter or to the same parameter of several linked
 * bands. The tests bind a control, feed it mouse events or values directly, and compare what the
 * host recorder heard with the parameter values. A drag has to open its gestures at the press and
 * close them at the release, or earlier when the binding changes, is released or is destroyed.
 * Linked writes belong inside a band edit, during which bandEditSequence is odd; the last test
 * reads from a second thread to show that such a pair is seen whole. In a mask, bit b is band
 * index b, so index 1 is the parameter with the mb2_ prefix.
 */
#include "gui/editor/BandControlBinding.h"
#include "gui/look/CustomKnob.h"
#include "presets/ParameterIds.h"
#include "processor/NewProjectAudioProcessor.h"

#include "gui/BandEditWatch.h"
#include "gui/HostEventLog.h"
#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
    using Kind = GuiTest::HostGestureRecorder::Kind;

    /** A processor with five bands, the threshold knob (a CustomKnob, 1000 pixels for the
        whole travel) and the limit slider (a plain slider) as the editor binds them, and
        what the host hears. */
    class BandControlBindingTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            setPlainValue (processor, "mbCount", 5.0f);
            knob.setSize (122, 122);
            knob.setMouseDragSensitivity (1000);
            limit.setSliderStyle (juce::Slider::LinearVertical);
            limit.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
            limit.setSize (30, 200);
            // The recorder is built before this runs and hears the mbCount write, so it is emptied
            // here; tests that write more parameters before the action they check clear it again.
            host.events.clear();
        }

        void press (juce::Slider& s)
        {
            const auto at = s.getLocalBounds().getCentre().toFloat();
            s.mouseDown (GuiTest::mouseEvent (s, at, juce::ModifierKeys::leftButtonModifier, at));
        }

        // dy is measured from the press point at the centre, not from the last drag event, so
        // calls with 40 and then 90 end 90 pixels up, not 130. Up is negative y, hence the minus
        // sign.
        void dragUp (juce::Slider& s, float dy)
        {
            const auto at = s.getLocalBounds().getCentre().toFloat();
            s.mouseDrag (GuiTest::mouseEvent (s, at.translated (0.0f, -dy), juce::ModifierKeys::leftButtonModifier, at, 1, true));
        }

        void release (juce::Slider& s)
        {
            const auto at = s.getLocalBounds().getCentre().toFloat();
            s.mouseUp (GuiTest::mouseEvent (s, at, {}, at));
        }

        juce::String gestures() { return HostEventLog::gestures (processor, host); }

        NewProjectAudioProcessor processor;
        GuiTest::HostGestureRecorder host { processor };
        CustomKnob knob { "dB" };
        juce::Slider limit;
        // The bindings come after the processor and the controls they refer to, so they are
        // destroyed first. A binding still touches its control then, as it has to take its
        // onValueChange hook off.
        BandControlBinding threshold { processor, knob, "threshold" };
        BandControlBinding grLimit { processor, limit, "grLimit" };
    };

    //==============================================================================
    // One band: the knob drives that band's parameter as one host gesture and no other band's.
    TEST_F (BandControlBindingTest, ADragMovesTheBoundBandOnly)
    {
        for (const int band : { 0, 2, 4 })
        {
            threshold.bindSingle (band);
            EXPECT_EQ (threshold.getShownBand(), band);
            EXPECT_FALSE (threshold.isLinked());
            host.events.clear();
            const auto before = plainValue (processor, bandParameterId (band, "threshold"));

            press (knob);
            // 100 of the 1000 pixels for the whole travel, a tenth of it: enough to move the value
            // well away from where it was.
            dragUp (knob, 100.0f);
            release (knob);

            const auto id = bandParameterId (band, "threshold");
            EXPECT_EQ (gestures(), "begin " + id + ", end " + id);
            EXPECT_NE (plainValue (processor, id), before);
            auto values = HostEventLog::describe (processor, host, { Kind::value });
            EXPECT_GT (values.size(), 0);
            // Takes out all entries for the bound parameter, so whatever is left in the list was
            // written to some other one.
            values.removeString ("value " + id);
            EXPECT_TRUE (values.isEmpty()) << "other parameters written: " << values.joinIntoString (", ");
        }
    }

    TEST_F (BandControlBindingTest, TheBoundBandsValueShowsAndFollowsTheHost)
    {
        setPlainValue (processor, "mb3_threshold", 12.0f);
        setPlainValue (processor, "mb2_threshold", 30.0f);

        threshold.bindSingle (2);
        EXPECT_DOUBLE_EQ (knob.getValue(), 12.0);
        setPlainValue (processor, "mb3_threshold", 18.0f);
        EXPECT_NEAR (knob.getValue(), 18.0, 1e-4);

        // The first argument is the band to show and the mask holds the bands to write. Index 1 is
        // mb2_threshold, so the knob has to jump from 18 to 30.
        threshold.bindLinked (1, 0b0110);
        EXPECT_NEAR (knob.getValue(), 30.0, 1e-4) << "the linked knob shows its selected band";
        setPlainValue (processor, "mb2_threshold", 24.0f);
        EXPECT_NEAR (knob.getValue(), 24.0, 1e-4);
        EXPECT_EQ (knob.getMinimum(), 0.0);
        EXPECT_EQ (knob.getMaximum(), 60.0);
        // On a linear 0 to 60 range 20 would lie at a third of the travel. Half way shows that the
        // knob took over the parameter's skew and not just its end points.
        EXPECT_NEAR (knob.valueToProportionOfLength (20.0), 0.5, 1e-6) << "the parameter's own skewed range";
        EXPECT_EQ (knob.getTextFromValue (24.0), processor.parameters.getParameter ("mb2_threshold")->getCurrentValueAsText());
    }

    // Bands 2 and 4 linked (indices 1 and 3): a drag opens exactly one gesture per band at the
    // press, writes both with the same value in real units inside a band edit, and closes
    // both at the release.
    TEST_F (BandControlBindingTest, ALinkedDragOpensOneGesturePerBand)
    {
        threshold.bindLinked (3, 0b1010);
        // The unlinked "threshold" is watched as well, so a stray write to band index 0 would push
        // the count past the six expected below.
        BandEditWatch parity (processor, { "mb2_threshold", "mb4_threshold", "threshold" });
        const auto sequence = processor.bandEditSequence.load();
        host.events.clear();

        press (knob);
        EXPECT_EQ (gestures(), "begin mb2_threshold, begin mb4_threshold");
        EXPECT_EQ (threshold.getGestureMask(), 0b1010u);

        for (const float dy : { 40.0f, 90.0f, 150.0f })
            dragUp (knob, dy);

        EXPECT_EQ (host.count (Kind::begin), 2) << "no further gestures during the drag";
        release (knob);

        EXPECT_EQ (gestures(), "begin mb2_threshold, begin mb4_threshold, end mb2_threshold, end mb4_threshold");
        EXPECT_EQ (threshold.getGestureMask(), 0u);
        EXPECT_EQ (plainValue (processor, "mb2_threshold"), plainValue (processor, "mb4_threshold"));
        EXPECT_NE (plainValue (processor, "mb2_threshold"), 0.0f);
        EXPECT_EQ (plainValue (processor, "threshold"), 0.0f) << "band 1 is not linked";
        // Three drag events times two bands. The press and the release open and close gestures but
        // write no value.
        EXPECT_EQ (parity.writes, 6);
        EXPECT_EQ (parity.writesOutsideAnEdit, 0);
        // An even number means no edit is open. How many edits the drag used is left free; the
        // sequence just has to have moved on.
        EXPECT_EQ (processor.bandEditSequence.load() % 2, 0) << "closed again";
        EXPECT_GT (processor.bandEditSequence.load(), sequence);
    }

    // Without a drag (mouse wheel, typed or set values) every linked band gets a complete
    // gesture of its own; a band already at the value is not written.
    TEST_F (BandControlBindingTest, ALinkedChangeOutsideADragIsOneGesturePerBand)
    {
        threshold.bindLinked (0, 0b0101);
        host.events.clear();

        // A wheel step has no press or release around it, so the binding must open and close the
        // gestures within this one call.
        knob.mouseWheelMove (GuiTest::mouseEvent (knob, { 61.0f, 61.0f }, {}), juce::MouseWheelDetails { 0.0f, 0.1f, false, false, false });
        EXPECT_EQ (gestures(), "begin threshold, begin mb3_threshold, end threshold, end mb3_threshold");
        EXPECT_EQ (plainValue (processor, "threshold"), plainValue (processor, "mb3_threshold"));

        // Index 2 is put at the target beforehand. The knob shows index 0, which is still at the
        // wheel's value, so setting 10 is a real change for that band alone.
        setPlainValue (processor, "mb3_threshold", 10.0f);
        host.events.clear();
        knob.setValue (10.0, juce::sendNotificationSync);
        EXPECT_EQ (HostEventLog::describe (processor, host).joinIntoString (", "),
                   "begin threshold, value threshold, end threshold");
    }

    struct RebindCase
    {
        const char* name;
        bool linkedBefore;
        bool linkedAfter;
    };

    std::ostream& operator<< (std::ostream& os, const RebindCase& c) { return os << c.name; }

    struct RebindMidDrag : BandControlBindingTest, ::testing::WithParamInterface<RebindCase> {};

    // A new binding (another band, or linked and single swapped) arriving while the user
    // drags closes every gesture of the old one first; later drag events reach nobody.
    TEST_P (RebindMidDrag, ClosesTheOpenGesturesFirst)
    {
        const auto c = GetParam();
        // The old binding covers index 1, alone or with 0; the new one covers index 4, alone or
        // with 2. The two sets share no band, so anything sent to the new one is easy to tell
        // apart.
        c.linkedBefore ? threshold.bindLinked (1, 0b0011) : threshold.bindSingle (1);
        host.events.clear();

        press (knob);
        dragUp (knob, 80.0f);
        EXPECT_TRUE (host.isGestureOpen());

        c.linkedAfter ? threshold.bindLinked (4, 0b10100) : threshold.bindSingle (4);
        EXPECT_FALSE (host.isGestureOpen()) << gestures();
        // The number of begins stays that of the old binding: rebinding under a held mouse button
        // must not open gestures for the new bands.
        EXPECT_EQ (host.count (Kind::begin), c.linkedBefore ? 2 : 1);

        // The mouse is still down for the knob, so a drag and a release still arrive after the
        // rebind. Neither may add an event, and the newly bound mb5_threshold has to stay at 0.
        const auto heard = host.events.size();
        dragUp (knob, 120.0f);
        release (knob);
        EXPECT_EQ (host.events.size(), heard) << "the rest of the old drag is not sent";
        EXPECT_EQ (plainValue (processor, "mb5_threshold"), 0.0f);
    }

    // GoogleTest accepts only letters, digits and underscores in these names, so the spaces are
    // replaced.
    INSTANTIATE_TEST_SUITE_P (BandControlBinding, RebindMidDrag,
                              ::testing::Values (RebindCase { "single to single", false, false },
                                                 RebindCase { "single to linked", false, true },
                                                 RebindCase { "linked to single", true, false },
                                                 RebindCase { "linked to linked", true, true }),
                              [] (const ::testing::TestParamInfo<RebindCase>& i) { return juce::String (i.param.name).replaceCharacter (' ', '_').toStdString(); });

    // The limit slider is a plain juce::Slider: its drag is ended as well when the binding
    // goes away mid-drag (the editor's destructor does this before it drops attachments).
    TEST_F (BandControlBindingTest, ReleasingMidDragClosesThePlainSlidersGestures)
    {
        for (const bool linked : { false, true })
        {
            linked ? grLimit.bindLinked (0, 0b11) : grLimit.bindSingle (0);
            host.events.clear();

            press (limit);
            dragUp (limit, 30.0f);
            // Stops the test if the drag opened nothing, as the check after the release would then
            // pass without having tested anything.
            ASSERT_TRUE (host.isGestureOpen()) << linked;

            grLimit.release();
            EXPECT_FALSE (host.isGestureOpen()) << linked << ": " << gestures();
            EXPECT_FALSE (grLimit.isBound());
            // -1 is the slider's own sign that no thumb is held. Closing the host gestures is not
            // enough: the slider must leave its drag state too.
            EXPECT_EQ (limit.getThumbBeingDragged(), -1);
            // The mouse button is let go after the binding is gone, which also finishes this press
            // before the next pass binds the slider again.
            release (limit);
        }
    }

    TEST_F (BandControlBindingTest, DestroyingABindingMidDragClosesItsGestures)
    {
        // Held by pointer so that it can be destroyed between a drag and its release. The
        // fixture's own threshold binding shares this knob but is not bound in this test.
        auto binding = std::make_unique<BandControlBinding> (processor, knob, "ratio");
        binding->bindLinked (2, 0b00111);
        host.events.clear();
        press (knob);
        dragUp (knob, 60.0f);
        EXPECT_EQ (host.count (Kind::begin), 3);

        binding.reset();
        EXPECT_FALSE (host.isGestureOpen()) << gestures();
        // A hook that outlived the binding would call into a destroyed object at the knob's next
        // change.
        EXPECT_FALSE (static_cast<bool> (knob.onValueChange)) << "no hook left behind";
    }

    TEST_F (BandControlBindingTest, AMissingParameterLeavesTheControlUnbound)
    {
        BandControlBinding missing (processor, knob, "noSuchParameter");
        missing.bindLinked (1, 0b11);
        EXPECT_FALSE (missing.isBound());
        missing.bindSingle (0);
        EXPECT_FALSE (missing.isBound());

        // A synchronous notification runs any hook at once, so one left by the failed binds would
        // show up in the events.
        knob.setValue (3.0, juce::sendNotificationSync);
        EXPECT_EQ (host.events.size(), 0u);
    }

    // Bands beyond the band count are neither opened nor written.
    TEST_F (BandControlBindingTest, BandsAboveTheBandCountAreLeftAlone)
    {
        setPlainValue (processor, "mbCount", 2.0f);
        // The mask selects indices 0, 1 and 4, but with two bands only 0 and 1 exist. Index 4 is
        // dropped without stopping the edit of the others.
        threshold.bindLinked (0, 0b10011);
        host.events.clear();
        press (knob);
        dragUp (knob, 50.0f);
        release (knob);
        EXPECT_EQ (gestures(), "begin threshold, begin mb2_threshold, end threshold, end mb2_threshold");
        EXPECT_EQ (plainValue (processor, "mb5_threshold"), 0.0f);
    }

    // The double-click reset: bound to one band, the knob moves to the preset's value as one
    // gesture; linked, each band takes its own preset value (the default where the preset
    // has none) as its own gesture inside a band edit, and the knob shows its band again.
    TEST_F (BandControlBindingTest, ResetsEachBandToItsPresetValue)
    {
        CustomKnob ratioKnob { "ratio" };
        BandControlBinding ratio (processor, ratioKnob, "ratio");
        // Attributes are named by parameter id and hold real values, not 0 to 1. mb4_ratio is left
        // out on purpose to reach the fallback to the default.
        juce::XmlElement preset ("PresetResetValues");
        preset.setAttribute ("ratio", 2.0);
        preset.setAttribute ("mb2_ratio", 3.0);
        preset.setAttribute ("mb3_ratio", 6.0);

        for (int b = 0; b < 4; ++b)
            setPlainValue (processor, bandParameterId (b, "ratio"), 10.0f);

        ratio.bindSingle (1);
        host.events.clear();
        ratio.resetToPresetValue (&preset);
        EXPECT_NEAR (plainValue (processor, "mb2_ratio"), 3.0f, 1e-3f);
        EXPECT_EQ (HostEventLog::describe (processor, host).joinIntoString (", "), "begin mb2_ratio, value mb2_ratio, end mb2_ratio");

        // Selects indices 0, 2 and 3 and shows 2. The reset must give them 2, 6 and the default,
        // unlike a knob movement, which gives all linked bands one value.
        ratio.bindLinked (2, 0b1101);
        host.events.clear();
        const auto resets = processor.guiResetCounter.load();
        BandEditWatch watch (processor, { "ratio", "mb3_ratio", "mb4_ratio" });
        ratio.resetToPresetValue (&preset);

        EXPECT_NEAR (plainValue (processor, "ratio"), 2.0f, 1e-3f);
        EXPECT_NEAR (plainValue (processor, "mb3_ratio"), 6.0f, 1e-3f);
        const auto* ratioParameter = processor.parameters.getParameter ("mb4_ratio");
        // getDefaultValue is normalised to 0 to 1, so it is converted before it is compared with a
        // real value.
        EXPECT_NEAR (plainValue (processor, "mb4_ratio"), ratioParameter->convertFrom0to1 (ratioParameter->getDefaultValue()), 1e-3f);
        EXPECT_NEAR (plainValue (processor, "mb2_ratio"), 3.0f, 1e-3f) << "not linked";
        EXPECT_EQ (gestures(), "begin ratio, end ratio, begin mb3_ratio, end mb3_ratio, begin mb4_ratio, end mb4_ratio");
        EXPECT_EQ (watch.writesOutsideAnEdit, 0);
        EXPECT_NEAR (ratioKnob.getValue(), 6.0, 1e-3) << "shows the selected band";
        // One reset counts once, however many bands it covers.
        EXPECT_EQ (processor.guiResetCounter.load(), resets + 1);
    }

    // An audio thread that reads two linked bands under the band-edit sequence (as the
    // processor reads gain and AutoGain) never takes a pair from the middle of an edit.
    TEST_F (BandControlBindingTest, AnAudioThreadReadingUnderTheSequenceSeesWholeEdits)
    {
        auto* gainA = processor.parameters.getRawParameterValue ("mb2_gain");
        auto* gainB = processor.parameters.getRawParameterValue ("mb3_gain");
        CustomKnob gainKnob { "dB" };
        gainKnob.setSize (122, 122);
        BandControlBinding gain (processor, gainKnob, "gain");
        gain.bindLinked (1, 0b0110);

        std::atomic<bool> running { true };
        std::atomic<int> taken { 0 }, torn { 0 };

        // Reads as from a sequence lock: an odd number means an edit is open, and a number that
        // changed during the reads means one began meanwhile. If the reader sees 4, the writer
        // opens 5 and sets the first gain, the second look finds 5 and the pair is dropped. Pairs
        // that pass must be equal, since linked bands get the same value.
        std::thread audio ([&]
        {
            while (running.load())
            {
                const auto before = processor.bandEditSequence.load();
                if ((before & 1) != 0)
                    continue;

                const auto a = gainA->load(), b = gainB->load();

                if (processor.bandEditSequence.load() != before)
                    continue;

                taken.fetch_add (1);
                if (a != b)
                    torn.fetch_add (1);
            }
        });

        // Runs at least 4000 edits and goes on until 1000 pairs were accepted, so a slow reader
        // cannot pass with few samples. The values go from -20 to 19.9 in steps of 0.1 and start
        // over, so neighbouring edits always differ.
        for (int i = 0; i < 4000 || taken.load() < 1000; ++i)
            gainKnob.setValue (-20.0 + 0.1 * (i % 400), juce::sendNotificationSync);

        // The thread uses locals by reference, so it has to be stopped and joined before they go,
        // and before the final counts are read.
        running.store (false);
        audio.join();
        EXPECT_EQ (torn.load(), 0) << "of " << taken.load() << " pairs";
    }
}
