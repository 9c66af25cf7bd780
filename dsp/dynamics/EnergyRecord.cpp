/*
 * Does the arithmetic behind gain matching: records are summed and averaged field by field, then
 * turned into a decibel gain. matchingGainDb solves for the wet gain that restores the input
 * energy, limitMatchingGainDb restrains a gain by the share of energy replaced, and slewToward
 * moves a value at a bounded rate. The functions keep no state beyond their arguments and records.
 */
#include "EnergyRecord.h"

#include <algorithm>
#include <cmath>
#include <limits>

bool EnergyRecord::isValid() const noexcept
{
    return input > 4.0e-7 && wet > std::max (1.0e-8 * input, 1.0e-15);
}

EnergyRecord EnergyRecord::scaled (double factor) const noexcept
{
    return { input * factor, dry * factor, wet * factor, cross * factor, replaced * factor };
}

void EnergyRecord::moveToward (const EnergyRecord& other, double amount) noexcept
{
    input += (other.input - input) * amount;
    dry += (other.dry - dry) * amount;
    wet += (other.wet - wet) * amount;
    cross += (other.cross - cross) * amount;
    replaced += (other.replaced - replaced) * amount;
}

void EnergyRecord::add (const EnergyRecord& other) noexcept
{
    input += other.input;
    dry += other.dry;
    wet += other.wet;
    cross += other.cross;
    replaced += other.replaced;
}

void EnergyRecord::subtract (const EnergyRecord& other) noexcept
{
    input -= other.input;
    dry -= other.dry;
    wet -= other.wet;
    cross -= other.cross;
    replaced -= other.replaced;
}

void EnergyRecord::accumulateAverage (EnergyRecord& average, double& time, const EnergyRecord& block, double dt) noexcept
{
    if (! (block.input > 4.0e-7 && std::isfinite (block.input)))
        return;

    // At time 0 the weight is 1, so the first block replaces the average; with equal blocks the
    // second weighs 1/2 and the third 1/3.
    const auto weight = std::clamp (time >= 60.0 ? dt / 60.0 : dt / (time + dt), 0.0, 1.0);
    average.moveToward (block, weight);
    time = std::min (time + dt, 60.0);
}

float matchingGainDb (const EnergyRecord& r, float fallback) noexcept
{
    if (r.input <= 4.0e-7 || r.wet <= std::max (1.0e-8 * r.input, 1.0e-15)
        || ! std::isfinite (r.input) || ! std::isfinite (r.dry) || ! std::isfinite (r.wet) || ! std::isfinite (r.cross))
        return fallback;

    // By Cauchy-Schwarz a true cross term cannot exceed this bound, so rounding beyond it is cut
    // off.
    const auto bound = std::sqrt (std::max (r.dry * r.wet, 0.0));
    const auto c = std::clamp (r.cross, -bound, bound);
    const auto b = r.input - r.dry;
    const auto d = c * c + b * r.wet;
    auto g = std::numeric_limits<double>::quiet_NaN();

    if (d >= 0.0)
    {
        const auto s = std::sqrt (d);
        auto plus = (-c + s) / r.wet;
        auto minus = (-c - s) / r.wet;

        // Each sign of c takes the form that adds terms of equal sign. With input 1, dry 0.25, wet
        // 1 and cross 0, b and d are 0.75 and g is 0.866, about -1.25 dB.
        if (c >= 0.0 && c + s > 1.0e-30)
            plus = b / (c + s);

        if (c < 0.0 && s - c > 1.0e-30)
            minus = b / (c - s);

        if (minus > 0.0)
        {
            if (plus > 0.0)
                g = std::min (plus, minus);
        }
        else
        {
            g = plus;
        }
    }
    else
    {
        // No gain reaches the input energy here, so g is the vertex of the parabola, where the
        // output energy is lowest.
        g = -c / r.wet;
    }

    if (g > 0.0 && std::isfinite (g))
        return (float) std::clamp (20.0 * std::log10 (g), -70.0, 70.0);

    return b > 0.0 ? fallback : -70.0f;
}

float limitMatchingGainDb (float x, const EnergyRecord& r) noexcept
{
    // A replaced share of 0.0105 gives e = 0.5 and S = 0.5. A negative x passes the caps below and
    // is only scaled by S.
    const auto e = std::clamp ((r.replaced / std::max (r.input, 1.0e-15) - 0.001) * 52.63158, 0.0, 1.0);
    const auto S = e * e * (3.0 - 2.0 * e);
    const auto h = 10.0 * std::log10 (std::max (r.replaced / std::max (r.wet, 1.0e-15), 1.0e-12)) + 1.5;
    const auto result = S * std::min (std::max (std::min (h, 70.0 * S), 0.0), (double) x);
    return (float) std::clamp (result, -70.0, 70.0);
}

float slewToward (float current, float target, float dt, float tau, float ratePerSecond) noexcept
{
    const auto step = (target - current) * (1.0f - std::exp (-dt / tau));
    // With current 0, target 10, dt 0.01, tau 0.1 and a rate of 6, the step of about 0.95 is cut
    // to 0.06.
    const auto limit = ratePerSecond * dt;
    return current + std::clamp (step, -limit, limit);
}
