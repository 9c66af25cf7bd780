// The editor's size rules and its layout pass.

#include "NewProjectAudioProcessorEditor.h"

#include "EditorSizeRules.h"
#include "gui/look/VelmorColourMath.h"
#include "processor/NewProjectAudioProcessor.h"

#include <utility>

// Decides the editor's height for its width, settles sizes with the host and lays out the
// children. resized stores a size and, unless the editor itself changed only the height, runs
// applyLayout. On the way answerHostSize may note a size to request or a fold, which
// askHostForAllowedSize carries out later, outside that resize. applyHeightRatio changes the
// height for a new ratio, and its scoped fields tell resized that the change is the editor's own.
// The panel counts as open here only while neither options nor about is wanted.
float NewProjectAudioProcessorEditor::targetHeightRatio() const noexcept
{
    return sidechainPanelOpen && ! optionsWanted && ! aboutWanted ? EditorSizeRules::openRatio
                                                                  : EditorSizeRules::closedRatio;
}

// Raises the lower limit to at least 0 and the upper to at least the lower, so the range is never
// inverted. The embedded constrainer is set directly because the framework's setResizeLimits does
// not act on a custom constrainer.
void NewProjectAudioProcessorEditor::setHeightLimits (int lowestHeight, int highestHeight)
{
    const auto minHeight = juce::jmax (lowestHeight, 0);
    const auto maxHeight = juce::jmax (highestHeight, minHeight);

    if (getConstrainer() == &embeddedConstrainer)
        embeddedConstrainer.setSizeLimits (EditorSizeRules::minimumWidth, minHeight, EditorSizeRules::maximumWidth, maxHeight);
    else
        setResizeLimits (EditorSizeRules::minimumWidth, minHeight, EditorSizeRules::maximumWidth, maxHeight);
}

// The ratio is height over width while the framework wants width over height, so 0.432 is passed
// on as about 2.315. Zero or less switches the fixed aspect off, and without a constrainer nothing
// happens.
void NewProjectAudioProcessorEditor::setActiveHeightRatio (float ratio)
{
    // The embedded constrainer keeps the ratio for its own height rule as well, so setting the
    // framework's aspect alone would leave that rule behind.
    if (getConstrainer() == &embeddedConstrainer)
        embeddedConstrainer.setHeightRatio (ratio);
    else if (auto* active = getConstrainer())
        active->setFixedAspectRatio (ratio > 0.0f ? 1.0 / (double) ratio : 0.0);
}

// Keeps the width and derives the height from the ratio, then updates the constrainer before
// resizing. At width 940, ratio 0.743 gives 698 and ratio 0.432 gives 406.
void NewProjectAudioProcessorEditor::applyHeightRatio (float ratio)
{
    const auto embedded = getConstrainer() == &embeddedConstrainer;
    auto width = getWidth();

    // While a request is held, the current width may be a transitional one from the host, so the
    // requested width is the one to build on.
    if (embedded && embeddedConstrainer.isHoldingPendingSize())
        width = embeddedConstrainer.pendingWidth;

    if (width <= 0)
        return;

    const auto height = EditorSizeRules::heightForRatio (width, ratio);

    // The hold starts before the resize, so a host that answers with another size meets the
    // pending one in checkBounds. It lasts 0.4 seconds, with two retries, the first after 45
    // milliseconds.
    if (embedded && (width != getWidth() || height != getHeight()))
        embeddedConstrainer.holdPendingSize (width, height, 2, 0.4, 0.045);

    // The ratio first: the framework's own constrainer re-applies the bounds with it when
    // its limits change.
    const auto minHeight = juce::jmax (EditorSizeRules::heightForRatio (EditorSizeRules::minimumWidth, ratio), 0);
    setActiveHeightRatio (ratio);
    setHeightLimits (minHeight, juce::jmax (minHeight, EditorSizeRules::heightForRatio (EditorSizeRules::maximumWidth, ratio)));

    // setBounds calls resized before it returns, so both values are in place during that call and
    // restored afterwards.
    const juce::ScopedValueSetter<bool> guard (applyingSize, true);
    const juce::ScopedValueSetter<int> guardWidth (appliedWidth, width);

    if (width != getWidth() || height != getHeight())
        setBounds (getX(), getY(), width, height);
}

