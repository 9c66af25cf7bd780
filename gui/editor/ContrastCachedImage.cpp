/*
 * Keeps a software picture of the owner at device resolution and repaints only its stale parts.
 * Invalidations collect in allStale or staleArea; paint intersects them with the clip, has render
 * refresh that part, takes the shown area off the list and draws the picture. Render paints the
 * owner with its effect taken off and then maps the fresh pixels in place, so each pixel must be
 * mapped exactly once per render.
 */
#include "ContrastCachedImage.h"

#include "gui/look/ImageInClip.h"

ContrastCachedImage::ContrastCachedImage (juce::Component& ownerToUse, const VelmorContrastEffect& effectToUse,
                                          FoldedLayers* foldedLayers)
    : owner (ownerToUse), effect (effectToUse), folded (foldedLayers)
{
}

ContrastCachedImage::~ContrastCachedImage() = default;

bool ContrastCachedImage::invalidateAll()
{
    // Swapping the owner's effect in render triggers a repaint that lands here. Returning false
    // drops it; accepting it would make the whole picture stale again after each render.
    if (ignoringRepaints)
        return false;

    allStale = true;
    staleArea.clear();
    return true;
}

bool ContrastCachedImage::invalidate (const juce::Rectangle<int>& area)
{
    if (ignoringRepaints)
        return false;

    // While allStale is set the whole owner is covered already, so the list stays empty.
    if (! allStale)
        staleArea.add (area);

    return true;
}

void ContrastCachedImage::releaseResources()
{
    image = {};
    allStale = true;
    staleArea.clear();
}

void ContrastCachedImage::paint (juce::Graphics& g)
{
    lastRendered.clear();

    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto bounds = owner.getLocalBounds();
    const auto deviceBounds = bounds * scale;

    // The product is taken in 64 bits so that large sizes cannot overflow. 8192 by 4096 is exactly
    // the limit and is still kept.
    if (bounds.isEmpty() || (juce::int64) deviceBounds.getWidth() * deviceBounds.getHeight() > maximumPixels)
    {
        releaseResources();
        owner.paintEntireComponent (g, false);
        return;
    }

    // A new picture holds nothing yet, so it makes everything stale. The scale is compared too,
    // since two scales can round to the same pixel size.
    if (! image.isValid() || image.getBounds() != deviceBounds.withZeroOrigin() || imageScale != scale)
    {
        image = juce::Image (owner.isOpaque() ? juce::Image::RGB : juce::Image::ARGB, deviceBounds.getWidth(),
                             deviceBounds.getHeight(), ! owner.isOpaque(), juce::SoftwareImageType());
        imageScale = scale;
        allStale = true;
        staleArea.clear();
    }

    // What this paint shows and the cache does not hold yet. Only the stale areas are
    // kept, not the valid ones: a few rectangles a frame, where the valid area would
    // splinter around every repaint.
    const auto shown = bounds.getIntersection (g.getClipBounds());
    auto stale = getStaleArea();
    stale.clipTo (shown);

    if (! stale.isEmpty())
    {
        render (stale);
        lastRendered = stale;
    }

    // Turns the flag into a list so that the unseen rest stays stale: a first paint showing the
    // top 200 of 600 rows leaves the lower 400. It must follow getStaleArea, which reads the flag.
    if (allStale)
    {
        allStale = false;
        staleArea = bounds;
    }

    staleArea.subtract (shown);

    // The owner's alpha is applied here because render paints with the alpha level ignored.
    drawImageInClip (g, image, juce::AffineTransform::scale (1.0f / scale), owner.getAlpha());
}

void ContrastCachedImage::render (const juce::RectangleList<int>& area)
{
    // The transform the framework's effect path renders with, so every device pixel comes
    // out as it would there.
    const auto sx = (float) image.getWidth() / (float) owner.getWidth();
    const auto sy = (float) image.getHeight() / (float) owner.getHeight();

    juce::RectangleList<int> deviceArea;

    // At scale 1.5 the span 1 to 2 becomes 1.5 to 3 and grows to pixels 1 to 3. The list keeps its
    // rectangles free of overlap, so no pixel is mapped twice.
    for (const auto& r : area)
        deviceArea.add (r.toFloat().transformedBy (juce::AffineTransform::scale (sx, sy)).getSmallestIntegerContainer());

    deviceArea.clipTo (image.getBounds());
    deviceArea = rowRuns.merge (deviceArea);

    if (deviceArea.isEmpty())
        return;

    // Whole device pixels are painted afresh: an opaque owner covers each of them, any
    // other starts from transparent. Then they are mapped in place.
    if (! owner.isOpaque())
        for (const auto& piece : deviceArea)
            image.clear (piece);

    auto* const installedEffect = owner.getComponentEffect();

    const auto setEffectQuietly = [this] (juce::ImageEffectFilter* e)
    {
        const juce::ScopedValueSetter<bool> quiet (ignoringRepaints, true);
        owner.setComponentEffect (e);
    };

    // With the effect left on, the owner's paint would come out filtered already and the mapping
    // below would filter it again.
    setEffectQuietly (nullptr);

    // beginFolding comes last in the chain, so it is asked only when format and scale fit, and
    // endFolding runs only after it accepted.
    const auto folding = folded != nullptr && image.getFormat() == juce::Image::RGB && sx == sy
                         && folded->beginFolding (sx);

    {
        juce::Graphics g (image);
        g.reduceClipRegion (deviceArea);
        g.addTransform (juce::AffineTransform::scale (sx, sy));
        owner.paintEntireComponent (g, true);
    }

    if (folding)
        folded->endFolding();

    setEffectQuietly (installedEffect);

    for (const auto& piece : deviceArea)
    {
        if (folding)
        {
            const juce::Image::BitmapData pixels (image, piece.getX(), piece.getY(), piece.getWidth(), piece.getHeight(),
                                                  juce::Image::BitmapData::readWrite);
            folded->mapFolded (pixels, piece.getPosition());
        }
        else
        {
            // The clipped image refers to the same pixels, so mapping it changes the kept picture.
            auto pixels = image.getClippedImage (piece);
            effect.mapPixels (pixels);
        }
    }
}
