/*
 * Turns mouse events on the corner handle into callbacks for its owner: the press stores a
 * reference point, and each drag step reports the offset from it. A callback that is not set is
 * skipped.
 */
#include "VelmorPopupResizeGrip.h"

VelmorPopupResizeGrip::VelmorPopupResizeGrip()
{
    setMouseCursor (juce::MouseCursor::BottomRightCornerResizeCursor);
}

void VelmorPopupResizeGrip::mouseDown (const juce::MouseEvent& event)
{
    dragStartScreenPosition = event.getScreenPosition();

    if (onDragStart)
        onDragStart();
}

void VelmorPopupResizeGrip::mouseDrag (const juce::MouseEvent& event)
{
    if (! onDrag)
        return;

    // Screen coordinates are needed because the grip moves with the corner during a resize. A
    // press at (500, 400) dragged to (530, 390) reports (30, -10).
    const auto position = event.getScreenPosition();
    onDrag (position.x - dragStartScreenPosition.x, position.y - dragStartScreenPosition.y);
}

void VelmorPopupResizeGrip::mouseUp (const juce::MouseEvent&)
{
    if (onDragEnd)
        onDragEnd();
}

void VelmorPopupResizeGrip::paint (juce::Graphics& g)
{
    // Two parallel diagonals in the bottom-right corner, sized by the grip's width.
    const auto m = juce::jmax ((float) getWidth() / 18.0f, 0.5f);
    // At a width of 18, m is 1 and both margins are 3.
    const auto right = (float) getWidth() - 3.0f * m;
    const auto bottom = (float) getHeight() - 3.0f * m;
    const auto thickness = 1.1f * m;

    g.setColour (juce::Colour (0xffcdcabc).withAlpha (0.43f));
    g.drawLine (right - 10.0f * m, bottom, right, bottom - 10.0f * m, thickness);
    g.drawLine (right - 5.0f * m, bottom, right, bottom - 5.0f * m, thickness);
}
