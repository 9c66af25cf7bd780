/*
 * Runs a real signal through two parallel chains of all-pass sections whose outputs, with chain A
 * taken one sample late, form a quadrature pair; the root of their summed squares is the envelope.
 * Design functions only fill coefficient records; selecting a record copies it into one
 * interleaved section array and clears the state, so a new design is heard only after reset or a
 * change of selection. The kernels walk that array for one or two samples and one or two instances
 * at a time. They share the section states, parity and delayedA, which lets a block run in pairs
 * and finish with a single sample.
 */
#include "QuadratureAllpass.h"

#include "dsp/oversampling/CpuFeatures.h"

#include <algorithm>
#include <cmath>
#include <immintrin.h>

namespace
{
    constexpr double pi = 3.141592653589793;
    // Two coefficients (chain A, B), then the state pair of parity 0, then that of parity 1. The
    // kernels step from sections[0].coefficients through the whole array with this stride, so it
    // must match the layout of a section in memory. Six doubles are 48 bytes: 16-byte alignment of
    // the first section carries over to every pair, as _mm_load_pd needs, but 32-byte alignment
    // does not, hence the unaligned 256-bit accesses further down.
    constexpr int stride = 6;   // doubles per section

    inline double finiteOrZero (double x) noexcept
    {
        // The sections are recursive: a NaN or infinity would be written into a state, read back
        // two samples later and stay there until the states are cleared. Entering 0 instead costs
        // one wrong sample.
        return std::isfinite (x) ? x : 0.0;
    }

    //==============================================================================
    // Two-lane kernels: lane 0 is chain A, lane 1 chain B. `data` points at the first
    // section's coefficients; state pair `parity` of section k is at k * stride + 2 + 2 parity.

    // fixedCount > 0 unrolls a known section count; 0 takes count at run time.
    template <int fixedCount>
    inline __m128d plainSections (double* data, int count, int parity, __m128d v) noexcept
    {
        // With a template count the compiler sees a constant trip count; the run-time count is
        // then ignored, so the caller must pass the matching one.
        const auto n = fixedCount > 0 ? fixedCount : count;

        for (int k = 0; k < n; ++k)
        {
            auto* section = data + k * stride;
            auto* state = section + 2 + 2 * parity;
            const auto c = _mm_load_pd (section);
            // The state read here was written two samples ago, at the same parity, so the section
            // is (c - z^-2) / (1 - c z^-2): unit gain at every frequency as long as |c| < 1. This
            // is the half-band section with z^-2 negated, which turns the low/high split of a
            // half-band into a quadrature pair.
            const auto y = _mm_add_pd (_mm_mul_pd (c, v), _mm_load_pd (state));
            // Must use the new y and the old v, so v is replaced only afterwards. With c = 0.5 and
            // a lone 1 at the input, y = 0.5 and the state becomes 0.5 * 0.5 - 1 = -0.75; two
            // samples later y = -0.75 and the state -0.375, and so on, the squares of the outputs
            // adding up to 1.
            _mm_store_pd (state, _mm_sub_pd (_mm_mul_pd (c, y), v));
            v = y;
        }

        return v;
    }

    // The same recursion with fused multiply-add. It rounds once where plainSections rounds twice,
    // so the last bits can differ; this is why two instances share a kernel only if their useFma
    // agrees.
    template <int fixedCount>
    __attribute__ ((target ("avx2,fma"), always_inline)) inline __m128d fusedSections (double* data, int count, int parity, __m128d v) noexcept
    {
        const auto n = fixedCount > 0 ? fixedCount : count;

        for (int k = 0; k < n; ++k)
        {
            auto* section = data + k * stride;
            auto* state = section + 2 + 2 * parity;
            const auto c = _mm_load_pd (section);
            const auto y = _mm_fmadd_pd (c, v, _mm_load_pd (state));
            _mm_store_pd (state, _mm_fmsub_pd (c, y, v));
            v = y;
        }

        return v;
    }

