#include "PresetXml.h"

#include "PresetNames.h"
#include "Utf8Text.h"

#include <cstring>

namespace
{
    /** Walks a text the way juce::XmlDocument parses it and says whether the parser can be
        given it: every element nests at most maximumPresetXmlDepth deep, and nothing
        leaves the plain path through the parser, where it recurses without bound or loops
        (a processing instruction inside an element, a document type with entities, an
        entity that expands to markup, a gap or an error the parser reads on past).
        The check follows the parser's own reading order: comments, CDATA sections,
        quoted attribute values, entities and text are passed over as it passes them,
        so "/>" or "</" inside any of them counts for nothing. */
    class XmlShapeCheck
    {
    public:
        XmlShapeCheck (const char* text, size_t size) : p (text), end (text + size) {}

        bool run()
        {
            if (! isValidUtf8 (p, (size_t) (end - p)))
                return false;

            if (startsWith ("\xef\xbb\xbf"))
                p += 3;

            if (! skipProlog() || ! startsWith ("<") || ! readStartTag())
                return false;

            // The parser stops after the document element; like XML, we allow only blanks
            // and comments there.
            return skipMisc (false) && p == end;
        }

    private:
        const char* p;
        const char* const end;
        bool empty = false;   ///< the last start tag read was "<name .../>"

        static bool isSpace (char c) noexcept
        {
            return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
        }

        /** The parser's identifier characters, ASCII only (names of ours are ASCII). */
        static bool isNameChar (char c) noexcept
        {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                || c == '_' || c == '-' || c == ':' || c == '.';
        }

        bool startsWith (const char* s) const noexcept
        {
            const auto n = std::strlen (s);
            return (size_t) (end - p) >= n && std::memcmp (p, s, n) == 0;
        }

        bool startsWithIgnoringCase (const char* s) const noexcept
        {
            const auto n = std::strlen (s);

            if ((size_t) (end - p) < n)
                return false;

            for (size_t i = 0; i < n; ++i)
                if (juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) (unsigned char) p[i]) != (juce::juce_wchar) s[i])
                    return false;

            return true;
        }

        /** Moves past the next occurrence of terminator; false when there is none. */
        bool skipPast (const char* terminator) noexcept
        {
            const auto n = std::strlen (terminator);

            for (; (size_t) (end - p) >= n; ++p)
            {
                if (std::memcmp (p, terminator, n) == 0)
                {
                    p += n;
                    return true;
                }
            }

            return false;
        }

        void skipSpaces() noexcept
        {
            while (p < end && isSpace (*p))
                ++p;
        }

        /** Blanks, comments and processing instructions (the declaration) before the
            document element. A document type is refused: the parser expands its entities
            recursively. */
        bool skipProlog() { return skipMisc (true); }

        /** Blanks and comments, and instructions when they are allowed. */
        bool skipMisc (bool instructions)
        {
            for (;;)
            {
                skipSpaces();

                if (startsWith ("<!--"))
                {
                    p += 4;

                    if (! skipPast ("-->"))
                        return false;
                }
                else if (instructions && startsWith ("<?"))
                {
                    p += 2;

                    if (! skipPast ("?>"))
                        return false;
                }
                else
                {
                    return true;
                }
            }
        }

        /** An entity reference as the parser reads it; only the predefined entities and
            character references to a Unicode scalar value other than zero pass (anything
            else the parser looks up in a document type, or expands to markup). */
        bool readEntity()
        {
            ++p;   // '&'

            for (const auto* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
            {
                if (startsWithIgnoringCase (name))
                {
                    p += std::strlen (name);
                    return true;
                }
            }

            if (p == end || *p != '#')
                return false;

            ++p;
            const bool hex = p < end && (*p == 'x' || *p == 'X');
            const int maximumDigits = hex ? 8 : 12;

            if (hex)
                ++p;

            int64_t code = 0;
            int digits = 0;

            for (; p < end && *p != ';'; ++p)
            {
                const auto value = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) *p)
                                       : (*p >= '0' && *p <= '9' ? *p - '0' : -1);

                if (value < 0 || ++digits > maximumDigits)
                    return false;

                code = code * (hex ? 16 : 10) + value;
            }

            if (p == end || digits == 0 || code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
                return false;

            ++p;   // ';'
            return true;
        }

        bool readQuotedValue()
        {
            const auto quote = *p++;

            while (p < end && *p != quote)
            {
                if (*p == '&')
                {
                    if (! readEntity())
                        return false;
                }
                else
                {
                    ++p;
                }
            }

            if (p == end)
                return false;

            ++p;
            return true;
        }

        /** "<name attributes" up to and including "/>" or ">"; p is at the '<'. */
        bool readTagBody()
        {
            ++p;

            if (p == end || ! isNameChar (*p))
                return false;

            while (p < end && isNameChar (*p))
                ++p;

            for (;;)
            {
                skipSpaces();

                if (startsWith ("/>"))
                {
                    p += 2;
                    empty = true;
                    return true;
                }

                if (startsWith (">"))
                {
                    ++p;
                    empty = false;
                    return true;
                }

                if (p == end || ! isNameChar (*p))
                    return false;

                while (p < end && isNameChar (*p))
                    ++p;

                skipSpaces();

                if (! startsWith ("="))
                    return false;

                ++p;
                skipSpaces();

                if (p == end || (*p != '"' && *p != '\''))
                    return false;

                if (! readQuotedValue())
                    return false;
            }
        }

        /** The document element and everything inside it, without recursion. */
        bool readStartTag()
        {
            if (! readTagBody())
                return false;

            if (empty)
                return true;

            int depth = 1;

            while (depth > 0)
            {
                if (p == end)
                    return false;   // an element that is never closed

                if (*p == '&')
                {
                    if (! readEntity())
                        return false;

                    continue;
                }

                if (*p != '<')
                {
                    ++p;
                    continue;
                }

                if (startsWith ("<!--"))
                {
                    p += 4;

                    if (! skipPast ("-->"))
                        return false;
                }
                else if (startsWith ("<![CDATA["))
                {
                    p += 9;

                    if (! skipPast ("]]>"))
                        return false;
                }
                else if (startsWith ("</"))
                {
                    // The parser takes everything up to the next '>' as the closing tag.
                    if (! skipPast (">"))
                        return false;

                    --depth;
                }
                else
                {
                    if (depth >= maximumPresetXmlDepth || ! readTagBody())
                        return false;

                    if (! empty)
                        ++depth;
                }
            }

            return true;
        }
    };
}

bool isSafeForXmlParser (const juce::String& text)
{
    const auto* utf8 = text.toRawUTF8();
    return XmlShapeCheck (utf8, std::strlen (utf8)).run();
}

std::unique_ptr<juce::XmlElement> parsePresetXml (const juce::String& text)
{
    if (! isSafeForXmlParser (text))
        return {};

    juce::XmlDocument document (text);
    return document.getDocumentElement();
}

bool hasTagIgnoringCase (const juce::XmlElement& element, const char* name)
{
    return presetNamesEqualIgnoringCase (element.getTagName(), name);
}

bool isVersionOnePresetRoot (const juce::XmlElement& root)
{
    return hasTagIgnoringCase (root, "VelmorPreset")
        && root.hasAttribute ("version")
        && root.getStringAttribute ("version").getIntValue() == 1;
}
