/*
 * Shows the presets as a row of folder columns beside a sidebar of action buttons. The columns
 * vector is the open path, top level first; opening a folder cuts it off and extends it, and the
 * favourites filter rebuilds it. Both then run layoutBrowser, which derives the browser's size
 * from the columns and scrolls to the last one. An action ends in choose, which fills the shared
 * BrowserChoice before it closes the enclosing CallOutBox. Filtering works on a local copy of the
 * favourites, refreshed from the preferences.
 */
#include "PresetBrowser.h"

#include "gui/look/VelmorColourMath.h"
#include "presets/FavouritePresets.h"
#include "presets/PresetNames.h"
#include "presets/VelmorPreferences.h"

namespace
{
    using VelmorColourMath::lightenedRgb;
    using VelmorColourMath::scaledRgb;

    // Escape with a modifier does not count; keyPressed then reports it as unused, so it can
    // travel on to a parent.
    bool plainEscape (const juce::KeyPress& key)
    {
        return key == juce::KeyPress::escapeKey && ! key.getModifiers().isAnyModifierKeyDown();
    }
}

juce::Path makePresetFavouriteStar (juce::Point<float> centre, float rowHeight)
{
    // The star grows with the row within limits: a row of 24 gives 12.48, a row of 40 would give
    // 20.8 and is held at 18.
    const auto t = juce::jlimit (10.0f, 18.0f, 0.52f * rowHeight);
    juce::Path star;
    star.addStar ({}, 5, 0.225f * t, 0.5f * t, 0.0f);
    // A five-pointed star does not fill the square around its circle, so it is scaled to fit a t
    // by t square. That also centres its visible outline, not its circle, on the given point.
    star.applyTransform (star.getTransformToScaleToFit ({ centre.x - 0.5f * t, centre.y - 0.5f * t, t, t }, true));
    return star;
}

//==============================================================================
PresetSelector::PresetBrowser::ActionButton::ActionButton (const juce::String& label, MenuLNF& look, bool toggle)
    : juce::Button (label), lookAndFeel (&look), isToggle (toggle)
{
    setButtonText (label);
    setLookAndFeel (&look);
}

void PresetSelector::PresetBrowser::ActionButton::paintButton (juce::Graphics& g, bool over, bool down)
{
    auto& look = *lookAndFeel;
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    // Plain actions are drawn by the look as ordinary menu items, so they match a popup menu. A
    // disabled one ignores the pointer.
    if (! isToggle)
    {
        look.drawPopupMenuItem (g, getLocalBounds(), false, isEnabled(), isEnabled() && (over || down), false, false,
                                getButtonText(), {}, nullptr, nullptr);
        return;
    }

    const auto h = (float) getHeight();
    g.setColour (look.adjustColour (scaledRgb (look.backgroundColour, 0.78125f)));
    g.fillAll();
    // A switched-on filter keeps its row highlighted even when the pointer is elsewhere.
    look.drawMenuRow (g, getLocalBounds(), true, over || getToggleState() || down, false, false, getButtonText(), true, true);

    // Same size rule as in makePresetFavouriteStar, needed again here for the outline's thickness;
    // change both together.
    const auto t = juce::jlimit (10.0f, 18.0f, 0.52f * h);
    const auto star = makePresetFavouriteStar ({ (float) getWidth() - 14.0f, 0.5f * h }, h);

    if (getToggleState())
    {
        g.setColour (look.adjustColour (lightenedRgb (look.accentColour, 0.862069f)));
        g.fillPath (star);
    }
    else
    {
        g.setColour (look.adjustColour (look.textColour.withAlpha ((juce::uint8) 217)));
        g.strokePath (star, juce::PathStrokeType (juce::jmax (1.0f, 0.085f * t), juce::PathStrokeType::curved,
                                                  juce::PathStrokeType::rounded));
    }
}

