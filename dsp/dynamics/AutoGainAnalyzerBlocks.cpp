// AutoGainAnalyzer::accumulateBlock and accumulateWetOnlyBlock: the per-sample intake of a
// whole stretch with the K-weighting filters of the six signals as three two-lane pairs
// (input, dry and wet, left and right in the lanes), their states and the energy sums held
// in registers for the stretch. The stretches end where the weighted record's 20 ms update
// falls (and, without a dry part, where the dry hold ends), so that update runs once per
// stretch instead of being looked at after every sample. Every lane does the arithmetic of WeightingSection::process in the same order and
// every sum is formed as in accumulateWeighted, so the results equal the per-sample calls
// bit for bit. The per-sample check for non-finite samples runs only in stretches where a
// check of the whole stretch beforehand finds one.

#include "AutoGainAnalyzer.h"

#include "FiniteSamples.h"
#include "dsp/oversampling/CpuFeatures.h"

#include <algorithm>
#include <cmath>
#include <immintrin.h>
#include <initializer_list>
#include <type_traits>

namespace
{
    bool allFinite (float a, float b, float c, float d, float e, float f) noexcept
    {
        return std::isfinite (a) && std::isfinite (b) && std::isfinite (c) && std::isfinite (d) && std::isfinite (e) && std::isfinite (f);
    }

    /** One section's coefficients, the same for every signal. */
    struct SectionCoefficients
    {
        __m128d b0, b1, b2, a1, a2;

        explicit SectionCoefficients (const AutoGainAnalyzer::WeightingSection& s) noexcept
            : b0 (_mm_set1_pd (s.b0)), b1 (_mm_set1_pd (s.b1)), b2 (_mm_set1_pd (s.b2)),
              a1 (_mm_set1_pd (s.a1)), a2 (_mm_set1_pd (s.a2))
        {}
    };

    /** The two sections of one signal pair: states in the lanes (left, right). */
    struct PairFilter
    {
        __m128d s1[2], s2[2];

        void load (const AutoGainAnalyzer::WeightingSection (*filters)[2], int left) noexcept
        {
            for (int k = 0; k < 2; ++k)
            {
                s1[k] = _mm_set_pd (filters[left + 1][k].s1, filters[left][k].s1);
                s2[k] = _mm_set_pd (filters[left + 1][k].s2, filters[left][k].s2);
            }
        }

        void store (AutoGainAnalyzer::WeightingSection (*filters)[2], int left) const noexcept
        {
            for (int k = 0; k < 2; ++k)
            {
                _mm_storel_pd (&filters[left][k].s1, s1[k]);
                _mm_storeh_pd (&filters[left + 1][k].s1, s1[k]);
                _mm_storel_pd (&filters[left][k].s2, s2[k]);
                _mm_storeh_pd (&filters[left + 1][k].s2, s2[k]);
            }
        }

        void clear() noexcept
        {
            for (int k = 0; k < 2; ++k)
                s1[k] = s2[k] = _mm_setzero_pd();
        }

        /** y = b0 x + s1, s1 = b1 x - a1 y + s2, s2 = b2 x - a2 y, through both sections. */
        __m128d process (__m128d x, const SectionCoefficients* c) noexcept
        {
            for (int k = 0; k < 2; ++k)
            {
                const auto y = _mm_add_pd (_mm_mul_pd (c[k].b0, x), s1[k]);
                s1[k] = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (c[k].b1, x), _mm_mul_pd (c[k].a1, y)), s2[k]);
                s2[k] = _mm_sub_pd (_mm_mul_pd (c[k].b2, x), _mm_mul_pd (c[k].a2, y));
                x = y;
            }

