/*
 * Edits travel from a control's callback into the parameters of the band on show, and
 * timerCallback carries the parameter values back to the controls. parameterFor builds its
 * parameter from the current band, which is why showBand closes drags, gestures and editors before
 * it changes the band. typeIndex, set by the last sync, decides which controls are visible and
 * whether "_order" is read as a slope or as a number of peaks. The two lists are attached to the
 * panel's parent when they open, so their position and removal have to follow the panel by hand.
 * The syncing flag keeps typed text and the switch from writing back while a sync runs.
 */
#include "SidechainEqDetailPanel.h"

#include "ParameterWrites.h"

#include "dsp/dynamics/SidechainEqOrder.h"
#include "gui/look/VelmorLabelLookAndFeel.h"

#include <cmath>

namespace
{
    // The position in this array is the plain "_type" value, the icon number and the row number in
    // the type list, so the order must not change on its own.
    const char* const typeNames[] = { "High Pass", "Low Shelf", "Peak", "High Shelf", "Low Pass", "Harmonic Peak" };
    const char* const parityNames[] = { "Both", "Odd", "Even" };

    const juce::Colour valueTextColour (0xffcdcabc);

    /** The "_order" value on the grid of a type: steps of 1/60 from 1/6 for the passes and
        from 1 for shelves and peaks, whole numbers for harmonic peaks. */
    double orderOnTypeGrid (double order, int type)
    {
        // Here the order is a count of peaks: 8.4 becomes 8, and anything below 1 becomes 1.
        if (type == sidechainEqHarmonicPeak)
            return juce::jlimit (1.0, 64.0, std::round (order));

        // k/60 from a whole k, as the label's drag steps make it: rebuilt as start + k/60,
        // a slope such as 29.5 dB/oct would land a little below its half.
        const auto start = (type == sidechainEqHighPass || type == sidechainEqLowPass) ? 1.0 / 6.0 : 1.0;
        // An order of 1 is 6 dB/oct, so one step of 1/60 is 0.1 dB/oct. An order of 2.004 gives
        // 120.24, rounds to 120 and comes back as 2.0, or 12 dB/oct; the upper limit of 16 is 96
        // dB/oct.
        return juce::jlimit (start, 16.0, std::round (order * 60.0) / 60.0);
    }
}

