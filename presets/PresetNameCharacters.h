#pragma once

#include <juce_core/juce_core.h>

/** An inclusive range of Unicode code points. */
struct PresetNameCharacterRange
{
    juce::uint32 first;
    juce::uint32 last;
};

/** One simple upper-case mapping: a code point and its upper-case form. */
struct PresetNameCaseMapping
{
    juce::uint32 from;
    juce::uint32 to;
};

/** The letters and digits that a preset name may hold, as sorted disjoint ranges, from
    a fixed Unicode table (not the process locale). */
extern const PresetNameCharacterRange presetNameLetterOrDigitRanges[];
extern const int numPresetNameLetterOrDigitRanges;

/** The simple upper-case mappings of the same Unicode version, sorted by code point. */
extern const PresetNameCaseMapping presetNameUpperCaseMappings[];
extern const int numPresetNameUpperCaseMappings;

/** The Unicode version the tables were generated from. */
extern const char* const presetNameCharactersUnicodeVersion;

/** True for a letter or digit of the fixed table: the same answer in every host,
    whatever locale the process runs in. Any thread. */
bool isPresetNameLetterOrDigit (juce::juce_wchar c) noexcept;

/** The simple upper-case form of c from the fixed table (c itself when it has none).
    Locale-independent; any thread. */
juce::juce_wchar toPresetNameUpperCase (juce::juce_wchar c) noexcept;

/** True for the white space that names are trimmed of: the Unicode White_Space
    characters, from a fixed list. Any thread. */
bool isPresetNameWhitespace (juce::juce_wchar c) noexcept;
