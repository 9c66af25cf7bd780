#pragma once

#include <juce_core/juce_core.h>

/** Render progress on standard error.

    On a terminal: one bar redrawn in place ("rendering [#####.....]  50%"). Anywhere
    else (logs, pipes): one line that grows in steps of 25 % ("rendering: 25% 50% 75%
    100%"), so a log gets a handful of bytes rather than a redraw per block. Nothing at
    all when disabled. Main thread.
*/
class ProgressBar
{
public:
    /** totalSamples is the length of the render; enabled false shows nothing. */
    ProgressBar (juce::int64 totalSamples, bool enabled);

    /** Ends the line if a bar was started. */
    ~ProgressBar();

    /** Shows that doneSamples of the total are rendered. */
    void update (juce::int64 doneSamples);

    /** Shows 100 % and ends the line. */
    void finish();

private:
    void write (const juce::String& text);

    const juce::int64 total;
    const bool enabled;
    const bool terminal;
    int shownPercent = -1;
    bool started = false;
    bool finished = false;
};
