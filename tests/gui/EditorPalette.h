#pragma once

#include <juce_graphics/juce_graphics.h>

/** The editor's palette, as the editor hands it to its controls. */
inline const juce::Colour editorBackground (0xff1e1f22);
inline const juce::Colour editorAccent (0xffd4a73b);
inline const juce::Colour editorText (0xffcec9b3);
inline const juce::Colour editorSecondary (0xff474a4b);
