// One column of the preset browser: the rows of one folder, the favourite stars and the
// clicks that open folders, choose presets or toggle favourites.

#include "PresetBrowser.h"

#include "gui/look/TextPainters.h"
#include "gui/look/VelmorColourMath.h"
#include "presets/PresetNames.h"

// The column serves as both the list's model and its mouse listener, and it reads the look, the
// favourites and the current preset from owner at each paint, so owner must outlive it.
PresetSelector::PresetBrowser::FolderColumn::FolderColumn (PresetBrowser& ownerToUse, const juce::String& path, int index)
    : folderPath (path), owner (ownerToUse), columnIndex (index)
{
    const auto& look = *owner.menuLookAndFeel;

    list.setColour (juce::ListBox::backgroundColourId, look.adjustColour (look.backgroundColour));
    list.setOutlineThickness (0);
    // A browser built with a row height of zero or less still gives the list rows of one pixel.
    list.setRowHeight (juce::jmax (owner.rowHeight, 1));
    // The highlighted row follows the pointer, so hovering reaches paintListBoxItem as
    // rowIsSelected.
    list.setMouseMoveSelectsRows (true);
    list.setWantsKeyboardFocus (false);   // the browser takes the keys
    list.getViewport()->setScrollBarsShown (true, false);
    list.getViewport()->setScrollBarThickness (owner.scrollbarThickness());
    list.setModel (this);
    // The rows are children of the list, so true is needed to receive their mouse events too.
    // Moving within one row changes no selection, and only the repaints in these handlers let the
    // star react.
    list.addMouseListener (this, true);
    addAndMakeVisible (list);
}

PresetSelector::PresetBrowser::FolderColumn::~FolderColumn()
{
    // The list is a member and still exists during this body, so it is detached while the column
    // it points to is whole.
    list.removeMouseListener (this);
    list.setModel (nullptr);
}

void PresetSelector::PresetBrowser::FolderColumn::addRows (const juce::StringArray& ids, bool asFolders)
{
    // The closing slash keeps similar names apart: for folderPath "Bass", the prefix "Bass/"
    // accepts "Bass/Deep" but not "Bassoon/Solo".
    const auto prefix = folderPath.isEmpty() ? juce::String() : folderPath + "/";

    for (const auto& id : ids)
    {
        if (! owner.passesFilter (id, asFolders) || (prefix.isNotEmpty() && ! id.startsWith (prefix)))
            continue;

        // What follows the prefix must be a single part: under "Bass/", "Bass/Deep" leaves "Deep"
        // and becomes a row, while "Bass/Deep/Sub" leaves "Deep/Sub" and is skipped, as it belongs
        // to the column of "Bass/Deep".
        const auto rest = id.substring (prefix.length());

        if (rest.isEmpty() || rest.containsChar ('/'))
            continue;

        // "Init" heads the top level already.
        if (prefix.isEmpty() && ! asFolders && rest == initPresetName)
            continue;

        rows.push_back ({ asFolders, rest, id });
    }

    // The list keeps its own idea of the row count, so it must be told after rows has changed.
    list.updateContent();
}

int PresetSelector::PresetBrowser::FolderColumn::findRow (const juce::String& id) const
{
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].id == id)
            return (int) i;

    return -1;
}

void PresetSelector::PresetBrowser::FolderColumn::activateRow (int row)
{
    if (row < 0 || row >= (int) rows.size())
        return;

    // Copies: opening a folder or choosing may rebuild what holds the row.
    const auto isFolder = rows[(size_t) row].isFolder;
    const auto id = rows[(size_t) row].id;

    if (isFolder)
        owner.openFolder (columnIndex, id);
    else
        owner.choose (BrowserChoice::loadPreset, id);
}

int PresetSelector::PresetBrowser::FolderColumn::starAreaWidth (int rowHeight) const
{
    // A row of height 24 gets 28 pixels and one of height 16 gets the minimum of 22; a list
    // narrower than that is star area over its whole width.
    return juce::jmin (juce::jmax (rowHeight + 4, 22), list.getWidth());
}

bool PresetSelector::PresetBrowser::FolderColumn::isPointerOnStar (int row, int rowWidth, int rowHeight) const
{
    if (! list.isMouseOver (true))
        return false;

    const auto at = list.getMouseXYRelative();
    // The upper bound leaves out a scroll bar to the right of the rows. With a row 170 wide and 24
    // high, the star takes x from 142 to 169.
    return list.getRowContainingPosition (at.x, at.y) == row && at.x >= rowWidth - starAreaWidth (rowHeight) && at.x < rowWidth;
}

//==============================================================================
void PresetSelector::PresetBrowser::FolderColumn::mouseMove (const juce::MouseEvent&) { list.repaint(); }
void PresetSelector::PresetBrowser::FolderColumn::mouseEnter (const juce::MouseEvent&) { list.repaint(); }
void PresetSelector::PresetBrowser::FolderColumn::mouseExit (const juce::MouseEvent&) { list.repaint(); }

void PresetSelector::PresetBrowser::FolderColumn::resized()
{
    list.setBounds (getLocalBounds());
}

