#pragma once

#include "DisplayPanel.h"
#include "GrainRecord.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>

/** The vertical gain-reduction display beside the knob panel.

    An inset panel with two bars (three in mid/side mode: mid in the centre, side on both
    sides) that grow downwards from 0 dB, a scale of 13 ticks with a label on every third,
    and two small zoom buttons below it that step the range through 4, 8, 12, 24, 36 and
    48 dB. The range is kept in the parameter state's view property "ui_grMeterZoom", so a
    restored project reopens with it. The editor writes the reduction values (dB, positive)
    and the mid/side flag and repaints the meter. Message thread only.
*/
class GainReductionMeter : public juce::Component
{
public:
    /** The two small "-" and "+" buttons under the meter. */
    class ZoomButton : public juce::Button
    {
    public:
        explicit ZoomButton (bool zoomIn);

        const bool zoomIn;

    protected:
        void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    };

    GainReductionMeter (juce::AudioProcessorValueTreeState& state, juce::Colour panelColour, juce::Colour barColour);
    ~GainReductionMeter() override;

    /** The selectable ranges in dB, indexed by the zoom index. */
    static constexpr std::array<float, 6> zoomRangesDb { 4.0f, 8.0f, 12.0f, 24.0f, 36.0f, 48.0f };

    /** Name of the view property that stores the range. */
    static constexpr const char* zoomProperty = "ui_grMeterZoom";

    /** Called with the new range in dB after every zoom step. */
    std::function<void (float rangeDb)> onZoomChanged;

    /** Moves the zoom index by delta (negative: narrower range), clamped; stores the new
        range in the state and reports it. Nothing happens at either end. */
    void stepZoom (int delta);

    int getZoomIndex() const noexcept { return zoomIndex; }
    float getRangeDb() const noexcept { return zoomRangesDb[(size_t) zoomIndex]; }

    /** Colour of the bars (the editor's power-faded accent); repaints when it changed. */
    void setBarColour (juce::Colour colour);
    juce::Colour getBarColour() const noexcept { return barColour; }

    /** Typeface of the scale labels (the framework's default font when null). */
    void setLabelTypeface (juce::Typeface::Ptr typeface);

    /** Where the zoom buttons sit, in the meter's coordinates. */
    juce::Rectangle<int> getZoomButtonArea() const;

    /** The bar area in the meter's coordinates; the editor aligns the limit slider to it. */
    juce::Rectangle<float> getMeterArea() const;

    /** Where the bars are drawn (in the meter's coordinates, whole pixels): a change of the
        read-outs repaints only this. */
    juce::Rectangle<int> getBarsArea() const;

    /** Repaints the bars alone, for new read-outs. */
    void repaintBars() { repaint (getBarsArea()); }

    /** Shows new read-outs (dB, positive) and channel mode, repainting only what changes:
        the ends of the bars that moved, or all the bars for another channel mode. */
    void showReductions (float leftDb, float rightDb, bool midSideMode);

    /** Part of the meter (its coordinates, whole pixels) that its paint covers with opaque
        pixels whatever lies behind: the inside of the bezel, clear of its rounded corners. */
    juce::Rectangle<int> getOpaqueArea() const;

    /** Reduction of channel 0 and 1 (left/right, or mid/side) in dB, positive. */
    float leftReductionDb = 0.0f;
    float rightReductionDb = 0.0f;

    /** Three bars (mid in the centre, side on both sides) instead of two. */
    bool midSide = false;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The bezel around the panel, rendered once per size, colour and display scale. */
    struct BezelCache
    {
        juce::Image image;
        juce::Rectangle<float> outer;
        float cornerRadius = -1.0f, meterWidth = -1.0f, scale = -1.0f;
        juce::uint32 colour = 0;
        int builds = 0;
    };

    /** Cache records, exposed for tests that count rebuilds. */
    const PanelCache& getPanelCache() const noexcept { return meterPanel; }
    const BezelCache& getBezelCache() const noexcept { return bezel; }
    const GrainTexture& getGrain() const noexcept { return meterGrain; }

    ZoomButton& getZoomInButton() noexcept { return zoomInButton; }
    ZoomButton& getZoomOutButton() noexcept { return zoomOutButton; }

private:
    /** The scale's ends and the bezel's outline, as paint lays them out. */
    struct Outline
    {
        juce::Rectangle<float> meter, outer;
        float scaleTop = 0.0f, scaleBottom = 0.0f, strokeUnit = 0.0f;
    };

    Outline getOutline() const;

    /** One bar as paint draws it: a rounded rectangle (empty when the bar is not drawn). */
    struct Bar
    {
        juce::Rectangle<float> box;
        float corner = 0.0f;
    };

    /** The bars for these read-outs: two (left, right) or three (side, mid, side). */
    std::array<Bar, 3> layoutBars (const Outline& o, float leftDb, float rightDb, bool midSideMode) const;
    void updateZoomButtons();
    void drawBezel (juce::Graphics& g, juce::Rectangle<float> outer, float cornerRadius);
    void paintBezel (juce::Graphics& g, juce::Rectangle<float> outer, float cornerRadius);
    void paintScale (juce::Graphics& g, juce::Rectangle<float> meter, float top, float bottom, float rangeDb);
    void paintBars (juce::Graphics& g, const Outline& o);

    int zoomIndex = 3;
    ZoomButton zoomOutButton { false };
    ZoomButton zoomInButton { true };
    GrainTexture meterGrain = makeGrainTexture (256, 6012, 0.0621285f, false, 1.0f);
    PanelCache meterPanel;
    BezelCache bezel;
    juce::Colour barColour;
    juce::Typeface::Ptr labelTypeface;
    juce::Colour panelColour;
    juce::AudioProcessorValueTreeState& state;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GainReductionMeter)
};
