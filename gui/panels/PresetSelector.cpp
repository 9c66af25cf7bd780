/*
 * Runs the preset bar: two arrows step through the list, a name button opens the browser in a
 * call-out, and a text field takes the name of a new preset. The bar keeps the ids and the current
 * index, and leaves loading, saving, deleting and restoring to callbacks. The browser fills in a
 * shared choice and ends the call-out's modal state; handleBrowserChoice then closes the call-out
 * and clears menuOpen before it acts, because the confirmations refuse to open while that flag is
 * set. Bar, browser and menus share one look object, so colours and fonts set here reach them all.
 */
#include "PresetSelector.h"

#include "PresetBrowser.h"
#include "PresetSelectorMenuLNF.h"
#include "gui/look/PainterUnits.h"
#include "gui/look/TextPainters.h"
#include "gui/look/VelmorColourMath.h"
#include "presets/PresetNames.h"

namespace
{
    using VelmorColourMath::lightenedRgb;
    using VelmorColourMath::scaledRgb;

    // Stands in the name button while no preset is current.
    const juce::String noPresetText (juce::CharPointer_UTF8 ("\xe2\x80\x94"));

    /** The user area of the display that shows a component; a plain full-HD area when the
        process has no display at all. */
    juce::Rectangle<int> monitorAreaOf (const juce::Component& component)
    {
        if (auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (component.getScreenBounds()))
            return display->userArea;

        return { 0, 0, 1920, 1080 };
    }

    // Walks the whole tree below component. A list box stores its background as a finished colour
    // when its column is built, so a later change of brightness or contrast has to be written into
    // each one; the other components only need a repaint.
    void recolourListBoxes (juce::Component& component, const PresetSelector::MenuLNF& look)
    {
        if (auto* list = dynamic_cast<juce::ListBox*> (&component))
            list->setColour (juce::ListBox::backgroundColourId, look.adjustColour (look.backgroundColour));

        component.repaint();

        for (auto* child : component.getChildren())
            recolourListBoxes (*child, look);
    }
}

//==============================================================================
void PresetSelector::ArrowButton::paintButton (juce::Graphics& g, bool over, bool down)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // Half the triangle's side is 16% of the shorter edge, so a 30 x 30 button draws it 9.6 pixels
    // wide and high.
    const auto s = 0.16f * juce::jmin (w, h);
    const auto cx = 0.5f * w;
    const auto cy = 0.5f * h;

    juce::Path triangle;

    // Direction 1 points right; every other value points left.
    if (direction == 1)
        triangle.addTriangle (cx - s, cy - s, cx + s, cy, cx - s, cy + s);
    else
        triangle.addTriangle (cx + s, cy - s, cx - s, cy, cx + s, cy + s);

    g.setColour (down ? downColour : (over ? overColour : normalColour));
    g.fillPath (triangle);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 64));
    g.strokePath (triangle, juce::PathStrokeType (1.0f));
}

void PresetSelector::NameButton::setPresetText (const juce::String& newText)
{
    presetText = newText;
    repaint();
}

void PresetSelector::NameButton::paintButton (juce::Graphics& g, bool over, bool)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    if (openMark)
    {
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 33));
        g.fillRoundedRectangle (0.08f * h, 0.12f * h, juce::jmax (0.0f, w - 0.16f * h), juce::jmax (0.0f, 0.76f * h), 0.1f * h);
    }

    g.setFont (font);
    g.setColour (over ? lightenedRgb (textColour, 0.8f) : textColour.withAlpha ((juce::uint8) 230));

    // The text keeps 15% of the height free at both ends: a button of 200 x 40 gives a box from x
    // 6 with a width of 188.
    const juce::Rectangle<int> box (juce::roundToInt (0.15f * h), 0, juce::roundToInt (juce::jmax (0.0f, w - 0.3f * h)),
                                    juce::roundToInt (h));

    if (box.getWidth() > 0 && box.getHeight() > 0 && presetText.isNotEmpty())
    {
        juce::Graphics::ScopedSaveState state (g);
        g.setFont (withTracking (font, 0.04f));
        drawShrunkText (g, presetText, box, juce::Justification::centred, 1);
    }
}

