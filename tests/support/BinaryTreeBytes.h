#pragma once

#include <juce_core/juce_core.h>

#include <string>

/** Bytes in the framework's binary value-tree form (ValueTree::writeToStream), written
    field by field, so tests can build trees that the framework's writer never makes. */
struct BinaryTreeBytes
{
    std::string bytes;

    /** A zero-terminated string (a type or property name). */
    BinaryTreeBytes& text (const std::string& s) { bytes += s; bytes += '\0'; return *this; }
    BinaryTreeBytes& raw (const std::string& s) { bytes += s; return *this; }
    template <size_t size> BinaryTreeBytes& raw (const char (&s)[size]) { bytes.append (s, size - 1); return *this; }
    BinaryTreeBytes& byte (int b) { bytes += (char) b; return *this; }

    /** A compressed int as InputStream::readCompressedInt reads it. */
    BinaryTreeBytes& count (juce::int64 value)
    {
        const auto negative = value < 0;
        auto magnitude = (juce::uint64) (negative ? -value : value);
        std::string digits;

        while (magnitude != 0)
        {
            digits += (char) (magnitude & 0xff);
            magnitude >>= 8;
        }

        byte ((int) digits.size() | (negative ? 0x80 : 0));
        return raw (digits);
    }
};
