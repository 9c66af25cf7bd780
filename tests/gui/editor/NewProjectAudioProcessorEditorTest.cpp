/*
 * Opens real editors on real processors and checks what they show, what size they take and what
 * they write back to the processor. Each test sets up the processor first, because the editor
 * reads stored width, panel state and view properties as it is created. EditorTestAccess then
 * reaches inside the editor, and the tests drive its frame loop by hand with times they choose, so
 * animations and timeouts run without waiting. The sized tests compare the editor's bounds with
 * the size stored in the processor, which can differ while a host insists on its own. The editor
 * registry is shared by the whole process, so its test compares against the count it found.
 */
#include "EditorTestAccess.h"

#include "gui/editor/EditorRegistry.h"
#include "gui/editor/EditorSizeRules.h"
#include "presets/ParameterIds.h"
#include "processor/NewProjectAudioProcessor.h"
#include "support/GuiTestSupport.h"
#include "support/HostGestureRecorder.h"

#include <gtest/gtest.h>

namespace
{
    using Editor = NewProjectAudioProcessorEditor;
    using Access = EditorTestAccess;
    using Kind = GuiTest::HostGestureRecorder::Kind;

    // Takes the value in the parameter's own units, such as 3.0 for a count of three, and converts
    // it to the 0 to 1 range that setValueNotifyingHost expects. A failed ASSERT leaves only this
    // helper, so the calling test records the failure and runs on.
    void setParameter (NewProjectAudioProcessor& p, const juce::String& id, float value)
    {
        auto* parameter = p.parameters.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    /** A processor and its editor, opened with a stored width and panel state. */
    struct EditorFixture
    {
        // Declared before the editor, so it is destroyed after it; the editor holds on to this
        // processor for its whole life.
        NewProjectAudioProcessor processor;
        std::unique_ptr<Editor> editor;

        explicit EditorFixture (int storedWidth = 940, bool panelOpen = true)
        {
            // Both values must be in place before open(), since the constructor of the editor
            // takes its first size from them.
            processor.editorWidth = storedWidth;
            processor.sidechainPanelOpen = panelOpen;
        }

        // Kept apart from the constructor so that a test can still change parameters and state
        // before the editor reads them. The returned reference is dead once the test resets the
        // editor pointer.
        Editor& open()
        {
            editor = std::make_unique<Editor> (processor);
            return *editor;
        }
    };
}

//==============================================================================
TEST (EditorPalette, ColoursComeOutOfTheirDerivations)
{
    // The four base colours come first: the derived ones below build on them, so a wrong base
    // shows up here and not only as a confusing later mismatch.
    const auto p = Editor::makePalette();
    EXPECT_EQ (p.background, juce::Colour (0xff1e1f22));
    EXPECT_EQ (p.accent, juce::Colour (0xffd4a73b));
    EXPECT_EQ (p.text, juce::Colour (0xffcec9b3));
    EXPECT_EQ (p.secondary, juce::Colour (0xff474a4b));

    // Red as an example: it starts at 0x47 (71) and goes 0.34 of the way to 0xce (206), about
    // 116.9, which is cut to 116 or 0x74. The knobs' text colour in the next test is this same
    // value.
    EXPECT_EQ (p.secondary.interpolatedWith (p.text, 0.34f), juce::Colour (0xff74756e));
    // darker divides each channel by 1 + amount: red 212 / 1.6 = 132.5, cut to 132 or 0x84.
    EXPECT_EQ (p.accent.darker (0.6f), juce::Colour (0xff846824));
    EXPECT_EQ (p.text.brighter (0.06f).withAlpha (0.86f), juce::Colour (0xdbd0ccb7));
    // The order counts, because darker does not undo brighter. Red goes from 71 to 123, then to
    // 87, then to 82 (0x52), and so ends lighter than it began. Each step cuts to whole channel
    // values, so merging steps could shift the result by one.
    EXPECT_EQ (p.secondary.brighter (0.4f).darker (0.4f).darker (0.06f), juce::Colour (0xff525354));
}

// Walks one table row per knob, so a change to a knob's look has to be made in its row as well.
// Every check carries the knob's name, since otherwise a failure in the loop would not tell which
// row it came from.
TEST (NewProjectAudioProcessorEditor, KnobsGetTheirColoursUnitsAndTravel)
{
    EditorFixture f;
    auto& e = f.open();

    struct KnobExpectation
    {
        const char* name;
        juce::uint32 background, highlight;
        const char* unit;
        bool negated;
        // Compared exactly with the knob's getValueDisplayScale(); most rows keep 1.0, while
        // attackKnob has 5.0 and detectorModeKnob 100.0.
        double displayScale;
        int dragPixels;
    };

    // The last two rows have a dimmer highlight than the full accent 0xffd4a73b of the others, so
    // the highlight cannot be checked once for all knobs.
    const KnobExpectation table[] {
        { "thresholdKnob", 0xff1e1f22, 0xffd4a73b, "dB", true, 1.0, 700 },
        { "ratioKnob", 0xff1e1f22, 0xffd4a73b, "ratio", false, 1.0, 700 },
        { "attackKnob", 0xff1c1d20, 0xffd4a73b, "ms", false, 5.0, 400 },
        { "releaseKnob", 0xff1c1d20, 0xffd4a73b, "ms", false, 1.0, 400 },
        { "kneeKnob", 0xff1e1f22, 0xffd4a73b, "dB", false, 1.0, 400 },
        { "lookaheadKnob", 0xff1c1d20, 0xffd4a73b, "ms", false, 1.0, 800 },
        { "saturationKnob", 0xff202124, 0xffd4a73b, "%", false, 1.0, 600 },
        { "dryWetKnob", 0xff1c1c1f, 0xffd4a73b, "%", false, 1.0, 400 },
        { "linkKnob", 0xff1c1c1f, 0xffd4a73b, "%", false, 1.0, 400 },
        { "gainKnob", 0xff1d1e21, 0xffd4a73b, "dB", false, 1.0, 700 },
        { "sidechainMixKnob", 0xff131315, 0xff856925, "%", false, 1.0, 600 },
        { "detectorModeKnob", 0xff151618, 0xff97772a, "%", false, 100.0, 600 },
    };

    for (const auto& k : table)
    {
        auto& knob = Access::knob (e, k.name);
        auto& look = knob.getKnobLookAndFeel();
        EXPECT_EQ (look.backgroundColor, juce::Colour (k.background)) << k.name;
        EXPECT_EQ (look.colorhighlight, juce::Colour (k.highlight)) << k.name;
        EXPECT_EQ (look.unit, k.unit) << k.name;
        EXPECT_EQ (look.unitIsNegative, k.negated) << k.name;
        EXPECT_EQ (knob.getValueDisplayScale(), k.displayScale) << k.name;
        EXPECT_EQ (look.textColor, juce::Colour (0xff74756e)) << k.name;
        EXPECT_TRUE (knob.isVisible()) << k.name;

        // The drag distance for the full travel.
        EXPECT_EQ (knob.getMouseDragSensitivity(), k.dragPixels) << k.name;
    }

    EXPECT_TRUE (Access::knob (e, "gainKnob").getKnobLookAndFeel().isCentered);
}

//==============================================================================
namespace
{
    // One row of the opening test: what the processor has stored, then the size the editor must
    // end up with.
    struct OpeningSize
    {
        int storedWidth;
        bool open;
        int width, height;
    };

