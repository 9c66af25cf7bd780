// The lower panel's fold and tabs, the options and about overlays with their fade, the
// preset notice, the keyboard handling and the small hooks that wire the editor's
// buttons together.

#include "NewProjectAudioProcessorEditor.h"

#include "BandEditScope.h"
#include "EditorSizeRules.h"
#include "ParameterGesture.h"
#include "gui/look/VelmorColourMath.h"
#include "presets/ParameterIds.h"
#include "processor/NewProjectAudioProcessor.h"

namespace
{
    // Time for the whole travel between the closed and open ratios; shorter travels get a
    // proportional share in startSidechainPanelAnimation.
    constexpr double fullFoldSeconds = 0.22;
    constexpr double fadeInSeconds = 0.155;
    constexpr double fadeOutSeconds = 0.12;
}

//==============================================================================
void NewProjectAudioProcessorEditor::installInteractionHooks()
{
    // optionsButton and powerButton are dereferenced below, so both must exist before this runs.
    // The lambdas hold a bare this, so none may fire once the editor is gone.
    autoToggle.onClick = [this] { autoToggleClicked(); };
    autoGainCaptureButton.onClick = [this] { captureAutoGain(); };

    stylePopup.onVisibilityChanged = [this] (bool visible)
    {
        // Keeps the button in step however the popup was closed: by the button, by Escape or by an
        // opening overlay.
        if (styleButton.menuOpen != visible)
            styleButton.setMenuOpen (visible);
    };
    stylePopup.onChoice = [this] (int index) { chooseStyle (index); };
    styleButton.onClick = [this] { toggleStylePopup(); };

    sidechainFoldArea.onClick = [this] { toggleSidechainPanel(); };
    sidechainEqTabArea.onClick = [this] { showSidechainTab (0); };
    multibandTabArea.onClick = [this] { showSidechainTab (1); };

    // The wanted flags decide, not the button's toggle state: a second click closes the panel,
    // while a click for the other panel switches straight to it.
    optionsButton->onClick = [this] { showOverlayPanel (optionsWanted ? 0 : 1); };
    aboutArea.onClick = [this] { showOverlayPanel (aboutWanted ? 0 : 2); };

    powerButton->onClick = [this]
    {
        const auto on = powerButton->getToggleState();
        lastPowerOn = powerFadeTarget = on;
        // Starts from the level reached so far, so a click in the middle of a fade turns round
        // without a jump.
        powerFadeFrom = juce::jlimit (0.0f, 1.0f, powerFade);
        powerFadeStart = 0.0;
        powerFading = true;
        powerButton->repaint();
    };
}

//==============================================================================
void NewProjectAudioProcessorEditor::updateSidechainPanelVisibility()
{
    // An overlay hides the lower panel without clearing sidechainPanelOpen, so the panel can come
    // back when the overlay closes.
    const auto unfolded = sidechainPanelOpen && ! optionsWanted && ! aboutWanted;
    // The children stay visible while the panel moves. This method therefore has to run again when
    // a fold ends, or they would remain visible.
    const auto open = unfolded || sidechainAnimating;
    const auto showEq = open && multibandTab == 0;

    for (juce::Component* c : { (juce::Component*) &detectorModeKnob, (juce::Component*) &sidechainMixKnob,
                                (juce::Component*) &modeLabel, (juce::Component*) &sourceLabel,
                                (juce::Component*) &rmsLabel, (juce::Component*) &peakLabel,
                                (juce::Component*) &intLabel, (juce::Component*) &extLabel })
        c->setVisible (showEq);

    if (spectrumAnalyzer != nullptr)
        spectrumAnalyzer->setVisible (showEq);

    if (multibandView != nullptr)
        multibandView->setVisible (open && multibandTab == 1);

    // Solo and listen end together with the tab that offers them. Testing unfolded rather than
    // open stops them as the fold begins, not when it is over.
    if (! unfolded || multibandTab == 0)
        processorRef.soloBand.store (-1);

    if (! unfolded || multibandTab == 1)
        processorRef.sidechainListen.store (false);
}

