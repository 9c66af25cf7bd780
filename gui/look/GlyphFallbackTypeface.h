#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <functional>
#include <map>
#include <vector>

/** A typeface that draws the characters its primary face has with that face, unchanged,
    and every other character with a face that has it (by default the first installed
    system face that does, the framework's fallback face first), so a name in a script the
    embedded faces lack shows its letters instead of the primary face's "missing glyph"
    boxes. A face is taken to lack a character when the glyph it gives for it is its
    missing-glyph outline. Message thread only: it remembers what it has looked up. */
class GlyphFallbackTypeface : public juce::Typeface
{
public:
    /** The face to draw a character with that the primary face lacks; null: none. */
    using FaceFinder = std::function<juce::Typeface::Ptr (juce::juce_wchar)>;

    /** Wraps primary (not null); without a finder the system faces are searched. */
    explicit GlyphFallbackTypeface (juce::Typeface::Ptr primary, FaceFinder finder = {});

    /** Whether a face has a glyph of its own for a character. */
    static bool hasGlyph (juce::Typeface& face, juce::juce_wchar character);

    /** The first installed system face that has a character, the framework's fallback
        face first; null when none has it. */
    static juce::Typeface::Ptr findSystemFaceFor (juce::juce_wchar character);

    float getAscent() const override;
    float getDescent() const override;
    float getHeightToPointsFactor() const override;
    float getStringWidth (const juce::String& text) override;
    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override;
    bool getOutlineForGlyph (int glyphNumber, juce::Path& path) override;
    juce::EdgeTable* getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform, float fontHeight) override;
    bool isHinted() const override;

private:
    /** 0: the primary face; k > 0: fallbacks[k - 1]. */
    int sourceOf (juce::juce_wchar character);

    /** The face and its own glyph number of a glyph number this typeface gave out. */
    juce::Typeface* faceOf (int glyphNumber, int& ownGlyph) const;

    template <typename Run>
    void forEachRun (const juce::String& text, Run&& run);

    juce::Typeface::Ptr primary;
    FaceFinder finder;
    std::vector<juce::Typeface::Ptr> fallbacks;

    static constexpr int sourceShift = 21;   // glyph numbers and characters fit in 21 bits
    static constexpr int knownBelow = 0x800;
    std::array<signed char, knownBelow> lowSources;   // -1: not looked up yet
    std::map<juce::juce_wchar, int> highSources;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlyphFallbackTypeface)
};
