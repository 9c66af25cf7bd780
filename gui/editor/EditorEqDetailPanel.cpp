// The sidechain-EQ detail panel that the analyzer's point selection opens beside the point:
// its construction and hooks, its place, its blurred backdrop and the presses that close it.

#include "EqDetailPanelPlacement.h"
#include "NewProjectAudioProcessorEditor.h"

#include "dsp/dynamics/SidechainEqOrder.h"
#include "processor/NewProjectAudioProcessor.h"

namespace
{
    /** How often the backdrop is renewed while the panel moves, and while it stands. */
    constexpr double movingBackdropMs = 160.0;
    constexpr double standingBackdropMs = 1000.0;

    // A null pressed component counts as outside, so callers need no check of their own.
    bool isOnOrInside (const juce::Component& c, const juce::Component* pressed)
    {
        return pressed != nullptr && (pressed == &c || c.isParentOf (pressed));
    }
}

//==============================================================================
void NewProjectAudioProcessorEditor::buildEqDetailPanel()
{
    eqDetailPanel = std::make_unique<SidechainEqDetailPanel> (processorRef.parameters);
    auto& panel = *eqDetailPanel;
    panel.setTypeface (getBodyTypeface());
    panel.surfaceColour = backgroundColour;
    panel.textColour = textColour;
    panel.detailLook.surfaceColour = backgroundColour;
    colourEqDetailPanel (accentColour);

    // The panel drags, removes and re-places the analyzer's selected point.
    panel.onRemovePoint = [this]
    {
        // The hooks look the analyzer up at call time, so the panel may outlive it.
        if (spectrumAnalyzer != nullptr)
            spectrumAnalyzer->removeSelectedPoint();
    };
    panel.onEscapeKey = panel.onRemovePoint;
    panel.onLayoutChanged = [this]
    {
        // Runs the whole placement again, because a changed layout can need other bounds; a hidden
        // panel or a missing point is left alone.
        juce::Point<float> position;

        if (spectrumAnalyzer != nullptr && eqDetailPanel->isVisible()
            && spectrumAnalyzer->getSelectedPointPosition (position))
            showEqDetailPanel (spectrumAnalyzer->getSelectedBand(), position);
    };
    panel.onPointDragStart = [this] (int band)
    {
        // Without an analyzer this reports false, telling the panel that no drag began.
        return spectrumAnalyzer != nullptr && spectrumAnalyzer->beginPointDrag (band);
    };
    panel.onPointDrag = [this] (juce::Point<int> offset)
    {
        if (spectrumAnalyzer != nullptr)
            spectrumAnalyzer->dragPointBy (offset);
    };
    panel.onPointDragEnd = [this]
    {
        if (spectrumAnalyzer != nullptr)
            spectrumAnalyzer->endPointDrag();
    };

    // Added hidden; showEqDetailPanel brings it up once a point is selected.
    addChildComponent (panel);
}

void NewProjectAudioProcessorEditor::releaseEqDetailPanel()
{
    if (eqDetailPanel == nullptr)
        return;

    // A point drag through the panel ends through its hook while the hook is still there.
    eqDetailPanel->endPointDrag();

    // Cleared before the panel is hidden and destroyed below, so neither step can call back into
    // the editor.
    for (auto* hook : { &eqDetailPanel->onRemovePoint, &eqDetailPanel->onEscapeKey, &eqDetailPanel->onLayoutChanged,
                        &eqDetailPanel->onPointDragEnd })
        *hook = nullptr;

    eqDetailPanel->onPointDragStart = nullptr;
    eqDetailPanel->onPointDrag = nullptr;

    // The panel's hooks are gone by now, so the analyzer is told directly that no drag goes on.
    if (spectrumAnalyzer != nullptr)
        spectrumAnalyzer->endPointDrag();

    eqDetailPanel->showBand (-1);
    eqDetailPanel.reset();
}

void NewProjectAudioProcessorEditor::colourEqDetailPanel (juce::Colour accent)
{
    // An unchanged accent costs no restyling. The colour is held by the panel, its look and its
    // switches, and all three must change together.
    if (eqDetailPanel == nullptr || eqDetailPanel->accentColour == accent)
        return;

    auto& panel = *eqDetailPanel;
    panel.accentColour = accent;
    panel.detailLook.accentColour = accent;
    panel.setSwitchColours (accent, accent, textColour);
    panel.updateStyling();
    panel.repaint();
}