            return x;
        }
    };

    /** The weighting filters of the input, dry and wet pairs with the shared coefficients,
        loaded from the analyser for a stretch and stored back after it. */
    struct WeightingLanes
    {
        SectionCoefficients coefficients[2];
        PairFilter input, dry, wet;

        explicit WeightingLanes (const AutoGainAnalyzer::WeightingSection (*filters)[2]) noexcept
            : coefficients { SectionCoefficients (filters[0][0]), SectionCoefficients (filters[0][1]) }
        {
            input.load (filters, AutoGainAnalyzer::inputLeft);
            dry.load (filters, AutoGainAnalyzer::dryLeft);
            wet.load (filters, AutoGainAnalyzer::wetLeft);
        }

        void store (AutoGainAnalyzer::WeightingSection (*filters)[2]) const noexcept
        {
            input.store (filters, AutoGainAnalyzer::inputLeft);
            dry.store (filters, AutoGainAnalyzer::dryLeft);
            wet.store (filters, AutoGainAnalyzer::wetLeft);
        }
    };

    /** lane 0 + lane 1. */
    inline double sumOfLanes (__m128d v) noexcept
    {
        return _mm_cvtsd_f64 (v) + _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v));
    }

    /** The energy sums of one sample (plain or weighted), in the order accumulate forms them. */
    inline void addEnergies (EnergyRecord& sums, __m128d in, __m128d dry, __m128d wet) noexcept
    {
        sums.input += sumOfLanes (_mm_mul_pd (in, in));
        sums.dry += sumOfLanes (_mm_mul_pd (dry, dry));
        sums.wet += sumOfLanes (_mm_mul_pd (wet, wet));
        sums.cross += sumOfLanes (_mm_mul_pd (dry, wet));
        const auto replaced = _mm_sub_pd (in, dry);
        sums.replaced += sumOfLanes (_mm_mul_pd (replaced, replaced));
    }

    /** The weighted stretch a block may run before the analyser's next 20 ms update. */
    inline int weightedStretch (int remaining, int32_t count, int32_t blockLength) noexcept
    {
        return std::min (remaining, std::max (blockLength - count, 1));
    }

    /** Runs stretch (a generic lambda taking std::true_type where every sample must be
        checked) without the per-sample check when all the signals' m samples are finite. */
    template <typename Stretch>
    inline void runCheckedWhereNeeded (std::initializer_list<const float*> signals, int m, Stretch&& stretch) noexcept
    {
        for (const auto* signal : signals)
        {
            if (! FiniteSamples::allFinite (signal, m))
            {
                stretch (std::true_type {});
                return;
            }
        }

        stretch (std::false_type {});
    }

    //==============================================================================
    /** The intake of the three signal pairs over m samples, sums and filter states in
        locals: the plain sums, and while active the weighted ones, with the dry hold's
        countdown (a silent dry pair that stays silent for the hold clears its filters). */
    template <bool active>
    inline void intakeStretch (WeightingLanes& lanes, EnergyRecord& plain, EnergyRecord& weighted, int32_t& countdown,
                               int32_t holdLength, const float* inL, const float* inR, const float* dryL, const float* dryR,
                               const float* wetL, const float* wetR, int m) noexcept
    {
        const auto* coefficients = lanes.coefficients;

        runCheckedWhereNeeded ({ inL, inR, dryL, dryR, wetL, wetR }, m, [&] (auto checkEach)
        {
            for (int i = 0; i < m; ++i)
            {
                auto il = inL[i], ir = inR[i], dl = dryL[i], dr = dryR[i], wl = wetL[i], wr = wetR[i];

                if constexpr (decltype (checkEach)::value)
                    if (! allFinite (il, ir, dl, dr, wl, wr))
                        il = ir = dl = dr = wl = wr = 0.0f;

                const auto in = _mm_set_pd (ir, il), d = _mm_set_pd (dr, dl), w = _mm_set_pd (wr, wl);
                addEnergies (plain, in, d, w);

                if constexpr (active)
                {
                    const auto dryIsSilent = dl == 0.0f && dr == 0.0f;

                    if (! dryIsSilent)
                        countdown = holdLength;

                    const auto weightedIn = lanes.input.process (in, coefficients);
                    const auto weightedDry = lanes.dry.process (d, coefficients);
                    const auto weightedWet = lanes.wet.process (w, coefficients);
                    addEnergies (weighted, weightedIn, weightedDry, weightedWet);

                    if (dryIsSilent && countdown > 0 && --countdown == 0)
                        lanes.dry.clear();
                }
            }
        });
    }

    /** The wet-only intake over m samples (no dry part): the plain sums, and while active the
        weighted ones, the dry filters running on silence while dryRuns (the hold) and left
        out otherwise, where they add exactly nothing. */
    template <bool active, bool dryRuns>
    inline void wetOnlyStretch (WeightingLanes& lanes, EnergyRecord& plain, EnergyRecord& weighted, const float* inL,
                                const float* inR, const float* wetL, const float* wetR, int m) noexcept
    {
        const auto* coefficients = lanes.coefficients;
        const auto zero = _mm_setzero_pd();

        runCheckedWhereNeeded ({ inL, inR, wetL, wetR }, m, [&] (auto checkEach)
        {
            for (int i = 0; i < m; ++i)
            {
                auto il = inL[i], ir = inR[i], wl = wetL[i], wr = wetR[i];

                if constexpr (decltype (checkEach)::value)
                    if (! allFinite (il, ir, wl, wr, 0.0f, 0.0f))
                        il = ir = wl = wr = 0.0f;

                const auto in = _mm_set_pd (ir, il), w = _mm_set_pd (wr, wl);
                const auto inputEnergy = sumOfLanes (_mm_mul_pd (in, in));
                plain.input += inputEnergy;
                plain.wet += sumOfLanes (_mm_mul_pd (w, w));
                plain.replaced += inputEnergy;

                if constexpr (active)
                {
                    const auto weightedIn = lanes.input.process (in, coefficients);
                    const auto weightedWet = lanes.wet.process (w, coefficients);

                    if constexpr (dryRuns)
                    {
                        addEnergies (weighted, weightedIn, lanes.dry.process (zero, coefficients), weightedWet);
                    }
                    else
                    {
                        weighted.input += sumOfLanes (_mm_mul_pd (weightedIn, weightedIn));
                        weighted.wet += sumOfLanes (_mm_mul_pd (weightedWet, weightedWet));
                        weighted.replaced += sumOfLanes (_mm_mul_pd (weightedIn, weightedIn));
                    }
                }
            }
        });
    }

    //==============================================================================
    /** wetOnlyStretch without a running dry pair, in AVX2 (the sample check only where
        checkEach): the input and wet pairs as the four lanes (input left, input right, wet
        left, wet right) of one vector through both sections, and the sums as vector lanes (input, replaced, wet, unused), each lane
        adding the same values in the same order as the two-lane form, so the results are
        the same bit for bit. */
    template <bool active, bool checkEach>
    __attribute__ ((target ("avx2"))) void wetOnlyLoopAvx2 (WeightingLanes& lanes, EnergyRecord& plain, EnergyRecord& weighted,
                                                           const float* inL, const float* inR, const float* wetL,
                                                           const float* wetR, int m) noexcept
    {
        __m256d b0[2], b1[2], b2[2], a1[2], a2[2], s1[2], s2[2];

        for (int k = 0; k < 2; ++k)
        {
            const auto& c = lanes.coefficients[k];
            b0[k] = _mm256_broadcast_pd (&c.b0);
            b1[k] = _mm256_broadcast_pd (&c.b1);
            b2[k] = _mm256_broadcast_pd (&c.b2);
            a1[k] = _mm256_broadcast_pd (&c.a1);
            a2[k] = _mm256_broadcast_pd (&c.a2);
            s1[k] = _mm256_set_m128d (lanes.wet.s1[k], lanes.input.s1[k]);
            s2[k] = _mm256_set_m128d (lanes.wet.s2[k], lanes.input.s2[k]);
        }

        auto plainSums = _mm256_setr_pd (plain.input, plain.replaced, plain.wet, 0.0);
        auto weightedSums = _mm256_setr_pd (weighted.input, weighted.replaced, weighted.wet, 0.0);

        for (int i = 0; i < m; ++i)
        {
            auto il = inL[i], ir = inR[i], wl = wetL[i], wr = wetR[i];

            if constexpr (checkEach)
                if (! allFinite (il, ir, wl, wr, 0.0f, 0.0f))
                    il = ir = wl = wr = 0.0f;

            auto x = _mm256_cvtps_pd (_mm_setr_ps (il, ir, wl, wr));
            const auto squares = _mm256_mul_pd (x, x);
            plainSums = _mm256_add_pd (plainSums, _mm256_hadd_pd (squares, squares));   // lanes: l^2 + r^2

            if constexpr (active)
            {
                for (int k = 0; k < 2; ++k)
                {
                    const auto y = _mm256_add_pd (_mm256_mul_pd (b0[k], x), s1[k]);
                    s1[k] = _mm256_add_pd (_mm256_sub_pd (_mm256_mul_pd (b1[k], x), _mm256_mul_pd (a1[k], y)), s2[k]);
                    s2[k] = _mm256_sub_pd (_mm256_mul_pd (b2[k], x), _mm256_mul_pd (a2[k], y));
                    x = y;
                }

                const auto weightedSquares = _mm256_mul_pd (x, x);
                weightedSums = _mm256_add_pd (weightedSums, _mm256_hadd_pd (weightedSquares, weightedSquares));
            }
        }

        alignas (32) double sums[4];
        _mm256_store_pd (sums, plainSums);
        plain.input = sums[0];
        plain.replaced = sums[1];
        plain.wet = sums[2];

        if constexpr (active)
        {
            _mm256_store_pd (sums, weightedSums);
            weighted.input = sums[0];
            weighted.replaced = sums[1];
            weighted.wet = sums[2];

            for (int k = 0; k < 2; ++k)
            {
                lanes.input.s1[k] = _mm256_castpd256_pd128 (s1[k]);
                lanes.wet.s1[k] = _mm256_extractf128_pd (s1[k], 1);
                lanes.input.s2[k] = _mm256_castpd256_pd128 (s2[k]);
                lanes.wet.s2[k] = _mm256_extractf128_pd (s2[k], 1);
            }
        }
    }

    /** wetOnlyLoopAvx2 over a stretch, the per-sample check only where a sample is not finite. */
    template <bool active>
    void wetOnlyStretchAvx2 (WeightingLanes& lanes, EnergyRecord& plain, EnergyRecord& weighted, const float* inL,
                             const float* inR, const float* wetL, const float* wetR, int m) noexcept
    {
        runCheckedWhereNeeded ({ inL, inR, wetL, wetR }, m, [&] (auto checkEach)
        {
            wetOnlyLoopAvx2<active, decltype (checkEach)::value> (lanes, plain, weighted, inL, inR, wetL, wetR, m);
        });
    }
}