//==============================================================================
SidechainEqDetailPanel::SidechainEqDetailPanel (juce::AudioProcessorValueTreeState& parameterState)
    : state (parameterState)
{
    setOpaque (false);
    // Lets the panel take the keyboard focus, which keyPressed needs to receive Escape when no
    // control has it.
    setWantsKeyboardFocus (true);

    titleLabel.setJustificationType (juce::Justification::centredLeft);
    // A press on the title falls through to the panel, so the title works as part of the
    // background for dragging the point.
    titleLabel.setInterceptsMouseClicks (false, false);
    titleLabel.getProperties().set (VelmorLabelLookAndFeel::trackingProperty, 0.04);

    slopeLabel.setJustificationType (juce::Justification::centred);
    slopeLabel.getProperties().set (VelmorLabelLookAndFeel::trackingProperty, 0.04);
    // Editing starts on a double-click, not a single one, which leaves the press free for
    // dragging. The last false means that losing the focus keeps the typed text instead of
    // discarding it.
    slopeLabel.setEditable (false, true, false);
    slopeLabel.setTooltip ("Drag slope, Shift for 0.1 dB/oct; double-click to type");
    // The gesture stores the parameter found at the press, and slopeDragged and end() use that
    // stored one instead of looking it up again.
    slopeLabel.onDragStart = [this] { slopeGesture.begin (parameterFor ("_order")); };
    slopeLabel.onValueChange = [this] (double v) { slopeDragged (v); };
    slopeLabel.onDragEnd = [this] { slopeGesture.end(); };
    slopeLabel.onTextChange = [this] { textEntered (slopeLabel, "_order"); };

    typeButton.flat = true;
    typeButton.showsMenuArrow = false;
    typeButton.onClick = [this] { setTypeMenuOpen (! isTypeMenuOpen()); };

    // The rows take the clicks; their list paints them.
    const auto addRow = [] (EqTypeMenu& menu, VelmorOptionsActionButton& row, const char* name,
                            std::function<void()> choose)
    {
        row.listItem = true;
        row.faceHidden = true;
        row.showsMenuArrow = false;
        row.setButtonText (name);
        row.onClick = std::move (choose);
        menu.addAndMakeVisible (row);
    };

    for (int i = 0; i < (int) typeRows.size(); ++i)
    {
        typeRows[(size_t) i].iconType = i;
        addRow (typeMenu, typeRows[(size_t) i], typeNames[i], [this, i] { chooseType (i); });
    }

    parityMenu.showIcons = false;

    for (int i = 0; i < (int) parityRows.size(); ++i)
        addRow (parityMenu, parityRows[(size_t) i], parityNames[i], [this, i] { chooseParity (i); });

    parityButton.showsMenuArrow = true;
    parityButton.setButtonText (parityNames[0]);
    parityButton.setTooltip ("Both, Odd or Even; fundamental is always included.");
    parityButton.onClick = [this] { setParityMenuOpen (! isParityMenuOpen()); };

    spreadCaption.setText ("Spread", juce::dontSendNotification);
    spreadCaption.setInterceptsMouseClicks (false, false);

    spreadLabel.percentMode = true;
    spreadLabel.minimum = 0.0;
    spreadLabel.setComponentID (VelmorOptionsLookAndFeel::valueBoxId);
    spreadLabel.setJustificationType (juce::Justification::centred);
    spreadLabel.setEditable (false, true, false);
    spreadLabel.setLookAndFeel (&detailLook);
    // The literal is split after \x93 because a hex escape takes in all hex digits that follow,
    // and would otherwise swallow the "100".
    spreadLabel.setTooltip (juce::String::fromUTF8 ("Drag or double-click to enter Spread (0\xe2\x80\x93" "100%)."));
    spreadLabel.onDragStart = [this] { spreadGesture.begin (parameterFor ("_spread")); };
    spreadLabel.onValueChange = [this] (double v) { spreadDragged (v); };
    spreadLabel.onDragEnd = [this] { spreadGesture.end(); };
    spreadLabel.onTextChange = [this] { textEntered (spreadLabel, "_spread"); };

    enableSwitch.setTooltip ("Enable / bypass this EQ band");
    enableSwitch.onClick = [this] { enableSwitchClicked(); };

    removeButton.setName ("Remove EQ point");
    removeButton.setTooltip ("Remove this EQ point (Esc)");
    removeButton.onClick = [this]
    {
        if (band > 0 && onRemovePoint)
            onRemovePoint();
    };

    addAndMakeVisible (titleLabel);
    addAndMakeVisible (slopeLabel);
    addAndMakeVisible (typeButton);
    // The three harmonic-peak controls are added hidden; timerCallback shows them once the type
    // calls for them.
    addChildComponent (spreadCaption);
    addChildComponent (spreadLabel);
    addChildComponent (parityButton);
    addAndMakeVisible (enableSwitch);
    addAndMakeVisible (removeButton);

    // An open list is a child of the panel's parent, so a key pressed with the focus in a list
    // would not bubble up through the panel. Listening on each control brings Escape here from
    // there too.
    for (auto* c : getOwnedControls())
        c->addKeyListener (this);

    // The true argument also delivers presses on nested children, which the panel's own mouseDown
    // does not receive.
    addMouseListener (&pressWatcher, true);
    setVisible (false);
    resized();
}

SidechainEqDetailPanel::~SidechainEqDetailPanel()
{
    // This may still call onPointDragEnd, so whatever that hook uses has to be alive when the
    // panel is destroyed.
    endPointDrag();
    removeMouseListener (&pressWatcher);
    setTypeMenuOpen (false);
    setParityMenuOpen (false);

    // The labels end their drags first; the two end() calls then close a gesture that is still
    // open and do nothing otherwise, so the host is not left with a begun gesture.
    slopeLabel.endDrag();
    spreadLabel.endDrag();
    spreadGesture.end();
    slopeGesture.end();

    for (auto* c : getOwnedControls())
        c->removeKeyListener (this);

    // The label must let go of detailLook before that look, a member of this panel, is destroyed.
    spreadLabel.setLookAndFeel (nullptr);
    stopTimer();
}

