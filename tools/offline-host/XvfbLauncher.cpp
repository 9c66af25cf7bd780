#include "XvfbLauncher.h"

#include "EditorSession.h"
#include "HostError.h"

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

// Windows always has a desktop to show the editor on (XvfbLauncherWindows.cpp).
#if ! defined (_WIN32)

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
    /** Set in the environment of the relaunched host, so it never relaunches twice. */
    constexpr const char* relaunchedMarker = "VELMOR_HOST_UNDER_XVFB";

    /** Set by whoever runs the host on a private virtual display of its own (a test under
        xvfb-run): the host starts openbox there when no window manager runs yet. */
    constexpr const char* startWindowManagerVariable = "VELMOR_HOST_START_WM";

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

    /** Whether a window manager runs on the display: one that follows the EWMH names
        its check window on the root window. */
    bool hasWindowManager (Display* display)
    {
        const auto check = XInternAtom (display, "_NET_SUPPORTING_WM_CHECK", False);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;

        const auto status = XGetWindowProperty (display, DefaultRootWindow (display), check, 0, 1, False, XA_WINDOW,
                                                &type, &format, &count, &remaining, &data);
        const auto found = status == Success && type == XA_WINDOW && count == 1;

        if (data != nullptr)
            XFree (data);

        return found;
    }

    /** Starts openbox on the virtual display that xvfb-run made for this host, so the
        editor's window is framed and focused as on a desktop, and waits until it runs.
        It ends with the display. */
    void startWindowManager()
    {
        // A server that xvfb-run has just started can still refuse a moment.
        auto* display = XOpenDisplay (nullptr);

        for (int attempt = 0; display == nullptr && attempt < 100; ++attempt)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
            display = XOpenDisplay (nullptr);
        }

        if (display == nullptr)
            throw HostError ("cannot open the virtual X display that xvfb-run started");

        if (! hasWindowManager (display))
        {
            char program[] = "openbox";
            char* arguments[] = { program, nullptr };
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init (&actions);
            posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
            pid_t pid = 0;
            const auto result = posix_spawnp (&pid, program, &actions, nullptr, arguments, environ);
            posix_spawn_file_actions_destroy (&actions);

            if (result != 0)
            {
                XCloseDisplay (display);
                throw HostError ("the editor runs under a window manager on the virtual display, and openbox could not be started ("
                                 + std::string (std::strerror (result)) + "; Debian package openbox)");
            }

            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);

            while (! hasWindowManager (display))
            {
                if (std::chrono::steady_clock::now() > deadline || ::waitpid (pid, nullptr, WNOHANG) == pid)
                {
                    XCloseDisplay (display);
                    throw HostError ("openbox did not start on the virtual display within 20 s");
                }

                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            }
        }

        XCloseDisplay (display);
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

void XvfbLauncher::ensureDisplay (const HostOptions& options, int argc, char* argv[])
{
    if (hasDisplay())
    {
        if (! canOpenDisplay())
            throw HostError (std::string ("cannot open the X display \"") + std::getenv ("DISPLAY")
                             + "\" (DISPLAY); without DISPLAY the host starts a virtual one with xvfb-run");

        if (std::getenv (relaunchedMarker) != nullptr || std::getenv (startWindowManagerVariable) != nullptr)
            startWindowManager();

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

#endif
