#pragma once

#include "dsp/oversampling/ComplexFft.h"

#include <juce_dsp/juce_dsp.h>

#include <utility>
#include <vector>

/** The spectrum of the spectrum analyzer: the last 8192 samples of two channels, their
    power spectrum on a tilted decibel scale, its fractional-octave smoothing and the
    display values that follow it in time.

    One analysis windows each channel's last 8192 samples (Hann, scaled to a mean of 1),
    transforms them (real-only, 8192 points) and averages the two channels' powers. A
    full-scale sine on a bin reads 0 dB; a tilt of 6 dB per octave around 1 kHz
    (flat outside 20 Hz .. 20 kHz) is added, then 7 dB, and the result is limited to 0 dB
    with levels below -107 dB on the floor of -100 dB. The smoothing averages linear
    amplitudes over 1/24 octave up to 2 kHz, narrowing to 1/32 octave from 8 kHz on.

    Bin i (0..4095) of the spectra stands for i x fs / 8190 where the spectrum is smoothed
    or plotted; the tilt alone uses the transform's own bin frequency i x fs / 8192.

    The decibel conversions run four bins at a time (FrequencyDecibels.h), within a few float
    roundings of log10 and pow; whether a bin lies on the floor (-107 dB after the tilt) is
    decided through the C library wherever the two could disagree.

    Every buffer is allocated by the constructor; an analysis allocates nothing unless the
    sample rate changed (the tilt and smoothing tables are rebuilt). Message thread only.
*/
class SpectrumAnalysis
{
public:
    static constexpr int fftOrder = 13;
    static constexpr int fftSize = 1 << fftOrder;      ///< points of the transform and of each ring
    static constexpr int numBins = fftSize / 2;        ///< bins 0 .. 4095 of the spectra
    static constexpr float floorDb = -100.0f;

    SpectrumAnalysis();

    /** Rings to 0, writeIndex to 0, rawDb and targetDb to the floor (displayDb keeps
        its values and falls through advanceDisplay). */
    void clearSignal();

    /** Appends n samples of each channel to the rings (right may be null: zeros). */
    void append (const float* left, const float* right, int n);

    /** Analyses the rings into rawDb and smooths that into targetDb, at sampleRate (Hz, > 0). */
    void analyze (float sampleRate);

    /** Moves displayDb towards targetDb for a frame of dt seconds: by 1 - 0.84^(60 dt);
        a bin on its way to the floor snaps to it from -99.92 dB on. */
    void advanceDisplay (double dt);

    /** Fractional-octave smoothing of a 4096-bin spectrum (dB) into output (dB) at fs. */
    void smooth (const float* input, float* output, float sampleRate);

    //==============================================================================
    std::vector<float> ringLeft, ringRight;     ///< last 8192 samples of each channel
    int writeIndex = 0;                         ///< next write position in both rings

    std::vector<float> tiltDb;                  ///< 6 dB/octave tilt per bin
    float tiltRate = -1.0f;                     ///< the rate tiltDb was built for

    std::vector<float> rawDb;                   ///< last analysed spectrum
    std::vector<float> targetDb;                ///< rawDb smoothed over fractions of an octave
    std::vector<float> displayDb;               ///< what is drawn; follows targetDb every frame
    std::vector<float> paintedDb;               ///< displayDb as of the last repaint request

    std::vector<std::pair<int, int>> smoothingTable;   ///< averaging range (low, high bin) of every bin
    float smoothingRate = -1.0f;                       ///< the rate smoothingTable was built for

private:
    void buildTilt (float sampleRate);
    void buildSmoothingTable (float sampleRate);

    /** Both rings, oldest sample first, windowed into packed: left + i right. */
    void windowRings();

    /** Both channels in one complex transform: left + i right. */
    ComplexFft fft { fftOrder };
    std::vector<float> window;                       ///< Hann, scaled to a mean of 1

    std::vector<ComplexFft::Complex> packed;         ///< the windowed rings, left + i right
    std::vector<ComplexFft::Complex> spectrum;       ///< the transform of packed
    std::vector<float> work;               ///< the bins' powers, then the smoothing's amplitudes and means

    // Running sums in double precision: a float sum that has passed a few hundred full-scale
    // bins could no longer resolve the differences of bins near the floor.
    std::vector<double> prefixSums;
};
