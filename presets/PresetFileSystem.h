#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/*  File-system queries of the preset library that never follow a symbolic link: a link
    (the form that reparse points take here) is neither a file nor a folder to them.
    Any thread.
*/

/** True when the path itself is a symbolic link (lstat; on Windows any reparse point), dangling or not. */
bool isSymbolicLinkPath (const juce::File& path);

/** True when anything exists at the path, a dangling link included (lstat; on Windows
    GetFileAttributesW, which sees no dangling link under Wine). */
bool pathExists (const juce::File& path);

/** True when a regular file, not a link, exists at the path (lstat). */
bool isRegularFilePath (const juce::File& path);

/** True when a folder, not a link, exists at the path (lstat). */
bool isDirectoryPath (const juce::File& path);

/** What readRegularFile found at a path. */
enum class RegularFileRead
{
    read,         ///< content holds the whole file
    notRegular,   ///< nothing there, or a link, folder, FIFO, device or socket: never opened for reading
    tooLarge,     ///< a regular file of more than maximumBytes; nothing was read
    failed        ///< a regular file that could not be opened or read
};

/** Reads a regular file whole, without following a link at the path itself (O_NOFOLLOW;
    FILE_FLAG_OPEN_REPARSE_POINT on Windows) and without ever blocking on the open
    (O_NONBLOCK, so a FIFO is refused, not waited on): the type and the size are checked
    on the opened file, before any byte is read. A file that grows while it is read past
    maximumBytes counts as too large. */
RegularFileRead readRegularFile (const juce::File& path, size_t maximumBytes, juce::MemoryBlock& content);

/** The reading part of readRegularFile, for a file opened and checked: reads through
    readSome (bytes read, 0 at the end, negative on failure) into content, at most
    maximumBytes (more is tooLarge). */
RegularFileRead readOpenedFile (size_t expectedBytes, size_t maximumBytes, juce::MemoryBlock& content,
                                const std::function<long long (void*, size_t)>& readSome);

/** Renames from to to only when nothing exists at to (renameat2 RENAME_NOREPLACE, or a
    hard link and an unlink where the file system has no such rename; MoveFileExW without
    replacing on Windows). Returns 0 on success, EEXIST when to was taken, another errno
    value otherwise. */
int renameWithoutReplacing (const juce::File& from, const juce::File& to);

/** Renames from to to, replacing a file at to in one step (rename; MoveFileExW with
    MOVEFILE_REPLACE_EXISTING on Windows, with wide-character paths). Returns true on
    success. */
bool renameReplacing (const juce::File& from, const juce::File& to);

/** Creates the folder and its missing parents; a folder that another process created
    at the same moment counts as created. Fails with a message for an empty path (no
    user folder was found), so nothing is created relative to the working folder or at
    the root. */
juce::Result createPresetFolder (const juce::File& folder);
