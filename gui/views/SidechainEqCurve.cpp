/*
 * Turns the bands' parameter values into paths in stages: a frequency grid, each band's magnitudes
 * on that grid, their product as a decibel curve, then the selected band's curve and fill.
 * update() runs the stages in this order because each reads what the earlier ones stored, and
 * skips those whose inputs are unchanged. It reads the parameters once, so all stages of an update
 * work from the same values. The cached settings and values decide what is stale next time.
 */
#include "SidechainEqCurve.h"

#include "FrequencyGeometry.h"
#include "dsp/dynamics/SidechainEqBandRecord.h"
#include "dsp/dynamics/SidechainEqOrder.h"

#include <algorithm>
#include <cmath>

namespace
{
    /** Offsets around a harmonic peak, in sixths of its bandwidth, where the grid gets points. */
    constexpr double harmonicOffsets[] { -8.0, -4.0, -2.0, -1.5, -1.0, -0.75, -0.5, -0.25, -0.125, 0.0,
                                         0.125, 0.25, 0.5, 0.75, 1.0, 1.5, 2.0, 4.0, 8.0 };

    int asInt (float value) noexcept { return (int) value; }
}

// The atomics behind the pointers are read again at each readValues() and must outlive this
// object. No filter is prepared here: preparedRates starts at 0, so a band's first buildResponse()
// does it.
SidechainEqCurve::SidechainEqCurve (const ValuePointers& valuePointers)
    : bandFilters (10), pointers (valuePointers)
{
}

SidechainEqCurve::Values SidechainEqCurve::readValues() const
{
    Values values {};

    // Each load is atomic by itself, but the set is not: an edit under way can show up half done,
    // and the next update picks up the rest.
    for (size_t b = 0; b < 10; ++b)
        for (size_t k = 0; k < (size_t) eqValueCount; ++k)
            values[b][k] = pointers[b][k] != nullptr ? pointers[b][k]->load (std::memory_order_relaxed) : 0.0f;

    return values;
}

double SidechainEqCurve::harmonicStep (int quality) noexcept
{
    constexpr double steps[4] { 0.05, 0.01, 0.001, 0.0 };
    return steps[juce::jlimit (0, 3, quality)];
}

bool SidechainEqCurve::isHarmonic (const Values& values, int band, int numBands) const noexcept
{
    const auto& v = values[(size_t) band];
    return takesPart (band, numBands) && asInt (v[eqState]) < sidechainEqOff && asInt (v[eqType]) == sidechainEqHarmonicPeak;
}

// Order, spread and parity may be missing, the other five may not. Any state below sidechainEqOff
// gets a response, while the summed curve takes sidechainEqOn alone.
bool SidechainEqCurve::hasResponse (const Values& values, int band, int numBands) const noexcept
{
    const auto& p = pointers[(size_t) band];

    return takesPart (band, numBands)
        && p[eqState] != nullptr && p[eqType] != nullptr && p[eqFrequency] != nullptr && p[eqQ] != nullptr && p[eqGain] != nullptr
        && asInt (values[(size_t) band][eqState]) < sidechainEqOff;
}

bool SidechainEqCurve::isStale (const Values& values, double sampleRate, int quality) const
{
    return ! cacheValid || sampleRate != cachedRate || quality != cachedQuality || values != cachedValues;
}

//==============================================================================
bool SidechainEqCurve::update (const Settings& s)
{
    // Written as a negated comparison so that a NaN rate is refused too. More than two points also
    // keep the grid's divisor above zero.
    if (s.pointsPerRow <= 2 || ! (s.sampleRate > 0.0))
        return false;

    const auto values = readValues();

    auto anyHarmonic = false, harmonicChanged = false;

    for (int b = 0; b < 10; ++b)
    {
        const auto harmonic = isHarmonic (values, b, s.numBands);
        anyHarmonic = anyHarmonic || harmonic;

        if (harmonic != isHarmonic (cachedValues, b, s.numBands))
            harmonicChanged = true;
        else if (harmonic)
            for (const auto k : { eqFrequency, eqQ, eqGain, eqOrder, eqSpread, eqParity })
                if (values[(size_t) b][(size_t) k] != cachedValues[(size_t) b][(size_t) k])
                    harmonicChanged = true;
    }

    // The quality counts even without a harmonic peak, because a stale grid also makes every
    // responding band be designed again, and the design takes the quality's step. The drawing area
    // is left out: moving it changes the paths only.
    const auto gridStale = frequencyGrid.empty() || s.pointsPerRow != cachedPointsPerRow || s.sampleRate != cachedRate
                        || anyHarmonic != cachedAnyHarmonic || s.quality != cachedQuality
                        || (anyHarmonic && (harmonicChanged || s.numBands != cachedBands));

    const auto responsesStale = ! cacheValid || s.drawing != cachedDrawing || s.decibelRange != cachedRange
                             || s.numBands != cachedBands || gridStale || values != cachedValues;

    if (! responsesStale && s.selectedBand == selectedPathsBand)
        return true;

    if (responsesStale)
    {
        if (gridStale)
            buildGrid (values, s, anyHarmonic);

        for (int b = 0; b < 10; ++b)
        {
            auto& response = bandResponses[(size_t) b];

            // The size test catches a band that a larger numBands lets back in: its values are
            // unchanged, but its response was cleared.
            if (! hasResponse (values, b, s.numBands))
                response.clear();
            else if (gridStale || response.size() != frequencyGrid.size() || values[(size_t) b] != cachedValues[(size_t) b])
                buildResponse (values, b, s);
        }

        buildCurvePath (values, s);

        // Stored after the loop above, which still needs the old values to tell which bands
        // changed.
        cachedDrawing = s.drawing;
        cachedRate = s.sampleRate;
        cachedQuality = s.quality;
        cachedRange = s.decibelRange;
        cachedBands = s.numBands;
        cachedValues = values;
        cacheValid = true;
    }

    buildSelectedPaths (s);
    return true;
}

