/*
 * Takes a named lock through two gates in a fixed order: a set of names shared by the whole
 * process, then an exclusive lock on a file. Taking and releasing both work under the mutex of the
 * set, so other threads see the name and the file lock change together. A name enters the set only
 * once the file lock is held, so a failed attempt leaves nothing to undo.
 */
#include "PresetInstallLock.h"

#include "ExclusiveLockFile.h"
#include "PresetFileSystem.h"
#include "UserDataFolder.h"

#include <mutex>
#include <set>
#include <string>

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

    // Another object in this process holds the name. unavailable stays false, which tells the
    // caller that the lock is busy and not broken.
    if (registry.names.count (key) != 0)
        return false;

    const auto file = getLockFile (name);

    if (file == juce::File() || createPresetFolder (file.getParentDirectory()).failed())
    {
        unavailable = true;
        return false;
    }

    auto handle = ExclusiveLockFile::invalidHandle;
    const auto outcome = ExclusiveLockFile::tryLock (file, handle);

    if (outcome != ExclusiveLockFile::Outcome::locked)
    {
        unavailable = outcome == ExclusiveLockFile::Outcome::unavailable;
        return false;
    }

    registry.names.insert (key);
    descriptor = handle;
    held = true;
    return true;
}

void PresetInstallLock::exit()
{
    if (! held)
        return;

    auto& registry = heldLocks();
    const std::lock_guard<std::mutex> guard (registry.mutex);

    // The file is unlocked before the name leaves the set, so a thread that finds the name free
    // does not meet this object's file lock.
    ExclusiveLockFile::unlock (descriptor);
    descriptor = ExclusiveLockFile::invalidHandle;
    held = false;
    registry.names.erase (name.toStdString());
}
