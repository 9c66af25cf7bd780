#pragma once

/*  The eight-lane inner loops of the curve stages (StyleCurveLanes.h), 256-bit AVX code
    compiled for AVX2 and run only when getCpuFeatures().hasAvx2 is set; the stages choose
    them. They compute n outputs, n a multiple of 8, from the prepared working arrays:
    - second order: X holds n + 2 scaled inputs (the two history words first); output i is
      the form over X[i], X[i + 1], X[i + 2], eight floats or four doubles per step;
    - first order: previous[i] and current[i] are the scaled inputs around output i.
    Vintage reads the shape value of each output. Outputs are limited to +-32. Stateless;
    any thread.
*/

void classicCurveAdaa2Avx (const float* X, float* out, int n) noexcept;
void punchCurveAdaa2Avx (const float* X, float* out, int n) noexcept;
void vintageCurveAdaa2Avx (const float* X, const float* shape, float* out, int n) noexcept;

void classicCurveAdaa2AvxDouble (const double* X, float* out, int n) noexcept;
void punchCurveAdaa2AvxDouble (const double* X, float* out, int n) noexcept;
void vintageCurveAdaa2AvxDouble (const double* X, const float* shape, float* out, int n) noexcept;

void classicCurveAdaa1Avx (const float* previous, const float* current, float* out, int n) noexcept;
void punchCurveAdaa1Avx (const float* previous, const float* current, float* out, int n) noexcept;
void vintageCurveAdaa1Avx (const float* previous, const float* current, const float* shape, float* out, int n) noexcept;
