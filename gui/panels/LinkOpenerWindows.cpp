#if defined (_WIN32)

#include "LinkOpener.h"

#ifndef NOMINMAX
 #define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>

bool ShellLinkOpener::openLink (const juce::String& address)
{
    if (! XdgLinkOpener::isPlainHttpsAddress (address))
        return false;

    // The address is the file to open; values above 32 mean success.
    const auto result = ::ShellExecuteW (nullptr, L"open", address.toWideCharPointer(), nullptr, nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR> (result) > 32;
}

LinkOpener& getSystemLinkOpener()
{
    static ShellLinkOpener opener;
    return opener;
}

#endif
