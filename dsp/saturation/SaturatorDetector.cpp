#include "SaturatorDetector.h"

#include "SaturatorNumerics.h"

#include <algorithm>
#include <cmath>

using namespace saturator;

void SaturatorDetector::configure (float fs) noexcept
{
    decimation = std::max (1, (int) std::round (fs * (1.0f / 48000.0f)));
    invDecimation = 1.0 / (double) decimation;
    controlRate = std::max ((double) fs / (double) decimation, 8000.0);
    inputCoef = 1.0 - std::exp (-666.6666666666666 / controlRate);
    softCoef = 1.0 - std::exp (-1111.111111111111 / controlRate);
    energyCoef = 1.0 - std::exp (-35.71428571428571 / controlRate);
    levelAttackCoef = 1.0 - std::exp (-9.09090909090909 / controlRate);
    levelReleaseCoef = 1.0 - std::exp (-3.125 / controlRate);
    clearState();
}

void SaturatorDetector::clearState() noexcept
{
    lowpass = soft = energy = deviation = level = 0.0;
    count = 0;
    sumInput = sumSquare = 0.0;
    amount = amountStep = 0.0;
    boost = boostStep = 0.0;
}

void SaturatorDetector::update (double m, double q) noexcept
{
    lowpass += (m - lowpass) * inputCoef;
    const auto y = lowpass / (std::abs (lowpass) + 1.0);
    soft += (y - soft) * softCoef;
    energy += (soft * soft - energy) * energyCoef;
    deviation += ((y - soft) * (y - soft) - deviation) * energyCoef;
    level += (q - level) * (q > level ? levelAttackCoef : levelReleaseCoef);
}

SaturatorDetector::Output SaturatorDetector::process (double x) noexcept
{
    const auto v = limit (isFinite (x) ? x : 0.0, -8.0, 8.0);
    const auto q = std::min (v * v, 1.0);

    if (decimation <= 1)
    {
        update (v, q);
        return { limit (3.2 * energy + 1.2 * deviation, 0.0, 1.0), 1.0 + 0.07 * limit (2.5 * level, 0.0, 1.0) };
    }

    amount += amountStep;
    boost += boostStep;
    sumInput += v;
    sumSquare += q;

    if (++count >= decimation)
    {
        count = 0;
        update (sumInput * invDecimation, sumSquare * invDecimation);
        sumInput = sumSquare = 0.0;
        amountStep = (limit (3.2 * energy + 1.2 * deviation, 0.0, 1.0) - amount) * invDecimation;
        boostStep = (limit (2.5 * level, 0.0, 1.0) - boost) * invDecimation;
    }

    return { limit (amount, 0.0, 1.0), 1.0 + 0.07 * limit (boost, 0.0, 1.0) };
}
