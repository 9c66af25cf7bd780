/*
 * Puts a component on the JUCE desktop through a peer with no native window, then feeds input to
 * that peer so that JUCE does the routing. The Holder is the top-level component: adding it to the
 * desktop makes JUCE ask it for a peer, and it answers with a HeadlessPeer. Key, focus and mouse
 * methods call the peer's handlers directly, then pump messages so that posted reactions are
 * delivered before the test goes on. Clicks and moves share one artificial clock.
 */
#include "HeadlessWindow.h"

#include "GuiTestSupport.h"

namespace GuiTest
{
    namespace
    {
        /** A peer that keeps its bounds and draws nothing. */
        class HeadlessPeer : public juce::ComponentPeer
        {
        public:
            HeadlessPeer (juce::Component& component, int styleFlags) : juce::ComponentPeer (component, styleFlags)
            {
                bounds = component.getBounds();
            }

            void* getNativeHandle() const override { return nullptr; }
            void setVisible (bool) override {}
            void setTitle (const juce::String&) override {}
            void setBounds (const juce::Rectangle<int>& newBounds, bool) override
            {
                // Stored before the notification, because handleMovedOrResized reads getBounds to
                // bring the component to the new position and size.
                bounds = newBounds;
                handleMovedOrResized();
            }
            juce::Rectangle<int> getBounds() const override { return bounds; }
            // Window and screen differ only by the window's position: (5, 5) in a window at (100,
            // 50) is (105, 55) on the screen. The using declarations below bring back the base
            // class overloads that these two overrides would hide.
            juce::Point<float> localToGlobal (juce::Point<float> p) override { return p + bounds.getPosition().toFloat(); }
            juce::Point<float> globalToLocal (juce::Point<float> p) override { return p - bounds.getPosition().toFloat(); }
            using juce::ComponentPeer::localToGlobal;
            using juce::ComponentPeer::globalToLocal;
            void setMinimised (bool) override {}
            bool isMinimised() const override { return false; }
            void setFullScreen (bool) override {}
            bool isFullScreen() const override { return false; }
            void setIcon (const juce::Image&) override {}
            // The point is relative to the window, so the rectangle is tested from (0, 0); with
            // the screen position left in, a moved window would miss its own points.
            bool contains (juce::Point<int> p, bool) const override { return bounds.withZeroOrigin().contains (p); }
            juce::ComponentPeer::OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
            juce::BorderSize<int> getFrameSize() const override { return {}; }
            bool setAlwaysOnTop (bool) override { return true; }
            void toFront (bool) override {}
            void toBehind (juce::ComponentPeer*) override {}
            // JUCE gives a component the keyboard focus only if its peer reports being focused, so
            // false here would make grabbing the focus fail.
            bool isFocused() const override { return true; }
            void grabFocus() override {}
            void repaint (const juce::Rectangle<int>&) override {}
            void performAnyPendingRepaintsNow() override {}
            void setAlpha (float) override {}
            juce::StringArray getAvailableRenderingEngines() override { return { "Software Renderer" }; }
            void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}

        private:
            juce::Rectangle<int> bounds;
        };
    }

    class HeadlessWindow::Holder : public juce::Component
    {
    public:
        explicit Holder (juce::Component& contentToHold) : content (contentToHold)
        {
            // At least one pixel each way, so content without a size still gets a window that is
            // not empty.
            setBounds (0, 0, juce::jmax (1, content.getWidth()), juce::jmax (1, content.getHeight()));
            addAndMakeVisible (content);
            content.setTopLeftPosition (0, 0);
            setVisible (true);
            // Calls createNewPeer from within the constructor. The object is already a Holder at
            // this point, so the override below is the one that runs.
            addToDesktop (0);
        }

        ~Holder() override
        {
            // The content belongs to the caller and is only detached. It has to outlive the
            // window, since the Holder keeps a plain reference.
            removeChildComponent (&content);
            removeFromDesktop();
        }

        // JUCE takes ownership of the raw pointer and deletes the peer when the Holder leaves the
        // desktop.
        juce::ComponentPeer* createNewPeer (int styleFlags, void*) override { return new HeadlessPeer (*this, styleFlags); }

        juce::Component& content;
    };

    HeadlessWindow::HeadlessWindow (juce::Component& content)
        : holder (std::make_unique<Holder> (content))
    {
        // Delivers what opening the window posted, so it does not mix with the test's first
        // action.
        pumpMessages (5);
    }

    HeadlessWindow::~HeadlessWindow()
    {
        holder.reset();
    }

    bool HeadlessWindow::pressKey (const juce::KeyPress& key)
    {
        auto* peer = holder->getPeer();
        // The answer is kept before messages are pumped: it tells whether the key was taken,
        // whatever the posted reactions do afterwards.
        const auto taken = peer != nullptr && peer->handleKeyPress (key);
        pumpMessages (5);
        return taken;
    }

    void HeadlessWindow::loseFocus()
    {
        if (auto* peer = holder->getPeer())
            peer->handleFocusLoss();

        pumpMessages (5);
    }

    void HeadlessWindow::regainFocus()
    {
        if (auto* peer = holder->getPeer())
            peer->handleFocusGain();

        pumpMessages (5);
    }

    void HeadlessWindow::click (juce::Point<int> position)
    {
        if (auto* peer = holder->getPeer())
        {
            // The peer expects window coordinates. Converting keeps the click right even if the
            // content has moved away from (0, 0) since it was added.
            const auto at = holder->getLocalPoint (&holder->content, position).toFloat();
            const auto mouse = juce::MouseInputSource::InputSourceType::mouse;
            const auto pressure = juce::MouseInputSource::defaultPressure;
            const auto orientation = juce::MouseInputSource::defaultOrientation;

            // Move, press, release: the first event brings the pointer to the point with no button
            // down, so the press starts there and not as a drag from elsewhere. A first click is
            // stamped 1100, 1200 and 1300 ms; an immediate second one presses at 1500, 300 ms
            // after the first press, which can count as a double click.
            peer->handleMouseEvent (mouse, at, {}, pressure, orientation, eventTime += 100);
            peer->handleMouseEvent (mouse, at, juce::ModifierKeys::leftButtonModifier, pressure, orientation, eventTime += 100);
            peer->handleMouseEvent (mouse, at, {}, pressure, orientation, eventTime += 100);
        }

        pumpMessages (5);
    }

    void HeadlessWindow::moveMouse (juce::Point<int> position)
    {
        // Advances the same clock as click, so times keep rising when the two are mixed: a move
        // after a first click is stamped 1400.
        if (auto* peer = holder->getPeer())
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                                    holder->getLocalPoint (&holder->content, position).toFloat(), {},
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                    eventTime += 100);

        pumpMessages (5);
    }
}
