#include "gui/look/GearPath.h"

#include <gtest/gtest.h>

TEST (GearPath, HasEightTeethBetweenRootAndTipRadiusAndARoundHole)
{
    const juce::Rectangle<float> area (10.0f, 20.0f, 100.0f, 60.0f); // c = 60
    const auto gear = makeGearPath (area);
    const auto centre = area.getCentre();

    EXPECT_FALSE (gear.isUsingNonZeroWinding());

    const auto bounds = gear.getBounds();
    EXPECT_NEAR (bounds.getCentreX(), centre.x, 0.5f);
    EXPECT_NEAR (bounds.getCentreY(), centre.y, 0.5f);
    EXPECT_LE (bounds.getWidth(), 2.0f * 0.351f * 60.0f + 0.01f);

    // Along a ray: the hole (inside 0.215 c), then gear material up to the root radius;
    // beyond the tip radius nothing. A tooth sits at angle step / 2 + 0.2591814 / 2 ...
    // the middle of the first tooth's flat top is at 0.3887721 rad.
    const auto at = [&] (float angle, float radius)
    {
        return gear.contains (centre.x + radius * std::cos (angle), centre.y + radius * std::sin (angle));
    };

    for (int tooth = 0; tooth < 8; ++tooth)
    {
        const auto toothAngle = 0.3887721f + (float) tooth * juce::MathConstants<float>::pi / 4.0f;
        const auto valleyAngle = (float) tooth * juce::MathConstants<float>::pi / 4.0f + 0.05f;
        EXPECT_FALSE (at (toothAngle, 0.20f * 60.0f)) << "hole, tooth " << tooth;
        EXPECT_TRUE (at (toothAngle, 0.24f * 60.0f)) << "ring, tooth " << tooth;
        EXPECT_TRUE (at (toothAngle, 0.34f * 60.0f)) << "tooth " << tooth;
        EXPECT_FALSE (at (toothAngle, 0.36f * 60.0f)) << "beyond the tip, tooth " << tooth;
        EXPECT_FALSE (at (valleyAngle, 0.30f * 60.0f)) << "valley " << tooth;
    }
}