    // Lets GoogleTest print a failing row as, for example, "300 folded" instead of raw bytes. It
    // has to stay in the namespace of OpeningSize to be found by argument lookup.
    std::ostream& operator<< (std::ostream& os, const OpeningSize& s)
    {
        return os << s.storedWidth << (s.open ? " open" : " folded");
    }

    struct EditorOpening : ::testing::TestWithParam<OpeningSize> {};
}

// The corrected size must also be written back: a stored width of 300 becomes 500 in the processor
// and in its graphicsSettings, so no copy keeps the out-of-range value.
TEST_P (EditorOpening, TakesTheStoredWidthWithinTheLimitsAndTheHeightFromIt)
{
    EditorFixture f (GetParam().storedWidth, GetParam().open);
    auto& e = f.open();
    EXPECT_EQ (e.getWidth(), GetParam().width);
    EXPECT_EQ (e.getHeight(), GetParam().height);
    EXPECT_EQ (f.processor.editorWidth, GetParam().width);
    EXPECT_EQ (f.processor.editorHeight, GetParam().height);
    EXPECT_EQ (f.processor.graphicsSettings.editorWidth, GetParam().width);
    EXPECT_EQ (f.processor.graphicsSettings.editorHeight, GetParam().height);
}

// Width is limited to 500 to 6400 first, and the height then follows from the limited width, times
// 0.743 open or 0.432 folded. So 9000 open gives 6400 and 4755.2, rounded to 4755, and 300 folded
// gives 500 and 216.
INSTANTIATE_TEST_SUITE_P (StoredSizes, EditorOpening,
                          ::testing::Values (OpeningSize { 300, true, 500, 372 }, OpeningSize { 9000, true, 6400, 4755 },
                                             OpeningSize { 940, true, 940, 698 }, OpeningSize { 940, false, 940, 406 },
                                             OpeningSize { 1500, true, 1500, 1115 }, OpeningSize { 300, false, 500, 216 }));

// Properties are set before open(), because the editor reads them while it is created. Each block
// has its own fixture, so nothing from the low values carries over to the high ones.
TEST (NewProjectAudioProcessorEditor, ViewPropertiesAreReadWithinTheirLimits)
{
    {
        EditorFixture f;
        f.processor.parameters.state.setProperty ("ui_helpPopupWidth", 100, nullptr);
        f.processor.parameters.state.setProperty ("ui_grMeterZoom", 20, nullptr);
        // Band 4 does not exist when mbCount is 2; the selection falls back to the last band,
        // index 1. The negative value in the second block falls to index 0.
        f.processor.parameters.state.setProperty ("ui_multibandSelected", 4, nullptr);
        setParameter (f.processor, "mbCount", 2.0f);
        auto& e = f.open();

        EXPECT_EQ (Access::helpPopupWidth (e), 290);
        // No height was stored in this block, and a missing one reads as 0 rather than as a
        // minimum; the second block shows that a stored 300 is kept.
        EXPECT_EQ (Access::helpPopupHeight (e), 0);
        EXPECT_EQ (Access::meter (e).getRangeDb(), 24.0f);
        // The zoom has to reach the meter and the limit slider alike, or their scales would
        // disagree. A stored 20 becomes 24, while 12 in the second block stays as it is.
        EXPECT_EQ (Access::limitSlider (e).meterRangeDb, 24.0f);
        EXPECT_EQ (Access::selectedBand (e), 1);
    }
    {
        EditorFixture f;
        f.processor.parameters.state.setProperty ("ui_helpPopupWidth", 5000, nullptr);
        f.processor.parameters.state.setProperty ("ui_helpPopupHeight", 300, nullptr);
        f.processor.parameters.state.setProperty ("ui_grMeterZoom", 12, nullptr);
        f.processor.parameters.state.setProperty ("ui_multibandSelected", -3, nullptr);
        auto& e = f.open();

        EXPECT_EQ (Access::helpPopupWidth (e), 1200);
        EXPECT_EQ (Access::helpPopupHeight (e), 300);
        EXPECT_EQ (Access::limitSlider (e).meterRangeDb, 12.0f);
        EXPECT_EQ (Access::look (e).grRangeDb, 12.0f);
        EXPECT_EQ (Access::selectedBand (e), 0);
    }
}

//==============================================================================
// juce::SliderParameterAttachment does not end a gesture when it goes; the editor ends
// every drag before it drops its attachments.
TEST (NewProjectAudioProcessorEditor, ClosingMidDragClosesEveryGestureItOpened)
{
    EditorFixture f;
    auto& e = f.open();
    // Attached before the first press, so that no opening gesture is missed, and to the processor,
    // which outlives the editor closed below.
    GuiTest::HostGestureRecorder host (f.processor);

    // Presses at the centre and drags 30 pixels up, but sends no mouseUp, so the slider is left in
    // the middle of its gesture.
    const auto press = [] (juce::Slider& s)
    {
        const auto centre = s.getLocalBounds().getCentre().toFloat();
        s.mouseDown (GuiTest::mouseEvent (s, centre, juce::ModifierKeys::leftButtonModifier, centre));
        s.mouseDrag (GuiTest::mouseEvent (s, centre.translated (0.0f, -30.0f), juce::ModifierKeys::leftButtonModifier,
                                          centre, 1, true));
    };

    for (auto* knob : Access::knobs (e))
        press (*knob);

    press (Access::limitSlider (e));
    // Twelve knobs and the limit slider make 13. With no end recorded yet, all ends counted later
    // must come from closing the editor.
    ASSERT_EQ (host.count (Kind::begin), 13);
    ASSERT_EQ (host.count (Kind::end), 0);

    f.editor.reset();

    EXPECT_EQ (host.count (Kind::end), 13);

    // Equal totals could hide one parameter ended twice and another never, so each parameter gets
    // its own balance: plus one for a begin, minus one for an end, nothing for other events.
    std::map<int, int> open;
    for (const auto& event : host.events)
        open[event.parameterIndex] += event.kind == Kind::begin ? 1 : (event.kind == Kind::end ? -1 : 0);

    for (const auto& [index, count] : open)
        EXPECT_EQ (count, 0) << f.processor.getParameters()[index]->getName (40);
}

// The editor is closed before the state is written, so the size must already be in the processor
// by then. The fold is covered too: 1200 wide gives 518 folded but 892 open, so the reopened
// height shows that the panel state came back.
TEST (NewProjectAudioProcessorEditor, TheSizeIsSavedAndRestoredWithTheState)
{
    juce::MemoryBlock state;
    {
        EditorFixture f (940, false);
        auto& e = f.open();
        e.setSize (1200, EditorSizeRules::heightForWidth (1200, false));
        EXPECT_EQ (f.processor.editorWidth, 1200);
        EXPECT_EQ (f.processor.editorHeight, 518);
        f.editor.reset();
        f.processor.getStateInformation (state);
    }

    NewProjectAudioProcessor restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (restored.editorWidth, 1200);

    Editor reopened (restored);
    EXPECT_EQ (reopened.getWidth(), 1200);
    EXPECT_EQ (reopened.getHeight(), 518);
}

//==============================================================================
namespace
{
    /** A processor that believes it runs inside the VST3 wrapper, so its editor uses the
        embedded constrainer; the editor sits in a container as the wrapper places it. */
    struct HostedEditor
    {
        HostedEditor()
        {
            // The wrapper type is picked up when a processor is constructed, so it has to be set
            // just before and put back right after; otherwise later processors on this thread
            // would also take themselves for VST3.
            juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
            processor = std::make_unique<NewProjectAudioProcessor>();
            juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
            processor->sidechainPanelOpen = true;
            editor = std::make_unique<Editor> (*processor);
            // The clock captures this, so a HostedEditor must not be copied or moved. Tests
            // advance time by changing now.
            Access::setClock (*editor, [this] { return now; });
            container.addAndMakeVisible (*editor);
        }