//==============================================================================
PresetSelector::PresetBrowser::PresetBrowser (std::shared_ptr<MenuLNF> look, const juce::StringArray& presetIds,
                                              const juce::StringArray& folderIds, const juce::String& current,
                                              std::shared_ptr<BrowserChoice> choiceToFill, int rowHeightToUse,
                                              int browserWidthToUse, int maxListHeightToUse, int columnWidth,
                                              int maxWidthToUse, bool currentIsInit)
    : menuLookAndFeel (std::move (look)),
      preferences (VelmorPreferences::getSharedInstance()),
      presets (presetIds),
      folders (folderIds),
      currentPreset (current),
      choice (std::move (choiceToFill)),
      rowHeight (rowHeightToUse),
      browserWidth (browserWidthToUse),
      sidebarWidth (juce::jmin (browserWidthToUse / 2, columnWidth)),
      maxListHeight (maxListHeightToUse),
      maxWidth (maxWidthToUse),
      saveButton ("Save Preset...", *menuLookAndFeel, false),
      overwriteButton ("Overwrite Current Preset...", *menuLookAndFeel, false),
      deleteButton ("Delete Current Preset...", *menuLookAndFeel, false),
      openFolderButton ("Open Preset Folder...", *menuLookAndFeel, false),
      restoreButton ("Restore Factory Presets...", *menuLookAndFeel, false),
      favouritesButton ("Favourites", *menuLookAndFeel, true)
{
    // Without preferences the list stays empty, so the favourites filter lets no row through.
    if (preferences != nullptr)
        favourites = preferences->getFavouritePresets();

    favouritesButton.setClickingTogglesState (true);
    favouritesButton.setTooltip ("Show only favourite presets");
    setOpaque (true);
    setLookAndFeel (menuLookAndFeel.get());

    // The init preset can be overwritten but not deleted; with no current preset, both actions are
    // off.
    deleteButton.setEnabled (currentPreset.isNotEmpty() && ! currentIsInit);
    overwriteButton.setEnabled (currentPreset.isNotEmpty());

    // The folder is looked up at the click, so a new preset is offered the deepest folder open at
    // that moment. The top level gives an empty name.
    saveButton.onClick = [this] { choose (BrowserChoice::newPreset, columns.empty() ? juce::String() : columns.back()->folderPath); };
    overwriteButton.onClick = [this] { choose (BrowserChoice::overwritePreset, currentPreset); };
    deleteButton.onClick = [this] { choose (BrowserChoice::deletePreset, currentPreset); };
    openFolderButton.onClick = [this] { choose (BrowserChoice::openPresetFolder, {}); };
    restoreButton.onClick = [this] { choose (BrowserChoice::restoreFactoryPresets, {}); };
    favouritesButton.onClick = [this]
    {
        favouritesOnly = favouritesButton.getToggleState();

        // The preferences are shared, so the favourites may have changed since the last read.
        if (preferences != nullptr)
            favourites = preferences->getFavouritePresets();

        rebuildColumns();
    };

    // The keys are the browser's: Return acts on the highlighted row, never on a button.
    setWantsKeyboardFocus (true);

    for (auto* button : { &saveButton, &overwriteButton, &deleteButton, &openFolderButton, &restoreButton, &favouritesButton })
    {
        button->setWantsKeyboardFocus (false);
        addAndMakeVisible (*button);
    }

    // The content is a member, so the viewport must not take ownership and delete it.
    viewport.setViewedComponent (&content, false);
    // Only sideways scrolling happens here; up and down, each column's own list scrolls.
    viewport.setScrollBarsShown (false, true);
    viewport.setScrollBarThickness (scrollbarThickness());
    addAndMakeVisible (viewport);

    // The top level, then the folders of the current preset as far as they exist (none for
    // a preset at the top level, whatever folder shares its name).
    addColumn ({});

    // For "Bass/Sub/Deep" this opens "Bass" and then "Bass/Sub".
    if (currentPreset.containsChar ('/'))
        openPath (currentPreset.upToLastOccurrenceOf ("/", false, false), false);

    // Layout comes first, because the lists need their height before a row can be scrolled into
    // view and the view position depends on the content's width.
    layoutBrowser (false);
    scrollColumnsToTargets();
    viewport.setViewPosition (juce::jmax (0, content.getWidth() - viewport.getWidth()), 0);
}

