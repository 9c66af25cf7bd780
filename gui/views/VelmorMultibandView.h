#pragma once

#include "dsp/dynamics/BandLayout.h"
#include "gui/look/DisplayPanel.h"
#include "gui/look/GrainTexture.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

class NewProjectAudioProcessor;
class SpectrumAnalyzer;

/** The editor's multiband tab: the processor's band layout (one to five compression
    bands, each a range [low, high] on a logarithmic 20 Hz .. 20 kHz axis) drawn over the
    live spectrum of the detector signal, and edited with the mouse.

    Every band shows a tinted column, a bar and its name at the top, power, remove and solo
    buttons, a grip and a frequency label on each edge (two edges that meet form a linked
    crossover and are drawn once); the selected band shows its detector range as a track
    with two value labels near the bottom. A "+" marks where a band can be added.

    The view keeps no parameter state of its own: update() copies the layout from the
    processor every frame, and every edit goes back through the processor's band-layout
    operations. While an edge or a band is dragged, the dragged edges are staged in the
    processor's pending band ranges (the audio follows at once); the band-range
    parameters are written at the release, one host gesture per moved edge, inside one
    BandLayoutEditScope.

    Sizes scale with the editor width W (the parent's width) in units of W / 900; the
    plot is aligned vertically with the spectrum analyzer's plot (both in the same
    parent). Edges are numbered 2b (low edge of band b) and 2b + 1 (high edge of band b).

    Message thread only; takes no lock. The processor's values are read through its raw
    parameter pointers.
*/
class VelmorMultibandView : public juce::Component
{
public:
    /** analyzer: the editor's spectrum analyzer, whose plot the view's plot is aligned
        with (both in the same parent) and whose spectrum the view draws. */
    VelmorMultibandView (NewProjectAudioProcessor& processor, SpectrumAnalyzer& analyzer);
    ~VelmorMultibandView() override;

    //==============================================================================
    /** Fired when the view selects a single band itself. */
    std::function<void (int band)> onBandSelected;

    /** Fired when Ctrl-click or Shift-click changes a multi-band selection. */
    std::function<void (unsigned int mask, int band)> onBandSelectionChanged;

    /** The editor's panel background, accent, text and secondary-text colours, and its
        text typeface (may be null); the editor writes them, then calls applyColours(). */
    juce::Colour backgroundColour { 0xff1e1f22 }, accentColour { 0xffd4a73b },
                 textColour { 0xffcec9b3 }, secondaryTextColour { 0xff474a4b };
    juce::Typeface::Ptr typeface;

    /** Colours of the inline value editor from the four colours. */
    void applyColours();

    /** The editor's help mode: the view shows hints of what a double-click would do. */
    void setHelpMode (bool on);

    /** The knob value display mode: 0 detector range on hover, 1 always, 2 never. */
    void setMode (int mode);

    /** Copies the band layout from the processor; repaints only when it changed. Does
        nothing while a band-layout edit is open. Called every frame. */
    void update();

    /** The selection that the editor has bound. Fires no hook. */
    void setSelectedBands (unsigned int mask, int band);

    /** Selects one band and fires onBandSelected. */
    void selectBand (int band);

    /** True while an edge or a whole band is being dragged (the frame loop then skips
        update(): the view follows its own drag). */
    bool isDraggingBandEdge() const noexcept { return dragEdge >= 0 || dragBand >= 0; }

    /** True while an edge, band or detector-range drag runs or a value is being typed. */
    bool isInteracting() const noexcept;

    int getSelectedBand() const noexcept { return selectedBand; }
    unsigned int getSelectionMask() const noexcept { return selectionMask; }
    int getBandCount() const noexcept { return bandCount; }
    const BandRanges& getShownBandRanges() const noexcept { return bandRanges; }

    //==============================================================================
    // Geometry (view coordinates).

    /** The plot: x = round (0.031 V), width V - 2x, vertically aligned with the
        analyzer's plot (0.08 .. 0.92 of its height, less 0.0245 of its width). */
    juce::Rectangle<float> getPlotBounds() const;

    float frequencyToX (float hz) const;
    float xToFrequency (float x) const;

    /** The edge's frequency (low value for an even edge, high for an odd one). */
    float edgeValue (int edge) const;

