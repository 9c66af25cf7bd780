/*
 * Runs the per-frame side of the analyzer: samples come in from the processor, become smoothed bin
 * levels, and decide how much of the component is repainted. A frame enters at update() and goes
 * through refresh(), where pullSamples() reads, analyses and smooths, flushPendingDrag() writes
 * waiting edits, and the EQ curve is then tested for change. displayDb is where the smoothing
 * stands and paintedDb what the screen was last asked to show; a repaint depends on their
 * distance, so both are brought level whenever one is requested. The pixel, frequency and gain
 * conversions here also serve the point editing.
 */
#include "FrequencyAnalyzer.h"

#include "FrequencyGeometry.h"
#include "gui/look/InnerPixels.h"
#include "gui/look/ShowingWithin.h"
#include "processor/NewProjectAudioProcessor.h"

#include <cmath>

namespace
{
    // Bounds the work of one frame to 129 * 256 = 33024 samples, so a feed that keeps refilling
    // the FIFO cannot hold the message thread in a read loop.
    constexpr int maximumReadsPerFrame = 129;
    // Also the length of readLeft and readRight. popAnalyzerSamples gets no length from its
    // callers, so the buffers must hold the most that one read can write.
    constexpr int samplesPerRead = 256;

    // Indexed by the eq value constants (eqState, eqType, eqFrequency and so on), so the order
    // must follow theirs; a swapped pair would bind a control to the wrong parameter.
    constexpr const char* bandValueSuffixes[eqValueCount] { "_en", "_type", "_freq", "_q", "_gain", "_order", "_spread", "_parity" };

    juce::String bandParameterIdOf (int band, int value)
    {
        // Band 3 with value index 2 gives "scEq3_freq". Bands count from 1 in the ids and from 0
        // in the tables.
        return "scEq" + juce::String (band) + bandValueSuffixes[value];
    }

    SidechainEqCurve::ValuePointers findValuePointers (juce::AudioProcessorValueTreeState& state)
    {
        SidechainEqCurve::ValuePointers pointers {};

        // An id that the state doesn't know leaves a null pointer in the table, which readValue
        // turns into 0.
        for (int b = 1; b <= 10; ++b)
            for (int k = 0; k < eqValueCount; ++k)
                pointers[(size_t) b - 1][(size_t) k] = state.getRawParameterValue (bandParameterIdOf (b, k));

        return pointers;
    }
}

//==============================================================================
SpectrumAnalyzer::SpectrumAnalyzer (NewProjectAudioProcessor& owner)
    : processor (owner),
      millisecondsNow ([] { return juce::Time::getMillisecondCounterHiRes(); }),
      powerValue (owner.parameters.getRawParameterValue ("power")),
      oversamplingValue (owner.parameters.getRawParameterValue ("oversampling")),
      readLeft ((size_t) samplesPerRead, 0.0f),
      readRight ((size_t) samplesPerRead, 0.0f),
      valuePointers (findValuePointers (owner.parameters)),
      curve (valuePointers)
{
    // A bin is plotted at most once, so numBins entries are enough and rebuilding the list doesn't
    // allocate while frames are running.
    binPoints.reserve ((size_t) SpectrumAnalysis::numBins);
    spectrumLine.reserve ((size_t) SpectrumAnalysis::numBins);
    pointBoxes.reserve (10);

    initGrainTexture (panelGrain, 256, 6012, 0.102f, 0, 1.0f, false);
    initGrainTexture (handleGrain, 256, 4321, 0.86f, 0, 1.0f, false);

    // The second band table: valuePointers serves cheap reads of plain values, while these objects
    // are needed for gestures and writes. Both use the same [band - 1][value] layout.
    for (int b = 1; b <= 10; ++b)
        for (int k = 0; k < eqValueCount; ++k)
            bandParameters[(size_t) b - 1][(size_t) k] = owner.parameters.getParameter (bandParameterIdOf (b, k));

    // Without this the component could not take the focus that mouseDown asks for, and Escape
    // would not reach keyPressed.
    setWantsKeyboardFocus (true);
}

SpectrumAnalyzer::~SpectrumAnalyzer()
{
    // The panel drag still writes its pending offset here, whereas finishGestures drops a pending
    // mouse drag.
    endPointDrag();
    finishGestures();
}

//==============================================================================
void SpectrumAnalyzer::setTypeface (juce::Typeface::Ptr newTypeface)
{
    typeface = std::move (newTypeface);
    repaint();
}

void SpectrumAnalyzer::setColours (juce::Colour newBackground, juce::Colour newAccent, juce::Colour newCurve,
                                   juce::Colour newText, juce::Colour newSecondary, juce::Colour newSpectrum)
{
    background = newBackground;
    accent = newAccent;
    curveColour = newCurve;
    text = newText;
    secondary = newSecondary;
    spectrumColour = newSpectrum;
    repaint();
}

