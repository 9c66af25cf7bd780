/*
 * Turns a LevelComparison into one picture: two grids, the curves on top, then legends and a
 * summary line. Both panels share the same time scale and horizontal extent, so a dip in the gain
 * change sits directly below the levels that caused it. Every value passes through Panel::yFor,
 * which keeps curves inside their panel, and drawCurve leaves out windows that its keep test
 * rejects. Drawing order matters, because drawGrid fills the panel area and would cover a curve
 * drawn earlier. The layout is in fixed pixels that depend on the width and height constants, so
 * moving a panel means moving its legend and labels too.
 */
#include "EnvelopePlot.h"

#include "PngFile.h"

#include <cmath>

namespace
{
    const auto background = juce::Colour (0xff15171c);
    const auto panelColour = juce::Colour (0xff1e2129);
    const auto gridColour = juce::Colour (0xff343946);
    const auto textColour = juce::Colour (0xffc9ccd4);
    const auto inputColour = juce::Colour (0xff8d96a8);
    const auto outputColour = juce::Colour (0xffff9f3a);
    const auto changeColour = juce::Colour (0xff4fb3ff);

    // A plot area with its dB range; topDb must be greater than bottomDb, since yFor divides by
    // their difference.
    struct Panel
    {
        juce::Rectangle<float> area;
        double bottomDb, topDb;

        float yFor (double db) const
        {
            // Values outside the range stick to the panel's edge instead of running into the
            // labels. On the level panel (top 78, height 380, -60 to 6 dB), -27 dB is halfway up,
            // so y is 458 - 190 = 268.
            const auto clamped = juce::jlimit (bottomDb, topDb, db);
            return area.getBottom() - (float) ((clamped - bottomDb) / (topDb - bottomDb)) * area.getHeight();
        }
    };

    // Paints the panel's background, then dB lines, time lines and the frame. Labels go outside
    // the area, to its left and below it, so the caller has to leave room there.
    void drawGrid (juce::Graphics& g, const Panel& panel, double stepDb, double seconds, const juce::String& unit)
    {
        g.setColour (panelColour);
        g.fillRect (panel.area);
        g.setFont (14.0f);

        // Starts at the first multiple of stepDb inside the range, so 0 dB gets a line whenever
        // the range contains it. The small tolerance keeps the top line if the additions round
        // slightly upwards.
        for (auto db = std::ceil (panel.bottomDb / stepDb) * stepDb; db <= panel.topDb + 1.0e-9; db += stepDb)
        {
            const auto y = panel.yFor (db);
            g.setColour (std::abs (db) < 1.0e-9 ? gridColour.brighter (0.5f) : gridColour);
            g.drawHorizontalLine ((int) y, panel.area.getX(), panel.area.getRight());
            g.setColour (textColour);
            g.drawText (juce::String ((int) db) + " " + unit, juce::Rectangle<float> (0.0f, y - 9.0f, panel.area.getX() - 8.0f, 18.0f),
                        juce::Justification::centredRight);
        }

        // Coarser steps for longer audio keep the 80 pixel wide labels apart: 30 s gets a line
        // every 5 s, 10 s one every second, 3 s one every 0.25 s.
        const auto step = seconds > 20.0 ? 5.0 : (seconds > 4.0 ? 1.0 : (seconds > 1.0 ? 0.25 : 0.05));

        // With no duration there are no time lines, which also avoids dividing by zero below.
        for (auto t = 0.0; t <= seconds + 1.0e-9 && seconds > 0.0; t += step)
        {
            const auto x = panel.area.getX() + (float) (t / seconds) * panel.area.getWidth();
            g.setColour (gridColour);
            g.drawVerticalLine ((int) x, panel.area.getY(), panel.area.getBottom());
            g.setColour (textColour);
            g.drawText (juce::String (t, step < 1.0 ? 2 : 0) + " s", juce::Rectangle<float> (x - 40.0f, panel.area.getBottom() + 4.0f, 80.0f, 18.0f),
                        juce::Justification::centred);
        }

        g.setColour (gridColour.brighter (0.3f));
        g.drawRect (panel.area, 1.0f);
    }

