#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <optional>

/** What one run of the offline host does, as read from its command line.

    Without any query option (--info, --list-parameters, --latency) or editor option
    (--screenshot, --editor-width, --editor-size, --editor-cycles, a user step) the host renders
    --input (or the built-in demo signal) through the plug-in to --output. Paths are kept
    as given and resolved against the current folder when used.

    The editor's user steps (--editor-click, --editor-hover, --editor-drag, ...) are kept
    in command-line order as EditorSteps.
*/
struct HostOptions
{
    /** One --editor-width, --editor-size or --editor-host-size request; height 0 keeps
        the editor's current proportions. */
    struct EditorSizeRequest
    {
        int width = 0;
        int height = 0;
        bool asksFirst = true;  ///< false: the host sets it without checkSizeConstraint
    };

    /** One step a user takes in the open editor, as the pointer or keyboard does it. */
    struct EditorStep
    {
        enum class Kind
        {
            click,          ///< press and release at point
            doubleClick,    ///< two clicks at point in quick succession
            hover,          ///< the pointer moves to point and rests there
            drag,           ///< press at point, move in small steps to target, release
            press,          ///< press at point and hold until the next pointer step or the end
            wheel,          ///< wheel notches at point: amount > 0 up, < 0 down
            typeText,       ///< text typed key by key
            pressKey,       ///< one named key (Return, Escape, Tab, ...) with modifiers
            wait            ///< nothing happens for amount ms
        };

        /** Keys held down through a drag, a click, a held press or a key press. */
        enum Modifier
        {
            shift = 1,
            control = 2,
            alt = 4
        };

        Kind kind = Kind::click;
        juce::Point<int> point;      ///< in the editor's logical pixels
        juce::Point<int> target;     ///< a drag's end
        int button = 1;              ///< X button number: 1 left, 2 middle, 3 right
        int modifiers = 0;           ///< Modifier flags
        int amount = 0;              ///< wheel notches, or the wait in ms
        juce::String text;           ///< typed text, or the key's name

        /** How the step is reported: "editor drag: 100,148 -> 100,100 (right)". */
        juce::String describe() const;
    };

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
    juce::String screenshotPath;                ///< PNG of the editor window; empty: none
    juce::Array<ParameterSetting> settings;     ///< in command-line order
    juce::Array<EditorSizeRequest> editorSizes; ///< host resizes of the open editor, in order
    juce::Array<EditorStep> editorSteps;        ///< clicks, drags, keys ... in the editor, in order
    juce::Point<int> hostMinimumSize;           ///< --editor-host-minimum; 0 x 0: none
    int blockSize = 512;                        ///< samples per process call
    int editorCycles = 0;                       ///< times the editor is opened and closed first
    int editorTimeMs = 500;                     ///< how long the editor is shown before the grab

    bool showHelp = false;
    bool showInfo = false;
    bool listParameters = false;
    bool showLatency = false;
    bool quiet = false;                         ///< no progress display
    bool bench = false;                         ///< measure the real-time factor instead of rendering
    bool play = false;                          ///< play the input (or the demo) live while the editor is open

    /** True when the run only answers queries and renders nothing. */
    bool isQueryOnly() const noexcept { return showInfo || listParameters || showLatency; }

    /** True when the run opens the plug-in's editor (and renders nothing to a file). */
    bool opensEditor() const noexcept
    {
        return screenshotPath.isNotEmpty() || ! editorSizes.isEmpty() || ! editorSteps.isEmpty() || editorCycles > 0
            || drivesViewDirectly();
    }

    /** True when the host drives the editor's view itself (--editor-host-size or
        --editor-host-minimum) instead of through JUCE's host window. */
    bool drivesViewDirectly() const noexcept
    {
        return hostMinimumSize != juce::Point<int>() || std::any_of (editorSizes.begin(), editorSizes.end(),
                                                                      [] (const auto& r) { return ! r.asksFirst; });
    }

    /** True when the run writes an output file (no queries, no --bench, no editor). */
    bool rendersToFile() const noexcept { return ! isQueryOnly() && ! bench && ! opensEditor(); }

    /** The output file: --output, else out/demo-out.wav for the demo and
        out/<input name>-out.wav for an input file, both under the current folder. */
    juce::File getOutputFile() const;

    /** Reads the arguments after the program name. Throws HostError::usage for unknown
        options, missing or malformed values, --set texts without "=" and options that
        do not go together (the editor with queries, --bench or file output; --play
        without the editor). */
    static HostOptions parse (const juce::StringArray& arguments, const juce::String& defaultPluginPath);

    /** The --help text. */
    static juce::String getUsage();
};

/** A path from the command line as a file, relative paths taken from the current folder. */
juce::File resolveCommandLinePath (const juce::String& path);
