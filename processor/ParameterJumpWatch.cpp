/*
 * Turns a block's parameter values into one decision: has anything moved far enough from its
 * reference to report? The first update after a reset stores references and triggers with zero
 * change. Later updates measure every usable slot, then trigger or leave the references alone, so
 * a change made during the hold stays pending and slow drift adds up. The slot order here must
 * match the order in which the caller fills its array.
 */
#include "ParameterJumpWatch.h"

#include <cmath>

namespace
{
    constexpr const char* compressorIds[14] {
        "threshold", "ratio", "attack", "release", "knee", "grLimit", "scDetectorMode",
        "scMix", "saturation", "drywet", "ahead", "msMode", "link", "compressorHarmonics"
    };

    constexpr const char* bandSuffixes[8] { "_en", "_type", "_freq", "_q", "_gain", "_order", "_spread", "_parity" };

    constexpr float changeStep = 0.0015f;
    constexpr float jumpStep = 0.2f;
}

juce::String watchedParameterId (int slot)
{
    if (slot < 14)
        return compressorIds[slot];

    // Slot 14 gives k = 0 and scEq1_en; slot 93 gives k = 79 and scEq10_parity.
    const auto k = slot - 14;
    return "scEq" + juce::String (k / 8 + 1) + bandSuffixes[k % 8];
}

void ParameterJumpWatch::reset() noexcept
{
    initialised = false;
    holdSamplesLeft = 0;
    valid.fill (false);
}

ParameterJumpWatch::Result ParameterJumpWatch::update (const std::array<CachedParameterValue, slotCount>& slots,
                                                       bool editorReset, int n, double sampleRate) noexcept
{
    if (holdSamplesLeft > 0)
        holdSamplesLeft = std::max (holdSamplesLeft - n, 0);

    Result result;
    auto changeMarked = false;
    auto largest = 0.0f;
    auto thresholdChange = 0.0f;

    for (size_t i = 0; i < (size_t) slotCount; ++i)
    {
        auto* parameter = slots[i].parameter;

        if (parameter == nullptr)
            continue;

        float u;

        if (auto* value = slots[i].value)
        {
            const auto raw = value->load (std::memory_order_relaxed);

            // Converts only when the raw value differs; valid forces the first conversion, as a
            // raw 0 would otherwise match the zeroed lastRaw.
            if (! valid[i] || raw != lastRaw[i])
            {
                const auto& range = parameter->getNormalisableRange();
                lastRaw[i] = raw;
                normalised[i] = range.convertTo0to1 (range.snapToLegalValue (raw));
                valid[i] = true;
            }

            u = normalised[i];
        }
        else
        {
            u = parameter->getValue();
        }

        // A NaN stored as reference would fail every later comparison and silence the slot.
        if (! std::isfinite (u))
            continue;

        if (! initialised)
        {
            reference[i] = u;
            continue;
        }

        const auto d = std::abs (u - reference[i]);
        largest = std::max (largest, d);
        changeMarked = changeMarked || d >= changeStep;
        result.bigJump = result.bigJump || d >= jumpStep;

        // Slot 0 is the threshold, so reordering compressorIds would break this.
        if (i == 0 && d > 0.0f)
        {
            const auto& range = parameter->getNormalisableRange();
            const auto toDb = [&range] (float v) { return range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, v))); };
            thresholdChange = std::abs (toDb (u) - toDb (reference[i]));
        }
    }

    if (! initialised)
    {
        initialised = true;
        result.triggered = true;
        result.bigJump = false;
        return result;
    }

    // An editor reset only bypasses the hold; without a marked change nothing triggers.
    if (changeMarked && (editorReset || holdSamplesLeft == 0 || result.bigJump))
    {
        for (size_t i = 0; i < (size_t) slotCount; ++i)
        {
            if (slots[i].parameter == nullptr)
                continue;

            const auto u = slots[i].value != nullptr ? normalised[i] : slots[i].parameter->getValue();

            // Smaller moves keep their old reference and can still build up to a trigger.
            if (std::isfinite (u) && std::abs (u - reference[i]) >= changeStep)
                reference[i] = u;
        }

        // At 48 kHz this is 3840 samples, so with 512-sample blocks the eighth following block is
        // the first free one.
        holdSamplesLeft = std::max (juce::roundToInt (0.08 * sampleRate), 1);
        result.triggered = true;
        result.change = largest;
        result.thresholdChangeDb = thresholdChange;
        return result;
    }

    result.bigJump = false;
    return result;
}
