/*
 * Raw bytes pass a strict UTF-8 check before a juce::String is built from them. File loading feeds
 * the byte conversion, which drops a byte-order mark and then runs the check. Both clear text
 * first, so a failure never leaves old content there.
 */
#include "Utf8Text.h"

#include <cstdint>

bool isValidUtf8 (const void* data, size_t size) noexcept
{
    const auto* p = static_cast<const uint8_t*> (data);
    const auto* const end = p + size;

    while (p < end)
    {
        const auto lead = *p++;

        if (lead == 0)
            return false;

        if (lead < 0x80)
            continue;

        int extra = 0;
        uint32_t code = 0, lowest = 0;

        // lowest is the smallest code that needs this length: C0 80 decodes to 0, below 0x80, and
        // is rejected as overlong.
        if ((lead & 0xe0) == 0xc0)      { extra = 1; code = lead & 0x1fu; lowest = 0x80; }
        else if ((lead & 0xf0) == 0xe0) { extra = 2; code = lead & 0x0fu; lowest = 0x800; }
        else if ((lead & 0xf8) == 0xf0) { extra = 3; code = lead & 0x07u; lowest = 0x10000; }
        else return false;

        // Checked before the loop so that a sequence cut off at the end is never read past the
        // buffer.
        if (end - p < extra)
            return false;

        for (int i = 0; i < extra; ++i)
        {
            const auto next = *p++;

            if ((next & 0xc0) != 0x80)
                return false;

            code = (code << 6) | (next & 0x3fu);
        }

        if (code < lowest || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;
    }

    return true;
}

bool utf8TextFromBytes (const juce::MemoryBlock& bytes, juce::String& text)
{
    text = {};
    const auto* start = static_cast<const char*> (bytes.getData());
    auto size = bytes.getSize();

    // The size test comes first because the mark check reads three bytes.
    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (start))
    {
        start += 3;
        size -= 3;
    }

    if (! isValidUtf8 (start, size))
        return false;

    if (size > 0)
        text = juce::String (juce::CharPointer_UTF8 (start), juce::CharPointer_UTF8 (start + size));

    return true;
}

bool loadUtf8TextFile (const juce::File& file, juce::String& text)
{
    text = {};
    juce::MemoryBlock bytes;
    return file.loadFileAsData (bytes) && utf8TextFromBytes (bytes, text);
}