    /** The partner edge of a linked crossover (equal values), else -1. */
    int linkedEdgeOf (int edge) const;

    /** The partner edge across the crossover, linked or not; -1 when there is none. */
    int neighbourEdgeOf (int edge) const;

    juce::Rectangle<float> bandButtonBounds (int band, int slot) const;
    juce::Rectangle<float> edgeGripBounds (int edge) const;
    juce::Rectangle<float> linkedGripBounds (int edge) const;
    juce::Rectangle<float> edgeLabelBounds (int edge, float widthUnits, float heightUnits) const;

    juce::Rectangle<float> detectorGripBounds (int end, BandRange range) const;
    juce::Rectangle<float> detectorLabelBounds (int end, BandRange range) const;
    juce::Rectangle<float> detectorTrackBounds (BandRange range) const;

    /** The detector range drawn for the selected band: the dragged one while a drag of it
        has moved, else the processor's. */
    BandRange getShownDetectorRange() const;

    //==============================================================================
    // Hit tests (view coordinates); also used by the editor's help.
    bool isOverDetectorRange (juce::Point<float> p) const;
    bool isInDetectorHoverZone (juce::Point<float> p) const;
    int detectorLabelAt (juce::Point<float> p, BandRange range) const;
    bool addButtonAt (juce::Point<float> p) const;
    int removeButtonAt (juce::Point<float> p) const;
    int powerButtonAt (juce::Point<float> p) const;
    int soloButtonAt (juce::Point<float> p) const;
    int edgeValueAt (juce::Point<float> p) const;
    int edgeGripAt (juce::Point<float> p) const;
    int bandAtX (float x) const;
    int gapAtX (float x) const;
    bool canAddBandAt (float x) const;
    bool hasAdjacentGap (int band) const;

    //==============================================================================
    // Edits (also entered from the mouse handlers).

    /** Ends an edge or band drag; writes the staged edges only with commit. */
    void endBandEdgeDrag (bool commit);

    /** Adds a band at hz from the message loop: splits the band there, or fills the gap. */
    void queueAddAtFrequency (float hz);
    void requestRemoveBand (int band);

    /** Moves an unlinked edge outward onto its neighbour (or 20 Hz / the top). */
    void joinOrExtendEdge (int edge);

    /** Pulls the linked crossover above lowerBand apart by 8 units each way. */
    void unlinkCrossover (int lowerBand);

    /** The menu of a linked grip: "Unlink band edges". */
    juce::PopupMenu makeLinkedEdgeMenu (int edge) const;
    void showLinkedEdgeMenu (int edge);

    /** Closes a typed crossover frequency (or a typed detector value), writing only with
        commit and a text that parses. */
    void closeFrequencyEditor (bool commit);
    void closeDetectorEditor (bool commit);

    /** Ends a detector-range drag; writes only with commit when the range moved. */
    void endDetectorDrag (bool commit);

    /** Opens the inline editor on an edge's value label. */
    void openFrequencyEditor (int edge);

    /** Opens the inline editor on the selected band's detector value (0 low, 1 high). */
    void openDetectorEditor (int band, int end);

    /** "2.5k", "2,5 kHz", "2500hz", "2500" -> 2500; false for anything else (empty, no
        digit, two points, a unit alone, zero, above 1e9). */
    static bool parseFrequencyText (const juce::String& text, float& hz);

    /** "200 Hz" below 1 kHz (whole hertz), "2.00 kHz" from 1 kHz (two decimals). */
    static juce::String formatFrequency (float hz);

    juce::TextEditor& getValueEditor() noexcept { return valueEditor; }

    //==============================================================================
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void visibilityChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    friend struct MultibandViewTestAccess;

    /** Parts of a detector range that a drag moves. */
    enum class DetectorPart
    {
        none,
        lowEnd,
        highEnd,
        wholeRange,
        newRange
    };

    /** The edits of one drag step: (edge, Hz) in the order they were pushed. */
    struct EditList
    {
        static constexpr int capacity = 10;
        std::array<std::pair<int, float>, capacity> edits {};
        int size = 0;
        bool overflowed = false;

        void push (int edge, float hz) noexcept
        {
            if (size < capacity)
                edits[(size_t) size++] = { edge, hz };
            else
                overflowed = true;
        }
    };