void NewProjectAudioProcessorEditor::setSidechainPanelOpen (bool open)
{
    sidechainPanelOpen = open;
    processorRef.sidechainPanelOpen = open;
    // The null undo manager keeps folding out of the undo history.
    processorRef.parameters.state.setProperty ("ui_sidechainPanelOpen", open, nullptr);
}

void NewProjectAudioProcessorEditor::toggleSidechainPanel()
{
    if (optionsWanted || aboutWanted)
        return;

    // The flag has to change before the animation starts, because the animation takes its target
    // from it.
    setSidechainPanelOpen (! sidechainPanelOpen);

    // Folding cancels the analyzer's interaction, which closes the detail panel.
    if (! sidechainPanelOpen && spectrumAnalyzer != nullptr)
        spectrumAnalyzer->cancelInteraction();

    startSidechainPanelAnimation();
}

void NewProjectAudioProcessorEditor::showSidechainTab (int tab)
{
    if (optionsWanted || aboutWanted)
        return;

    // Any non-zero tab counts as 1, which the comparisons with 0 and 1 elsewhere rely on.
    multibandTab = tab != 0 ? 1 : 0;
    processorRef.parameters.state.setProperty ("ui_multibandTab", multibandTab != 0, nullptr);

    if (spectrumAnalyzer != nullptr)
        spectrumAnalyzer->cancelInteraction();

    // An open panel just swaps its children; a closed one is opened on the chosen tab.
    if (sidechainPanelOpen)
    {
        updateSidechainPanelVisibility();
        repaint();
        return;
    }

    setSidechainPanelOpen (true);
    startSidechainPanelAnimation();
}

void NewProjectAudioProcessorEditor::startSidechainPanelAnimation()
{
    const auto overlayWanted = optionsWanted || aboutWanted;
    const auto target = ! sidechainPanelOpen || overlayWanted ? EditorSizeRules::closedRatio : EditorSizeRules::openRatio;
    // Starting from the actual height lets a reversed fold continue from where it is. The jmax
    // avoids a division by zero while the editor has no width.
    const auto from = juce::jlimit (EditorSizeRules::closedRatio, EditorSizeRules::openRatio,
                                    (float) getHeight() / (float) juce::jmax (getWidth(), 1));
    const auto travel = std::abs (target - from);
    const auto fullTravel = EditorSizeRules::openRatio - EditorSizeRules::closedRatio;

    animationFromRatio = from;
    animationToRatio = target;
    // A travel of half a pixel or less is not animated; the height is then applied directly below.
    sidechainAnimating = (float) getWidth() * travel > 0.5f;
    animationStart = steadySeconds();
    // Half the travel takes 0.11 s. A fifth would take 0.044 s and is raised to 0.08 s.
    animationDuration = juce::jlimit (0.08, fullFoldSeconds, (double) (travel / fullTravel) * fullFoldSeconds);

    // Reads sidechainAnimating, so it must follow the assignment above.
    updateSidechainPanelVisibility();

    if (! sidechainAnimating)
        applyHeightRatio (target);

    if (auto* panel = getOverlayPanel (optionsWanted ? 1 : (aboutWanted ? 2 : 0)))
        panel->toFront (false);

    repaint();
}

//==============================================================================
juce::Component* NewProjectAudioProcessorEditor::getOverlayPanel (int which) const noexcept
{
    return which == 1 ? optionsPanelComponent : (which == 2 ? aboutPanelComponent : nullptr);
}

juce::Rectangle<int> NewProjectAudioProcessorEditor::getOverlayBounds() const
{
    const auto w = getWidth();
    // The same 0.048 share as the top bar in EditorLayout::compute, so the two have to change
    // together. At a width of 940 the panel starts at 45 and reaches down to 406 at most.
    const auto top = juce::roundToInt (0.048f * (float) w);
    return { 0, top, w, juce::jmax (juce::jmin (juce::roundToInt (0.432f * (float) w), getHeight()) - top, 1) };
}

