/*
 * Lays out and runs the about panel: a scrolling content component with a product column, a maker
 * column and link buttons, under a close button that stays in place. The constructor fills in
 * texts, colours and handlers, while resized sets all positions and the label fonts from one
 * scale, the panel width divided by 940. A click goes through openLink, which checks the address
 * against the link table before the opener gets it. The backdrop is painted behind the children
 * and the brightness overlay after them.
 */
#include "AboutPanel.h"

#include "gui/look/VelmorLabelLookAndFeel.h"

#include <cmath>

namespace
{
    const juce::Colour crossColour (0xffccc7af);
    const juce::Colour titleColour (0xffcfcabb);
    const juce::Colour headingColour (0xff9da1a1);
    const juce::Colour bodyColour (0xffb5b6b1);

    int round (float x) { return juce::roundToInt (x); }

    juce::Font sized (const juce::Font& font, float height) { return font.withHeight (juce::jlimit (0.1f, 10000.0f, height)); }

    void setFontIfChanged (juce::Label& label, const juce::Font& font)
    {
        if (label.getFont() != font)
            label.setFont (font);
    }

    /** A mark of the given size at x, centred on the label's middle, 0.8 s higher. */
    juce::Rectangle<int> markBeside (const juce::Label& label, int x, int width, int height, float s)
    {
        // For a label at y = 11 with height 28, a mark 17 high and s = 1 this is 14 + 11 - 8.5 -
        // 0.8 = 15.7, rounded to 16.
        const auto y = (float) label.getHeight() / 2.0f + (float) label.getY() - (float) height / 2.0f - 0.8f * s;
        return { x, round (y), width, height };
    }

    juce::String installedVersion()
    {
        const juce::String version (JucePlugin_VersionString);
        return version == "0.9.0" ? version + " (Beta)" : version;
    }
}

//==============================================================================
AboutPanel::AboutPanel (juce::Colour backgroundColour, juce::Colour accentColour, juce::Font title, juce::Font body)
    : background (backgroundColour),
      accent (accentColour),
      titleFont (title),
      bodyFont (body),
      versionText (installedVersion()),
      productMark (accentColour),
      links (AboutLinks::forThisBuild()),
      linkOpener (&getSystemLinkOpener())
{
    scrollbarLook.accentColour = accent;
    scrollbarLook.trackColour = background;

    setOpaque (false);
    setWantsKeyboardFocus (true);

    viewport.setScrollBarsShown (true, false);
    viewport.getVerticalScrollBar().setLookAndFeel (&scrollbarLook);
    viewport.getHorizontalScrollBar().setLookAndFeel (&scrollbarLook);
    // The false keeps ownership here: content is a member, and the viewport must not delete it.
    viewport.setViewedComponent (&content, false);
    addAndMakeVisible (viewport);

    closeButton.setColours (accent, crossColour);
    closeButton.onClick = [this]
    {
        // Tested at the moment of the click, so the owner may set or clear the callback at any
        // time after construction.
        if (onClose != nullptr)
            onClose();
    };
    addAndMakeVisible (closeButton);
    closeButton.toFront (false);

    configureLabel (titleLabel, "VELMOR", true, false);
    productMark.setInterceptsMouseClicks (false, false);
    content.addAndMakeVisible (productMark);
    configureLabel (kindLabel, "Dynamics Compressor", false, false);
    configureLabel (headingLabel, "INSTALLED VERSION", false, true);
    configureLabel (versionLabel, versionText, true, false);
    // The label drawing reads this property at paint time, so it takes effect when the look in use
    // derives from VelmorLabelLookAndFeel.
    versionLabel.getProperties().set (VelmorLabelLookAndFeel::trackingProperty, 0.04);
    configureLabel (makerLabel, "VANTORIL", true, false);
    makerMark.setInterceptsMouseClicks (false, false);
    content.addAndMakeVisible (makerMark);
    configureLabel (bodyLabel, "Independent audio software. Free to use, supported by donations.", false, false);

    // Buttons and links are paired by index, so the order of the table decides which caption
    // appears in which place.
    for (size_t i = 0; i < linkButtons.size(); ++i)
        configureLinkButton (linkButtons[i], links[i]);
}

