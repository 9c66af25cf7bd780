/*
 * Paints one half of a two-part pill in layers: shadow, grained surface, rim, then the pressed-in
 * shading and the label. The selected flag picks the colours, shadow, grain texture and text
 * position, while the button text decides which corners are round. The sizes follow the segment's
 * height or the parent's width, so the look scales with the editor. Setters only store values and
 * ask for a repaint; the surface cache and the two grain textures live as long as the button.
 */
#include "ChannelModeSwitch.h"

namespace
{
    // One flag drives both corner pairs: the pair that is not rounded stays square, so the
    // segments meet in a straight seam.
    juce::Path segmentShape (juce::Rectangle<float> r, float corner, bool roundTop)
    {
        juce::Path shape;
        shape.addRoundedRectangle (r.getX(), r.getY(), r.getWidth(), r.getHeight(), corner, corner,
                                   roundTop, roundTop, ! roundTop, ! roundTop);
        return shape;
    }
}

ChannelModeSwitch::~ChannelModeSwitch()
{
    // Pairs with the two makeGrainTexture calls in the member initialisers; a further texture
    // member needs its own release here.
    releaseGrainTexture (selectedGrain);
    releaseGrainTexture (restGrain);
}

void ChannelModeSwitch::setColours (juce::Colour accent, juce::Colour background, juce::Colour label, juce::Font font)
{
    accentColour = accent;
    backgroundColour = background;
    textColour = label;
    labelFont = font;
    repaint();
}

void ChannelModeSwitch::setSelected (bool shouldBeSelected)
{
    // The editor's throttled sync calls this over and over with the same value, so an unchanged
    // state must not cause a repaint.
    if (selected == shouldBeSelected)
        return;

    selected = shouldBeSelected;
    repaint();
}

void ChannelModeSwitch::paintButton (juce::Graphics& g, bool, bool)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    // The inset leaves a margin within the component's bounds for the shadow, which reaches beyond
    // the segment's shape.
    const auto r = getLocalBounds().toFloat().reduced (1.5f);

    if (r.isEmpty())
        return;

    const auto H = r.getHeight();
    const auto* parent = getParentComponent();
    // Taken from the parent's width so that sibling segments get the same corner whatever their
    // own size. A parent 950 wide gives 3.04; below about 469 the floor of 1.5 holds.
    const auto corner = juce::jmax (0.0032f * (float) (parent != nullptr ? parent->getWidth() : getWidth()), 1.5f);
    // At a height of 40 this is 1.04 when selected and 0.96 at rest; the selected limit of 1.3 is
    // reached at a height of 50.
    const auto outlineWidth = juce::jlimit (0.75f, selected ? 1.3f : 1.25f, (selected ? 0.026f : 0.024f) * H);
    const auto isStereo = getButtonText() == "Stereo";
    const auto shape = segmentShape (r, corner, isStereo);

    // Shadow: a tight dark edge when pressed in, a soft drop shadow at rest.
    if (selected)
    {
        g.setColour (juce::Colours::black.withAlpha (0.48f));
        g.fillPath (segmentShape (r.translated (0.6f, 0.6f), corner + 0.6f, isStereo));
    }
    else
    {
        // The radius is kept at 1 or more because a drop shadow needs a positive one; a height of
        // 40 gives radius 2 and offset 2.
        juce::DropShadow (juce::Colours::black.withAlpha (0.5f), juce::jmax (juce::roundToInt (0.06f * H), 1),
                          { 0, juce::roundToInt (0.045f * H) })
            .drawForPath (g, shape);
    }

    {
        // The saved state confines the clip to this block; the rim and label below are drawn
        // without it.
        juce::Graphics::ScopedSaveState state (g);

        if (g.reduceClipRegion (shape))
        {
            const auto top = selected ? accentColour.darker (0.92f) : backgroundColour.darker (0.015f);
            const auto bottom = selected ? accentColour.darker (0.62f) : backgroundColour.darker (0.32f);
            drawRoundedSurface (surface, g, r, top, bottom, 0.0f, selected ? &selectedGrain : &restGrain,
                                juce::jmax (outlineWidth + 0.35f, 1.0f), false);
        }
    }

    // Rim.
    const auto rim = segmentShape (r.reduced (outlineWidth / 2.0f), juce::jmax (corner - outlineWidth / 2.0f, 0.0f), isStereo);
    g.setGradientFill (selected ? juce::ColourGradient::vertical (accentColour.withAlpha (0.23f), r.getY(),
                                                                  juce::Colours::black.withAlpha (0.61f), r.getBottom())
                                : juce::ColourGradient::vertical (juce::Colours::black.withAlpha (0.41f), r.getY(),
                                                                  textColour.withAlpha (0.115f), r.getBottom()));
    // A stroke is centred on its path, so the half-width inset of rim puts the outer edge of the
    // line on the segment's edge.
    g.strokePath (rim, juce::PathStrokeType (outlineWidth));

    // Pressed in: a shade under the top edge and an accent glow along the bottom.
    if (selected)
    {
        juce::Graphics::ScopedSaveState state (g);

        if (g.reduceClipRegion (shape))
        {
            // The lower segment gets the deeper shade: at a height of 40 it reaches 11.2 down,
            // against 5.2 for the upper one.
            const auto shadeDepth = (isStereo ? 0.13f : 0.28f) * H;
            g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::black.withAlpha (isStereo ? 0.36f : 0.48f),
                                                               r.getY(), juce::Colours::transparentBlack,
                                                               r.getY() + shadeDepth));
            g.fillRect (r.withHeight (shadeDepth));

            const auto glowHeight = 0.13f * H;
            g.setGradientFill (juce::ColourGradient::vertical (accentColour.withAlpha (0.0f), r.getBottom() - glowHeight,
                                                               accentColour.withAlpha (0.13f), r.getBottom()));
            g.fillRect (r.withTop (r.getBottom() - glowHeight));
        }
    }

    // Label: one line centred horizontally on its baseline, a little higher at rest and
    // a little lower for the bottom segment; thickened when selected.
    auto font = labelFont;
    // Set on a copy, so labelFont keeps its own spacing.
    font.setExtraKerningFactor (0.04f);
    g.setFont (font);
    g.setColour (selected ? backgroundColour.darker (2.3f) : textColour.darker (0.2f));

    const auto x = juce::roundToInt (r.getX() + r.getWidth() / 2.0f);
    // Half of ascent minus descent centres the text box on the segment: ascent 12 and descent 4
    // put the baseline 4 below the centre.
    const auto baseline = juce::roundToInt (r.getCentreY() + (font.getAscent() - font.getDescent()) / 2.0f
                                            + (getButtonText() == "M/S" ? 0.05f * H : 0.0f)
                                            - (selected ? 0.0f : 0.035f * H));

    if (selected)
    {
        // Two copies shifted sideways by d, plus the plain one below, widen the strokes without
        // another typeface. Font heights from 10 to about 23 scale d; outside that range the
        // limits hold.
        const auto d = juce::jlimit (0.06f, 0.14f, 0.006f * font.getHeight());

        for (const auto shift : { -d, d })
        {
            juce::Graphics::ScopedSaveState state (g);
            g.addTransform (juce::AffineTransform::translation (shift, 0.0f));
            g.drawSingleLineText (getButtonText(), x, baseline, juce::Justification::horizontallyCentred);
        }
    }

    g.drawSingleLineText (getButtonText(), x, baseline, juce::Justification::horizontallyCentred);
}
