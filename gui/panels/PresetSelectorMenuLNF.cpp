/*
 * Paints the bar's menus, confirmation headers, scrollbars and call-out box from one shared set of
 * background, text and accent colours. Each painter mixes its shade from those raw colours and
 * passes the result through adjustColour last, so brightness and contrast apply once to the
 * finished colour. Ordinary menu items go through drawMenuRow, which also takes options that menu
 * items leave off. Section headers travel as custom components that call back into the look for
 * both size and painting, so measuring and drawing have to use the same font and tracking.
 */
#include "PresetSelectorMenuLNF.h"

#include "gui/look/TextPainters.h"
#include "gui/look/VelmorColourMath.h"

#include <cmath>

namespace
{
    using VelmorColourMath::scaledRgb;

    /** The browser's sidebar labels, drawn on the darker sidebar base. */
    bool isSidebarAction (const juce::String& text)
    {
        // The match is exact and case-sensitive, so a label reworded where the menu is built loses
        // its darker shade unless this list changes too.
        for (const char* label : { "Save Preset...", "Delete Current Preset...", "Open Preset Folder...",
                                   "Overwrite Current Preset...", "Restore Factory Presets..." })
            if (text == label)
                return true;

        return false;
    }

    // Brightening moves a channel part of the way to 255, while darkening scales it; contrast then
    // spreads values around 128. With brightness 1.3 and contrast 1.4, 100 becomes 100 + 0.3 * 155
    // * 0.3 = 113.95, rounded to 114, then (114 - 128) * 1.4 + 128 = 108.4, giving 108.
    int adjustChannel (int c, float brightness, float contrast)
    {
        auto v = brightness >= 1.0f ? (float) c + (brightness - 1.0f) * (float) (255 - c) * 0.3f
                                    : (float) c * brightness;
        const auto lifted = juce::jlimit (0, 255, juce::roundToInt (v));
        return juce::jlimit (0, 255, juce::roundToInt ((float) (lifted - 128) * contrast + 128.0f));
    }

    /** A confirmation header: draws itself with the look's header painter and asks the
        look for its size; never highlighted, never chosen. */
    class SectionHeader : public juce::PopupMenu::CustomComponent
    {
    public:
        SectionHeader (std::shared_ptr<PresetSelector::MenuLNF> lookToUse, const juce::String& text, int itemHeight)
            : juce::PopupMenu::CustomComponent (false), look (std::move (lookToUse)), standardItemHeight (itemHeight)
        {
            // The component name carries the header text; getIdealSize and paint both read it
            // back.
            setName (text);
            setInterceptsMouseClicks (false, false);
        }

        void getIdealSize (int& idealWidth, int& idealHeight) override
        {
            look->getIdealPopupMenuSectionHeaderSize (getName(), standardItemHeight, idealWidth, idealHeight);
        }

        void paint (juce::Graphics& g) override
        {
            look->drawPopupMenuSectionHeader (g, getLocalBounds(), getName());
        }

        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
        {
            // Keeps the header component out of the accessibility tree.
            return createIgnoredAccessibilityHandler (*this);
        }

    private:
        // Shared ownership, because the menu is shown asynchronously and the header needs the look
        // for as long as it can be painted.
        std::shared_ptr<PresetSelector::MenuLNF> look;
        const int standardItemHeight;
    };
}

//==============================================================================
juce::Colour PresetSelector::MenuLNF::adjustColour (juce::Colour colour) const
{
    // A shortcut only: with both values at 1 the channel arithmetic returns its input anyway.
    if (brightness == 1.0f && contrast == 1.0f)
        return colour;

    return juce::Colour ((juce::uint8) adjustChannel (colour.getRed(), brightness, contrast),
                         (juce::uint8) adjustChannel (colour.getGreen(), brightness, contrast),
                         (juce::uint8) adjustChannel (colour.getBlue(), brightness, contrast),
                         colour.getAlpha());
}

juce::Font PresetSelector::MenuLNF::menuFont() const
{
    // Without a typeface the default font is used, at the same height.
    return (typeface != nullptr ? juce::Font (typeface) : juce::Font()).withHeight (fontHeight);
}

juce::Font PresetSelector::MenuLNF::getPopupMenuFont()
{
    return menuFont();
}