AboutPanel::~AboutPanel()
{
    // The handlers capture this panel, so they are cleared before its members go.
    for (auto& button : linkButtons)
        button.onClick = nullptr;

    // The scroll bars hold a pointer to scrollbarLook, and the viewport a pointer to content.
    // Undoing both here makes the teardown independent of the order in which the members are
    // declared.
    viewport.getVerticalScrollBar().setLookAndFeel (nullptr);
    viewport.getHorizontalScrollBar().setLookAndFeel (nullptr);
    viewport.setViewedComponent (nullptr, false);
}

void AboutPanel::configureLabel (juce::Label& label, const juce::String& text, bool isTitle, bool isHeading)
{
    label.setText (text, juce::dontSendNotification);
    // This font is a starting value; resized replaces it, and gives the heading the title font.
    // When both flags are set, isTitle wins for the colour.
    label.setFont (isTitle ? titleFont : bodyFont);
    label.setColour (juce::Label::textColourId, isTitle ? titleColour : (isHeading ? headingColour : bodyColour));
    label.setJustificationType (juce::Justification::centredLeft);
    label.setInterceptsMouseClicks (false, false);
    content.addAndMakeVisible (label);
}

void AboutPanel::configureLinkButton (VelmorOptionsActionButton& button, const AboutLink& link)
{
    button.tracking = 0.04f;
    button.recessed = true;
    button.setButtonText (link.caption);
    button.setTooltip (link.tooltip);
    content.addAndMakeVisible (button);

    // The handler keeps its own copy of the address and so does not depend on the reference passed
    // in.
    const auto address = link.address;
    button.onClick = [this, address] { openLink (address); };
}

//==============================================================================
bool AboutPanel::openLink (const juce::String& address)
{
    // A button whose base address was unusable has an empty address and is refused here, so
    // clicking it does nothing.
    if (! AboutLinks::isAllowed (address, links) || linkOpener == nullptr)
        return false;

    return linkOpener->openLink (address);
}

juce::Font AboutPanel::linkFont() const
{
    // 18 at the design width of 940, and 9 at 470.
    return sized (titleFont, (float) getWidth() / 940.0f * 18.0f);
}

void AboutPanel::setAccentColour (juce::Colour c)
{
    if (c == accent)
        return;

    accent = c;
    scrollbarLook.accentColour = c;
    scrollbarLook.trackColour = background;
    viewport.getVerticalScrollBar().repaint();
    closeButton.setColours (c, crossColour);

    // The scale is held at 0.1 or more, so a colour set before the first layout, at width 0, still
    // yields a font of height 1.8.
    const auto font = titleFont.withHeight (juce::jmax ((float) getWidth() / 940.0f, 0.1f) * 18.0f);

    for (auto& button : linkButtons)
        button.setColoursAndFont (c, background.brighter (0.015f), crossColour, font);

    repaint();
}

void AboutPanel::setBrightness (float b)
{
    // Limiting before comparing means that 1.4 after 1.5 changes nothing, since both become 1.3,
    // and no repaint follows.
    b = juce::jlimit (0.6f, 1.3f, b);

    if (std::abs (b - brightness) <= 0.001f)
        return;

    brightness = b;
    repaint();
}

