/*
 * Connects one slider to a parameter of one band or of several bands at once. A single binding
 * leaves all traffic to the framework attachment. A linked one listens to the shown band quietly
 * and sends slider changes through writeLinkedValue to writeBands, which writes every linked band
 * inside one edit scope. linkedMask says which bands are linked, and gestureMask which of them
 * have a host gesture open. Each rebinding starts with release(), which must end a drag while the
 * old hooks and attachments still exist.
 */
#include "BandControlBinding.h"

#include "BandEditScope.h"
#include "ParameterGesture.h"
#include "PresetResetSlider.h"
#include "gui/look/SliderRelease.h"
#include "gui/look/CustomKnob.h"
#include "presets/ParameterIds.h"
#include "presets/PresetFile.h"
#include "processor/NewProjectAudioProcessor.h"

void endSliderDrag (juce::Slider& slider)
{
    // The two custom slider types end their own drags; any other slider gets a made-up mouse
    // release, and only while a thumb is held.
    if (auto* knob = dynamic_cast<CustomKnob*> (&slider))
        knob->endDrag();
    else if (auto* limit = dynamic_cast<PresetResetSlider*> (&slider))
        limit->endDrag();
    else if (slider.getThumbBeingDragged() >= 0)
        slider.mouseUp (makeSliderReleaseEvent (slider));
}

void setAttachedSliderToNormalised (juce::Slider& slider, const juce::RangedAudioParameter& parameter, float normalised)
{
    // Lives until the function returns, so the drag start comes before the change and the drag end
    // after it.
    const juce::Slider::ScopedDragNotification gesture (slider);
    slider.setValue (parameter.convertFrom0to1 (normalised), juce::sendNotificationSync);
}

//==============================================================================
BandControlBinding::BandControlBinding (NewProjectAudioProcessor& owner, juce::Slider& control, juce::String id)
    : processor (owner), slider (control), baseId (std::move (id))
{
}

BandControlBinding::~BandControlBinding()
{
    release();
}

juce::RangedAudioParameter* BandControlBinding::getParameter (int band) const
{
    return processor.parameters.getParameter (bandParameterId (band, baseId));
}

void BandControlBinding::release()
{
    // Comes first, because the drag end travels through the hooks and attachments dropped below.
    // The next call then closes any linked gesture still open.
    endSliderDrag (slider);
    endLinkedGestures();

    sliderAttachment.reset();
    linkedAttachment.reset();
    linkedMask = 0;
    shownBand = -1;

    // The linked hooks capture this, so they must not outlive the binding.
    slider.onValueChange = nullptr;
    slider.onDragStart = nullptr;
    slider.onDragEnd = nullptr;
}

void BandControlBinding::bindSingle (int band)
{
    release();

    if (getParameter (band) == nullptr)
        return;

    sliderAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        processor.parameters, bandParameterId (band, baseId), slider);
    shownBand = band;
}

void BandControlBinding::bindLinked (int band, unsigned int bandMask)
{
    release();

    auto* parameter = getParameter (band);

    if (parameter == nullptr)
        return;

    // The slider converts through the parameter's own range, as a slider attachment would.
    const auto range = parameter->getNormalisableRange();
    // The lambdas hold their own copy of the range and ignore the start and end passed to them.
    juce::NormalisableRange<double> sliderRange (
        (double) range.start, (double) range.end,
        [range] (double, double, double proportion) { return (double) range.convertFrom0to1 ((float) proportion); },
        [range] (double, double, double value) { return (double) range.convertTo0to1 ((float) value); },
        [range] (double, double, double value) { return (double) range.snapToLegalValue ((float) value); });
    sliderRange.interval = range.interval;
    slider.setNormalisableRange (sliderRange);

    // Snapping first makes the text show the value that would be written, not the raw slider
    // position.
    slider.textFromValueFunction = [parameter] (double value)
    {
        const auto& r = parameter->getNormalisableRange();
        return parameter->getText (r.convertTo0to1 (r.snapToLegalValue ((float) value)), 0);
    };
    slider.valueFromTextFunction = [parameter] (const juce::String& text)
    {
        const auto& r = parameter->getNormalisableRange();
        // Typed text may parse to something outside 0..1, so it is clamped before conversion.
        const auto proportion = juce::jlimit (0.0f, 1.0f, parameter->getValueForText (text));
        return (double) r.snapToLegalValue (r.convertFrom0to1 (proportion));
    };
    slider.setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()),
                                      juce::ModifierKeys::altModifier);

    // Without notification, a change coming from the host moves the slider but does not reach
    // onValueChange, which would copy it to every linked band.
    linkedAttachment = std::make_unique<juce::ParameterAttachment> (
        *parameter, [this] (float value) { slider.setValue (value, juce::dontSendNotification); });
    linkedAttachment->sendInitialUpdate();
    linkedMask = bandMask;
    shownBand = band;

    slider.onDragStart = [this] { beginLinkedGestures(); };
    slider.onValueChange = [this] { writeLinkedValue(); };
    slider.onDragEnd = [this] { endLinkedGestures(); };
}