//==============================================================================
PresetSelector::PresetSelector()
    : menuLookAndFeel (std::make_shared<MenuLNF>())
{
    // Paired with releaseGrainTexture in the destructor.
    initGrainTexture (grain, 128, 5055, 1.55f, 0, 1.0f, false);

    // The default way to show a confirmation. It returns at once and the result comes later
    // through onResult, so callers set their state before they call it.
    launchMenu = [] (juce::PopupMenu menu, const juce::PopupMenu::Options& options, std::function<void (int)> onResult)
    {
        menu.showMenuAsync (options, std::move (onResult));
    };

    for (auto* arrow : { &previousButton, &nextButton })
    {
        arrow->setOpaque (false);
        addAndMakeVisible (*arrow);
    }

    previousButton.onClick = [this] { stepPreset (-1); };
    nextButton.onClick = [this] { stepPreset (1); };

    nameButton.setOpaque (false);
    // The browser opens on the press, not on the release.
    nameButton.setTriggeredOnMouseDown (true);
    nameButton.onClick = [this] { showPresetMenu(); };
    addAndMakeVisible (nameButton);

    nameEditor.setMultiLine (false);
    nameEditor.setOpaque (false);
    nameEditor.setJustification (juce::Justification::centred);
    nameEditor.setTextToShowWhenEmpty ("Preset name", juce::Colour (0xff808080));
    nameEditor.onReturnKey = [this] { nameReturnPressed(); };
    nameEditor.onEscapeKey = [this] { hideNameEditor(); };
    // Added hidden: the field takes the place of the name button only while a name is typed.
    addChildComponent (nameEditor);

    applyColours();
}

PresetSelector::~PresetSelector()
{
    // The call-out uses the look and the browser, so it goes first, while both exist. A
    // confirmation menu leaves no object here to reset, so it is closed by dismissing all active
    // popup menus.
    if (callOut != nullptr)
        closeCallOut();
    else if (menuOpen)
    {
        juce::PopupMenu::dismissAllActiveMenus();
    }

    releaseGrainTexture (grain);
}

int PresetSelector::rowHeight() const
{
    // A bar 40 high gives rows of 34; one of 20 would give 17 and is raised to 18, and one of 60
    // would give 51 and is held at 40.
    return juce::jlimit (18, 40, juce::roundToInt (0.85f * (float) getHeight()));
}

//==============================================================================
void PresetSelector::setPresetList (const juce::StringArray& ids)
{
    // The selection is remembered by id, because its index may differ in the new list.
    const auto selected = juce::isPositiveAndBelow (currentIndex, presets.size()) ? presets[currentIndex] : juce::String();

    presets = ids;
    // An id that has gone makes indexOf return -1, which becomes 0, the first entry; an empty list
    // has no selection, -1. onLoadPreset is not called for this.
    currentIndex = presets.isEmpty() ? -1 : juce::jmax (0, presets.indexOf (selected));
    // The index of a refused entry belongs to the old list.
    refusedStep = -1;

    updateNameButton();
    repaint();
}

bool PresetSelector::selectPreset (int index, bool notify)
{
    refusedStep = -1;

    if (presets.isEmpty())
    {
        currentIndex = -1;
        nameButton.setPresetText (noPresetText);
        repaint();
        return false;
    }

    // Out-of-range indices go to the nearest end, which is possible only because the empty list
    // has returned already.
    index = juce::jlimit (0, presets.size() - 1, index);

    // The callback is asked before anything changes, so when it refuses, the index and the shown
    // name stay with the preset that was current.
    if (notify && onLoadPreset != nullptr && ! onLoadPreset (index, presets[index]))
        return false;

    currentIndex = index;
    updateNameButton();
    repaint();
    return true;
}

