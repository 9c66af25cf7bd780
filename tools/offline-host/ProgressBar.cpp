/*
 * Turns sample counts into a percentage and writes to standard error only when the shown figure
 * changes. The constructor decides once between a redrawn bar and a growing line, and shownPercent
 * remembers what was last written in either form. update() may be called as often as wanted;
 * finish() ends the output, after which further calls do nothing.
 */
#include "ProgressBar.h"

#include <cstdio>
#if defined (_WIN32)
 #include <io.h>
 #define isatty _isatty
 #define STDERR_FILENO 2
#else
 #include <unistd.h>
#endif

namespace
{
    constexpr int barWidth = 40;
    constexpr int plainStepPercent = 25;
}

// The total is at least 1, so an empty render does not divide by zero in update().
ProgressBar::ProgressBar (juce::int64 totalSamples, bool enabledIn)
    : total (juce::jmax ((juce::int64) 1, totalSamples)),
      enabled (enabledIn),
      terminal (::isatty (STDERR_FILENO) != 0)
{
}

ProgressBar::~ProgressBar()
{
    if (started && ! finished)
        write ("\n");
}

void ProgressBar::update (juce::int64 doneSamples)
{
    if (! enabled || finished)
        return;

    const auto percent = (int) juce::jlimit ((juce::int64) 0, (juce::int64) 100, doneSamples * 100 / total);

    if (! started)
    {
        started = true;

        if (! terminal)
        {
            write ("rendering:");
            shownPercent = 0;
        }
    }

    if (terminal)
    {
        if (percent == shownPercent)
            return;

        const auto filled = percent * barWidth / 100;
        write ("\rrendering [" + juce::String::repeatedString ("#", filled)
               + juce::String::repeatedString (".", barWidth - filled) + "] "
               + juce::String (percent).paddedLeft (' ', 3) + "%");
        shownPercent = percent;
        return;
    }

    // Integer division rounds down to a step: 60 / 25 * 25 is 50. A jump from 0 to 60 therefore
    // prints only "50%".
    const auto step = percent / plainStepPercent * plainStepPercent;

    if (step > shownPercent)
    {
        write (" " + juce::String (step) + "%");
        shownPercent = step;
    }
}

void ProgressBar::finish()
{
    if (! enabled || finished)
        return;

    // Runs before finished is set, because update() returns at once afterwards.
    update (total);
    write ("\n");
    finished = true;
}

void ProgressBar::write (const juce::String& text)
{
    std::fputs (text.toRawUTF8(), stderr);
    std::fflush (stderr);
}
