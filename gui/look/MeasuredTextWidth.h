#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The width of a text in a font, measured again only when the text or the font differs
    from the last one asked for: measuring lays out every glyph, and the callers ask for the
    same few texts on every paint. */
class MeasuredTextWidth
{
public:
    float of (const juce::Font& font, const juce::String& text)
    {
        auto typeface = font.getTypefacePtr();

        if (! measured || typeface != lastTypeface || font != lastFont || text != lastText)
        {
            lastFont = font;
            lastTypeface = std::move (typeface);
            lastText = text;
            width = font.getStringWidthFloat (text);
            measured = true;
        }

        return width;
    }

private:
    juce::Font lastFont;
    juce::Typeface::Ptr lastTypeface;
    juce::String lastText;
    float width = 0.0f;
    bool measured = false;
};
