#pragma once

#include "gui/panels/PresetBrowser.h"
#include "gui/panels/PresetSelector.h"
#include "gui/panels/PresetSelectorMenuLNF.h"

#include "support/GuiTestSupport.h"

#include <vector>

/** A confirmation menu the selector asked to show, with the callback that closes it. */
struct CapturedMenu
{
    juce::PopupMenu menu;
    juce::PopupMenu::Options options;
    std::function<void (int)> close;

    /** Header lines (the custom, non-choosable items) and choosable items, in order. */
    juce::StringArray headers() const { return texts (true); }
    juce::StringArray items() const { return texts (false); }

    /** The choosable item with that text, or 0. */
    int idOf (const juce::String& text) const
    {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().customComponent == nullptr && it.getItem().text == text)
                return it.getItem().itemID;

        return 0;
    }

private:
    juce::StringArray texts (bool wantHeaders) const
    {
        juce::StringArray lines;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if ((it.getItem().customComponent != nullptr) == wantHeaders && ! it.getItem().isSeparator)
                lines.add (it.getItem().text);

        return lines;
    }
};

/** The selector's insides for tests: its children, its open call-out and browser, and
    its confirmation menus, which are captured instead of shown. Message thread. */
struct PresetSelectorTestAccess
{
    using Selector = PresetSelector;

    static Selector::ArrowButton& previous (Selector& s) { return s.previousButton; }
    static Selector::ArrowButton& next (Selector& s) { return s.nextButton; }
    static Selector::NameButton& name (Selector& s) { return s.nameButton; }
    static juce::TextEditor& field (Selector& s) { return s.nameEditor; }
    static bool menuOpen (const Selector& s) { return s.menuOpen; }
    static Selector::PresetBrowser* browser (Selector& s) { return s.browser.get(); }
    static juce::CallOutBox* callOut (Selector& s) { return s.callOut.get(); }

    /** The call-out becomes a child of parent instead of a window of its own. */
    static void setCallOutParent (Selector& s, juce::Component& parent) { s.callOutParent = &parent; }

    /** Confirmation menus go into menus instead of onto the screen. */
    static void captureMenus (Selector& s, std::vector<CapturedMenu>& menus)
    {
        s.launchMenu = [&menus] (juce::PopupMenu menu, const juce::PopupMenu::Options& options, std::function<void (int)> close)
        {
            menus.push_back ({ std::move (menu), options, std::move (close) });
        };
    }

    /** Clicks the name (the selector opens its browser) and lets the click arrive. */
    static void clickName (Selector& s)
    {
        s.nameButton.triggerClick();
        GuiTest::pumpMessages (5);
    }

    static void pressReturn (Selector& s) { s.nameEditor.onReturnKey(); }
    static void pressEscape (Selector& s) { s.nameEditor.onEscapeKey(); }

    /** A click on a sidebar button or a row of the open browser, then the call-out's
        asynchronous close. */
    static void clickButton (Selector::PresetBrowser& b, const juce::String& label)
    {
        for (auto* button : { &b.saveButton, &b.overwriteButton, &b.deleteButton, &b.openFolderButton, &b.restoreButton,
                              &b.favouritesButton })
            if (button->getButtonText() == label)
                button->triggerClick();

        GuiTest::pumpMessages (20);
    }

    static Selector::PresetBrowser::ActionButton& button (Selector::PresetBrowser& b, int index)
    {
        Selector::PresetBrowser::ActionButton* buttons[] { &b.saveButton, &b.overwriteButton, &b.deleteButton,
                                                           &b.openFolderButton, &b.restoreButton, &b.favouritesButton };
        return *buttons[index];
    }

    static juce::Viewport& viewport (Selector::PresetBrowser& b) { return b.viewport; }
    static juce::Component& content (Selector::PresetBrowser& b) { return b.content; }

    /** The component that shows a row of a column's list (null when it is not on screen). */
    static juce::Component* rowComponent (Selector::PresetBrowser::FolderColumn& column, int row)
    {
        column.list.updateContent();

        if (auto* holder = column.list.getViewport()->getViewedComponent())
            for (auto* child : holder->getChildren())
                if (column.list.getRowNumberOfComponent (child) == row)
                    return child;

        return nullptr;
    }

    /** A click at x (row coordinates, from the left) in the middle of a row, as the list
        reports it. */
    static void clickRow (Selector::PresetBrowser::FolderColumn& column, int row, int x,
                          juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        auto* shown = rowComponent (column, row);
        jassert (shown != nullptr);
        const juce::Point<float> at ((float) x, 0.5f * (float) shown->getHeight());
        column.listBoxItemClicked (row, GuiTest::mouseEvent (*shown, at, mods, at));
    }

    /** A click on a row outside its star. */
    static void clickRowText (Selector::PresetBrowser::FolderColumn& column, int row) { clickRow (column, row, 20); }

    /** A click on a preset row's star. */
    static void clickStar (Selector::PresetBrowser::FolderColumn& column, int row)
    {
        clickRow (column, row, rowComponent (column, row)->getWidth() - 4);
    }

    static juce::StringArray labels (const Selector::PresetBrowser::FolderColumn& column)
    {
        juce::StringArray result;

        for (const auto& row : column.rows)
            result.add (row.label);

        return result;
    }
};