void SpectrumAnalyzer::setAccentColours (juce::Colour newAccent, juce::Colour newCurve)
{
    if (newAccent == accent && newCurve == curveColour)
        return;

    accent = newAccent;
    curveColour = newCurve;
    repaint();
}

void SpectrumAnalyzer::setNumBands (int count)
{
    if (count == numBands)
        return;

    numBands = count;
    repaint();
}

void SpectrumAnalyzer::setDecibelRange (float rangeDb)
{
    // The range must be above zero, because gainToY divides by twice its value.
    if (rangeDb == decibelRange)
        return;

    decibelRange = rangeDb;
    repaint();
}

void SpectrumAnalyzer::setLabelFontHeight (float height)
{
    if (std::abs (height - labelFontHeight) < 0.01f)
        return;

    labelFontHeight = height;
    repaint();
}

//==============================================================================
juce::Rectangle<float> SpectrumAnalyzer::getPlotArea() const
{
    return SpectrumGeometry::plotArea ((float) getWidth(), (float) getHeight());
}

juce::Rectangle<float> SpectrumAnalyzer::getDrawingArea() const
{
    return SpectrumGeometry::drawingArea (getPlotArea());
}

juce::Rectangle<int> SpectrumAnalyzer::getSpectrumRepaintArea() const
{
    return getDrawingArea().getSmallestIntegerContainer().expanded (1).getIntersection (getLocalBounds());
}

juce::Rectangle<int> SpectrumAnalyzer::getOpaqueArea() const
{
    const auto drawing = getDrawingArea();
    // The inset follows the panel's rounding: a plot 1000 pixels wide gives a corner of 4 and an
    // inset of 5. A translucent background answers an empty rectangle, as nothing is then fully
    // covered.
    const auto corner = juce::jlimit (1.5f, 6.0f, 0.004f * getPlotArea().getWidth());
    return background.isOpaque() ? innerPixels (drawing.reduced (corner + 1.0f)) : juce::Rectangle<int>();
}

float SpectrumAnalyzer::frequencyToUnclampedX (float frequency) const
{
    return SpectrumGeometry::frequencyToX (frequency, getPlotArea());
}

float SpectrumAnalyzer::frequencyToX (float frequency) const
{
    const auto plot = getPlotArea();
    const auto w = (float) getWidth();
    // For a width of 1000 this is 20 + 0.55 + 3 = 23.55 pixels, so a point at the lowest frequency
    // is drawn 23.55 pixels inside the plot's left side.
    const auto margin = 0.02f * w + 0.5f * juce::jmax (0.0011f * w, 0.85f) + 3.0f;

    // A plot narrower than two margins would hand jlimit a lower limit above the upper one; every
    // point then sits at the centre instead.
    if (plot.getRight() - margin > plot.getX() + margin)
        return juce::jlimit (plot.getX() + margin, plot.getRight() - margin, frequencyToUnclampedX (frequency));

    return plot.getCentreX();
}

float SpectrumAnalyzer::gainToY (float gainDb) const
{
    const auto d = getDrawingArea();
    const auto R = decibelRange;
    // With R = 24, 0 dB lands halfway up the drawing area, +24 dB on its top edge and -24 dB on
    // its bottom edge.
    return d.getBottom() - (gainDb + R) * d.getHeight() / (2.0f * R);
}

float SpectrumAnalyzer::yToGain (float y) const
{
    const auto d = getDrawingArea();
    const auto R = decibelRange;

    // An area without height would divide by zero below. The negated test also catches a height
    // that is not a number.
    if (! (d.getHeight() > 0.0f))
        return 0.0f;

    // The inverse of gainToY: with a height of 200 and R = 24, a y 100 pixels above the bottom
    // gives 100 * 48 / 200 - 24 = 0 dB.
    return juce::jlimit (-R, R, (y - d.getBottom()) * -2.0f * R / d.getHeight() - R);
}

//==============================================================================
double SpectrumAnalyzer::secondsNow() const
{
    return millisecondsNow() * 0.001;
}

void SpectrumAnalyzer::update (double frameTime, const juce::Component* shownAncestor)
{
    if (isVisible() && isShowingWithin (*this, shownAncestor))
        refresh (frameTime);
}