PresetSelector::PresetBrowser::~PresetBrowser()
{
    // The components let go of their look before it can be destroyed: the browser shares ownership
    // of the menu look and may be its last holder. The columns go while the browser they refer to
    // is still whole.
    if (tooltipWindow != nullptr)
        tooltipWindow->setLookAndFeel (nullptr);

    tooltipWindow.reset();
    columns.clear();

    for (auto* button : { &saveButton, &overwriteButton, &deleteButton, &openFolderButton, &restoreButton, &favouritesButton })
        button->setLookAndFeel (nullptr);

    setLookAndFeel (nullptr);
}

void PresetSelector::PresetBrowser::showTooltips (juce::LookAndFeel& look)
{
    // The window is created on the first call and reused; later calls only swap its look, which
    // has to outlive its use here.
    if (tooltipWindow == nullptr)
        tooltipWindow = std::make_unique<EditorTooltipWindow> (*this);

    tooltipWindow->setLookAndFeel (&look);
}

int PresetSelector::PresetBrowser::scrollbarThickness() const
{
    return juce::jlimit (6, 10, juce::roundToInt (0.25f * (float) rowHeight));
}

//==============================================================================
void PresetSelector::PresetBrowser::choose (int action, const juce::String& name)
{
    // The choice is filled before the box is closed, so the result is in place when the modal
    // state ends. Hiding the box takes it off the screen at once, without waiting for its removal.
    // Outside a CallOutBox only the choice is filled.
    if (choice != nullptr)
    {
        choice->action = action;
        choice->name = name;
    }

    if (auto* box = findParentComponentOfClass<juce::CallOutBox>())
    {
        box->exitModalState (1);
        box->setVisible (false);
    }
}

bool PresetSelector::PresetBrowser::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::returnKey && ! key.getModifiers().isAnyModifierKeyDown())
    {
        if (auto* column = highlightedColumn())
            column->activateRow (column->list.getSelectedRow());

        // Return is consumed even when no row is highlighted, so it cannot set off something in a
        // parent.
        return true;
    }

    if (! plainEscape (key))
        return false;

    // Dismissing leaves the choice untouched, so Escape reports no action.
    if (auto* box = findParentComponentOfClass<juce::CallOutBox>())
        box->dismiss();

    return true;
}

PresetSelector::PresetBrowser::FolderColumn* PresetSelector::PresetBrowser::highlightedColumn() const
{
    // The rows follow the pointer, so the column under it holds the highlight; another
    // column may keep a highlight only while the pointer is outside every list.
    FolderColumn* highlighted = nullptr;

    for (const auto& column : columns)
    {
        if (column->list.getSelectedRow() < 0)
            continue;

        if (column->list.isMouseOver (true))
            return column.get();

        // The search goes on, since a later column may be under the pointer. If none is, the
        // deepest column with a selected row wins.
        highlighted = column.get();
    }

    return highlighted;
}

//==============================================================================
bool PresetSelector::PresetBrowser::hasVisibleFavouriteBelow (const juce::String& folderId) const
{
    // The slash keeps "Bass" from matching a favourite in "Bassline/".
    const auto prefix = folderId + "/";

    // A favourite whose preset is not in the list does not count, so it cannot keep an otherwise
    // empty folder visible. Favourites at every depth below the folder do count.
    for (const auto& favourite : favourites)
        if (favourite.startsWith (prefix) && presets.contains (favourite))
            return true;

    return false;
}

bool PresetSelector::PresetBrowser::passesFilter (const juce::String& id, bool isFolder) const
{
    if (! favouritesOnly)
        return true;

    return isFolder ? hasVisibleFavouriteBelow (id) : favourites.contains (id);
}

void PresetSelector::PresetBrowser::addColumn (const juce::String& folderPath)
{
    // The index handed over is the column's position in the vector, the number openFolder expects
    // back.
    auto column = std::make_unique<FolderColumn> (*this, folderPath, (int) columns.size());

    // The init preset goes ahead of the folders, in the top-level column only, and is subject to
    // the favourites filter as well.
    if (folderPath.isEmpty() && presets.contains (initPresetName) && passesFilter (initPresetName, false))
        column->rows.push_back ({ false, initPresetName, initPresetName });

    column->addRows (folders, true);
    column->addRows (presets, false);

    // The content only displays the column; the vector owns it, so erasing it there also removes
    // it from the screen.
    content.addAndMakeVisible (*column);
    columns.push_back (std::move (column));
}

