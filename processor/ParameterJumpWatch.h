#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

/** A parameter the band chain reads without a lookup: the parameter object and its raw
    value, either null when the layout lacks the id. */
struct CachedParameterValue
{
    juce::RangedAudioParameter* parameter = nullptr;
    std::atomic<float>* value = nullptr;
};

/** The ids the band chain watches, in slot order: 14 compressor settings, then for each
    sidechain-EQ band 1 .. 10 its en, type, freq, q, gain, order, spread and parity. */
juce::String watchedParameterId (int slot);

/** Watches the band's settings for changes that AutoGain must know about.

    Per block every watched parameter's normalised value is compared with the value last
    accepted as its reference. Changes of at least 0.0015 are gathered: they trigger at
    most once per 80 ms, unless the editor signals a reset or a value jumps by 0.2 or more,
    which trigger at once. A trigger reports the largest normalised change and the
    threshold change in dB, and moves the references of the changed parameters.

    Audio thread (reset from prepare and release); no allocation, no locks.
*/
class ParameterJumpWatch
{
public:
    static constexpr int slotCount = 94;

    /** What one block of the watch found. */
    struct Result
    {
        bool triggered = false;          ///< AutoGain should hear of a change
        float change = 0.0f;             ///< the largest normalised change, 0 .. 1
        float thresholdChangeDb = 0.0f;  ///< threshold change in dB
        bool bigJump = false;            ///< a value moved by 0.2 or more
    };

    /** Forgets the references, the cached values and the hold: the next block only
        takes references. */
    void reset() noexcept;

    /** One block of n samples at the given rate; editorReset when the editor's reset
        counter moved since the last block. */
    Result update (const std::array<CachedParameterValue, slotCount>& slots, bool editorReset, int n, double sampleRate) noexcept;

    bool initialised = false;
    int holdSamplesLeft = 0;

private:
    std::array<float, slotCount> lastRaw {};
    std::array<float, slotCount> normalised {};
    std::array<float, slotCount> reference {};
    std::array<bool, slotCount> valid {};
};