    // A real function rather than an inlined one, because its callers are built without the AVX2
    // and FMA targets. Only this body may contain those instructions, and it may be called only
    // after the processor was found to have them. The counts 12 and 6 get unrolled loops, other
    // counts the general one.
    __attribute__ ((target ("avx2,fma"))) __m128d fusedPass (double* data, int count, int parity, __m128d v) noexcept
    {
        switch (count)
        {
            case 12: return fusedSections<12> (data, count, parity, v);
            case 6:  return fusedSections<6> (data, count, parity, v);
            default: return fusedSections<0> (data, count, parity, v);
        }
    }

    //==============================================================================
    // Four-lane kernels: lanes 0/1 are this instance's chains A/B, lanes 2/3 the other's.

    __attribute__ ((target ("avx2"), always_inline)) inline __m256d load2 (const double* low, const double* high) noexcept
    {
        // The pairs lie in two separate objects, so the 256-bit value is joined from two aligned
        // 128-bit loads; store2 is the exact reverse.
        return _mm256_insertf128_pd (_mm256_castpd128_pd256 (_mm_load_pd (low)), _mm_load_pd (high), 1);
    }

    __attribute__ ((target ("avx2"), always_inline)) inline void store2 (double* low, double* high, __m256d v) noexcept
    {
        _mm_store_pd (low, _mm256_castpd256_pd128 (v));
        _mm_store_pd (high, _mm256_extractf128_pd (v, 1));
    }

    // One section step for both instances at once. Count and parity apply to both, so the
    // instances must agree in them, and they must be distinct objects, since the second store
    // would otherwise overwrite the state of the first.
    template <int fixedCount>
    __attribute__ ((target ("avx2,fma"), always_inline)) inline __m256d fusedFourLaneSections (double* first, double* second, int count,
                                                                                             int parity, __m256d v) noexcept
    {
        const auto n = fixedCount > 0 ? fixedCount : count;

        for (int k = 0; k < n; ++k)
        {
            auto* a = first + k * stride;
            auto* b = second + k * stride;
            auto* stateA = a + 2 + 2 * parity;
            auto* stateB = b + 2 + 2 * parity;
            const auto c = load2 (a, b);
            const auto y = _mm256_fmadd_pd (c, v, load2 (stateA, stateB));
            store2 (stateA, stateB, _mm256_fmsub_pd (c, y, v));
            v = y;
        }

        return v;
    }

    // Keeps multiply and add apart, as plainSections does, so an instance gets the same rounding
    // whether it runs alone or beside another one.
    __attribute__ ((target ("avx2"))) __m256d fourLanePlain (double* first, double* second, int count, int parity, __m256d v) noexcept
    {
        for (int k = 0; k < count; ++k)
        {
            auto* a = first + k * stride;
            auto* b = second + k * stride;
            auto* stateA = a + 2 + 2 * parity;
            auto* stateB = b + 2 + 2 * parity;
            const auto c = load2 (a, b);
            const auto y = _mm256_add_pd (_mm256_mul_pd (c, v), load2 (stateA, stateB));
            store2 (stateA, stateB, _mm256_sub_pd (_mm256_mul_pd (c, y), v));
            v = y;
        }

        return v;
    }

    __attribute__ ((target ("avx2,fma"))) __m256d fourLaneFused (double* first, double* second, int count, int parity, __m256d v) noexcept
    {
        switch (count)
        {
            case 12: return fusedFourLaneSections<12> (first, second, count, parity, v);
            case 6:  return fusedFourLaneSections<6> (first, second, count, parity, v);
            default: return fusedFourLaneSections<0> (first, second, count, parity, v);
        }
    }

    struct FourLaneResult
    {
        double a0, b0, a1, b1;   // chain A and B of the first instance, then of the second
    };

    // Takes and returns plain doubles so that callers compiled without AVX never have to pass a
    // 256-bit value. Both forms of the kernel are reached from here; fused must be true only where
    // FMA is available.
    __attribute__ ((target ("avx2"))) FourLaneResult runFourLane (double* first, double* second, int count, int parity,
                                                                  bool fused, double x0, double x1) noexcept
    {
        // _mm256_set_pd lists the highest lane first: x0 lands in lanes 0 and 1 (first instance,
        // chains A and B), x1 in lanes 2 and 3.
        auto v = _mm256_set_pd (x1, x1, x0, x0);
        v = fused ? fourLaneFused (first, second, count, parity, v)
                  : fourLanePlain (first, second, count, parity, v);

        alignas (32) double lanes[4];
        _mm256_store_pd (lanes, v);
        return { lanes[0], lanes[1], lanes[2], lanes[3] };
    }

