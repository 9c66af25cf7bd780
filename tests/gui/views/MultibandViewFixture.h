#pragma once

#include "gui/BandEditWatch.h"
#include "gui/HostEventLog.h"
#include "gui/editor/EditorLayout.h"
#include "gui/editor/EditorSizeRules.h"
#include "gui/views/FrequencyAnalyzer.h"
#include "gui/views/VelmorMultibandView.h"
#include "presets/ParameterIds.h"
#include "support/GuiTestSupport.h"
#include "support/HostGestureRecorder.h"

#include <gtest/gtest.h>

#include <vector>

/** The view's insides for tests. Message thread. */
struct MultibandViewTestAccess
{
    using View = VelmorMultibandView;

    static int dragEdge (const View& v) { return v.dragEdge; }
    static int dragPartnerEdge (const View& v) { return v.dragPartnerEdge; }
    static int dragBand (const View& v) { return v.dragBand; }
    static bool pendingStaged (const View& v) { return v.pendingStaged; }
    static int editEdge (const View& v) { return v.editEdge; }
    static int detectorEditBand (const View& v) { return v.detectorEditBand; }
    static int detectorDragBand (const View& v) { return v.detectorDragBand; }
    static BandRange detectorDragRange (const View& v) { return v.detectorDragRange; }
    static juce::MouseListener& outsideClick (View& v) { return v.outsideClick; }
    static juce::Point<float> mousePosition (const View& v) { return v.mousePosition; }
};

/** A processor, what the host hears from it, and a multiband view placed in a parent as
    the editor places it (the analyzer hidden at its area, the view over the
    lower panel), with three bands at 20-200, 200-2000 and 2000-20000 Hz and band 1
    selected. Mouse helpers in view coordinates. */
class MultibandViewFixture : public ::testing::Test
{
public:
    using Access = MultibandViewTestAccess;
    using Kind = GuiTest::HostGestureRecorder::Kind;
    using Mods = juce::ModifierKeys;

    void SetUp() override
    {
        setEdges ({ 200.0f, 2000.0f });
        view = std::make_unique<VelmorMultibandView> (processor, analyzer);
        parent.addChildComponent (analyzer);
        parent.addAndMakeVisible (*view);
        place (940);
        view->update();
        host.events.clear();
    }

    void TearDown() override
    {
        view.reset();
        GuiTest::pumpMessages (5);
    }

    /** Lays the parent out as an open editor of width W. */
    void place (int W)
    {
        const auto H = EditorSizeRules::heightForWidth (W, true);
        const auto layout = EditorLayout::compute (W, H, 0.13f, 0.164f);
        parent.setSize (W, H);
        analyzer.setBounds (layout.spectrumAnalyzer);
        view->setBounds (layout.multibandView);
    }

    /** edges.size() + 1 contiguous bands from 20 Hz to 20 kHz. */
    void setEdges (const std::vector<float>& edges)
    {
        std::vector<BandRange> ranges;

        for (size_t i = 0; i <= edges.size(); ++i)
            ranges.push_back ({ i == 0 ? 20.0f : edges[i - 1], i == edges.size() ? 20000.0f : edges[i] });

        setRanges (ranges);
    }

    /** The band count and the ranges as given (gaps allowed). */
    void setRanges (const std::vector<BandRange>& ranges)
    {
        setPlainValue (processor, "mbCount", (float) ranges.size());

        for (size_t b = 0; b < ranges.size(); ++b)
        {
            setPlainValue (processor, bandRangeParameterId ((int) b, false), ranges[b].low);
            setPlainValue (processor, bandRangeParameterId ((int) b, true), ranges[b].high);
        }

        if (view != nullptr)
            view->update();
    }

    /** The layout as the processor has it: "20-200 200-2000 2000-20000" (whole hertz). */
    juce::String layout() const
    {
        juce::StringArray parts;
        const auto count = processor.getBandCount();
        const auto ranges = processor.getBandRanges (count);

        for (int b = 0; b < count; ++b)
            parts.add (juce::String (juce::roundToInt (ranges[(size_t) b].low)) + "-"
                       + juce::String (juce::roundToInt (ranges[(size_t) b].high)));

        return parts.joinIntoString (" ");
    }

    juce::MouseEvent event (juce::Point<float> at, Mods mods = Mods::leftButtonModifier, int clicks = 1,
                            bool dragged = false)
    {
        return GuiTest::mouseEvent (*view, at, mods, pressPosition, clicks, dragged);
    }

    void press (juce::Point<float> at, Mods mods = Mods::leftButtonModifier, int clicks = 1)
    {
        pressPosition = at;
        view->mouseDown (event (at, mods, clicks));
    }

    void dragTo (juce::Point<float> at, Mods mods = Mods::leftButtonModifier)
    {
        view->mouseDrag (event (at, mods, 1, true));
    }

    void release (juce::Point<float> at, Mods mods = {}) { view->mouseUp (event (at, mods)); }

    void click (juce::Point<float> at, Mods mods = Mods::leftButtonModifier)
    {
        press (at, mods);
        release (at);
    }

    void clickButton (int band, int slot) { click (view->bandButtonBounds (band, slot).getCentre()); }

    void doubleClick (juce::Point<float> at)
    {
        click (at);
        press (at, Mods::leftButtonModifier, 2);
        release (at);
    }

    /** A press, a drag in steps of dx to a total of dx x steps, and the release. */
    void dragBy (juce::Point<float> from, float dx, int steps = 8, Mods mods = Mods::leftButtonModifier)
    {
        press (from, mods);

        for (int i = 1; i <= steps; ++i)
            dragTo (from.translated (dx * (float) i / (float) steps, 0.0f), mods);

        release (from.translated (dx, 0.0f));
    }

    /** The middle of band's body (halfway in log frequency, in the middle of the plot). */
    juce::Point<float> bandBody (int band) const
    {
        const auto& r = view->getShownBandRanges()[(size_t) band];
        return { view->frequencyToX (std::sqrt (r.low * r.high)), view->getPlotBounds().getCentreY() - 0.2f * view->getPlotBounds().getHeight() };
    }

    /** A point at hz in the add zone along the plot's bottom. */
    juce::Point<float> addZone (float hz) const
    {
        return { view->frequencyToX (hz), view->getPlotBounds().getBottom() - 6.0f * (float) parent.getWidth() / 900.0f };
    }

    juce::String gestures() { return HostEventLog::gestures (processor, host); }
    float value (const juce::String& id) { return plainValue (processor, id); }

    NewProjectAudioProcessor processor;
    GuiTest::HostGestureRecorder host { processor };
    juce::Component parent;
    SpectrumAnalyzer analyzer { processor };
    std::unique_ptr<VelmorMultibandView> view;
    juce::Point<float> pressPosition;
};
