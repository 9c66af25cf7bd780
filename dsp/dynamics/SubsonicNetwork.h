#pragma once

#include <cstdint>

/** Removes DC and the lowest infrasonic content from the wet signal while keeping the audio
    band flat and nearly untouched in phase: per channel a 2.6 Hz first-order DC blocker and
    five first-order pole/zero sections (poles at 3.8, 7.9, 10.4, 13 and 26.8 Hz, zeros at
    7.3 and 21 Hz), each with unit gain at Nyquist. The response is the same for every rate
    of 8 kHz and above (lower rates are designed as 8 kHz): -3 dB at 1.35 Hz, a broad rise of
    +1 dB near 5 Hz, +0.22 dB at 20 Hz, within 0.05 dB from 30 Hz up; phase within 0.25 deg
    from 20 Hz up.

    Two channels of double-precision state; no heap memory, no latency. design on the
    preparing thread; reset and processing on the audio thread, without allocation or locks.
*/
class SubsonicNetwork
{
public:
    /** y = b0 x + b1 x[-1] + a1 y[-1] (a1 is the pole, added). */
    struct Section
    {
        double b0 = 1.0, b1 = 0.0, a1 = 0.0;
    };

    /** The last input and output of one section. */
    struct State
    {
        double x1 = 0.0, y1 = 0.0;
    };

    static constexpr int sectionCount = 6;

    SubsonicNetwork() noexcept = default;

    /** Coefficients for the rate (read as at least 8000 Hz); clears both channels. */
    void design (double sampleRate) noexcept;

    /** Clears both channels' states; the coefficients stay. */
    void reset() noexcept;

    /** Filters n samples of one channel (0 or 1) in place; a non-finite sample enters the
        network as 0. The scalar reference that every batch path reproduces bit for bit. */
    void processChannel (int channel, float* samples, int n) noexcept;

    Section sections[sectionCount];
    State states[2][sectionCount];
};

/** One channel block for processSubsonicBatch: a network, its channel and the samples. */
struct SubsonicBatchEntry
{
    SubsonicNetwork* network = nullptr;
    int32_t channel = 0;
    float* samples = nullptr;
};

/** Filters every entry's n samples in place. lanes 0: one entry after the other; 2: pairs in
    the two lanes of an SSE2 vector; 4: groups of four in an AVX2 vector where the processor
    has AVX2 (otherwise pairs), the rest in pairs and then alone. Every path gives exactly the
    results of SubsonicNetwork::processChannel. Two entries may share a network with
    different channels. Audio thread; allocates nothing. */
void processSubsonicBatch (SubsonicBatchEntry* entries, int count, int n, int lanes) noexcept;

/** The lane count (0, 2 or 4) that runs a batch of channelCount channels (read as 2..10)
    of blockSize samples (read as 16..1024) fastest at sampleRate: a wider pass wins only
    when it is more than 5 % faster than the best narrower one and matches the scalar
    result within 2e-6. Measured once per key and cached for the whole process under one
    mutex, held through the measurement. Preparing thread only: it runs a benchmark of a
    few milliseconds and allocates. */
int chooseSubsonicLanes (double sampleRate, int blockSize, int channelCount);

/** How many lane measurements chooseSubsonicLanes has run in this process (for tests and
    diagnostics). Any thread. */
int getSubsonicLaneMeasurementCount() noexcept;