//==============================================================================
juce::Array<juce::Component*> SidechainEqDetailPanel::getOwnedControls()
{
    // The constructor adds the key listener and the destructor removes it through this same list,
    // so a new control belongs here to get both.
    juce::Array<juce::Component*> controls { &titleLabel, &slopeLabel, &typeButton, &typeMenu, &parityMenu,
                                             &parityButton, &spreadCaption, &spreadLabel, &enableSwitch,
                                             &removeButton };

    for (auto& row : typeRows)
        controls.add (&row);

    for (auto& row : parityRows)
        controls.add (&row);

    return controls;
}

// Calling this again with the band already shown leaves drags, editors and open lists alone and
// just syncs. Going from band 3 to 5 ends all of them first, and 0 or less also stops the timer.
void SidechainEqDetailPanel::showBand (int bandToShow)
{
    if (bandToShow != band || bandToShow <= 0)
    {
        setTypeMenuOpen (false);
        setParityMenuOpen (false);
    }

    if (bandToShow != band)
    {
        // Both calls come before the new band is stored: a text edit that finished later would be
        // written by textEntered to the new band's parameter.
        endPointDrag();
        endValueEdits();
        band = bandToShow;
    }

    // Syncing before setVisible means the panel appears with the new band's values. For 0 or less
    // the sync returns at once and typeIndex keeps its last value.
    timerCallback();
    setVisible (band > 0);

    if (band > 0)
    {
        // startTimer on a running timer restarts its countdown, so calls arriving faster than
        // every 55 ms would keep the sync from ever firing.
        if (! isTimerRunning())
            startTimer (55);
    }
    else
    {
        stopTimer();
    }
}

void SidechainEqDetailPanel::toFrontWithMenus()
{
    toFront (false);

    for (auto* menu : { &typeMenu, &parityMenu })
        if (menu->isVisible() && menu->getParentComponent() == getParentComponent())
            menu->toFront (false);
}

void SidechainEqDetailPanel::endPointDrag()
{
    if (! pointDragActive)
        return;

    // Cleared before the hook runs, so a hook that calls back into endPointDrag finds no drag and
    // is not called twice.
    pointDragActive = false;

    if (onPointDragEnd)
        onPointDragEnd();
}

void SidechainEqDetailPanel::endValueEdits()
{
    slopeLabel.endDrag();
    spreadLabel.endDrag();
    slopeGesture.end();
    spreadGesture.end();

    // A typed value was meant for the band that was shown: it is dropped.
    spreadLabel.hideEditor (true);
    slopeLabel.hideEditor (true);
}

void SidechainEqDetailPanel::setBackdrop (const juce::Image& image, juce::Point<int> offset, juce::Point<int> size)
{
    backdropImage = image;
    backdropOffset = offset;
    backdropSize = size;
    repaint();
}

void SidechainEqDetailPanel::setSwitchColours (juce::Colour switchOn, juce::Colour removeHighlight,
                                               juce::Colour removeCross)
{
    enableSwitch.onColour = switchOn;
    enableSwitch.repaint();
    removeButton.setColours (removeHighlight, removeCross);
}

//==============================================================================
juce::RangedAudioParameter* SidechainEqDetailPanel::parameterFor (const char* suffix) const
{
    if (band <= 0)
        return nullptr;

    // Band 3 with "_order" gives "scEq3_order". An unknown ID yields null, as does having no band,
    // so callers check the result.
    return state.getParameter ("scEq" + juce::String (band) + suffix);
}

double SidechainEqDetailPanel::plainValueOf (const char* suffix, double fallback) const
{
    if (auto* p = parameterFor (suffix))
        return (double) p->convertFrom0to1 (p->getValue());

    return fallback;
}

void SidechainEqDetailPanel::writeOwnGesture (const char* suffix, double plainValue)
{
    if (auto* p = parameterFor (suffix))
        setNormalisedAsGesture (p, p->convertTo0to1 ((float) plainValue));
}

//==============================================================================
void SidechainEqDetailPanel::chooseType (int index)
{
    setTypeMenuOpen (false);

    if (band <= 0)
        return;

    // "_order" holds a slope for the other types and a number of peaks for this one, so entering
    // it starts from 8 peaks. Choosing it again while it is already the type keeps the count.
    if (index == sidechainEqHarmonicPeak && typeIndex != sidechainEqHarmonicPeak)
        writeOwnGesture ("_order", 8.0);

    // Read after the write above, so a change to harmonic peaks checks the new 8 and not the old
    // slope.
    const auto order = plainValueOf ("_order", 2.0);
    const auto sanitized = sanitizeEqOrder (order, index);

    // The order is adapted to the new type before the type itself is written, so the new type does
    // not first appear with an order left over from the old one.
    if (std::abs (sanitized - order) > 1.0e-6)
        writeOwnGesture ("_order", sanitized);

    writeOwnGesture ("_type", (double) index);
    // Updates typeIndex, the button and the layout now instead of at the next timer tick.
    timerCallback();
}