//==============================================================================
void NewProjectAudioProcessorEditor::showEqDetailPanel (int band, juce::Point<float> anchor)
{
    if (eqDetailPanel == nullptr)
        return;

    // Bands count from 1 here, so 0 or less means no selection. A closed sidechain panel or a
    // missing analyzer hides the detail panel too.
    if (band <= 0 || ! sidechainPanelOpen || spectrumAnalyzer == nullptr)
    {
        eqDetailPanel->showBand (-1);
        return;
    }

    // The panel follows the mouse itself while it drags the point.
    if (eqDetailPanel->isPointDragActive())
        return;

    EqDetailPanelPlacement placement;
    placement.editorWidth = getWidth();
    placement.editorHeight = getHeight();
    placement.analyzerBounds = spectrumAnalyzer->getBounds();
    placement.anchor = anchor;
    // The type is stored as a float and rounded to a whole index; band 3 reads "scEq3_type".
    placement.harmonicPeak = juce::roundToInt (getParameterValue ("scEq" + juce::String (band) + "_type", 0.0f))
                             == sidechainEqHarmonicPeak;

    const auto bounds = placement.compute();

    // The throttled pass comes through here repeatedly, so unchanged bounds are not set again.
    if (eqDetailPanel->getBounds() != bounds)
        eqDetailPanel->setBounds (bounds);

    // Raising the panel and hiding the help happen only for a new band or a hidden panel; a panel
    // that merely follows its point skips both.
    if (band != eqDetailPanel->getBand() || ! eqDetailPanel->isVisible())
    {
        eqDetailPanel->showBand (band);
        eqDetailPanel->toFront (false);
        hideHelpPopup();
    }
}

// Called from each throttled pass, so the panel keeps up with a point that moves without a mouse
// drag on the analyzer.
void NewProjectAudioProcessorEditor::anchorEqDetailPanel()
{
    if (spectrumAnalyzer == nullptr || eqDetailPanel == nullptr || ! eqDetailPanel->isVisible())
        return;

    // A mouse drag of the point on the analyzer places the panel through the analyzer's hook.
    const auto pressed = spectrumAnalyzer->getPressedBand();

    // Both values must agree: pressing a band other than the selected one does not hold the panel
    // back.
    if (pressed > 0 && pressed == spectrumAnalyzer->getSelectedBand())
        return;

    juce::Point<float> position;

    if (spectrumAnalyzer->getSelectedPointPosition (position))
        showEqDetailPanel (spectrumAnalyzer->getSelectedBand(), position);
}

void NewProjectAudioProcessorEditor::placeEqDetailPanel()
{
    if (eqDetailPanel == nullptr || ! eqDetailPanel->isVisible() || spectrumAnalyzer == nullptr)
        return;

    // The panel is closed through the analyzer, so that the point is deselected as well and the
    // two stay in step.
    if (! sidechainPanelOpen)
    {
        spectrumAnalyzer->cancelInteraction();
        return;
    }

    juce::Point<float> position;

    if (spectrumAnalyzer->getSelectedPointPosition (position))
        showEqDetailPanel (spectrumAnalyzer->getSelectedBand(), position);

    // The panel is not raised while the options or about overlay is wanted, as it would cover
    // them.
    if (! optionsWanted && ! aboutWanted)
        eqDetailPanel->toFrontWithMenus();
}

