// The multiband view's state: construction and teardown, colours and modes, the
// per-frame copy of the layout and the band selection.

#include "VelmorMultibandView.h"

#include "processor/NewProjectAudioProcessor.h"

namespace
{
    // The sequence number is odd while a layout edit is open and even otherwise.
    bool isLayoutEditOpen (const NewProjectAudioProcessor& p) { return (p.bandLayoutSequence.load() & 1) != 0; }

    bool sameRange (BandRange a, BandRange b) noexcept { return a.low == b.low && a.high == b.high; }
}

//==============================================================================
VelmorMultibandView::VelmorMultibandView (NewProjectAudioProcessor& owner, SpectrumAnalyzer& analyzerToAlignWith)
    : processor (owner), analyzer (analyzerToAlignWith)
{
    initGrainTexture (grain, 256, 6012, 0.102f, 0, 1.0f, false);

    valueEditor.setMultiLine (false);
    valueEditor.setJustification (juce::Justification::centred);
    valueEditor.setIndents (2, 1);
    // The editor takes ownership of the filter. The letters admit a typed unit such as "2.5 kHz".
    valueEditor.setInputFilter (new juce::TextEditor::LengthAndCharacterRestriction (20, "0123456789., kKhHzZ"), true);
    valueEditor.onReturnKey = [this] { closeFrequencyEditor (true); };
    valueEditor.onEscapeKey = [this] { closeFrequencyEditor (false); };
    // Losing the focus commits a typed edge frequency but discards a typed detector value.
    valueEditor.onFocusLost = [this] { closeFrequencyEditor (detectorEditBand < 0); };
    applyColours();
    addChildComponent (valueEditor);

    update();
}

VelmorMultibandView::~VelmorMultibandView()
{
    // The hooks go first: closing the field can cost it the focus, and onFocusLost would then ask
    // for a commit during teardown.
    valueEditor.onReturnKey = nullptr;
    valueEditor.onEscapeKey = nullptr;
    valueEditor.onFocusLost = nullptr;

    closeDetectorEditor (false);
    closeFrequencyEditor (false);
    endDetectorDrag (false);
    // The solo band lives in the processor and would outlast the view.
    processor.soloBand.store (-1);
    endBandEdgeDrag (false);

    // The listener is a member of this view, so the desktop must forget it before it is destroyed.
    if (outsideClickRegistered)
        juce::Desktop::getInstance().removeGlobalMouseListener (&outsideClick);

    releaseGrainTexture (grain);
    panelCache = {};
}

//==============================================================================
void VelmorMultibandView::applyColours()
{
    valueEditor.setColour (juce::TextEditor::backgroundColourId, backgroundColour.darker (0.65f));
    valueEditor.setColour (juce::TextEditor::textColourId, textColour.brighter (0.12f));
    valueEditor.setColour (juce::TextEditor::highlightColourId, juce::Colours::transparentBlack);
    valueEditor.setColour (juce::TextEditor::highlightedTextColourId, textColour.brighter (0.15f));
    valueEditor.setColour (juce::TextEditor::outlineColourId, accentColour.withAlpha (0.65f));
    valueEditor.setColour (juce::TextEditor::focusedOutlineColourId, accentColour);
    // Setting the text colour affects only text inserted later; this also recolours what is
    // already in the field.
    valueEditor.applyColourToAllText (textColour.brighter (0.12f), true);
}

void VelmorMultibandView::setHelpMode (bool on)
{
    if (helpMode == on)
        return;

    helpMode = on;
    repaint();
}

void VelmorMultibandView::setMode (int mode)
{
    mode = juce::jlimit (0, 2, mode);

    if (mode == valueDisplayMode)
        return;

    valueDisplayMode = mode;

    // Mode 2 never shows the detector range, so a drag or typed value on it is abandoned without
    // writing.
    if (mode == 2)
    {
        endDetectorDrag (false);
        closeDetectorEditor (false);
    }

    repaint();
}

bool VelmorMultibandView::isInteracting() const noexcept
{
    return isDraggingBandEdge() || detectorDragBand >= 0 || editEdge >= 0 || detectorEditBand >= 0;
}