void NewProjectAudioProcessorEditor::placeOverlayPanels (bool onlyVisible)
{
    for (const int which : { 1, 2 })
    {
        auto* panel = getOverlayPanel (which);

        if (panel == nullptr || (onlyVisible && ! panel->isVisible()))
            continue;

        panel->setBounds (getOverlayBounds());

        // Raises the wanted panel alone, so one that is fading out is not put on top of it.
        if ((which == 1 && optionsWanted) || (which == 2 && aboutWanted))
            panel->toFront (false);
    }
}

void NewProjectAudioProcessorEditor::showOverlayPanel (int which)
{
    auto* options = getOverlayPanel (1);
    auto* about = getOverlayPanel (2);

    // Leaves before any flag changes, so a missing panel cannot leave the editor folded for an
    // overlay that never appears.
    if (options == nullptr || about == nullptr)
        return;

    stylePopup.setVisible (false);

    // Has to be read before the two flags are overwritten.
    const auto wasWanted = optionsWanted || aboutWanted;
    optionsWanted = which == 1;
    aboutWanted = which == 2;

    if (which != 0)
        processorRef.sidechainListen.store (false);

    const auto heightBefore = getHeight();
    auto folded = false;

    // Switching between the two panels skips the fold, as the first one has already caused it.
    // Closing does not unfold here either: animateOverlayPanel does that once the fade-out is
    // over.
    if (which != 0 && ! wasWanted)
    {
        startSidechainPanelAnimation();
        folded = true;
    }

    // Without a notification the button's onClick is not run, which would call this method again.
    optionsButton->setToggleState (optionsWanted, juce::dontSendNotification);

    if (which != 0)
    {
        auto* panel = getOverlayPanel (which);
        auto* other = getOverlayPanel (which == 1 ? 2 : 1);

        // The outgoing panel stays visible under the new one until the fade ends, but must not
        // take clicks meanwhile.
        if (other->isVisible())
            other->setInterceptsMouseClicks (false, false);

        // A panel that is still fading out is left as it is, so reopening it continues from its
        // present alpha.
        if (! panel->isVisible())
        {
            panel->setBounds (getOverlayBounds());
            panel->setAlpha (0.0f);
            panel->setTransform ({});
            panel->setVisible (true);
        }

        overlayShown = which;
        panel->setInterceptsMouseClicks (true, true);
        panel->toFront (false);

        if (which == 2)
            panel->grabKeyboardFocus();
    }

    // When closing, overlayShown still names the last panel, and that is the one to fade out.
    if (overlayShown == 1 || overlayShown == 2)
    {
        overlayFadeFromAlpha = getOverlayPanel (overlayShown)->getAlpha();
        overlayFadeStart = steadySeconds();

        // Inside a VST3 host the fold's first resize takes a moment to arrive.
        if (folded && getHeight() != heightBefore && processorRef.wrapperType == juce::AudioProcessor::wrapperType_VST3)
            overlayFadeStart += 0.06;

        overlayFading = true;
    }
    else
    {
        overlayFading = false;
    }
}

