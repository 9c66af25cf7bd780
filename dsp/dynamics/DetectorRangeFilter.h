#pragma once

#include "BandLayout.h"

/** The detector range of one band: the full-band detector pair passed through a
    Butterworth high-pass at the range's low edge and a Butterworth low-pass at its high
    edge (trapezoidal state-variable sections, 12 dB per octave each), blended into the
    band's own detector signal.

    Switching the override, moving an edge across the point where its section is needed and
    moving the cut-offs all glide with a 12 ms one-pole (cut-offs as prewarped g values), so
    the detector never jumps. While the filter is off (mix and its target 0) it costs one
    comparison and leaves the detector alone. Twenty doubles, no heap memory.

    All calls on the audio thread (reset also from the prepare path), no locks, no
    allocation. Latency: none.
*/
class DetectorRangeFilter
{
public:
    DetectorRangeFilter() noexcept = default;

    /** Clears everything and sets the rate (at least 1000 Hz); the filter is off. */
    void reset (double sampleRate) noexcept;

    /** Once per block: the targets for the band's override switch, its detector range (Hz)
        and the top crossover frequency, above which no low-pass is needed. A filter that
        comes on from off starts from the new settings with cleared memory. */
    void setup (bool enabled, BandRange range, float maxHigh) noexcept;

    /** One sample: advances the glides and blends the filtered input (inLeft, inRight) into
        the detector pair by the mix; does nothing while off. */
    void process (double inLeft, double inRight, double& detectorLeft, double& detectorRight) noexcept;

    /** Advances the five glides by one sample (the first step of process). */
    void advanceGlides() noexcept;

    /** Both sections of one channel (0 left, 1 right) with their blends. */
    double processChannel (int channel, double x) noexcept;

    /** One step of one section on its state pair (s1, s2) with coefficient g. */
    static double tick (double* state, double x, double g, bool highPass) noexcept;

    /** On, or still fading out. */
    bool isActive() const noexcept { return mixTarget > 0.0 || mix > 0.0; }

    double getMix() const noexcept { return mix; }
    double getHighPassMix() const noexcept { return highPassMix; }
    double getLowPassMix() const noexcept { return lowPassMix; }
    double getHighPassG() const noexcept { return highPassG; }
    double getLowPassG() const noexcept { return lowPassG; }
    double getSampleRate() const noexcept { return sampleRate; }
    double getRampCoefficient() const noexcept { return rampCoefficient; }

private:
    double highPassStates[2][2] {};
    double lowPassStates[2][2] {};
    double sampleRate = 44100.0;
    double highPassG = 0.0;
    double lowPassG = 0.0;
    double highPassGTarget = 0.0;
    double lowPassGTarget = 0.0;
    double highPassMix = 0.0;
    double lowPassMix = 0.0;
    double highPassMixTarget = 0.0;
    double lowPassMixTarget = 0.0;
    double mix = 0.0;
    double mixTarget = 0.0;
    double rampCoefficient = 0.002;
};
