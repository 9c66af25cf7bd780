#pragma once

#include <juce_graphics/juce_graphics.h>

/** Text helpers shared by the editor's components. Message thread only. */

/** A font on the typeface (the framework's default height). */
juce::Font fontFromTypeface (juce::Typeface::Ptr typeface);

/** The font with its extra kerning factor set to tracking; a negative tracking keeps the
    font's own factor but at least 0.105. */
juce::Font withTracking (juce::Font font, float tracking);

/** Draws text with the Graphics' current font (horizontal scale reset to 1). Several lines
    are fitted by the framework; a single line wider than the area minus 2 pixels gets a
    smaller font height (0.1 at least), never an ellipsis. Leaves that font set. */
void drawShrunkText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                     juce::Justification justification, int maxLines);

/** Letter-spaced text through drawShrunkText; with fauxBold two extra copies shifted by
    about 0.6 % of the font height either side thicken the strokes. The Graphics state is
    restored afterwards; nothing is drawn for an empty area or text. */
void drawTrackedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                      juce::Justification justification, int maxLines, float tracking, bool fauxBold);
