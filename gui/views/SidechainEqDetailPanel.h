#pragma once

#include "VelmorCompactEqOrderLabel.h"
#include "gui/look/GrainRecord.h"
#include "gui/look/PowerButton.h"
#include "gui/look/VelmorOptionsLookAndFeel.h"
#include "gui/panels/VelmorMenuCloseButton.h"
#include "gui/panels/VelmorOptionsActionButton.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>

/** The small floating panel that edits one of the ten sidechain-EQ bands ("EQ BAND n").

    It shows the band's filter type (a drop-down of six types), its slope in dB/oct (or,
    for a "Harmonic Peak", its number of harmonic peaks), its on/muted switch and, for a
    "Harmonic Peak", the spread and the parity of the harmonics. Every edit goes straight
    into the band's parameters ("scEq" + band + "_" + suffix) inside host gestures: value
    drags hold their gesture from press to release, every other change is one gesture of
    its own and is skipped when it would move the normalised value by 1e-6 or less. A
    55 ms timer follows the band's parameters while a band is shown.

    Dragging the panel's own background drags the band's EQ point; removing the point, and
    everything else that concerns the point, goes out through hooks: the panel knows
    nothing of the analyzer or of its owner. Its two drop-down lists are children of the
    panel's parent while they are open, so they may extend beyond the panel; they close on
    Escape, on a press elsewhere on the panel, and when the panel is hidden or moves to
    another parent (the owner closes the type list on presses outside the panel).

    The owner sizes the panel at 180 x 64 of its units (180 x 94 for a "Harmonic Peak");
    everything inside is laid out in units of width / 180. Message thread only; no lock.
*/
class SidechainEqDetailPanel : public juce::Component,
                               private juce::Timer,
                               public juce::KeyListener
{
public:
    explicit SidechainEqDetailPanel (juce::AudioProcessorValueTreeState& parameterState);
    ~SidechainEqDetailPanel() override;

    //==============================================================================
    /** The drop-down list of the type and parity menus: paints its rows (child buttons
        that paint nothing themselves and take the clicks); handles no mouse events. */
    class EqTypeMenu : public juce::Component
    {
    public:
        EqTypeMenu();

        bool showIcons = true;
        int selectedIndex = 2;
        juce::Colour accentColour { 0xffffff00 };
        juce::Colour backgroundColour { 0xff202124 };
        juce::Colour textColour { 0xffccc7af };
        juce::Font font;

        /** Stores all four and repaints. */
        void setColoursAndFont (juce::Colour accent, juce::Colour background, juce::Colour text, const juce::Font& newFont);

        void paint (juce::Graphics& g) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqTypeMenu)
    };

    /** The look of the spread value box: the options look with the panel's typeface. */
    class DetailLookAndFeel : public VelmorOptionsLookAndFeel
    {
    public:
        DetailLookAndFeel();
        ~DetailLookAndFeel() override;

        juce::Typeface::Ptr typeface;
        float editorFontHeight = 13.0f;

        juce::Font getLabelFont (juce::Label& label) override;
        juce::Font getComboBoxFont (juce::ComboBox& box) override;
        juce::Font getPopupMenuFont() override;

    private:
        juce::Font editorFont() const;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DetailLookAndFeel)
    };

    //==============================================================================
    // Hooks, assigned by the owner.
    std::function<void()> onEscapeKey;                          ///< Escape with no menu open
    std::function<void()> onRemovePoint;                        ///< the remove button, while a band is shown
    std::function<void()> onLayoutChanged;                      ///< the sync changed the type while showing
    std::function<bool (int band)> onPointDragStart;            ///< press on the background; false cancels
    std::function<void (juce::Point<int> offset)> onPointDrag;  ///< screen offset from the press, pixels
    std::function<void()> onPointDragEnd;                       ///< release, or a drag cut short

    // Colours and typeface; after changing them the owner calls updateStyling.
    juce::Colour accentColour { 0xffcfb643 };
    juce::Colour surfaceColour { 0xff242629 };
    juce::Colour textColour { 0xffd7d5c9 };

    /** The look of the spread value box; the owner may set its colours. */
    DetailLookAndFeel detailLook;

    //==============================================================================
    /** Shows band 1..10, or hides the panel for 0 or less. A different band ends every
        drag and gesture the panel holds and closes its menus and its text editor. */
    void showBand (int bandToShow);

    int getBand() const noexcept { return band; }

    /** The filter type last shown (0..5), -1 before the first sync. */
    int getTypeIndex() const noexcept { return typeIndex; }

    /** The typeface of every text (null: the default typeface); lays the panel out again. */
    void setTypeface (juce::Typeface::Ptr newTypeface);

    /** Recomputes fonts and colours of the controls from the panel's colours and width. */
    void updateStyling();

    /** Opens or closes the two drop-down lists (the parity list only for a "Harmonic Peak"). */
    void setTypeMenuOpen (bool shouldBeOpen);
    void setParityMenuOpen (bool shouldBeOpen);

    bool isTypeMenuOpen() const noexcept { return typeMenu.isVisible() && typeMenu.getParentComponent() != nullptr; }
    bool isParityMenuOpen() const noexcept { return parityMenu.isVisible() && parityMenu.getParentComponent() != nullptr; }

    /** The two lists, for an owner that must tell presses on them from presses elsewhere. */
    const juce::Component& getTypeMenu() const noexcept { return typeMenu; }
    const juce::Component& getParityMenu() const noexcept { return parityMenu; }

    /** Brings the panel, then its open lists, to the front of its parent (no focus). */
    void toFrontWithMenus();

    /** A point drag started on the panel is running. */
    bool isPointDragActive() const noexcept { return pointDragActive; }

    /** Ends a running point drag (onPointDragEnd); nothing without one. */
    void endPointDrag();

    /** A blurred picture of what lies behind the panel, drawn under its body at offset
        (from the panel's top-left corner) and size (pixels); replaces the previous one. */
    void setBackdrop (const juce::Image& image, juce::Point<int> offset, juce::Point<int> size);

    /** The owner's colours for the enable switch and the remove button. */
    void setSwitchColours (juce::Colour switchOn, juce::Colour removeHighlight, juce::Colour removeCross);

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    void moved() override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;

