#pragma once

#include "EditorBindTestAccess.h"

#include "gui/BandEditWatch.h"
#include "gui/HostEventLog.h"
#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

/** A processor with five bands, what the host hears from it, and its editor (opened by
    open(), the way the host opens it). The editor's controls by member name; drags in
    the controls' own coordinates. */
class EditorFixture : public ::testing::Test
{
protected:
    using Access = EditorTestAccess;
    using Bind = EditorBindTestAccess;
    using Kind = GuiTest::HostGestureRecorder::Kind;

    void SetUp() override
    {
        setPlainValue (processor, "mbCount", 5.0f);
    }

    void TearDown() override
    {
        editor.reset();
    }

    /** Opens the editor on a steady clock that only the test moves (now). */
    NewProjectAudioProcessorEditor& open()
    {
        editor.reset (dynamic_cast<NewProjectAudioProcessorEditor*> (processor.createEditorIfNeeded()));
        Access::setClock (*editor, [this] { return now; });
        Access::setDisplayRefreshRate (*editor, [] { return 60; });
        host.events.clear();
        return *editor;
    }

    /** Runs frames of 1/60 s (vblank and steady clock alike) for a while. */
    void runFrames (double seconds)
    {
        for (const auto end = now + seconds; now < end;)
        {
            now += 1.0 / 60.0;
            Access::runFrame (*editor, now, now);
        }
    }

    /** Runs frames until the fold and the overlay fade have ended (at most 2 s). */
    void settle()
    {
        for (int i = 0; i < 120 && (Access::isFolding (*editor) || Bind::overlayFading (*editor)); ++i)
            runFrames (1.0 / 60.0);
    }

    juce::Component& child (const juce::String& name) { return Access::child (*editor, name); }
    CustomKnob& knob (const juce::String& name) { return Access::knob (*editor, name); }
    juce::Slider& bandControl (int index) { return Access::bandControl (*editor, index); }

    static void press (juce::Slider& s)
    {
        const auto at = s.getLocalBounds().getCentre().toFloat();
        s.mouseDown (GuiTest::mouseEvent (s, at, juce::ModifierKeys::leftButtonModifier, at));
    }

    static void dragUp (juce::Slider& s, float dy)
    {
        const auto at = s.getLocalBounds().getCentre().toFloat();
        s.mouseDrag (GuiTest::mouseEvent (s, at.translated (0.0f, -dy), juce::ModifierKeys::leftButtonModifier, at, 1, true));
    }

    static void release (juce::Slider& s)
    {
        const auto at = s.getLocalBounds().getCentre().toFloat();
        s.mouseUp (GuiTest::mouseEvent (s, at, {}, at));
    }

    static void click (juce::Component& c) { dynamic_cast<juce::Button&> (c).triggerClick(); GuiTest::pumpMessages (5); }

    juce::String gestures() { return HostEventLog::gestures (processor, host); }

    double now = 100.0;
    NewProjectAudioProcessor processor;
    GuiTest::HostGestureRecorder host { processor };
    std::unique_ptr<NewProjectAudioProcessorEditor> editor;
};
