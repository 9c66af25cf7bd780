/*
 * Checks the rules for preset ids: which ones are valid, how they are tidied and compared, and
 * that the answers do not change with the C locale. A table of ids drives one parameterised test,
 * and printId() and PrintTo() turn a case into a readable line for its messages. Further tests
 * build ids around the total length limit, repeat some checks under two locales and inspect the
 * order of the character tables.
 */
#include "presets/PresetNameCharacters.h"
#include "presets/PresetNames.h"

#include <gtest/gtest.h>

#include <clocale>

namespace
{
    // An id with the expected answer. The label becomes part of the test's name, so it has to be
    // unique and made of letters and digits.
    struct NameCase
    {
        const char* label;
        juce::String id;
        bool valid;
    };

    juce::String repeated (const char* text, int times)
    {
        return juce::String::repeatedString (text, times);
    }

    // components (3) gives F0/F1/F2. The table appends /Name, so its ids have count + 1 parts.
    juce::String components (int count)
    {
        juce::StringArray parts;

        for (int i = 0; i < count; ++i)
            parts.add ("F" + juce::String (i));

        return parts.joinIntoString ("/");
    }

    // Several pairs sit on both sides of a limit: 48 and 49 characters for the name, 128 and 129
    // for a folder, 17 and 18 parts with the name included. Device names are refused in upper and
    // lower case and also with an extension, but COM0 and COM10 are ordinary names. A dot may
    // stand inside a folder name, as in v1.2/Kick, but not in the preset's own name.
    const NameCase nameCases[] {
        { "Plain", "Smooth Vocal", true },
        { "InFolder", "Vocals/Smooth Vocal", true },
        { "Init", "Init", true },
        { "DashUnderscoreDigits", "Take_2-final 3", true },
        { "AccentedLetters", juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9 Cr\xc3\xa8me")), true },
        { "CjkLetters", juce::String (juce::CharPointer_UTF8 ("\xe4\xb8\xad\xe6\x96\x87")), true },
        { "DevanagariWithMarks", juce::String (juce::CharPointer_UTF8 ("\xe0\xa4\xb9\xe0\xa4\xbf\xe0\xa4\xa8\xe0\xa5\x8d\xe0\xa4\xa6\xe0\xa5\x80")), true },
        { "FortyEightCharacters", repeated ("a", 48), true },
        { "FortyNineCharacters", repeated ("a", 49), false },
        { "SeventeenComponents", components (16) + "/Name", true },
        { "EighteenComponents", components (17) + "/Name", false },
        { "Empty", "", false },
        { "DoubleSlash", "A//B", false },
        { "LeadingSlash", "/A", false },
        { "TrailingSlash", "A/", false },
        { "DotInName", "v1.2", false },
        { "DotDotFolder", "../A", false },
        { "DotFolder", "./A", false },
        { "DotDotName", "..", false },
        { "Backslash", "A\\B", false },
        { "Colon", "A:B", false },
        { "Question", "A?", false },
        { "ControlCharacter", "A\tB", false },
        { "LeadingBlank", " A", false },
        { "TrailingBlank", "A ", false },
        { "TrailingNoBreakSpace", juce::String (juce::CharPointer_UTF8 ("A\xc2\xa0")), false },
        { "FolderWithTrailingBlank", "Drums /Kick", false },
        { "Symbol", juce::String (juce::CharPointer_UTF8 ("Guitar \xf0\x9f\x8e\xb8")), false },
        { "DeviceName", "CON", false },
        { "DeviceFolder", "nul/Kick", false },
        { "DeviceWithExtension", "aux.backup/Kick", false },
        { "ComPortName", "com1", false },
        { "LptPortFolder", "Lpt9/Kick", false },
        { "ComZeroIsAllowed", "COM0", true },
        { "ComTenIsAllowed", "COM10", true },
        { "ConsoleIsAllowed", "Console", true },
        { "FolderWithDots", "v1.2/Kick", true },
        { "FolderWithTrailingDot", "Drums./Kick", false },
        { "FolderOf128", repeated ("f", 128) + "/Kick", true },
        { "FolderOf129", repeated ("f", 129) + "/Kick", false },
    };

    class PresetNameRuleTest : public ::testing::TestWithParam<NameCase> {};

    /** The id on one line: control characters and invisible blanks escaped, long ids cut
        to their start with the length and the number of path parts. */
    void printId (const juce::String& id, std::ostream& os)
    {
        constexpr int shown = 24;
        os << '"';

        for (int i = 0; i < juce::jmin (id.length(), shown); ++i)
        {
            const auto c = id[i];

            // Both characters are ASCII, so the cast to char loses nothing.
            if (c == '"' || c == '\\')
                os << '\\' << (char) c;
            else if (c == '\t')
                os << "\\t";
            else if (c < 0x20 || (c >= 0x7f && c <= 0xa0))
                os << "\\u" << juce::String::toHexString ((int) c).paddedLeft ('0', 4);
            else
                os << juce::String::charToString (c);
        }

        os << (id.length() > shown ? "...\"" : "\"");

        // The FolderOf128 id has 128 + 5 = 133 characters: its first 24 are shown, then "133
        // characters, 2 parts".
        if (id.length() > shown)
        {
            os << " " << id.length() << " characters";

            if (const auto parts = juce::StringArray::fromTokens (id, "/", {}).size(); parts > 1)
                os << ", " << parts << " parts";
        }
    }

    // GoogleTest finds this function through the type of its argument, so it has to stay in the
    // same namespace as NameCase.
    void PrintTo (const NameCase& c, std::ostream* os)
    {
        *os << c.label << " {";
        printId (c.id, *os);
        *os << ", " << (c.valid ? "valid" : "invalid") << "}";
    }

    TEST_P (PresetNameRuleTest, FollowsTheIdRules)
    {
        EXPECT_EQ (isValidPresetName (GetParam().id), GetParam().valid) << GetParam().id;
    }

    INSTANTIATE_TEST_SUITE_P (Ids, PresetNameRuleTest, ::testing::ValuesIn (nameCases),
                              [] (const ::testing::TestParamInfo<NameCase>& p) { return std::string (p.param.label); });

    TEST (PresetNames, LongestIdIs512Characters)
    {
        // Eleven folders of 43 characters and a name of 39: 11 * 44 + 39 = 523 characters.
        juce::String id;

        for (int i = 0; i < 11; ++i)
            id << repeated ("d", 43) << "/";

        // id ends in a slash after 11 * 44 = 484 characters, so 28 more make 512 and 29 make 513.
        // The folders, the name and the twelve parts stay within their own limits, which leaves
        // the total length to decide.
        EXPECT_FALSE (isValidPresetName (id + repeated ("n", 39)));
        EXPECT_TRUE (isValidPresetName (id + repeated ("n", 28)));   // 512
        EXPECT_FALSE (isValidPresetName (id + repeated ("n", 29)));  // 513
    }

    TEST (PresetNames, FolderNameRules)
    {
        // A folder name may begin with a dot or have one inside, which a preset's own name may
        // not.
        for (auto* valid : { "Drums", "COM0", "COM10", "Console", ".hidden", "A.B" })
            EXPECT_TRUE (isValidPresetFolderName (valid)) << valid;

        for (auto* invalid : { "", ".", "..", "Drums.", "CON", "com1", "Lpt9", "aux.backup", "a|b", "a*b", "a\"b", "a<b", "a>b", " x" })
            EXPECT_FALSE (isValidPresetFolderName (invalid)) << invalid;
    }

    TEST (PresetNames, NormalisingAndInit)
    {
        EXPECT_EQ (normalisePresetName ("  vocals\\lead \t"), juce::String ("vocals/lead"));
        EXPECT_TRUE (isInitPresetName (" init "));
        EXPECT_TRUE (isInitPresetName ("INIT"));
        // Init is special as a whole id, not as the first folder of a longer one.
        EXPECT_FALSE (isInitPresetName ("Init/X"));
        // The accented letters differ in case as well, so folding ASCII letters alone would not
        // make these equal.
        EXPECT_TRUE (presetNamesEqualIgnoringCase (juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9")),
                                                   juce::String (juce::CharPointer_UTF8 ("CAF\xc3\x89"))));
        EXPECT_LT (comparePresetNamesIgnoringCase ("bass/Sub", "Drums/Kick"), 0);
        EXPECT_EQ (comparePresetNamesIgnoringCase ("A", "a"), 0);
    }

    /** Runs the checks under one C locale and returns what they said. */
    juce::String classifyUnder (const char* locale)
    {
        // Copied into a String because the next setlocale() call may overwrite the text behind the
        // returned pointer.
        const auto previous = juce::String (std::setlocale (LC_ALL, nullptr));

        // A failed setlocale() leaves the locale as it was, so this early return has nothing to
        // restore.
        if (std::setlocale (LC_ALL, locale) == nullptr)
            return "unavailable";

        const auto cafe = juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9"));
        const auto upper = juce::String (juce::CharPointer_UTF8 ("CAF\xc3\x89"));
        juce::String result;
        // Builds one digit per check: an accented name is valid, its two cases are equal, a
        // Cyrillic name is valid, and a name ending in an em space (U+2003) is not. The expected
        // text is therefore 1110.
        result << (int) isValidPresetName (cafe) << (int) presetNamesEqualIgnoringCase (cafe, upper)
               << (int) isValidPresetName (juce::String (juce::CharPointer_UTF8 ("\xd0\x91\xd0\xb0\xd1\x81")))
               << (int) isValidPresetName (juce::String (juce::CharPointer_UTF8 ("A\xe2\x80\x83")));

        // The locale belongs to the whole process, so it has to be put back before other tests
        // run.
        std::setlocale (LC_ALL, previous.toRawUTF8());
        return result;
    }

    TEST (PresetNames, ClassificationDoesNotDependOnTheProcessLocale)
    {
        const auto inC = classifyUnder ("C");
        EXPECT_EQ (inC, juce::String ("1110"));

        const auto inUtf8 = classifyUnder ("C.UTF-8");

        // C.UTF-8 is not installed on every system; without it there is nothing to compare.
        if (inUtf8 != "unavailable")
        {
            EXPECT_EQ (inUtf8, inC);
        }
    }

    TEST (PresetNameCharacters, TableIsSortedAndDisjoint)
    {
        ASSERT_GT (numPresetNameLetterOrDigitRanges, 100);

        for (int i = 0; i < numPresetNameLetterOrDigitRanges; ++i)
        {
            EXPECT_LE (presetNameLetterOrDigitRanges[i].first, presetNameLetterOrDigitRanges[i].last);

            if (i > 0)
            {
                // Asks for a gap and not just for order: after a range that ends at 57 the next
                // must start at 59 or later. A range starting at 58 would have to be merged with
                // the one before it.
                EXPECT_GT (presetNameLetterOrDigitRanges[i].first, presetNameLetterOrDigitRanges[i - 1].last + 1);
            }
        }

        // Strictly rising, so a character cannot have two upper-case mappings.
        for (int i = 1; i < numPresetNameUpperCaseMappings; ++i)
            EXPECT_LT (presetNameUpperCaseMappings[i - 1].from, presetNameUpperCaseMappings[i].from);

        EXPECT_TRUE (isPresetNameLetterOrDigit ('0'));
        EXPECT_TRUE (isPresetNameLetterOrDigit ('z'));
        // The underscore is not in the table although Take_2-final 3 is a valid name, so names
        // must allow it by a rule of their own.
        EXPECT_FALSE (isPresetNameLetterOrDigit ('_'));
        // The highest Unicode code point, to try a lookup at the far end of the range.
        EXPECT_FALSE (isPresetNameLetterOrDigit (0x10FFFF));
        EXPECT_EQ (toPresetNameUpperCase (0xE9), (juce::juce_wchar) 0xC9);
        EXPECT_EQ (toPresetNameUpperCase ('q'), (juce::juce_wchar) 'Q');
    }
}