    /** A line through the windows' values; a gap wherever keep is false. */
    template <typename Value, typename Keep>
    void drawCurve (juce::Graphics& g, const Panel& panel, size_t windows, Value value, Keep keep, juce::Colour colour, float thickness)
    {
        // One path holds all the stretches, and each gap starts a new sub-path, so a single stroke
        // draws the whole curve.
        juce::Path path;
        auto open = false;

        for (size_t w = 0; w < windows; ++w)
        {
            if (! keep (w))
            {
                open = false;
                continue;
            }

            // A value belongs to the middle of its window, hence the half: with 100 windows the
            // first point lies 0.5 % of the width in from the left edge.
            const auto x = panel.area.getX() + ((float) w + 0.5f) / (float) windows * panel.area.getWidth();
            const auto y = panel.yFor (value (w));

            if (open)
                path.lineTo (x, y);
            else
                path.startNewSubPath (x, y);

            open = true;
        }

        g.setColour (colour);
        g.strokePath (path, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // Lays the items out from left to right. x is a copy that moves on by each label's measured
    // width, so the font must be set before measuring; 30 pixels stay free between a label and the
    // next swatch.
    void drawLegend (juce::Graphics& g, float x, float y, const std::initializer_list<std::pair<juce::String, juce::Colour>>& items)
    {
        g.setFont (15.0f);

        for (const auto& [label, colour] : items)
        {
            g.setColour (colour);
            g.fillRoundedRectangle (x, y + 6.0f, 22.0f, 4.0f, 2.0f);
            g.setColour (textColour);
            const auto labelWidth = g.getCurrentFont().getStringWidthFloat (label) + 8.0f;
            g.drawText (label, juce::Rectangle<float> (x + 30.0f, y, labelWidth, 16.0f), juce::Justification::centredLeft);
            x += 60.0f + labelWidth;
        }
    }
}

juce::Image EnvelopePlot::draw (const LevelComparison& levels, const juce::String& title)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (background);

    const auto windows = levels.inputDb.size();
    // For example, 1000 windows of 480 samples at 48000 Hz make 10 s. An unset sample rate gives
    // 0, which drawGrid accepts.
    const auto seconds = levels.sampleRate > 0.0 ? (double) windows * levels.windowLength / levels.sampleRate : 0.0;

    g.setColour (textColour);
    g.setFont (20.0f);
    g.drawText (title, juce::Rectangle<float> (80.0f, 10.0f, (float) width - 160.0f, 28.0f), juce::Justification::centredLeft);

    const Panel levelPanel { { 80.0f, 78.0f, (float) width - 110.0f, 380.0f }, -60.0, 6.0 };
    const Panel changePanel { { 80.0f, 520.0f, (float) width - 110.0f, 190.0f }, -24.0, 12.0 };

    drawGrid (g, levelPanel, 6.0, seconds, "dB");
    drawGrid (g, changePanel, 6.0, seconds, "dB");

    auto always = [] (size_t) { return true; };
    // An output of minus infinity would otherwise be clamped and drawn as a plunge to the panel's
    // floor, so such windows become gaps.
    auto active = [&levels] (size_t w) { return levels.isActive (w) && std::isfinite (levels.outputDb[w]); };

    // Digital silence has no finite level; -200 is far below the panel's range, so the curve runs
    // along the bottom edge without a break.
    drawCurve (g, levelPanel, windows, [&levels] (size_t w) { return std::isfinite (levels.inputDb[w]) ? levels.inputDb[w] : -200.0; },
               always, inputColour, 1.6f);
    drawCurve (g, levelPanel, windows, [&levels] (size_t w) { return std::isfinite (levels.outputDb[w]) ? levels.outputDb[w] : -200.0; },
               always, outputColour, 1.6f);
    drawCurve (g, changePanel, windows, [&levels] (size_t w) { return levels.outputDb[w] - levels.inputDb[w]; },
               active, changeColour, 1.8f);

    drawLegend (g, 80.0f, 50.0f, { { "input level (RMS, 10 ms)", inputColour }, { "output level, latency-aligned", outputColour } });
    drawLegend (g, 80.0f, 492.0f, { { "gain change: output - input (silence below -60 dBFS left out)", changeColour } });

    g.setColour (textColour);
    g.setFont (15.0f);
    g.drawText ("max reduction " + juce::String (levels.maximumReductionDb, 1) + " dB, mean " + juce::String (levels.meanReductionDb, 1)
                    + " dB; crest factor " + juce::String (levels.inputCrestDb, 1) + " dB in, " + juce::String (levels.outputCrestDb, 1) + " dB out",
                juce::Rectangle<float> (80.0f, (float) height - 26.0f, (float) width - 110.0f, 18.0f), juce::Justification::centredLeft);

    return image;
}

void EnvelopePlot::writePng (const LevelComparison& levels, const juce::String& title, const juce::File& file)
{
    writePngFile (draw (levels, title), file, "the plot");
}