void SidechainEqDetailPanel::chooseParity (int index)
{
    setParityMenuOpen (false);
    writeOwnGesture ("_parity", (double) index);
    timerCallback();
}

void SidechainEqDetailPanel::enableSwitchClicked()
{
    if (syncing || band <= 0)
        return;

    // Switching off writes the muted value; in the other direction, timerCallback shows any value
    // except "on" as off.
    writeOwnGesture ("_en", enableSwitch.getToggleState() ? (double) sidechainEqOn : (double) sidechainEqMuted);
}

void SidechainEqDetailPanel::DragGesture::begin (juce::RangedAudioParameter* p)
{
    // A second begin during an open gesture is ignored, which keeps begin and end calls to the
    // host in pairs. A null parameter leaves the gesture closed, and the drag then writes nothing.
    if (open || p == nullptr)
        return;

    p->beginChangeGesture();
    parameter = p;
    open = true;
}

void SidechainEqDetailPanel::DragGesture::end()
{
    if (open && parameter != nullptr)
        parameter->endChangeGesture();

    open = false;
    parameter = nullptr;
}

void SidechainEqDetailPanel::slopeDragged (double v)
{
    auto* p = slopeGesture.parameter;

    if (! slopeGesture.open || band <= 0 || p == nullptr)
        return;

    // No gesture is opened here because the one from the press is still held. The dragged value is
    // fitted to the current type first, and a move too small to matter is not sent to the host.
    const auto normalised = p->convertTo0to1 ((float) sanitizeEqOrder (v, typeIndex));

    if (std::abs (normalised - p->getValue()) > 1.0e-6f)
        p->setValueNotifyingHost (normalised);
}

void SidechainEqDetailPanel::textEntered (VelmorCompactEqOrderLabel& label, const char* suffix)
{
    if (syncing || band <= 0)
        return;

    const auto v = label.textToValue (label.getText());
    writeOwnGesture (suffix, v);
    // Replaces the typed text with the value parsed from it, so the label shows its own format
    // again.
    label.setValue (v);

    // The slope is read back at once, so the label shows what the parameter kept, on the type's
    // grid; the spread waits for the next tick.
    if (&label == &slopeLabel)
        timerCallback();
}

void SidechainEqDetailPanel::spreadDragged (double v)
{
    if (auto* p = spreadGesture.parameter; spreadGesture.open && p != nullptr)
        p->setValueNotifyingHost (p->convertTo0to1 ((float) v));
}

