#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

class NewProjectAudioProcessor;

/** Ends a drag of a slider in progress as a release would (CustomKnob::endDrag for a
    knob), so the slider's drag-end listeners, and through them every host gesture the
    drag opened, are told; nothing when no drag is open. A parameter attachment does not
    end its gesture when it is destroyed, so an owner calls this before it drops one.
    Message thread. */
void endSliderDrag (juce::Slider& slider);

/** Moves a slider attached to parameter to the normalised value 0..1 as one host gesture
    (a drag notification around a synchronous change), so its attachment writes the
    parameter. Message thread. */
void setAttachedSliderToNormalised (juce::Slider& slider, const juce::RangedAudioParameter& parameter, float normalised);

/** One per-band control of the knob panel (a knob, the limit slider or the detector-mode
    knob) bound to the processor's parameters of one band, or linked to several.

    Bound to one band, the control has a framework slider attachment to that band's
    parameter. Linked, it shows the selected band's parameter (a parameter attachment
    sets the slider quietly) and writes every linked band itself: a drag opens one host
    gesture per linked band at the press and closes them at the release; a change
    outside a drag (mouse wheel, keys) is one complete gesture per band; every write to
    several bands runs inside a BandEditScope. Rebinding, release() and the destructor
    end an open drag first, so no gesture stays open. Message thread only.
*/
class BandControlBinding
{
public:
    BandControlBinding (NewProjectAudioProcessor& processor, juce::Slider& slider, juce::String baseId);
    ~BandControlBinding();

    /** Drops the current binding (release()) and binds the control to band alone. */
    void bindSingle (int band);

    /** Drops the current binding and links the control to the bands of bandMask, showing
        band's parameter; the control stays unbound when that parameter is missing. */
    void bindLinked (int band, unsigned int bandMask);

    /** Ends an open drag and the linked gestures, drops both attachments and clears the
        slider's value and drag hooks. */
    void release();

    /** Ends the host gestures that a linked drag opened (one per band in the gesture
        mask) and clears the mask. */
    void endLinkedGestures();

    /** The double-click reset to the current preset's value (resetValues as
        getPresetResetValues gives them, or null: the parameter defaults). Bound to one
        band, the slider moves there as one gesture. Linked, every linked band below the
        band count that differs gets its own preset value inside one band edit (within
        an open drag of this control only the value, else a gesture of its own), the
        slider shows the selected band's value again and the processor's reset counter
        is incremented. */
    void resetToPresetValue (const juce::XmlElement* resetValues);

    /** Bands whose host gesture this control holds open (bit b = band b). */
    unsigned int getGestureMask() const noexcept { return gestureMask; }

    bool isLinked() const noexcept { return linkedAttachment != nullptr; }
    bool isBound() const noexcept { return sliderAttachment != nullptr || linkedAttachment != nullptr; }

    /** The band whose parameter the control shows (-1 while unbound). */
    int getShownBand() const noexcept { return shownBand; }

    const juce::String& getBaseId() const noexcept { return baseId; }
    juce::Slider& getSlider() noexcept { return slider; }

    /** The parameter of baseId for band, or null. */
    juce::RangedAudioParameter* getParameter (int band) const;

private:
    void beginLinkedGestures();
    void writeLinkedValue();

    /** Writes each band of bands (below the band count) that differs from its target
        (normalised) inside one band edit: only the value where this control's drag holds
        the band's gesture open, else as a gesture of its own. */
    void writeBands (unsigned int bands, const std::function<float (const juce::RangedAudioParameter&)>& target);

    NewProjectAudioProcessor& processor;
    juce::Slider& slider;
    const juce::String baseId;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> sliderAttachment;
    std::unique_ptr<juce::ParameterAttachment> linkedAttachment;
    unsigned int linkedMask = 0;
    unsigned int gestureMask = 0;
    int shownBand = -1;

    JUCE_DECLARE_NON_COPYABLE (BandControlBinding)
};
