#pragma once

#include "ComplexFftTables.h"

#include <complex>
#include <cstdint>
#include <vector>

/*  A complex FFT of 2^order points for the audio thread: out of place, no lock, no
    allocation and no system call while transforming.

        forward:  X[k] = sum_t x[t] e^(-2 pi i k t / N)
        inverse:  x[t] = 1/N sum_k X[k] e^(+2 pi i k t / N)

    the same conventions as juce::dsp::FFT::perform. The algorithm is the Stockham
    autosort form of the radix-4 decimation in frequency (Stockham, "High-speed
    convolution and correlation", 1966; the n/s formulation of Takahashi's OTFFT), with
    one radix-2 pass at the end for odd orders: every pass reads one buffer and writes the
    other in natural order, so no bit reversal is needed. The passes alternate between
    the output and a scratch buffer owned by this object, so the input is never written.

    The twiddle factors are computed in double precision and rounded once, at prepare.
    The first pass (stride 1) reads its twiddles as vectors, the later passes broadcast
    one twiddle over a run of contiguous points.

    Three forms compute the same passes: a scalar one (the reference, and every size
    below 16 points), SSE2 (two points per vector, every x86-64 processor; it performs
    the scalar form's operations in the same order, so its results equal the scalar ones
    bit for bit) and AVX2 with FMA (four points per vector, fused complex products; it
    agrees with the others within float rounding). prepare chooses the fastest form
    getCpuFeatures() allows.

    Threads: prepare on the preparing thread (it allocates); forward, inverse and
    perform from one thread at a time (they use the scratch buffer). One object per
    thread.
*/
class ComplexFft
{
public:
    using Complex = std::complex<float>;

    /** The forms of the transform, from the reference to the fastest. */
    enum class Path
    {
        scalar,
        sse2,
        avx2Fma
    };

    static constexpr int maxOrder = 26;

    /** Unprepared: getSize() is 0 and the transforms do nothing. */
    ComplexFft() = default;

    /** prepare (order). */
    explicit ComplexFft (int order);

    /** Takes the other's tables and buffers; the other is left unprepared. */
    ComplexFft (ComplexFft&& other) noexcept;
    ComplexFft& operator= (ComplexFft&& other) noexcept;

    /** Sizes the tables and the scratch buffer for 2^order points (0..maxOrder; another
        order raises std::invalid_argument and changes nothing) and chooses the fastest form this processor
        runs (getCpuFeatures() at this moment). Throws std::bad_alloc when memory runs out;
        the object is then left unprepared. Preparing thread; allocates. */
    void prepare (int order);

    /** As prepare (order), with the form asked for, or the fastest below it that the
        processor runs (and the scalar form below 16 points). For tests and benchmarks. */
    void prepare (int order, Path path);

    /** The form prepare (order) chooses on this processor now: scalar below 16 points, else
        AVX2 with FMA where getCpuFeatures() offers it, else SSE2. Any thread. */
    static Path fastestPath (int order) noexcept;

    int getOrder() const noexcept { return order; }
    int getSize() const noexcept { return size; }
    Path getPath() const noexcept { return path; }

    /** The forward transform of size points; input and output must not overlap. */
    void forward (const Complex* input, Complex* output) noexcept;

    /** The inverse transform, scaled by 1/N; input and output must not overlap. */
    void inverse (const Complex* input, Complex* output) noexcept;

    /** forward or inverse, as juce::dsp::FFT::perform. */
    void perform (const Complex* input, Complex* output, bool inverseTransform) noexcept;

private:
    void transform (const Complex* input, Complex* output, bool inverseTransform) noexcept;

    int order = -1;
    int size = 0;
    Path path = Path::scalar;
    ComplexFftTransform run = nullptr;
    ComplexFftTables tables;
    std::vector<float> firstPassTwiddles;
    std::vector<float> passTwiddles;
    std::vector<Complex> scratch;

    // The tables point into this object's buffers (moves hand them over).
    ComplexFft (const ComplexFft&) = delete;
    ComplexFft& operator= (const ComplexFft&) = delete;
};