    inline double magnitude (const QuadratureAllpass::Output& o) noexcept
    {
        return std::sqrt (o.re * o.re + o.im * o.im);
    }

    inline double magnitude (double re, double im) noexcept
    {
        return std::sqrt (re * re + im * im);
    }

    //==============================================================================
    // Pairs of samples: the sample of parity 0 in lanes 0/1 (chains A/B), the sample of
    // parity 1 in lanes 2/3, so that one section's two state pairs load and store as one
    // four-lane value.

    /** One pair's outputs of the chains, in sample order. */
    struct PairResult
    {
        double a0, b0, a1, b1;
    };

    /** The two samples x0 (first) and x1 as lanes, the parity-0 one low. */
    __attribute__ ((target ("avx2"), always_inline)) inline __m256d pairInput (double x0, double x1, int parity) noexcept
    {
        // Two consecutive samples use different state pairs and so do not depend on each other
        // within a section; that is what allows them to be computed together. The lanes follow the
        // memory order of the states: if parity is 1, the earlier sample x0 belongs to the second
        // state pair and goes to the high lanes.
        return parity == 0 ? _mm256_set_pd (x1, x1, x0, x0) : _mm256_set_pd (x0, x0, x1, x1);
    }

    // Undoes the swap of pairInput, so a0 and b0 belong to the earlier sample for either parity.
    __attribute__ ((target ("avx2"), always_inline)) inline PairResult pairOutput (__m256d v, int parity) noexcept
    {
        alignas (32) double lanes[4];
        _mm256_store_pd (lanes, v);
        return parity == 0 ? PairResult { lanes[0], lanes[1], lanes[2], lanes[3] }
                           : PairResult { lanes[2], lanes[3], lanes[0], lanes[1] };
    }

    __attribute__ ((target ("avx2"), always_inline)) inline __m256d plainPairSection (double* section, __m256d v) noexcept
    {
        // Both samples need the same two coefficients, so the pair is repeated as A, B, A, B. The
        // four doubles from section + 2 are the state pairs of parity 0 and 1 in one load.
        const auto c = _mm256_broadcast_pd (reinterpret_cast<const __m128d*> (section));
        const auto y = _mm256_add_pd (_mm256_mul_pd (c, v), _mm256_loadu_pd (section + 2));
        _mm256_storeu_pd (section + 2, _mm256_sub_pd (_mm256_mul_pd (c, y), v));
        return y;
    }

    __attribute__ ((target ("avx2,fma"), always_inline)) inline __m256d fusedPairSection (double* section, __m256d v) noexcept
    {
        const auto c = _mm256_broadcast_pd (reinterpret_cast<const __m128d*> (section));
        const auto y = _mm256_fmadd_pd (c, v, _mm256_loadu_pd (section + 2));
        _mm256_storeu_pd (section + 2, _mm256_fmsub_pd (c, y, v));
        return y;
    }

    /** One pair of samples through one instance (first) or two instances side by side. */
    __attribute__ ((target ("avx2"))) void plainPairs (double* first, double* second, int count, int parity, double x0,
                                                       double x1, double y0, double y1, PairResult& outFirst,
                                                       PairResult& outSecond) noexcept
    {
        auto v = pairInput (x0, x1, parity);

        // Without a second instance y0 and y1 are not read and outSecond is left untouched.
        if (second == nullptr)
        {
            for (int k = 0; k < count; ++k)
                v = plainPairSection (first + k * stride, v);

            outFirst = pairOutput (v, parity);
            return;
        }

        auto w = pairInput (y0, y1, parity);

        // Within one instance each section waits for the output of the section before it.
        // Interleaving two independent instances lets the processor overlap their steps.
        for (int k = 0; k < count; ++k)
        {
            v = plainPairSection (first + k * stride, v);
            w = plainPairSection (second + k * stride, w);
        }

        outFirst = pairOutput (v, parity);
        outSecond = pairOutput (w, parity);
    }