//==============================================================================
void SidechainEqCurve::buildGrid (const Values& values, const Settings& s, bool anyHarmonic)
{
    const auto fs = s.sampleRate;
    // With harmonic peaks each of the n - 1 intervals is split into four: 800 points become 3197.
    // The spacing is logarithmic, so 3 points would lie at 20, about 632.5 and 20000 Hz.
    const auto count = anyHarmonic ? 4 * s.pointsPerRow - 3 : s.pointsPerRow;

    frequencyGrid.clear();

    for (int i = 0; i < count; ++i)
        frequencyGrid.push_back (20.0 * std::pow (1000.0, (double) i / (double) (count - 1)));

    if (anyHarmonic)
    {
        const auto step = harmonicStep (s.quality);

        for (int b = 0; b < 10; ++b)
        {
            if (! isHarmonic (values, b, s.numBands))
                continue;

            const auto& v = values[(size_t) b];
            const auto fundamental = juce::jlimit (10.0, 0.49 * fs, (double) v[eqFrequency]);
            const auto q = juce::jlimit (0.1, 18.0, (double) v[eqQ]);
            const auto parity = juce::jlimit (0, 2, asInt (v[eqParity]));
            const auto maxPeaks = std::isfinite (v[eqOrder]) ? (int) std::lround (juce::jlimit (1.0, 64.0, (double) v[eqOrder])) : 2;
            const auto peaks = harmonicPeakCount (fs, fundamental, v[eqGain], maxPeaks, v[eqSpread] * 0.01, parity, step);
            const auto top = std::min (0.49 * fs, 20000.0);

            for (int j = 0; j < peaks; ++j)
            {
                // The first peak is the fundamental whatever the parity. After it come 2, 3, 4 for
                // both, 3, 5, 7 for odd, and 2, 4, 6 otherwise.
                const auto h = j == 0 ? 1 : (parity == sidechainEqParityBoth ? j + 1 : (parity == sidechainEqParityOdd ? 2 * j + 1 : 2 * j));

                if (h > 1 && h * fundamental >= top)
                    break;

                const auto centre = std::min (h * fundamental, 0.49 * fs);
                // Q grows with the harmonic number, so for q of 1 or more the peaks keep about the
                // same width in Hz.
                const auto qh = h == 1 ? q : std::max (q, 1.0) * h;
                // At low frequencies this is close to centre / (6 * qh), a sixth of the bandwidth:
                // 1000 Hz with a Q of 10 at 48 kHz gives about 16.6 Hz, so the outermost offsets
                // lie some 133 Hz away. Towards half the sample rate the sine draws the points
                // together.
                const auto spacing = std::sin (juce::MathConstants<double>::twoPi * centre / fs) * fs
                                   / (12.0 * juce::MathConstants<double>::pi * qh);

                for (const auto o : harmonicOffsets)
                {
                    const auto f = centre + spacing * o;

                    if (f >= 20.0 && f <= 20000.0 && f < 0.5 * fs)
                        frequencyGrid.push_back (f);
                }
            }
        }

        // The path builders join points in grid order and stop at the first one at half the sample
        // rate or above, so the order must ascend. Bands with equal peaks add equal points.
        std::sort (frequencyGrid.begin(), frequencyGrid.end());
        frequencyGrid.erase (std::unique (frequencyGrid.begin(), frequencyGrid.end()), frequencyGrid.end());
    }

    cachedPointsPerRow = s.pointsPerRow;
    cachedAnyHarmonic = anyHarmonic;
}