void PresetSelector::setCurrentPresetName (const juce::String& id)
{
    // An unknown id changes nothing. Passing false updates the display without calling
    // onLoadPreset.
    if (const auto index = presets.indexOf (id); index >= 0)
        selectPreset (index, false);
}

void PresetSelector::updateNameButton()
{
    if (! juce::isPositiveAndBelow (currentIndex, presets.size()))
    {
        nameButton.setPresetText (noPresetText);
        return;
    }

    const auto& id = presets[currentIndex];
    // The button shows the last part and the tooltip the full id: "Bass/Deep" reads "Deep". An id
    // without a slash is shown whole.
    nameButton.setPresetText (id.fromLastOccurrenceOf ("/", false, false));
    nameButton.setTooltip (id);
}

void PresetSelector::stepPreset (int delta)
{
    const auto n = presets.size();

    // With one entry, a step would only load the same preset again.
    if (n < 2 || menuOpen || nameEditor.isVisible())
        return;

    // After an entry that did not load the arrows go on from it, not from the selection.
    const auto i = juce::isPositiveAndBelow (refusedStep, n) ? refusedStep : juce::jmax (currentIndex, 0);
    // Adding n keeps the sum from going negative before the remainder is taken: with 5 entries,
    // stepping back from 0 gives (0 - 1 + 5) % 5 = 4, and stepping on from 4 gives 10 % 5 = 0.
    const auto target = (i + delta + n) % n;

    // selectPreset clears refusedStep, so it is set afterwards. If entry 3 refuses while 2 is
    // current, the next step forward starts at 3 and tries 4 instead of trying 3 for ever.
    if (! selectPreset (target, true))
        refusedStep = target;
}

void PresetSelector::setOpenMark (bool open)
{
    if (nameButton.openMark == open)
        return;

    nameButton.openMark = open;
    nameButton.repaint();
}

//==============================================================================
void PresetSelector::nameReturnPressed()
{
    // The field answers its Return through a posted message: a confirmation menu may have
    // closed in between and the notice of a refusal taken the focus. The key was the
    // field's, not the notice's, so it asks and saves nothing behind it.
    if (menuOpen || isFocusElsewhere())
        return;

    const auto typed = normalisePresetName (nameEditor.getText());

    if (typed.isEmpty() || onSavePreset == nullptr)
        return;

    // The question names the id that the lookup returned, not the typed text, so confirming
    // overwrites the stored preset. The field stays open meanwhile, and finishPresetAction hides
    // it once the save has succeeded.
    if (const auto existing = findExistingPreset != nullptr ? findExistingPreset (typed) : juce::String(); existing.isNotEmpty())
    {
        confirmPresetAction (existing, false);
        return;
    }

    // False means that no overwriting was confirmed. A refused save leaves the field open with the
    // typed text.
    if (onSavePreset (typed, false))
        hideNameEditor();
}

void PresetSelector::hideNameEditor()
{
    nameEditor.setVisible (false);
    // The button has to be visible before it can take the keyboard focus.
    nameButton.setVisible (true);
    nameButton.grabKeyboardFocus();
}

void PresetSelector::openNameEditor (const juce::String& folder)
{
    const auto prefix = folder.isNotEmpty() ? folder + "/" : juce::String();
    const auto text = prefix + "New Preset";

    nameEditor.setText (text, false);
    nameButton.setVisible (false);
    nameEditor.setVisible (true);
    nameEditor.toFront (true);
    nameEditor.grabKeyboardFocus();
    // Only the name is selected, so typing replaces it and keeps the folder: for "Bass" the text
    // is "Bass/New Preset" and the selection runs from 5 to 15.
    nameEditor.setHighlightedRegion ({ prefix.length(), text.length() });
}

