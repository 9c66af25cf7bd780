/*
 * Formats X errors and, outside Windows, handles them through Xlib's process-wide error handler,
 * which prints the message and exits. While an ExpectingErrorsOf lives, a second handler ignores
 * the errors of one display and passes the others to the strict one. On Windows only the
 * formatting does any work.
 */
#include "XErrorRecorder.h"

#include "HostError.h"

#include <cstdio>
#include <sstream>

std::string XErrorRecorder::describe (const std::string& errorText, int errorCode, int requestCode,
                                      int minorCode, unsigned long resourceId)
{
    std::ostringstream text;
    text << "X error " << errorCode << " (" << errorText << "): request code " << requestCode
         << ", minor code " << minorCode << ", resource 0x" << std::hex << resourceId
         << " - an X error ends GTK hosts and any host with Xlib's default handler";
    return text.str();
}

#if ! defined (_WIN32)

#include <X11/Xlib.h>
#include <cstdlib>
#include <dlfcn.h>

namespace
{
    int exitOnXError (Display* display, XErrorEvent* event)
    {
        char text[160] = {};
        XGetErrorText (display, event->error_code, text, (int) sizeof (text));

        const auto message = XErrorRecorder::describe (text, event->error_code, event->request_code,
                                                       event->minor_code, event->resourceid);
        std::fprintf (stderr, "velmor-host: error: %s\n", message.c_str());
        // _Exit does not flush the C streams, so output still buffered would be lost without these
        // calls.
        std::fflush (stdout);
        std::fflush (stderr);
        std::_Exit (HostError::failureExitCode);
    }
}

namespace
{
    // Room for one display only, so the scopes must not nest: the end of an inner one clears this
    // and puts the strict handler back.
    Display* expectedErrorsDisplay = nullptr;

    int exitOnOtherXErrors (Display* display, XErrorEvent* event)
    {
        return display == expectedErrorsDisplay ? 0 : exitOnXError (display, event);
    }
}

XErrorRecorder::ExpectingErrorsOf::ExpectingErrorsOf (void* hostDisplay)
    : display (hostDisplay)
{
    // X errors arrive late. Syncing first lets errors of earlier requests reach the handler that
    // was in place when they were made.
    XSync (static_cast<Display*> (display), False);
    expectedErrorsDisplay = static_cast<Display*> (display);
    XSetErrorHandler (exitOnOtherXErrors);
}

XErrorRecorder::ExpectingErrorsOf::~ExpectingErrorsOf()
{
    // Collects the errors of requests made inside the scope while they are still ignored; after
    // the switch they would end the run.
    XSync (static_cast<Display*> (display), False);
    XSetErrorHandler (exitOnXError);
    expectedErrorsDisplay = nullptr;
}

void XErrorRecorder::install()
{
    XSetErrorHandler (exitOnXError);
}

void XErrorRecorder::checkStillInstalled (const std::string& when)
{
    // Setting a handler returns the one before it, which is how the check finds out. The strict
    // handler is therefore back in place even when this throws.
    const auto inPlace = XSetErrorHandler (exitOnXError);

    if (inPlace == exitOnXError)
        return;

    // dladdr names the loaded library or program that contains the handler's address.
    Dl_info info {};
    const auto owner = ::dladdr (reinterpret_cast<void*> (inPlace), &info) != 0 && info.dli_fname != nullptr
                           ? std::string (info.dli_fname) : std::string ("unknown code");
    throw HostError ("the host's X error handler was replaced " + when + " by one in " + owner
                     + " and left in place: the host would no longer see X errors");
}

#else

XErrorRecorder::ExpectingErrorsOf::ExpectingErrorsOf (void* hostDisplay) : display (hostDisplay) {}
XErrorRecorder::ExpectingErrorsOf::~ExpectingErrorsOf() = default;
void XErrorRecorder::install() {}
void XErrorRecorder::checkStillInstalled (const std::string&) {}

#endif
