#pragma once

#include "gui/look/GrainTexture.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The preset bar at the top of the editor: a previous arrow, the current preset's name
    and a next arrow.

    Clicking the name opens the preset browser in a call-out box under the bar; from there
    the user loads a preset, starts a new one in a folder (typed into an inline name field
    that replaces the name), overwrites or deletes the current one, opens the preset
    folder or restores the factory presets. Overwrite, delete and factory restore ask for
    confirmation in a small popup menu. The selector does no file work itself: every
    operation goes through one of the hooks the editor assigns, and a missing hook is
    skipped.

    Presets are named by ids: relative paths with "/" between the folders and the name,
    "Init" first in the list.

    Message thread only. The call-out and the menus call back asynchronously through safe
    pointers and do nothing once the selector is gone.
*/
class PresetSelector : public juce::Component
{
public:
    class MenuLNF;
    class PresetBrowser;

    /** What the browser asks for when it closes: filled by the browser, performed by the
        selector once the call-out has gone. */
    struct BrowserChoice
    {
        enum Action
        {
            none = 0,
            loadPreset = 1,          ///< name: the preset's id
            newPreset = 2,           ///< name: the folder id of the rightmost column (empty: top level)
            overwritePreset = 3,     ///< name: the current id
            deletePreset = 4,        ///< name: the current id
            openPresetFolder = 5,
            restoreFactoryPresets = 6
        };

        int action = none;
        juce::String name;
    };

    /** A filled triangle pointing left (direction 0) or right (1). */
    class ArrowButton : public juce::Button
    {
    public:
        explicit ArrowButton (int directionToUse) : juce::Button ("arrow"), direction (directionToUse) {}

        const int direction;
        juce::Colour normalColour, overColour, downColour;

    protected:
        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    };

    /** The current preset's name; shadowed while a menu of the bar is open. */
    class NameButton : public juce::Button
    {
    public:
        NameButton() : juce::Button ("presetName") {}

        juce::String presetText { "Init" };
        juce::Font font { 14.0f };
        bool openMark = false;
        juce::Colour textColour { juce::Colours::white };

        void setPresetText (const juce::String& newText);

    protected:
        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    };

    PresetSelector();
    ~PresetSelector() override;

    //==============================================================================
    /** Loads the entry (arrows, a choice in the browser); false keeps the old selection. */
    std::function<bool (int index, const juce::String& id)> onLoadPreset;

    /** Saves the current sound under a typed name (overwrite false) or over an existing
        id after confirmation (true); true closes the name field. */
    std::function<bool (const juce::String& name, bool overwrite)> onSavePreset;

    /** Deletes a preset after confirmation. */
    std::function<bool (const juce::String& id)> onDeletePreset;

    /** Whether an id names "Init" (which cannot be deleted). */
    std::function<bool (const juce::String& id)> isInitPreset;

    /** The stored id of an existing preset for a typed name, or empty. */
    std::function<juce::String (const juce::String& typedName)> findExistingPreset;

    /** The preset ids, asked for each time the browser opens. */
    std::function<juce::StringArray()> getPresetNames;

    /** The folder ids, asked for each time the browser opens. */
    std::function<juce::StringArray()> getPresetFolders;

    std::function<void()> onOpenPresetFolder;

    /** Restores the factory presets after confirmation. */
    std::function<void()> onRestoreFactoryPresets;

    //==============================================================================
    /** Replaces the list, keeping the selected id when the new list holds it with exactly
        the same letters; otherwise the first entry is selected. */
    void setPresetList (const juce::StringArray& ids);

    /** Selects an entry (clamped to the list); with notify it is loaded first, and a
        refused load changes nothing. Returns whether the entry is now selected. */
    bool selectPreset (int index, bool notify);

    /** Selects the entry equal to id (exact) without loading it; nothing when there is none. */
    void setCurrentPresetName (const juce::String& id);

    void setColours (juce::Colour background, juce::Colour text, juce::Colour secondary, juce::Colour accent);

    /** Hands the colours to the arrows, the name, the name field and the menu look. */
    void applyColours();

    /** Brightness (0.6..1.3) and contrast (0.6..1.4) of everything the bar opens. */
    void setBrightnessContrast (float brightness, float contrast);

    /** The name font and the menu look's typeface; call updateFonts afterwards. */
    void setTypeface (juce::Typeface::Ptr newTypeface);

    /** Sizes the name, menu and name-field fonts from the selector's height. */
    void updateFonts();

    const juce::StringArray& getPresetList() const noexcept { return presets; }
    int getCurrentIndex() const noexcept { return currentIndex; }

    /** The look of the browser and the menus (shared with them). */
    const std::shared_ptr<MenuLNF>& getMenuLookAndFeel() const noexcept { return menuLookAndFeel; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;

private:
    friend struct PresetSelectorTestAccess;

    using MenuLauncher = std::function<void (juce::PopupMenu, const juce::PopupMenu::Options&, std::function<void (int)>)>;

    int rowHeight() const;
    void stepPreset (int delta);
    void setOpenMark (bool open);
    void updateNameButton();
    void hideNameEditor();
    void nameReturnPressed();
    void showPresetMenu();
    void positionCallOut();

    /** Closes the call-out and drops the browser in it (nothing when none is open). */
    void closeCallOut();
    void handleBrowserChoice (int result, const BrowserChoice& choice);
    void openNameEditor (const juce::String& folder);
    void confirmPresetAction (const juce::String& id, bool isDelete);
    void confirmFactoryRestore();
    void finishPresetAction (int result, const juce::String& id, bool isDelete);

    /** Whether a component outside the bar has the keyboard focus. */
    bool isFocusElsewhere() const;
    void showConfirmation (const juce::PopupMenu& menu, int minimumWidth, std::function<void (int)> onResult);

    //==============================================================================
    GrainTexture grain;
    juce::Typeface::Ptr typeface;
    juce::StringArray presets;
    int currentIndex = -1;

    /** The entry the arrows last tried and could not load (-1: none); the next step goes
        on from it, so a broken preset does not stop the arrows. */
    int refusedStep = -1;
    bool menuOpen = false;

    juce::Colour backgroundColour { 0xff131519 };
    juce::Colour textColour { 0xffc8c3aa };
    juce::Colour secondaryColour { 0xff8b9192 };
    juce::Colour accentColour { 0xffbea528 };

    ArrowButton previousButton { 0 }, nextButton { 1 };
    NameButton nameButton;
    juce::TextEditor nameEditor;

    std::shared_ptr<MenuLNF> menuLookAndFeel;
    std::unique_ptr<PresetBrowser> browser;
    std::unique_ptr<juce::CallOutBox> callOut;
    juce::Rectangle<int> callOutArea;    ///< the call-out's screen area at its last placement

    /** Shows a confirmation menu; showMenuAsync, replaced by tests. */
    MenuLauncher launchMenu;

    /** Null: the call-out is a window of its own, as the bar wants it; tests give it a
        parent component instead. */
    juce::Component* callOutParent = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetSelector)
};
