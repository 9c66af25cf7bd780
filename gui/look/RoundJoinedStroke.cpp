#include "RoundJoinedStroke.h"

#include <algorithm>
#include <cmath>

namespace
{
    /** Where the line through (x1, y1)-(x2, y2) meets the one through (x3, y3)-(x4, y4), and
        whether it lies within both segments: the framework's test for an inner joint (the
        two sides cross, so the joint is their crossing). Parallel sides meet only where one
        of them is axis-aligned, as the framework finds. */
    bool sidesCross (float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, float& ix, float& iy) noexcept
    {
        if (x2 == x3 && y2 == y3)
        {
            ix = x2;
            iy = y2;
            return true;
        }

        const auto dx1 = x2 - x1, dy1 = y2 - y1;
        const auto dx2 = x4 - x3, dy2 = y4 - y3;
        const auto divisor = dx1 * dy2 - dx2 * dy1;

        if (divisor == 0.0f)
        {
            if (! ((dx1 == 0.0f && dy1 == 0.0f) || (dx2 == 0.0f && dy2 == 0.0f)))
            {
                if (dy1 == 0.0f && dy2 != 0.0f)
                {
                    const auto along = (y1 - y3) / dy2;
                    ix = x3 + along * dx2;
                    iy = y1;
                    return along >= 0 && along <= 1.0f;
                }

                if (dy2 == 0.0f && dy1 != 0.0f)
                {
                    const auto along = (y3 - y1) / dy1;
                    ix = x1 + along * dx1;
                    iy = y3;
                    return along >= 0 && along <= 1.0f;
                }

                if (dx1 == 0.0f && dx2 != 0.0f)
                {
                    const auto along = (x1 - x3) / dx2;
                    ix = x1;
                    iy = y3 + along * dy2;
                    return along >= 0 && along <= 1.0f;
                }

                if (dx2 == 0.0f && dx1 != 0.0f)
                {
                    const auto along = (x3 - x1) / dx1;
                    ix = x3;
                    iy = y1 + along * dy1;
                    return along >= 0 && along <= 1.0f;
                }
            }

            return false;
        }

        const auto along1 = ((y1 - y3) * dx2 - (x1 - x3) * dy2) / divisor;
        ix = x1 + along1 * dx1;
        iy = y1 + along1 * dy1;

        if (along1 >= 0 && along1 <= 1.0f)
        {
            const auto along2 = ((y1 - y3) * dx1 - (x1 - x3) * dy1) / divisor;
            return along2 >= 0 && along2 <= 1.0f;
        }

        return false;
    }
}

const juce::Path& RoundJoinedStroke::build (const juce::Point<float>* points, size_t numPoints, float thickness,
                                           float deviceScale, float chordError)
{
    outline.clear();
    sections.clear();

    if (numPoints < 2 || ! (thickness > 0.0f))
        return outline;

    outline.setUsingNonZeroWinding (true);
    width = 0.5f * thickness;

    // The widest angle whose chord stays within chordError of the circle, at device scale.
    const auto radius = width * juce::jmax (deviceScale, 1.0e-3f);
    const auto ratio = 1.0f - juce::jmax (chordError, 0.0f) / radius;
    arcStep = juce::jlimit (0.1f, 0.5f, ratio > -1.0f ? 2.0f * std::acos (ratio) : 0.5f);

    // The sides of each segment, half the width out on either hand; segments shorter than
    // 0.01 are taken into the next, except the last.
    constexpr float minSegmentLengthSquared = 0.0001f;
    Section l {};
    l.x1 = points[0].x;
    l.y1 = points[0].y;

    for (size_t i = 1; i < numPoints; ++i)
    {
        l.x2 = points[i].x;
        l.y2 = points[i].y;

        auto dx = l.x2 - l.x1;
        auto dy = l.y2 - l.y1;
        const auto lengthSquared = dx * dx + dy * dy;

        if (! (lengthSquared > minSegmentLengthSquared || i + 1 == numPoints))
            continue;

        const auto length = std::sqrt (lengthSquared);

        if (length == 0.0f)
        {
            l.rx1 = l.rx2 = l.lx1 = l.lx2 = l.x1;
            l.ry1 = l.ry2 = l.ly1 = l.ly2 = l.y1;
        }
        else
        {
            const auto offset = width / length;
            dx *= offset;
            dy *= offset;

            l.rx2 = l.x1 - dy;
            l.ry2 = l.y1 + dx;
            l.lx1 = l.x1 + dy;
            l.ly1 = l.y1 - dx;

            l.lx2 = l.x2 + dy;
            l.ly2 = l.y2 - dx;
            l.rx1 = l.x2 - dy;
            l.ry1 = l.y2 + dx;
        }

        sections.push_back (l);
        l.x1 = l.x2;
        l.y1 = l.y2;
    }

    // Out along the left-hand side, round the end, back along the right-hand side, round
    // the start. Each side joins the one before it round the point they share.
    const auto& first = sections.front();
    auto lastX1 = first.lx1, lastY1 = first.ly1, lastX2 = first.lx2, lastY2 = first.ly2;

    const auto follow = [&] (float x1, float y1, float x2, float y2, float aroundX, float aroundY)
    {
        addJoint (lastX1, lastY1, lastX2, lastY2, x1, y1, x2, y2, aroundX, aroundY);
        lastX1 = x1;
        lastY1 = y1;
        lastX2 = x2;
        lastY2 = y2;
    };

    outline.startNewSubPath (first.rx2, first.ry2);
    addRoundEnd (first.rx2, first.ry2, lastX1, lastY1);

    for (size_t i = 1; i < sections.size(); ++i)
        follow (sections[i].lx1, sections[i].ly1, sections[i].lx2, sections[i].ly2, sections[i].x1, sections[i].y1);

    const auto& last = sections.back();
    outline.lineTo (lastX2, lastY2);
    addRoundEnd (lastX2, lastY2, last.rx1, last.ry1);

    lastX1 = last.rx1;
    lastY1 = last.ry1;
    lastX2 = last.rx2;
    lastY2 = last.ry2;

    for (auto i = sections.size() - 1; i-- > 0;)
        follow (sections[i].rx1, sections[i].ry1, sections[i].rx2, sections[i].ry2, sections[i].x2, sections[i].y2);

    outline.lineTo (lastX2, lastY2);
    outline.closeSubPath();
    return outline;
}