//==============================================================================
void AutoGainAnalyzer::accumulateBlock (const float* inL, const float* inR, const float* dryL, const float* dryR,
                                        const float* wetL, const float* wetR, int n) noexcept
{
    WeightingLanes lanes (weightingFilters);
    auto plain = plainSums;

    if (! active)
    {
        auto unused = EnergyRecord {};
        auto countdown = dryHoldCountdown;
        intakeStretch<false> (lanes, plain, unused, countdown, dryHoldLength, inL, inR, dryL, dryR, wetL, wetR, std::max (n, 0));
        plainCount += std::max (n, 0);
        plainSums = plain;
        return;
    }

    // Stretches up to each 20 ms update of the weighted record.
    for (int done = 0; done < n;)
    {
        const auto m = weightedStretch (n - done, weightedCount, weightedBlockLength);
        auto weighted = weightedSums;
        auto countdown = dryHoldCountdown;
        intakeStretch<true> (lanes, plain, weighted, countdown, dryHoldLength, inL + done, inR + done, dryL + done,
                             dryR + done, wetL + done, wetR + done, m);
        dryHoldCountdown = countdown;
        weightedSums = weighted;
        plainCount += m;
        weightedCount += m;
        done += m;
        updateWeightedBlock();
    }

    plainSums = plain;
    lanes.store (weightingFilters);
}