// Opens the path one level at a time and stops at the first folder that is missing or, if asked,
// holds no favourite while the filter is on; the levels before it stay open. At least the
// top-level column must exist, as each step marks its folder in the last column.
void PresetSelector::PresetBrowser::openPath (const juce::String& path, bool onlyTowardsFavourites)
{
    juce::String opened;

    for (const auto& component : juce::StringArray::fromTokens (path, "/", {}))
    {
        if (component.isEmpty())
            continue;

        opened = opened.isEmpty() ? component : opened + "/" + component;

        if (! folders.contains (opened) || (onlyTowardsFavourites && favouritesOnly && ! hasVisibleFavouriteBelow (opened)))
            return;

        columns.back()->openChild = opened;
        addColumn (opened);
    }
}

void PresetSelector::PresetBrowser::openFolder (int columnIndex, const juce::String& folderId)
{
    if (columnIndex < 0 || columnIndex >= (int) columns.size())
        return;

    auto& column = *columns[(size_t) columnIndex];
    // Choosing the folder that is already open closes it. With "Bass" open at the top level,
    // openFolder (0, "Bass") leaves one column, while openFolder (0, "Lead") replaces "Bass" and
    // everything to its right. The comparison must come before openChild is overwritten.
    const auto changed = column.openChild != folderId;

    columns.erase (columns.begin() + columnIndex + 1, columns.end());
    column.openChild = changed ? folderId : juce::String();
    column.repaint();

    if (changed)
        addColumn (folderId);

    layoutBrowser (true);
}

void PresetSelector::PresetBrowser::rebuildColumns()
{
    // The path is copied, because clearing the columns destroys the string it comes from.
    const auto path = columns.empty() ? juce::String() : columns.back()->folderPath;

    columns.clear();
    addColumn ({});
    openPath (path, true);

    layoutBrowser (true);
    scrollColumnsToTargets();
}

void PresetSelector::PresetBrowser::scrollColumnsToTargets()
{
    for (size_t i = 0; i < columns.size(); ++i)
    {
        // A column scrolls to the folder opened from it, the last one to the current preset. A
        // target without a row, such as one filtered out, leaves the list where it is.
        const auto& target = i + 1 < columns.size() ? columns[i + 1]->folderPath : currentPreset;

        if (const auto row = columns[i]->findRow (target); row >= 0)
            columns[i]->list.scrollToEnsureRowIsOnscreen (row);
    }
}

void PresetSelector::PresetBrowser::queueFilteredRefresh()
{
    // Rebuilding destroys the columns, so it is put off until the present call has returned; a
    // caller inside a column is then not deleted under its own feet. The flag merges several
    // toggles into one rebuild.
    refreshPending = true;

    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<PresetBrowser> (this)]
    {
        // By now the browser may have been closed or the filter switched off; either way there is
        // nothing to rebuild.
        if (safe == nullptr)
            return;

        safe->refreshPending = false;

        if (safe->favouritesOnly)
            safe->rebuildColumns();
    });
}

void PresetSelector::PresetBrowser::toggleFavourite (const juce::String& id)
{
    if (preferences == nullptr)
        return;

    favourites = toggleFavouritePreset (*preferences, id);

    // With the filter off, a toggle does not change which rows are listed, so no rebuild is
    // needed.
    if (favouritesOnly && ! refreshPending)
        queueFilteredRefresh();
}

//==============================================================================
int PresetSelector::PresetBrowser::columnWidthAt (int index) const
{
    // Every column after the first shows a "peek" of the one to its left.
    const auto span = browserWidth - sidebarWidth;
    // With a span of 240 and rows of 24, the first column must keep 145, leaving at most 95; 35 %
    // of the span is 84, so peek is 84. The first column is then 156 wide and later ones 192 + 84
    // = 276. In a narrow span peek drops to 0.
    const auto peek = juce::jmax (0, juce::jmin (juce::roundToInt (0.35f * (float) span),
                                                 span - juce::jmin (juce::jmax (145, 6 * rowHeight), span)));

    return index == 0 ? span - peek : juce::jmin (juce::jmax (185, 8 * rowHeight), span) + peek;
}