//==============================================================================
void SidechainEqDetailPanel::timerCallback()
{
    // Runs from the timer, and directly from showBand and after edits that must show immediately.
    // Without a band or a "_type" parameter nothing is touched.
    if (band <= 0 || parameterFor ("_type") == nullptr)
        return;

    // The setter puts the old value back on leaving the function, whichever way it is left.
    const juce::ScopedValueSetter<bool> syncFlag (syncing, true);

    titleLabel.setText ("EQ BAND " + juce::String (band), juce::dontSendNotification);

    // Type.
    const auto index = juce::jlimit (0, 5, (int) std::round (plainValueOf ("_type", 2.0)));
    // typeIndex starts at -1 and the index is limited to 0..5, so the first sync always counts as
    // a change and fills in the button, rows and list.
    const auto typeChanged = index != typeIndex;

    if (typeChanged)
    {
        typeIndex = index;
        typeButton.setButtonText (index == sidechainEqHarmonicPeak ? "Harmonic" : typeNames[index]);
        typeButton.setIconType (index);

        for (int i = 0; i < (int) typeRows.size(); ++i)
        {
            typeRows[(size_t) i].selected = i == index;
            typeRows[(size_t) i].repaint();
        }

        typeMenu.selectedIndex = index;
        typeMenu.repaint();
    }

    // State: only "On" shows the switch on.
    if (parameterFor ("_en") != nullptr)
        enableSwitch.setToggleState ((int) std::round (plainValueOf ("_en", 0.0)) == sidechainEqOn,
                                     juce::dontSendNotification);

    // Slope mode and its tooltip.
    const auto pass = typeIndex == sidechainEqHighPass || typeIndex == sidechainEqLowPass;
    // An order of 1/6 is 1 dB/oct for the passes; 1 is 6 dB/oct for shelves and peaks, or a single
    // harmonic peak. Limits and mode are set before the value further down is.
    slopeLabel.minimum = pass ? 1.0 / 6.0 : 1.0;
    slopeLabel.harmonicMode = isHarmonicPeak();
    slopeLabel.setTooltip (isHarmonicPeak() ? juce::String::fromUTF8 ("Number of harmonic peaks (1\xe2\x80\x93" "64), including fundamental")
                           : pass ? juce::String ("Filter slope: 1-96 dB/oct; Shift-drag or type for 0.1 dB/oct")
                                  : juce::String ("Nominal transition slope: 6-96 dB/oct; Shift-drag or type for 0.1 dB/oct"));

    // The harmonic-peak controls.
    spreadCaption.setVisible (isHarmonicPeak());
    spreadLabel.setVisible (isHarmonicPeak());
    parityButton.setVisible (isHarmonicPeak());

    // The type can also change from outside, for example by host automation, while the parity list
    // is open or the spread is being dragged or typed, so these are closed here as well as hidden.
    if (! isHarmonicPeak())
    {
        setParityMenuOpen (false);
        spreadLabel.endDrag();
        spreadLabel.hideEditor (true);
    }

    // A value being typed or dragged is left alone; a tick would otherwise overwrite it under the
    // user's hand.
    if (parameterFor ("_spread") != nullptr && ! spreadLabel.isBeingEdited() && ! spreadLabel.isMouseButtonDown())
        spreadLabel.setValue (plainValueOf ("_spread", 75.0));

    // Parity.
    auto parity = 0;

    // The value is snapped to the parameter's range, rounded and limited to 0..2, so it is a valid
    // index into parityNames and parityRows. Without the parameter it stays 0, "Both".
    if (auto* p = parameterFor ("_parity"))
        parity = juce::jlimit (0, 2, (int) std::round (p->getNormalisableRange().snapToLegalValue (
                                         p->convertFrom0to1 (p->getValue()))));

    parityButton.setButtonText (parityNames[parity]);

    if (parityMenu.selectedIndex != parity)
    {
        parityMenu.selectedIndex = parity;
        parityMenu.repaint();
    }

    for (int i = 0; i < (int) parityRows.size(); ++i)
        parityRows[(size_t) i].selected = i == parity;

    // Comes after the visibility changes above, so the layout sees the right set of controls. When
    // showBand syncs a hidden panel, isShowing is false and the hook is not called.
    if (typeChanged)
    {
        resized();

        if (isShowing() && onLayoutChanged)
            onLayoutChanged();
    }

    // Slope (or number of harmonics) on the type's grid.
    if (parameterFor ("_order") != nullptr && ! slopeLabel.isBeingEdited() && ! slopeLabel.isMouseButtonDown())
        slopeLabel.setValue (orderOnTypeGrid (plainValueOf ("_order", 2.0), typeIndex));

    slopeLabel.setEnabled (true);

    if (slopeLabel.isEditableOnSingleClick() || ! slopeLabel.isEditableOnDoubleClick()
        || slopeLabel.doesLossOfFocusDiscardChanges())
        slopeLabel.setEditable (false, true, false);

    slopeLabel.setColour (juce::Label::textColourId, valueTextColour);
}

//==============================================================================
void SidechainEqDetailPanel::setTypeMenuOpen (bool shouldBeOpen)
{
    if (! shouldBeOpen)
    {
        closeMenu (typeMenu, typeButton);
        return;
    }

    // Closes the other list first, so the two are not open together.
    setParityMenuOpen (false);
    auto* parent = getParentComponent();

    if (parent == nullptr || ! isVisible())
        return;

    if (typeMenu.getParentComponent() != parent)
        parent->addChildComponent (typeMenu);

    typeMenu.setVisible (true);
    typeButton.setMenuOpen (true);
    // positionMenus skips a list that is hidden or not attached to this parent, so it has to
    // follow both steps above.
    positionMenus();
    typeMenu.toFront (false);
}

