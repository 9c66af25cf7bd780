/*
 * Classifies and upper-cases single characters of preset names. Letters, digits and case mappings
 * beyond ASCII are found by binary search, so both tables must stay in ascending order and the
 * ranges must not overlap.
 */
#include "PresetNameCharacters.h"

#include <algorithm>

bool isPresetNameLetterOrDigit (juce::juce_wchar c) noexcept
{
    const auto code = (juce::uint32) c;
    const auto* begin = presetNameLetterOrDigitRanges;
    const auto* end = presetNameLetterOrDigitRanges + numPresetNameLetterOrDigitRanges;

    // The first range whose last code point is not below c.
    const auto* range = std::lower_bound (begin, end, code,
                                          [] (const PresetNameCharacterRange& r, juce::uint32 value) { return r.last < value; });

    // With a range from 48 to 57, code 53 stops at it and passes; code 40 stops there too but lies
    // below its first code point.
    return range != end && range->first <= code;
}

juce::juce_wchar toPresetNameUpperCase (juce::juce_wchar c) noexcept
{
    const auto code = (juce::uint32) c;

    if (code < 128)
        return (code >= 'a' && code <= 'z') ? (juce::juce_wchar) (code - 32) : c;

    const auto* begin = presetNameUpperCaseMappings;
    const auto* end = presetNameUpperCaseMappings + numPresetNameUpperCaseMappings;
    const auto* mapping = std::lower_bound (begin, end, code,
                                            [] (const PresetNameCaseMapping& m, juce::uint32 value) { return m.from < value; });

    // The search gives the next larger entry when code has no mapping, so without the equality
    // test c would take another character's upper case.
    return (mapping != end && mapping->from == code) ? (juce::juce_wchar) mapping->to : c;
}

bool isPresetNameWhitespace (juce::juce_wchar c) noexcept
{
    switch (c)
    {
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
        case 0x85: case 0xA0: case 0x1680:
        case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}
