/*
 * Answers what a path is and reads files without following a link at the path itself, and also
 * renames files and creates folders. The part inside the platform guard is the POSIX form: its
 * queries go through lstat, while its reader opens the file first, checks type and size on the
 * descriptor and then hands a read callback to the loop at the end. That loop and the folder
 * creation stand outside the guard and serve Windows as well.
 */
#include "PresetFileSystem.h"

#if ! defined (_WIN32)

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
 #define RENAME_NOREPLACE (1 << 0)
#endif

namespace
{
    // An empty path and any lstat error, a parent folder without search permission included, give
    // false, so the queries below then report that nothing is there.
    bool linkStatus (const juce::File& path, struct stat& info)
    {
        const auto& name = path.getFullPathName();

        if (name.isEmpty())
            return false;

        return ::lstat (name.toRawUTF8(), &info) == 0;
    }
}

bool isSymbolicLinkPath (const juce::File& path)
{
    struct stat info {};
    return linkStatus (path, info) && S_ISLNK (info.st_mode);
}

bool pathExists (const juce::File& path)
{
    struct stat info {};
    return linkStatus (path, info);
}

bool isRegularFilePath (const juce::File& path)
{
    struct stat info {};
    return linkStatus (path, info) && S_ISREG (info.st_mode);
}

bool isDirectoryPath (const juce::File& path)
{
    struct stat info {};
    return linkStatus (path, info) && S_ISDIR (info.st_mode);
}

RegularFileRead readRegularFile (const juce::File& path, size_t maximumBytes, juce::MemoryBlock& content)
{
    content.reset();
    const auto& name = path.getFullPathName();

    if (name.isEmpty())
        return RegularFileRead::notRegular;

    // O_NOFOLLOW guards only the last component of the path. O_NOCTTY keeps a terminal from
    // becoming the controlling one, and O_CLOEXEC keeps the descriptor out of programs that the
    // process starts.
    const auto descriptor = ::open (name.toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);

    // ELOOP is how O_NOFOLLOW refuses a link, and ENXIO is what opening a socket gives. Other
    // errors, such as missing permission, are failures.
    if (descriptor < 0)
        return errno == ENOENT || errno == ELOOP || errno == ENOTDIR || errno == ENXIO ? RegularFileRead::notRegular
                                                                                        : RegularFileRead::failed;

    struct Closer { int fd; ~Closer() { ::close (fd); } } closer { descriptor };
    struct stat info {};

    if (::fstat (descriptor, &info) != 0)
        return RegularFileRead::failed;

    if (! S_ISREG (info.st_mode))
        return RegularFileRead::notRegular;

    if (info.st_size < 0 || (unsigned long long) info.st_size > (unsigned long long) maximumBytes)
        return RegularFileRead::tooLarge;

    return readOpenedFile ((size_t) info.st_size, maximumBytes, content, [descriptor] (void* destination, size_t bytes)
    {
        for (;;)
        {
            const auto got = ::read (descriptor, destination, bytes);

            // A signal can interrupt the call before any byte arrives; without the retry that
            // would count as a failed read.
            if (got >= 0 || errno != EINTR)
                return (long long) got;
        }
    });
}

bool renameReplacing (const juce::File& from, const juce::File& to)
{
    const auto source = from.getFullPathName();
    const auto destination = to.getFullPathName();
    return source.isNotEmpty() && destination.isNotEmpty() && std::rename (source.toRawUTF8(), destination.toRawUTF8()) == 0;
}

int renameWithoutReplacing (const juce::File& from, const juce::File& to)
{
    const auto source = from.getFullPathName();
    const auto destination = to.getFullPathName();

    if (source.isEmpty() || destination.isEmpty())
        return ENOENT;

   #ifdef SYS_renameat2
    if (::syscall (SYS_renameat2, AT_FDCWD, source.toRawUTF8(), AT_FDCWD, destination.toRawUTF8(), RENAME_NOREPLACE) == 0)
        return 0;

    // These three mean that the kernel or the file system lacks the exclusive rename, so the hard
    // link is tried. Any other error, EEXIST above all, is the final answer.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
   #endif

    // No exclusive rename on this file system: a hard link fails when the name is taken.
    if (::link (source.toRawUTF8(), destination.toRawUTF8()) != 0)
        return errno;

    ::unlink (source.toRawUTF8());
    return 0;
}

#endif

juce::Result createPresetFolder (const juce::File& folder)
{
    if (folder == juce::File() || ! juce::File::isAbsolutePath (folder.getFullPathName()))
        return juce::Result::fail ("The user's application-data folder could not be found.");

    // Another process may create the same folder (or one of its parents) at the same
    // moment; its mkdir then fails here with "File exists" although the folder is there.
    auto result = juce::Result::ok();

    // Each attempt can get past a parent that another process has just created; after the fourth
    // the last error is returned.
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        result = folder.createDirectory();

        if (result.wasOk() || folder.isDirectory())
            return juce::Result::ok();
    }

    return result;
}

// With 10 bytes expected and a maximum of 20 the buffer starts at 11. An unchanged file fills 10,
// the next read gives 0 and content is cut to 10. A file that grew fills all 11, the buffer
// becomes 21 (the smaller of 22 and 21), and the 21st byte makes it tooLarge.
RegularFileRead readOpenedFile (size_t expectedBytes, size_t maximumBytes, juce::MemoryBlock& content,
                                const std::function<long long (void*, size_t)>& readSome)
{
    // One byte more than the size tells a file that grew meanwhile.
    content.setSize (juce::jmin (expectedBytes, maximumBytes) + 1);
    size_t filled = 0;

    for (;;)
    {
        const auto got = readSome (static_cast<char*> (content.getData()) + filled, content.getSize() - filled);

        if (got < 0)
        {
            content.reset();
            return RegularFileRead::failed;
        }

        if (got == 0)
            break;

        filled += (size_t) got;

        if (filled > maximumBytes)
        {
            content.reset();
            return RegularFileRead::tooLarge;
        }

        // The buffer must grow before the next read: a request for 0 bytes would return 0 and look
        // like the end of the file.
        if (filled == content.getSize())
            content.setSize (juce::jmin (content.getSize() * 2, maximumBytes + 1));
    }

    content.setSize (filled);
    return RegularFileRead::read;
}