void SidechainEqDetailPanel::setParityMenuOpen (bool shouldBeOpen)
{
    if (! shouldBeOpen)
    {
        closeMenu (parityMenu, parityButton);
        return;
    }

    auto* parent = getParentComponent();

    // These checks come before the type list is closed, so a refused request leaves that list as
    // it is.
    if (parent == nullptr || ! isVisible() || ! isHarmonicPeak())
        return;

    setTypeMenuOpen (false);

    if (parityMenu.getParentComponent() != parent)
        parent->addChildComponent (parityMenu);

    parityMenu.setVisible (true);
    positionMenus();
    parityMenu.toFront (false);
    parityButton.setMenuOpen (true);
}

void SidechainEqDetailPanel::closeMenu (EqTypeMenu& menu, VelmorOptionsActionButton& button)
{
    menu.setVisible (false);
    button.setMenuOpen (false);

    // Detaching the list lets the next opening attach it to whatever parent the panel has by then.
    // On a list that is already closed this does nothing.
    if (auto* parent = menu.getParentComponent())
        parent->removeChildComponent (&menu);
}

void SidechainEqDetailPanel::positionMenus()
{
    auto* parent = getParentComponent();

    if (parent == nullptr)
        return;

    const auto parentW = parent->getWidth();
    const auto parentH = parent->getHeight();
    const auto panelX = getX();
    const auto panelY = getY();

    // Opens downwards unless there is less room for all rows below than above.
    const auto place = [&] (EqTypeMenu& menu, const juce::Component& button, int rows, int below, auto&& widthWanted)
    {
        // Measured from the panel's top edge, not the button's, because a list that opens upwards
        // ends above the whole panel.
        const auto above = juce::jmax (panelY, 0);
        // Six rows of 22 need 132 pixels. With 70 below and 300 above the list opens upwards; with
        // 70 below and 50 above it stays below, and its rows shrink to 70 / 6 = 11 pixels.
        const auto down = ! (below < rows * menuRowHeight && below < above);
        auto rowHeight = juce::jmin ((down ? below : above) / rows, menuRowHeight);

        // With no room on either side the division gives 0; one pixel keeps the rows from having
        // no height.
        if (rowHeight < 2)
            rowHeight = 1;

        const auto width = juce::jmax (juce::jmin (widthWanted (rowHeight), parentW), 1);
        // Starts at the button's left edge and shifts left as far as needed to keep the right edge
        // inside the parent.
        const auto x = juce::jlimit (0, juce::jmax (parentW - width, 0), panelX + button.getX());
        const auto y = juce::jlimit (0, juce::jmax (parentH - rows * rowHeight, 0),
                                     down ? panelY + button.getBottom() : panelY - rows * rowHeight);

        menu.setBounds (x, y, width, rows * rowHeight);

        // Child i is row i because the constructor added the rows in that order; bringing a row to
        // the front would change it.
        for (int i = 0; i < menu.getNumChildComponents(); ++i)
            menu.getChildComponent (i)->setBounds (0, i * rowHeight, width, rowHeight);
    };

    if (typeMenu.isVisible() && typeMenu.getParentComponent() == parent)
    {
        const auto below = juce::jmax (parentH - (panelY + typeButton.getBottom()), 0);
        place (typeMenu, typeButton, 6, below, [this] (int)
        {
            // For a panel 180 wide this gives 113, then 1.1 * 113 = 124 after rounding, unless the
            // button is wider than 113. The row height plays no part here.
            return juce::roundToInt (1.1 * juce::jmax (typeButton.getWidth(),
                                                       juce::roundToInt (0.6277778 * getWidth())));
        });
    }

    if (parityMenu.isVisible() && parityMenu.getParentComponent() == parent)
    {
        auto below = parentH - panelY - parityButton.getY() - parityButton.getHeight();

        if (below < 1)
            below = 0;

        place (parityMenu, parityButton, 3, below, [this] (int rowHeight)
        {
            // Rows 22 high ask for 59 pixels, so the button's width decides as soon as it is
            // larger.
            return juce::jmax (parityButton.getWidth(), juce::roundToInt (2.7 * rowHeight));
        });
    }
}