juce::Font PresetSelector::MenuLNF::headerFont (const juce::String& text)
{
    // Text ending in "?" is treated as the question and set larger than the items, other headers
    // smaller: a 20 px menu font gives 21.6 and 18.2.
    auto font = getPopupMenuFont();
    return font.withHeight (font.getHeight() * (text.endsWith ("?") ? 1.08f : 0.91f));
}

//==============================================================================
void PresetSelector::MenuLNF::drawMenuRow (juce::Graphics& g, juce::Rectangle<int> area, bool isActive, bool isHighlighted,
                                           bool isTicked, bool isFolder, const juce::String& text, bool reserveStar,
                                           bool sidebarShade)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    // A folder that happens to share a sidebar label keeps the normal shade, unless the caller
    // asks for the sidebar one.
    auto base = sidebarShade || (! isFolder && isSidebarAction (text)) ? scaledRgb (backgroundColour, 0.78125f)
                                                                       : backgroundColour;

    // Starts again from the background, so a ticked row looks the same with or without the sidebar
    // shade.
    if (isTicked)
        base = scaledRgb (backgroundColour, 0.7575758f);

    // The highlight is blended over whichever base was chosen, more weakly on a ticked row so that
    // its darker shade still shows.
    if (isHighlighted)
        base = base.interpolatedWith (accentColour, isTicked ? 0.18f : 0.4f);

    g.setColour (adjustColour (base));
    g.fillRect (area);

    const auto font = menuFont();
    // Mixed from the unadjusted base, so the text follows the row's shade; inactive rows stay much
    // closer to it.
    g.setColour (adjustColour (base.interpolatedWith (textColour, isActive ? 0.9f : 0.35f)));

    auto textBox = juce::Rectangle<int> (area.getX() + 14, area.getY(), juce::jmax (0, area.getWidth() - 28), area.getHeight());

    // Gives up a strip on the right as wide as the row height less 8, at least 10. A 100 by 24 row
    // has 72 px for text, and 56 after this. The inner minimum stops the width going negative.
    if (reserveStar)
        textBox.setWidth (textBox.getWidth() - juce::jmin (textBox.getWidth(), juce::jmax (area.getHeight() - 8, 10)));

    if (isFolder)
    {
        const auto h = (float) area.getHeight();
        // Half the chevron's height, and also its full width: a 24 px row gives 3.6, rows of 20 px
        // or less give 3, and rows of 40 px or more give 6.
        const auto q = juce::jlimit (3.0f, 6.0f, 0.15f * h);
        const auto s = (float) (area.getX() + area.getWidth()) - 12.0f;
        const auto m = (float) area.getY() + 0.5f * h;

        juce::Path chevron;
        chevron.startNewSubPath (s - q / 2.0f, m - q);
        chevron.lineTo (s + q / 2.0f, m);
        chevron.lineTo (s - q / 2.0f, m + q);
        g.strokePath (chevron, juce::PathStrokeType (1.2f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

        // The chevron reaches up to 15 px in from the right edge, past the 14 px margin, so the
        // text has to end earlier.
        textBox.setWidth (textBox.getWidth() - juce::jmin (textBox.getWidth(), 12));
    }

    if (textBox.getWidth() > 0 && textBox.getHeight() > 0 && text.isNotEmpty())
    {
        juce::Graphics::ScopedSaveState state (g);
        g.setFont (withTracking (font, 0.04f));
        drawShrunkText (g, text, textBox, juce::Justification::centredLeft, 1);
    }
}

void PresetSelector::MenuLNF::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                                 bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                                 const juce::String& text, const juce::String&, const juce::Drawable*,
                                                 const juce::Colour*)
{
    // The menu background is already painted, so a separator shows as an empty gap.
    if (isSeparator)
        return;

    drawMenuRow (g, area, isActive, isHighlighted, isTicked, hasSubMenu, text, false, false);
}

void PresetSelector::MenuLNF::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.setColour (adjustColour (backgroundColour));
    g.fillRect (0, 0, width, height);
}

