/*
 * Runs a modal message box from its own visibility: becoming visible records the focus and enters
 * the modal state, becoming hidden undoes both. The button and the keys close it through
 * setVisible (false), so visibilityChanged does the cleanup for both. resized computes the scale
 * and the areas but skips a hidden notice, and paint only reads what it stored. The owner must
 * therefore show the notice first and then call resized, again after changing isError, which
 * alters the box height.
 */
#include "VelmorPresetNotice.h"

#include "gui/look/TextPainters.h"
#include "gui/look/VelmorColourMath.h"

namespace
{
    using VelmorColourMath::lightenedRgb;
    using VelmorColourMath::scaledRgb;

    bool isPlain (const juce::KeyPress& key)
    {
        const auto mods = key.getModifiers();
        return ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown();
    }

    // The saved state restores the clip on return, so only the grain is cut to the outline. When
    // the outline lies outside the region being repainted, the clip is empty and the texture is
    // not drawn at all.
    void fillWithGrain (juce::Graphics& g, GrainTexture& grain, const juce::Path& outline, juce::Rectangle<float> area,
                        juce::Colour base)
    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (outline);

        if (! g.isClipEmpty())
            drawGrainTexture (grain, g, area, base, false, false, 0.0f, {});
    }
}

//==============================================================================
VelmorPresetNotice::OkayButton::OkayButton()
    : juce::TextButton ("OK")
{
    setButtonText ("OK");
    initGrainTexture (grain, 128, 4321, 0.6f, 0, 1.0f, false);
}

VelmorPresetNotice::OkayButton::~OkayButton()
{
    releaseGrainTexture (grain);
}

void VelmorPresetNotice::OkayButton::paintButton (juce::Graphics& g, bool over, bool down)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    const auto W = (float) getWidth();
    const auto H = (float) getHeight();
    const auto w1 = juce::jmax (W - 2.0f, 0.0f);
    const auto h1 = juce::jmax (H - 2.0f, 0.0f);
    // All details scale with the height. A button 35 pixels high gives h1 = 33 and u = 1, which is
    // its size at layout scale 1; the lower limit keeps the lines and the caption from vanishing
    // on tiny buttons.
    const auto u = juce::jmax (h1 / 33.0f, 0.35f);
    const auto corner = juce::jmax (2.4f * u, 1.5f);

    juce::Path outline;
    outline.addRoundedRectangle (1.0f, 1.0f, w1, h1, corner);

    juce::Colour top, bottom;

    // While pressed, the shadow is left out and the scaled colour moves from the bottom to the
    // top, so the gradient runs the other way.
    if (! down)
    {
        juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 107), juce::jmax (1, juce::roundToInt (2.5f * u)),
                          { 0, juce::roundToInt (1.5f * u) }).drawForPath (g, outline);
        top = lightenedRgb (panelColour, over ? 0.8196721f : 0.9009009f);
        bottom = scaledRgb (panelColour, 0.78125f);
    }
    else
    {
        top = scaledRgb (panelColour, 0.877193f);
        bottom = lightenedRgb (panelColour, 0.9433963f);
    }

    g.setGradientFill (juce::ColourGradient (top, w1 / 2.0f + 1.0f, 1.0f, bottom, w1 / 2.0f + 1.0f, h1 + 1.0f, false));
    g.fillPath (outline);

    fillWithGrain (g, grain, outline, { 1.0f, 1.0f, w1, h1 }, panelColour);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (over ? 79 : 51)));
    // Both edge lines stop one corner radius short of the sides, so they don't run out over the
    // rounded corners.
    g.drawLine (corner + 1.0f, 0.65f * u + 1.0f, w1 + 1.0f - corner, 0.65f * u + 1.0f, juce::jmax (0.7f * u, 0.5f));

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 115));
    g.drawLine (corner + 1.0f, h1 + 1.0f - 0.6f * u, w1 + 1.0f - corner, h1 + 1.0f - 0.6f * u, juce::jmax (0.8f * u, 0.5f));

    const auto caption = getButtonText();

    if (W > 0.0f && H > 0.0f && caption.isNotEmpty())
    {
        g.setColour (down || over || hasKeyboardFocus (false) ? accentColour : textColour);
        g.setFont (withTracking (font.withHeight (juce::jlimit (0.1f, 10000.0f, 18.0f * u)), 0.06f));
        drawShrunkText (g, caption, getLocalBounds(), juce::Justification::centred, 1);
    }
}