private:
    friend struct SidechainEqDetailPanelTestAccess;

    /** Sees every press on the panel and its controls, so one can close the menus. */
    struct PressWatcher : public juce::MouseListener
    {
        explicit PressWatcher (SidechainEqDetailPanel& p) : panel (p) {}
        void mouseDown (const juce::MouseEvent& e) override;
        SidechainEqDetailPanel& panel;
    };

    void timerCallback() override;

    juce::RangedAudioParameter* parameterFor (const char* suffix) const;
    double plainValueOf (const char* suffix, double fallback) const;

    /** One host gesture of its own with the plain value, skipped for a move of 1e-6 or less. */
    void writeOwnGesture (const char* suffix, double plainValue);

    void chooseType (int index);
    void chooseParity (int index);
    void enableSwitchClicked();
    void slopeDragged (double v);
    void spreadDragged (double v);

    /** Typed text of a value label: one gesture on its parameter; the slope syncs after. */
    void textEntered (VelmorCompactEqOrderLabel& label, const char* suffix);

    /** Every control of the panel, the two lists and their rows included. */
    juce::Array<juce::Component*> getOwnedControls();

    /** Ends every value drag and open gesture, and closes the spread editor unapplied. */
    void endValueEdits();
    void positionMenus();
    void closeMenu (EqTypeMenu& menu, VelmorOptionsActionButton& button);
    juce::Font fontAt (float height) const;
    bool isHarmonicPeak() const noexcept { return typeIndex == 5; }

    //==============================================================================
    juce::AudioProcessorValueTreeState& state;

    int band = -1;
    int typeIndex = -1;
    juce::Typeface::Ptr typeface;
    GrainTexture grain = makeGrainTexture (256, 4321, 0.922158f, false, 1.0f);

    bool pointDragActive = false;
    juce::Point<int> pointDragStartScreenPosition;
    juce::Rectangle<int> pointDragStartBounds;

    /** The gesture a value drag holds open on one parameter, from press to release. */
    struct DragGesture
    {
        bool open = false;
        juce::RangedAudioParameter* parameter = nullptr;

        void begin (juce::RangedAudioParameter* p);
        void end();
    };

    bool syncing = false;
    DragGesture slopeGesture, spreadGesture;     ///< on "_order" and "_spread"
    int menuRowHeight = 22;

    juce::Image backdropImage;
    juce::Point<int> backdropOffset, backdropSize;

    juce::Label titleLabel;
    VelmorCompactEqOrderLabel slopeLabel;
    VelmorOptionsActionButton typeButton;
    EqTypeMenu typeMenu;
    EqTypeMenu parityMenu;
    VelmorOptionsActionButton parityButton;
    juce::Label spreadCaption;
    VelmorCompactEqOrderLabel spreadLabel;
    PowerButton enableSwitch;
    VelmorMenuCloseButton removeButton;
    std::array<VelmorOptionsActionButton, 6> typeRows;
    std::array<VelmorOptionsActionButton, 3> parityRows;

    PressWatcher pressWatcher { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SidechainEqDetailPanel)
};