// Returns the size to store for a size the host has set, without resizing anything itself. If the
// host sets 940 x 500 with the panel open, 940 x 698 is returned and noted as a request. If 940 x
// 500 arrives again within a second, after that request was taken, the host has refused it and a
// fold is noted instead.
juce::Rectangle<int> NewProjectAudioProcessorEditor::answerHostSize (int width, int height)
{
    const juce::Rectangle<int> given (width, height);

    if (getConstrainer() != &embeddedConstrainer || embeddedConstrainer.allows (width, height))
    {
        // The editor's own request leaves the host's size it answers in place.
        if (! askingHostForSize)
            hostSizeAnswered = {};

        return given;
    }

    const auto allowed = embeddedConstrainer.allowedSizeFor (width, height);

    // A host refuses at once; the same size much later is a new one.
    const auto now = steadySeconds();

    if (given != hostSizeAnswered || now - hostSizeAnsweredTime > 1.0)
    {
        hostSizeAnswered = given;
        hostSizeAnsweredTime = now;
        hostSizeToAsk = allowed;
    }
    else if (hostSizeToAsk.isEmpty() && sidechainPanelOpen && ! optionsWanted && ! aboutWanted
             && height < EditorSizeRules::heightForWidth (width, true))
    {
        // The host keeps a size the open lower panel does not fit into.
        foldForHostSize = true;
    }

    return allowed;
}

// Carries out what answerHostSize noted, a fold taking precedence over a size request.
void NewProjectAudioProcessorEditor::askHostForAllowedSize()
{
    if (foldForHostSize)
    {
        foldForHostSize = false;
        // The noted size belonged to the open panel and no longer applies once it folds.
        hostSizeToAsk = {};

        if (sidechainPanelOpen && ! sidechainAnimating)
            toggleSidechainPanel();

        return;
    }

    // Taken and cleared in one step, because setSize below leads back into resized and each
    // request may be made only once.
    const auto request = std::exchange (hostSizeToAsk, {});

    // Only while the editor still has the host's size: a later size decides for itself.
    if (request.isEmpty() || sidechainAnimating || getLocalBounds() != hostSizeAnswered)
        return;

    // Through the wrapper, the editor's own resize goes to the host as a request.
    const juce::ScopedValueSetter<bool> guard (askingHostForSize, true);
    setSize (request.getWidth(), request.getHeight());
}

// The processor holds the size twice, in its own fields and in its graphics settings; writing both
// here keeps them equal.
void NewProjectAudioProcessorEditor::storeEditorSize (int width, int height)
{
    processorRef.editorWidth = width;
    processorRef.editorHeight = height;
    processorRef.graphicsSettings.editorWidth = width;
    processorRef.graphicsSettings.editorHeight = height;
}

juce::Colour NewProjectAudioProcessorEditor::dimmedAccent() const
{
    // A fade outside 0 up to but not including 1 means full accent; 0 gives the plain grey and 0.5
    // the colour halfway between.
    const auto p = powerFade >= 0.0f && powerFade < 1.0f ? powerFade : 1.0f;
    return juce::Colour (0xff5a5a5a).interpolatedWith (accentColour, p);
}

//==============================================================================
void NewProjectAudioProcessorEditor::resized()
{
    // applyLayout dereferences the options and power buttons without a check, so no layout may run
    // before layoutReady is set or once closing has begun.
    if (closing || ! layoutReady)
        return;

    const auto W = getWidth();
    const auto H = getHeight();
    const auto now = steadySeconds();

    repaint();
    nextFullRepaintTime = now + 0.035;
    fullRepaintsLeft = 2;

    // The editor's own resize keeps the width; only the height moved.
    if (applyingSize && W == appliedWidth)
    {
        placeOverlayPanels (true);
        // The stored height is the one the panel is heading for, not the current animation step:
        // opening at width 940 stores 698 even while the editor is only 500 high.
        storeEditorSize (W, EditorSizeRules::heightForRatio (W, targetHeightRatio()));
        return;
    }

    if (W > 0 && H > 0)
    {
        // A held size is what the editor asked for, so it is stored in place of a transitional
        // size from the host.
        if (getConstrainer() == &embeddedConstrainer && embeddedConstrainer.isHoldingPendingSize())
            storeEditorSize (embeddedConstrainer.pendingWidth, embeddedConstrainer.pendingHeight);
        else if (optionsWanted || aboutWanted || overlayShown != 0 || sidechainAnimating)
            storeEditorSize (W, EditorSizeRules::heightForRatio (W, targetHeightRatio()));
        else
        {
            // The stored size can differ from the current one until the host grants the request.
            const auto stored = answerHostSize (W, H);
            storeEditorSize (stored.getWidth(), stored.getHeight());
        }
    }

    // A host's resize reaches this from its own event loop: nothing may escape it.
    try
    {
        applyLayout();
    }
    catch (...)
    {
    }
}