//==============================================================================
void PresetSelector::showPresetMenu()
{
    // An open call-out or confirmation, or a name being typed, blocks the browser.
    if (menuOpen || nameEditor.isVisible())
        return;

    // The list is fetched anew before the index is read, so the browser and the current preset
    // refer to the same ids.
    if (getPresetNames != nullptr)
        setPresetList (getPresetNames());

    if (presets.isEmpty())
        return;

    // From here until handleBrowserChoice clears the flag, the arrows and the confirmations do
    // nothing.
    menuOpen = true;
    setOpenMark (true);
    // The columns copy the look's background into their lists when they are built, so the look
    // must be current before the browser is made.
    applyColours();

    const auto folders = getPresetFolders != nullptr ? getPresetFolders() : juce::StringArray();
    const auto current = juce::isPositiveAndBelow (currentIndex, presets.size()) ? presets[currentIndex] : juce::String();

    // Sizes: rows follow the bar's height, the list the screen's.
    const auto monitor = monitorAreaOf (nameButton);
    const auto r = rowHeight();
    // On a 1920 x 1080 user area with rows of 26, the browser may grow to 1896, the list is 540
    // high (60% of the screen would be 648) and a column is 192 wide; a bar of 300 then gives a
    // browser of 492.
    const auto maxWidth = juce::jmax (200, monitor.getWidth() - 24);
    const auto listHeight = juce::jmax (6 * r, juce::jmin (540, juce::roundToInt (0.6f * (float) monitor.getHeight())));
    const auto columnWidth = juce::jmax (178, juce::roundToInt (7.4f * (float) r));
    const auto browserWidth = juce::jmin (juce::jmax (230, getWidth()) + columnWidth, maxWidth);

    const auto currentIsInit = current.equalsIgnoreCase (initPresetName) || (isInitPreset != nullptr && isInitPreset (current));

    // Shared with the modal callback, because handleBrowserChoice destroys the browser before it
    // reads the choice.
    auto choice = std::make_shared<BrowserChoice>();

    // An earlier call-out still refers to the earlier browser, so it has to go before that browser
    // is replaced.
    closeCallOut();
    browser = std::make_unique<PresetBrowser> (menuLookAndFeel, presets, folders, current, choice, r, browserWidth,
                                               listHeight, columnWidth, maxWidth, currentIsInit);

    // The call-out only refers to the browser and does not own it; closeCallOut keeps the order of
    // destruction.
    callOut = std::make_unique<juce::CallOutBox> (*browser, getScreenBounds(), callOutParent);
    callOut->setLookAndFeel (menuLookAndFeel.get());
    callOut->setArrowSize (1.0f);
    // The click that dismisses the call-out goes no further, so pressing the name button then
    // closes the browser without opening it again.
    callOut->setDismissalMouseClicksAreAlwaysConsumed (true);
    // This settles the height at which the call-out sits beside the bar; positionCallOut then
    // changes only the horizontal position.
    callOut->updatePosition (getScreenBounds(), monitor.reduced (4));
    positionCallOut();

    browser->onLayoutChanged = [this] { positionCallOut(); };

    // In a window of its own, the browser shows its tips itself, in the bar's look (the
    // editor's): the editor's tooltip window serves only the editor's window.
    if (callOut->getTopLevelComponent() != getTopLevelComponent())
        browser->showTooltips (getLookAndFeel());

    callOut->setVisible (true);
    // The bar may be gone when the callback runs, hence the safe pointer. The last argument is
    // false because callOut is owned here and must not delete itself.
    callOut->enterModalState (true, juce::ModalCallbackFunction::create (
        [safe = juce::Component::SafePointer<PresetSelector> (this), choice] (int result)
        {
            if (safe != nullptr)
                safe->handleBrowserChoice (result, *choice);
        }), false);
}

