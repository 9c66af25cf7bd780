/*
 * Turns a command line into a HostOptions value and answers wrong arguments by throwing
 * HostError::usage. parse walks the arguments once, left to right, and takeValue moves its index
 * past each value an option consumes. Small parsers turn values into numbers, sizes, settings and
 * editor steps; settings, sizes and steps are appended to arrays and so keep command-line order,
 * while for a repeated single-value option the last one wins. The options are checked against each
 * other after the walk, so their order does not matter for that. Paths stay text until
 * resolveCommandLinePath turns them into files.
 */
#include "HostOptions.h"

#include "HostError.h"

namespace
{
    /** The value that follows option at position i; advances i past it. */
    juce::String takeValue (const juce::StringArray& arguments, int& i, const juce::String& option)
    {
        // An option in the place of the value means the value was left out.
        if (i + 1 >= arguments.size() || arguments[i + 1].isEmpty() || arguments[i + 1].startsWith ("--"))
            throw HostError::usage ((option + " needs a value").toStdString());

        // i is the loop index of parse, taken by reference: it now rests on the value, and the
        // loop's own ++i goes on to the next option. With "--input a.wav --play", i goes from 0 to
        // 1 here and the loop continues at 2. A value with a single dash, such as "-5", gets
        // through and is judged by the option's own parser.
        return arguments[++i];
    }

    /** A whole number from minimum to maximum, e.g. for --block-size. */
    int parseWholeNumber (const juce::String& text, const juce::String& option, int minimum, int maximum)
    {
        // Spaces around the number are accepted, but the complaint quotes the text as it was
        // given.
        const auto trimmed = text.trim();
        // Built before the checks because the format check and the range check share it.
        // "--editor-size 0x698" ends as: --editor-size needs a whole number from 1 to 20000, not
        // "0".
        const auto complaint = option + " needs a whole number from " + juce::String (minimum) + " to "
                             + juce::String (maximum) + ", not \"" + text + "\"";

        // The empty test is needed because containsOnly holds for an empty string. Digits alone
        // means that signs are refused, so a caller that allows a sign has to strip it first. At
        // most nine digits, leading zeros included, keeps the largest value at 999999999, which
        // fits an int, so the conversion below cannot overflow.
        if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789") || trimmed.length() > 9)
            throw HostError::usage (complaint.toStdString());

        const auto value = trimmed.getIntValue();

        // Both limits are themselves allowed: for --block-size, 1 and 65536 pass while 0 and 65537
        // are refused.
        if (value < minimum || value > maximum)
            throw HostError::usage (complaint.toStdString());

        return value;
    }

    // The upper limit for editor widths and heights, and also for the coordinates of pointer
    // steps.
    constexpr int largestEditorSide = 20000;

    /** "WIDTHxHEIGHT" of --editor-size, --editor-host-size and --editor-host-minimum. */
    HostOptions::EditorSizeRequest parseEditorSize (const juce::String& text, const juce::String& option)
    {
        // The first x of either case separates the two numbers. In "940x698" it is at index 3,
        // which gives "940" and "698"; "940x698x2" leaves "698x2" as the height, which the digit
        // check refuses.
        const auto separator = text.indexOfAnyOf ("xX");

        // Without this check the user would be told about a whole number instead of the
        // WIDTHxHEIGHT form.
        if (separator < 0)
            throw HostError::usage ((option + " needs WIDTHxHEIGHT, e.g. 940x698, not \"" + text + "\"").toStdString());

        // Both sides must be at least 1, so the height 0 that keeps the current proportions cannot
        // come from here; parse sets it for --editor-width. asksFirst keeps its default of true,
        // and a caller that wants the other behaviour changes it afterwards.
        return { parseWholeNumber (text.substring (0, separator), option, 1, largestEditorSide),
                 parseWholeNumber (text.substring (separator + 1), option, 1, largestEditorSide) };
    }

    using EditorStep = HostOptions::EditorStep;

