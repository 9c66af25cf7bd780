#include "AnalogVariation.h"

#include <algorithm>
#include <cmath>

namespace
{
    void rotate (AnalogVariation::Phasor& p, const AnalogVariation::Phasor& step) noexcept
    {
        const auto s = p.sine * step.cosine + p.cosine * step.sine;
        const auto c = p.cosine * step.cosine - p.sine * step.sine;
        p.sine = s;
        p.cosine = c;
    }

    void normalise (AnalogVariation::Phasor& p) noexcept
    {
        const auto length = std::sqrt (p.sine * p.sine + p.cosine * p.cosine);
        p.sine /= length;
        p.cosine /= length;
    }

    /** A randomly seeded generator per thread, for the tolerance seeds. */
    juce::Random& threadRandom()
    {
        thread_local juce::Random random;
        return random;
    }
}

float AnalogVariation::randomStep (uint32_t& x) noexcept
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return (float) (x & 0xFFFFFFu) * (1.0f / 8388608.0f) - 1.0f;
}

void AnalogVariation::prepare (double rate)
{
    sampleRate = (float) std::max (rate, 8000.0);

    const auto length = std::max (juce::roundToInt (0.008 * sampleRate) + 8, 64);
    ring.setSize (2, length);
    ring.clear();
    ringHoldsData = false;
    writePosition = 0;

    const auto shelfFrequency = std::min (0.4 * sampleRate, 8000.0);

    for (auto& filter : toneFilters)
    {
        filter.prepare (sampleRate, 2);
        filter.design (BiquadType::HighShelf, shelfFrequency, 0.7071, 0.65);
    }

    const auto slowAngle = 4.0840702f / sampleRate;
    const auto fastAngle = 31.415926f / sampleRate;
    slowStep = { std::sin (slowAngle), std::cos (slowAngle) };
    fastStep = { std::sin (fastAngle), std::cos (fastAngle) };

    slowOffset = { 0.31456655f, 0.94923544f };   // 0.32 rad
    fastOffset = { 0.61311686f, 0.78999221f };   // 0.66 rad
    phasorCounter = 0;
    slowPhasor = fastPhasor = Phasor {};

    modulationTarget = modulationDepth = 0.0f;
    toneTarget = toneAmount = 0.0f;
    crosstalkTarget = crosstalkAmount = 0.0f;
    crosstalkState = 0.0f;

    crosstalkCoefficient = 1.0f - std::exp (-17592.918f / sampleRate);
    amountCoefficient = 1.0f - std::exp (-33.333336f / sampleRate);
    driftCoefficient = 1.0f - std::exp (-7.692308f / sampleRate);
    driftHoldLength = std::max (juce::roundToInt (0.22 * sampleRate), 1);
    driftCountdown = 0;
    drift[0] = drift[1] = driftTarget[0] = driftTarget[1] = 0.0f;

    auto seed = (uint32_t) threadRandom().nextInt();

    if (seed == 0)
        seed = 0x91E10DA5u;

    tolerance[0] = randomStep (seed);
    tolerance[1] = randomStep (seed);
    randomState = seed;
}

void AnalogVariation::pushBlock (int channel, const float* samples, int count) noexcept
{
    const auto length = ring.getNumSamples();

    if (length <= 0 || channel < 0 || channel >= ring.getNumChannels() || count <= 0)
        return;

    ringHoldsData = true;
    auto* destination = ring.getWritePointer (channel);
    auto position = writePosition % length;

    for (int done = 0; done < count;)
    {
        const auto piece = std::min (count - done, length - position);
        std::copy (samples + done, samples + done + piece, destination + position);
        done += piece;
        position = (position + piece) % length;
    }

    auto& filter = toneFilters[channel];

    for (int i = 0; i < count; ++i)
        filter.processSample (samples[i]);
}

void AnalogVariation::advancePhasors() noexcept
{
    phasorCounter = (int32_t) ((uint32_t) phasorCounter + 1u);
    rotate (slowPhasor, slowStep);
    rotate (fastPhasor, fastStep);

    if ((phasorCounter & 0xFFF) == 0)
    {
        normalise (slowPhasor);
        normalise (fastPhasor);
    }
}
