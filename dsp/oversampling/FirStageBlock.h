#pragma once

#include <cstdint>

/*  Multi-lane decimation: four or eight channels of one half-band stage design decimated
    side by side, one channel per SIMD lane.

    Each lane's FIR history and centre delay ring are gathered into lane-interleaved local
    arrays (one W-wide vector per sample), the block is decimated on those exactly as the
    per-sample path does (see FirStageKernels.h), and the state is scattered back. The rings
    come back rotated to a common position; the streams they represent are unchanged, so a
    lane may go on with the per-sample path afterwards.

    Limits (the sizes of the fixed local arrays): M >= 1, 1 <= L <= 512 with L even,
    1 <= K <= 256 with 2K <= L, 0 <= D, and for eight lanes AVX2 (getCpuFeatures()). Outside
    them firStageBlock returns false and touches nothing. Uses 16 KB + 4 KB (four lanes) or
    32 KB + 8 KB (eight lanes) of stack; allocates nothing, takes no lock, re-entrant.
*/

/** One lane of firStageBlock: one channel of a band's stage. */
struct FirStageLane
{
    const float* input = nullptr;     ///< M high-rate input samples
    float* output = nullptr;          ///< the lane's outputs (M / 2 for even M)
    float* firRing = nullptr;         ///< FIR history ring, 2L floats
    float* delayRing = nullptr;       ///< centre delay ring, K floats
    int32_t* firPosition = nullptr;   ///< position in [0, L)
    int32_t* delayPosition = nullptr; ///< position in [0, K)
};

/** Whether firStageBlock can run with these arguments (the limits above). */
bool firStageBlockSupports (int32_t laneWidth, int32_t m, int32_t firLength, int32_t delayLength, int32_t centreDelay) noexcept;

/** Decimates m input samples of each of the laneWidth (4 or 8) lanes with phase bit P.
    Returns false, touching nothing, outside the limits. */
bool firStageBlock (const FirStageLane* lanes, int32_t laneWidth, int32_t m, int32_t phaseBit,
                    int32_t firLength, int32_t delayLength, int32_t centreDelay, float centreTap,
                    const float* foldedTaps) noexcept;

/** Four lanes on 128-bit SSE. Returns false outside the limits. */
bool firStageBlock4 (const FirStageLane* lanes, int32_t m, int32_t phaseBit,
                     int32_t firLength, int32_t delayLength, int32_t centreDelay, float centreTap,
                     const float* foldedTaps) noexcept;

/** Eight lanes on 256-bit AVX (separate multiply and add). Returns false outside the limits,
    which include a processor without AVX2. */
bool firStageBlock8 (const FirStageLane* lanes, int32_t m, int32_t phaseBit,
                     int32_t firLength, int32_t delayLength, int32_t centreDelay, float centreTap,
                     const float* foldedTaps) noexcept;