    /** The modifier or button a trailing word of a pointer step names; false for others. */
    bool applyPointerWord (EditorStep& step, const juce::String& word, bool buttonAllowed)
    {
        // Words match in either case and with spaces around them, so "Shift" and " shift" both
        // work.
        const auto lower = word.trim().toLowerCase();

        // The order of this chain matters: modifiers are tried before buttonAllowed is looked at,
        // so a wheel step takes "shift" but refuses "right". Modifiers are flags that add up, and
        // repeating one changes nothing; a button replaces the one before it, so the last one
        // named counts.
        if (lower == "shift")        step.modifiers |= EditorStep::shift;
        else if (lower == "ctrl")    step.modifiers |= EditorStep::control;
        else if (lower == "alt")     step.modifiers |= EditorStep::alt;
        else if (! buttonAllowed)    return false;
        else if (lower == "left")    step.button = 1;
        else if (lower == "middle")  step.button = 2;
        else if (lower == "right")   step.button = 3;
        else                         return false;

        return true;
    }

    /** A pointer step's value: `numbers` whole numbers separated by commas (points of the
        editor, in its logical pixels), then optional words for the button and the held
        keys. The last number may be signed when lastSigned is set (the wheel's notches). */
    struct PointerOption
    {
        const char* name;
        EditorStep::Kind kind;
        int numbers;            ///< 2: X,Y; 3: X,Y,N; 4: X1,Y1,X2,Y2
        // Whether "left", "middle" or "right" may follow the numbers.
        bool buttonAllowed;
        // When set, the last number is a signed amount from 1 to 100 either way and ends up in the
        // step's amount, not in a coordinate.
        bool lastSigned;
        // Completes the complaint after "needs", so it has to read as the expected form and agree
        // with the other fields of its row.
        const char* format;
    };

    // One row describes one pointer option completely: parse finds it by name and parsePointerStep
    // follows its fields, so another option of the same shape needs a row here and no new branch
    // in parse. Each row has at least two numbers, which parsePointerStep relies on when it fills
    // the point.
    constexpr PointerOption pointerOptions[] {
        { "--editor-click", EditorStep::Kind::click, 2, true, false, "X,Y[,BUTTON][,MODIFIER]..., e.g. 470,22" },
        { "--editor-double-click", EditorStep::Kind::doubleClick, 2, true, false, "X,Y[,BUTTON][,MODIFIER]..., e.g. 470,22" },
        { "--editor-hover", EditorStep::Kind::hover, 2, false, false, "X,Y, e.g. 470,22" },
        { "--editor-drag", EditorStep::Kind::drag, 4, true, false, "X1,Y1,X2,Y2[,BUTTON][,MODIFIER]..., e.g. 100,148,100,100,right" },
        { "--editor-press", EditorStep::Kind::press, 2, true, false, "X,Y[,BUTTON][,MODIFIER]..., e.g. 300,200" },
        { "--editor-wheel", EditorStep::Kind::wheel, 3, false, true, "X,Y,NOTCHES[,MODIFIER]..., e.g. 100,148,-2" },
    };

    // The result points into the table above, which lives as long as the program, so callers may
    // keep it. Null means that the argument is no pointer option, and parse goes on to its next
    // branches.
    const PointerOption* findPointerOption (const juce::String& argument)
    {
        for (const auto& option : pointerOptions)
            if (argument == option.name)
                return &option;

        return nullptr;
    }

    // Reads the numbers first and the words after them. For --editor-drag with
    // "100,148,100,100,right" there are five parts: four numbers give the point 100,148 and the
    // target 100,100, and the fifth part sets button 3.
    EditorStep parsePointerStep (const PointerOption& pointer, const juce::String& text)
    {
        const auto kind = pointer.kind;
        const auto numbers = pointer.numbers;
        const auto buttonAllowed = pointer.buttonAllowed;
        const auto lastSigned = pointer.lastSigned;
        const juce::String option (pointer.name);
        const auto complaint = option + " needs " + pointer.format + ", not \"" + text + "\"";
        // Empty parts are kept, so "470,,22" has an empty second number, which is refused instead
        // of being skipped.
        auto parts = juce::StringArray::fromTokens (text, ",", "");

        // Comes before the numbers are read, so that a list that is too short gets the complaint
        // with the full format and not one about an empty number.
        if (parts.size() < numbers)
            throw HostError::usage (complaint.toStdString());

        juce::Array<int> values;

        for (int n = 0; n < numbers; ++n)
        {
            const auto part = parts[n].trim();

            // Only the last number is treated this way; the X and Y before it are ordinary
            // coordinates.
            if (lastSigned && n == numbers - 1)
            {
                // parseWholeNumber accepts digits only, so the sign is taken off here and put back
                // on the next line: "-2" gives magnitude 2 and then -2, while "+3" and "3" both
                // give 3. The minimum of 1 refuses a wheel step of zero notches.
                const auto magnitude = parseWholeNumber (part.trimCharactersAtStart ("+-"), option, 1, 100);
                values.add (part.startsWithChar ('-') ? -magnitude : magnitude);
            }
            else
            {
                // Coordinates start at 0, the editor's left or top edge, and cannot be negative.
                values.add (parseWholeNumber (part, option, 0, largestEditorSide));
            }
        }

        // What the text does not mention keeps the defaults of EditorStep: left button, no
        // modifiers, target 0,0 and amount 0.
        EditorStep step;
        step.kind = kind;
        step.point = { values[0], values[1] };

        if (numbers == 4)
            step.target = { values[2], values[3] };

        if (lastSigned)
            step.amount = values.getLast();

        // Starts right after the numbers and takes the words in any order. A surplus number ends
        // up here as well: in "470,22,5" the "5" is no known word, so the whole step is refused.
        for (int n = numbers; n < parts.size(); ++n)
            if (! applyPointerWord (step, parts[n], buttonAllowed))
                throw HostError::usage (complaint.toStdString());

        return step;
    }

