#include "KeptCoverage.h"

#include "SoftwareRendererState.h"

namespace
{
    using SolidFill = juce::RenderingHelpers::EdgeTableFillers::SolidColour<juce::PixelRGB, false>;
}

void KeptCoverage::scan (const juce::Path& path, const juce::AffineTransform& transform, juce::Rectangle<int> bounds)
{
    spans.clear();
    rowStarts.assign ((size_t) juce::jmax (bounds.getHeight(), 0) + 1, 0);
    top = bounds.getY();
    ++scans;

    // As the framework's fillPath: nothing where the path's bounds miss the clip's.
    if (bounds.isEmpty() || ! path.getBoundsTransformed (transform).getSmallestIntegerContainer().intersects (bounds))
        return;

    // The calls the framework's scan makes, row by row in the order it makes them.
    struct Recorder
    {
        void setEdgeTableYPos (int y) noexcept
        {
            for (auto row = y - owner.top; next <= row; ++next)
                owner.rowStarts[(size_t) next] = (int) owner.spans.size();
        }

        void handleEdgeTablePixel (int x, int level)      { owner.spans.push_back ({ x, 1, level, false, false }); }
        void handleEdgeTablePixelFull (int x)             { owner.spans.push_back ({ x, 1, 255, true, false }); }
        void handleEdgeTableLine (int x, int width, int level)  { owner.spans.push_back ({ x, width, level, false, true }); }

        KeptCoverage& owner;
        int next = 0;
    };

    const juce::EdgeTable table (bounds, path, transform);
    Recorder recorder { *this };
    table.iterate (recorder);

    // The rows after the last one with calls (and the end of the last row) end the spans.
    for (auto row = (size_t) recorder.next; row < rowStarts.size(); ++row)
        rowStarts[row] = (int) spans.size();
}

bool KeptCoverage::fill (juce::Graphics& g, const juce::Path& path, juce::uint32 revision,
                         std::initializer_list<juce::Rectangle<int>> within)
{
    const auto target = SoftwareRendererState::rgbTargetOf (g, [&within] (const auto& state)
    {
        return state.fillType.isColour() && ! state.transform.isRotated && within.size() > 0;
    });

    if (target.kind == SoftwareRendererState::RgbTarget::Kind::other)
    {
        g.fillPath (path);
        return false;
    }

    if (target.kind == SoftwareRendererState::RgbTarget::Kind::emptyClip)
        return true;

    auto* const state = target.state;
    const juce::Image::BitmapData dest (state->image, juce::Image::BitmapData::readWrite);

    // The clip's bounds in a paint that takes in all of within: the picture, cut by each
    // rectangle placed on the device as Graphics::reduceClipRegion places it.
    const auto& t = state->transform;
    const auto onDevice = [&t] (juce::Rectangle<int> r) { return t.isOnlyTranslated ? t.translated (r) : t.transformed (r); };
    auto bounds = state->image.getBounds().getIntersection (onDevice (*within.begin()));

    for (auto r = within.begin() + 1; r != within.end(); ++r)
        bounds = bounds.getIntersection (onDevice (*r));

    const auto transform = t.getTransformWith ({});

    if (! valid || revision != keptRevision || bounds != keptBounds || transform != keptTransform)
    {
        scan (path, transform, bounds);
        keptRevision = revision;
        keptBounds = bounds;
        keptTransform = transform;
        valid = true;
    }

    // The kept calls within each of the clip's rectangles (they never overlap), cut to it.
    SolidFill filler (dest, state->fillType.colour.getPixelARGB());

    for (const auto& clipRectangle : target.region->clip)
    {
        const auto r = clipRectangle.getIntersection (keptBounds);

        for (auto y = r.getY(); y < r.getBottom(); ++y)
        {
            const auto row = (size_t) (y - top);
            auto started = false;

            for (auto i = rowStarts[row]; i < rowStarts[row + 1]; ++i)
            {
                const auto& s = spans[(size_t) i];

                if (s.x >= r.getRight())
                    break;

                const auto from = juce::jmax (s.x, r.getX()), to = juce::jmin (s.x + s.width, r.getRight());

                if (from >= to)
                    continue;

                if (! started)
                {
                    filler.setEdgeTableYPos (y);
                    started = true;
                }

                if (s.line)
                    filler.handleEdgeTableLine (from, to - from, s.level);
                else if (s.full)
                    filler.handleEdgeTablePixelFull (from);
                else
                    filler.handleEdgeTablePixel (from, s.level);
            }
        }
    }

    return true;
}
