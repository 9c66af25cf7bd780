/*
 * Paints a menu panel's background before its children and a shade with a brightness veil after
 * them. The gradient is rendered once into a narrow opaque image kept in the MenuPanelBackdrop,
 * and rebuilt when pixel scale, height, fade height or colours differ from the stored ones. The
 * grain goes on top of it in a second step, clipped to the area left after the controls have been
 * cut out.
 */
#include "MenuPanelBackdrop.h"

#include <cmath>

namespace
{
    // The columns of a row differ only by their dither, so the strip can repeat sideways across a
    // panel of any width.
    juce::Image buildStrip (int rows, float scale, float panelHeight, float fadeHeight, juce::Colour top,
                            juce::Colour bottom)
    {
        juce::Image image (juce::Image::ARGB, 64, rows, false, juce::SoftwareImageType());
        const auto* tile = getGrainTile();
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

        for (int j = 0; j < rows; ++j)
        {
            // Sampled at the row's centre: 416 units at scale 2 give 832 rows, and f runs from
            // about 0.0006 to 0.9994.
            const auto f = juce::jlimit (0.0, 1.0, (j + 0.5) / (panelHeight * scale));
            // Stays 0 above the fade and reaches 1 at the bottom edge. With height 416 and fade
            // 36, a row at 398 gives 18 / 36 = 0.5, so shade is 0.905.
            const auto z = juce::jlimit (0.0, 1.0, ((j + 0.5) / scale - (panelHeight - fadeHeight))
                                                       / juce::jmax ((double) fadeHeight, 0.001));
            const auto shade = 1.0 - 0.19 * z;
            // The bytes are promoted to int before the subtraction, so a bottom channel darker
            // than the top gives a negative step and does not wrap.
            const auto channel = [f, shade] (juce::uint8 a, juce::uint8 b) { return (a + (b - a) * f) * shade; };
            const double red = channel (top.getRed(), bottom.getRed());
            const double green = channel (top.getGreen(), bottom.getGreen());
            const double blue = channel (top.getBlue(), bottom.getBlue());

            for (int i = 0; i < 64; ++i)
            {
                const auto dither = grainTileAt (tile, j, i);
                const auto level = [dither] (double c)
                {
                    // Rounding down after adding the dither turns a fraction into a mix of two
                    // levels: 100.3 becomes 100 with a dither of 0.5 and 101 with 0.8.
                    return (juce::uint8) juce::jlimit (0, 255, (int) std::floor (c + dither));
                };
                pixels.setPixelColour (i, j, juce::Colour (level (red), level (green), level (blue), (juce::uint8) 255));
            }
        }

        return image;
    }

    /** Where a child of the content keeps the grain away, in panel coordinates: its area,
        or only its text's span for a label whose text is much narrower than the label. */
    juce::Rectangle<int> keepOutArea (juce::Component& panel, juce::Component& child, int pad)
    {
        // The conversion goes through the parents, so the viewport's scroll position is included.
        auto area = panel.getLocalArea (&child, child.getLocalBounds());

        if (auto* label = dynamic_cast<juce::Label*> (&child))
        {
            const auto font = label->getLookAndFeel().getLabelFont (*label);
            const auto textWidth = juce::roundToInt (font.getStringWidthFloat (label->getText()));

            // Only a label about one line high is narrowed, as the measured width is that of
            // unwrapped text. Text of 100 with pad 2 in a label of 300 x 20 and font height 14
            // passes: 104 < 300 and 20 <= 25.2.
            if (textWidth + 2 * pad < area.getWidth() && (float) area.getHeight() <= 1.8f * font.getHeight())
            {
                const auto justification = label->getJustificationType();
                auto x = area.getX();

                if (justification.testFlags (juce::Justification::right))
                    x = area.getRight() - textWidth;
                else if (justification.testFlags (juce::Justification::horizontallyCentred))
                    x = area.getCentreX() - textWidth / 2;

                area = { x, area.getY(), textWidth, area.getHeight() };
            }
        }

        return area.expanded (pad);
    }

