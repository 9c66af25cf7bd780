#pragma once

#include "SidechainEqCurve.h"
#include "FrequencyAnalysis.h"
#include "FrequencyRepaintStrips.h"
#include "gui/look/DisplayPanel.h"
#include "gui/look/GradientPathFill.h"
#include "gui/look/GrainTexture.h"
#include "gui/look/KeptCoverage.h"
#include "gui/look/KeptStroke.h"
#include "gui/look/RoundJoinedStroke.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <utility>
#include <vector>

class NewProjectAudioProcessor;

/** The sidechain-EQ tab of the editor: a live spectrum of the detector signal (the
    sidechain source mix after the sidechain EQ, as the processor hands it to its analyzer
    FIFO; never the plug-in's output) with the summed sidechain-EQ curve, one point per EQ
    band to select, drag, scroll, reset and remove, a power button for the whole sidechain
    EQ and a button that auditions the equalised sidechain.

    The editor drives it once per display frame through update(); while the multiband view
    is shown instead, the editor calls pullSamples() with that view's plot and the view
    draws the spectrum with drawSpectrum(). Reading the FIFO re-arms the processor's feed
    for a quarter second, so an analyzer that stops reading costs the audio thread nothing
    shortly after.

    Every parameter change goes through the processor's parameters inside host gestures:
    a point drag holds the "freq" and "gain" gestures from press to release and writes at
    most every 8 ms (and at the latest on the next frame), only moves above 1e-4 of the
    normalised range. The destructor closes every gesture still open.

    Message thread only; the component takes no lock (the FIFO's try-lock flag is the
    processor's and is never waited on).
*/
class SpectrumAnalyzer : public juce::Component
{
public:
    explicit SpectrumAnalyzer (NewProjectAudioProcessor& processor);
    ~SpectrumAnalyzer() override;

    //==============================================================================
    // Frame loop.

    /** The per-frame entry while the analyzer is showing: reads the FIFO, advances the
        spectrum, writes a pending point drag and repaints what changed. frameTime in
        seconds (a non-positive or non-finite time reads the high-resolution clock). */
    void update (double frameTime, const juce::Component* shownAncestor = nullptr);

    /** Drains the FIFO, analyses when due (at most every 1/30 s), advances the display
        smoothing and answers whether the spectrum moved by 0.15 pixel or more on the
        drawing rectangle, with the bins placed on the plot rectangle's axis. */
    bool pullSamples (double frameTime, juce::Rectangle<float> plot, juce::Rectangle<float> drawing);

    /** Draws the displayed spectrum: bins on plot's frequency axis, levels on area's height
        (0 dB at 90 % of it, the floor at its bottom). */
    void drawSpectrum (juce::Graphics& g, juce::Rectangle<float> plot, juce::Rectangle<float> area);

    /** The bins that are plotted on plot's axis and their x (at least 1.25 pixels apart);
        rebuilt only when plot or the sample rate changed. */
    void computeBinPositions (juce::Rectangle<float> plot);

    //==============================================================================
    // Look (the editor sets it; every setter repaints when something changed).
    void setTypeface (juce::Typeface::Ptr typeface);
    void setColours (juce::Colour background, juce::Colour accent, juce::Colour curve, juce::Colour text,
                     juce::Colour secondary, juce::Colour spectrum);
    void setAccentColours (juce::Colour accent, juce::Colour curve);
    void setNumBands (int count);
    void setDecibelRange (float rangeDb);

    /** The frequency labels' height in pixels; taken when it moved by 0.01 or more. */
    void setLabelFontHeight (float height);

    //==============================================================================
    // Geometry in local coordinates.
    juce::Rectangle<float> getPlotArea() const;
    juce::Rectangle<float> getDrawingArea() const;

    /** Whole pixels that the spectrum alone can change: the drawing area it is clipped to.
        New samples repaint only some of this: a few strips around the line that was
        painted and the line that replaces it. */
    juce::Rectangle<int> getSpectrumRepaintArea() const;

