#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The gain-reduction limit slider beside the meter.

    Its travel follows the meter's dB scale instead of the parameter's range: the bottom
    3.5 % is "unlimited" (values below 0.05), above it the limit in dB runs linearly from
    the meter's range at 0.035 up to 0 dB at the top. A double-click calls
    onDoubleClickReset when set. A drag holds its host gesture from press to release and
    endDrag closes it early, for an owner that drops the slider's attachment while the
    user may be dragging. Message thread only.
*/
class PresetResetSlider : public juce::Slider
{
public:
    PresetResetSlider();
    ~PresetResetSlider() override;

    /** The meter's zoom range in dB; the owner keeps it equal to the meter's. */
    float meterRangeDb = 24.0f;

    std::function<void()> onDoubleClickReset;

    /** Ends a drag in progress as a release would (its drag-end notification closes the
        host gesture); nothing when no drag is open. */
    void endDrag();

    bool isDragOpen() const noexcept { return openDragNotifications > 0; }

    void mouseDoubleClick (const juce::MouseEvent& e) override;
    double proportionOfLengthToValue (double proportion) override;
    double valueToProportionOfLength (double value) override;

protected:
    void startedDragging() override;
    void stoppedDragging() override;

private:
    int openDragNotifications = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetResetSlider)
};
