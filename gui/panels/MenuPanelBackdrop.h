#pragma once

#include "VelmorOptionsContent.h"
#include "gui/look/DitheredShade.h"
#include "gui/look/GrainRecord.h"

/** The cached pieces of a menu panel's backdrop; one per panel that uses paintMenuPanel. */
struct MenuPanelBackdrop
{
    /** Used by the owner's paintOverChildren (drawDitheredShade). */
    ShadeCache shade;

    GrainTexture grain = makeGrainTexture (256, 1234, 1.3301483f, false, 1.0f);

    /** The vertical gradient strip, 64 pixels wide, one row per device pixel. */
    juce::Image panelImage;

    float imageScale = -1.0f;
    float fadeHeight = -1.0f;
    int imageHeight = -1;
    juce::uint32 topColour = 0, bottomColour = 0;

    int builds = 0; ///< how often the strip was built (cache checks)
};

/** Paints the whole backdrop of a menu panel (options, about): a vertical gradient from
    background darkened by 0.18 to darkened by 0.52, darkening by up to 19 % over the
    bottom 36/940 of the panel width, dithered with the grain tile, and a grain overlay that
    keeps clear of the scrollbar, the close button, the content's controls (only the text
    span of short labels) and the divider. Nothing for a panel smaller than 1 pixel.
    Message thread only. */
void paintMenuPanel (MenuPanelBackdrop& backdrop, juce::Graphics& g, juce::Component& panel, juce::Viewport& viewport,
                     VelmorOptionsContent& content, juce::Component& closeButton, juce::Colour background);

/** Paints over a menu panel's children (from the owner's paintOverChildren): the dithered
    shade from the top of the area over its whole height (strength 0.085), then the
    brightness veil: white at alpha min ((brightness - 1) x 0.3, 1) above 1, black at alpha
    1 - brightness below 1, nothing at exactly 1. Message thread only. */
void paintMenuPanelOverlay (MenuPanelBackdrop& backdrop, juce::Graphics& g, juce::Rectangle<float> area, float brightness);
