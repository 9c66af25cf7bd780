#pragma once

#include <juce_graphics/juce_graphics.h>

/** What the editor's preset notice shows: the title and message of a preset operation's
    result and the colours and fonts the editor gives the notice (the box in the
    editor's palette, its button face a little lighter, the message in the text colour
    with the accent as its selection colour). A plain value. */
struct PresetNoticeContent
{
    juce::String title, message;
    bool isError = false;

    juce::Colour background, text, accent;
    juce::Colour buttonPanel;                 ///< background lightened per channel by 0.88495576
    juce::Font bodyFont, titleFont;           ///< regular; medium (regular when that face is missing)
    juce::Colour messageText;                 ///< text colour, alpha 232
    juce::Colour messageHighlight;            ///< accent, alpha 71
    juce::Colour messageHighlightedText;      ///< text colour
};
