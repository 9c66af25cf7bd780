#pragma once

#include "PresetSelectorMenuLNF.h"
#include "gui/look/EditorTooltipWindow.h"

#include <memory>
#include <vector>

class VelmorPreferences;

/** The content of the call-out under the preset bar: a sidebar of six buttons ("Save
    Preset...", "Overwrite Current Preset...", "Delete Current Preset...", "Open Preset
    Folder...", "Restore Factory Presets...", "Favourites") and the preset library as
    columns that scroll horizontally. The first column lists the top level ("Init"
    first, then the folders, then the presets); each opened folder adds a column with its
    subfolders and presets. A star at the right of a preset row marks it as a favourite,
    and the "Favourites" toggle shows only favourites.

    Every action writes the shared BrowserChoice and closes the call-out with result 1;
    the selector performs it. The browser itself only reads and writes the favourites,
    through the shared preferences, starting each toggle from the list stored there.

    Message thread only.
*/
class PresetSelector::PresetBrowser : public juce::Component
{
public:
    /** A sidebar button, drawn as a menu row of the look. */
    class ActionButton : public juce::Button
    {
    public:
        ActionButton (const juce::String& label, MenuLNF& look, bool toggle);

        MenuLNF* lookAndFeel;
        const bool isToggle;

    protected:
        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    };

    /** One column: the subfolders and presets of one folder (the top level when
        folderPath is empty). */
    class FolderColumn : public juce::Component,
                         public juce::ListBoxModel
    {
    public:
        struct Row
        {
            bool isFolder = false;
            juce::String label;     ///< the last part of the id
            juce::String id;
        };

        FolderColumn (PresetBrowser& owner, const juce::String& folderPath, int columnIndex);
        ~FolderColumn() override;

        /** Adds the ids directly inside folderPath that pass the browser's filter, in list
            order (at the top level no second "Init"). */
        void addRows (const juce::StringArray& ids, bool asFolders);

        /** Opens a folder row, or chooses a preset row; out-of-range rows do nothing. */
        void activateRow (int row);

        /** The row whose id equals id (exact), or -1. */
        int findRow (const juce::String& id) const;

        /** The favourite star's area of a row of height h: its rightmost
            min (max (h + 4, 22), list width) pixels. */
        int starAreaWidth (int rowHeight) const;

        const juce::String folderPath;
        juce::String openChild;
        PresetBrowser& owner;
        const int columnIndex;
        std::vector<Row> rows;
        juce::ListBox list;

        void mouseMove (const juce::MouseEvent&) override;
        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;
        void paintOverChildren (juce::Graphics&) override;
        void resized() override;

        int getNumRows() override;
        void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool rowIsSelected) override;
        juce::String getNameForRow (int row) override;
        void listBoxItemClicked (int row, const juce::MouseEvent&) override;
        void returnKeyPressed (int lastRowSelected) override;
        juce::String getTooltipForRow (int row) override;

    private:
        /** Whether the mouse pointer is inside the star area of a row. */
        bool isPointerOnStar (int row, int rowWidth, int rowHeight) const;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FolderColumn)
    };

    PresetBrowser (std::shared_ptr<MenuLNF> look, const juce::StringArray& presets, const juce::StringArray& folders,
                   const juce::String& current, std::shared_ptr<BrowserChoice> choice, int rowHeight, int browserWidth,
                   int maxListHeight, int columnWidth, int maxWidth, bool currentIsInit);
    ~PresetBrowser() override;

    /** Called after every layout (the selector re-centres the call-out). */
    std::function<void()> onLayoutChanged;

    /** Writes the choice and closes the parent call-out with result 1. */
    void choose (int action, const juce::String& name);

    /** Opens a folder to the right of a column, or closes it when it is the open one. */
    void openFolder (int columnIndex, const juce::String& folderId);

    void addColumn (const juce::String& folderPath);

    /** Builds the columns again (after a filter change), reopening what can be reopened
        of the rightmost column's path. */
    void rebuildColumns();

    /** Sizes the browser for its columns (growing until maxWidth, then scrolling). */
    void layoutBrowser (bool scrollToEnd);
    void layoutColumns();
    int columnsWidth() const;

    bool passesFilter (const juce::String& id, bool isFolder) const;

    /** Shows the tips of the rows and buttons (the full ids, "Show only favourite presets")
        in a tooltip window inside the browser, drawn by look. */
    void showTooltips (juce::LookAndFeel& look);
    juce::TooltipWindow* getTooltipWindow() const noexcept { return tooltipWindow.get(); }

    /** Rebuilds the columns once the current click has finished (an unstarred preset
        leaves the favourites view). */
    void queueFilteredRefresh();

    /** Marks or unmarks a preset as a favourite in the shared preferences. */
    void toggleFavourite (const juce::String& id);

    const std::vector<std::unique_ptr<FolderColumn>>& getColumns() const noexcept { return columns; }
    const juce::StringArray& getFavourites() const noexcept { return favourites; }
    bool isFavouritesOnly() const noexcept { return favouritesOnly; }
    int getRowHeight() const noexcept { return rowHeight; }
    int getSidebarWidth() const noexcept { return sidebarWidth; }

    bool keyPressed (const juce::KeyPress&) override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

private:
    friend struct PresetSelectorTestAccess;

    int scrollbarThickness() const;

    /** The column whose highlighted row Return acts on, or null when no row is highlighted. */
    FolderColumn* highlightedColumn() const;
    int columnWidthAt (int index) const;
    void scrollColumnsToTargets();
    void openPath (const juce::String& path, bool onlyTowardsFavourites);
    bool hasVisibleFavouriteBelow (const juce::String& folderId) const;

    std::shared_ptr<MenuLNF> menuLookAndFeel;
    std::shared_ptr<VelmorPreferences> preferences;
    juce::StringArray favourites;
    juce::StringArray presets;
    juce::StringArray folders;
    juce::String currentPreset;
    std::shared_ptr<BrowserChoice> choice;
    const int rowHeight;
    const int browserWidth;
    const int sidebarWidth;
    const int maxListHeight;
    const int maxWidth;
    bool favouritesOnly = false;
    bool refreshPending = false;

    ActionButton saveButton, overwriteButton, deleteButton, openFolderButton, restoreButton, favouritesButton;
    juce::Component content;
    juce::Viewport viewport;
    std::vector<std::unique_ptr<FolderColumn>> columns;
    std::unique_ptr<EditorTooltipWindow> tooltipWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowser)
};

/** A five-pointed star (first point straight up) fitted into a t x t square centred at
    centre, t = clamp (0.52 x row height, 10, 18): the favourite mark of the browser. */
juce::Path makePresetFavouriteStar (juce::Point<float> centre, float rowHeight);