    /** Whole pixels that paint covers with opaque pixels whatever lies behind: the display
        panel inside its rounded corners. */
    juce::Rectangle<int> getOpaqueArea() const;

    /** x of a frequency on the plot's axis (20 Hz .. 20 kHz, clamped). */
    float frequencyToUnclampedX (float frequency) const;

    /** x of a point's centre: frequencyToUnclampedX kept a point's radius and ring away
        from the plot's sides. */
    float frequencyToX (float frequency) const;

    /** y of a point with this gain on the -R .. +R scale of the drawing area. */
    float gainToY (float gainDb) const;

    /** The gain at y, limited to -R .. +R. */
    float yToGain (float y) const;

    //==============================================================================
    // EQ points.

    /** Called with (band 1..10 or -1, the point's centre in local coordinates) whenever a
        selection is made, and during and at the end of a drag with the point's new place. */
    std::function<void (int band, juce::Point<float> anchor)> onPointSelected;

    /** Selects a band (1..10, -1 for none); a changed selection ends a panel drag. Calls
        onPointSelected in every case. */
    void selectBand (int band, juce::Point<float> anchor);

    int getSelectedBand() const noexcept { return selectedBand; }
    int getPressedBand() const noexcept { return pressedBand; }

    /** The selected band's point in local coordinates; false without a selection. */
    bool getSelectedPointPosition (juce::Point<float>& position) const;

    /** Switches the selected band Off (one gesture) and deselects it; false without one. */
    bool removeSelectedPoint();

    /** Ends every drag and deselects the point. */
    void cancelInteraction();

    /** A drag of the selected band's point driven from outside (the detail panel): starts
        when band is the selected band and no other drag runs; opens the "freq" gesture
        (and "gain", except for High Pass and Low Pass) until endPointDrag. */
    bool beginPointDrag (int band);

    /** The panel's mouse offset in pixels from where its drag began; writes at most every
        8 ms, keeping the rest pending. */
    void dragPointBy (juce::Point<int> offset);

    /** Writes what is pending and closes the panel drag's gestures. */
    void endPointDrag();

    /** Writes a pending mouse drag of a point (every frame). */
    void flushPendingDrag();

    /** Closes the gestures of a mouse drag of a point; a value not yet written is dropped. */
    void finishGestures();

    //==============================================================================
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void visibilityChanged() override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;

private:
    friend struct SpectrumAnalyzerTestAccess;

    using Values = SidechainEqCurve::Values;

    // Intake and analysis.
    /** update() without the showing check. */
    void refresh (double frameTime);
    void repaintMovedSpectrum();
    double secondsNow() const;
    void analyzeSpectrum (float sampleRate);
    void drainFifo();

    // Painting.
    static float spectrumStrokeWidth (juce::Rectangle<float> plot);
    static float spectrumLinePad (juce::Rectangle<float> plot);
    void buildSpectrumLine (juce::Rectangle<float> plot, juce::Rectangle<float> area);
    void drawOwnSpectrum (juce::Graphics& g, juce::Rectangle<float> plot, juce::Rectangle<float> area);

    /** The line's points first .. end - 1 with the fill under them, clipped to area's whole
        pixels and to columns when it is not empty. */
    void drawSpectrumLine (juce::Graphics& g, juce::Rectangle<float> plot, juce::Rectangle<float> area,
                           size_t first, size_t end, juce::Rectangle<int> columns);
    void computeEqCurve (juce::Graphics& g, juce::Rectangle<float> plot);
    void drawGrid (juce::Graphics& g, juce::Rectangle<float> plot);
    void drawPoints (juce::Graphics& g, juce::Rectangle<float> plot, bool eqOff);
    bool isPointShown (int band) const;
    juce::Rectangle<float> pointInk (juce::Point<float> centre) const;
    void drawButtons (juce::Graphics& g, juce::Rectangle<float> plot);
    float parentWidth() const;
    juce::Rectangle<float> powerButtonArea() const;
    juce::Rectangle<float> listenButtonArea() const;
    int getOversamplingIndex() const;

