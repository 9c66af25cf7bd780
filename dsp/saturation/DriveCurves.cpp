/*
 * Evaluates the clamped drive polynomials; driveCurve scales baseDriveCurve, and
 * driveCompensationCurve uses it as a fixed reference.
 */
#include "DriveCurves.h"

#include "SaturatorNumerics.h"

#include <algorithm>

using saturator::limit;

double baseDriveCurve (double x) noexcept
{
    const auto a = limit (x, 0.0, 1.0);
    const auto b = limit (4.0 * (a - 0.75), 0.0, 1.0);
    return 0.675 * a * a * (1.0 + 0.16 * a * a) * (1.0 - (0.24 - 0.16 * b) * b * b);
}

double driveCurve (double x) noexcept
{
    // The factor is 1 / 0.17, so b runs from 0 at 0.75 to 1 at 0.92.
    const auto b = limit ((x - 0.75) * 5.88235294117647, 0.0, 1.0);
    return std::min (1.0, baseDriveCurve (x) * (1.0 + (0.6 - 0.4 * b) * b * b));
}

double driveCompensationCurve (double x) noexcept
{
    const auto d = limit (x, 0.0, 1.0);
    const auto r = limit (d / baseDriveCurve (0.92), 0.0, 1.0);
    return (1.104 - 0.30912 * r) * d;
}
