#pragma once

#include "PresetSelector.h"

/** The look of everything the preset bar opens: the browser with its folder columns and
    sidebar buttons, the call-out box that carries it, and the confirmation menus.

    One instance per selector, shared through std::shared_ptr, so an open browser or a
    pending confirmation keeps it alive after the selector has gone. Every colour it
    paints goes through adjustColour, so the browser follows the editor's brightness and
    contrast without being rebuilt. Nothing is cached: a change shows at the next repaint.

    Message thread only.
*/
class PresetSelector::MenuLNF : public juce::LookAndFeel_V4
{
public:
    MenuLNF() = default;

    float brightness = 1.0f;        ///< 0.6..1.3, from the selector
    float contrast = 1.0f;          ///< 0.6..1.4, from the selector
    float fontHeight = 14.0f;       ///< 0.95 x the selector's name font height
    juce::Typeface::Ptr typeface;   ///< the body face; the default font when null
    juce::Colour backgroundColour { 0xff555555 };
    juce::Colour textColour { 0xffffffff };
    juce::Colour accentColour { 0xffffff00 };

    /** The colour with brightness and contrast applied per red, green and blue channel:
        brightness b >= 1 moves a channel (b - 1) x 0.3 of the way to white, b < 1 scales
        it by b; contrast then stretches it about 128. Alpha is kept; with both at exactly
        1 the colour is returned unchanged. */
    juce::Colour adjustColour (juce::Colour colour) const;

    /** The menu font resized for a header line: x 1.08 for a line ending with "?" (the
        question of a confirmation), x 0.91 for the explanation lines. */
    juce::Font headerFont (const juce::String& text);

    /** One menu-style row: the filled row, its text (with room for a favourite star when
        reserveStar is set) and, for a folder, a chevron at the right end. The action
        labels of the browser's sidebar and sidebarShade take the darker sidebar base. */
    void drawMenuRow (juce::Graphics& g, juce::Rectangle<int> area, bool isActive, bool isHighlighted,
                      bool isTicked, bool isFolder, const juce::String& text, bool reserveStar, bool sidebarShade);

    /** The size of a section header line; a line ending with "?" is at least the standard
        item height. The menus' header components ask for it. */
    void getIdealPopupMenuSectionHeaderSize (const juce::String& text, int standardItemHeight,
                                            int& idealWidth, int& idealHeight);

    /** Adds a header line to a menu of that standard item height: drawn by
        drawPopupMenuSectionHeader, sized by getIdealPopupMenuSectionHeaderSize, and
        never highlighted or chosen. The line keeps this look alive. */
    static void addSectionHeader (juce::PopupMenu& menu, std::shared_ptr<MenuLNF> look, const juce::String& text,
                                  int standardItemHeight);

    //==============================================================================
    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical,
                        int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area, const juce::String& text) override;
    juce::Font getPopupMenuFont() override;
    int getPopupMenuBorderSize() override { return 0; }

    void drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics&, const juce::Path& outline, juce::Image&) override;
    int getCallOutBoxBorderSize (const juce::CallOutBox&) override { return 2; }
    float getCallOutBoxCornerSize (const juce::CallOutBox&) override { return 0.0f; }

private:
    juce::Font menuFont() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MenuLNF)
};
