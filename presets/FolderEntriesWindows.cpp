/*
 * Lists a folder through a wildcard search, sorting names into files and folders by the attributes
 * that come with each result, so no entry needs a second query.
 */
#if defined (_WIN32)

#include "FolderEntries.h"

#include "WindowsHeaders.h"

FolderEntries readFolderEntries (const juce::File& folder)
{
    FolderEntries entries;
    const auto& path = folder.getFullPathName();

    if (path.isEmpty())
        return entries;

    // Trimming first gives one separator for drive roots too: "C:\" becomes "C:\*".
    const auto pattern = path.trimCharactersAtEnd ("\\/") + "\\*";
    WIN32_FIND_DATAW found {};
    auto search = ::FindFirstFileExW (pattern.toWideCharPointer(), FindExInfoBasic, &found,
                                      FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);

    if (search == INVALID_HANDLE_VALUE)
        return entries;

    // The search call has already filled found with the first entry, so the body runs before
    // FindNextFileW.
    do
    {
        const auto name = juce::String (found.cFileName);
        const auto attributes = found.dwFileAttributes;

        if (name == "." || name == ".." || (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) != 0)
            continue;

        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            entries.folders.add (name);
        else
            entries.files.add (name);
    }
    while (::FindNextFileW (search, &found));

    ::FindClose (search);
    return entries;
}

#endif