void PresetSelector::positionCallOut()
{
    if (callOut == nullptr)
        return;

    const auto monitor = monitorAreaOf (*this);
    // The browser's width plus 2 pixels on each side is what gets centred: for a bar at screen x
    // 500 with a width of 300 and a browser of 492, d is 496 and x becomes 500 + 150 - 248 = 402.
    const auto d = browser != nullptr ? browser->getWidth() + 2 * 2 : callOut->getWidth();
    const auto left = monitor.getX() + 4;
    const auto right = monitor.getX() + monitor.getWidth() - 4 - callOut->getWidth();
    // If the call-out is wider than the screen, right falls below left; jmax then keeps the limits
    // in order and the call-out starts at the left edge.
    const auto x = juce::jlimit (left, juce::jmax (left, right), getScreenX() + getWidth() / 2 - d / 2);

    callOut->setTopLeftPosition (x, callOut->getY());

    // A call-out window that shrank or moved leaves part of the editor uncovered; the
    // window system may not ask for that part to be painted again (nor soon), so the
    // editor repaints what the call-out covered before.
    const auto area = callOut->getScreenBounds();

    // No repaint is needed while the new area still covers the old one, or on the first placement,
    // when callOutArea is empty. The area is in screen coordinates and is converted to those of
    // the top component.
    if (auto* top = getTopLevelComponent(); top != nullptr && ! area.contains (callOutArea) && ! callOutArea.isEmpty())
        top->repaint (top->getLocalArea (nullptr, callOutArea));

    callOutArea = area;
}

// Does nothing when no call-out is open. The look is detached first, and the call-out is destroyed
// before the browser that it shows.
void PresetSelector::closeCallOut()
{
    if (callOut != nullptr)
        callOut->setLookAndFeel (nullptr);

    callOut.reset();
    browser.reset();
}

void PresetSelector::handleBrowserChoice (int result, const BrowserChoice& choice)
{
    closeCallOut();
    // Emptied so that the next opening does not count as a move away from this place.
    callOutArea = {};
    // This must come before the switch below: confirmPresetAction and confirmFactoryRestore return
    // at once while the flag is set.
    menuOpen = false;
    setOpenMark (false);

    // The keyboard focus went with the call-out. A confirmation menu closes itself at once
    // when no component of the plug-in has the focus, so the bar takes it back.
    if (isShowing())
        nameButton.grabKeyboardFocus();

    // Dismissing the call-out without a choice gives another result, and choice is then not used.
    if (result != 1)
        return;

    switch (choice.action)
    {
        case BrowserChoice::loadPreset:
            // The choice carries an id, not an index; one that is no longer in the list is
            // ignored.
            if (const auto index = presets.indexOf (choice.name); index >= 0)
                selectPreset (index, true);
            break;

        // For this action the name is the folder to save in, and an empty one means the top level.
        case BrowserChoice::newPreset:             openNameEditor (choice.name); break;
        case BrowserChoice::overwritePreset:       confirmPresetAction (choice.name, false); break;
        case BrowserChoice::deletePreset:          confirmPresetAction (choice.name, true); break;

        case BrowserChoice::openPresetFolder:
            if (onOpenPresetFolder != nullptr)
                onOpenPresetFolder();
            break;

        case BrowserChoice::restoreFactoryPresets: confirmFactoryRestore(); break;
        default: break;
    }
}

//==============================================================================
void PresetSelector::showConfirmation (const juce::PopupMenu& menu, int minimumWidth, std::function<void (int)> onResult)
{
    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (&nameButton)
                             .withStandardItemHeight (rowHeight())
                             .withMinimumWidth (minimumWidth);

    // The callback keeps the look alive for the menu that it closes.
    launchMenu (menu, options, [safe = juce::Component::SafePointer<PresetSelector> (this), look = menuLookAndFeel,
                                onResult = std::move (onResult)] (int result)
    {
        // The callbacks passed in capture the bar as a plain pointer, so they may run only after
        // this check.
        if (safe != nullptr)
            onResult (result);
    });
}

