#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

/** The name of the installation lock of a presets folder: "VantorilVelmorPresetInstall-"
    followed by the 64-bit hash of the folder's full path (juce::String::hashCode64) in
    lower-case hexadecimal. Any thread. */
juce::String getPresetInstallLockName (const juce::File& presetsFolder);

/** A named lock that one holder at a time can take, across the plug-in instances of one
    process and across processes of the same user.

    Inside the process a registry of held names (under a mutex) refuses a second
    holder; between processes the holder keeps an exclusive lock (ExclusiveLockFile:
    flock, or LockFileEx on Windows) on a private lock file, "." + name + ".lock" in the
    user's "Vantoril" application-data folder, never opened through a link. When that file cannot be opened or locked the lock is
    not taken: it never reports success without holding it. The lock is released by
    exit(), by the destructor, or by the kernel when the holding process ends.

    tryEnter never waits. One object per attempt; not shared between threads.
*/
class PresetInstallLock
{
public:
    explicit PresetInstallLock (const juce::String& lockName);
    ~PresetInstallLock();

    /** Takes the lock without waiting; false when another holder has it or the lock
        file cannot be opened. */
    bool tryEnter();

    /** Releases the lock when this object holds it. */
    void exit();

    bool isHeld() const noexcept { return held; }

    /** True when the last tryEnter failed because the lock file could not be created,
        opened or locked for another reason than another holder. */
    bool wasUnavailable() const noexcept { return unavailable; }

    /** The lock file of a lock name, or an empty File when the user's application-data
        folder cannot be found. */
    static juce::File getLockFile (const juce::String& lockName);

private:
    juce::String name;
    std::intptr_t descriptor = -1;
    bool held = false;
    bool unavailable = false;

    JUCE_DECLARE_NON_COPYABLE (PresetInstallLock)
};