//==============================================================================
VelmorPresetNotice::VelmorPresetNotice()
{
    initGrainTexture (grain, 256, 4321, 0.7f, 0, 1.0f, false);

    messageText.setMultiLine (true, true);
    messageText.setReadOnly (true);
    messageText.setCaretVisible (false);
    messageText.setPopupMenuEnabled (false);
    messageText.setScrollbarsShown (true);
    messageText.setIndents (0, 0);

    // The editor draws neither a background nor an outline, focused or not, so the face painted by
    // the notice shows behind the text.
    for (auto id : { juce::TextEditor::backgroundColourId, juce::TextEditor::outlineColourId,
                     juce::TextEditor::focusedOutlineColourId })
        messageText.setColour (id, juce::Colours::transparentBlack);

    addAndMakeVisible (messageText);

    okButton.setWantsKeyboardFocus (true);
    okButton.onClick = [this] { setVisible (false); };
    addAndMakeVisible (okButton);

    // Keeps the notice in front of ordinary siblings, even those added to the parent later.
    setAlwaysOnTop (true);
    setInterceptsMouseClicks (true, true);
    setWantsKeyboardFocus (true);
    setVisible (false);
}

VelmorPresetNotice::~VelmorPresetNotice()
{
    // Covers destruction while still shown, when the hiding branch of visibilityChanged has not
    // run: the desktop must not keep a pointer to a deleted listener. If the notice was already
    // hidden, the removal has no effect.
    juce::Desktop::getInstance().removeFocusChangeListener (this);

    if (isCurrentlyModal (false))
        exitModalState (0);

    releaseGrainTexture (grain);
}

void VelmorPresetNotice::visibilityChanged()
{
    if (isVisible())
    {
        // Whatever had the keyboard focus (a name being typed, say) gets it back afterwards;
        // while the window has lost the focus (to a menu), that is what it will restore.
        auto* focused = getCurrentlyFocusedComponent();

        if (auto* peer = getPeer(); focused == nullptr && peer != nullptr)
            focused = peer->getLastFocusedSubcomponent();

        // Focus already inside the notice is not recorded, as the notice would then return it to
        // itself on hiding. A null pointer is stored as it is and means there is nothing to
        // restore.
        if (focused != this && ! isParentOf (focused))
            focusBeforeShowing = focused;

        // Modal while shown, so that every key reaches the notice even when the window,
        // getting the focus back, hands it to what had it before.
        juce::Desktop::getInstance().addFocusChangeListener (this);
        enterModalState (false);
        return;
    }

    exitModalState (0);
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    // The member is cleared before the focus moves, so if a focus callback shows the notice again,
    // the component it records is not wiped here. The safe pointer turns null if the component was
    // deleted in the meantime.
    auto previous = focusBeforeShowing;
    focusBeforeShowing = nullptr;

    if (previous != nullptr && previous->isShowing())
        previous->grabKeyboardFocus();
}

// The base class would bring the modal component to the front and play the alert sound, so the
// override has to stay even though it is empty.
void VelmorPresetNotice::inputAttemptWhenModal()
{
    // Clicks beside the notice (in other windows of the plug-in) are simply not taken.
}

// A null component means that no component here has the focus, for example after a switch to
// another application, and the button must not pull it back. Once the button has it, the condition
// fails, so the grab does not repeat.
void VelmorPresetNotice::globalFocusChanged (juce::Component* focused)
{
    // While shown, "OK" keeps the focus: when the window gets the focus back and hands it to
    // what had it before the notice, and when a click on the notice or its read-only message
    // gives it to them.
    if (isShowing() && focused != nullptr && focused != &okButton)
        okButton.grabKeyboardFocus();
}

// Returns true for every key, so that none travels on to the parents as unhandled. While the
// button has the focus, it takes Return itself as a click, which ends in the same setVisible
// (false).
bool VelmorPresetNotice::keyPressed (const juce::KeyPress& key)
{
    if (isPlain (key) && (key == juce::KeyPress::escapeKey || key == juce::KeyPress::returnKey))
        setVisible (false);

    return true;
}

void VelmorPresetNotice::resized()
{
    const auto W = getWidth();
    const auto H = getHeight();

    if (! isVisible() || W <= 0 || H <= 0)
        return;

    // The tighter direction decides: 1410 x 680 gives min (2, 1.5) = 1.5, so a box without an
    // error is 765 x 288 pixels at (322, 196).
    const auto s = juce::jmax (0.1f, juce::jmin ((float) H / 340.0f, (float) W / 940.0f));
    scale = s;

    const auto round = [s] (float units) { return juce::roundToInt (units * s); };

    const auto bw = juce::jmin (round (510.0f), W);
    const auto bh = juce::jmin (round (isError ? 234.0f : 192.0f), H);
    boxBounds = { (W - bw) / 2, (H - bh) / 2, bw, bh };

    const auto py = round (16.0f);
    const auto px = round (22.0f);
    const juce::Rectangle<int> inner (boxBounds.getX() + px, boxBounds.getY() + py, juce::jmax (0, bw - 2 * px),
                                      juce::jmax (0, bh - 2 * py));

    // Title, gap and button each take at most what is left, so no height goes negative in a small
    // box. At scale 1 without an error, 160 inner pixels lose 29, 9 and 35, leaving 87; the
    // message gets 77 of these and 10 stay free above the button.
    const auto th = juce::jmin (round (29.0f), inner.getHeight());
    titleBounds = inner.withHeight (th);
    auto rest = inner.getHeight() - th;

    const auto gap = juce::jmin (round (9.0f), rest);
    rest -= gap;
    const auto buttonHeight = juce::jmin (round (35.0f), rest);
    rest -= buttonHeight;
    const auto buttonWidth = round (104.0f);

    okButton.setBounds (inner.getX() + (inner.getWidth() - buttonWidth) / 2, inner.getBottom() - buttonHeight,
                        buttonWidth, buttonHeight);
    messageText.setBounds (inner.getX(), inner.getY() + th + gap, inner.getWidth(), rest - juce::jmin (rest, round (10.0f)));

    const auto messageFont = bodyFont.withHeight (juce::jlimit (0.1f, 10000.0f, 19.0f * s));
    // setFont covers text inserted later, and applyFontToAllText restyles what is already there,
    // so the message may be written before the layout.
    messageText.setFont (messageFont);
    messageText.applyFontToAllText (messageFont);
}

