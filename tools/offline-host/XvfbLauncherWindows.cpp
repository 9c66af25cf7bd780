#if defined (_WIN32)

#include "XvfbLauncher.h"

#include "EditorSession.h"

// Windows always has a desktop to show the editor on (under Wine: the X display that Wine
// runs on, for example one that xvfb-run started).
namespace
{
    constexpr int margin = 2 * EditorSession::windowPosition + 60;
}

juce::Point<int> XvfbLauncher::screenSizeFor (const HostOptions& options)
{
    int width = 2400, height = 1800;

    for (const auto& request : options.editorSizes)
    {
        const auto requestHeight = request.height > 0 ? request.height : request.width * 3 / 4;
        width = juce::jmax (width, request.width + margin);
        height = juce::jmax (height, requestHeight + margin);
    }

    return { width, height };
}

void XvfbLauncher::ensureDisplay (const HostOptions&, int, char*[])
{
}

#endif