void NewProjectAudioProcessorEditor::animateOverlayPanel (double now)
{
    if (! overlayFading)
        return;

    auto* panel = getOverlayPanel (overlayShown);

    if (panel == nullptr)
    {
        overlayFading = false;
        return;
    }

    // The direction comes from the current flags, so a request made during a fade takes effect on
    // the next call.
    const auto fadeIn = optionsWanted || aboutWanted;

    // A fade-in starts once the fold has ended.
    if (fadeIn && sidechainAnimating)
    {
        // Moved along with each call during the fold, so that the fade still gets its full length
        // afterwards.
        overlayFadeStart = now;
        return;
    }

    if (now < overlayFadeStart)
        return;

    auto* other = getOverlayPanel (overlayShown == 1 ? 2 : 1);
    const auto p = (float) juce::jlimit (0.0, 1.0, (now - overlayFadeStart) / (fadeIn ? fadeInSeconds : fadeOutSeconds));
    const auto a0 = overlayFadeFromAlpha;

    if (fadeIn)
    {
        // Cubic ease-out, quick at first: from alpha 0, half the time already gives 0.875.
        panel->setAlpha (a0 + (1.0f - a0) * (1.0f - (1.0f - p) * (1.0f - p) * (1.0f - p)));
    }
    else
    {
        // Quadratic, slow at first: from alpha 1, half the time still leaves 0.75.
        panel->setAlpha (a0 - a0 * p * p);

        if (other != nullptr && other->isVisible())
            other->setAlpha (juce::jmin (1.0f - p * p, other->getAlpha()));
    }

    if (p >= 1.0f)
    {
        overlayFading = false;

        // Hides the outgoing panel and undoes the alpha, transform and click blocking of the
        // switch, so it can be shown again later.
        if (other != nullptr && other->isVisible())
        {
            other->setVisible (false);
            other->setAlpha (1.0f);
            other->setTransform ({});
            other->setInterceptsMouseClicks (true, true);
        }

        panel->setTransform ({});

        if (! fadeIn)
        {
            panel->setVisible (false);
            panel->setAlpha (1.0f);
            overlayShown = 0;
            // Both wanted flags are clear by now, so this unfolds the lower panel again if
            // sidechainPanelOpen is still set.
            startSidechainPanelAnimation();
        }
    }

    // Repaints just the top strip, 64 pixels high at a width of 940, instead of the whole editor.
    repaint (0, 0, getWidth(), juce::roundToInt (0.068f * (float) getWidth()));
}

//==============================================================================
void NewProjectAudioProcessorEditor::toggleStylePopup()
{
    if (stylePopup.isVisible())
    {
        stylePopup.setVisible (false);
        return;
    }

    if (optionsWanted || aboutWanted)
        return;

    // A visible detail panel closes: its point is deselected.
    if (eqDetailPanel != nullptr && eqDetailPanel->isVisible() && spectrumAnalyzer != nullptr)
        spectrumAnalyzer->cancelInteraction();

    updateStyleButton();
    stylePopup.setBounds (getLocalBounds());
    // The button's bounds include its shadow, which is cut off so that the popup is placed by the
    // visible face. A negative margin counts as 0.
    const auto anchor = styleButton.getBounds().withTrimmedBottom (juce::jmax (styleButton.shadowMargin, 0));
    stylePopup.showAt (anchor, (float) getWidth() / 940.0f);
    stylePopup.setVisible (true);
    stylePopup.toFront (false);
}

void NewProjectAudioProcessorEditor::chooseStyle (int index)
{
    const auto count = processorRef.getBandCount();
    // Lives until the method returns, so the writes to all selected bands fall within one scope.
    const BandEditScope edit (processorRef.bandEditSequence);

    for (int b = 0; b < count; ++b)
        if ((selectedBandMask & (1u << b)) != 0)
            writePlainValueIfMoved (getParameter (bandParameterId (b, "compressorHarmonics")), (float) juce::jlimit (0, 4, index));

    updateStyleButton();
}

void NewProjectAudioProcessorEditor::setFilterPhase (int phase)
{
    writePlainValueIfMoved (getParameter ("filterPhase"), (float) juce::jlimit (0, 1, phase));
}

void NewProjectAudioProcessorEditor::setRandomness (float percent)
{
    writePlainValueIfMoved (getParameter ("analogRandomness"), juce::jlimit (0.0f, 100.0f, percent));
}