    // Fused counterpart of plainPairs with the same rules: the two instances share count and
    // parity, and a null second leaves outSecond unwritten.
    template <int fixedCount>
    __attribute__ ((target ("avx2,fma"), always_inline)) inline void fusedPairsOf (double* first, double* second, int count,
                                                                                  int parity, double x0, double x1, double y0,
                                                                                  double y1, PairResult& outFirst,
                                                                                  PairResult& outSecond) noexcept
    {
        const auto n = fixedCount > 0 ? fixedCount : count;
        auto v = pairInput (x0, x1, parity);

        if (second == nullptr)
        {
            for (int k = 0; k < n; ++k)
                v = fusedPairSection (first + k * stride, v);

            outFirst = pairOutput (v, parity);
            return;
        }

        auto w = pairInput (y0, y1, parity);

        for (int k = 0; k < n; ++k)
        {
            v = fusedPairSection (first + k * stride, v);
            w = fusedPairSection (second + k * stride, w);
        }

        outFirst = pairOutput (v, parity);
        outSecond = pairOutput (w, parity);
    }

    __attribute__ ((target ("avx2,fma"))) void fusedPairs (double* first, double* second, int count, int parity, double x0,
                                                           double x1, double y0, double y1, PairResult& outFirst,
                                                           PairResult& outSecond) noexcept
    {
        if (count == 12)
            fusedPairsOf<12> (first, second, count, parity, x0, x1, y0, y1, outFirst, outSecond);
        else
            fusedPairsOf<0> (first, second, count, parity, x0, x1, y0, y1, outFirst, outSecond);
    }

    /** The fused form of one instance of `count` sections over pairs of samples, the
        section states held in registers from the first pair to the last: per pair exactly
        the arithmetic of fusedPairSection, and the envelopes of its two samples as one
        two-lane square root (each lane correctly rounded, as std::sqrt). x and envelope
        hold 2 * pairs samples; delayedA is the instance's delayed chain-A sample. */
    template <int count>
    __attribute__ ((target ("avx2,fma"))) void fusedEnvelopeRun (double* first, int parity, double& delayedA, const double* x,
                                                                 double* envelope, int pairs) noexcept
    {
        // Local copies of the states and coefficients. The section array is out of date until the
        // loop after the last pair writes the states back, so nothing may read or change the
        // instance in between.
        __m256d states[(size_t) count];
        __m256d coefficients[(size_t) count];

        for (int k = 0; k < count; ++k)
        {
            coefficients[k] = _mm256_broadcast_pd (reinterpret_cast<const __m128d*> (first + k * stride));
            states[k] = _mm256_loadu_pd (first + k * stride + 2);
        }

        auto delayed = delayedA;

        for (int p = 0; p < pairs; ++p)
        {
            const auto i = 2 * p;
            // Both inputs of the pair are read before its two envelopes are stored, so x and
            // envelope may be the same buffer. The parity stays constant over the run because each
            // pair advances it twice.
            auto v = pairInput (finiteOrZero (x[i]), finiteOrZero (x[i + 1]), parity);

            #pragma GCC unroll 16
            for (int k = 0; k < count; ++k)
            {
                const auto y = _mm256_fmadd_pd (coefficients[k], v, states[k]);
                states[k] = _mm256_fmsub_pd (coefficients[k], y, v);
                v = y;
            }

            // Chain A's output reaches re one sample later: (re, im) = (delayed, b0), (a0, b1).
            const auto out = pairOutput (v, parity);
            const auto re = _mm_set_pd (out.a0, delayed);
            const auto im = _mm_set_pd (out.b1, out.b0);
            _mm_storeu_pd (envelope + i, _mm_sqrt_pd (_mm_add_pd (_mm_mul_pd (re, re), _mm_mul_pd (im, im))));
            // The later chain-A output of this pair becomes re of the first sample of the next
            // pair.
            delayed = out.a1;
        }

        for (int k = 0; k < count; ++k)
            _mm256_storeu_pd (first + k * stride + 2, states[k]);

        delayedA = delayed;
    }