    /** "NAME" or "shift+ctrl+NAME" of --editor-key. */
    EditorStep parseKeyStep (const juce::String& text)
    {
        EditorStep step;
        step.kind = EditorStep::Kind::pressKey;
        // The last part is the key and the parts before it are modifiers: "shift+ctrl+Tab" gives
        // "shift", "ctrl" and "Tab".
        auto parts = juce::StringArray::fromTokens (text, "+", "");

        // "shift++" would be a plus key: X names it "plus", so '+' only separates.
        step.text = parts.isEmpty() ? juce::String() : parts[parts.size() - 1].trim();

        // Stops before the last part, so a key called Left is never mistaken for a mouse button.
        // Buttons are not allowed among the modifiers; a wrong word empties the key name, which
        // leads to the one complaint below.
        for (int n = 0; n < parts.size() - 1; ++n)
            if (! applyPointerWord (step, parts[n], false))
                step.text.clear();

        // The underscore is needed for X names such as Page_Up. The case of the name is kept, and
        // whether X knows such a key is not checked here.
        if (step.text.isEmpty() || ! step.text.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_"))
            throw HostError::usage (("--editor-key needs a key name such as Return, Escape, Tab, BackSpace or a, "
                                     "with modifiers as in shift+Tab, not \"" + text + "\"").toStdString());

        return step;
    }

    // For steps that need no position: typing passes its text with amount 0, and waiting passes
    // its milliseconds with an empty text.
    EditorStep makeStep (EditorStep::Kind kind, int amount, const juce::String& text)
    {
        EditorStep step;
        step.kind = kind;
        step.amount = amount;
        step.text = text;
        return step;
    }

    /** Options that make no sense together. */
    void checkCombinations (const HostOptions& options)
    {
        // Has to come before the early return below, which leaves for exactly the runs that this
        // check refuses.
        if (options.play && ! options.opensEditor())
            throw HostError::usage ("--play needs the editor open (--screenshot, --editor-width, --editor-size, --editor-cycles or a user step such as --editor-click)");

        // The remaining rules concern runs with an editor, so --info together with --output
        // passes.
        if (! options.opensEditor())
            return;

        // One --editor-host-size or --editor-host-minimum is enough to make the whole run drive
        // the view directly. Any size that still has asksFirst set then clashes, so "--editor-size
        // 940x698 --editor-host-minimum 800x600" is refused.
        if (options.drivesViewDirectly())
            for (const auto& request : options.editorSizes)
                if (request.asksFirst)
                    throw HostError::usage ("--editor-width and --editor-size go through JUCE's host window, which "
                                            "--editor-host-size and --editor-host-minimum replace: use one kind");

        // Names the first group that clashes and no more: with both --info and --bench given, the
        // message speaks of the queries. Null means no clash.
        const auto clash = options.isQueryOnly() ? "--info, --list-parameters and --latency"
                         : options.bench ? "--bench"
                         : options.outputPath.isNotEmpty() || options.plotPath.isNotEmpty() ? "--output and --plot"
                         : nullptr;

        if (clash != nullptr)
            throw HostError::usage ((juce::String ("the editor options render no file and answer no query: leave out ") + clash).toStdString());
    }

    HostOptions::ParameterSetting parseSetting (const juce::String& text)
    {
        // The first "=" splits, so the text may contain more of them: "Mode=a=b" sets "Mode" to
        // "a=b".
        const auto equals = text.indexOfChar ('=');

        if (equals < 0)
            throw HostError::usage (("--set needs \"Parameter Name=text\", but \"" + text + "\" has no \"=\"").toStdString());

        // Spaces around both sides are dropped, so "Gain = -6 dB" gives "Gain" and "-6 dB".
        HostOptions::ParameterSetting setting { text.substring (0, equals).trim(), text.substring (equals + 1).trim() };

        // Only the name is required. "Gain=" is accepted here and carries an empty text.
        if (setting.name.isEmpty())
            throw HostError::usage (("--set \"" + text + "\" names no parameter before \"=\"").toStdString());

        return setting;
    }
}

juce::File resolveCommandLinePath (const juce::String& path)
{
    // getChildFile returns an absolute path as it is, so both kinds of path go through this one
    // call. The current folder is the one at the time of the call, not at the time of parsing.
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

juce::String HostOptions::EditorStep::describe() const
{
    const auto at = [] (juce::Point<int> p) { return juce::String (p.x) + "," + juce::String (p.y); };
    juce::StringArray held;

    // The left button is the default and is left unmentioned. The order is fixed as button, shift,
    // ctrl, alt, whatever the order on the command line was: "100,148,shift,right" is reported as
    // "(right, shift)".
    if (button == 2) held.add ("middle");
    if (button == 3) held.add ("right");
    if ((modifiers & shift) != 0) held.add ("shift");
    if ((modifiers & control) != 0) held.add ("ctrl");
    if ((modifiers & alt) != 0) held.add ("alt");

    const auto extras = held.isEmpty() ? juce::String() : " (" + held.joinIntoString (", ") + ")";

    // Without a default case, a compiler that checks switches over enums can point out a Kind that
    // was added without a text here.
    switch (kind)
    {
        case Kind::click:       return "editor click: " + at (point) + extras;
        case Kind::doubleClick: return "editor double-click: " + at (point) + extras;
        case Kind::hover:       return "editor hover: " + at (point);
        case Kind::drag:        return "editor drag: " + at (point) + " -> " + at (target) + extras;
        case Kind::press:       return "editor press: " + at (point) + extras;
        case Kind::wheel:       return "editor wheel: " + at (point) + " by " + juce::String (amount) + extras;
        case Kind::typeText:    return "editor type: " + text;
        case Kind::pressKey:    return "editor key: " + text + extras;
        case Kind::wait:        return "editor wait: " + juce::String (amount) + " ms";
    }

    return {};
}

juce::File HostOptions::getOutputFile() const
{
    if (outputPath.isNotEmpty())
        return resolveCommandLinePath (outputPath);

    // Only the input's bare name is used, so "songs/loop.wav" becomes "loop-out.wav" under out/,
    // and inputs of the same name from different folders share one output file.
    const auto name = inputPath.isEmpty() ? juce::String ("demo-out.wav")
                                          : resolveCommandLinePath (inputPath).getFileNameWithoutExtension() + "-out.wav";

    // This only names the file; neither the folder nor the file is created here.
    return juce::File::getCurrentWorkingDirectory().getChildFile ("out").getChildFile (name);
}

HostOptions HostOptions::parse (const juce::StringArray& arguments, const juce::String& defaultPluginPath)
{
    HostOptions options;
    // Set before the walk, so that --plugin can replace it.
    options.pluginPath = defaultPluginPath;

    for (int i = 0; i < arguments.size(); ++i)
    {
        // The reference stays on the option's name after takeValue has moved i, so later
        // complaints name the option and not its value.
        const auto& argument = arguments[i];

        if (argument == "--help" || argument == "-h")
            options.showHelp = true;
        else if (argument == "--plugin")
            options.pluginPath = takeValue (arguments, i, argument);
        else if (argument == "--input")
            options.inputPath = takeValue (arguments, i, argument);
        else if (argument == "--output")
            options.outputPath = takeValue (arguments, i, argument);
        else if (argument == "--sidechain")
            options.sidechainPath = takeValue (arguments, i, argument);
        else if (argument == "--set")
            options.settings.add (parseSetting (takeValue (arguments, i, argument)));
        else if (argument == "--block-size")
            options.blockSize = parseWholeNumber (takeValue (arguments, i, argument), argument, 1, 65536);
        else if (argument == "--state-in")
            options.stateInPath = takeValue (arguments, i, argument);
        else if (argument == "--state-out")
            options.stateOutPath = takeValue (arguments, i, argument);
        else if (argument == "--plot")
            options.plotPath = takeValue (arguments, i, argument);
        else if (argument == "--screenshot")
            options.screenshotPath = takeValue (arguments, i, argument);
        else if (argument == "--editor-width")
            options.editorSizes.add ({ parseWholeNumber (takeValue (arguments, i, argument), argument, 1, largestEditorSide), 0 });
        else if (argument == "--editor-size")
            options.editorSizes.add (parseEditorSize (takeValue (arguments, i, argument), argument));
        else if (argument == "--editor-host-size")
        {
            // Reads the size just like --editor-size; the next line is what tells the two apart
            // and makes drivesViewDirectly true for the run.
            auto request = parseEditorSize (takeValue (arguments, i, argument), argument);
            request.asksFirst = false;
            options.editorSizes.add (request);
        }
        else if (argument == "--editor-host-minimum")
        {
            // Both sides are at least 1 after parsing, so a minimum that was given can never look
            // like the 0 x 0 that stands for none.
            const auto minimum = parseEditorSize (takeValue (arguments, i, argument), argument);
            options.hostMinimumSize = { minimum.width, minimum.height };
        }
        else if (const auto* pointer = findPointerOption (argument))
            options.editorSteps.add (parsePointerStep (*pointer, takeValue (arguments, i, argument)));
        else if (argument == "--editor-type")
            options.editorSteps.add (makeStep (EditorStep::Kind::typeText, 0, takeValue (arguments, i, argument)));
        else if (argument == "--editor-key")
            options.editorSteps.add (parseKeyStep (takeValue (arguments, i, argument)));
        else if (argument == "--editor-wait")
            options.editorSteps.add (makeStep (EditorStep::Kind::wait, parseWholeNumber (takeValue (arguments, i, argument), argument, 0, 600000), {}));
        else if (argument == "--editor-cycles")
            options.editorCycles = parseWholeNumber (takeValue (arguments, i, argument), argument, 1, 1000);
        else if (argument == "--editor-time")
            options.editorTimeMs = parseWholeNumber (takeValue (arguments, i, argument), argument, 0, 600000);
        else if (argument == "--play")
            options.play = true;
        else if (argument == "--bench")
            options.bench = true;
        else if (argument == "--info")
            options.showInfo = true;
        else if (argument == "--list-parameters")
            options.listParameters = true;
        else if (argument == "--latency")
            options.showLatency = true;
        else if (argument == "--quiet" || argument == "-q")
            options.quiet = true;
        else
            throw HostError::usage (("unknown argument \"" + argument + "\" (see --help)").toStdString());
    }

    // Needs the complete options, since a clash may come from any two places on the command line.
    // Runs with --help pass through it too.
    checkCombinations (options);
    return options;
}

juce::String HostOptions::getUsage()
{
    // The defaults and ranges in this text are written by hand: 512 and 500 repeat initialisers in
    // HostOptions, while limits such as 65536, 1000 and 100 repeat those used by the parsers
    // above. Whoever changes one has to change the other. The literals join into a single string,
    // so each line needs its own newline.
    return
        "Usage: velmor-host [options]\n"
        "\n"
        "Renders an audio file (or a built-in demo of drums and bass) through the Velmor\n"
        "VST3 bundle, loaded through its factory as a DAW loads it, and prints a report.\n"
        "\n"
        "Rendering:\n"
        "  --input FILE          WAV or AIFF file to render, mono or stereo\n"
        "                        (default: about 8 s of synthetic drums and bass, 48 kHz stereo)\n"
        "  --output FILE         WAV file to write, 32-bit float, same rate and channels as the\n"
        "                        input (default: out/demo-out.wav, or out/<input name>-out.wav)\n"
        "  --sidechain FILE      mono or stereo file for the sidechain bus (same sample rate;\n"
        "                        cut or padded with silence to the input's length)\n"
        "  --set \"Name=text\"     sets a parameter by its name from text, through the\n"
        "                        parameter's own text conversion (repeatable)\n"
        "  --block-size N        samples per process call, 1 to 65536 (default 512)\n"
        "  --plot FILE.png       also draws the input and output level envelopes over time and\n"
        "                        the gain change between them into a PNG picture\n"
        "  --quiet, -q           no progress display\n"
        "\n"
        "State:\n"
        "  --state-in FILE       restores raw plug-in state bytes (IComponent::setState)\n"
        "                        before --set and rendering\n"
        "  --state-out FILE      writes the raw plug-in state (IComponent::getState) at the end\n"
        "\n"
        "Queries (nothing is rendered when one of these is given):\n"
        "  --info                factory and class information and the parameter count\n"
        "  --list-parameters     index, name, label, default value, default text, current\n"
        "                        value, current text and id of every parameter, tab-separated\n"
        "  --latency             the latency the plug-in reports after prepare, in samples\n"
        "  --bench               the real-time factor at each quality (Eco, Good, Better,\n"
        "                        Ultra) on the input or the demo, one thread; writes no file\n"
        "\n"
        "Editor (opens the plug-in's editor through its VST3 view in a window on the X\n"
        "display; without DISPLAY the host runs itself under xvfb-run; renders no file):\n"
        "  --screenshot FILE.png saves what the editor window shows as a PNG picture\n"
        "  --editor-width N      asks the editor for width N through the view's resize, the\n"
        "                        height in the current proportions (repeatable, in order);\n"
        "                        prints the size the plug-in accepted\n"
        "  --editor-size WxH     the same with an explicit height (repeatable)\n"
        "  --editor-host-size WxH  the host sets this size on the view (IPlugView::onSize)\n"
        "                        without asking it first (checkSizeConstraint), as some DAWs'\n"
        "                        window frames do (repeatable); prints the sizes the plug-in\n"
        "                        asked for in answer (IPlugFrame::resizeView)\n"
        "  --editor-host-minimum WxH  the host's window never gets smaller than this; the\n"
        "                        plug-in's resize requests are answered with the size the\n"
        "                        window takes. Both options host the view directly instead\n"
        "                        of through JUCE's host window, and exclude --editor-width\n"
        "                        and --editor-size\n"
        "  User steps, after the sizes, in command-line order, each through the X server's\n"
        "  XTEST extension (what lies there on the screen gets it, popups of the editor too)\n"
        "  and followed by 400 ms for the editor to answer; X,Y are the editor's pixels from\n"
        "  its top-left corner; BUTTON is left (default), middle or right; MODIFIER is shift,\n"
        "  ctrl or alt, held through the step:\n"
        "  --editor-click X,Y[,BUTTON][,MODIFIER]...          a click\n"
        "  --editor-double-click X,Y[,BUTTON][,MODIFIER]...   two clicks in quick succession\n"
        "  --editor-hover X,Y    the pointer moves there and rests\n"
        "  --editor-drag X1,Y1,X2,Y2[,BUTTON][,MODIFIER]...   press at X1,Y1, move in small\n"
        "                        steps to X2,Y2, release there\n"
        "  --editor-press X,Y[,BUTTON][,MODIFIER]...   presses at X,Y and holds the button\n"
        "                        (and MODIFIER) down; the next pointer step (click, hover,\n"
        "                        drag, wheel, press) releases it first, where the pointer\n"
        "                        is, else the end after --screenshot does; keys leave it down\n"
        "  --editor-wheel X,Y,N[,MODIFIER]...  N wheel notches at X,Y, up for N > 0, down for\n"
        "                        N < 0 (1 to 100 either way)\n"
        "  --editor-type TEXT    types TEXT key by key where the keyboard focus is\n"
        "  --editor-key KEY      presses one key by its X name (Return, Escape, Tab, BackSpace,\n"
        "                        Delete, Left, Up, Home, a ...), modifiers as shift+Tab\n"
        "  --editor-wait MS      lets the editor run MS ms more before the next step\n"
        "  --editor-cycles N     opens and closes the editor N times first (1 to 1000)\n"
        "  --editor-time MS      how long the editor paints before the picture (default 500)\n"
        "  --play                plays the input (or the demo) through the plug-in in real\n"
        "                        time on another thread, looped, while the editor is open\n"
        "\n"
        "Other:\n"
        "  --plugin PATH         VST3 bundle to load (default: the bundle of this build)\n"
        "  --help, -h            this text\n"
        "\n"
        "Exit codes: 0 success, 1 failure (files, bundle, parameters), 2 wrong arguments.\n";
}
