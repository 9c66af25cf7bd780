#pragma once

#include "gui/look/GrainRecord.h"
#include "gui/views/VelmorPopupResizeGrip.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The floating card of the editor's help mode: a help entry's title and its explanation,
    with a tip line ("\nTip: ") set apart as its own paragraph under an accent "TIP" label.

    The card is drawn for the popup's size in units of s = width / 450. A grip in the
    bottom-right corner resizes it proportionally, kept inside the parent; the popup
    reports the new size through onPopupResized when the grip is released. The popup
    takes no clicks itself (only its grip does). Message thread only.
*/
class VelmorHelpPopup : public juce::Component
{
public:
    VelmorHelpPopup();
    ~VelmorHelpPopup() override;

    /** Called with the popup's width and height when a grip drag ends. */
    std::function<void (int width, int height)> onPopupResized;

    /** Accent colour of the title and the tip label, and the two fonts (their heights are
        set when drawing). */
    void setStyle (juce::Colour accent, const juce::Font& titleFont, const juce::Font& bodyFont);

    /** The editor's width / 1184 (at least 0.1); lays the popup out and repaints it when
        it moved by 1e-4 or more. Returns whether it did. */
    bool setScale (float newScale);
    float getScale() const noexcept { return scale; }

    /** The drawing scale s for the popup's width: width / 450 for any usable scale. */
    float getDrawingScale() const noexcept;

    /** Sets the title and the text; returns false (and repaints nothing) when both are
        already shown. */
    bool setContent (const juce::String& newTitle, const juce::String& newText);
    const juce::String& getTitle() const noexcept { return title; }
    const juce::String& getText() const noexcept { return text; }

    /** Lays out the explanation (with its tip paragraph) for width (at least 80) and the
        drawing scale s, with unlimited height. */
    void layoutText (juce::TextLayout& layout, int width, float s) const;

    /** True while the grip is being dragged. */
    bool isResizing() const noexcept { return resizing; }

    /** The bounds of a proportional grip resize: start resized by the factor that follows
        the axis which moved more relative to its size, kept inside a parent of parentSize
        with a margin of max (round (6 scale), 1) and no narrower than 290 scale. */
    static juce::Rectangle<int> proportionalBounds (juce::Rectangle<int> start, juce::Point<int> parentSize,
                                                    float scale, int deltaX, int deltaY);

    /** Body text colour. */
    static constexpr juce::uint32 bodyTextColour = 0xffe2e0d6;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void startResize();
    void dragResize (int deltaX, int deltaY);
    void endResize();

    GrainTexture grain = makeGrainTexture (256, 4321, 0.922158f, false, 1.0f);
    VelmorPopupResizeGrip grip;

    juce::String title, text;
    juce::Colour accentColour { 0xffffd700 };
    juce::Font titleFont, bodyFont;
    float scale = 1.0f;

    bool resizing = false;
    juce::Rectangle<int> resizeStartBounds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmorHelpPopup)
};