        /** The host sets a size without asking (the wrapper's onSize), as some DAWs do;
            what the editor asks for afterwards is recorded from then on. */
        void hostSets (int width, int height)
        {
            // setBounds reaches childBoundsChanged at once, so the host's own size lands in the
            // list as if the editor had asked for it; clearing afterwards removes it.
            editor->setBounds (0, 0, width, height);
            container.requests.clear();
        }

        /** The host proposes a size, asks the editor's constrainer and applies the answer. */
        void hostResize (int width, int height)
        {
            // checkBounds changes this rectangle in place. The four false flags say that no edge
            // is being dragged, so the constrainer has only the old and the proposed size to go
            // by.
            juce::Rectangle<int> bounds (0, 0, width, height);
            editor->getConstrainer()->checkBounds (bounds, editor->getBounds(), bounds, false, false, false, false);
            editor->setBounds (bounds);
        }

        /** The wrapper's part: every size the editor gives itself goes to the host as a
            resize request. */
        struct Wrapper : juce::Component
        {
            // JUCE calls this for any change of the child's bounds, whoever made it; hostSets
            // therefore has to sort out the host's own changes.
            void childBoundsChanged (juce::Component* child) override { requests.push_back (child->getBounds()); }
            std::vector<juce::Rectangle<int>> requests;
        };

