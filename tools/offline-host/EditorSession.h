#pragma once

#include "HostOptions.h"
#include "HostedEditor.h"
#include "LivePlayer.h"
#include "ScreenClicker.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The editor options of one run (--editor-cycles, --editor-width, --editor-size, the
    user steps, --screenshot, --editor-time), carried out on the prepared plug-in in this
    order:

    1. --editor-cycles N: the editor is opened and closed N times in a row, the keyboard
       focus moved into the view and out each time; every other time the host's window
       goes first, with the view still in it and its events queued.
    2. With sizes, clicks or a screenshot asked for, the editor is opened once more; with
       sizes or steps, the host waits until its window is ready for a user (framed by
       the window manager, holding the focus, the view shown and painted), then
       proposes each size in command-line order (a width alone keeps the current
       proportions). With --editor-host-size or --editor-host-minimum the host drives the
       view itself (DirectPlugView) and sets each size without asking the plug-in first.
    3. The user steps (clicks, double-clicks, hovers, drags, wheel turns, typed text and
       keys, waits) go to their points of the editor, on the screen, in order, through
       the X server as a user's do; after each, the host waits until the editor has
       handled its events and the drawing it caused has come to rest (a wait lasts its
       own time).
    4. The editor paints for --editor-time ms; --screenshot saves the window's screen area
       as a PNG file; a button that --editor-press still holds is released; the editor
       closes.

    Each step prints "key: value" lines to standard output:

        editor cycles: 20 (opened at 940x406 every time)
        editor opened: 940x406
        editor resize: 500x350 -> 500x216
        editor host size: 1400x1066 -> 1400x1040 (asked for: 1400x1040)
        editor click: 470,22
        editor drag: 100,148 -> 100,100 (right)
        editor press: 300,200
        editor type: -24
        editor key: Return
        editor size: 500x216
        screenshot: /path/to/shot.png (500x216)

    Message thread; the editor windows sit at windowPosition on the X display.
*/
class EditorSession
{
public:
    static constexpr int windowPosition = 20;

    /** With --play, player is what plays meanwhile: its thread's share is reported apart. */
    EditorSession (juce::AudioPluginInstance& instanceIn, const HostOptions& optionsIn, const LivePlayer* playerIn = nullptr)
        : instance (instanceIn), options (optionsIn), player (playerIn)
    {
    }

    /** Runs the steps and prints their lines. Throws HostError. */
    void run();

private:
    void runCycles();
    void runOpenEditor();

    /** Steps 2 to 4 on an open editor: a HostedEditor, or a DirectPlugView with
        --editor-host-size and --editor-host-minimum. */
    template <typename EditorView>
    void runOpenedEditor (EditorView& editor);

    template <typename EditorView>
    void runSteps (EditorView& editor, ScreenClicker& screen);

    juce::AudioPluginInstance& instance;
    const HostOptions& options;
    const LivePlayer* player;
};