//==============================================================================
void AboutPanel::resized()
{
    const auto w = getWidth();
    const auto H = getHeight();
    const auto s = (float) w / 940.0f;

    // Viewport and close button.
    content.dividerUnit = s;
    // The gap at the right and the scroll bar thickness have minimums, so they remain visible and
    // usable on a very small panel.
    const auto c = juce::jmax (round (5 * s), 3);
    const auto d = juce::jmax (round (10 * s), 5);

    if (viewport.getScrollBarThickness() != d)
        viewport.setScrollBarThickness (d);

    const auto f = round (8 * s);
    const auto h = round (28 * s);
    viewport.setBounds (h, f, juce::jmax (w - h - c, 0), juce::jmax (H - 2 * f, 0));
    // At width 940 the button spans x = 901 to 929 while the viewport reaches 935, so the two
    // overlap at the top right. That is why the button is brought to the front again afterwards.
    closeButton.setBounds (w + f - juce::jmax (round (4 * s), 2) - h - d - c, round (3 * s), h, h);
    closeButton.toFront (false);

    // Columns.
    const auto m = juce::jmax (round (250 * s), w - 2 * h - round (12 * s));
    // At width 940, m is 872, t is 44, u is 414, v is 9, U is 467 and P is 396. The columns then
    // span 9 to 405 and 467 to 863, which leaves a margin of 9 on both sides. Below the minimum
    // widths the content may be wider than the viewport.
    const auto t = round (44 * s);
    const auto u = (m - t) / 2;
    const auto v = round (9 * s);
    const auto U = v + t + u;
    const auto P = juce::jmax (round (140 * s), u - 2 * v);

    // Fonts.
    const auto titleFace = sized (titleFont, 24 * s).withHorizontalScale (1.0f).withExtraKerningFactor (0.075f);
    setFontIfChanged (titleLabel, titleFace);
    setFontIfChanged (makerLabel, titleFace);
    setFontIfChanged (versionLabel, sized (titleFont, 28 * s));
    setFontIfChanged (headingLabel, sized (titleFont, 14.5f * s).withExtraKerningFactor (0.105f));
    setFontIfChanged (kindLabel, sized (bodyFont, 18 * s).withHorizontalScale (1.0f));
    setFontIfChanged (bodyLabel, sized (bodyFont, 18 * s).withHorizontalScale (1.0f));

    // The default label border would push the text in from the column's edge, out of line with the
    // marks and buttons. The casts give all the list entries one common pointer type.
    for (juce::Label* label : { &titleLabel, &headingLabel, &versionLabel, &makerLabel,
                                (juce::Label*) &kindLabel, (juce::Label*) &bodyLabel })
    {
        if (label->getBorderSize() != juce::BorderSize<int>())
        {
            label->setBorderSize ({});
            label->repaint();
        }
    }

    for (auto& button : linkButtons)
        button.setColoursAndFont (accent, background.brighter (0.015f), crossColour, linkFont());

    // First column: the product.
    const auto N = round (20.74f * s);
    const auto O = round (10.5f * s);
    const auto M = round (17 * s);
    const auto R = round (32 * s);
    // The text starts to the right of the mark and its gap, and loses the same amount of width, so
    // it still ends at the column's right edge.
    titleLabel.setBounds (v + N + O, round (11 * s), P - N - O, h);
    // markBeside reads the label's bounds, so the label must be placed first.
    productMark.setBounds (markBeside (titleLabel, v, N, M, s));
    kindLabel.setBounds (v, round (42 * s), P, round (26 * s));
    headingLabel.setBounds (v, round (72 * s), P, round (18 * s));
    versionLabel.setBounds (v, round (85 * s), P, round (38 * s));

    // Rows are 35 apart and 32 high before scaling: 213, 248 and 283.
    for (int i = 0; i < 3; ++i)
        linkButtons[(size_t) i].setBounds (v, round ((float) (213 + 35 * i) * s), P, R);

    // Second column: the maker.
    const auto S = round (16.5f * s);
    const auto Ms = round (15.5f * s);
    makerLabel.setBounds (U + O + S, round (11 * s), P - O - S, h);
    makerMark.setBounds (markBeside (makerLabel, U, S, Ms, s));
    bodyLabel.setBounds (U, round (42 * s), P, round (42 * s));

    // This column starts one row higher, at 178, so its remaining rows line up with the three on
    // the left and both columns end at the same height.
    for (int i = 3; i < 7; ++i)
        linkButtons[(size_t) i].setBounds (U, round ((float) (178 + 35 * (i - 3)) * s), P, R);

    // Divider and content size.
    const auto& last = linkButtons.back();
    // Half of the gap t beyond u, which is the middle between the columns: 22 + 414 = 436 at width
    // 940, halfway from 405 to 467.
    content.dividerX = (float) (t / 2 + u);
    content.dividerTop = (float) round (12 * s);
    content.dividerBottom = (float) (round (6 * s) + last.getBottom());
    content.repaint();
    // Keeping the present x and y preserves the scroll position. The height is at least that of
    // the viewport and otherwise follows the last button, so the buttons must be placed before
    // this.
    content.setBounds (content.getX(), content.getY(), m, juce::jmax (viewport.getHeight(), round (17 * s) + last.getBottom()));
}

