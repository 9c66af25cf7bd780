/*
 * Checks strict UTF-8 validation of raw bytes, then the file loader that depends on valid text.
 * The first test walks a table of byte strings; the second rewrites one temporary file and loads
 * it again after each change, so its steps depend on their order.
 */
#include "presets/Utf8Text.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
    struct Utf8Case
    {
        const char* label;
        // Held as std::string so that the length travels with the bytes: "a\0b" is built with
        // length 3, where a plain C string would end after the "a".
        std::string bytes;
        bool valid;
    };

    TEST (Utf8Text, AcceptsWellFormedTextOnly)
    {
        const Utf8Case cases[] {
            { "ASCII", "Smooth Vocal", true },
            { "two bytes", "\xc3\xa9", true },
            { "three bytes", "\xe2\x82\xac", true },
            { "four bytes", "\xf0\x9f\x8e\xb5", true },
            { "highest code point", "\xf4\x8f\xbf\xbf", true },
            { "empty", "", true },
            { "broken sequence (the state's parameter id)", "mb4_comp\xe0" "essorHarmonics", false },
            { "lead byte at the end", "abc\xe2\x82", false },
            { "lone continuation byte", "a\x80", false },
            { "overlong slash", "\xc0\xaf", false },
            { "overlong three bytes", "\xe0\x80\xaf", false },
            { "surrogate", "\xed\xa0\x80", false },
            { "above U+10FFFF", "\xf4\x90\x80\x80", false },
            { "five-byte lead", "\xf8\x88\x80\x80\x80", false },
            { "byte FF", "\xff", false },
            { "zero byte", std::string ("a\0b", 3), false },
        };

        for (const auto& c : cases)
            EXPECT_EQ (isValidUtf8 (c.bytes.data(), c.bytes.size()), c.valid) << c.label;
    }

    TEST (Utf8Text, LoadsAFileOnlyWhenItIsUtf8)
    {
        const auto file = juce::File::createTempFile ("velmor-utf8");
        juce::String text;

        // The count is three bytes of byte-order mark plus five bytes of text.
        ASSERT_TRUE (file.replaceWithData ("\xef\xbb\xbf\xc3\xa9t\xc3\xa9", 8));
        EXPECT_TRUE (loadUtf8TextFile (file, text));
        EXPECT_EQ (text, juce::String (juce::CharPointer_UTF8 ("\xc3\xa9t\xc3\xa9"))) << "the byte-order mark is dropped";

        // Here E9 would have to lead a three-byte sequence, but the file ends after it.
        ASSERT_TRUE (file.replaceWithData ("caf\xe9", 4));
        EXPECT_FALSE (loadUtf8TextFile (file, text)) << "Latin-1 is not read as something else";
        // The earlier successful load filled text, so an empty string proves that a failed load
        // clears it.
        EXPECT_TRUE (text.isEmpty());

        file.deleteFile();
        EXPECT_FALSE (loadUtf8TextFile (file, text));
    }
}
