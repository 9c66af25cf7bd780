#pragma once

#include <juce_core/juce_core.h>

/** Opens a web address in the user's default browser.

    The about panel opens its links through this interface: each platform has its own
    form (here the desktop's xdg-open), and tests put in one that records the address
    instead of starting a browser. Message thread. */
class LinkOpener
{
public:
    virtual ~LinkOpener() = default;

    /** Opens the address; false when it was refused or the browser could not be started. */
    virtual bool openLink (const juce::String& address) = 0;
};

/** The desktop's default browser through "xdg-open", started with the address as its one
    argument and never through a shell. Only an https address without spaces, quotes,
    backslashes or control characters is passed on. */
class XdgLinkOpener : public LinkOpener
{
public:
    bool openLink (const juce::String& address) override;

    /** True for the addresses that openLink passes on. */
    static bool isPlainHttpsAddress (const juce::String& address);
};

/** The process-wide opener of this platform. */
LinkOpener& getSystemLinkOpener();
