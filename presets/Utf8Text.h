#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

/*  Text from files and saved states is checked as UTF-8 before any framework string
    function sees it: the framework's character pointers trust the encoding and step past
    the end of a buffer on a broken sequence. Stateless; any thread.
*/

/** True when the bytes are well-formed UTF-8 (RFC 3629: no overlong forms, no surrogates,
    nothing above U+10FFFF) without a zero byte. */
bool isValidUtf8 (const void* data, size_t size) noexcept;

/** The bytes as UTF-8 text (a leading byte-order mark is dropped). False, with text left
    empty, when they are not valid UTF-8. */
bool utf8TextFromBytes (const juce::MemoryBlock& bytes, juce::String& text);

/** Reads a whole file as UTF-8 text (a leading byte-order mark is dropped). False, with
    text left empty, when the file cannot be read or is not valid UTF-8. */
bool loadUtf8TextFile (const juce::File& file, juce::String& text);
