#pragma once

#include <juce_graphics/juce_graphics.h>

/** The state (clip, transform, fill, image) of the framework's software renderer, which it
    keeps protected: reached through a member pointer taken in a derived class. Callers use
    it only to draw exactly what the renderer itself would, and fall back to the renderer
    when the state is not one they know. */
struct SoftwareRendererState : juce::LowLevelGraphicsSoftwareRenderer
{
    using SavedState = juce::RenderingHelpers::SoftwareRendererSavedState;
    using ListRegion = juce::RenderingHelpers::ClipRegions<SavedState>::RectangleListRegion;

    /** The context's current state, or nullptr when it is not the software renderer. */
    static SavedState* of (juce::Graphics& g)
    {
        auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext());
        return renderer != nullptr ? (renderer->*(&SoftwareRendererState::stack)).operator->() : nullptr;
    }

    /** Where a fill of ours that draws into packed RGB pictures through clips of rectangles
        can draw for a state: the state and its clip's rectangles. */
    struct RgbTarget
    {
        enum class Kind
        {
            other,          ///< another picture or clip: the framework's way
            emptyClip,      ///< nothing is drawn
            rectangles      ///< the state's picture is packed RGB, its clip the region's rectangles
        };

        Kind kind = Kind::other;
        SavedState* state = nullptr;
        const ListRegion* region = nullptr;
    };

    /** The context's target for such a fill; other also where the context is not the software
        renderer or fits is false (the fill cannot take the state's fill type). */
    template <typename Fits>
    static RgbTarget rgbTargetOf (juce::Graphics& g, Fits&& fits)
    {
        auto* state = of (g);

        if (state == nullptr || ! fits (*state) || ! state->image.isValid() || state->image.getFormat() != juce::Image::RGB)
            return {};

        if (state->clip == nullptr)
            return { RgbTarget::Kind::emptyClip, state, nullptr };

        const auto* region = dynamic_cast<const ListRegion*> (state->clip.get());

        if (region == nullptr || juce::Image::BitmapData (state->image, juce::Image::BitmapData::readOnly).pixelStride != 3)
            return {};

        return { RgbTarget::Kind::rectangles, state, region };
    }
};
