#pragma once

#include "RowRunMerger.h"
#include "VelmorContrastEffect.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The editor's picture with the contrast filter applied, kept between repaints.

    Installed as the owner's cached component image while the contrast filter is on. A
    paint re-renders only the areas invalidated since the last one (within the clip of
    that paint), as whole device pixels straight into the kept picture, maps those pixels
    through the contrast table in place, then draws the picture. The result is the picture the filter gives over the whole component, at the
    cost of the invalidated areas only: a moving meter re-renders the meter, not the
    editor.

    The owner keeps the filter installed as its component effect too, so a paint that
    does not go through the cached image (a component snapshot, a top-level window) is
    filtered the framework's way. While this image renders, it takes the effect off for
    that moment and ignores the repaints this causes.

    An owner may hand its last layers to the mapping (FoldedLayers): for a render that it
    accepts, it leaves them out of its paint, and its mapping applies them together with
    the contrast table, in the same pass over the pixels.

    Pictures beyond maximumPixels device pixels are not kept: such a paint goes the
    framework's way. Message thread only.
*/
class ContrastCachedImage : public juce::CachedComponentImage
{
public:
    /** Layers that the owner paints over everything else and can apply in the mapping. */
    class FoldedLayers
    {
    public:
        virtual ~FoldedLayers() = default;

        /** Before a render into an RGB picture at this device scale (the same across and
            down): true when the owner leaves the folded layers out of its paint until
            endFolding, and mapFolded applies them instead. */
        virtual bool beginFolding (float deviceScale) = 0;
        virtual void endFolding() = 0;

        /** Applies the folded layers and the contrast table to these pixels of the picture,
            in place; origin is where they lie in the picture (device pixels). */
        virtual void mapFolded (const juce::Image::BitmapData& pixels, juce::Point<int> origin) const = 0;
    };

    ContrastCachedImage (juce::Component& owner, const VelmorContrastEffect& effect, FoldedLayers* foldedLayers = nullptr);
    ~ContrastCachedImage() override;

    void paint (juce::Graphics& g) override;
    bool invalidateAll() override;
    bool invalidate (const juce::Rectangle<int>& area) override;
    void releaseResources() override;

    /** The kept picture (device pixels; null before the first paint). */
    const juce::Image& getImage() const noexcept { return image; }

    /** Logical areas of the owner that the next paint has to render afresh: what was
        invalidated since the last one (the whole owner before the first). */
    juce::RectangleList<int> getStaleArea() const
    {
        if (allStale)
            return owner.getLocalBounds();

        auto stale = staleArea;
        stale.clipTo (owner.getLocalBounds());
        return stale;
    }

    /** Logical areas rendered by the last paint (empty when it only drew the picture). */
    const juce::RectangleList<int>& getLastRenderedArea() const noexcept { return lastRendered; }

    static constexpr int maximumPixels = 1 << 25;

private:
    void render (const juce::RectangleList<int>& area);

    juce::Component& owner;
    const VelmorContrastEffect& effect;
    FoldedLayers* const folded;
    juce::Image image;
    float imageScale = 0.0f;
    juce::RectangleList<int> staleArea, lastRendered;
    RowRunMerger rowRuns;                 ///< the rendered area with whole rows
    bool allStale = true;     ///< the whole owner is stale, whatever its size
    bool ignoringRepaints = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ContrastCachedImage)
};
