#pragma once

#include <juce_graphics/juce_graphics.h>

/** The state (clip, transform, fill, image) of the framework's software renderer, which it
    keeps protected: reached through a member pointer taken in a derived class. Callers use
    it only to draw exactly what the renderer itself would, and fall back to the renderer
    when the state is not one they know. */
struct SoftwareRendererState : juce::LowLevelGraphicsSoftwareRenderer
{
    using SavedState = juce::RenderingHelpers::SoftwareRendererSavedState;

    /** The context's current state, or nullptr when it is not the software renderer. */
    static SavedState* of (juce::Graphics& g)
    {
        auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext());
        return renderer != nullptr ? (renderer->*(&SoftwareRendererState::stack)).operator->() : nullptr;
    }
};
