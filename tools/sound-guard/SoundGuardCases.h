#pragma once

#include <juce_core/juce_core.h>

#include <vector>

class NewProjectAudioProcessor;

/** One render of the sound guard: a band count, crossover phase, quality and compressor
    style, on the defaults otherwise (randomness always 0, AutoGain on whatever the user's
    preference), optionally with one of the channel variants. */
struct SoundGuardCase
{
    /** Settings beyond the defaults, applied to every band. */
    enum class Variant
    {
        defaults,
        midSide,         ///< "Channels" M/S
        partialLink      ///< "Link" 40 %: both channels' detectors drive the gain
    };

    juce::String name;          ///< file stem of the reference, e.g. "5bands-LinearPhase-Ultra-Punch-MidSide"
    int bandCount = 1;          ///< 1, 3 or 5
    bool minimumPhase = false;  ///< "Minimum Phase" crossover, else "Linear Phase"
    int quality = 1;            ///< 0 "Eco" .. 3 "Ultra"
    int style = 0;              ///< 0 "Clean" .. 4 "Fat" of band 1; band b runs style (style + b) % 5
    Variant variant = Variant::defaults;

    /** Sets the processor's parameters for this case (before prepare). */
    void apply (NewProjectAudioProcessor& processor) const;
};

/** The cases the guard renders, in a fixed order:
    - one band: every style at every quality on the defaults, plus one M/S and one partly
      linked render;
    - three bands (edges 200 Hz, 2 kHz) and five bands (100 Hz, 500 Hz, 2 kHz, 8 kHz): both
      crossover phases at every quality, with the styles and the channel variants rotating
      over the cases (and the styles over the bands of each case). */
std::vector<SoundGuardCase> getSoundGuardCases();

/** The style names of the "Compressor Style" parameter, indexed as SoundGuardCase::style. */
extern const char* const soundGuardStyleNames[5];

/** The quality names of the "Quality" parameter, indexed as SoundGuardCase::quality. */
extern const char* const soundGuardQualityNames[4];
