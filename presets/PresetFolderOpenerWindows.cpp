#if defined (_WIN32)

#include "PresetFolderOpener.h"

#include "WindowsHeaders.h"

#include <shellapi.h>

bool openFolderInFileManager (const juce::File& folder)
{
    const auto path = folder.getFullPathName();

    if (path.isEmpty() || ! folder.isDirectory())
        return false;

    // The folder itself is the file to open (Explorer shows it); nothing of the path is
    // passed as parameters. Values above 32 mean success.
    const auto result = ::ShellExecuteW (nullptr, L"open", path.toWideCharPointer(), nullptr, nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR> (result) > 32;
}

#endif