void PresetSelector::confirmPresetAction (const juce::String& id, bool isDelete)
{
    if (menuOpen || id.isEmpty())
        return;

    // Init can be overwritten but not deleted, whether it is known by its name in any case or by
    // isInitPreset.
    if (isDelete && (id.equalsIgnoreCase (initPresetName) || (isInitPreset != nullptr && isInitPreset (id))))
        return;

    menuOpen = true;
    setOpenMark (true);

    juce::PopupMenu menu;
    menu.setLookAndFeel (menuLookAndFeel.get());
    MenuLNF::addSectionHeader (menu, menuLookAndFeel, (isDelete ? "Delete " : "Overwrite ") + id + "?", rowHeight());
    menu.addItem (1, isDelete ? "Delete" : "Overwrite");
    menu.addItem (2, "Cancel");

    showConfirmation (menu, juce::jmax (180, getWidth()), [this, id, isDelete] (int result)
    {
        finishPresetAction (result, id, isDelete);
    });
}

void PresetSelector::finishPresetAction (int result, const juce::String& id, bool isDelete)
{
    menuOpen = false;
    setOpenMark (false);

    // The callbacks run code outside the bar that may delete it, so members are touched after them
    // only when this pointer still holds.
    const juce::Component::SafePointer<PresetSelector> safe (this);

    if (result == 1)
    {
        if (isDelete)
        {
            if (onDeletePreset != nullptr)
                onDeletePreset (id);
        }
        else if (onSavePreset != nullptr && onSavePreset (id, true) && safe != nullptr && nameEditor.isVisible())
        {
            // An overwrite chosen in the browser's sidebar comes here with no field open; only one
            // that began with a typed name has something to hide.
            hideNameEditor();
        }
    }

    // After "Cancel", a dismissal or a refused save the typed name is still being edited,
    // unless something outside the bar (the notice of the refusal) has taken the focus:
    // that gives it back when it closes.
    if (safe != nullptr && nameEditor.isVisible() && ! isFocusElsewhere())
        nameEditor.grabKeyboardFocus();
}

// No focus at all counts as not elsewhere, so the bar may then take it. Components at any depth
// inside the bar count as its own.
bool PresetSelector::isFocusElsewhere() const
{
    auto* focused = getCurrentlyFocusedComponent();
    return focused != nullptr && focused != this && ! isParentOf (focused);
}

void PresetSelector::confirmFactoryRestore()
{
    if (menuOpen || onRestoreFactoryPresets == nullptr)
        return;

    menuOpen = true;
    setOpenMark (true);

    juce::PopupMenu menu;
    menu.setLookAndFeel (menuLookAndFeel.get());

    for (const char* line : { "Restore Factory Presets and Init?", "Modified factory presets will be replaced.",
                              "Other user presets will be kept." })
        MenuLNF::addSectionHeader (menu, menuLookAndFeel, line, rowHeight());

    menu.addItem (1, "Restore");
    menu.addItem (2, "Cancel");

    showConfirmation (menu, juce::jmax (260, getWidth()), [this] (int result)
    {
        menuOpen = false;
        setOpenMark (false);

        // The state is reset before the callback and nothing of the bar is used after it, so the
        // callback may replace the list or remove the bar.
        if (result == 1 && onRestoreFactoryPresets != nullptr)
            onRestoreFactoryPresets();
    });
}

//==============================================================================
void PresetSelector::setColours (juce::Colour background, juce::Colour text, juce::Colour secondary, juce::Colour accent)
{
    backgroundColour = background;
    textColour = text;
    secondaryColour = secondary;
    accentColour = accent;
    applyColours();
    repaint();
}

