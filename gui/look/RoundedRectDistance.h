#pragma once

#include <algorithm>
#include <cmath>

/** Signed distance from (px, py) to the rounded rectangle (0, 0, width, height) with corner
    radius r (0 <= r <= half the smaller side): negative inside, positive outside. */
inline double roundedRectSignedDistance (double px, double py, double width, double height, double r) noexcept
{
    const double halfWidth = 0.5 * width, halfHeight = 0.5 * height;
    const double qx = std::abs (px - halfWidth) - (halfWidth - r);
    const double qy = std::abs (py - halfHeight) - (halfHeight - r);
    const double outside = std::hypot (std::max (qx, 0.0), std::max (qy, 0.0));
    return outside + std::min (std::max (qx, qy), 0.0) - r;
}