        double now = 50.0;
        std::unique_ptr<NewProjectAudioProcessor> processor;
        Wrapper container;
        // Declared last and so destroyed first, while the container it sits in and the processor
        // it uses still exist. The container does not own it.
        std::unique_ptr<Editor> editor;
    };
}

TEST (NewProjectAudioProcessorEditor, HostResizingKeepsTheHeightTiedToTheWidth)
{
    HostedEditor h;
    // hostResize asks whatever getConstrainer() returns; without the embedded one the checks below
    // would say nothing about the size rules.
    ASSERT_EQ (h.editor->getConstrainer(), &Access::constrainer (*h.editor));

    struct Proposal
    {
        int width, height, expectedWidth;
    };

    // The proposals run in order on one editor, so each starts from the size the one before left.
    // An expected width of -1 marks a shape off the rule, such as 1000 x 760, where the width
    // chosen is left open and only the limits and the height rule are checked.
    const Proposal proposals[] { { 1000, 743, 1000 }, { 1000, 760, -1 }, { 1500, 1114, 1500 }, { 300, 200, 500 },
                                 { 8000, 9000, 6400 }, { 500, 372, 500 }, { 6400, 4755, 6400 }, { 777, 100, -1 } };

    for (const auto& p : proposals)
    {
        h.hostResize (p.width, p.height);
        const auto w = h.editor->getWidth();

        if (p.expectedWidth > 0)
        {
            EXPECT_EQ (w, p.expectedWidth) << p.width << " x " << p.height;
        }

        EXPECT_GE (w, 500);
        EXPECT_LE (w, 6400);
        EXPECT_EQ (h.editor->getHeight(), EditorSizeRules::heightForWidth (w, true)) << p.width << " x " << p.height;
        EXPECT_EQ (h.processor->editorWidth, w);
        EXPECT_EQ (h.processor->editorHeight, h.editor->getHeight());
    }
}

// The clock starts at 50.0 and moves only where this test moves it, so everything up to the first
// step happens at the moment of the editor's own resize.
TEST (NewProjectAudioProcessorEditor, ItsOwnResizeIsHeldAgainstTheHostAndRetried)
{
    HostedEditor h;
    h.hostResize (1000, 743);

    // 1000 x 0.432 gives 432, the size the editor now defends.
    h.editor->applyHeightRatio (EditorSizeRules::closedRatio);
    EXPECT_EQ (h.editor->getBounds(), juce::Rectangle<int> (0, 0, 1000, 432));

    // The host answers with its old size: the editor is overruled back at once by the
    // constrainer, and the frame loop puts its own size back 45 ms later.
    h.editor->setSize (1000, 743);
    // The bounds are 743 high at this point, but the stored height stays 432: the host's stale
    // answer must not reach the project.
    EXPECT_EQ (h.processor->editorHeight, 432);
    h.hostResize (1200, 891);
    EXPECT_EQ (h.editor->getBounds(), juce::Rectangle<int> (0, 0, 1000, 432));

    h.editor->setSize (1000, 743);
    // 50 ms is just past the 45 ms the frame loop waits, so one frame is enough to restore the
    // size.
    h.now += 0.05;
    Access::runFrame (*h.editor, 1.0, h.now);
    EXPECT_EQ (h.editor->getBounds(), juce::Rectangle<int> (0, 0, 1000, 432));

    // After 0.4 s the host decides again, within the rule.
    h.now += 0.4;
    // 518 is 1200 x 0.432 rounded, so the constrainer has nothing to correct, and the result shows
    // only that the hold has ended.
    h.hostResize (1200, 518);
    EXPECT_EQ (h.editor->getBounds(), juce::Rectangle<int> (0, 0, 1200, 518));
    EXPECT_EQ (h.processor->editorWidth, 1200);
}

// A host that sets a size off the rules without asking (a DAW's frame drag) is asked for
// the allowed size of its width on the next frame, and the project stores that size, never the
// host's. A host that keeps its size gets no second request; a second later it does.
TEST (NewProjectAudioProcessorEditor, AHostSizeOffTheRulesIsAnsweredWithARequest)
{
    HostedEditor h;
    const juce::Rectangle<int> allowed (1400, 1040);
    const std::vector<juce::Rectangle<int>> askedOnce { allowed };

    // The allowed height for 1400 is 1040.2, rounded to 1040, so the host is 26 pixels too tall.
    // The stored size is corrected at once, the editor's bounds only on the next frame.
    h.hostSets (1400, 1066);
    EXPECT_EQ (h.processor->editorWidth, 1400);
    EXPECT_EQ (h.processor->editorHeight, 1040);
    EXPECT_TRUE (h.container.requests.empty());

    // The step is made inside the argument, so the editor's clock and the time handed to the frame
    // stay the same.
    Access::runFrame (*h.editor, 1.0, h.now += 0.02);
    EXPECT_EQ (h.container.requests, askedOnce);
    EXPECT_EQ (h.editor->getBounds(), allowed);

    // The same drag much later is asked about again.
    h.now += 1.5;
    h.hostSets (1400, 1066);
    Access::runFrame (*h.editor, 1.0, h.now += 0.02);
    EXPECT_EQ (h.container.requests, askedOnce);

    // The host comes back with its own size at once: the editor keeps it and asks no more.
    h.hostSets (1400, 1066);

    for (int frame = 0; frame < 5; ++frame)
        Access::runFrame (*h.editor, 1.0, h.now += 0.02);

    EXPECT_TRUE (h.container.requests.empty());
    EXPECT_EQ (h.editor->getBounds(), juce::Rectangle<int> (0, 0, 1400, 1066));
    // What is on screen and what is stored now differ on purpose: 1066 is shown, 1040 is saved.
    EXPECT_EQ (h.processor->editorHeight, 1040);
    EXPECT_TRUE (h.processor->sidechainPanelOpen) << "the panel fits";

    // A size the rules allow is taken and asks nothing.
    h.hostSets (1000, 743);
    Access::runFrame (*h.editor, 1.0, h.now += 0.02);
    EXPECT_TRUE (h.container.requests.empty());
    EXPECT_EQ (h.processor->editorWidth, 1000);
    EXPECT_EQ (h.processor->editorHeight, 743);
}

// A host that keeps a size too low for the open lower panel gets the panel folded, not
// left open out of sight.
TEST (NewProjectAudioProcessorEditor, AHostSizeTooLowForTheOpenPanelFoldsIt)
{
    HostedEditor h;
    ASSERT_TRUE (h.processor->sidechainPanelOpen);

    // The open panel needs 698 at this width and the folded layout 406, so 500 is too low for the
    // first and enough for the second.
    h.hostSets (940, 500);
    Access::runFrame (*h.editor, 1.0, h.now += 0.02);
    ASSERT_EQ (h.container.requests.size(), 1u);
    EXPECT_TRUE (h.processor->sidechainPanelOpen) << "asked first";

    // The same size again means that the request was refused, and only then is the panel folded.
    // The fold is animated, so isFolding is true right after this frame.
    h.hostSets (940, 500);
    Access::runFrame (*h.editor, 1.0, h.now += 0.02);
    EXPECT_FALSE (h.processor->sidechainPanelOpen);
    EXPECT_TRUE (Access::isFolding (*h.editor));
}

// The fold lasts 0.22 s and the loop runs to about 0.3 s, so the frames after the end show that
// the height settles on exactly 406.
TEST (NewProjectAudioProcessorEditor, TheFoldAnimationEasesToTheExactHeight)
{
    EditorFixture f (940, true);
    auto& e = f.open();
    double now = 10.0;
    Access::setClock (e, [&now] { return now; });

    Access::startFold (e, false, now, 0.22);
    std::vector<int> heights;

    for (double frame = 0.0; frame <= 0.3; frame += 0.011)
    {
        now = 10.0 + frame;
        Access::runFrame (e, 100.0 + frame, now);
        heights.push_back (e.getHeight());
    }

    EXPECT_FALSE (Access::isFolding (e));
    EXPECT_EQ (e.getHeight(), 406);
    EXPECT_EQ (f.processor.editorHeight, 406);
    // Read backwards the heights must be ascending, so going forwards none may be greater than the
    // one before: the easing must not overshoot or jitter.
    EXPECT_TRUE (std::is_sorted (heights.rbegin(), heights.rend()));
    // Frame 10 is at 10 x 0.011 = 0.11 s. Half of the way from 0.743 to 0.432 is 0.5875, and 940
    // times that is 552.25, so 552.
    EXPECT_EQ (heights[10], juce::roundToInt (940.0f * (0.743f + (0.432f - 0.743f) * 0.5f)));   // halfway at 0.11 s
}

//==============================================================================
TEST (NewProjectAudioProcessorEditor, LinkedBandsEachGetTheirOwnChannelModeGesture)
{
    EditorFixture f;
    setParameter (f.processor, "mbCount", 3.0f);
    auto& e = f.open();
    // The two masks together give 0b111, which links all three bands, with band 1 as the selected
    // one.
    Access::setSelection (e, 1, 0b101u | 0b010u);

    // Band 1 and the plain "msMode" are both on beforehand, yet below only band 1 is skipped. The
    // recorder comes after these writes, so it holds just what setChannelMode does.
    setParameter (f.processor, bandParameterId (1, "msMode"), 1.0f);
    setParameter (f.processor, "msMode", 1.0f);
    GuiTest::HostGestureRecorder host (f.processor);

    e.setChannelMode (true);

    const auto indexOf = [&f] (const juce::String& id)
    {
        return dynamic_cast<juce::AudioProcessorParameterWithID*> (f.processor.parameters.getParameter (id))->getParameterIndex();
    };

    // Counts only begins; the comparison of all begins and ends further down shows that they were
    // closed as well.
    const auto gesturesOn = [&host] (int index)
    {
        return (int) std::count_if (host.events.begin(), host.events.end(),
                                    [index] (const auto& ev) { return ev.kind == Kind::begin && ev.parameterIndex == index; });
    };

    EXPECT_EQ (gesturesOn (indexOf (bandParameterId (1, "msMode"))), 0);   // already on
    EXPECT_EQ (gesturesOn (indexOf ("msMode")), 1);                         // linked: always written
    EXPECT_EQ (gesturesOn (indexOf (bandParameterId (2, "msMode"))), 1);
    EXPECT_EQ (host.count (Kind::begin), host.count (Kind::end));
    EXPECT_GT (f.processor.parameters.getRawParameterValue (bandParameterId (2, "msMode"))->load(), 0.5f);

    EXPECT_TRUE (dynamic_cast<ChannelModeSwitch&> (Access::child (e, "midSideSwitch")).isSelected());
    EXPECT_FALSE (dynamic_cast<ChannelModeSwitch&> (Access::child (e, "stereoSwitch")).isSelected());
    EXPECT_TRUE (Access::meter (e).midSide);
}

// Each editor's menus are sized from that editor, whatever else is open.
TEST (NewProjectAudioProcessorEditor, MenusTakeTheirSizeFromTheirOwnEditor)
{
    EditorFixture small (940), large (1150);
    auto& a = small.open();
    auto& b = large.open();

    EXPECT_FLOAT_EQ (Access::look (a).getPopupMenuFont().getHeight(), 940.0f / 57.5f);
    EXPECT_FLOAT_EQ (Access::look (b).getPopupMenuFont().getHeight(), 20.0f);

    b.setSize (2300, EditorSizeRules::heightForWidth (2300, true));
    EXPECT_FLOAT_EQ (Access::look (a).getPopupMenuFont().getHeight(), 940.0f / 57.5f);
    EXPECT_FLOAT_EQ (Access::look (b).getPopupMenuFont().getHeight(), 40.0f);
}

TEST (NewProjectAudioProcessorEditor, EditorsJoinTheRegistryAndLeaveIt)
{
    auto& registry = editorRegistry();
    // The registry is global, so editors from elsewhere in the process may be in it; the test
    // works with differences from this count.
    const auto before = registry.editors.size();
    {
        EditorFixture f;
        auto& e = f.open();
        ASSERT_EQ (registry.editors.size(), before + 1);
        EXPECT_EQ (registry.editors.back(), &e);
        EXPECT_LT (registry.lastRecountTime, 0.0);

        // A value far in the future, so that the reset to 0 checked at the end cannot pass by
        // chance.
        registry.moveThrottleUntil = 1.0e9;
    }
    EXPECT_EQ (registry.editors.size(), before);

    // The throttle is cleared when the last editor leaves. If others were registered before, this
    // one was not the last and nothing can be said about it.
    if (before == 0)
    {
        EXPECT_EQ (registry.moveThrottleUntil, 0.0);
    }
}

//==============================================================================
namespace
{
    /** Runs frames at 60 Hz for seconds, from frameTime on; returns the time after them. */
    double runFrames (Editor& e, double frameTime, double seconds)
    {
        const auto frames = juce::roundToInt (seconds * 60.0);

        for (int i = 0; i < frames; ++i)
        {
            frameTime += 1.0 / 60.0;
            Access::runFrame (e, frameTime, frameTime);
        }

        return frameTime;
    }
}

TEST (NewProjectAudioProcessorEditor, PowerFadesTheAccentToGreyAlongAQuarterSine)
{
    EditorFixture f;
    auto& e = f.open();
    EXPECT_EQ (Access::powerFade (e), 1.0f);

    auto t = runFrames (e, 100.0, 0.1);
    setParameter (f.processor, "power", 0.0f);
    t = runFrames (e, t, 1.0 / 60.0);                 // the fade starts on this frame
    t = runFrames (e, t, 0.1);                         // halfway through 0.2 s
    // Half of a quarter sine is sin(pi / 4), about 0.707, so the fade stands near 0.293 and not at
    // the 0.5 of a straight line.
    EXPECT_NEAR (Access::powerFade (e), 1.0f - std::sin (juce::MathConstants<float>::pi / 4.0f), 1e-3f);

    // Turned on again mid-fade: the fade returns from where it stands.
    const auto reversedAt = Access::powerFade (e);
    setParameter (f.processor, "power", 1.0f);
    // One frame starts the return and the second moves it. The bounds below rule out both a jump
    // to full power and a restart from zero.
    t = runFrames (e, t, 2.0 / 60.0);
    EXPECT_GT (Access::powerFade (e), reversedAt);
    EXPECT_LT (Access::powerFade (e), 1.0f);

    setParameter (f.processor, "power", 0.0f);
    // 0.5 s is well past the 0.2 s of the fade, so the value must be exactly 0 and each accent
    // colour exactly the grey.
    t = runFrames (e, t, 0.5);
    EXPECT_EQ (Access::powerFade (e), 0.0f);
    EXPECT_EQ (Access::knob (e, "ratioKnob").getKnobLookAndFeel().colorhighlight, juce::Colour (0xff5a5a5a));
    EXPECT_EQ (Access::meter (e).getBarColour(), juce::Colour (0xff5a5a5a));
    EXPECT_EQ (Access::dimmedAccent (e), juce::Colour (0xff5a5a5a));
}

// The frames always come at 60 Hz, so 144 can only be the reported rate and 60 only the estimate.
// A report of 0 means that no rate is known: a rate reported earlier is kept, and without one the
// estimate counts.
TEST (NewProjectAudioProcessorEditor, AReportedMonitorRateStopsTheEstimate)
{
    {
        EditorFixture f;
        auto& e = f.open();
        Access::setDisplayRefreshRate (e, [] { return 144; });
        runFrames (e, 100.0, 2.0);
        EXPECT_EQ (Access::monitorRefreshRate (e), 144);

        Access::setDisplayRefreshRate (e, [] { return 0; });
        runFrames (e, 103.0, 2.0);
        EXPECT_EQ (Access::monitorRefreshRate (e), 144);
    }
    {
        EditorFixture f;
        auto& e = f.open();
        Access::setDisplayRefreshRate (e, [] { return 0; });
        runFrames (e, 100.0, 2.0);
        EXPECT_EQ (Access::monitorRefreshRate (e), 60);
    }
}

// While the editor is open, the processor's latency reports are polled by its frames
// (even a frame of a window that is not shown), and the poller's own timer slows to its
// fallback; closing the editor brings the timer's rate back.
TEST (NewProjectAudioProcessorEditor, FramesPollTheLatencyReportWhileTheEditorIsOpen)
{
    EditorFixture f;
    auto& poller = f.processor.latencyReportPoller;
    ASSERT_EQ (poller.getPollIntervalMs(), LatencyReportPoller::intervalMs);

    auto& e = f.open();
    EXPECT_EQ (poller.getPollIntervalMs(), LatencyReportPoller::fallbackIntervalMs);

    f.processor.reportedLatency = 136;
    poller.request();
    // Called directly, without the test clock or a visible window; this one call must both clear
    // the request and post the processor's update.
    e.onFrame (1.0);
    EXPECT_FALSE (poller.isPending());
    EXPECT_TRUE (f.processor.isUpdatePending()) << "the frame ran the report";

    f.editor.reset();
    EXPECT_EQ (poller.getPollIntervalMs(), LatencyReportPoller::intervalMs);
    // The update posted by the frame was never delivered, as no message loop ran; it is dropped
    // here so that none is pending when the processor is destroyed.
    f.processor.cancelPendingUpdate();
}
