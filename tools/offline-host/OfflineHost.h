#pragma once

#include "AudioClip.h"
#include "AudioFileIO.h"
#include "HostOptions.h"

#include <optional>

struct LoadedPlugin;
class OfflineRenderer;
class PluginParameters;

/** One run of the offline host: reads the input files, loads the bundle, restores a
    state, applies --set, prepares the plug-in and then either answers the queries, runs
    the benchmark, shows the editor or renders the input (or the demo) to the output and
    prints the report; last it writes the state.

    Main (message) thread, with a JUCE message manager in place.
*/
class OfflineHost
{
public:
    explicit OfflineHost (HostOptions optionsIn) : options (std::move (optionsIn)) {}

    /** Runs everything; returns the process exit code (0). Throws HostError on failure. */
    int run();

private:
    /** Everything read from files before the plug-in is loaded. */
    struct Inputs
    {
        std::optional<AudioClip> input;       ///< empty: the demo
        std::optional<AudioClip> sidechain;
        std::optional<juce::MemoryBlock> state;
        double sampleRate = 0.0;
        int mainChannels = 0;
        int sidechainChannels = 0;
    };

    /** Reads and checks the input, sidechain and state files. */
    Inputs readInputs();

    /** The input file's clip (moved out of inputs) or, without one, the demo. */
    static AudioClip takeSource (Inputs& inputs);

    /** Prints what --info, --list-parameters and --latency ask for. */
    void printQueries (const LoadedPlugin& plugin, const PluginParameters& parameters, int latencySamples) const;

    /** Carries out the editor options (EditorSession), with --play's live audio around them. */
    void showEditor (const LoadedPlugin& plugin, OfflineRenderer& renderer, Inputs& inputs);

    /** Renders the input (or the demo), writes the output file and prints the report. */
    void renderToFile (const LoadedPlugin& plugin, OfflineRenderer& renderer, Inputs& inputs,
                       const juce::StringArray& parameterChanges, int latencySamples);

    HostOptions options;
    AudioFileIO audioFiles;
};