void PresetSelector::applyColours()
{
    // Copies the bar's colours to the shared look and to the child components, which paint from
    // their own copies and would otherwise keep the old ones.
    menuLookAndFeel->backgroundColour = backgroundColour;
    menuLookAndFeel->textColour = textColour;
    menuLookAndFeel->accentColour = accentColour;

    for (auto* arrow : { &previousButton, &nextButton })
    {
        arrow->normalColour = secondaryColour.withAlpha ((juce::uint8) 140);
        arrow->overColour = textColour.withAlpha ((juce::uint8) 217);
        arrow->downColour = textColour.withAlpha ((juce::uint8) 140);
        arrow->repaint();
    }

    nameButton.textColour = textColour;
    nameButton.repaint();

    nameEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    nameEditor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    nameEditor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    nameEditor.setColour (juce::TextEditor::textColourId, textColour);
    nameEditor.setColour (juce::TextEditor::highlightColourId, accentColour.withAlpha ((juce::uint8) 56));
    nameEditor.setOpaque (false);
    // Setting textColourId affects only text entered later, so text already in the field is
    // recoloured here.
    nameEditor.applyColourToAllText (textColour);
}

void PresetSelector::setBrightnessContrast (float brightness, float contrast)
{
    // Clamped before the comparison, so that repeating an out-of-range value, such as a brightness
    // of 2, matches the stored 1.3 and returns early.
    brightness = juce::jlimit (0.6f, 1.3f, brightness);
    contrast = juce::jlimit (0.6f, 1.4f, contrast);

    auto& look = *menuLookAndFeel;

    if (std::abs (brightness - look.brightness) < 1.0e-6f && std::abs (contrast - look.contrast) < 1.0e-6f)
        return;

    look.brightness = brightness;
    look.contrast = contrast;

    // Only the look holds these two values, so the bar itself needs no repaint; an open browser
    // does, and its lists need their stored colours renewed.
    if (callOut != nullptr)
        recolourListBoxes (*callOut, look);
}

void PresetSelector::setTypeface (juce::Typeface::Ptr newTypeface)
{
    typeface = newTypeface;
    // The browser and menus read the typeface from the look when they paint; the bar's own fonts
    // are made from it in updateFonts.
    menuLookAndFeel->typeface = newTypeface;
}

void PresetSelector::updateFonts()
{
    // A bar 30 high gives text of 17.1, and 60 would give 34.2 and is held at 28. The menus use
    // 95% of this, so 16.245 for the first.
    const auto h = juce::jlimit (11.0f, 28.0f, 0.57f * (float) getHeight());
    const auto font = (typeface != nullptr ? juce::Font (typeface) : juce::Font()).withHeight (h);

    nameButton.font = font;
    nameButton.repaint();
    menuLookAndFeel->fontHeight = 0.95f * h;
    // The field keeps a font for the text it already holds, so that text must be changed along
    // with the size.
    nameEditor.applyFontToAllText (withTracking (font, 0.04f));
}

void PresetSelector::visibilityChanged()
{
    applyColours();
}

void PresetSelector::parentHierarchyChanged()
{
    applyColours();
}

//==============================================================================
void PresetSelector::resized()
{
    const auto W = getWidth();
    const auto H = getHeight();
    const auto a = juce::roundToInt (0.95f * (float) H);

    previousButton.setBounds (0, 0, juce::jmin (W, a), H);
    const auto previousWidth = previousButton.getWidth();
    // The previous button takes its width first and the next button gets what is left: at height
    // 40 both want 38, but a bar only 60 wide leaves 22 for the second and nothing for the name.
    const auto b = juce::jmin (a, W - previousWidth);
    nextButton.setBounds (W - b, 0, b, H);

    // The name keeps 2 pixels from each arrow: in a bar of 200 x 40 it starts at 40 and is 120
    // wide.
    nameButton.setBounds (previousWidth + 2, 0, juce::jmax (0, W - previousWidth - b - 4), juce::jmax (0, H));

    const auto name = nameButton.getBounds();
    nameEditor.setBounds (name.getX() + 5, name.getY() + 1, juce::jmax (0, name.getWidth() - 10), juce::jmax (0, name.getHeight() - 2));

    // Font sizes follow the bar's height, so they are renewed with each layout.
    updateFonts();
}