    /** The plain form in SSE2 for a processor without AVX2: the pair's two samples of one
        instance as two two-lane chains side by side. */
    PairResult plainPairsSse2 (double* first, int count, int parity, double x0, double x1) noexcept
    {
        auto v = _mm_set1_pd (x0);
        auto w = _mm_set1_pd (x1);

        for (int k = 0; k < count; ++k)
        {
            auto* section = first + k * stride;
            const auto c = _mm_load_pd (section);
            auto* stateV = section + 2 + 2 * parity;
            // The second sample has the opposite parity, so it works on the other state pair; v
            // and w never touch the same state and their steps can be interleaved freely.
            auto* stateW = section + 2 + 2 * (parity ^ 1);
            const auto yv = _mm_add_pd (_mm_mul_pd (c, v), _mm_load_pd (stateV));
            const auto yw = _mm_add_pd (_mm_mul_pd (c, w), _mm_load_pd (stateW));
            _mm_store_pd (stateV, _mm_sub_pd (_mm_mul_pd (c, yv), v));
            _mm_store_pd (stateW, _mm_sub_pd (_mm_mul_pd (c, yw), w));
            v = yv;
            w = yw;
        }

        alignas (16) double lanes[4];
        _mm_store_pd (lanes, v);
        _mm_store_pd (lanes + 2, w);
        return { lanes[0], lanes[1], lanes[2], lanes[3] };
    }
}

//==============================================================================
double arithmeticGeometricMean (double x) noexcept
{
    // Each step replaces a and g by their arithmetic and geometric mean, which roughly doubles the
    // number of matching digits. The tolerance is below one rounding step, so the loop ends early
    // only when a and g are equal; the limit of 32 covers values that settle one step apart. For x
    // = 0, g stays 0 and a is halved 32 times.
    auto a = 1.0;
    auto g = x;

    for (int step = 0; step < 32; ++step)
    {
        const auto nextA = (a + g) * 0.5;
        const auto nextG = std::sqrt (a * g);
        a = nextA;
        g = nextG;

        if (std::abs (a - g) <= 1.0e-16 * a)
            break;
    }

    return a;
}

// Computes n coefficients of an elliptic half-band of odd order 2n + 1 from the theta series of
// its modulus. transition is the transition width as a fraction of the sample rate; a smaller one
// brings k closer to 1. Only the coefficients are written: the caller sets sectionCount.
void designPolyphaseHalfband (int n, double transition, QuadratureAllpass::DesignRecord& design) noexcept
{
    n = std::clamp (n, 0, 2 * QuadratureAllpass::maxSections);

    const auto tk = std::tan (pi * 0.25 - transition * pi * 0.5);
    const auto k = tk * tk;
    // The product (1 - k)(1 + k) keeps its precision for k close to 1, where 1 - k * k would lose
    // digits; the lower bound keeps a rounding error from reaching the square root as a negative
    // number.
    const auto kPrime = std::sqrt (std::max ((1.0 - k) * (1.0 + k), 0.0));
    // The elliptic nome exp (-pi K'/K): each complete integral is pi / 2 over a mean, so their
    // ratio is the ratio of the two means. For a transition of 0.00082375 (48 kHz), k is about
    // 0.995 and q about 0.26.
    const auto q = std::exp (-pi * arithmeticGeometricMean (kPrime) / arithmeticGeometricMean (k));
    const auto q4 = std::pow (q, 0.25);
    const auto m = (double) (2 * n + 1);

    for (int i = 0; i < n; ++i)
    {
        const auto l = (double) (i + 1);

        auto numerator = 0.0;
        // The exponents h (h + 1) and j * j grow quadratically, so the terms vanish quickly: with
        // q = 0.26 the fifth term of the numerator already carries q^20, about 2e-12. The fixed 23
        // leaves ample room for q closer to 1.
        for (int h = 0; h <= 23; ++h)
        {
            const auto sign = (h & 1) ? -1.0 : 1.0;
            numerator += sign * std::pow (q, (double) (h * (h + 1))) * std::sin ((double) (2 * h + 1) * l * pi / m);
        }

        // Starting at 0.5 rather than 1 halves the theta series 1 + 2 (...), which cancels the
        // factor 2 that the numerator leaves out.
        auto denominator = 0.5;
        for (int j = 1; j <= 23; ++j)
        {
            const auto sign = (j & 1) ? -1.0 : 1.0;
            denominator += sign * std::pow (q, (double) (j * j)) * std::cos (2.0 * (double) j * l * pi / m);
        }

        const auto ratio = numerator * q4 / denominator;
        const auto w = ratio * ratio;
        const auto o = std::sqrt (std::max ((1.0 - w / k) * (1.0 - w * k), 0.0)) / (1.0 + w);
        auto c = (1.0 - o) / (1.0 + o);

        // |c| < 1 is the stability condition of the sections, so the limit stays just inside it. A
        // coefficient that is not finite becomes 0, which leaves the section a pure two-sample
        // delay with inverted sign, still an all-pass.
        c = std::isfinite (c) ? std::clamp (c, -0.9999999999, 0.9999999999) : 0.0;

        // The coefficients alternate between the chains, starting with B: i = 0, 1, 2, 3 go to
        // B[0], A[0], B[1], A[1]. For n = 24 each chain receives 12.
        if (i & 1)
            design.chainA[i / 2] = c;
        else
            design.chainB[i / 2] = c;
    }
}