// Computes one layout from the size and scales, then hands its rectangles to the children. Order
// matters where a later step reads an earlier one: label fonts come before the style button, the
// meter before what stands beside it, and raising to the front follows placement.
void NewProjectAudioProcessorEditor::applyLayout()
{
    const auto W = getWidth();
    const auto H = getHeight();
    const auto w = (float) W;
    layout = EditorLayout::compute (W, H, knobScale, largeKnobScale);
    const auto accent = dimmedAccent();

    // Fonts.
    titleFont = titleFont.withHeight (layout.titleFontHeight).withExtraKerningFactor (0.165f);
    textFont = textFont.withHeight (layout.textFontHeight);
    // Built from textFont after its height is set, so both share the same height.
    labelFont = labelFont.withHeight (textFont.getHeight()).withExtraKerningFactor (0.04f);

    for (auto* label : { &thresholdLabel, &ratioLabel, &attackLabel, &releaseLabel, &kneeLabel, &aheadLabel,
                         &saturationLabel, &sourceLabel, &modeLabel, &channelsLabel, &dryWetLabel, &linkLabel, &gainLabel })
        label->setFont (labelFont);

    for (auto* label : { &intLabel, &extLabel, &rmsLabel, &peakLabel })
        label->setFont (labelFont.withHeight (layout.scaleLabelFontHeight));

    lookAndFeel.setColours (backgroundColour, accent, textColour, textFont);

    // Top bar.
    optionsButton->setBounds (layout.optionsButton);
    powerButton->setBounds (layout.powerButton);

    // Compressor panel.
    channelsLabel.setBounds (layout.channelsLabel);
    stereoSwitch.setColours (accent, backgroundColour, textColour, textFont.withHeight (layout.switchFontHeight));
    midSideSwitch.setColours (accent, backgroundColour, textColour, textFont.withHeight (layout.switchFontHeight));

    thresholdLabel.setBounds (layout.thresholdLabel);
    ratioLabel.setBounds (layout.ratioLabel);
    attackLabel.setBounds (layout.attackLabel);
    releaseLabel.setBounds (layout.releaseLabel);
    kneeLabel.setBounds (layout.kneeLabel);
    aheadLabel.setBounds (layout.aheadLabel);
    saturationLabel.setBounds (layout.saturationLabel);
    dryWetLabel.setBounds (layout.dryWetLabel);
    linkLabel.setBounds (layout.linkLabel);
    gainLabel.setBounds (layout.gainLabel);

    thresholdKnob.setBounds (layout.thresholdKnob);
    ratioKnob.setBounds (layout.ratioKnob);
    attackKnob.setBounds (layout.attackKnob);
    releaseKnob.setBounds (layout.releaseKnob);
    kneeKnob.setBounds (layout.kneeKnob);
    lookaheadKnob.setBounds (layout.lookaheadKnob);
    linkKnob.setBounds (layout.linkKnob);
    saturationKnob.setBounds (layout.saturationKnob);
    dryWetKnob.setBounds (layout.dryWetKnob);
    gainKnob.setBounds (layout.gainKnob);

    // Scale relative to the default width of 940: a width of 1880 gives 2.
    const auto unit = w / 940.0f;

    if (autoGainCaptureButton.scaleOverride != unit)
    {
        autoGainCaptureButton.scaleOverride = unit;
        autoGainCaptureButton.repaint();
    }

    autoGainCaptureButton.setColoursAndFont (accent, backgroundColour, textColour,
                                             labelFont.withHeight (layout.captureFontHeight));
    autoGainCaptureButton.setBoundsWithShadowMargin (layout.autoGainCaptureFace);
    autoToggle.setBounds (layout.autoToggle);

    if (styleButton.scaleOverride != unit)
    {
        styleButton.scaleOverride = unit;
        styleButton.repaint();
    }

    // Reads the font the label loop above has just given kneeLabel.
    styleButton.setColoursAndFont (accent, VelmorColourMath::lightenedRgb (backgroundColour, 0.9661836f),
                                   VelmorColourMath::lightenedRgb (textColour, 0.9090909f), kneeLabel.getFont());
    styleButton.setBoundsWithShadowMargin (layout.styleFace);

    stylePopup.setColoursAndFont (accent, backgroundColour, textColour, labelFont.withHeight (layout.stylePopupFontHeight));
    stylePopup.setBounds (0, 0, W, H);

    // An open popup is placed again from the button's new bounds, with the shadow margin cut from
    // the bottom so that it lines up with the face.
    if (stylePopup.isVisible())
        stylePopup.showAt (styleButton.getBounds().withTrimmedBottom (juce::jmax (styleButton.shadowMargin, 0)), unit);

    // Meter, limit slider and channel switches.
    if (gainReductionMeter != nullptr)
    {
        gainReductionMeter->setBounds (layout.meter);
        // The meter reports areas in its own coordinates; adding its position turns them into the
        // editor's.
        const auto bar = gainReductionMeter->getMeterArea() + layout.meter.getPosition().toFloat();
        layout.placeBesideMeter (bar, gainReductionMeter->getZoomButtonArea().getY() + layout.meter.getY());
        lookAndFeel.grMeterArea = layout.limitBarArea;
        grLimitSlider.setBounds (layout.limitSlider);
        grLimitSlider.repaint();
        // setBounds triggers resized only when the size changes, so this call makes the meter lay
        // itself out on every pass.
        gainReductionMeter->resized();
    }
    else
    {
        // Without a meter, a bar of zero height at the meter's place and the editor's bottom edge
        // stand in, so the switches below still get their bounds.
        layout.placeBesideMeter (layout.meter.toFloat().withHeight (0.0f), H);
    }

    stereoSwitch.setBounds (layout.stereoSwitch);
    midSideSwitch.setBounds (layout.midSideSwitch);

    // Click areas over the painted title and headings.
    aboutArea.setBounds (layout.aboutArea);
    // Passing false raises the area without taking the keyboard focus.
    aboutArea.toFront (false);
    sidechainFoldArea.setBounds (layout.sidechainFoldArea);
    sidechainEqTabArea.setBounds (layout.sidechainEqTab);
    multibandTabArea.setBounds (layout.multibandTab);

    for (auto* area : { &sidechainFoldArea, &sidechainEqTabArea, &multibandTabArea })
        area->toFront (false);

    // Lower panel: the detector column under the attack knob.
    modeLabel.setBounds (layout.modeLabel);
    sourceLabel.setBounds (layout.sourceLabel);
    detectorModeKnob.setBounds (layout.detectorModeKnob);
    sidechainMixKnob.setBounds (layout.sidechainMixKnob);
    rmsLabel.setBounds (layout.rmsLabel);
    peakLabel.setBounds (layout.peakLabel);
    intLabel.setBounds (layout.intLabel);
    extLabel.setBounds (layout.extLabel);

    if (presetSelector != nullptr)
        presetSelector->setBounds (layout.presetSelector);

    if (spectrumAnalyzer != nullptr)
    {
        spectrumAnalyzer->setBounds (layout.spectrumAnalyzer);
        // The font height is kept at 1 or more, even in a tiny layout.
        spectrumAnalyzer->setLabelFontHeight (juce::jmax (layout.scaleLabelFontHeight, 1.0f));
    }

    if (multibandView != nullptr)
        multibandView->setBounds (layout.multibandView);

    placeOverlayPanels (false);

    // Raised a second time because the overlay panels have been placed since.
    aboutArea.toFront (false);
    placeEqDetailPanel();

    if (stylePopup.isVisible())
    {
        // The popup gives way to options or about; otherwise it has to rise above the areas
        // brought forward earlier.
        if (optionsWanted || aboutWanted)
            stylePopup.setVisible (false);
        else
            stylePopup.toFront (false);
    }

    layoutHelp();

    // The notice covers the editor and stays in front.
    presetNotice.setBounds (getLocalBounds());

    if (presetNotice.isVisible())
        presetNotice.toFront (false);

    repaint();
}
