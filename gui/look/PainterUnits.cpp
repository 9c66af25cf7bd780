#include "PainterUnits.h"

#include "presets/ParameterIds.h"

float piecewiseRamp (float t, float knee1, float startValue, float kneeValue1, float knee2, float kneeValue2)
{
    const float g = juce::jlimit (0.0f, 1.0f, t);

    // An empty segment (a knee at its segment's start) counts as already passed.
    if (g <= knee1)
        return startValue + (kneeValue1 - startValue) * (knee1 > 0.0f ? g / knee1 : 1.0f);

    if (g <= knee2)
        return kneeValue1 + (kneeValue2 - kneeValue1) * (g - knee1) / (knee2 - knee1);

    return kneeValue2 * (1.0f - (g - knee2) / (1.0f - knee2));
}

float uiStrokeUnit (const juce::Component& component)
{
    float width = 0.0f;

    if (auto* parent = component.getParentComponent())
        width = (float) parent->getWidth();
    else if (auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (component.getScreenBounds()))
        width = (float) display->userArea.getWidth();

    return juce::jmax (width * 0.0032f, 1.5f);
}

double grLimitProportion (double value, double rangeDb)
{
    if (value < 0.05)
        return 0.0;

    const double db = grLimitToDb (value);

    if (rangeDb < db)
        return 0.0;

    // A zero range only holds a 0 dB limit, at the top.
    return 0.035 + 0.965 * (rangeDb > 0.0 ? juce::jlimit (0.0, 1.0, 1.0 - db / rangeDb) : 1.0);
}
