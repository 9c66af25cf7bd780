/*
 * Checks which component the help shows for a point in a window. The fixture builds a small
 * component tree, and its at() calls findHelpComponentAt with a predicate that names the
 * components with help. A component counts if it takes clicks or has help; otherwise the search
 * goes on to what lies behind it or to its parent.
 */
#include "gui/editor/HelpHitTest.h"

#include <gtest/gtest.h>

namespace
{
    /** A window with a caption that ignores clicks, a button, an overlay in front of both
        that ignores clicks (a grain layer), and a fading panel whose controls take no
        clicks. Only the caption and the button have help. */
    class HelpHitTestFixture : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            window.setBounds (0, 0, 400, 300);
            caption.setBounds (10, 10, 100, 20);
            caption.setInterceptsMouseClicks (false, false);
            button.setBounds (10, 40, 100, 30);
            buttonIcon.setBounds (5, 5, 20, 20);
            buttonIcon.setInterceptsMouseClicks (false, false);
            button.addAndMakeVisible (buttonIcon);
            fading.setBounds (200, 0, 200, 300);
            // The second false shuts out the children as well, so fadingControl gets no clicks
            // although its own settings allow them.
            fading.setInterceptsMouseClicks (false, false);
            fadingControl.setBounds (10, 10, 100, 30);
            fading.addAndMakeVisible (fadingControl);
            overlay.setBounds (window.getLocalBounds());
            overlay.setInterceptsMouseClicks (false, false);

            // Later children lie in front, so overlay has to come last to cover the others.
            for (auto* c : { &caption, &button, &fading, &overlay })
                window.addAndMakeVisible (c);
        }

        juce::Component* at (float x, float y)
        {
            return findHelpComponentAt (window, { x, y }, [this] (const juce::Component& c) { return &c == &caption || &c == &button; });
        }

        // Parents are declared before their children, so the children are destroyed first and
        // leave a parent that still exists.
        juce::Component window, caption, button, buttonIcon, fading, fadingControl, overlay;
    };

    TEST_F (HelpHitTestFixture, FindsTheFrontMostComponentThatCountsAtThePoint)
    {
        struct Case
        {
            const char* where;
            juce::Point<float> point;
            juce::Component* expected;
        };

        // Points are in window coordinates: the icon at 5, 5 inside the button covers 15 to 35
        // across and 45 to 65 down, so 20, 50 hits it while 90, 60 hits the bare button.
        const Case cases[] {
            { "a caption that ignores clicks but has help", { 20.0f, 15.0f }, &caption },
            { "a button, through the overlay in front of it", { 90.0f, 60.0f }, &button },
            { "the button's icon, which ignores clicks and has no help", { 20.0f, 50.0f }, &button },
            { "the window's background", { 150.0f, 150.0f }, &window },
            { "a control of a panel that takes no clicks", { 220.0f, 20.0f }, &window },
            { "outside the window", { 450.0f, 20.0f }, nullptr },
        };

        for (const auto& c : cases)
            EXPECT_EQ (at (c.point.x, c.point.y), c.expected) << c.where;
    }

    TEST_F (HelpHitTestFixture, HiddenComponentsAndAWindowThatIgnoresClicksCountNot)
    {
        caption.setVisible (false);
        EXPECT_EQ (at (20.0f, 15.0f), &window);

        // Here the children still take clicks, unlike with false, false: the background yields
        // nothing, yet the button is found.
        window.setInterceptsMouseClicks (false, true);
        EXPECT_EQ (at (150.0f, 150.0f), nullptr);
        EXPECT_EQ (at (90.0f, 60.0f), &button);
    }
}
