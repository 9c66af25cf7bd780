#pragma once

#include <juce_core/juce_core.h>

/*  Preset ids and their rules.

    A preset id is a relative path inside the presets folder with '/' separators and
    without the file extension, for example "Vocals/Smooth Vocal"; its leading
    components are folders, the last is the preset's name. Ids are compared without
    regard to case. "Init" is the reserved id of the initial preset.

    Every function here is stateless, independent of the process locale (fixed Unicode
    tables), and may be called from any thread.
*/

/** The reserved id of the initial preset. */
inline const char* const initPresetName = "Init";

/** Upper bounds of ids and folder ids. */
constexpr int maximumPresetNameLength = 512;
constexpr int maximumPresetLeafNameLength = 48;
constexpr int maximumPresetFolderNameLength = 128;
constexpr int maximumPresetFolderIdLength = 460;
constexpr int maximumPresetComponents = 17;

/** The text without the white space at both ends (a fixed set of white-space
    characters, see isPresetNameWhitespace). */
juce::String trimPresetName (const juce::String& text);

/** A typed name made comparable: trimmed, every '\\' replaced by '/'. */
juce::String normalisePresetName (const juce::String& typedName);

/** True when a and b are equal without regard to case (simple Unicode case mapping). */
bool presetNamesEqualIgnoringCase (const juce::String& a, const juce::String& b);

/** Negative, zero or positive as a sorts before, with or after b without regard to
    case (simple Unicode case mapping, then code point order). */
int comparePresetNamesIgnoringCase (const juce::String& a, const juce::String& b);

/** The rules of one folder component (and of a preset's name as a file name): 1 to 128
    characters, no white space at either end, not "." or "..", no trailing '.', no
    character below 32 nor any of < > : " / \ | ? *, and not a device name (CON, PRN,
    AUX, NUL, COM1..COM9, LPT1..LPT9 before the first '.', any case). */
bool isValidPresetFolderName (const juce::String& component);

/** The rules of a preset id: 1 to 512 characters, no leading, trailing or doubled '/',
    1 to 17 components, valid folder components, and a last component of 1 to 48
    letters, digits, spaces, '-' and '_' that is itself a valid folder name. */
bool isValidPresetName (const juce::String& id);

/** True when the normalised name is "Init" without regard to case. */
bool isInitPresetName (const juce::String& name);