    /** Closes the global listener's detector value when the press lands outside the view. */
    struct DetectorOutsideClick : public juce::MouseListener
    {
        explicit DetectorOutsideClick (VelmorMultibandView& v) : view (v) {}
        void mouseDown (const juce::MouseEvent& event) override;
        VelmorMultibandView& view;
    };

    // Scales.
    float editorWidth() const;
    float unit() const { return editorWidth() / 900.0f; }
    float strokeUnit() const;
    float rowHeight() const;
    float detectorUnit() const;
    float edgePosition (float hz) const;
    int soloSlot() const noexcept { return bandCount == 1 ? 1 : 2; }
    int buttonAt (juce::Point<float> p, int slot) const;
    bool isBandSelected (int band) const noexcept;
    float maxCrossover() const;
    juce::Font viewFont (float height) const;

    // Spectrum (the analyzer's).
    juce::Rectangle<float> getAnalyzerBounds() const;
    void paintSpectrum (juce::Graphics& g, juce::Rectangle<float> plot);

    // Editing (VelmorMultibandViewEditing.cpp).
    void handleMouseDown (const juce::MouseEvent& event);
    void dragEdgeStep (const juce::MouseEvent& event);
    void dragBandStep (const juce::MouseEvent& event);
    void dragBandEdge (const EditList& list, const juce::MouseEvent& event);
    void runQueuedAdd (float hz);
    void writeEdgeValue (int edge, float hz);
    void pushCrossover (EditList& list, int lowerBand, float hz) const;

    // Typed values and detector range (VelmorMultibandViewTypedValues.cpp).
    void positionFrequencyEditor();
    void positionDetectorEditor();
    void showValueEditor (const juce::String& text);
    void handleDetectorPress (const juce::MouseEvent& event);
    void dragDetectorStep (const juce::MouseEvent& event);
    void cancelDetectorWork();

    // Painting (VelmorMultibandViewPainting.cpp).
    void paintBandStrip (juce::Graphics& g, juce::Rectangle<float> plot);
    void paintBandButtons (juce::Graphics& g, int band, bool enabled);
    void paintEdges (juce::Graphics& g, juce::Rectangle<float> plot);
    void paintHelpHints (juce::Graphics& g, juce::Rectangle<float> plot);
    void paintDetectorRange (juce::Graphics& g, juce::Rectangle<float> plot);
    void paintAddMarker (juce::Graphics& g, juce::Rectangle<float> plot);
    bool isPointerIn (juce::Rectangle<float> area) const;

    //==============================================================================
    NewProjectAudioProcessor& processor;

    juce::TextEditor valueEditor;
    DetectorOutsideClick outsideClick { *this };
    bool outsideClickRegistered = false;
    int editEdge = -1, editLinkedEdge = -1, editBandCount = 0;

    GrainTexture grain;
    PanelCache panelCache;

    SpectrumAnalyzer& analyzer;

    BandRanges bandRanges {};
    BandRange detectorRange {};
    BandRange detectorDragRange {}, detectorDragStartRange {};
    bool detectorOverride = false;
    bool detectorDragMoved = false;
    bool helpMode = false;
    int valueDisplayMode = 0;
    int detectorDragBand = -1, detectorDragBandCount = 0;
    DetectorPart detectorDragPart = DetectorPart::none;
    int detectorEditBand = -1, detectorEditEnd = -1, detectorEditBandCount = 0;
    float detectorDragStartFrequency = 20.0f, detectorDragStartX = 0.0f, detectorDragGrabOffset = 0.0f;
    int bandCount = 1;
    int selectedBand = 0;
    int anchorBand = 0;
    int dragEdge = -1, dragPartnerEdge = -1;
    bool dragAltHeld = false;
    bool pendingStaged = false;
    unsigned int pendingEdgeMask = 0;     ///< bit per staged edge of the current drag
    unsigned int selectionMask = 1;
    int lastEnabledMask = 31;
    int lastSoloBand = -1;
    int dragBand = -1;
    BandRange dragBandStartRange {};
    int dragBandLowPartner = -1, dragBandHighPartner = -1;
    int dragBandCount = 0;
    float dragBandStartX = 0.0f;
    bool clickArmed = false;
    juce::Point<float> mousePosition { -1.0f, -1.0f };
    float dragGrabOffset = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmorMultibandView)
};
