#pragma once

#include <cstdint>

/** The causal IIR band splitter of the multiband engine: per sample it splits four signals
    at once (audio left, audio right, detector left, detector right) at up to ten ascending
    edge frequencies into edge count + 1 regions, without latency.

    Each crossover point j is a fourth-order Linkwitz-Riley low-pass (two cascaded
    Butterworth state-variable sections, the topology-preserving transform of
    A. Simper, "Linear Trapezoidal Integrated SVF", 2013, damping k = sqrt 2). A region is the
    difference of two neighbouring cumulative low-passes, and every low-pass output passes
    the second-order all-passes of all higher points so that the regions stay in phase:

        region 0 = LP_0 (x), then the all-passes of points 1..n-1
        region j = cumulative low-pass j - cumulative low-pass j-1
        region n = AP_{n-1} ... AP_0 (x) - cumulative low-pass n-1

    The regions of one signal therefore always add up to the input passed through the
    all-passes of every edge: a flat magnitude response. An edge above 0.45 x rate is
    designed at 0.45 x rate, one below 20 Hz (or not a number) at 20 Hz.

    Only the coefficients of an edge whose value changed since the previous sample are
    recomputed (one tangent each); the states are kept, so gliding edges never clear the
    filters. A non-finite input sample enters as 0, so one bad sample cannot poison the
    states.

    The four signals are the lanes of the section steps: two 128-bit vectors (SSE2), or one
    256-bit vector where getCpuFeatures() offers AVX2 at construction or prepare; both
    perform the same operations in the same order and give the same bits.

    A plain value without heap storage (about 8 kB of double-precision state). prepare on
    the preparing thread; split and reset on the audio thread; nothing allocates or locks.
    Latency: none.
*/
class MinimumPhaseCrossover
{
public:
    static constexpr int maxEdges = 10;
    static constexpr int signalCount = 4;

    /** One region of a channel pair. */
    struct Pair
    {
        float left = 0.0f;
        float right = 0.0f;
    };

    /** Coefficients of one crossover point; frequency is the edge value (Hz) they were made
        for, -1 before the first computation. */
    struct CrossoverSection
    {
        double c1 = 1.0, c2 = 0.0, c3 = 0.0;
        float frequency = -1.0f;
    };

    /** The two integrator states of one section for each of the four signals. */
    struct StatePair4
    {
        double s1[signalCount] {};
        double s2[signalCount] {};
    };

    MinimumPhaseCrossover() noexcept;

    /** Sets the rate the coefficients are computed for to max (sampleRate, 8000) Hz (a
        non-finite rate counts as 8000) and resets. Preparing thread. */
    void prepare (double sampleRate) noexcept;

    /** Makes every section a pass-through record that the next split recomputes and clears
        every state; the rate is kept. Audio or preparing thread. */
    void reset() noexcept;

    /** Splits one sample of the audio pair and of the detector pair at edges[0..edgeCount)
        (Hz, ascending; edgeCount is limited to 0..10) and writes edgeCount + 1 regions into
        each output array, index 0 = the lowest. With no edges region 0 is the input itself.
        Audio thread, once per sample. */
    void split (float audioLeft, float audioRight, float detectorLeft, float detectorRight,
                const float* edges, int edgeCount, Pair* audioOut, Pair* detectorOut) noexcept;

    /** numSamples calls of split with the same edges, in one pass. input holds four floats
        per sample (audio left, audio right, detector left, detector right); region r of
        sample i is written as the same four floats at regions[r * regionStride + 4 * i]
        (regionStride at least 4 x numSamples). Gives split's values bit for bit. Audio
        thread. */
    void splitBlock (const float* input, int numSamples, const float* edges, int edgeCount, float* regions,
                     int regionStride) noexcept;

    /** The coefficients of a Butterworth state-variable section at frequencyHz for the rate,
        with the edge limits of split applied. Any thread. */
    static CrossoverSection designSection (double frequencyHz, double sampleRate) noexcept;

    double getSampleRate() const noexcept { return sampleRate; }

    /** The coefficients of point j (0..9) as split last computed them. */
    const CrossoverSection& getSection (int j) const noexcept { return sections[j]; }

    /** Whether split runs its section steps in 256-bit vectors (AVX2). */
    bool usesAvx2() const noexcept { return useAvx; }

private:
    void designChangedSections (const float* edges, int edgeCount) noexcept;
    void splitBlockSignals (const float* input, int numSamples, int edgeCount, float* regions, int regionStride) noexcept;
    void splitBlockSignalsAvx (const float* input, int numSamples, int edgeCount, float* regions, int regionStride) noexcept;
    void splitSignals (const double* input, int edgeCount, Pair* audioOut, Pair* detectorOut) noexcept;
    void splitSignalsAvx (const double* input, int edgeCount, Pair* audioOut, Pair* detectorOut) noexcept;

    double sampleRate = 48000.0;
    bool useAvx = false;
    CrossoverSection sections[maxEdges];
    StatePair4 inputAllPassStates[maxEdges];
    StatePair4 lowPassStatesA[maxEdges];
    StatePair4 lowPassStatesB[maxEdges];
    StatePair4 compensationStates[maxEdges][maxEdges];
};
