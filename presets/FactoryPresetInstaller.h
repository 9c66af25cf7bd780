#pragma once

#include "PresetInstallLock.h"

#include <juce_audio_processors/juce_audio_processors.h>

/*  The factory preset installer. It keeps the user's presets folder supplied with the
    factory presets and upgrades what older releases installed there, in numbered
    install versions 1 to 29: a version may run a one-off migration and install new
    factory presets. Each version carried out leaves a marker file in the presets folder,
    so it runs once per user and a deleted or edited factory preset stays as the user
    left it. A forced restore instead rewrites every factory preset and removes a
    user-saved Init.

    Runs in the constructor of every main processor instance, in the editor's
    constructor and from the editor's restore action; one installation at a time per
    presets folder, across instances and processes, under a named lock taken without
    waiting.
*/

/** The current install version. */
constexpr int currentFactoryPresetVersion = 29;

/** The marker of version: ".bundled-presets-v" + version in the presets folder; an empty
    File when the folder is empty. */
juce::File getInstallMarkerFile (const juce::File& presetsFolder, int version);

/** Installs the versions whose markers are missing, or with forceRestore rewrites every
    factory preset, retires "Creative/Ess Control", reinstalls Guitar Crunch, removes a
    user-saved Init and writes missing markers. Returns the first error text or empty.
    When every marker is present and nothing is forced it returns at once: no folder,
    no lock, no state copy. Works on a private copy of the parameter state; the live
    parameters never change. Message thread or the constructing thread. */
juce::String installFactoryPresets (juce::AudioProcessorValueTreeState& parameters, bool forceRestore);

/** Renames an installed "Creative/Ess Control" to its name + ".velmorpreset.retired"
    (a number inserted before the suffix when that name is taken). Empty when done or
    when there is nothing to retire. */
juce::String retireEssControlPreset();

/** Leaves the entered install lock when it goes out of scope, on every return and when
    an exception passes. */
class InstallLockGuard
{
public:
    explicit InstallLockGuard (PresetInstallLock& enteredLock) noexcept : lock (enteredLock) {}
    ~InstallLockGuard() { lock.exit(); }

private:
    PresetInstallLock& lock;

    JUCE_DECLARE_NON_COPYABLE (InstallLockGuard)
};