//==============================================================================
double QuadratureAllpass::transitionFor (double sampleRate) noexcept
{
    // Dividing by the rate keeps the transition equally wide in hertz: 39.54 / 48000 = 0.00082375.
    // Rates below 8000 count as 8000, giving 0.0049425 at most for a finite rate. The lower limit
    // keeps the width above 0 for an infinite rate, so that k stays below 1.
    return std::clamp (39.54 / std::max (sampleRate, 8000.0), 1.0e-14, 0.49);
}

void QuadratureAllpass::design (double sampleRate) noexcept
{
    const auto transition = transitionFor (sampleRate);

    // Every record receives the same 24 coefficients, 12 per chain. The sections in use keep their
    // old values until a record is loaded again.
    for (auto& d : designs)
    {
        d.sectionCount = 12;
        designPolyphaseHalfband (24, transition, d);
    }
}

void QuadratureAllpass::designLowOrder (int slot, double sampleRate, int coefficientCount) noexcept
{
    // Slot 0..2 is the record that setLowOrderDesign selects with 1..3. A count of 12 gives 6
    // sections, one coefficient per chain in each. Redesigning the slot in use does not change the
    // running filter.
    auto& d = lowOrderDesigns[std::clamp (slot, 0, 2)];
    const auto n = std::clamp (coefficientCount, 0, 2 * maxSections);
    d.sectionCount = n / 2;
    designPolyphaseHalfband (n, transitionFor (sampleRate), d);
}

void QuadratureAllpass::reset() noexcept
{
    const auto& features = getCpuFeatures();
    lowOrderDesign = 0;
    // No valid index equals -1, so selectDesign cannot return early and always reloads the record
    // and clears the state. The records must have been designed before.
    activeIndex = -1;
    useFma = features.hasAvx2Fma;
    useFourLane = features.hasAvx2;
    selectDesign (2);
}

void QuadratureAllpass::loadDesign (const DesignRecord& source) noexcept
{
    sectionCount = std::clamp (source.sectionCount, 0, maxSections);

    // Sections beyond sectionCount keep old coefficients, which is harmless because the kernels
    // stop at sectionCount.
    for (int k = 0; k < sectionCount; ++k)
    {
        sections[k].coefficients[0] = source.chainA[k];
        sections[k].coefficients[1] = source.chainB[k];
    }
}

void QuadratureAllpass::selectDesign (int index) noexcept
{
    const auto i = std::clamp (index, 0, 3);

    // Selecting the current index again must not disturb the sound, so the state is cleared only
    // on a real change.
    if (i == activeIndex)
        return;

    activeIndex = i;
    // An active low-order design takes precedence over the index. The index is still remembered,
    // and its record is loaded once the low-order design is set back to 0.
    loadDesign (lowOrderDesign != 0 ? lowOrderDesigns[lowOrderDesign - 1] : designs[i]);
    clearState();
}

void QuadratureAllpass::setLowOrderDesign (int d) noexcept
{
    d = std::clamp (d, 0, 3);

    if (d == lowOrderDesign)
        return;

    // The index itself does not change here, only the record behind it, so the early return of
    // selectDesign has to be defeated with -1. Before any selection, index 2 is used as in reset.
    const auto previous = activeIndex;
    lowOrderDesign = d;
    activeIndex = -1;
    selectDesign (previous < 0 ? 2 : previous);
}

