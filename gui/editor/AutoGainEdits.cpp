/*
 * Applies AutoGain changes from the editor to several bands as one edit. Both functions find each
 * band's "gain" and "auto" parameters by ID, write them through writeAsGesture and hold a
 * BandEditScope around the writes. The toggle writes as it goes, while the capture first collects
 * and checks every target and only then writes, so a band that fails the checks leaves all bands
 * untouched.
 */
#include "AutoGainEdits.h"

#include "BandEditScope.h"
#include "BandSelection.h"
#include "ParameterGesture.h"
#include "presets/ParameterIds.h"
#include "processor/NewProjectAudioProcessor.h"

#include <cmath>
#include <vector>

// The selected band is written even when its bit in bandMask is clear.
void setAutoGainOfBands (NewProjectAudioProcessor& processor, int selectedBand, unsigned int bandMask, bool on)
{
    auto& state = processor.parameters;
    const auto count = processor.getBandCount();
    const BandEditScope edit (processor.bandEditSequence);

    const auto onValue = on ? 1.0f : 0.0f;

    if (auto* autoParameter = state.getParameter (bandParameterId (selectedBand, "auto")))
    {
        if (on)
            if (auto* gain = state.getParameter (bandParameterId (selectedBand, "gain")))
            {
                const auto zero = normalisedPlainValue (*gain, 0.0f);

                // The tolerance is on the normalised 0..1 scale and avoids a gesture for a gain
                // that already sits at 0 dB apart from rounding.
                if (std::abs (gain->getValue() - zero) > 1.0e-4f)
                    writeAsGesture (*gain, zero);
            }

        if (autoParameter->getValue() != onValue)
            writeAsGesture (*autoParameter, onValue);
    }

    for (int b = 0; b < count; ++b)
    {
        // The selected band was handled above. With band 1 selected, mask 0b1011 and four bands,
        // this loop writes bands 0 and 3.
        if (b == selectedBand || (bandMask & (1u << b)) == 0)
            continue;

        if (on)
            if (auto* gain = state.getParameter (bandParameterId (b, "gain")))
                writeAsGesture (*gain, normalisedPlainValue (*gain, 0.0f));

        if (auto* autoParameter = state.getParameter (bandParameterId (b, "auto")))
            writeAsGesture (*autoParameter, onValue);
    }
}

bool captureAutoGainOfBands (NewProjectAudioProcessor& processor, unsigned int bandMask)
{
    // An odd count means a band-layout edit is open.
    if ((processor.bandLayoutSequence.load() & 1) != 0)
        return false;

    const auto bands = bandMask & bandsBelow (processor.getBandCount());

    if (bands == 0)
        return false;

    struct Capture
    {
        juce::RangedAudioParameter* gain;
        juce::RangedAudioParameter* autoGain;
        bool autoOn;
        float target;
    };

    std::vector<Capture> captures;
    auto& state = processor.parameters;

    for (int b = 0; b < 5; ++b)
    {
        if ((bands & (1u << b)) == 0)
            continue;

        auto* gain = state.getParameter (bandParameterId (b, "gain"));
        auto* autoGain = state.getParameter (bandParameterId (b, "auto"));

        if (gain == nullptr || autoGain == nullptr)
            return false;

        const auto autoOn = autoGain->getValue() > 0.5f;
        const auto correction = autoOn ? processor.bandAutoGainAppliedDb[(size_t) b].load (std::memory_order_relaxed)
                                       : processor.bandAutoGainSuggestedDb[(size_t) b].load (std::memory_order_relaxed);
        const auto gainDb = gain->convertFrom0to1 (gain->getValue());

        if (! std::isfinite (correction) || ! std::isfinite (gainDb))
            return false;

        // With "auto" on, a gain of 2 dB and an applied -3 dB give -1 dB; with it off, a suggested
        // -3 dB replaces the 2 dB.
        captures.push_back ({ gain, autoGain, autoOn, normalisedPlainValue (*gain, autoOn ? gainDb + correction : correction) });
    }

    // Opened only after all checks, so a refused capture does not move the sequence.
    const BandEditScope edit (processor.bandEditSequence);

    for (const auto& c : captures)
    {
        if (std::abs (c.gain->getValue() - c.target) > 1.0e-4f)
            writeAsGesture (*c.gain, c.target);

        if (c.autoOn)
            writeAsGesture (*c.autoGain, 0.0f);
    }

    return true;
}