int PresetSelector::PresetBrowser::FolderColumn::getNumRows()
{
    return (int) rows.size();
}

juce::String PresetSelector::PresetBrowser::FolderColumn::getNameForRow (int row)
{
    return row >= 0 && row < (int) rows.size() ? rows[(size_t) row].label : juce::String();
}

juce::String PresetSelector::PresetBrowser::FolderColumn::getTooltipForRow (int row)
{
    return row >= 0 && row < (int) rows.size() ? rows[(size_t) row].id : juce::String();
}

void PresetSelector::PresetBrowser::FolderColumn::returnKeyPressed (int lastRowSelected)
{
    // With no row selected the list passes -1, which activateRow ignores.
    activateRow (lastRowSelected);
}

void PresetSelector::PresetBrowser::FolderColumn::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    if (row < 0 || row >= (int) rows.size())
        return;

    const auto& item = rows[(size_t) row];
    // The event's position is relative to the row component, which is narrower than the list when
    // a scroll bar shows, so the star's edge is measured from that component's width.
    const auto rowWidth = e.eventComponent != nullptr ? e.eventComponent->getWidth() : list.getWidth();
    // Folders have no star, and a right click on a star counts as a click on the row, so both go
    // on to activateRow.
    const auto onStar = ! item.isFolder && ! e.mods.isRightButtonDown()
                     && e.x >= rowWidth - starAreaWidth (list.getRowHeight());

    if (! onStar)
    {
        activateRow (row);
        return;
    }

    // A click on the star stops here, so it neither loads the preset nor closes the call-out.
    owner.toggleFavourite (item.id);
    list.repaint();
}

//==============================================================================
void PresetSelector::PresetBrowser::FolderColumn::paint (juce::Graphics& g)
{
    const auto& look = *owner.menuLookAndFeel;
    g.fillAll (look.adjustColour (look.backgroundColour));
}

void PresetSelector::PresetBrowser::FolderColumn::paintOverChildren (juce::Graphics& g)
{
    auto& look = *owner.menuLookAndFeel;
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    if (columnIndex == 0 && owner.favouritesOnly && rows.empty())
    {
        g.setFont ((look.typeface != nullptr ? juce::Font (look.typeface) : juce::Font()).withHeight (look.fontHeight));
        g.setColour (look.adjustColour (look.backgroundColour.interpolatedWith (look.textColour, 0.5f)));
        drawTrackedText (g, "No favourites yet", { 14, 0, juce::jmax (0, getWidth() - 28), juce::jmax (0, owner.rowHeight) },
                         juce::Justification::centredLeft, 1, 0.04f, false);
    }

    if (columnIndex >= 1)
    {
        // A one-pixel line on the left edge parts this column from the one before it; the first
        // column needs none.
        g.setColour (look.adjustColour (look.backgroundColour.interpolatedWith (juce::Colours::black, 0.3f)));
        g.fillRect (0, 0, 1, getHeight());
    }
}

void PresetSelector::PresetBrowser::FolderColumn::paintListBoxItem (int row, juce::Graphics& g, int width, int height,
                                                                    bool rowIsSelected)
{
    if (row < 0 || row >= (int) rows.size())
        return;

    auto& look = *owner.menuLookAndFeel;
    const auto& item = rows[(size_t) row];
    const auto open = item.isFolder && item.id == openChild;
    const auto ticked = ! item.isFolder && item.id == owner.currentPreset;

    // The folder whose column is open stays highlighted after the pointer has left it. The tick
    // goes to the preset whose full id matches, so equal labels in different folders are not
    // confused.
    look.drawMenuRow (g, { 0, 0, width, height }, true, rowIsSelected || open, ticked, item.isFolder, item.label,
                      ! item.isFolder, false);

    if (item.isFolder)
        return;

    const auto favourite = owner.favourites.contains (item.id);
    const auto hovered = isPointerOnStar (row, width, height);

    if (! favourite && ! hovered)
        return;

    // The star is centred in the clickable area: for a row 24 high, a is 28 and the centre lies 14
    // pixels from the right edge.
    const auto a = (float) starAreaWidth (height);
    // Here t only sets the outline's thickness: height 24 gives 12.48 and a stroke of about 1.06,
    // and smaller stars keep at least 1 pixel.
    const auto t = juce::jlimit (10.0f, 18.0f, 0.52f * (float) height);
    const auto star = makePresetFavouriteStar ({ (float) width - 0.5f * a, 0.5f * (float) height }, (float) height);

    if (favourite)
    {
        g.setColour (look.adjustColour (VelmorColourMath::lightenedRgb (look.accentColour, hovered ? 0.7407407f : 0.862069f)));
        g.fillPath (star);
    }
    else
    {
        g.setColour (look.adjustColour (look.textColour.withAlpha ((juce::uint8) 242)));
        g.strokePath (star, juce::PathStrokeType (juce::jmax (1.0f, 0.085f * t), juce::PathStrokeType::curved,
                                                  juce::PathStrokeType::rounded));
    }
}