//==============================================================================
void NewProjectAudioProcessorEditor::layoutEqDetailPanel()
{
    if (eqDetailPanel == nullptr || ! eqDetailPanel->isVisible() || eqDetailPanel->getWidth() <= 0
        || eqDetailPanel->getHeight() <= 0)
        return;

    const auto panelBounds = eqDetailPanel->getBounds();
    const auto now = steadySeconds() * 1000.0;
    const auto moved = panelBounds != lastBackdropBounds;

    // A time of 0 means no backdrop yet, so the first one is made at once. A moved panel waits at
    // 100 ms and renews at 200 ms. The stored bounds stay untouched on this return, so the move
    // still counts on the next pass.
    if (lastBackdropTime > 0.0 && now - lastBackdropTime < (moved ? movingBackdropMs : standingBackdropMs))
        return;

    lastBackdropTime = now;
    lastBackdropBounds = panelBounds;

    // 18 for an editor 950 wide, and never under 12. The blur below leaves a border of 5 backdrop
    // pixels, or 10 editor pixels, which therefore falls outside the panel except where the
    // editor's edge cuts the region.
    const auto margin = juce::jmax (juce::roundToInt ((float) getWidth() * 18.0f / 950.0f), 12);
    const auto region = panelBounds.expanded (margin).getIntersection (getLocalBounds());

    if (region.isEmpty())
        return;

    // What lies behind the panel at half resolution: the editor's own paint, then the
    // children below the panel that reach into the region.
    juce::Image backdrop (juce::Image::ARGB, juce::jmax (juce::roundToInt ((float) region.getWidth() / 2.0f), 1),
                          juce::jmax (juce::roundToInt ((float) region.getHeight() / 2.0f), 1), true,
                          juce::SoftwareImageType());
    {
        juce::Graphics g (backdrop);
        // Moves the region's corner to the origin and then halves, so a region of 400 by 300 fills
        // a picture of 200 by 150.
        g.addTransform (juce::AffineTransform::translation ((float) -region.getX(), (float) -region.getY()).scaled (0.5f));
        {
            // Keeps the clip and whatever state paint leaves behind away from the children drawn
            // next.
            juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (region);
            paint (g);
        }

        const auto panelIndex = getIndexOfChildComponent (eqDetailPanel.get());

        // Children are ordered back to front, so indices below the panel's are what lies behind
        // it. The panel itself is left out, or it would show up in its own backdrop.
        for (int i = 0; i < panelIndex; ++i)
        {
            auto* child = getChildComponent (i);
            const auto area = child->getBounds().getIntersection (region);

            if (! child->isVisible() || area.isEmpty())
                continue;

            // The area is shifted into the child's own coordinates and taken at the backdrop's
            // scale; drawing it stretched absorbs the rounding of odd sizes.
            const auto snapshot = child->createComponentSnapshot (area - child->getPosition(), true, 0.5f);
            g.drawImage (snapshot, area.toFloat(), juce::RectanglePlacement::stretchToFit);
        }
    }

    // A 9 by 9 kernel reaches 4 pixels each way, so the 5 pixel border keeps it inside the
    // picture. The smallest size let through, 15, still leaves 5 to blur; smaller backdrops stay
    // sharp.
    if (backdrop.getWidth() > 14 && backdrop.getHeight() > 14)
    {
        juce::ImageConvolutionKernel blur (9);
        blur.createGaussianBlur (3.2f);
        blur.applyToImage (backdrop, backdrop, { 5, 5, backdrop.getWidth() - 10, backdrop.getHeight() - 10 });
    }

    // The offset is relative to the panel, such as -18, -18 with the full margin, and the size is
    // in editor pixels, twice the picture's.
    eqDetailPanel->setBackdrop (backdrop, region.getPosition() - panelBounds.getPosition(),
                                { region.getWidth(), region.getHeight() });
}

//==============================================================================
void NewProjectAudioProcessorEditor::mouseDown (const juce::MouseEvent& e)
{
    if (eqDetailPanel == nullptr || ! eqDetailPanel->isVisible() || spectrumAnalyzer == nullptr)
        return;

    // The component that was really hit, also when the event reaches the editor as a listener on a
    // child.
    const auto* pressed = e.originalComponent;

    // Tested before the analyzer, so that a press on an open list never counts as a press
    // elsewhere and closes it.
    if (isOnOrInside (eqDetailPanel->getTypeMenu(), pressed) || isOnOrInside (eqDetailPanel->getParityMenu(), pressed))
        return;

    // A press on the analyzer picks or moves a point there; the lists close.
    if (isOnOrInside (*spectrumAnalyzer, pressed))
    {
        eqDetailPanel->setTypeMenuOpen (false);
        eqDetailPanel->setParityMenuOpen (false);
        return;
    }

    if (isOnOrInside (*eqDetailPanel, pressed))
        return;

    // Anywhere else: the point is deselected, and the analyzer's selection closes the panel.
    spectrumAnalyzer->cancelInteraction();
}
