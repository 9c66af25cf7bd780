#pragma once

#include "BiquadCascade.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

/** The analog variation unit of one instance's output stage, driven by the global
    randomness: a fixed random tolerance per channel (drawn at every prepare) and a slowly
    wandering drift per channel, which the band chain turns into small offsets of its
    settings; a short delay ring read at a delay modulated by two sine phasors (0.65 Hz and
    5 Hz, channel 1 turned by fixed offsets); a gentle +0.65 dB high shelf; and a small
    left/right crosstalk through a 2.8 kHz one-pole.

    This class holds the unit's state, its preparation, the idle feed, the phasor rotation
    and the per-block pass of the output stage (process); the band chain writes the targets
    directly (hence the public fields). Phasors and amounts are single precision, the tone
    filters double.

    prepare allocates the ring (preparing thread); everything else runs on the audio
    thread without allocation or locks.
*/
class AnalogVariation
{
public:
    /** A unit phasor (or its rotation per sample, or a fixed offset) as sine and cosine. */
    struct Phasor
    {
        float sine = 0.0f, cosine = 1.0f;
    };

    AnalogVariation() = default;

    /** Sizes and clears the ring (8 ms plus 8 samples, at least 64), designs the tone shelves
        at min(0.4 fs, 8 kHz), restarts the phasors at angle 0, clears amounts and drift and
        draws new tolerances. Rates below 8000 Hz count as 8000. */
    void prepare (double rate);

    /** While idle: copies a block of one channel into the ring at writePosition (wrapping at
        its length; writePosition itself is left to the caller) and runs it through that
        channel's tone filter so the filter state stays current. */
    void pushBlock (int channel, const float* samples, int count) noexcept;

    /** The unit on one block of the output stage's work channels, in place: left alone
        (mono) or left and right. Idle (all targets and amounts exactly 0, ring longer than
        2): the idle feed of both channels, the crosstalk state tracked but not applied and
        the phasors turned, the audio unchanged. Otherwise, per sample: the drift (while
        modulation is wanted), the three amounts, the phasors, each channel through the
        ring at the modulated delay with linear interpolation and through its tone shelf,
        blended by the tone amount, and in stereo the crosstalk. A crosstalk state that
        overflowed is cleared at the end. Audio thread. */
    void process (float* left, float* right, int n, bool stereo) noexcept;

    /** Turns both phasors by one sample; every 4096 calls they are renormalised to length 1. */
    void advancePhasors() noexcept;

    /** The next value in [-1, 1) of the unit's xorshift32 generator (drift targets). */
    float nextRandomValue() noexcept { return randomStep (randomState); }

    /** One xorshift32 step on state, mapped to (x & 0xFFFFFF) x 2^-23 - 1, in [-1, 1). */
    static float randomStep (uint32_t& state) noexcept;

    /** The ring's length in samples (0 before the first prepare). */
    int getRingLength() const noexcept { return ring.getNumSamples(); }

    //==============================================================================
    float sampleRate = 44100.0f;
    float modulationTarget = 0.0f, modulationDepth = 0.0f;
    float toneTarget = 0.0f, toneAmount = 0.0f;
    float crosstalkTarget = 0.0f, crosstalkAmount = 0.0f;
    float crosstalkState = 0.0f;
    float crosstalkCoefficient = 0.0f;
    float amountCoefficient = 0.0f;
    float driftCoefficient = 0.0f;
    int32_t driftHoldLength = 1;
    uint32_t randomState = 0x91E10DA5u;
    float tolerance[2] {};
    float drift[2] {};
    float driftTarget[2] {};
    int32_t driftCountdown = 0;
    juce::AudioBuffer<float> ring;
    bool ringHoldsData = false;          ///< false while the ring is known to be all zeros
    BiquadCascade toneFilters[2];
    int32_t writePosition = 0;
    Phasor slowPhasor, fastPhasor;
    Phasor slowStep, fastStep;
    Phasor slowOffset, fastOffset;
    int32_t phasorCounter = 0;

private:
    /** process once the unit is not idle: the passes over pieces of 64 samples. */
    void processPieces (float* left, float* right, int n, bool stereo) noexcept;

    /** processPieces for stereo with one-section shelves, per piece: the read positions
        (AVX2 where present), the ring with the shelves' input sums, the recursions side by
        side (shelves' feedback, blend, crosstalk and drift, the next piece's phasors), then
        the crosstalk into the outputs. */
    void processStereoPieces (float* left, float* right, int n) noexcept;

    /** The copying part of pushBlock; false (nothing copied) for an unusable channel,
        count or ring. */
    bool copyIntoRing (int channel, const float* samples, int count) noexcept;
};