//==============================================================================
PresetNoticeContent NewProjectAudioProcessorEditor::makeNoticeContent (const juce::String& title,
                                                                      const juce::String& message, bool isError) const
{
    PresetNoticeContent c;
    c.title = title;
    c.message = message;
    c.isError = isError;
    c.background = backgroundColour;
    c.text = textColour;
    c.accent = accentColour;
    c.buttonPanel = VelmorColourMath::lightenedRgb (backgroundColour, 0.88495576f);
    c.bodyFont = textFont;
    // Without the medium typeface the title uses the body font; either way its height is that of
    // the body text.
    c.titleFont = mediumTypeface != nullptr ? juce::Font (mediumTypeface).withHeight (textFont.getHeight()) : textFont;
    // The cast picks the overload that takes 0 to 255, so 232 is about 91 % opaque; the float
    // overload expects 0 to 1.
    c.messageText = textColour.withAlpha ((juce::uint8) 232);
    c.messageHighlight = accentColour.withAlpha ((juce::uint8) 71);
    c.messageHighlightedText = textColour;
    return c;
}

void NewProjectAudioProcessorEditor::showNotice (const juce::String& title, const juce::String& message, bool isError)
{
    if (closing)
        return;

    noticeContent = makeNoticeContent (title, message, isError);
    const auto& c = noticeContent;
    auto& notice = presetNotice;

    notice.setBounds (getLocalBounds());
    notice.title = c.title;
    notice.isError = c.isError;
    notice.backgroundColour = c.background;
    notice.textColour = c.text;
    notice.accentColour = c.accent;
    notice.bodyFont = c.bodyFont;
    notice.titleFont = c.titleFont;
    notice.okButton.panelColour = c.buttonPanel;
    notice.okButton.textColour = c.text;
    notice.okButton.accentColour = c.accent;
    notice.okButton.font = c.bodyFont;

    // The colours come before setText, because a TextEditor gives its text colour to text as it is
    // added and does not recolour what it already holds.
    notice.messageText.setColour (juce::TextEditor::textColourId, c.messageText);
    notice.messageText.setColour (juce::TextEditor::highlightColourId, c.messageHighlight);
    notice.messageText.setColour (juce::TextEditor::highlightedTextColourId, c.messageHighlightedText);
    notice.messageText.setText (c.message, false);

    notice.setVisible (true);
    // setBounds does not lay out again when the size is unchanged, so a second notice with other
    // text needs this explicit call.
    notice.resized();
    // Shows a long message from its beginning.
    notice.messageText.moveCaretToTop (false);
    notice.toFront (false);

    // JUCE expects a component to be showing when it grabs the keyboard focus, which is not so
    // while the editor is off screen.
    if (notice.isShowing())
        notice.okButton.grabKeyboardFocus();

    notice.repaint();
}

bool NewProjectAudioProcessorEditor::isNoticeShown() const noexcept
{
    return presetNotice.isVisible();
}

void NewProjectAudioProcessorEditor::hideNotice()
{
    presetNotice.setVisible (false);
}

bool NewProjectAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    const auto plain = ! key.getModifiers().isAnyModifierKeyDown();

    if (isNoticeShown())
    {
        if (plain && (key == juce::KeyPress::escapeKey || key == juce::KeyPress::returnKey))
            hideNotice();

        // While a notice is up, other keys are swallowed too, so none reaches the controls behind
        // it or the host through this handler.
        return true;
    }

    if (! plain || key != juce::KeyPress::escapeKey)
        return false;

    // Each Escape closes one layer, the popup before an overlay, and with neither open it goes to
    // the selected analyzer point.
    if (stylePopup.isVisible())
    {
        stylePopup.setVisible (false);
        return true;
    }

    if (optionsWanted || aboutWanted)
    {
        showOverlayPanel (0);
        return true;
    }

    // False when there was nothing to remove, which leaves the key free for others to handle.
    return spectrumAnalyzer != nullptr && spectrumAnalyzer->removeSelectedPoint();
}
