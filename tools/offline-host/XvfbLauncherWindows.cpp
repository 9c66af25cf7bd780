#if defined (_WIN32)

#include "XvfbLauncher.h"

// Windows always has a desktop to show the editor on (under Wine: the X display that Wine
// runs on, for example one that xvfb-run started).
void XvfbLauncher::ensureDisplay (const HostOptions&, int, char*[])
{
}

#endif