void VelmorPresetNotice::paint (juce::Graphics& g)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 125));

    // Until the first layout the box is empty and only the dimming is drawn.
    if (boxBounds.getWidth() < 1 || boxBounds.getHeight() < 1)
        return;

    const auto s = scale;
    const auto box = boxBounds.toFloat();
    const auto x = box.getX(), y = box.getY(), w = box.getWidth(), h = box.getHeight();
    const auto c = juce::jmax (2.8f * s, 1.5f);

    juce::Path outline;
    outline.addRoundedRectangle (box, c);

    juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 148), juce::jmax (1, juce::roundToInt (7.0f * s)),
                      { 0, juce::roundToInt (3.0f * s) }).drawForPath (g, outline);

    // Face.
    const auto top = lightenedRgb (backgroundColour, 0.9345794f).interpolatedWith (juce::Colour (0xff212327), 0.6f);
    // Both ends of the gradient move 60 per cent of the way to a fixed colour, so backgroundColour
    // only tints the face.
    const auto bottom = backgroundColour.interpolatedWith (juce::Colour (0xff191b1f), 0.6f);
    g.setGradientFill (juce::ColourGradient (top, x + w / 2.0f, y, bottom, x + w / 2.0f, y + h, false));
    g.fillPath (outline);

    fillWithGrain (g, grain, outline, box, top.interpolatedWith (bottom, 0.5f));

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 77));
    g.drawLine (x + c, y + 0.5f * s, x + w - c, y + 0.5f * s, juce::jmax (0.6f * s, 0.5f));
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 145));
    g.drawLine (x + c, y + h - 0.8f * s, x + w - c, y + h - 0.8f * s, juce::jmax (s, 0.5f));

    // Icon.
    const auto tx = (float) titleBounds.getX(), ty = (float) titleBounds.getY();
    const auto tw = titleBounds.getWidth(), th = titleBounds.getHeight();
    // Limited to the title's width, so that tw - iw, and with it the gap and the title box, can't
    // become negative.
    const auto iw = juce::jmin (juce::roundToInt (25.0f * s), tw);
    const auto p = tx + (float) iw / 2.0f;
    const auto q = ty + (float) th / 2.0f;
    const auto r = 10.0f * s;
    const auto k = juce::jmax (1.15f * s, 0.7f);

    g.setColour (accentColour);

    if (isError)
    {
        juce::Path triangle;
        triangle.addTriangle (p, q - r, p - r, q + 8.0f * s, p + r, q + 8.0f * s);
        g.strokePath (triangle, juce::PathStrokeType (k, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.drawLine (p, q - 3.5f * s, p, q + 1.6f * s, k);
        g.fillEllipse (p - 0.8f * s, q + 4.0f * s, 1.6f * s, 1.6f * s);
    }
    else
    {
        g.drawEllipse (p - r, q - r, 20.0f * s, 20.0f * s, k);
        g.fillEllipse (p - 0.85f * s, q - 5.3f * s, 1.7f * s, 1.7f * s);
        g.drawLine (p, q - 1.6f * s, p, q + 5.0f * s, k);
    }

    // Title.
    const auto titleGap = juce::jmin (juce::roundToInt (8.0f * s), tw - iw);
    const juce::Rectangle<int> titleBox (titleBounds.getX() + iw + titleGap, titleBounds.getY(), tw - iw - titleGap, th);

    if (titleBox.getWidth() > 0 && titleBox.getHeight() > 0 && title.isNotEmpty())
    {
        juce::Graphics::ScopedSaveState state (g);
        g.setColour (textColour);
        g.setFont (withTracking (titleFont.withHeight (juce::jlimit (0.1f, 10000.0f, 23.0f * s)), 0.035f));
        drawShrunkText (g, title, titleBox, juce::Justification::centredLeft, 1);
    }

    // Rule under the title.
    if (tw > 0)
    {
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 89));
        // Lies 3 units into the 9-unit gap that resized leaves between title and message.
        g.fillRect (titleBounds.getX(), titleBounds.getBottom() + juce::roundToInt (3.0f * s), tw, 1);
    }
}
