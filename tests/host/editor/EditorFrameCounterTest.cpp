#include "EditorFrameCounter.h"
#include "ScreenDamage.h"

#include "support/TestWaits.h"

#include <gtest/gtest.h>

// Last: Xlib's macros (None, Bool, ...) would clash with names in the headers above.
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace
{
    /** Every X error of the process while a test runs (whichever connection): a test
        fails on any, none is hidden. */
    struct RecordedXErrors
    {
        static int record (Display*, XErrorEvent* error)
        {
            texts().push_back ("X error " + std::to_string (error->error_code) + " of request " + std::to_string (error->request_code) + "."
                               + std::to_string (error->minor_code) + " on resource " + std::to_string (error->resourceid));
            return 0;
        }

        static std::vector<std::string>& texts()
        {
            static std::vector<std::string> recorded;
            return recorded;
        }
    };

    /** Where the test's window is on the screen. */
    constexpr int windowX = 300, windowY = 200, windowWidth = 400, windowHeight = 300;

    /** A window of the test's own on the display (override-redirect, so it is shown
        where it is put without a window manager), and a connection to draw into it. */
    class EditorFrameCounterTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            RecordedXErrors::texts().clear();
            previousHandler = XSetErrorHandler (&RecordedXErrors::record);

            display = XOpenDisplay (nullptr);
            ASSERT_NE (display, nullptr) << "these tests run under xvfb-run";

            window = showWindow (windowOnScreen());
            gc = XCreateGC (display, window, 0, nullptr);
            XSetForeground (display, gc, WhitePixel (display, DefaultScreen (display)));
        }

        /** A black window at onScreen, above those shown before, shown and painted when this
            returns. Closing the display destroys it. */
        Window showWindow (juce::Rectangle<int> onScreen)
        {
            XSetWindowAttributes attributes {};
            attributes.override_redirect = True;
            attributes.background_pixel = BlackPixel (display, DefaultScreen (display));
            const auto shown = XCreateWindow (display, DefaultRootWindow (display), onScreen.getX(), onScreen.getY(), (unsigned int) onScreen.getWidth(),
                                              (unsigned int) onScreen.getHeight(), 0, CopyFromParent, InputOutput, nullptr, CWOverrideRedirect | CWBackPixel,
                                              &attributes);
            XMapWindow (display, shown);

            // Shown and its background painted before anything watches the screen.
            XSync (display, False);
            return shown;
        }

        void TearDown() override
        {
            if (display != nullptr)
            {
                XFreeGC (display, gc);
                XDestroyWindow (display, window);
                XSync (display, False);
                XCloseDisplay (display);
            }

            XSetErrorHandler (previousHandler);
            EXPECT_TRUE (RecordedXErrors::texts().empty()) << RecordedXErrors::texts().front();
        }

        /** Fills rectangles (window pixels), one request each, and waits until the server
            has carried them out. */
        void draw (std::vector<juce::Rectangle<int>> rectangles)
        {
            for (const auto& r : rectangles)
                XFillRectangle (display, window, gc, r.getX(), r.getY(), (unsigned int) r.getWidth(), (unsigned int) r.getHeight());

            XSync (display, False);
        }

        static juce::Rectangle<int> windowOnScreen() { return { windowX, windowY, windowWidth, windowHeight }; }

        XErrorHandler previousHandler = nullptr;
        Display* display = nullptr;
        Window window = 0;
        GC gc = nullptr;
    };

    // The region drawn since the last read comes back in screen pixels, once, with the
    // server's time; with nothing drawn since, a read reports nothing. The whole screen,
    // which the server reports as damaged when watching starts, is none of the drawing.
    TEST_F (EditorFrameCounterTest, ScreenDamageReportsTheRegionDrawnSinceTheLastReadInScreenPixels)
    {
        ScreenDamage damage;
        juce::RectangleList<int> drawn;
        std::vector<unsigned long> times;
        const auto readAll = [&]
        {
            damage.read ([&] (juce::Rectangle<int> area, unsigned long serverTimeMs)
            {
                drawn.addWithoutMerging (area);
                times.push_back (serverTimeMs);
            });
            return ! drawn.isEmpty();
        };

        draw ({ { 10, 20, 30, 40 }, { 100, 150, 5, 5 }, { 12, 22, 4, 4 } });
        ASSERT_TRUE (testwait::until (readAll)) << "the drawing was not reported";

        const auto first = juce::Rectangle<int> (10, 20, 30, 40).translated (windowX, windowY);
        const auto second = juce::Rectangle<int> (100, 150, 5, 5).translated (windowX, windowY);

        // The server may report a coarser region (its bounding box), never less.
        EXPECT_TRUE (drawn.containsRectangle (first)) << drawn.getBounds().toString();
        EXPECT_TRUE (drawn.containsRectangle (second)) << drawn.getBounds().toString();
        EXPECT_TRUE (first.getUnion (second).contains (drawn.getBounds())) << drawn.getBounds().toString();
        EXPECT_EQ (std::count (times.begin(), times.end(), times.front()), (std::ptrdiff_t) times.size()) << "one time for one read";

        drawn.clear();
        EXPECT_FALSE (readAll()) << "nothing was drawn since";
    }

    /** The rectangles as text, in order, for messages and comparisons. */
    std::string describe (const std::vector<juce::Rectangle<int>>& rectangles)
    {
        std::string text;

        for (const auto& r : rectangles)
            text += "(" + r.toString().toStdString() + ") ";

        return text;
    }

    /** Milliseconds from earlier to later on the server's clock, which wraps at 2^32;
        negative when later is before earlier. */
    std::int64_t serverMsBetween (unsigned long earlier, unsigned long later)
    {
        return (std::int32_t) (std::uint32_t) (later - earlier);
    }

    // Each rectangle drawn comes back once, in screen pixels and in the order drawn, overlapping
    // ones too, with the server's time of its own drawing, so drawing read in one go still
    // tells its times apart. Nothing drawn since the last read: nothing. The whole screen,
    // which the server reports as damaged when watching starts, is none of the drawing
    // (catchUp makes sure it would have come).
    TEST_F (EditorFrameCounterTest, ScreenDamageReportsEachRectangleDrawnOnceWithItsOwnTimeAtTheRawLevel)
    {
        ScreenDamage damage (ScreenDamage::Level::eachRectangle);
        std::vector<juce::Rectangle<int>> drawn;
        std::vector<unsigned long> times;
        const auto readAll = [&]
        {
            damage.catchUp();
            damage.read ([&] (juce::Rectangle<int> area, unsigned long serverTimeMs)
            {
                drawn.push_back (area);
                times.push_back (serverTimeMs);
            });
        };

        readAll();
        EXPECT_EQ (describe (drawn), "") << "nothing was drawn yet";

        const std::vector<juce::Rectangle<int>> first { { 10, 20, 30, 40 }, { 100, 150, 5, 5 }, { 12, 22, 4, 4 } };
        const std::vector<juce::Rectangle<int>> second { { 200, 100, 50, 60 } };
        const auto gapMs = 10;

        // One request each: Xlib puts fills that follow each other into one request, and
        // the server reports the drawing of a request as one rectangle around it.
        for (const auto& r : first)
            draw ({ r });

        std::this_thread::sleep_for (std::chrono::milliseconds (gapMs));

        for (const auto& r : second)
            draw ({ r });

        readAll();

        std::vector<juce::Rectangle<int>> expected;

        for (const auto& r : first)
            expected.push_back (r.translated (windowX, windowY));

        for (const auto& r : second)
            expected.push_back (r.translated (windowX, windowY));

        ASSERT_EQ (describe (drawn), describe (expected));

        for (size_t i = 1; i < times.size(); ++i)
            EXPECT_GE (serverMsBetween (times[i - 1], times[i]), 0) << "rectangle " << i << " has a time before the one drawn before it";

        // The server's clock counts whole milliseconds.
        EXPECT_GE (serverMsBetween (times[first.size() - 1], times[first.size()]), gapMs - 1) << "the second drawing's own time";

        drawn.clear();
        readAll();
        EXPECT_EQ (describe (drawn), "") << "nothing was drawn since";
    }

    struct CountCase
    {
        const char* name;
        juce::Rectangle<int> frame;             ///< what each frame draws (window pixels)
        bool drawsBesideTheAreaBetweenFrames;   ///< drawing outside the counted area, which is no frame of it
    };

    void PrintTo (const CountCase& c, std::ostream* os) { *os << c.name; }

    class EditorFrameCounterCountTest : public EditorFrameCounterTest, public ::testing::WithParamInterface<CountCase>
    {
    };

    // Each burst of drawing that reaches into the area is one frame, and drawing elsewhere
    // on the screen is none. Each frame is drawn once the one before has been counted, and
    // later than the gap that ends a frame.
    TEST_P (EditorFrameCounterCountTest, CountsEachBurstOfDrawingInsideTheAreaOnce)
    {
        constexpr int frames = 6;
        const auto& c = GetParam();

        // The counted area is the window's upper half; the lower half is outside it.
        EditorFrameCounter counter (windowOnScreen().withHeight (windowHeight / 2));
        const auto gap = std::chrono::milliseconds ((int) EditorFrameCounter::burstGapMs * 3 + 1);

        for (int frame = 0; frame < frames; ++frame)
        {
            if (c.drawsBesideTheAreaBetweenFrames)
            {
                draw ({ { 20, windowHeight - 40, 50, 30 } });
                std::this_thread::sleep_for (gap);
            }

            draw ({ c.frame });
            ASSERT_TRUE (testwait::until ([&] { return counter.getFramesSoFar() >= frame + 1; }))
                << "frame " << frame << " was not counted: " << counter.getFramesSoFar();
            std::this_thread::sleep_for (gap);
        }

        EXPECT_EQ (counter.stop(), frames);
    }

    INSTANTIATE_TEST_SUITE_P (Cases, EditorFrameCounterCountTest,
                              ::testing::Values (CountCase { "InsideTheArea", { 10, 10, 60, 20 }, false },
                                                 CountCase { "AcrossTheAreasEdge", { 10, windowHeight / 2 - 5, 60, 20 }, false },
                                                 CountCase { "WithDrawingBesideTheAreaBetweenFrames", { 10, 10, 60, 20 }, true }),
                              [] (const ::testing::TestParamInfo<CountCase>& p) { return std::string (p.param.name); });

    // Frames drawn one after the other, sooner than the counter reads, each reported as a
    // few rectangles: each frame counts once, by the server's times of its own drawing, and
    // stop counts all that was drawn before it.
    TEST_F (EditorFrameCounterTest, CountsFramesDrawnBetweenItsReadsByTheirOwnTimesUpToStop)
    {
        constexpr int frames = 6;
        const juce::Rectangle<int> frame { 10, 10, 60, 20 };

        // A window above the test's hides the middle of each frame: the server reports the
        // frame's one request as the rectangles around it (checked by a watcher of its own).
        showWindow (frame.reduced (20, 5).translated (windowX, windowY));
        ScreenDamage watcher (ScreenDamage::Level::eachRectangle);
        EditorFrameCounter counter (windowOnScreen().withHeight (windowHeight / 2));
        const auto gap = std::chrono::milliseconds ((int) EditorFrameCounter::burstGapMs * 3 + 1);

        for (int i = 0; i < frames; ++i)
        {
            draw ({ frame });
            std::this_thread::sleep_for (gap);
        }

        EXPECT_EQ (counter.stop(), frames);

        int rectangles = 0;
        watcher.catchUp();
        watcher.read ([&] (juce::Rectangle<int>, unsigned long) { ++rectangles; });
        EXPECT_GT (rectangles, frames) << "each frame was drawn as one rectangle";
    }
}
