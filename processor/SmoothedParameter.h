#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

/** One parameter smoothed over blocks by the band chain: the pointer to its raw value
    (null when the parameter does not exist) and a linear ramp of floor (0.22 x rate)
    samples. Prepare points it at the raw value and snaps the ramp; the chain sets the
    target once per block and advances the ramp by the block length. Audio thread after
    prepare; nothing allocates. */
struct SmoothedParameter
{
    std::atomic<float>* value = nullptr;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> ramp;
};
