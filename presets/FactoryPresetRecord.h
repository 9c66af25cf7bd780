#pragma once

#include <array>

/** One sidechain-EQ entry of a factory preset. A negative eqType ends the entry list. */
struct FactoryEqBand
{
    int eqType = -1;              ///< 0 High Pass, 1 Low Shelf, 2 Peak, 3 High Shelf, 4 Low Pass, 5 Harmonic Peak
    float frequencyHz = 1000.0f;
    float gainDb = 0.0f;
    float q = 0.8f;
    int order = 2;                ///< value of the band's "_order" parameter
    float spread = 75.0f;         ///< written for Harmonic Peak entries only
    int parity = 0;               ///< 0 Both, 1 Odd, 2 Even; Harmonic Peak entries only
};

/** The compressor settings of one band of a multiband factory preset. */
struct FactoryBandSettings
{
    float lowHz = 20.0f;
    float highHz = 20000.0f;
    int style = 0;                ///< compressor style 0..4
    float thresholdDb = 0.0f;     ///< 0 or negative
    float ratio = 1.0f;
    float attackMs = 30.0f;
    float releaseMs = 100.0f;
    float kneeDb = 12.0f;
    float saturationPercent = 0.0f;
    float dryWetPercent = 100.0f;
    float detectorMode = 0.0f;    ///< 0..1
    float limitDb = 6.0f;         ///< gain-reduction limit in dB; 24 means unlimited
    bool autoGain = false;
};

/** The settings of one factory preset in compact form: global compressor settings, up
    to five sidechain-EQ entries and, for multiband presets, up to five band blocks,
    with the install version that introduced it. */
struct FactoryPresetRecord
{
    const char* fullName;         ///< "Factory/Compression/" + category + "/" + name; null ends the table
    int style;                    ///< compressor style 0..4
    float thresholdDb;            ///< 0 or negative
    float ratio;
    float attackMs;
    float releaseMs;
    float kneeDb;
    float saturationPercent;
    float dryWetPercent;
    float detectorMode;           ///< 0..1
    float lookahead;              ///< value of the "ahead" parameter
    float linkPercent;
    float limitDb;                ///< gain-reduction limit in dB; 24 means unlimited
    float sidechainHighPassHz;
    float bandLowHz;              ///< 20 = open
    float bandHighHz;             ///< 20000 = open
    bool midSide;
    int installVersion;           ///< 1..29
    std::array<FactoryEqBand, 5> eqBands;
    int bandCount;                ///< 0 or 1: single band; 2..5: multiband
    float randomness;             ///< randomness of a multiband record
    std::array<FactoryBandSettings, 5> bands;
    bool externalSidechain;
};

/** Number of factory presets in factoryPresets (the terminator not counted). */
constexpr int numFactoryPresets = 64;

/** Length of "Factory/Compression/", the prefix of every fullName. */
constexpr int factoryFullNamePrefixLength = 20;

/** The factory presets in install order, followed by a terminating record whose
    fullName is null. Constant data; any thread. */
extern const FactoryPresetRecord factoryPresets[numFactoryPresets + 1];

/** The preset file "Guitars/Guitar Crunch" as an earlier release installed it, ASCII
    with line feeds. */
extern const char guitarCrunchPresetText[];
