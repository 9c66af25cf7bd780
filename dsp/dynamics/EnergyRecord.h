#pragma once

/** Energies that AutoGain compares, summed over left and right (or, as means, divided by
    twice the sample count): the band input, the dry part of the output, the wet part, the
    dry x wet cross term and the energy of input - dry part, which the wet path has to
    replace. A plain record. */
struct EnergyRecord
{
    double input = 0.0;
    double dry = 0.0;
    double wet = 0.0;
    double cross = 0.0;
    double replaced = 0.0;

    /** Enough input (above 4e-7) and a wet part above 1e-8 of it (and above 1e-15). */
    bool isValid() const noexcept;

    /** Every field times factor. */
    EnergyRecord scaled (double factor) const noexcept;

    /** Every field moved by the fraction amount (0..1) toward other's. */
    void moveToward (const EnergyRecord& other, double amount) noexcept;

    void add (const EnergyRecord& other) noexcept;
    void subtract (const EnergyRecord& other) noexcept;

    /** Folds a block mean into a long-term average: a plain mean of everything so far that
        becomes a 60 s exponential average (weight dt / (time + dt), from 60 s on dt / 60);
        time (s) grows by dt up to 60. Blocks without input (input <= 4e-7) or with a
        non-finite input are skipped. */
    static void accumulateAverage (EnergyRecord& average, double& time, const EnergyRecord& block, double dt) noexcept;
};

/** The gain in dB (-70..70) that makes dry + g wet as energetic as the input, that is the
    positive root of wet g^2 + 2 cross g - (input - dry) = 0 (the smaller one when both
    are positive), solved without cancellation. An invalid or non-finite record gives
    fallback; no positive solution gives fallback when the dry part is quieter than the
    input, else -70. */
float matchingGainDb (const EnergyRecord& record, float fallback) noexcept;

/** Limits a matching gain by what the record says is replaced: the share of the input that
    the wet path replaces fades the gain in between 0.1 % and 2 %, and a boost is capped at
    the gain that would restore the replaced energy plus 1.5 dB. dB in, dB out (-70..70). */
float limitMatchingGainDb (float gainDb, const EnergyRecord& record) noexcept;

/** current moved toward target by a one-pole step of time constant tau (s) over dt (s),
    limited to ratePerSecond x dt. */
float slewToward (float current, float target, float dt, float tau, float ratePerSecond) noexcept;

/** Smoothstep S(x) = x^2 (3 - 2x) with x limited to 0..1. */
inline float smoothStep (float x) noexcept
{
    x = x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
    return x * x * (3.0f - 2.0f * x);
}