void QuadratureAllpass::clearState() noexcept
{
    // Clears all sections, not just those in use, so that a longer design loaded later does not
    // start from old states.
    for (auto& s : sections)
        s.states[0][0] = s.states[0][1] = s.states[1][0] = s.states[1][1] = 0.0;

    delayedA = 0.0;
    parity = 0;
}

QuadratureAllpass::Output QuadratureAllpass::processPlain (double x) noexcept
{
    // Both chains start from the same input sample; they differ only in the coefficients of their
    // lanes.
    auto v = _mm_set1_pd (finiteOrZero (x));
    auto* data = sections[0].coefficients;

    switch (sectionCount)
    {
        case 12: v = plainSections<12> (data, sectionCount, parity, v); break;
        case 6:  v = plainSections<6> (data, sectionCount, parity, v); break;
        default: v = plainSections<0> (data, sectionCount, parity, v); break;
    }

    alignas (16) double lanes[2];
    _mm_store_pd (lanes, v);
    return finishSample (lanes[0], lanes[1]);
}

QuadratureAllpass::Output QuadratureAllpass::processFused (double x) noexcept
{
    const auto v = fusedPass (sections[0].coefficients, sectionCount, parity, _mm_set1_pd (finiteOrZero (x)));

    alignas (16) double lanes[2];
    _mm_store_pd (lanes, v);
    return finishSample (lanes[0], lanes[1]);
}

QuadratureAllpass::EnvelopePair QuadratureAllpass::processStereoEnvelope (QuadratureAllpass& other, double a, double b) noexcept
{
    // One count, one parity and one choice of kernel drive both instances, so all three must
    // agree. An instance paired with itself has to process a before b on the same states, which
    // the separate calls below do.
    if (useFourLane && other.useFourLane && &other != this && sectionCount == other.sectionCount
        && parity == other.parity && useFma == other.useFma)
    {
        const auto r = runFourLane (sections[0].coefficients, other.sections[0].coefficients, sectionCount, parity,
                                    useFma, finiteOrZero (a), finiteOrZero (b));
        const auto first = finishSample (r.a0, r.b0);
        const auto second = other.finishSample (r.a1, r.b1);
        return { magnitude (first), magnitude (second) };
    }

    const auto first = process (a);
    const auto second = other.process (b);
    return { magnitude (first), magnitude (second) };
}

void QuadratureAllpass::processStereoEnvelopeBlock (QuadratureAllpass& other, const double* a, const double* b,
                                                    double* envelopeA, double* envelopeB, int n) noexcept
{
    // Each instance's envelope depends on its own state and input alone: the register form
    // runs one instance after the other.
    if (&other != this && takesRegisterForm() && other.takesRegisterForm())
    {
        // The first instance finishes the whole block before b is read, so envelopeA must not
        // overlap b.
        processEnvelopeBlock (a, envelopeA, n);
        other.processEnvelopeBlock (b, envelopeB, n);
        return;
    }

    auto i = 0;

    if (useFourLane && other.useFourLane && &other != this && sectionCount == other.sectionCount
        && parity == other.parity && useFma == other.useFma)
    {
        auto* first = sections[0].coefficients;
        auto* second = other.sections[0].coefficients;

        for (; i + 1 < n; i += 2)
        {
            PairResult p, q;

            if (useFma)
                fusedPairs (first, second, sectionCount, parity, finiteOrZero (a[i]), finiteOrZero (a[i + 1]),
                            finiteOrZero (b[i]), finiteOrZero (b[i + 1]), p, q);
            else
                plainPairs (first, second, sectionCount, parity, finiteOrZero (a[i]), finiteOrZero (a[i + 1]),
                            finiteOrZero (b[i]), finiteOrZero (b[i + 1]), p, q);

            // Chain A's output reaches re one sample later; two samples leave the parity as it was.
            envelopeA[i] = magnitude (delayedA, p.b0);
            envelopeA[i + 1] = magnitude (p.a0, p.b1);
            delayedA = p.a1;
            envelopeB[i] = magnitude (other.delayedA, q.b0);
            envelopeB[i + 1] = magnitude (q.a0, q.b1);
            other.delayedA = q.a1;
        }
    }
    else if (! useFma && ! other.useFma && &other != this)
    {
        // The SSE2 form runs the instances one after the other, each with its own count and
        // parity, so unlike the branch above it does not require them to match.
        for (; i + 1 < n; i += 2)
        {
            const auto p = plainPairsSse2 (sections[0].coefficients, sectionCount, parity, finiteOrZero (a[i]),
                                           finiteOrZero (a[i + 1]));
            const auto q = plainPairsSse2 (other.sections[0].coefficients, other.sectionCount, other.parity,
                                           finiteOrZero (b[i]), finiteOrZero (b[i + 1]));
            envelopeA[i] = magnitude (delayedA, p.b0);
            envelopeA[i + 1] = magnitude (p.a0, p.b1);
            delayedA = p.a1;
            envelopeB[i] = magnitude (other.delayedA, q.b0);
            envelopeB[i + 1] = magnitude (q.a0, q.b1);
            other.delayedA = q.a1;
        }
    }

    // Handles the last sample of an odd n, or the whole block when neither pair form applies.
    // finishSample brings the parity and delayedA up to date here, whereas the pair loops maintain
    // delayedA themselves.
    for (; i < n; ++i)
    {
        const auto pair = processStereoEnvelope (other, a[i], b[i]);
        envelopeA[i] = pair.first;
        envelopeB[i] = pair.second;
    }
}