void AutoGainAnalyzer::accumulateWetOnlyBlock (const float* inL, const float* inR, const float* wetL, const float* wetR,
                                               int n) noexcept
{
    WeightingLanes lanes (weightingFilters);
    auto plain = plainSums;

    if (! active)
    {
        auto unused = EnergyRecord {};

        if (getCpuFeatures().hasAvx2)
            wetOnlyStretchAvx2<false> (lanes, plain, unused, inL, inR, wetL, wetR, std::max (n, 0));
        else
            wetOnlyStretch<false, false> (lanes, plain, unused, inL, inR, wetL, wetR, std::max (n, 0));
        plainCount += std::max (n, 0);
        plainSums = plain;
        return;
    }

    // Stretches up to each 20 ms update of the weighted record and to the end of the dry hold.
    const auto avx2 = getCpuFeatures().hasAvx2;

    for (int done = 0; done < n;)
    {
        auto m = weightedStretch (n - done, weightedCount, weightedBlockLength);
        auto weighted = weightedSums;

        if (dryHoldCountdown > 0)
        {
            m = std::min (m, (int) dryHoldCountdown);
            wetOnlyStretch<true, true> (lanes, plain, weighted, inL + done, inR + done, wetL + done, wetR + done, m);

            if ((dryHoldCountdown -= m) == 0)
                lanes.dry.clear();
        }
        else if (avx2)
        {
            wetOnlyStretchAvx2<true> (lanes, plain, weighted, inL + done, inR + done, wetL + done, wetR + done, m);
        }
        else
        {
            wetOnlyStretch<true, false> (lanes, plain, weighted, inL + done, inR + done, wetL + done, wetR + done, m);
        }

        weightedSums = weighted;
        plainCount += m;
        weightedCount += m;
        done += m;
        updateWeightedBlock();
    }

    plainSums = plain;
    lanes.store (weightingFilters);
}