void BandControlBinding::beginLinkedGestures()
{
    // Closes leftovers first, so a second press cannot open a gesture twice on one band.
    endLinkedGestures();
    const auto count = processor.getBandCount();

    // The mask holds exactly the gestures begun here, so each end has its begin even when
    // the band count changes during the drag.
    for (int b = 0; b < count; ++b)
    {
        if ((linkedMask & (1u << b)) != 0)
        {
            if (auto* p = getParameter (b))
            {
                p->beginChangeGesture();
                gestureMask |= 1u << b;
            }
        }
    }
}

void BandControlBinding::writeLinkedValue()
{
    // The plain value is shared, and each band then snaps and normalises it with its own range.
    const auto value = (float) slider.getValue();
    // During a drag only the bands begun at the press are written. If bands 0 and 1 existed then,
    // gestureMask is 0b011, and a third band added mid-drag is left alone.
    writeBands (gestureMask != 0 ? gestureMask : linkedMask, [value] (const juce::RangedAudioParameter& p)
    {
        const auto& r = p.getNormalisableRange();
        return r.convertTo0to1 (r.snapToLegalValue (value));
    });
}

void BandControlBinding::writeBands (unsigned int bands, const std::function<float (const juce::RangedAudioParameter&)>& target)
{
    const auto count = processor.getBandCount();
    const BandEditScope edit (processor.bandEditSequence);

    for (int b = 0; b < count; ++b)
    {
        if ((bands & (1u << b)) == 0)
            continue;

        auto* p = getParameter (b);

        if (p == nullptr)
            continue;

        const auto normalised = target (*p);

        // An unchanged band gets no write and no empty gesture.
        if (p->getValue() == normalised)
            continue;

        // Inside this control's drag the band's gesture is open already.
        if ((gestureMask & (1u << b)) != 0)
            p->setValueNotifyingHost (normalised);
        else
            writeAsGesture (*p, normalised);
    }
}

void BandControlBinding::endLinkedGestures()
{
    // Goes by the mask, not the current band count, so a band removed during the drag still gets
    // its end.
    for (int b = 0; b < 5; ++b)
        if ((gestureMask & (1u << b)) != 0)
            if (auto* p = getParameter (b))
                p->endChangeGesture();

    gestureMask = 0;
}

void BandControlBinding::resetToPresetValue (const juce::XmlElement* resetValues)
{
    if (! isLinked())
    {
        // An unbound control gives null here, and the reset does nothing.
        if (auto* p = sliderAttachment != nullptr ? getParameter (shownBand) : nullptr)
            setAttachedSliderToNormalised (slider, *p, getPresetResetValue (*p, p->paramID, resetValues));

        return;
    }

    writeBands (linkedMask, [resetValues] (const juce::RangedAudioParameter& p)
    {
        return getPresetResetValue (p, p.paramID, resetValues);
    });

    // The bands are written already, so the slider only has to follow; a notification would write
    // the shown band's value to all of them.
    if (auto* shown = getParameter (shownBand))
        slider.setValue (shown->convertFrom0to1 (shown->getValue()), juce::dontSendNotification);

    processor.guiResetCounter.fetch_add (1);
}
