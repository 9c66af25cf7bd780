#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <memory>

/** The drawing on the X screen as the server reports it: a connection of its own watches
    the root window's damage (the DAMAGE extension, libXdamage loaded at run time), which
    takes in the drawing of every window on the screen, whichever client draws.

    The editor is a foreign window in another module: this is how the host sees it paint.
    On Windows nothing is reported. One thread at a time. */
class ScreenDamage
{
public:
    /** How the server reports the drawing, and so what a read costs. */
    enum class Level
    {
        /** One event when the screen's damage stops being empty; each read that finds it
            fetches the region drawn since the last read in one round trip, all with the
            time of the first drawing in it (XDamageReportNonEmpty). Cheapest for a reader
            that reads soon after drawing, however many rectangles it draws. */
        drawnRegion,

        /** An event for every rectangle drawn, as it is drawn, with the server's time of
            that drawing (XDamageReportRawRectangles): for each drawing request the rectangle
            around what it drew (cut where windows hide it). A read takes what has come and
            sends nothing. Cheapest for a reader that reads seldom: the events wait in the
            connection (32 bytes each) until it does. */
        eachRectangle
    };

    /** Starts watching: drawing carried out by the server after the constructor returns is
        reported, the whole screen that the server reports as damaged when watching starts
        is not. One round trip. Throws HostError when the X display or its DAMAGE extension
        is not there. */
    explicit ScreenDamage (Level level = Level::drawnRegion);
    ~ScreenDamage();

    /** Calls drawn with each rectangle (physical pixels of the screen) drawn since the last
        call, with the server's time (milliseconds, wrapping at 2^32) of its drawing. Never
        waits for more drawing.

        drawnRegion: the rectangles of the region drawn, all with the time of the first
        drawing in it; nothing drawn: no call, and nothing is sent to the server; otherwise
        one round trip.
        eachRectangle: each rectangle once, in the order drawn (overlapping ones too), that
        the server has sent so far; never a round trip. */
    void read (const std::function<void (juce::Rectangle<int> area, unsigned long serverTimeMs)>& drawn);

    /** One round trip: afterwards all the drawing the server carried out before the call
        has come, and the next read reports it. */
    void catchUp();

    ScreenDamage (const ScreenDamage&) = delete;
    ScreenDamage& operator= (const ScreenDamage&) = delete;

private:
    struct Connection;
    std::unique_ptr<Connection> connection;
};
