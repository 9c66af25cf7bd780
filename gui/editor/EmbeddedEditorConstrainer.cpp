/*
 * Corrects the sizes a host proposes to the editor's height rule. checkBounds tries the cases in
 * order: a held size replaces the proposal, a fitting size passes, a leading width keeps its
 * value, and the framework handles the rest before the rule sets the final height. The pending
 * fields are public and shared with the editor's sizing code, which reads the held size from them.
 */
#include "EmbeddedEditorConstrainer.h"

#include "EditorSizeRules.h"

#include <cmath>

EmbeddedEditorConstrainer::EmbeddedEditorConstrainer (std::function<double()> clockToUse)
    : clock (std::move (clockToUse))
{
    // Practically unlimited until the editor sets its real limits.
    setSizeLimits (0, 0, 0x3fffffff, 0x3fffffff);
}

EmbeddedEditorConstrainer::~EmbeddedEditorConstrainer() = default;

void EmbeddedEditorConstrainer::setHeightRatio (float ratio)
{
    // Negative ratios become 0, so both the rule and the framework's aspect are off.
    heightRatio = ratio > 0.0f ? ratio : 0.0f;
    setFixedAspectRatio (heightRatio > 0.0f ? 1.0 / (double) heightRatio : 0.0);
}

int EmbeddedEditorConstrainer::heightForWidth (int width) const noexcept
{
    return EditorSizeRules::heightForRatio (width, heightRatio);
}

bool EmbeddedEditorConstrainer::allows (int width, int height) const noexcept
{
    const auto inLimits = width >= getMinimumWidth() && width <= getMaximumWidth()
                       && height >= getMinimumHeight() && height <= getMaximumHeight();
    return inLimits && (heightRatio <= 0.0f || height == heightForWidth (width));
}

juce::Rectangle<int> EmbeddedEditorConstrainer::allowedSizeFor (int width, int height) const noexcept
{
    // The width is limited first because the height is derived from it: 300 x 900 under the folded
    // ratio and its limits becomes 500 x 216.
    const auto w = juce::jlimit (getMinimumWidth(), getMaximumWidth(), width);
    return { w, juce::jlimit (getMinimumHeight(), getMaximumHeight(), heightRatio > 0.0f ? heightForWidth (w) : height) };
}

void EmbeddedEditorConstrainer::holdPendingSize (int width, int height, int retries, double holdSeconds, double retryDelay)
{
    const auto now = clock();
    pendingWidth = width;
    pendingHeight = height;
    retriesLeft = retries;
    pendingDeadline = now + holdSeconds;
    nextRetryTime = now + retryDelay;
}

void EmbeddedEditorConstrainer::clearPendingSize() noexcept
{
    // A width of 0 alone already ends the hold in isHoldingPendingSize.
    pendingWidth = pendingHeight = retriesLeft = 0;
    pendingDeadline = nextRetryTime = 0.0;
}

bool EmbeddedEditorConstrainer::isHoldingPendingSize() const
{
    return pendingWidth > 0 && clock() < pendingDeadline;
}

void EmbeddedEditorConstrainer::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                                             const juce::Rectangle<int>& limits, bool isStretchingTop,
                                             bool isStretchingLeft, bool isStretchingBottom, bool isStretchingRight)
{
    if (isHoldingPendingSize())
    {
        bounds = { 0, 0, pendingWidth, pendingHeight };
        return;
    }

    // Noted before the base class rewrites bounds, since the last step needs to know about the
    // original proposal.
    const auto widthInLimits = bounds.getWidth() >= getMinimumWidth() && bounds.getWidth() <= getMaximumWidth();

    if (heightRatio > 0.0f && allows (bounds.getWidth(), bounds.getHeight()))
        return;

    const auto proposedWidth = bounds.getWidth();

    // A width that leads and lies within its limits stays as the host proposed it.
    if (heightRatio > 0.0f && widthInLimits
        && widthLeads (bounds, previousBounds, isStretchingTop || isStretchingBottom, isStretchingLeft || isStretchingRight))
    {
        bounds.setHeight (juce::jlimit (getMinimumHeight(), getMaximumHeight(), heightForWidth (proposedWidth)));

        // When the top edge is dragged the bottom edge stays put, so the top moves to suit the new
        // height.
        if (isStretchingTop)
            bounds.setY (previousBounds.getBottom() - bounds.getHeight());

        return;
    }

    juce::ComponentBoundsConstrainer::checkBounds (bounds, previousBounds, limits, isStretchingTop, isStretchingLeft,
                                                   isStretchingBottom, isStretchingRight);

    // The framework rounds its own way; the height always comes from the one rule, and a
    // width beyond a limit ends at that limit.
    if (heightRatio > 0.0f)
    {
        auto width = juce::jlimit (getMinimumWidth(), getMaximumWidth(), bounds.getWidth());

        // A proposed width of 7000 ends at 6400, whatever width the framework's correction arrived
        // at.
        if (! widthInLimits)
            width = juce::jlimit (getMinimumWidth(), getMaximumWidth(), proposedWidth);

        bounds.setSize (width, juce::jlimit (getMinimumHeight(), getMaximumHeight(), heightForWidth (width)));
    }
}

bool EmbeddedEditorConstrainer::widthLeads (juce::Rectangle<int> proposal, juce::Rectangle<int> previous,
                                            bool stretchingVertically, bool stretchingHorizontally) noexcept
{
    // Exactly one direction is being stretched, so that direction decides.
    if (stretchingHorizontally != stretchingVertically)
        return stretchingHorizontally;

    if (previous.getWidth() <= 0 || previous.getHeight() <= 0)
        return true;

    // Going from 940 x 698 to 1000 x 720 changes the width by about 6.4 percent and the height by
    // about 3.2, so the width leads.
    const auto widthChange = std::abs (proposal.getWidth() - previous.getWidth()) / (double) previous.getWidth();
    const auto heightChange = std::abs (proposal.getHeight() - previous.getHeight()) / (double) previous.getHeight();
    return widthChange >= heightChange;
}

void EmbeddedEditorConstrainer::applyBoundsToComponent (juce::Component& component, juce::Rectangle<int> bounds)
{
    // Without a parent the position is kept, as it then places the component on the desktop.
    if (component.getParentComponent() != nullptr)
        bounds.setPosition (0, 0);

    // A positioner, where one is set, is responsible for the bounds and must receive them instead
    // of the component.
    if (auto* positioner = component.getPositioner())
        positioner->applyNewBounds (bounds);
    else
        component.setBounds (bounds);
}
