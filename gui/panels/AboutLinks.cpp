/*
 * Builds the fixed table of link addresses and decides whether an address may be opened. Both base
 * addresses pass through normaliseBase, which reduces them to a plain origin or to nothing; make
 * then appends the paths, and isAllowed compares against the finished table.
 */
#include "AboutLinks.h"

// The base addresses come from the build (VELMOR_VENDOR_URL and VELMOR_SUPPORT_URL).
#ifndef VELMOR_WEBSITE_URL
 #define VELMOR_WEBSITE_URL ""
#endif

#ifndef VELMOR_SUPPORT_URL
 #define VELMOR_SUPPORT_URL ""
#endif

namespace
{
    bool isHostCharacter (juce::juce_wchar c)
    {
        // Capitals are missing here because normaliseBase lowers the host before it is checked.
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
    }

    bool isValidHost (const juce::String& host)
    {
        if (host.isEmpty() || host.startsWithChar ('.') || host.startsWithChar ('-') || host.endsWithChar ('.')
            || host.endsWithChar ('-') || host.contains (".."))
            return false;

        for (auto p = host.getCharPointer(); ! p.isEmpty(); ++p)
            if (! isHostCharacter (*p))
                return false;

        return true;
    }

    bool isValidPort (const juce::String& port)
    {
        // The length limit comes before the conversion, so the number cannot overflow; 65536 has
        // five digits and is refused by the range.
        return port.length() >= 1 && port.length() <= 5 && port.containsOnly ("0123456789")
               && port.getIntValue() >= 1 && port.getIntValue() <= 65535;
    }
}

namespace AboutLinks
{
    juce::String normaliseBase (const juce::String& base)
    {
        const juce::String scheme ("https://");

        if (! base.startsWithIgnoreCase (scheme))
            return {};

        auto authority = base.substring (scheme.length());

        // One closing slash is dropped. A path, query or user name that remains ends up in the
        // host or port text and fails the character checks there.
        if (authority.endsWithChar ('/'))
            authority = authority.dropLastCharacters (1);

        const auto colon = authority.indexOfChar (':');
        const auto host = (colon < 0 ? authority : authority.substring (0, colon)).toLowerCase();

        if (! isValidHost (host) || (colon >= 0 && ! isValidPort (authority.substring (colon + 1))))
            return {};

        return scheme + host + (colon >= 0 ? ":" + authority.substring (colon + 1) : juce::String());
    }

    Table make (const juce::String& websiteBase, const juce::String& supportBase)
    {
        const auto web = normaliseBase (websiteBase);
        const auto support = normaliseBase (supportBase);
        const auto on = [] (const juce::String& origin, const char* path)
        {
            // Without this test an unusable base would leave a bare path such as "/about", which
            // is not empty and would count as an allowed address.
            return origin.isEmpty() ? juce::String() : origin + path;
        };

        return { {
            { "Check Updates", "Velmor downloads and release availability.", on (web, "/plugins/velmor") },
            { "User Guide", "Velmor documentation and control reference.", on (web, "/plugins/velmor/details") },
            { "Changelog", "Velmor version history and release notes.", on (web, "/plugins/velmor/changes") },
            { "Website", "Vantoril website.", on (web, "/") },
            { "Contact", "Contact Vantoril support.", on (support, "/") },
            { "About / Support me", "About Vantoril and optional support.", on (web, "/about") },
            { "Legal / Software Terms", "Vantoril software license and terms.", on (web, "/software-terms") },
        } };
    }

    const Table& forThisBuild()
    {
        static const Table links = make (VELMOR_WEBSITE_URL, VELMOR_SUPPORT_URL);
        return links;
    }

    bool isAllowed (const juce::String& address, const Table& links)
    {
        // Links with an unusable base hold an empty address, so an empty request would match them
        // below.
        if (address.isEmpty())
            return false;

        for (const auto& link : links)
            if (link.address == address)
                return true;

        return false;
    }
}