void SpectrumAnalyzer::refresh (double frameTime)
{
    const auto newSamples = pullSamples (frameTime, getPlotArea(), getDrawingArea());
    auto needRepaint = false;

    // Comes before the stale test below, so values that a drag writes now can repaint the curve in
    // this same frame.
    flushPendingDrag();

    // The two buttons show the sidechain EQ's state and the audition.
    const auto eqEnabled = processor.isSidechainEqEnabled();
    const auto listen = processor.sidechainListen.load();

    if (eqEnabled != lastEqEnabled || listen != lastListen)
        needRepaint = true;

    lastEqEnabled = eqEnabled;
    lastListen = listen;

    // Without a sample rate (a processor not prepared yet) or room for it, no curve is
    // built, so the curve stays stale and nothing of it can change on screen.
    const auto rate = processor.getSampleRate();

    // Comparing the current values, rather than waiting for a notice from the editing code, also
    // catches changes made elsewhere, such as host automation.
    if (rate > 0.0 && (int) getPlotArea().getWidth() > 2
        && curve.isStale (curve.readValues(), rate, getOversamplingIndex()))
        needRepaint = true;

    if (needRepaint || newSamples)
    {
        // A moved spectrum has been taken as painted by pullSamples already.
        if (! newSamples)
            analysis.paintedDb = analysis.displayDb;

        if (needRepaint)
            repaint();
        else
            repaintMovedSpectrum();
    }
}

float SpectrumAnalyzer::spectrumLinePad (juce::Rectangle<float> plot)
{
    // Half the stroke, its antialiased edge and the rounding of a scaled picture.
    return 0.5f * spectrumStrokeWidth (plot) + 2.0f;
}

void SpectrumAnalyzer::repaintMovedSpectrum()
{
    // The spectrum is clipped to the drawing area, and within it only the rows near the
    // line that is left and the line that replaces it change: the fill under the line
    // depends on the row alone.
    const auto plot = getPlotArea();
    const auto drawing = getDrawingArea();
    const auto limits = getSpectrumRepaintArea();
    const auto pad = spectrumLinePad (plot);

    buildSpectrumLine (plot, drawing);

    // Strips kept for another area say nothing about the new one, so a resize starts them afresh
    // and repaints the whole spectrum once.
    if (lineStrips.getArea() != drawing || lineStrips.getLimits() != limits)
    {
        lineStrips.reset (drawing, limits, spectrumRepaintColumns);
        repaint (limits);
    }
    else
    {
        // lineStrips still holds the line of the previous repaint; adding the new one makes the
        // strips cover both the rows to erase and the rows to draw.
        lineStrips.addLine (spectrumLine, pad);

        // A point's grain is a resampled picture: its rows are repainted whole, or their
        // pixels would be sampled from another start and come out a level or two off.
        pointBoxes.clear();

        for (int b = 1; b <= juce::jmin (numBands, 10); ++b)
            if (isPointShown (b))
                pointBoxes.push_back (pointInk (pointPosition (b)).getSmallestIntegerContainer().expanded (1));

        for (const auto& strip : lineStrips.getRectangles (maximumSpectrumRepaints, spectrumRepaintMergePixels, pointBoxes))
            repaint (strip);

        lineStrips.clear();
    }

    // After the clear, the strips hold this line alone, as the one that the next repaint has to
    // erase.
    lineStrips.addLine (spectrumLine, pad);
}

void SpectrumAnalyzer::drainFifo()
{
    // The samples are thrown away. Unlike the intake in pullSamples, a short read doesn't end this
    // loop, only an empty one or the cap.
    for (int i = 0; i < maximumReadsPerFrame; ++i)
        if (processor.popAnalyzerSamples (readLeft.data(), nullptr) < 1)
            break;
}

