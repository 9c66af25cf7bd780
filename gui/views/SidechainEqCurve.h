#pragma once

#include "dsp/dynamics/SidechainEqFilter.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <atomic>
#include <vector>

/** The eight values of a sidechain-EQ band, in the order of SidechainEqCurve::Values. */
enum SidechainEqValue : int
{
    eqState, eqType, eqFrequency, eqQ, eqGain, eqOrder, eqSpread, eqParity, eqValueCount
};

/** The sidechain-EQ curve of the spectrum analyzer: the summed magnitude of the ten bands
    and the selected band's own curve and area, as paths over a drawing area.

    Every band is designed by its own SidechainEqFilter, the class the processor filters
    the detector with, through the processor's mapping of band values to designs, so the
    curve shows what the detector hears. The filters only design (no audio, no ramps): each
    design lands at once in the filter's current slot, whose target coefficients give the
    magnitude. The curve is evaluated once per pixel column, or, while a Harmonic Peak band
    takes part, at 4n - 3 points plus points around each of its peaks.

    Everything is cached: the grid follows the width, the sample rate, the quality and the
    Harmonic Peak bands; a band's magnitudes are recomputed only when its values or the grid
    changed; the selected band's paths alone when only the selection changed. Message
    thread only; a rebuild allocates, an unchanged curve does not.
*/
class SidechainEqCurve
{
public:
    /** The raw values of the parameters "scEq" + band + "_" + {en, type, freq, q, gain,
        order, spread, parity} of bands 1..10 (index 0..9); null for a missing parameter. */
    using ValuePointers = std::array<std::array<const std::atomic<float>*, eqValueCount>, 10>;

    /** The same values read at one moment; a missing parameter reads 0. */
    using Values = std::array<std::array<float, eqValueCount>, 10>;

    explicit SidechainEqCurve (const ValuePointers& valuePointers);

    Values readValues() const;

    /** What the curve is drawn for. */
    struct Settings
    {
        juce::Rectangle<float> drawing;     ///< the analyzer's drawing area
        int pointsPerRow = 0;               ///< the plot's width in whole pixels
        double sampleRate = 0.0;
        int quality = 0;                    ///< "oversampling" index 0..3: the Harmonic Peak step
        float decibelRange = 24.0f;         ///< R: the drawing area spans -R .. +R dB
        int numBands = 10;                  ///< bands 1 .. numBands take part
        int selectedBand = -1;              ///< 1..10, or none
    };

    /** Brings the paths up to date for these settings; false (and nothing changes) when no
        curve can be drawn: fewer than 3 points per row or no sample rate. */
    bool update (const Settings& settings);

    /** False while the paths were built for these values, sample rate and quality. */
    bool isStale (const Values& values, double sampleRate, int quality) const;

    /** The next update rebuilds everything. */
    void invalidate() noexcept { cacheValid = false; }

    /** The step at which a Harmonic Peak row ends, by quality index 0..3 (0.05, 0.01, 0.001, 0). */
    static double harmonicStep (int quality) noexcept;

    //==============================================================================
    std::vector<SidechainEqFilter> bandFilters;             ///< one designer per band
    std::array<double, 10> preparedRates {};                 ///< rate each filter was prepared for
    std::vector<double> frequencyGrid;                       ///< Hz, ascending
    std::array<std::vector<double>, 10> bandResponses;      ///< magnitude per grid point; empty: no response

    juce::Path curvePath;           ///< summed curve of the bands that are On, gaps outside -R .. +R
    juce::Path selectedFillPath;    ///< area between 0 dB and the selected band's curve
    juce::Path selectedCurvePath;   ///< the selected band's curve, limited to -4R .. +4R
    juce::uint32 selectedPathsRevision = 0;     ///< counts the builds of the selected band's paths

private:
    bool takesPart (int band, int numBands) const noexcept { return band < juce::jmin (numBands, 10); }
    bool isHarmonic (const Values& values, int band, int numBands) const noexcept;
    bool hasResponse (const Values& values, int band, int numBands) const noexcept;
    void buildGrid (const Values& values, const Settings& s, bool anyHarmonic);
    void buildResponse (const Values& values, int band, const Settings& s);
    float xOfGridPoint (int i, const Settings& s) const;
    void buildCurvePath (const Values& values, const Settings& s);
    void buildSelectedPaths (const Settings& s);

    ValuePointers pointers;

    // What the paths were built from.
    Values cachedValues {};
    juce::Rectangle<float> cachedDrawing;
    double cachedRate = -1.0;
    float cachedRange = -1.0f;
    int cachedBands = -1;
    int cachedQuality = -1;
    int cachedPointsPerRow = -1;
    bool cachedAnyHarmonic = false;
    bool cacheValid = false;
    int selectedPathsBand = -1;
};
