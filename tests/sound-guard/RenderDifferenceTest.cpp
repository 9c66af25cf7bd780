// The guard's measure: the energy of the difference relative to the reference's, at the
// -110 dB boundary, and every render that cannot agree.

#include "RenderDifference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
    // The channel number shifts the phase by one radian, so the channels differ, and tone (1)
    // equals the first channel of tone().
    juce::AudioBuffer<float> tone (int channels = 2, int frames = 4800)
    {
        juce::AudioBuffer<float> buffer (channels, frames);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
                buffer.setSample (c, i, 0.5f * (float) std::sin (0.05 * i + c));

        return buffer;
    }

    // An amplitude factor d gives an energy ratio of 20 log10 (d): 2e-6 gives -113.98 dB and 5e-6
    // gives -106.02 dB, one on each side of the boundary. The tolerance of 0.5 dB keeps both well
    // away from -110.
    TEST (RenderDifferenceTest, MeasuresTheDifferenceAgainstTheReferenceEnergy)
    {
        const auto reference = tone();

        // A scaled copy: the difference is (scale - 1) times the reference.
        const struct { double scale; double expectedDb; bool agrees; } cases[] {
            { 1.0 + 1.0e-6, -120.0, true }, { 1.0 + 2.0e-6, -114.0, true }, { 1.0 + 5.0e-6, -106.0, false }, { 1.1, -20.0, false },
        };

        for (const auto& c : cases)
        {
            auto render = reference;

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < render.getNumSamples(); ++i)
                    render.setSample (ch, i, (float) (c.scale * reference.getSample (ch, i)));

            const auto difference = RenderDifference::between (render, reference);
            EXPECT_NEAR (difference.energyRatioDb, c.expectedDb, 0.5) << c.scale;
            EXPECT_EQ (difference.agrees(), c.agrees) << c.scale;
        }

        // No difference at all has zero energy, whose logarithm is minus infinity. It is compared
        // with EXPECT_EQ because the distance between two infinities is NaN, which EXPECT_NEAR
        // would reject.
        const auto same = RenderDifference::between (reference, reference);
        EXPECT_TRUE (same.agrees());
        EXPECT_EQ (same.energyRatioDb, -std::numeric_limits<double>::infinity());
    }

    // One sample of the second channel is off by 0.001, and 20 log10 (0.001) is -60: the peak is
    // relative to full scale, not to the tone's level of 0.5.
    TEST (RenderDifferenceTest, ReportsThePeakDifferenceInDbfs)
    {
        const auto reference = tone();
        auto render = reference;
        render.setSample (1, 100, render.getSample (1, 100) + 0.001f);

        EXPECT_NEAR (RenderDifference::between (render, reference).peakDbfs, -60.0, 0.01);
    }

    // One NaN among 9600 samples, a missing channel or a single missing frame is enough to
    // disagree. A silent reference has no energy to divide by, so a sounding render must disagree
    // with it, while silence against silence must still agree.
    TEST (RenderDifferenceTest, NeverAgreesWhenTheRenderCannotBeCompared)
    {
        const auto reference = tone();
        auto withNaN = reference;
        withNaN.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
        juce::AudioBuffer<float> silence (2, 4800);
        silence.clear();

        EXPECT_FALSE (RenderDifference::between (withNaN, reference).agrees());
        EXPECT_FALSE (RenderDifference::between (tone (1), reference).agrees());
        EXPECT_FALSE (RenderDifference::between (tone (2, 4799), reference).agrees());
        EXPECT_FALSE (RenderDifference::between (reference, silence).agrees());
        EXPECT_TRUE (RenderDifference::between (silence, silence).agrees());
    }
}