int PresetSelector::PresetBrowser::columnsWidth() const
{
    auto total = 0;

    for (size_t i = 0; i < columns.size(); ++i)
        total += columnWidthAt ((int) i);

    return total;
}

void PresetSelector::PresetBrowser::layoutColumns()
{
    const auto total = columnsWidth();
    // When the columns are wider than the viewport, its horizontal scroll bar takes some height;
    // leaving that out keeps the last rows from ending up behind it.
    const auto allowance = total > viewport.getWidth() ? scrollbarThickness() : 0;
    const auto height = juce::jmax (1, viewport.getHeight() - allowance);

    content.setSize (total, height);

    auto x = 0;

    for (size_t i = 0; i < columns.size(); ++i)
    {
        const auto width = columnWidthAt ((int) i);
        columns[i]->setBounds (x, 0, width, height);
        x += width;
    }
}

void PresetSelector::PresetBrowser::layoutBrowser (bool scrollToEnd)
{
    size_t rows = 4;

    for (const auto& column : columns)
        rows = juce::jmax (rows, column->rows.size());

    const auto width = columnsWidth() + sidebarWidth;
    const auto allowance = width > maxWidth ? scrollbarThickness() : 0;
    // The longest column sets the height, within 6 to 24 rows: 10 rows of 24 give 240, plus the
    // scroll bar if the browser is too wide. The caller's maximum is applied afterwards and wins.
    const auto height = allowance + rowHeight * juce::jlimit (6, 24, (int) rows);

    setSize (juce::jmin (width, maxWidth), juce::jmin (height, maxListHeight));
    // An unchanged size does not trigger resized(), yet the columns may be new, so they are laid
    // out here in either case.
    layoutColumns();

    if (onLayoutChanged != nullptr)
        onLayoutChanged();

    // The scroll position is limited by the content's width, so it is set after the layout.
    if (scrollToEnd && viewport.getViewedComponent() == &content)
        viewport.setViewPosition (juce::jmax (0, content.getWidth() - viewport.getWidth()), 0);
}

void PresetSelector::PresetBrowser::resized()
{
    const auto w = juce::jmin (getWidth(), sidebarWidth);
    auto y = 0;

    for (auto* button : { &saveButton, &overwriteButton, &deleteButton, &openFolderButton, &restoreButton, &favouritesButton })
    {
        // When height runs short, the lower buttons shrink and then vanish: 100 pixels with rows
        // of 24 give four full buttons, one of 4 and one of 0.
        const auto h = juce::jmin (juce::jmax (0, getHeight() - y), rowHeight);
        button->setBounds (0, y, w, h);
        y += h;
    }

    viewport.setBounds (w, 0, getWidth() - w, getHeight());
    layoutColumns();
}

//==============================================================================
void PresetSelector::PresetBrowser::paint (juce::Graphics& g)
{
    const auto& look = *menuLookAndFeel;
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    // The browser is declared opaque, so this fill has to cover its whole area.
    g.fillAll (look.adjustColour (look.backgroundColour));
    g.setColour (look.adjustColour (scaledRgb (look.backgroundColour, 0.78125f)));
    g.fillRect (0, 0, sidebarWidth, getHeight());
}

void PresetSelector::PresetBrowser::paintOverChildren (juce::Graphics& g)
{
    // The sidebar's edge goes over the columns, not over a tip.
    if (tooltipWindow != nullptr && tooltipWindow->isVisible())
        g.excludeClipRegion (tooltipWindow->getBounds());

    const auto& look = *menuLookAndFeel;
    g.setColour (look.adjustColour (scaledRgb (look.backgroundColour, 0.78125f).interpolatedWith (juce::Colours::black, 0.3f)));
    // The sidebar buttons span this pixel column too, so a line drawn in paint() would be hidden
    // beneath them.
    g.fillRect (sidebarWidth - 1, 0, 1, getHeight());
}
