/*
 * Checks a web address character by character and starts xdg-open with it only when it passes; one
 * opener object serves every caller.
 */
#include "LinkOpener.h"

#include "presets/XdgOpen.h"

bool XdgLinkOpener::isPlainHttpsAddress (const juce::String& address)
{
    if (! address.startsWith ("https://") || address.length() <= 8)
        return false;

    for (auto p = address.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (c <= 0x20 || c >= 0x7f || c == '"' || c == '\'' || c == '\\' || c == '`' || c == '<' || c == '>')
            return false;
    }

    return true;
}

bool XdgLinkOpener::openLink (const juce::String& address)
{
    return isPlainHttpsAddress (address) && startXdgOpen (address);
}

LinkOpener& getSystemLinkOpener()
{
    static XdgLinkOpener opener;
    return opener;
}
