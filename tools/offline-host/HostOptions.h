#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** What one run of the offline host does, as read from its command line.

    Without any query option (--info, --list-parameters, --latency) the host renders
    --input (or the built-in demo signal) through the plug-in to --output. Paths are kept
    as given and resolved against the current folder when used.
*/
struct HostOptions
{
    /** One --set "Parameter Name=text" request, split at its first '='. */
    struct ParameterSetting
    {
        juce::String name;
        juce::String text;
    };

    juce::String pluginPath;                    ///< the VST3 bundle to load
    juce::String inputPath;                     ///< empty: the built-in demo signal
    juce::String outputPath;                    ///< empty: the default under out/
    juce::String sidechainPath;                 ///< empty: no sidechain bus
    juce::String stateInPath;                   ///< raw IComponent state to restore
    juce::String stateOutPath;                  ///< where to write the raw IComponent state
    juce::String plotPath;                      ///< PNG picture of the level envelopes; empty: none
    juce::Array<ParameterSetting> settings;     ///< in command-line order
    int blockSize = 512;                        ///< samples per process call

    bool showHelp = false;
    bool showInfo = false;
    bool listParameters = false;
    bool showLatency = false;
    bool quiet = false;                         ///< no progress display
    bool bench = false;                         ///< measure the real-time factor instead of rendering

    /** True when the run only answers queries and renders nothing. */
    bool isQueryOnly() const noexcept { return showInfo || listParameters || showLatency; }

    /** True when the run writes an output file (neither queries nor --bench). */
    bool rendersToFile() const noexcept { return ! isQueryOnly() && ! bench; }

    /** The output file: --output, else out/demo-out.wav for the demo and
        out/<input name>-out.wav for an input file, both under the current folder. */
    juce::File getOutputFile() const;

    /** Reads the arguments after the program name. Throws HostError::usage for unknown
        options, missing or malformed values and --set texts without "=". */
    static HostOptions parse (const juce::StringArray& arguments, const juce::String& defaultPluginPath);

    /** The --help text. */
    static juce::String getUsage();
};

/** A path from the command line as a file, relative paths taken from the current folder. */
juce::File resolveCommandLinePath (const juce::String& path);