//==============================================================================
void SidechainEqDetailPanel::moved()
{
    // The lists are siblings of the panel and do not move with it, so they are placed again.
    positionMenus();
}

void SidechainEqDetailPanel::visibilityChanged()
{
    // Hiding the panel does not hide its siblings, so open lists have to be closed explicitly.
    if (! isVisible())
    {
        setTypeMenuOpen (false);
        setParityMenuOpen (false);
    }
}

void SidechainEqDetailPanel::parentHierarchyChanged()
{
    auto* parent = getParentComponent();

    // An open list still sits in the old parent after the panel has moved or been removed. A
    // detached list has no parent and needs nothing.
    if (auto* menuParent = typeMenu.getParentComponent(); menuParent != nullptr && menuParent != parent)
        setTypeMenuOpen (false);

    if (auto* menuParent = parityMenu.getParentComponent(); menuParent != nullptr && menuParent != parent)
        setParityMenuOpen (false);
}

void SidechainEqDetailPanel::PressWatcher::mouseDown (const juce::MouseEvent& e)
{
    auto* pressed = e.originalComponent;
    const auto on = [pressed] (juce::Component& c) { return pressed == &c || c.isParentOf (pressed); };

    // A press on the button is left to its onClick, which toggles the list: closing it here on the
    // press would make the click open it again.
    if (! on (panel.typeButton) && ! on (panel.typeMenu))
        panel.setTypeMenuOpen (false);

    if (! on (panel.parityButton) && ! on (panel.parityMenu))
        panel.setParityMenuOpen (false);
}

void SidechainEqDetailPanel::mouseDown (const juce::MouseEvent& e)
{
    if (e.eventComponent != this || ! e.mods.isLeftButtonDown() || band <= 0 || pointDragActive)
        return;

    // The owner is asked before anything is stored. If it refuses, or no hook is set,
    // pointDragActive stays false and the later drag and release events do nothing.
    if (! onPointDragStart || ! onPointDragStart (band))
        return;

    pointDragActive = true;
    pointDragStartScreenPosition = e.getScreenPosition();
    pointDragStartBounds = getBounds();
}

void SidechainEqDetailPanel::mouseDrag (const juce::MouseEvent& e)
{
    if (! pointDragActive || e.eventComponent != this)
        return;

    // Screen coordinates are used because the panel moves during the drag, which would shift
    // positions measured relative to it.
    const auto offset = e.getScreenPosition() - pointDragStartScreenPosition;

    // The hook gets the full offset, while the limits below hold back the panel alone, so the
    // point may travel further than the panel.
    if (onPointDrag)
        onPointDrag (offset);

    auto position = pointDragStartBounds.getPosition() + offset;

    if (auto* parent = getParentComponent())
    {
        // A panel 180 wide in a parent 800 wide stays between 0 and 620; one wider than its parent
        // is held at 0.
        position.x = juce::jlimit (0, juce::jmax (parent->getWidth() - pointDragStartBounds.getWidth(), 0), position.x);
        position.y = juce::jlimit (0, juce::jmax (parent->getHeight() - pointDragStartBounds.getHeight(), 0), position.y);
    }

    setTopLeftPosition (position);
}

void SidechainEqDetailPanel::mouseUp (const juce::MouseEvent& e)
{
    if (e.eventComponent == this)
        endPointDrag();
}

bool SidechainEqDetailPanel::keyPressed (const juce::KeyPress& key)
{
    const auto modifiers = key.getModifiers();

    if (key.getKeyCode() != juce::KeyPress::escapeKey || modifiers.isShiftDown() || modifiers.isCtrlDown()
        || modifiers.isAltDown())
        return false;

    // One Escape undoes one level: an open list is closed first, and a further press reaches
    // onEscapeKey. Without that hook the key is reported as unused and can go on to other
    // components.
    if (isParityMenuOpen())
    {
        setParityMenuOpen (false);
        return true;
    }

    if (isTypeMenuOpen())
    {
        setTypeMenuOpen (false);
        setParityMenuOpen (false);
        return true;
    }

    if (onEscapeKey)
    {
        onEscapeKey();
        return true;
    }

    return false;
}

bool SidechainEqDetailPanel::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // The key listener on the controls leads here, so Escape acts the same whichever of them has
    // the focus.
    return keyPressed (key);
}