void PresetSelector::MenuLNF::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                          const juce::String& text)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    const auto question = text.endsWith ("?");
    // The same 14 px side margins as in drawMenuRow, which line headers up with the items.
    const juce::Rectangle<int> box (area.getX() + 14, area.getY(), juce::jmax (0, area.getWidth() - 28),
                                    juce::jmax (0, area.getHeight()));

    if (box.isEmpty() || text.isEmpty())
        return;

    juce::Graphics::ScopedSaveState state (g);
    g.setColour (adjustColour (backgroundColour.interpolatedWith (textColour, question ? 0.98f : 0.67f)));
    g.setFont (withTracking (headerFont (text), 0.025f));
    drawShrunkText (g, text, box, juce::Justification::centredLeft, 1);
}

void PresetSelector::MenuLNF::getIdealPopupMenuSectionHeaderSize (const juce::String& text, int standardItemHeight,
                                                                 int& idealWidth, int& idealHeight)
{
    const auto font = withTracking (headerFont (text), 0.025f);
    const auto question = text.endsWith ("?");

    // Covers the two 14 px margins plus 4 px to spare; a text 120.3 px wide asks for 121 + 32 =
    // 153.
    idealWidth = (int) std::ceil (font.getStringWidthFloat (text)) + 32;
    idealHeight = juce::roundToInt (font.getHeight() * (question ? 1.85f : 1.45f));

    // A question is at least as tall as an item. With a 14 px menu font it wants 15.12 * 1.85,
    // about 28, so a standard height of 30 wins.
    if (question)
        idealHeight = juce::jmax (idealHeight, standardItemHeight);
}

void PresetSelector::MenuLNF::addSectionHeader (juce::PopupMenu& menu, std::shared_ptr<MenuLNF> look, const juce::String& text,
                                                int standardItemHeight)
{
    juce::PopupMenu::Item item;
    item.text = text;
    item.isEnabled = false;
    // The item's customComponent is a reference-counted pointer, so it takes ownership of the raw
    // new.
    item.customComponent = new SectionHeader (std::move (look), text, standardItemHeight);
    menu.addItem (std::move (item));
}

//==============================================================================
void PresetSelector::MenuLNF::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                             bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                                             bool isMouseOver, bool isMouseDown)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    const auto track = isScrollbarVertical
                         ? juce::Rectangle<float> ((float) x + 1.5f, (float) y + 2.0f, juce::jmax (0.0f, (float) width - 3.0f),
                                                   juce::jmax (0.0f, (float) height - 4.0f))
                         : juce::Rectangle<float> ((float) x + 2.0f, (float) y + 1.5f, juce::jmax (0.0f, (float) width - 4.0f),
                                                   juce::jmax (0.0f, (float) height - 3.0f));

    if (track.getWidth() <= 0.0f || track.getHeight() <= 0.0f)
        return;

    g.setColour (adjustColour (scaledRgb (backgroundColour, 0.7142857f)));
    g.fillRoundedRectangle (track, 1.5f);

    // With no thumb to show, the empty track is still drawn.
    if (thumbSize <= 0)
        return;

    auto thumb = isScrollbarVertical
                   ? juce::Rectangle<float> (track.getX(), (float) thumbStartPosition, track.getWidth(), (float) thumbSize)
                   : juce::Rectangle<float> ((float) thumbStartPosition, track.getY(), (float) thumbSize, track.getHeight());

    // The thumb is given in bar coordinates, but the track is inset at its ends, so it is clipped
    // first and then shrunk. In a vertical bar from 0 to 100, a thumb of 40 at the top becomes 2
    // to 40, then 3 to 39.
    thumb = thumb.getIntersection (track);
    thumb = isScrollbarVertical ? thumb.reduced (0.5f, 1.0f) : thumb.reduced (1.0f, 0.5f);

    if (thumb.isEmpty())
        return;

    // The share of background in the thumb: hovering and pressing lower it, bringing the thumb
    // nearer the text colour.
    const auto k = isMouseDown ? 0.58f : (isMouseOver ? 0.68f : 0.78f);
    g.setColour (adjustColour (textColour.interpolatedWith (backgroundColour, k)));
    g.fillRoundedRectangle (thumb, 1.5f);
}

void PresetSelector::MenuLNF::drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics& g, const juce::Path& outline,
                                                        juce::Image&)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    // The same factor as the sidebar rows, so the box and its sidebar blend together.
    g.setColour (adjustColour (scaledRgb (backgroundColour, 0.78125f)));
    g.fillPath (outline);
}