void RoundJoinedStroke::addJoint (float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                  float midX, float midY)
{
    if ((x3 == x4 && y3 == y4) || (x1 == x2 && y1 == y2))
    {
        outline.lineTo (x2, y2);
        outline.lineTo (x3, y3);
        return;
    }

    float jx, jy;

    if (sidesCross (x1, y1, x2, y2, x3, y3, x4, y4, jx, jy))
    {
        outline.lineTo (jx, jy);
        return;
    }

    // The outer side: an arc round the joint from the end of one side to the start of the
    // next, the short way round. Angles are measured as the framework's, x by the sine.
    auto angle1 = std::atan2 (x2 - midX, y2 - midY);
    auto angle2 = std::atan2 (x3 - midX, y3 - midY);
    constexpr auto threshold = 0.1f;

    outline.lineTo (x2, y2);

    if (std::abs (angle1 - angle2) > threshold)
    {
        constexpr auto pi = juce::MathConstants<float>::pi, twoPi = juce::MathConstants<float>::twoPi;
        const auto backwards = angle2 > angle1 + pi || (angle2 < angle1 && angle2 >= angle1 - pi);

        if (backwards && angle2 > angle1)
            angle2 -= twoPi;
        else if (! backwards && angle1 > angle2)
            angle1 -= twoPi;

        // A point every arcStep radians strictly inside the arc, the framework's way (at a
        // step of 0.1 these are its points).
        if (backwards)
        {
            for (angle1 -= arcStep; angle1 > angle2; angle1 -= arcStep)
                outline.lineTo (midX + width * std::sin (angle1), midY + width * std::cos (angle1));
        }
        else
        {
            for (angle1 += arcStep; angle1 < angle2; angle1 += arcStep)
                outline.lineTo (midX + width * std::sin (angle1), midY + width * std::cos (angle1));
        }
    }

    outline.lineTo (x3, y3);
}

void RoundJoinedStroke::addRoundEnd (float x1, float y1, float x2, float y2)
{
    // The framework's rounded end: two cubic quarters out to a point width beyond the side.
    float offx1, offy1, offx2, offy2;
    auto dx = x2 - x1;
    auto dy = y2 - y1;
    const auto length = std::hypot (dx, dy);

    if (length == 0.0f)
    {
        offx1 = offx2 = x1;
        offy1 = offy2 = y1;
    }
    else
    {
        const auto offset = width / length;
        dx *= offset;
        dy *= offset;

        offx1 = x1 + dy;
        offy1 = y1 - dx;
        offx2 = x2 + dy;
        offy2 = y2 - dx;
    }

    const auto midx = (offx1 + offx2) * 0.5f;
    const auto midy = (offy1 + offy2) * 0.5f;

    outline.cubicTo (x1 + (offx1 - x1) * 0.55f, y1 + (offy1 - y1) * 0.55f,
                     offx1 + (midx - offx1) * 0.45f, offy1 + (midy - offy1) * 0.45f,
                     midx, midy);

    outline.cubicTo (midx + (offx2 - midx) * 0.55f, midy + (offy2 - midy) * 0.55f,
                     offx2 + (x2 - offx2) * 0.45f, offy2 + (y2 - offy2) * 0.45f,
                     x2, y2);
}