//==============================================================================
void VelmorMultibandView::update()
{
    // Keeps the previous complete copy for another frame, so a half-written layout is never shown.
    if (isLayoutEditOpen (processor))
        return;

    const auto n = processor.getBandCount();

    // Edge numbers depend on the band count. After a band was added or removed, the open editor
    // could write to another edge, so its text is dropped; the two checks below do the same for
    // the detector.
    if (editEdge >= 0 && n != editBandCount)
        closeFrequencyEditor (false);

    if (detectorEditBand >= 0 && n != detectorEditBandCount)
        closeDetectorEditor (false);

    if (detectorDragBand >= 0 && n != detectorDragBandCount)
        endDetectorDrag (false);

    const auto ranges = processor.getBandRanges (n);
    // selectedBand may still name a removed band until the end of this method, so the detector is
    // read through a limited index.
    const auto shownBand = juce::jlimit (0, n - 1, selectedBand);
    const auto detector = processor.getBandDetectorRange (shownBand);
    const auto* overrideValue = processor.detectorOverrideValues[(size_t) shownBand];
    const auto overrideOn = overrideValue != nullptr && overrideValue->load() > 0.5f;

    if (! sameRange (detector, detectorRange) || overrideOn != detectorOverride)
    {
        detectorRange = detector;
        detectorOverride = overrideOn;

        if (detectorEditBand >= 0)
            positionDetectorEditor();

        repaint();
    }

    const auto enabled = processor.getEnabledBandMask();
    const auto solo = processor.soloBand.load();
    auto rangesChanged = false;

    for (size_t b = 0; b < ranges.size(); ++b)
        rangesChanged = rangesChanged || ! sameRange (ranges[b], bandRanges[b]);

    if (rangesChanged || n != bandCount || enabled != lastEnabledMask || solo != lastSoloBand)
    {
        bandRanges = ranges;
        bandCount = n;
        lastEnabledMask = enabled;
        lastSoloBand = solo;

        if (editEdge >= 0)
        {
            // The text was opened for one edge or for a linked pair. If that link has changed, the
            // value would go to a different set of edges; if not, the field just follows its
            // label.
            if (linkedEdgeOf (editEdge) == editLinkedEdge)
                positionFrequencyEditor();
            else
                closeFrequencyEditor (false);
        }

        repaint();
    }

    // Goes through selectBand so that the owner hears of it: with 3 bands left, a selected band 4
    // becomes band 2.
    if (selectedBand >= n)
        selectBand (n - 1);

    anchorBand = juce::jlimit (0, n - 1, anchorBand);
    // For 3 bands the mask is limited to 7, bits 0 to 2. The selection is never left empty: if no
    // bit remains, the selected band is put back.
    selectionMask &= (1u << n) - 1u;

    if (selectionMask == 0)
        selectionMask = 1u << selectedBand;
}

//==============================================================================
void VelmorMultibandView::cancelDetectorWork()
{
    endDetectorDrag (false);
    closeDetectorEditor (false);
}

void VelmorMultibandView::setSelectedBands (unsigned int mask, int band)
{
    // Asks the processor and not bandCount, which is only as recent as the last update().
    const auto count = processor.getBandCount();
    const auto b = juce::jlimit (0, count - 1, band);

    if (b != selectedBand)
        cancelDetectorWork();

    mask &= (1u << count) - 1u;

    // Binding the same selection again leaves the anchor where it was.
    if (mask != selectionMask || b != selectedBand)
        anchorBand = b;

    // With 3 bands a mask of 24 has no valid bit left and falls back to band b alone.
    selectionMask = mask != 0 ? mask : 1u << b;
    selectedBand = b;
    repaint();
}

void VelmorMultibandView::selectBand (int band)
{
    const auto count = processor.getBandCount();
    const auto b = juce::jlimit (0, count - 1, band);

    if (b != selectedBand)
        cancelDetectorWork();

    selectedBand = anchorBand = b;
    selectionMask = 1u << b;
    repaint();

    // Fired last, and also when the band was already selected, so a handler sees the finished
    // selection.
    if (onBandSelected)
        onBandSelected (b);
}

bool VelmorMultibandView::isBandSelected (int band) const noexcept
{
    // The range test comes before the shift, which is undefined for a negative band.
    return band >= 0 && band < 5 && (selectionMask & (1u << band)) != 0;
}

//==============================================================================
void VelmorMultibandView::visibilityChanged()
{
    if (isVisible())
    {
        // Catches up at once instead of showing the old layout until the next frame.
        update();
        return;
    }

    // Hiding abandons unfinished edits as the destructor does, and clears the solo so that it does
    // not stay on while its button is out of sight.
    endDetectorDrag (false);
    closeDetectorEditor (false);
    closeFrequencyEditor (false);
    processor.soloBand.store (-1);
    endBandEdgeDrag (false);
}

void VelmorMultibandView::resized()
{
    // One text field serves both kinds of value, so at most one position applies; an open edge
    // editor takes precedence.
    if (editEdge >= 0)
        positionFrequencyEditor();
    else if (detectorEditBand >= 0)
        positionDetectorEditor();
}
