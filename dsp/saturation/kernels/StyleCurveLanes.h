#pragma once

#include "dsp/saturation/StyleCurves.h"

/*  The curve stage of the saturator's block kernels: one style curve's ADAA form over a
    block of exactly 32 curve inputs, in SIMD lanes, leaving the curve history exactly as 32
    calls of the per-sample curve operation (StyleCurves.h) would.

    lanes 4 runs in 128-bit registers (SSE2, every x86-64 processor); lanes 8 runs in
    256-bit registers and only when getCpuFeatures().hasAvx2 is set (read once per call);
    any other lane count, and 8 without AVX2, takes the stage's scalar route, which is the
    per-sample curve operation itself. The lanes use no fused multiply-add.

    Single precision is used only while the whole block lies in a fixed range, tested
    first without touching any state:
    - second-order form (oversampled): every scaled input u = 0.965 x and both history
      words within +-2 (inputs within about +-2.0725), and for Vintage every shape input
      finite and within +-1. A block that fails runs in double-precision lanes (the
      scalar expression, term for term), or on the scalar route when an input (or a
      Vintage shape) is not finite;
    - first-order form (host rate): every scaled input and its predecessor within +-8 and
      every shape input finite, the range in which the scalar form itself runs in single
      precision; the lanes evaluate that same single-precision expression. A block that
      fails takes the scalar route from its first sample.
    Single-precision second-order outputs differ from the double-precision scalar form by
    float rounding only (about 1e-6 relative).

    Stateless apart from the history they advance; any thread, no allocation.
*/

/** Samples per call of every curve stage. */
constexpr int curveLaneBlock = 32;

/** Second-order stages (oversampled), with their shape inputs (read by Vintage only). */
void classicCurveAdaa2Lanes (CurveHistory& history, const float* curveInputs, const float* shapeInputs, float* curveOutputs, int lanes) noexcept;
void vintageCurveAdaa2Lanes (CurveHistory& history, const float* curveInputs, const float* shapeInputs, float* curveOutputs, int lanes) noexcept;
void punchCurveAdaa2Lanes (CurveHistory& history, const float* curveInputs, const float* shapeInputs, float* curveOutputs, int lanes) noexcept;

/** First-order stages (host rate); every stage requires finite shape inputs for its lanes,
    Vintage reads them as its curve parameter. */
void classicCurveAdaa1Lanes (CurveHistory& history, const float* curveInputs, const float* shapeInputs, float* curveOutputs, int lanes) noexcept;
void vintageCurveAdaa1Lanes (CurveHistory& history, const float* curveInputs, const float* shapeInputs, float* curveOutputs, int lanes) noexcept;
void punchCurveAdaa1Lanes (CurveHistory& history, const float* curveInputs, const float* shapeInputs, float* curveOutputs, int lanes) noexcept;

/** The scalar routes of the second-order stages: the per-sample curve operation on each
    of the 32 inputs in order. */
void classicCurveAdaa2Loop (CurveHistory& history, const float* curveInputs, float* curveOutputs) noexcept;
void vintageCurveAdaa2Loop (CurveHistory& history, const float* curveInputs, const float* shapeInputs, float* curveOutputs) noexcept;
void punchCurveAdaa2Loop (CurveHistory& history, const float* curveInputs, float* curveOutputs) noexcept;

/** The single-precision range test of the second-order stages. Fills X[0..33] with
    float (u[n-2]), float (u[n-1]) and the 32 float (0.965 x[i]) and returns true when the
    block qualifies; shapeInputs is tested (finite, within +-1) when not null. Changes no
    state. */
bool fillSinglePrecisionAdaa2 (const CurveHistory& history, const float* curveInputs, const float* shapeInputs, float* X) noexcept;

/** fillSinglePrecisionAdaa2 in 256-bit registers, with the same X and result bit for bit.
    Call only when getCpuFeatures().hasAvx2 is set (defined in StyleCurveLanesAvx.cpp). */
bool fillSinglePrecisionAdaa2Avx (const CurveHistory& history, const float* curveInputs, const float* shapeInputs, float* X) noexcept;

/** The single-precision range test of the first-order stages. Fills previous[i] and
    current[i] with the scaled input before and at sample i and returns true when the
    block qualifies. Changes no state. */
bool fillSinglePrecisionAdaa1 (const CurveHistory& history, const float* curveInputs, const float* shapeInputs,
                               float* previous, float* current) noexcept;