//==============================================================================
void AboutPanel::paint (juce::Graphics& g)
{
    if (getWidth() > 0 && getHeight() > 0)
        paintMenuPanel (backdrop, g, *this, viewport, content, closeButton, background);
}

void AboutPanel::paintOverChildren (juce::Graphics& g)
{
    paintMenuPanelOverlay (backdrop, g, getLocalBounds().toFloat(), brightness);
}

//==============================================================================
void AboutPanel::AboutBodyLabel::paint (juce::Graphics& g)
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    // Lays the text out itself to get word wrapping at full size from the top left, instead of
    // going through the look's label drawing.
    juce::AttributedString text;
    text.setJustification (juce::Justification::topLeft);
    text.setWordWrap (juce::AttributedString::byWord);
    text.setLineSpacing (0.0f);
    text.append (getText(), getFont().withHorizontalScale (1.0f), findColour (juce::Label::textColourId));

    juce::TextLayout layout;
    layout.createLayout (text, (float) getWidth());
    layout.draw (g, getLocalBounds().toFloat());
}

void AboutPanel::VelmorMark::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    // The mark is designed on a grid of 48.8 by 40 units, and the two factors are 1 / 48.8 and 1 /
    // 40. Taking the smaller one keeps the proportions and fits the mark into any shape of bounds.
    const auto u = juce::jmin (0.020491803f * width, 0.025f * height);

    if (u <= 0.0f)
        return;

    const auto ox = width / 2.0f - 24.4f * u;
    const auto oy = height / 2.0f - 20.0f * u;
    // Each row holds left offset, top and height in units. Top plus half the height is 20 in all
    // rows, so the bars share one centre line.
    constexpr float bars[5][3] { { 0, 14, 12 }, { 11, 7, 26 }, { 22, 0, 40 }, { 33, 14, 12 }, { 44, 14, 12 } };

    g.setColour (colour);

    for (const auto& bar : bars)
        g.fillRoundedRectangle (ox + (bar[0] + 0.85f) * u, oy + bar[1] * u, 3.1f * u, bar[2] * u, 1.55f * u);
}

void AboutPanel::VantorilMark::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    // The grid here is 42 by 40 units, again with the smaller factor; the offsets below centre
    // whatever space is left over.
    const auto u = juce::jmin (0.025f * height, width / 42.0f);

    if (u <= 0.0f)
        return;

    const auto ox = (width - 42.0f * u) / 2.0f;
    const auto oy = (height - 40.0f * u) / 2.0f;

    const auto chevron = [&] (float k)
    {
        // One arrow pointing left, 27 units wide, with its tip at k. At k = 0 and k = 15 the pair
        // spans 0 to 42, the full width of the grid.
        juce::Path p;
        p.startNewSubPath (ox + (k + 15) * u, oy);
        p.lineTo (ox + (k + 27) * u, oy);
        p.lineTo (ox + (k + 11) * u, oy + 20 * u);
        p.lineTo (ox + (k + 27) * u, oy + 40 * u);
        p.lineTo (ox + (k + 15) * u, oy + 40 * u);
        p.lineTo (ox + k * u, oy + 20 * u);
        p.closeSubPath();
        return p;
    };

    g.setColour (juce::Colour (0xff767a86));
    g.fillPath (chevron (15.0f));
    g.setColour (juce::Colour (0xffccc7af));
    g.fillPath (chevron (0.0f));
}
