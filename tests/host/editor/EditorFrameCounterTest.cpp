#include "EditorFrameCounter.h"
#include "ScreenDamage.h"

#include "support/TestWaits.h"

#include <gtest/gtest.h>

// Last: Xlib's macros (None, Bool, ...) would clash with names in the headers above.
#include <X11/Xlib.h>

#include <algorithm>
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

            XSetWindowAttributes attributes {};
            attributes.override_redirect = True;
            attributes.background_pixel = BlackPixel (display, DefaultScreen (display));
            window = XCreateWindow (display, DefaultRootWindow (display), windowX, windowY, windowWidth, windowHeight, 0, CopyFromParent,
                                    InputOutput, nullptr, CWOverrideRedirect | CWBackPixel, &attributes);
            gc = XCreateGC (display, window, 0, nullptr);
            XSetForeground (display, gc, WhitePixel (display, DefaultScreen (display)));
            XMapWindow (display, window);

            // Shown and its background painted before anything watches the screen.
            XSync (display, False);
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
}
