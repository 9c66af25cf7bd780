/*
 * Trims, compares and validates preset ids without consulting the process locale. An id is checked
 * from the outside in: length and slashes first, then each folder, then the last component, which
 * must pass a narrower character set as well as the folder rules. Equality and the Init test both
 * rest on one comparison loop. Validation rejects and never repairs, so typed text has to go
 * through normalisePresetName first.
 */
#include "PresetNames.h"

#include "PresetNameCharacters.h"

namespace
{
    bool isForbiddenFileNameCharacter (juce::juce_wchar c)
    {
        if (c < 32)
            return true;

        switch (c)
        {
            case '<': case '>': case ':': case '"': case '/': case '\\': case '|': case '?': case '*':
                return true;
            default:
                return false;
        }
    }

    juce::juce_wchar asciiUpperCase (juce::juce_wchar c)
    {
        return (c >= 'a' && c <= 'z') ? c - 32 : c;
    }

    /** True for CON, PRN, AUX, NUL, COM1..COM9 and LPT1..LPT9 (ASCII letters in any case). */
    bool isDeviceName (const juce::String& stem)
    {
        juce::String upper;

        for (auto c : stem)
            upper += juce::String::charToString (asciiUpperCase (c));

        if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL")
            return true;

        // "com1" is a device name, but "COM0" and the five-character "COM10" are not.
        if (upper.length() == 4 && (upper.startsWith ("COM") || upper.startsWith ("LPT")))
            return upper[3] >= '1' && upper[3] <= '9';

        return false;
    }
}

juce::String trimPresetName (const juce::String& text)
{
    auto start = text.getCharPointer();

    while (! start.isEmpty() && isPresetNameWhitespace (*start))
        ++start;

    // For text that is all white space, start is already at the terminator, so end equals start
    // and the result is empty.
    auto end = start.findTerminatingNull();

    while (end > start)
    {
        auto previous = end;
        --previous;

        if (! isPresetNameWhitespace (*previous))
            break;

        end = previous;
    }

    return juce::String (start, end);
}

juce::String normalisePresetName (const juce::String& typedName)
{
    return trimPresetName (typedName).replaceCharacter ('\\', '/');
}

int comparePresetNamesIgnoringCase (const juce::String& a, const juce::String& b)
{
    auto p = a.getCharPointer();
    auto q = b.getCharPointer();

    for (;;)
    {
        // A string that ends first yields 0 here and sorts first, so "Bass" comes before "Bass 2".
        // One of the returns below is taken before either pointer is read beyond its terminator.
        const auto c = toPresetNameUpperCase (p.getAndAdvance());
        const auto d = toPresetNameUpperCase (q.getAndAdvance());

        if (c != d)
            return c < d ? -1 : 1;

        if (c == 0)
            return 0;
    }
}

bool presetNamesEqualIgnoringCase (const juce::String& a, const juce::String& b)
{
    return comparePresetNamesIgnoringCase (a, b) == 0;
}

bool isValidPresetFolderName (const juce::String& component)
{
    const auto length = component.length();

    if (length < 1 || length > maximumPresetFolderNameLength)
        return false;

    if (trimPresetName (component) != component)
        return false;

    if (component == "." || component == ".." || component.getLastCharacter() == '.')
        return false;

    for (auto c : component)
        if (isForbiddenFileNameCharacter (c))
            return false;

    // Only the part before the first '.' counts: "nul.old.txt" is refused as "nul", while
    // "nullify" passes.
    return ! isDeviceName (component.upToFirstOccurrenceOf (".", false, false));
}

bool isValidPresetName (const juce::String& id)
{
    const auto length = id.length();

    if (length < 1 || length > maximumPresetNameLength)
        return false;

    if (id.startsWithChar ('/') || id.endsWithChar ('/') || id.contains ("//"))
        return false;

    juce::StringArray components;
    components.addTokens (id, "/", {});

    if (components.isEmpty() || components.size() > maximumPresetComponents)
        return false;

    for (int i = 0; i < components.size() - 1; ++i)
        if (! isValidPresetFolderName (components[i]))
            return false;

    const auto& name = components[components.size() - 1];

    if (name.length() < 1 || name.length() > maximumPresetLeafNameLength || trimPresetName (name) != name)
        return false;

    for (auto c : name)
        if (! (c == ' ' || c == '-' || c == '_' || isPresetNameLetterOrDigit (c)))
            return false;

    // Length, blanks and characters are already settled, so what this can still refuse is a device
    // name such as "Vocals/Aux".
    return isValidPresetFolderName (name);
}

bool isInitPresetName (const juce::String& name)
{
    return presetNamesEqualIgnoringCase (normalisePresetName (name), initPresetName);
}