void SidechainEqCurve::buildResponse (const Values& values, int b, const Settings& s)
{
    const auto& v = values[(size_t) b];
    auto& filter = bandFilters[(size_t) b];

    if (s.sampleRate != preparedRates[(size_t) b])
    {
        filter.prepare (s.sampleRate);
        preparedRates[(size_t) b] = s.sampleRate;
    }

    // The processor's own mapping from band values to a design.
    SidechainEqBandRecord band;
    band.type = asInt (v[eqType]);
    band.frequency = v[eqFrequency];
    band.q = std::max (v[eqQ], 0.001f);
    band.gainDb = band.type == sidechainEqHighPass || band.type == sidechainEqLowPass ? 0.0f : v[eqGain];
    // A missing order would read as 0, so 2 stands in for it.
    band.order = pointers[(size_t) b][eqOrder] != nullptr ? sanitizeEqOrder (v[eqOrder], band.type) : 2.0;
    band.spread = v[eqSpread];
    band.parity = asInt (v[eqParity]);
    mapSidechainEqDesign (band, harmonicStep (s.quality), filter);

    auto& response = bandResponses[(size_t) b];
    response.resize (frequencyGrid.size());
    filter.newestSlot().targetMagnitudes (frequencyGrid.data(), (int) frequencyGrid.size(), response.data());
}

float SidechainEqCurve::xOfGridPoint (int i, const Settings& s) const
{
    // Without harmonic peaks point i lies i pixels from the left edge. The added points break that
    // link, so x then comes from the frequency.
    return cachedAnyHarmonic ? SpectrumGeometry::frequencyToX (frequencyGrid[(size_t) i], s.drawing)
                             : s.drawing.getX() + (float) i;
}

void SidechainEqCurve::buildCurvePath (const Values& values, const Settings& s)
{
    curvePath.clear();

    const auto R = s.decibelRange;
    const auto& d = s.drawing;
    auto runOpen = false;

    for (size_t i = 0; i < frequencyGrid.size() && frequencyGrid[i] < 0.5 * s.sampleRate; ++i)
    {
        auto t = 1.0;

        // Multiplying magnitudes adds their decibels: 2.0 times 0.5 is 1.0, or 0 dB. With no band
        // on, the curve is flat at 0 dB.
        for (size_t b = 0; b < 10; ++b)
            if (asInt (values[b][eqState]) == sidechainEqOn && ! bandResponses[b].empty())
                t *= bandResponses[b][i];

        const auto u = t > 0.0 ? std::max (20.0 * std::log10 (t), -100.0) : -100.0;

        // A point out of range ends the run, and the next one in range starts a new subpath, which
        // leaves a gap instead of a line along the border.
        if (! std::isfinite (u) || u < -R || u > R)
        {
            runOpen = false;
            continue;
        }

        const auto x = xOfGridPoint ((int) i, s);
        // -R falls on the bottom and +R on the top. With R = 24 and a height of 480, +6 dB lies
        // 300 above the bottom.
        const auto y = d.getBottom() - ((float) u + R) * d.getHeight() / (2.0f * R);

        if (runOpen)
            curvePath.lineTo (x, y);
        else
            curvePath.startNewSubPath (x, y);

        runOpen = true;
    }
}

void SidechainEqCurve::buildSelectedPaths (const Settings& s)
{
    selectedFillPath.clear();
    selectedCurvePath.clear();
    selectedPathsBand = s.selectedBand;
    // Counted before the early returns, so paths that end up empty also change the revision.
    ++selectedPathsRevision;

    if (s.selectedBand < 1 || s.selectedBand > 10 || frequencyGrid.empty())
        return;

    const auto& response = bandResponses[(size_t) s.selectedBand - 1];

    if (response.empty())
        return;

    const auto R = s.decibelRange;
    const auto& d = s.drawing;
    const auto zeroLine = d.getY() + d.getHeight() / 2.0f;
    auto started = false;
    auto lastX = 0.0f;

    for (size_t i = 0; i < frequencyGrid.size() && i < response.size() && frequencyGrid[i] < 0.5 * s.sampleRate; ++i)
    {
        const auto r = response[i];
        const auto l = r > 0.0 ? std::max (20.0 * std::log10 (r), -100.0) : -100.0;

        if (! std::isfinite (l))
            continue;

        const auto x = xOfGridPoint ((int) i, s);
        // The curve may leave the drawing area, but only to 4R, while the fill stops at its
        // border. With R = 24 and a height of 480, +36 dB puts the curve 120 above the top and the
        // fill on the top.
        const auto yc = d.getBottom() - (juce::jlimit (-4.0f * R, 4.0f * R, (float) l) + R) * d.getHeight() / (2.0f * R);
        const auto yf = juce::jlimit (d.getY(), d.getBottom(), yc);

        if (! started)
        {
            selectedFillPath.startNewSubPath (x, zeroLine);
            selectedCurvePath.startNewSubPath (x, yc);
            started = true;
        }
        else
        {
            selectedCurvePath.lineTo (x, yc);
        }

        selectedFillPath.lineTo (x, yf);
        lastX = x;
    }

    if (started)
    {
        // Back to 0 dB below or above the last point, so the closing edge runs along the zero
        // line.
        selectedFillPath.lineTo (lastX, zeroLine);
        selectedFillPath.closeSubPath();
    }
}