    void drawMenuPanelGrain (MenuPanelBackdrop& backdrop, juce::Graphics& g, juce::Component& panel,
                             juce::Viewport& viewport, VelmorOptionsContent& content, juce::Component& closeButton,
                             juce::Colour top, juce::Colour bottom)
    {
        const auto w = panel.getWidth();
        const auto h = panel.getHeight();
        juce::RectangleList<int> region;

        // The top two rows stay free of grain, and a panel lower than three units gets none.
        if (h >= 3)
            region.add (0, 2, w, h - 2);

        const auto pad = juce::jmax (juce::roundToInt (0.0018f * (float) w), 2);
        const auto viewArea = panel.getLocalArea (&viewport, viewport.getLocalBounds());

        auto& scrollbar = viewport.getVerticalScrollBar();

        if (scrollbar.isVisible())
            region.subtract (panel.getLocalArea (&scrollbar, scrollbar.getLocalBounds()));

        region.subtract (panel.getLocalArea (&closeButton, closeButton.getLocalBounds()).expanded (pad));

        // Cutting each area down to the viewport keeps controls that are scrolled out of view from
        // punching holes in the grain elsewhere.
        for (auto* child : content.getChildren())
            if (child->isVisible() && child->getWidth() > 0 && child->getHeight() > 0)
                region.subtract (keepOutArea (panel, *child, pad).getIntersection (viewArea));

        const auto k = content.dividerUnit;
        const auto divider = juce::Rectangle<float> (content.dividerX - 2.0f * k, content.dividerTop, 4.0f * k,
                                                     content.dividerBottom - content.dividerTop)
                                 .getSmallestIntegerContainer();
        region.subtract (panel.getLocalArea (&content, divider).expanded (pad).getIntersection (viewArea));

        juce::Graphics::ScopedSaveState state (g);

        // The texture is laid out over the whole panel and only clipped, so the controls'
        // positions do not affect the area passed in.
        if (g.reduceClipRegion (region))
            drawGrainTexture (backdrop.grain, g, { 0.0f, 0.0f, (float) w, (float) h }, top.interpolatedWith (bottom, 0.5f),
                              false, true, 0.0f, { 0.0f, 0.0f });
    }
}

void paintMenuPanel (MenuPanelBackdrop& backdrop, juce::Graphics& g, juce::Component& panel, juce::Viewport& viewport,
                     VelmorOptionsContent& content, juce::Component& closeButton, juce::Colour background)
{
    const auto w = panel.getWidth();
    const auto h = panel.getHeight();

    if (w < 1 || h < 1)
        return;

    const auto top = background.darker (0.18f);
    const auto bottom = background.darker (0.52f);
    const auto scale = juce::jmax (g.getInternalContext().getPhysicalPixelScaleFactor(), 1.0f);
    const auto fadeHeight = (float) w * 36.0f / 940.0f;

    // The width counts only through fadeHeight. Exact float comparison is enough, because
    // unchanged inputs give identical results.
    if (! backdrop.panelImage.isValid() || backdrop.imageScale != scale || backdrop.imageHeight != h
        || backdrop.fadeHeight != fadeHeight || backdrop.topColour != top.getARGB()
        || backdrop.bottomColour != bottom.getARGB())
    {
        // Rounded up so that a partly covered last pixel row has data: 333 units at scale 1.5 give
        // 500 rows.
        const auto rows = juce::jmax ((int) std::ceil ((float) h * scale), 1);
        backdrop.panelImage = buildStrip (rows, scale, (float) h, fadeHeight, top, bottom);
        backdrop.imageScale = scale;
        backdrop.imageHeight = h;
        backdrop.fadeHeight = fadeHeight;
        backdrop.topColour = top.getARGB();
        backdrop.bottomColour = bottom.getARGB();
        ++backdrop.builds;
    }

    {
        juce::Graphics::ScopedSaveState state (g);
        g.fillAll (top.withAlpha (1.0f));
        // Scaling by 1 / scale puts one image row on one device pixel row, which keeps the dither
        // unblurred.
        g.setFillType (juce::FillType (backdrop.panelImage, juce::AffineTransform::scale (1.0f / scale)));
        g.fillRect (0, 0, w, h);
    }

    drawMenuPanelGrain (backdrop, g, panel, viewport, content, closeButton, top, bottom);
}

void paintMenuPanelOverlay (MenuPanelBackdrop& backdrop, juce::Graphics& g, juce::Rectangle<float> area, float brightness)
{
    // The shade comes first, so the veil also covers it. A brightness of 1.3 gives white at alpha
    // 0.09, and 0.6 gives black at alpha 0.4.
    drawDitheredShade (backdrop.shade, g, area, area.getHeight(), 0.085f, 1.0f);

    if (brightness > 1.0f)
    {
        g.setColour (juce::Colours::white.withAlpha (juce::jmin ((brightness - 1.0f) * 0.3f, 1.0f)));
        g.fillRect (area);
    }
    else if (brightness < 1.0f)
    {
        g.setColour (juce::Colours::black.withAlpha (1.0f - brightness));
        g.fillRect (area);
    }
}
