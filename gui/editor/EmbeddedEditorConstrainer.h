#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The size rules of the editor inside a plug-in host.

    Sizes that follow the height rule (EditorSizeRules::heightForRatio of the width, for
    the current height ratio) within the limits pass unchanged. Otherwise, when the width
    leads (see widthLeads) and lies within its limits, it is kept and the height comes
    from the rule; anything else goes through the framework's correction and then gets
    the rule's height for its width. A corrected size is always one the check accepts as
    it stands. While a size that the
    editor itself asked for is pending (held for a short time after the request), every
    proposal is replaced by that size, so a host that answers with a transitional size is
    overruled. Message thread only.
*/
class EmbeddedEditorConstrainer : public juce::ComponentBoundsConstrainer
{
public:
    /** clock: seconds of a steady clock; the pending deadline is measured on it. */
    explicit EmbeddedEditorConstrainer (std::function<double()> clock);
    ~EmbeddedEditorConstrainer() override;

    /** Width over height := 1 / ratio, and the height rule follows the ratio. */
    void setHeightRatio (float ratio);
    float getHeightRatio() const noexcept { return heightRatio; }

    /** The size the height rule gives for a width. */
    int heightForWidth (int width) const noexcept;

    /** Whether a size follows the height rule within the limits: what checkBounds takes as
        it stands (always true without a rule). */
    bool allows (int width, int height) const noexcept;

    /** The allowed size that answers a size a host set without asking: its width within
        the limits, and the rule's height for that width (the height within its limits
        without a rule). The width leads, as a frame keeps the width a user drags it to;
        a folded editor in a window kept high keeps its width and folded height. */
    juce::Rectangle<int> allowedSizeFor (int width, int height) const noexcept;

    /** Holds (width, height) for holdSeconds and allows retries re-applications, the
        first retryDelay seconds from now. */
    void holdPendingSize (int width, int height, int retries, double holdSeconds, double retryDelay);
    void clearPendingSize() noexcept;

    /** A pending size exists and its deadline has not passed. */
    bool isHoldingPendingSize() const;

    void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                      const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                      bool isStretchingBottom, bool isStretchingRight) override;
    void resizeStart() override {}
    void resizeEnd() override {}

    /** Places the editor at (0, 0) of its container and applies the size. */
    void applyBoundsToComponent (juce::Component& component, juce::Rectangle<int> bounds) override;

    int pendingWidth = 0, pendingHeight = 0;    ///< 0: no pending size
    int retriesLeft = 0;
    double pendingDeadline = 0.0;               ///< clock seconds
    double nextRetryTime = 0.0;                 ///< clock seconds

    const std::function<double()> clock;

    /** Whether a proposal's width leads its height: a host stretching one side decides by
        that side; otherwise (a corner, or a size without a side) the dimension that moved
        more, relative to the previous bounds, leads, the width on a tie and when there are
        no previous bounds. */
    static bool widthLeads (juce::Rectangle<int> proposal, juce::Rectangle<int> previous, bool stretchingVertically,
                            bool stretchingHorizontally) noexcept;

private:
    float heightRatio = 0.0f;   ///< 0: no rule, the base class alone

    JUCE_DECLARE_NON_COPYABLE (EmbeddedEditorConstrainer)
};
