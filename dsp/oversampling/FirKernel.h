#pragma once

#include <cstdint>
#include <memory>
#include <vector>

/*  The linear-phase half-band kernels of the oversampler's 2x stages, and the process-wide
    cache through which every stage of every oversampler shares one kernel object per design.

    A design key is (tap count n, design id); n has the form 4K - 1, so the centre position
    c = (n - 1) / 2 is odd, and the design id is ten times the Kaiser window parameter beta.
    The kernel is the half-band prototype sin (pi d / 2) / (pi d) (d = j - c) under a Kaiser
    window I0 (beta sqrt (1 - (d / c)^2)) / I0 (beta) (Kaiser, "Nonrecursive digital filter
    design using the I0-sinh window function", 1974). The taps at even d != 0 are zero, the
    centre tap is exactly 0.5 and the odd-d taps are scaled to sum to 0.5, so the kernel sums
    to 1 (unity gain at 0 Hz) and its response is 0.5 at a quarter of the rate it runs at.
    Everything is evaluated in double precision and each tap is rounded once to float.

    In polyphase form a stage only needs the taps at even positions (the FIR branch) and the
    centre tap (the other branch is a pure delay):

        phaseTaps   h[0], h[2], ..., h[n - 1]          2K values, symmetric
        foldedTaps  the first half of phaseTaps         K values, outermost first
        centreTap   h[c] = 0.5
        centreDelay (c - 1) / 2 = K - 1                 position of h[c] among the odd taps

    Kernels are designed only at prepare time (when an oversampler is constructed), never on
    the audio thread; once designed they are immutable and read without locking.
*/

/** One immutable half-band design in polyphase form (see the comment above). */
struct FirKernel
{
    std::vector<float> phaseTaps;    ///< h[0], h[2], ..., h[n - 1]
    std::vector<float> foldedTaps;   ///< (phaseTaps[k] + phaseTaps[2K - 1 - k]) * 0.5, k < K
    float centreTap = 0.5f;          ///< h[c]
    int32_t centreDelay = 0;         ///< (c - 1) / 2

    /** The full kernel of 2 * phaseTaps.size() - 1 taps (zeros at the even offsets from the
        centre), for measuring responses. Allocates; not for the audio thread. */
    std::vector<float> fullKernel() const;
};

/** The tap count actually designed for a requested count: the smallest n = 4K - 1 with
    K >= 1 that is not below the request (the system only requests such counts). */
int32_t halfBandTapCount (int32_t requestedTaps) noexcept;

/** The K side taps h[0], h[2], ..., h[c - 1] of the design (n, designId), outermost first,
    each computed in double precision and rounded once to float. n is normalised with
    halfBandTapCount(). Allocates; throws std::bad_alloc when memory runs out. */
std::vector<float> designHalfBandSideTaps (int32_t taps, int32_t designId);

/** A new kernel object for the design, allocated with its shared control block. Throws
    std::bad_alloc when memory runs out. Preparing thread only (it takes no lock). */
std::shared_ptr<const FirKernel> designFirKernel (int32_t taps, int32_t designId);

/** The live kernel of the design, or a newly designed one when no stage holds it any more.
    The process-wide cache keeps only weak references, ordered on (taps, design id); its mutex
    is held for the look-up and the store, never while designing, so two threads that ask for
    the same missing key at once may both design it but both receive the object stored first.
    Any thread that prepares; never the audio thread. Throws std::bad_alloc or
    std::system_error; the cache keeps what it held. */
std::shared_ptr<const FirKernel> getFirKernel (int32_t taps, int32_t designId);

/** How many kernels designFirKernel() has designed in this process (through the cache or
    not). For tests and tools that check that a kernel was shared rather than designed. */
int64_t firKernelDesignCount() noexcept;
