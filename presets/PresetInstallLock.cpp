#include "PresetInstallLock.h"

#include "PresetFileSystem.h"
#include "UserDataFolder.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    /** The lock names held by this process. */
    struct HeldLockRegistry
    {
        std::mutex mutex;
        std::set<std::string> names;
    };

    HeldLockRegistry& heldLocks()
    {
        static HeldLockRegistry registry;
        return registry;
    }

    /** Opens (creating it when needed) the lock file without following a link; -1 on failure. */
    int openLockFile (const juce::File& file)
    {
        const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);

        if (fd < 0)
            return -1;

        struct stat info {};

        if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
        {
            ::close (fd);
            return -1;
        }

        return fd;
    }
}

juce::String getPresetInstallLockName (const juce::File& presetsFolder)
{
    const auto hash = (juce::uint64) presetsFolder.getFullPathName().hashCode64();
    return "VantorilVelmorPresetInstall-" + juce::String::toHexString (hash);
}

juce::File PresetInstallLock::getLockFile (const juce::String& lockName)
{
    const auto base = findUserApplicationDataFolder();

    if (base == juce::File())
        return {};

    return base.getChildFile ("Vantoril").getChildFile ("." + lockName + ".lock");
}

PresetInstallLock::PresetInstallLock (const juce::String& lockName)
    : name (lockName)
{
}

PresetInstallLock::~PresetInstallLock()
{
    exit();
}

bool PresetInstallLock::tryEnter()
{
    if (held)
        return true;

    unavailable = false;

    auto& registry = heldLocks();
    const std::lock_guard<std::mutex> guard (registry.mutex);
    const auto key = name.toStdString();

    if (registry.names.count (key) != 0)
        return false;

    const auto file = getLockFile (name);

    const int fd = (file != juce::File() && createPresetFolder (file.getParentDirectory()).wasOk()) ? openLockFile (file) : -1;

    if (fd < 0)
    {
        unavailable = true;
        return false;
    }

    if (::flock (fd, LOCK_EX | LOCK_NB) != 0)
    {
        unavailable = errno != EWOULDBLOCK;
        ::close (fd);
        return false;
    }

    registry.names.insert (key);
    descriptor = fd;
    held = true;
    return true;
}

void PresetInstallLock::exit()
{
    if (! held)
        return;

    auto& registry = heldLocks();
    const std::lock_guard<std::mutex> guard (registry.mutex);

    ::flock (descriptor, LOCK_UN);
    ::close (descriptor);
    descriptor = -1;
    held = false;
    registry.names.erase (name.toStdString());
}
