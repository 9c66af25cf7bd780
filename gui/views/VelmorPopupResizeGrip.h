#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The corner handle with which the user resizes a popup.

    The grip resizes nothing itself: it reports the start of a drag, the total offset
    from the press point on every drag step and the release, and its owner applies its
    own size limits. Message thread only.
*/
class VelmorPopupResizeGrip : public juce::Component
{
public:
    VelmorPopupResizeGrip();
    ~VelmorPopupResizeGrip() override = default;

    /** Called when a drag starts (on the press). */
    std::function<void()> onDragStart;

    /** Called when the mouse is released. */
    std::function<void()> onDragEnd;

    /** Called on every drag step with the offset in pixels from the press point. */
    std::function<void (int deltaX, int deltaY)> onDrag;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

private:
    juce::Point<int> dragStartScreenPosition;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmorPopupResizeGrip)
};