void PresetSelector::paint (juce::Graphics& g)
{
    const auto W = (float) getWidth();
    const auto H = (float) getHeight();

    if (W <= 0.0f || H <= 0.0f)
        return;

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    const auto bg = backgroundColour;
    const auto u = uiStrokeUnit (*this);
    // The margins are 0.8 at each side and 1.1 above and below: a bar of 200 x 40 has a rim of
    // 198.4 x 37.8.
    const auto w1 = juce::jmax (W - 1.6f, 0.0f);
    const auto h1 = juce::jmax (H - 2.2f, 0.0f);

    // Rim.
    const juce::Rectangle<float> rim (0.8f, 1.1f, w1, h1);
    g.setGradientFill (juce::ColourGradient (scaledRgb (bg, 0.8064516f), 0.0f, rim.getY(),
                                             lightenedRgb (bg, 0.862069f), 0.0f, rim.getBottom(), false));
    g.fillRoundedRectangle (rim, u);

    // Face.
    const auto top = 1.1f + 0.018f * H;
    // The rim shows more above the face than below it: at height 40 the face runs from 1.82 to
    // 38.72 inside a rim from 1.1 to 38.9.
    const auto bottom = h1 + 1.1f - 0.0045f * H;
    // In a very low bar top can pass bottom; taking the smaller one and a height of at least 0
    // keeps the rectangle valid.
    const juce::Rectangle<float> face (0.8f + 0.01f * H, juce::jmin (top, bottom), juce::jmax (w1 - 0.02f * H, 0.0f),
                                       juce::jmax (bottom - top, 0.0f));
    // The inner corner is tighter than the rim's, so that the two curves run alongside each other.
    const auto faceCorner = juce::jmax (u - 0.035f * H, 0.0f);

    juce::ColourGradient faceFill (scaledRgb (bg, 0.8f), 0.0f, face.getY(), lightenedRgb (bg, 0.997009f), 0.0f, face.getBottom(), false);
    faceFill.addColour (0.24, scaledRgb (bg, 0.8888889f));
    faceFill.addColour (0.6, scaledRgb (bg, 0.9532889f));
    g.setGradientFill (faceFill);
    g.fillRoundedRectangle (face, faceCorner);

    // Grain, inside the face.
    const juce::Rectangle<float> grainArea (2.05f + 0.01f * H, face.getY() + 1.25f, juce::jmax (face.getWidth() - 2.5f, 0.0f),
                                            juce::jmax (face.getHeight() - 2.5f, 0.0f));

    {
        // Limits the rounded clip to this block; the lines drawn below must not be cut by it.
        juce::Graphics::ScopedSaveState state (g);
        juce::Path clip;
        clip.addRoundedRectangle (grainArea, juce::jmax (u - 0.035f * H - 1.25f, 0.0f));
        g.reduceClipRegion (clip);

        if (! g.isClipEmpty())
            drawGrainTexture (grain, g, grainArea, scaledRgb (bg, 0.9345794f), false, false, 0.0f, {});
    }

    // Top shade and bottom light.
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 138));
    // The line stops u short of each end, which keeps it on the straight part between the rounded
    // corners.
    g.drawLine (face.getX() + u, face.getY() + 0.35f, face.getRight() - u, face.getY() + 0.35f, 0.5f);

    g.setColour (lightenedRgb (bg, 0.5263158f).withAlpha ((juce::uint8) 97));
    // Lies 0.15 above the rim's lower edge, at 38.75 for a bar 40 high.
    g.drawLine (u + 0.8f, h1 + 0.95f, w1 + 0.8f - u, h1 + 0.95f, 0.17f);
}
