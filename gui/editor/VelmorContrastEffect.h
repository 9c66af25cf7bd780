#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/** The whole-editor contrast filter: installed as the editor's component effect, it
    stretches every colour channel of the rendered editor linearly about mid-grey 128,

        out = clamp (round ((in - 128) x contrast + 128), 0, 255),

    through a 256-entry table that is rebuilt only when the contrast changes. Premultiplied
    ARGB pixels are un-premultiplied before the mapping and premultiplied again after it, so
    alpha is kept. The framework renders the editor into an image on every repaint while an
    effect is installed, so the editor installs this one only when the contrast differs
    from 1. Message thread only.
*/
class VelmorContrastEffect : public juce::ImageEffectFilter
{
public:
    /** Starts at contrast 1 (the identity table). */
    VelmorContrastEffect();

    /** Clamps to 0.6..1.4 and rebuilds the table, unless that moves the contrast by less
        than 1e-4. */
    void setContrast (float newContrast);

    float getContrast() const noexcept { return contrast; }
    const std::array<juce::uint8, 256>& getTable() const noexcept { return table; }

    /** Maps an RGB or ARGB image in place, then draws it at (0, 0) with opacity alpha.
        Images of other formats are drawn untouched. */
    void applyEffect (juce::Image& image, juce::Graphics& g, float scaleFactor, float alpha) override;

    /** The mapping alone, in place (what applyEffect does before it draws). */
    void mapPixels (juce::Image& image) const;

private:
    float contrast = 0.0f;
    std::array<juce::uint8, 256> table {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmorContrastEffect)
};
