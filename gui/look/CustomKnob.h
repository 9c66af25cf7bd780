#pragma once

#include "GrainTexture.h"
#include "RoundedSurface.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The rotary control of the compressor panel: a juce::Slider in rotary vertical-drag style
    without a text box, drawn by its own KnobLookAndFeel.

    On top of the framework's slider it shows its value inside the knob (on hover, always or
    never; not under the open value editor), opens an inline value editor on a double-click
    in the centre (a double-click elsewhere calls onDoubleClickReset, or returns to the
    double-click value), shows and takes the number there as the knob shows it (display
    scale and sign), and reports the start and the steps of a drag through onUserGesture.
    Only the left button drags; a right-button press does nothing. A drag is one host gesture from press to release (also
    when the knob is deleted mid-drag); drag steps that move the value by 1e-6 of the travel
    or less are not sent. Message thread only.
*/
class CustomKnob : public juce::Slider,
                   private juce::AsyncUpdater
{
public:
    /** The look of every knob: track ring, cached soft shadows, sheened body with grain
        that turns with the value, rim light, value arcs, AutoGain arc and value text. The
        shadows, the body and the rim light are rendered once per knob size and display
        scale and composited afterwards. */
    class KnobLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        KnobLookAndFeel();
        ~KnobLookAndFeel() override;

        void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                               float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

        /** The text shown in the knob for a slider value: negated when unitIsNegative (and
            not 0), times displayScale, then by unit: "%" " n %", "ratio" "1.5 : 1" below 2,
            "∞ : 1" at 25, else "n : 1", "dB" " n dB", another unit " n unit", no unit the
            value with one decimal (n = the number truncated towards zero). */
        static juce::String getValueText (double value, const juce::String& unit, bool unitIsNegative, double displayScale);

        /** The AutoGain read-out that replaces the value while it lies outside the range:
            "A +30.0 dB". */
        static juce::String getAutoGainText (float db);

        /** Radius and offset (device pixels) of one of the two soft shadows for a knob
            width and display scale: the dark shadow below, the faint light one above. */
        struct ShadowMargins
        {
            int radius, offset;
        };

        /** The part of a knob (its coordinates, whole pixels) where its AutoGain arc
            differs between two read-outs in dB (0 for no arc), with the knob drawn into
            bounds: the arc between the two ends, with the stroke and its antialiased edge. */
        static juce::Rectangle<int> getAutoGainArcChange (juce::Slider& slider, juce::Rectangle<int> bounds,
                                                          float fromDb, float toDb);

        static ShadowMargins getDarkShadow (int width, float scale);
        static ShadowMargins getLightShadow (int width, float scale);

        juce::Colour colorhighlight { 0xffffff00 };     ///< value arc and value editor text
        juce::Colour textColor { 0xff808080 };          ///< value text
        juce::Typeface::Ptr valueTypeface;
        float displayScale = 1.0f;                      ///< shown number = slider value x this
        juce::Colour backgroundColor { juce::Colours::black };  ///< base of body and track
        juce::String unit;                              ///< "%", "ratio", "dB", another text or empty
        bool isCentered = false;                        ///< value arcs start at the top centre
        bool unitIsNegative = false;                    ///< the shown value is negated
        int valueDisplayMode = 0;                       ///< 0 on hover or drag, 1 always, 2 never
        bool autoGainRingVisible = false;
        float autoGainRingDb = 0.0f;

        juce::Image cachedSoftShadows;
        int cachedSoftShadowWidth = -1, cachedSoftShadowHeight = -1;
        SurfaceCache bodySurface;
        juce::Image cachedRim;
        int cachedRimWidth = -1, cachedRimHeight = -1;
        GrainTexture knobGrain;

        int shadowBuilds = 0, rimBuilds = 0;            ///< how often each image was built (cache checks)

    private:
        void drawSoftShadows (juce::Graphics& g, int x, int y, int width, int height, juce::Rectangle<float> body, float scale);
        void drawRimLight (juce::Graphics& g, int x, int y, int width, int height, juce::Rectangle<float> body, float scale);
        void drawValueText (juce::Graphics& g, int x, int y, int width, int height, juce::Slider& slider);

        JUCE_DECLARE_NON_COPYABLE (KnobLookAndFeel)
    };

    explicit CustomKnob (const juce::String& unit);
    ~CustomKnob() override;

    /** Called when a drag starts and on every drag step that moves the knob by at least
        0.006 of its travel. */
    std::function<void()> onUserGesture;

    /** Called for a double-click outside the centre, instead of the double-click value. */
    std::function<void()> onDoubleClickReset;

    void setHighlightColour (juce::Colour colour);
    void setTextColour (juce::Colour colour);
    void setBackgroundColour (juce::Colour colour);
    void setValueTypeface (juce::Typeface::Ptr typeface);
    void setUnit (const juce::String& unit, bool isNegative);
    void setIndicatorCentered (bool centred);

    /** 0 shows the value on hover or drag, 1 always, 2 never (clamped). */
    void setValueDisplayMode (int mode);

    /** Shown and typed number = slider value x scale (at least 0.0001). */
    void setValueDisplayScale (double scale);

    /** The AutoGain arc of the gain knob, at learnedDb rounded to 0.1 dB (within +-70 dB);
        repaints only when the visibility changes or the value moves by 0.05 dB or more, and
        then only the rows of the knob where the arc changed (the whole knob while the
        read-out lies outside the knob's range, where the value text shows it). */
    void setAutoGainRing (float learnedDb, bool visible);

    /** Closes the value editor from the message loop (never from inside its callbacks). */
    void scheduleCloseEditor();

    /** Closes the value editor now. */
    void closeEditor();

    /** The inline value editor while it is open, else null. */
    juce::TextEditor* getValueEditor() const noexcept { return valueEditor.get(); }

    KnobLookAndFeel& getKnobLookAndFeel() noexcept { return lnf; }

    double getValueDisplayScale() const noexcept { return displayScale; }

    /** Ends a drag in progress as a release would, so its host gesture closes; nothing
        when no drag is open. The destructor calls it; an owner that drops the knob's
        parameter attachment while the user may be dragging calls it first. */
    void endDrag();

    /** True between the knob's own mouseEnter and mouseExit, and between a press on it and
        its release. The look shows the value while either holds, as well as whenever the
        framework reports the mouse over or dragging the slider. */
    bool isPointerOver() const noexcept { return pointerOver; }
    bool isPointerDown() const noexcept { return pointerDown; }

    /** The centre area whose double-click opens the value editor. */
    juce::Rectangle<float> getCentreBox() const;

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void resized() override;

    /** Keeps a drag step that would move the value by 1e-6 of the travel or less at the
        current value, so such steps reach no listener or host. */
    double snapValue (double attemptedValue, DragMode dragMode) override;

protected:
    void startedDragging() override;
    void stoppedDragging() override;

private:
    void handleAsyncUpdate() override;
    void openEditor();
    void applyEditorText();

    /** The number the knob shows for a slider value (sign and display scale), and the
        slider value of a number typed into the value editor. */
    double toShownNumber (double value) const;
    double fromTypedNumber (double typed) const;
    juce::Font getEditorFont() const;

    bool gestureActive = false;
    double lastGestureProportion = 0.0;
    bool editorCloseQueued = false;
    double displayScale = 1.0;
    std::unique_ptr<juce::TextEditor> valueEditor;
    KnobLookAndFeel lnf;
    int openDragNotifications = 0;
    bool pointerOver = false, pointerDown = false;
    bool rightButtonHeld = false;       ///< a right-button press on the knob, until its release

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomKnob)
};