bool SpectrumAnalyzer::pullSamples (double frameTime, juce::Rectangle<float> plot, juce::Rectangle<float> drawing)
{
    const auto t = std::isfinite (frameTime) && frameTime > 0.0 ? frameTime : secondsNow();
    const auto fs = (float) processor.getSampleRate();

    // Power: a change starts the spectrum afresh; switched off, the FIFO is emptied once.
    const auto on = powerValue == nullptr || powerValue->load (std::memory_order_relaxed) > 0.5f;

    if (on != powerOn)
    {
        powerOn = on;
        analysis.clearSignal();
        hasNewData = false;
        lastAnalysisTime = 0.0;
        lastDataTime = 0.0;

        if (! on)
            drainFifo();
    }

    // Frame delta.
    auto dt = 1.0 / 60.0;

    if (lastFrameTime > 0.0 && t > lastFrameTime)
    {
        const auto d = t - lastFrameTime;
        // The step is kept within 1 to 100 ms, so after a stall of 2 s the smoothing advances by
        // 0.1 s instead of jumping. The first frame, or a clock that didn't advance, counts as
        // 1/60 s.
        dt = d < 0.001 ? 0.001 : std::min (d, 0.1);
    }

    lastFrameTime = t;

    if (powerOn)
    {
        // Intake: at most 129 reads of 256 samples; a short read means the FIFO is empty.
        for (int i = 0; i < maximumReadsPerFrame; ++i)
        {
            const auto n = processor.popAnalyzerSamples (readLeft.data(), readRight.data());

            if (n < 1)
                break;

            lastDataTime = t;
            analysis.append (readLeft.data(), readRight.data(), n);
            hasNewData = true;

            if (n < samplesPerRead)
                break;
        }

        // At most 30 analyses a second, whatever the frame rate.
        if (lastAnalysisTime <= 0.0 || t - lastAnalysisTime >= 1.0 / 30.0)
        {
            // Set even when there is nothing to analyse, so the slots keep their pace. Samples
            // that arrive without a sample rate leave hasNewData set and are analysed once a rate
            // is known.
            lastAnalysisTime = t;

            if (hasNewData && fs > 0.0f)
            {
                analyzeSpectrum (fs);
                hasNewData = false;
            }
        }

        // Silence: without samples for more than 0.15 s the spectrum falls to the floor.
        if (lastDataTime > 0.0 && t - lastDataTime > 0.15)
        {
            analysis.clearSignal();
            hasNewData = false;
            // Zero means that no samples are awaited, so the clearing happens once per silence and
            // is armed again by the next read.
            lastDataTime = 0.0;
        }
    }

    // Runs with the power off as well, so the display keeps moving towards the cleared signal.
    analysis.advanceDisplay (dt);
    computeBinPositions (plot);

    // Repaint when a plotted bin moved the line by 0.15 pixel or reached the floor.
    const auto threshold = 15.000001f / juce::jmax (0.9f * drawing.getHeight(), 1.0f);
    auto changed = false;

    if (binPoints.empty())
    {
        changed = powerOn && hasNewData;
    }
    else
    {
        for (const auto& point : binPoints)
        {
            const auto shown = analysis.displayDb[(size_t) point.first];
            const auto painted = analysis.paintedDb[(size_t) point.first];

            // The comparison is with the painted level, not the previous frame's, so slow moves
            // add up until they count. The floor test catches the last small step, which could
            // otherwise stay below the threshold and leave the line slightly too high.
            if (std::abs (shown - painted) >= threshold || (shown == SpectrumAnalysis::floorDb && painted != SpectrumAnalysis::floorDb))
            {
                changed = true;
                break;
            }
        }
    }

    if (changed)
        analysis.paintedDb = analysis.displayDb;

    return changed;
}

void SpectrumAnalyzer::analyzeSpectrum (float sampleRate)
{
    analysis.analyze (sampleRate);
}

void SpectrumAnalyzer::computeBinPositions (juce::Rectangle<float> plot)
{
    const auto fs = processor.getSampleRate();

    // binPointsRate starts at -1, which no processor reports, so the first call builds the list.
    if (plot == binPointsArea && fs == binPointsRate)
        return;

    binPointsArea = plot;
    binPointsRate = fs;
    binPoints.clear();

    if (! (plot.getWidth() > 0.0f && plot.getHeight() > 0.0f && fs > 0.0))
        return;

    const auto last = SpectrumAnalysis::numBins - 1;

    for (int e = 0; e <= last; ++e)
    {
        const auto f = fs * 0.5 * (double) e / (double) last;
        const auto x = SpectrumGeometry::frequencyToX (f, plot);

        // The first and last bins are taken whatever their distance, so the line spans the whole
        // range; between them, bins closer than 1.25 pixels to the last one taken are skipped.
        if (binPoints.empty() || e == last || x >= binPoints.back().second + 1.25f)
            binPoints.emplace_back (e, x);
    }
}

//==============================================================================
int SpectrumAnalyzer::getOversamplingIndex() const
{
    if (oversamplingValue != nullptr)
        return juce::jlimit (0, 3, (int) oversamplingValue->load (std::memory_order_relaxed));

    return 3;
}

juce::RangedAudioParameter* SpectrumAnalyzer::findParameter (int band, int value) const
{
    // Null stands for a band or value out of range and for a parameter that doesn't exist, so
    // callers check the result before use.
    if (band < 1 || band > 10 || value < 0 || value >= eqValueCount)
        return nullptr;

    return bandParameters[(size_t) band - 1][(size_t) value];
}

float SpectrumAnalyzer::readValue (int band, int value) const
{
    // The 0 returned here looks like a real value of 0; code that must tell them apart asks
    // findParameter first.
    if (band < 1 || band > 10 || value < 0 || value >= eqValueCount)
        return 0.0f;

    const auto* pointer = valuePointers[(size_t) band - 1][(size_t) value];
    return pointer != nullptr ? pointer->load (std::memory_order_relaxed) : 0.0f;
}

void SpectrumAnalyzer::visibilityChanged()
{
    // The audition's button disappears with the component, so the audition must not outlast it.
    if (! isVisible())
        processor.sidechainListen.store (false);
}
