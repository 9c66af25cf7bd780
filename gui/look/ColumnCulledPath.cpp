#include "ColumnCulledPath.h"

#include "SoftwareRendererState.h"

#include <algorithm>
#include <initializer_list>

namespace
{
    enum class Side { within, left, right };

    /** A run of connected elements wholly on one side of the columns, from one height to
        another (user coordinates, as the path holds them). */
    struct Run
    {
        Side side = Side::within;
        float fromY = 0.0f, toY = 0.0f;
    };
}

bool ColumnCulledPath::cull (const juce::Path& path, const juce::AffineTransform& toDevice, int left, int right,
                             juce::Path& culled)
{
    if (toDevice.mat01 != 0.0f || toDevice.mat10 != 0.0f || ! (toDevice.mat00 > 0.0f) || left >= right)
        return false;

    // An element is beside the columns when all its points (a curve's control points hold its
    // flattened ones) are a pixel or more beyond them: every edge point the scan makes of it
    // is then clamped to the side.
    const auto deviceX = [&toDevice] (float x) { return toDevice.mat00 * x + toDevice.mat02; };
    const auto leftEdge = (float) left - 1.0f, rightEdge = (float) right + 1.0f;
    const auto sideOf = [&] (std::initializer_list<float> xs)
    {
        const auto [lo, hi] = std::minmax (xs);
        const auto dlo = deviceX (lo), dhi = deviceX (hi);

        if (dhi < leftEdge)
            return Side::left;

        if (dlo >= rightEdge)
            return Side::right;

        return Side::within;
    };

    // The folded runs' edges stand two pixels beyond the columns.
    const auto leftX = ((float) left - 2.0f - toDevice.mat02) / toDevice.mat00;
    const auto rightX = ((float) right + 2.0f - toDevice.mat02) / toDevice.mat00;

    culled.clear();
    culled.setUsingNonZeroWinding (path.isUsingNonZeroWinding());

    Run run;
    auto folded = false;
    float x = 0.0f, y = 0.0f, startX = 0.0f, startY = 0.0f;
    auto penDown = false;   // whether culled's pen is at (x, y)

    const auto flush = [&]
    {
        if (run.side == Side::within)
            return;

        if (run.fromY != run.toY)
        {
            const auto edgeX = run.side == Side::left ? leftX : rightX;
            culled.startNewSubPath (edgeX, run.fromY);
            culled.lineTo (edgeX, run.toY);
        }

        run.side = Side::within;
        penDown = false;
        folded = true;
    };

    // One element from (x, y) to (endX, endY): folded into the run on its side, or kept as
    // it stands.
    const auto element = [&] (Side side, float endX, float endY, auto&& keep)
    {
        if (side != Side::within)
        {
            if (run.side != side)
            {
                flush();
                run = { side, y, y };
            }

            run.toY = endY;
        }
        else
        {
            flush();

            if (! penDown)
                culled.startNewSubPath (x, y);

            keep();
            penDown = true;
        }

        x = endX;
        y = endY;
    };

    for (juce::Path::Iterator i (path); i.next();)
    {
        switch (i.elementType)
        {
            case juce::Path::Iterator::startNewSubPath:
                flush();
                x = startX = i.x1;
                y = startY = i.y1;
                penDown = false;
                break;

            case juce::Path::Iterator::lineTo:
                element (sideOf ({ x, i.x1 }), i.x1, i.y1, [&] { culled.lineTo (i.x1, i.y1); });
                break;

            case juce::Path::Iterator::quadraticTo:
                element (sideOf ({ x, i.x1, i.x2 }), i.x2, i.y2, [&] { culled.quadraticTo (i.x1, i.y1, i.x2, i.y2); });
                break;

            case juce::Path::Iterator::cubicTo:
                element (sideOf ({ x, i.x1, i.x2, i.x3 }), i.x3, i.y3, [&] { culled.cubicTo (i.x1, i.y1, i.x2, i.y2, i.x3, i.y3); });
                break;

            case juce::Path::Iterator::closePath:
                // The closing edge back to the start, as the scan takes it.
                if (x != startX || y != startY)
                    element (sideOf ({ x, startX }), startX, startY, [&] { culled.lineTo (startX, startY); });

                flush();
                penDown = false;
                break;

            default:
                break;
        }
    }

    flush();
    return folded;
}

void ColumnCulledPath::fill (juce::Graphics& g, const juce::Path& path, juce::uint32 revision)
{
    if (! keptValid || revision != keptRevision)
    {
        kept.clear();
        keptRevision = revision;
        keptValid = true;
    }

    const auto* folded = fold (g, path);
    g.fillPath (folded != nullptr ? *folded : path);
}

const juce::Path* ColumnCulledPath::fold (juce::Graphics& g, const juce::Path& path)
{
    const auto* state = SoftwareRendererState::of (g);

    if (state == nullptr || state->clip == nullptr)
        return nullptr;

    const auto clip = state->clip->getClipBounds();
    const auto transform = state->transform.getTransformWith ({});

    for (const auto& k : kept)
        if (k.left == clip.getX() && k.right == clip.getRight() && k.transform == transform)
            return k.folded ? &k.path : nullptr;

    const auto folded = clip.getWidth() > 0 && path.getBoundsTransformed (transform).getWidth() > (float) (clip.getWidth() + 8)
                     && cull (path, transform, clip.getX(), clip.getRight(), culled);

    constexpr size_t maxKept = 64;

    if (kept.size() >= maxKept)
        kept.erase (kept.begin());

    kept.push_back ({ clip.getX(), clip.getRight(), transform, folded, folded ? culled : juce::Path() });
    return folded ? &kept.back().path : nullptr;
}
