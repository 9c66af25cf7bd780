#pragma once

#include <string>

/** The host's X error handler, as strict as a GTK host's: every X error in the process
    (whichever connection, the host's or the plug-in's) is printed with its request code,
    minor code and resource id, and ends the run at once with exit code 1, as GDK's handler
    ends Ardour. A plug-in that lets one of its X requests fail where the host's handler
    sees it therefore fails every editor run of this host.

    Linux only (a Windows build has no X library); main (message) thread. */
class XErrorRecorder
{
public:
    /** Installs the handler (again). Call once the X library is loaded. */
    static void install();

    /** Throws HostError when the handler in place is no longer this one: a plug-in that
        puts a handler of its own in place and leaves it there hides errors from the host. */
    static void checkStillInstalled (const std::string& when);

    /** While one lives, errors of the host's own connection are expected and ignored (the
        host's requests on the plug-in's windows, which the plug-in may change at any
        time, as a GTK host traps its own); errors of every other connection still end
        the run. Syncs the connection on entry and on leaving. */
    class ExpectingErrorsOf
    {
    public:
        explicit ExpectingErrorsOf (void* hostDisplay);
        ~ExpectingErrorsOf();

        ExpectingErrorsOf (const ExpectingErrorsOf&) = delete;
        ExpectingErrorsOf& operator= (const ExpectingErrorsOf&) = delete;

    private:
        void* display;
    };

    /** The message printed for one error. */
    static std::string describe (const std::string& errorText, int errorCode, int requestCode,
                                 int minorCode, unsigned long resourceId);
};