    // Points and parameters.
    juce::RangedAudioParameter* findParameter (int band, int value) const;
    float readValue (int band, int value) const;
    bool isPassType (int band) const;
    juce::Point<float> pointPosition (int band) const;
    int findPointAt (juce::Point<float> position) const;
    void applyPendingPointDrag();
    void resetPoint (int band);
    void createPointAt (juce::Point<float> position);

    //==============================================================================
    NewProjectAudioProcessor& processor;
    std::function<double()> millisecondsNow;     ///< high-resolution clock (tests replace it)

    const std::atomic<float>* powerValue = nullptr;          ///< "power"; null reads as on
    const std::atomic<float>* oversamplingValue = nullptr;   ///< "oversampling"; null reads as 3

    // Spectrum.
    SpectrumAnalysis analysis;
    std::vector<float> readLeft, readRight;     ///< destination of one FIFO read
    std::vector<std::pair<int, float>> binPoints;
    juce::Rectangle<float> binPointsArea;
    double binPointsRate = -1.0;
    bool powerOn = true;
    bool hasNewData = false;
    double lastAnalysisTime = 0.0, lastDataTime = 0.0, lastFrameTime = 0.0;
    bool lastEqEnabled = true, lastListen = false;
    juce::Path spectrumFillPath;
    GradientPathFill spectrumFill;        ///< the fill under the line, with its colour table kept
    RoundJoinedStroke spectrumStroke;     ///< the moving line's outline, built again for every strip
    std::vector<juce::Point<float>> spectrumLine;     ///< the line's points, last built
    SpectrumRepaintStrips lineStrips;                 ///< rows of the lines painted since the last frame's repaint
    std::vector<juce::Rectangle<int>> pointBoxes;     ///< the shown EQ points' pixels

    static constexpr int spectrumRepaintColumns = 48;
    static constexpr int maximumSpectrumRepaints = 16;
    static constexpr int spectrumRepaintMergePixels = 1024;

    // Look.
    juce::Colour background { 0xff1e1f22 }, accent { 0xffd4a73b }, curveColour { 0xff846824 },
                 text { 0xffcec9b3 }, secondary { 0xff474a4b }, spectrumColour { 0xff292b2b };
    juce::Typeface::Ptr typeface;
    float labelFontHeight = 16.0f;
    int numBands = 10;
    float decibelRange = 24.0f;
    GrainTexture panelGrain, handleGrain;
    PanelCache panelCache;

    // EQ curve.
    SidechainEqCurve::ValuePointers valuePointers {};
    std::array<std::array<juce::RangedAudioParameter*, eqValueCount>, 10> bandParameters {};
    SidechainEqCurve curve;
    KeptStroke curveStroke, selectedCurveStroke;     ///< the curves' outlines and pixels, made when they change
    KeptCoverage selectedFill;                       ///< the selected band's fill, scanned when it changes

    // Point editing.
    int selectedBand = -1;
    int pressedBand = -1;
    float handleOffsetX = 0.0f;
    float pendingFrequency = 1000.0f;
    float pendingGain = 0.0f;
    bool dragPending = false;
    double lastDragFlushMs = 0.0;
    bool frequencyGestureOpen = false, gainGestureOpen = false;
    int gestureBand = -1;     ///< the band whose "freq" and "gain" gestures are open

    int panelDragBand = -1;
    juce::Point<float> panelDragStart;
    float panelHandleOffsetX = 0.0f;
    bool panelGainEnabled = false;
    juce::RangedAudioParameter* panelFrequencyParameter = nullptr;
    juce::RangedAudioParameter* panelGainParameter = nullptr;
    bool panelFrequencyGestureOpen = false, panelGainGestureOpen = false;
    juce::Point<int> panelDragOffset;
    bool panelDragPending = false;
    double lastPanelFlushMs = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumAnalyzer)
};
