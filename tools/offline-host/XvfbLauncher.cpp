#include "XvfbLauncher.h"

#include "EditorSession.h"
#include "HostError.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
    /** Set in the environment of the relaunched host, so it never relaunches twice. */
    constexpr const char* relaunchedMarker = "VELMOR_HOST_UNDER_XVFB";

    constexpr int margin = 2 * EditorSession::windowPosition + 60;

    bool hasDisplay()
    {
        const auto* display = std::getenv ("DISPLAY");
        return display != nullptr && *display != 0;
    }

    /** Whether the X display of $DISPLAY accepts a connection (libX11 loaded for the
        question; JUCE loads it again later). */
    bool canOpenDisplay()
    {
        auto* library = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);

        if (library == nullptr)
            return false;

        using OpenDisplay = void* (*) (const char*);
        using CloseDisplay = int (*) (void*);
        auto* openDisplay = reinterpret_cast<OpenDisplay> (::dlsym (library, "XOpenDisplay"));
        auto* closeDisplay = reinterpret_cast<CloseDisplay> (::dlsym (library, "XCloseDisplay"));
        auto* display = openDisplay != nullptr && closeDisplay != nullptr ? openDisplay (nullptr) : nullptr;

        if (display != nullptr)
            closeDisplay (display);

        ::dlclose (library);
        return display != nullptr;
    }

    std::string getExecutablePath()
    {
        std::vector<char> path (4096);
        const auto length = ::readlink ("/proc/self/exe", path.data(), path.size() - 1);

        if (length <= 0)
            throw HostError ("cannot find this program's own path to run it under xvfb-run");

        return std::string (path.data(), (size_t) length);
    }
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

void XvfbLauncher::ensureDisplay (const HostOptions& options, int argc, char* argv[])
{
    if (hasDisplay())
    {
        if (! canOpenDisplay())
            throw HostError (std::string ("cannot open the X display \"") + std::getenv ("DISPLAY")
                             + "\" (DISPLAY); without DISPLAY the host starts a virtual one with xvfb-run");

        return;
    }

    if (std::getenv (relaunchedMarker) != nullptr)
        throw HostError ("xvfb-run started this host without a DISPLAY");

    const auto screen = screenSizeFor (options);
    const auto executable = getExecutablePath();
    const auto serverArguments = "-screen 0 " + std::to_string (screen.x) + "x" + std::to_string (screen.y) + "x24";

    std::vector<std::string> command { "xvfb-run", "-a", "-s", serverArguments, executable };

    for (int i = 1; i < argc; ++i)
        command.emplace_back (argv[i]);

    std::vector<char*> pointers;

    for (auto& argument : command)
        pointers.push_back (argument.data());

    pointers.push_back (nullptr);

    ::setenv (relaunchedMarker, "1", 1);
    ::execvp ("xvfb-run", pointers.data());

    throw HostError (std::string ("the editor needs an X display: DISPLAY is not set and xvfb-run could not be started (")
                     + std::strerror (errno) + "; Debian package xvfb)");
}