void QuadratureAllpass::processEnvelopeBlock (const double* x, double* envelope, int n) noexcept
{
    auto i = 0;

    if (takesRegisterForm() && n >= 2)
    {
        // For n = 5 this runs two pairs and sets i to 4; the pair loop below then finds no full
        // pair and the last loop processes the remaining sample.
        fusedEnvelopeRun<registerFormSections> (sections[0].coefficients, parity, delayedA, x, envelope, n / 2);
        i = n - n % 2;
    }

    // An instance set to FMA but not to four lanes skips the pairs: the only pair kernel left for
    // it would be the plain one, whose rounding differs from the fused form.
    if (useFourLane || ! useFma)
    {
        auto* first = sections[0].coefficients;

        for (; i + 1 < n; i += 2)
        {
            PairResult p, unused;

            if (! useFourLane)
                p = plainPairsSse2 (first, sectionCount, parity, finiteOrZero (x[i]), finiteOrZero (x[i + 1]));
            else if (useFma)
                fusedPairs (first, nullptr, sectionCount, parity, finiteOrZero (x[i]), finiteOrZero (x[i + 1]), 0.0, 0.0, p, unused);
            else
                plainPairs (first, nullptr, sectionCount, parity, finiteOrZero (x[i]), finiteOrZero (x[i + 1]), 0.0, 0.0, p, unused);

            envelope[i] = magnitude (delayedA, p.b0);
            envelope[i + 1] = magnitude (p.a0, p.b1);
            delayedA = p.a1;
        }
    }

    for (; i < n; ++i)
        envelope[i] = magnitude (process (x[i]));
}

void QuadratureAllpass::copyStateFrom (const QuadratureAllpass& other) noexcept
{
    // Copies states but no coefficients or section count, so this instance must already hold the
    // same design for its output to continue that of the other. States past the other's
    // sectionCount stay as they are.
    for (int k = 0; k < std::clamp (other.sectionCount, 0, maxSections); ++k)
        std::copy (&other.sections[k].states[0][0], &other.sections[k].states[0][0] + 4, &sections[k].states[0][0]);

    // The parity tells which state pair is read next, so it has to travel with the states.
    delayedA = other.delayedA;
    parity = other.parity;
}

bool QuadratureAllpass::hasSameDesignAndState (const QuadratureAllpass& other) const noexcept
{
    // Exact comparison without tolerance. Equal instances fed the same input through the same
    // kernel keep giving equal outputs; the selected index and the processor flags are not
    // compared, and a NaN in any compared value makes the result false.
    if (sectionCount != other.sectionCount || parity != other.parity || delayedA != other.delayedA)
        return false;

    for (int k = 0; k < sectionCount; ++k)
    {
        const auto& s = sections[k];
        const auto& o = other.sections[k];

        if (s.coefficients[0] != o.coefficients[0] || s.coefficients[1] != o.coefficients[1]
            || s.states[0][0] != o.states[0][0] || s.states[0][1] != o.states[0][1]
            || s.states[1][0] != o.states[1][0] || s.states[1][1] != o.states[1][1])
            return false;
    }

    return true;
}
