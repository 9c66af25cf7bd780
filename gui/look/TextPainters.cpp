/*
 * Sets single or multi-line text with adjustable letter spacing. Tracked text sets the spacing on
 * the current font, then passes through the shrinking step once, or three times when thickened.
 */
#include "TextPainters.h"

juce::Font fontFromTypeface (juce::Typeface::Ptr typeface)
{
    return juce::Font (typeface);
}

juce::Font withTracking (juce::Font font, float tracking)
{
    // With a tracking of -1, a font factor of 0.05 becomes 0.105 and one of 0.2 stays.
    font.setExtraKerningFactor (tracking < 0.0f ? juce::jmax (font.getExtraKerningFactor(), 0.105f) : tracking);
    return font;
}

void drawShrunkText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                     juce::Justification justification, int maxLines)
{
    auto font = g.getCurrentFont();
    font.setHorizontalScale (1.0f);

    if (maxLines > 1)
    {
        g.setFont (font);
        g.drawFittedText (text, area, justification, maxLines, 1.0f);
        return;
    }

    const auto limit = (float) juce::jmax (area.getWidth() - 2, 1);
    const auto width = font.getStringWidthFloat (text);

    // Text 200 wide with a limit of 100 takes a font of height 20 down to 10.
    if (width > limit && ! juce::approximatelyEqual (width, limit))
        font.setHeight (juce::jlimit (0.1f, 10000.0f, font.getHeight() * limit / width));

    g.setFont (font);
    g.drawText (text, area, justification, false);
}

void drawTrackedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                      juce::Justification justification, int maxLines, float tracking, bool fauxBold)
{
    if (area.isEmpty() || text.isEmpty())
        return;

    juce::Graphics::ScopedSaveState state (g);
    g.setFont (withTracking (g.getCurrentFont(), tracking));

    if (fauxBold)
    {
        // A height of 14 gives 0.084; 30 would give 0.18 and is held at 0.14.
        const auto offset = juce::jlimit (0.06f, 0.14f, 0.006f * g.getCurrentFont().getHeight());

        for (auto shift : { -offset, offset })
        {
            // Restored after each copy; otherwise the second shift would add to the first and land
            // back at 0.
            juce::Graphics::ScopedSaveState shifted (g);
            g.addTransform (juce::AffineTransform::translation (shift, 0.0f));
            drawShrunkText (g, text, area, justification, maxLines);
        }
    }

    drawShrunkText (g, text, area, justification, maxLines);
}
