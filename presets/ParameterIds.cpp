/*
 * Builds the parameter ids of each band and converts the gain-reduction limit between parameter
 * value, dB and stored form. The id functions take 0-based bands and write 1-based numbers, so
 * band 1 with "ratio" gives "mb2_ratio".
 */
#include "ParameterIds.h"

#include <cmath>

bool isPerBandParameterId (const juce::String& id)
{
    for (auto* candidate : perBandParameterIds)
        if (id == candidate)
            return true;

    return false;
}

juce::String bandParameterId (int band, const juce::String& id)
{
    if (band != 0 && isPerBandParameterId (id))
        return "mb" + juce::String (band + 1) + "_" + id;

    return id;
}

juce::String bandRangeParameterId (int band, bool high)
{
    if (band == 0)
        return high ? "compBandHigh" : "compBandLow";

    return "mbRange" + juce::String (band + 1) + (high ? "High" : "Low");
}

juce::String detectorRangeParameterId (int band, bool high)
{
    return "mbDetector" + juce::String (band + 1) + (high ? "High" : "Low");
}

juce::String detectorOverrideParameterId (int band)
{
    return "mbDetector" + juce::String (band + 1) + "Override";
}

juce::String bandEnabledParameterId (int band)
{
    return "mbEnabled" + juce::String (band + 1);
}

bool isGrLimitParameterId (const juce::String& id)
{
    return id == "grLimit" || id.endsWith ("_grLimit");
}

//==============================================================================
namespace
{
    /** round (x * 10) * 0.1 with halves away from zero. */
    double onTenthGrid (double x)
    {
        return std::round (x * 10.0) * 0.1;
    }
}

double grLimitToDb (double value)
{
    const auto a = 48.1 - value;

    // Values under 0.1 would exceed 48 dB, so 0, which means no limit, also reads as 48.
    if (a > 48.0)
        return onTenthGrid (48.0);

    if (value > 48.1)
        return onTenthGrid (0.0);

    return onTenthGrid (a);
}

double dbToGrLimit (double db)
{
    // Stays 0 for negative or NaN input, which therefore gives 48.1.
    double clamped = 0.0;

    if (db > 48.0)
        clamped = 48.0;
    else if (db >= 0.0 && db <= 48.0)
        clamped = db;

    return onTenthGrid (48.1 - clamped);
}

double grLimitToStored (double value)
{
    // The negated test sends NaN to "no limit" as well.
    if (! (value >= 0.05))
        return 0.0;

    const auto db = grLimitToDb (value);
    // The value 28.1 is a 20 dB limit and stores as 4; 24.1 is 24 dB and stores as -0.1, because
    // 24 - 24 would collide with "no limit".
    return db >= 24.0 ? onTenthGrid (23.9 - db) : onTenthGrid (24.0 - db);
}

double grLimitFromStored (double stored)
{
    if (stored == 0.0 || std::isnan (stored))
        return 0.0;

    // Inverts 24 - limit: 48.1 - (24 - s) is s + 24.1, so 4 returns to 28.1. The negative branch
    // adds 24.2 instead, so -0.1 returns to 24.1.
    if (stored > 0.0)
        return std::round (stored * 10.0 + 241.0) * 0.1;

    return std::round (stored * 10.0 + 242.0) * 0.1;
}
