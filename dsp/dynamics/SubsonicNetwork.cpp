#include "SubsonicNetwork.h"

#include "dsp/oversampling/CpuFeatures.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <immintrin.h>

namespace
{
    /** Pole and zero of sections 1 to 5, in rad/s (2 pi times the frequencies). */
    constexpr double poles[5] { 23.876104167282428, 49.637101094865656, 65.40111037575467, 81.68141527651993, 168.34456712117273 };
    constexpr double zeros[5] { 46.008938571087874, 46.008938571087874, 46.008938571087874, 132.25005514184272, 132.25005514184272 };

    /** The sample as double, or 0 when its exponent bits are all ones (inf, NaN). */
    double readSample (float x) noexcept
    {
        uint32_t bits;
        std::memcpy (&bits, &x, sizeof (bits));
        return (bits & 0x7f800000u) == 0x7f800000u ? 0.0 : (double) x;
    }

    //==============================================================================
    // The batch kernels run the six sections skewed: in step i section k takes sample i - k,
    // the value its predecessor produced in step i - 1, so the sections of one step do not
    // wait for each other and only each section's own recursion is serial. Every sample
    // still meets the operations of processChannel in the same order.
    constexpr int sectionCount = SubsonicNetwork::sectionCount;

    // The lanes run the block in pieces of stageLength samples: the piece's inputs converted
    // to double (non-finite samples as 0, as readSample) and interleaved by lane beforehand,
    // its outputs converted back and written to the channels afterwards. Each piece runs
    // the whole skewed schedule, its states carried to the next.
    constexpr int stageLength = 64;

    /** Four floats, those whose exponent bits are all ones replaced by 0. */
    inline __m128 zeroUnlessFinite (__m128 v) noexcept
    {
        const auto exponent = _mm_set1_epi32 (0x7f800000);
        const auto bad = _mm_cmpeq_epi32 (_mm_and_si128 (_mm_castps_si128 (v), exponent), exponent);
        return _mm_andnot_ps (_mm_castsi128_ps (bad), v);
    }

    /** The sections of two channels in the lanes of SSE2 vectors (lane 0 the first). */
    struct PairLanes
    {
        __m128d b0[sectionCount], b1[sectionCount], a1[sectionCount], x1[sectionCount], y1[sectionCount];
        __m128d pending[sectionCount + 1];   ///< pending[k]: the input section k takes next; the last: the output
        SubsonicBatchEntry* e;
        const double (*staged)[2] = nullptr;   ///< the piece's inputs, lane by lane
        double (*results)[2] = nullptr;        ///< the piece's outputs

        explicit PairLanes (SubsonicBatchEntry* entries) noexcept : e (entries)
        {
            pending[sectionCount] = _mm_setzero_pd();

            for (int k = 0; k < sectionCount; ++k)
            {
                const auto& c0 = e[0].network->sections[k];
                const auto& c1 = e[1].network->sections[k];
                const auto& s0 = e[0].network->states[e[0].channel][k];
                const auto& s1 = e[1].network->states[e[1].channel][k];
                b0[k] = _mm_set_pd (c1.b0, c0.b0);
                b1[k] = _mm_set_pd (c1.b1, c0.b1);
                a1[k] = _mm_set_pd (c1.a1, c0.a1);
                x1[k] = _mm_set_pd (s1.x1, s0.x1);
                y1[k] = _mm_set_pd (s1.y1, s0.y1);
                pending[k] = _mm_setzero_pd();
            }
        }

        void store() const noexcept
        {
            for (int k = 0; k < sectionCount; ++k)
            {
                auto& s0 = e[0].network->states[e[0].channel][k];
                auto& s1 = e[1].network->states[e[1].channel][k];
                _mm_storel_pd (&s0.x1, x1[k]);
                _mm_storeh_pd (&s1.x1, x1[k]);
                _mm_storel_pd (&s0.y1, y1[k]);
                _mm_storeh_pd (&s1.y1, y1[k]);
            }
        }

        void takeInput (int i) noexcept
        {
            const auto x = _mm_load_pd (staged[i]);
            const auto y = _mm_add_pd (_mm_mul_pd (a1[0], y1[0]), _mm_mul_pd (_mm_sub_pd (x, x1[0]), b0[0]));
            x1[0] = x;
            y1[0] = y;
            pending[1] = y;
        }

        /** Section k (1..5) on its pending input, its output pending for the next. */
        void section (int k) noexcept
        {
            const auto x = pending[k];
            const auto y = _mm_add_pd (_mm_mul_pd (a1[k], y1[k]), _mm_add_pd (_mm_mul_pd (b1[k], x1[k]), _mm_mul_pd (b0[k], x)));
            x1[k] = x;
            y1[k] = y;
            pending[k + 1] = y;
        }

        void writeOutput (int i) noexcept { _mm_store_pd (results[i], pending[sectionCount]); }
    };

    /** The sections of four channels in the lanes of AVX vectors; the same steps as PairLanes. */
    struct QuadLanes
    {
        __m256d b0[sectionCount], b1[sectionCount], a1[sectionCount], x1[sectionCount], y1[sectionCount];
        __m256d pending[sectionCount + 1];
        SubsonicBatchEntry* e;
        const double (*staged)[4] = nullptr;
        double (*results)[4] = nullptr;

        __attribute__ ((target ("avx2"))) explicit QuadLanes (SubsonicBatchEntry* entries) noexcept : e (entries)
        {
            pending[sectionCount] = _mm256_setzero_pd();

            for (int k = 0; k < sectionCount; ++k)
            {
                const SubsonicNetwork::Section* c[4];
                const SubsonicNetwork::State* s[4];

                for (int lane = 0; lane < 4; ++lane)
                {
                    c[lane] = &e[lane].network->sections[k];
                    s[lane] = &e[lane].network->states[e[lane].channel][k];
                }

                b0[k] = _mm256_set_pd (c[3]->b0, c[2]->b0, c[1]->b0, c[0]->b0);
                b1[k] = _mm256_set_pd (c[3]->b1, c[2]->b1, c[1]->b1, c[0]->b1);
                a1[k] = _mm256_set_pd (c[3]->a1, c[2]->a1, c[1]->a1, c[0]->a1);
                x1[k] = _mm256_set_pd (s[3]->x1, s[2]->x1, s[1]->x1, s[0]->x1);
                y1[k] = _mm256_set_pd (s[3]->y1, s[2]->y1, s[1]->y1, s[0]->y1);
                pending[k] = _mm256_setzero_pd();
            }
        }

        __attribute__ ((target ("avx2"))) void store() const noexcept
        {
            for (int k = 0; k < sectionCount; ++k)
            {
                alignas (32) double xs[4], ys[4];
                _mm256_store_pd (xs, x1[k]);
                _mm256_store_pd (ys, y1[k]);

                for (int lane = 0; lane < 4; ++lane)
                {
                    auto& state = e[lane].network->states[e[lane].channel][k];
                    state.x1 = xs[lane];
                    state.y1 = ys[lane];
                }
            }
        }

        __attribute__ ((target ("avx2"))) void takeInput (int i) noexcept
        {
            const auto x = _mm256_load_pd (staged[i]);
            const auto y = _mm256_add_pd (_mm256_mul_pd (a1[0], y1[0]), _mm256_mul_pd (_mm256_sub_pd (x, x1[0]), b0[0]));
            x1[0] = x;
            y1[0] = y;
            pending[1] = y;
        }

        __attribute__ ((target ("avx2"))) void section (int k) noexcept
        {
            const auto x = pending[k];
            const auto y = _mm256_add_pd (_mm256_mul_pd (a1[k], y1[k]),
                                          _mm256_add_pd (_mm256_mul_pd (b1[k], x1[k]), _mm256_mul_pd (b0[k], x)));
            x1[k] = x;
            y1[k] = y;
            pending[k + 1] = y;
        }

        __attribute__ ((target ("avx2"))) void writeOutput (int i) noexcept { _mm256_store_pd (results[i], pending[sectionCount]); }
    };

    /** The inputs of samples start .. start + m - 1 of a pair of entries, lane by lane. */
    void stagePairInputs (const SubsonicBatchEntry* e, int start, int m, double (*staged)[2]) noexcept
    {
        const auto* left = e[0].samples + start;
        const auto* right = e[1].samples + start;
        int i = 0;

        for (; i + 4 <= m; i += 4)
        {
            const auto l = _mm_loadu_ps (left + i), r = _mm_loadu_ps (right + i);
            const auto low = zeroUnlessFinite (_mm_unpacklo_ps (l, r)), high = zeroUnlessFinite (_mm_unpackhi_ps (l, r));
            _mm_store_pd (staged[i], _mm_cvtps_pd (low));
            _mm_store_pd (staged[i + 1], _mm_cvtps_pd (_mm_movehl_ps (low, low)));
            _mm_store_pd (staged[i + 2], _mm_cvtps_pd (high));
            _mm_store_pd (staged[i + 3], _mm_cvtps_pd (_mm_movehl_ps (high, high)));
        }

        for (; i < m; ++i)
            _mm_store_pd (staged[i], _mm_set_pd (readSample (right[i]), readSample (left[i])));
    }

    /** The m outputs of a piece written to samples start .. of a pair of entries. */
    void writePairResults (const SubsonicBatchEntry* e, int start, int m, const double (*results)[2]) noexcept
    {
        auto* left = e[0].samples + start;
        auto* right = e[1].samples + start;
        int i = 0;

        for (; i + 4 <= m; i += 4)
        {
            const auto a = _mm_movelh_ps (_mm_cvtpd_ps (_mm_load_pd (results[i])), _mm_cvtpd_ps (_mm_load_pd (results[i + 1])));
            const auto b = _mm_movelh_ps (_mm_cvtpd_ps (_mm_load_pd (results[i + 2])), _mm_cvtpd_ps (_mm_load_pd (results[i + 3])));
            _mm_storeu_ps (left + i, _mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0)));
            _mm_storeu_ps (right + i, _mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1)));
        }

        for (; i < m; ++i)
        {
            const auto out = _mm_cvtpd_ps (_mm_load_pd (results[i]));
            left[i] = _mm_cvtss_f32 (out);
            right[i] = _mm_cvtss_f32 (_mm_shuffle_ps (out, out, 1));
        }
    }

    /** The same for a group of four entries. */
    __attribute__ ((target ("avx2"))) void stageQuadInputs (const SubsonicBatchEntry* e, int start, int m, double (*staged)[4]) noexcept
    {
        int i = 0;

        for (; i + 4 <= m; i += 4)
        {
            auto r0 = _mm_loadu_ps (e[0].samples + start + i), r1 = _mm_loadu_ps (e[1].samples + start + i);
            auto r2 = _mm_loadu_ps (e[2].samples + start + i), r3 = _mm_loadu_ps (e[3].samples + start + i);
            _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
            _mm256_store_pd (staged[i], _mm256_cvtps_pd (zeroUnlessFinite (r0)));
            _mm256_store_pd (staged[i + 1], _mm256_cvtps_pd (zeroUnlessFinite (r1)));
            _mm256_store_pd (staged[i + 2], _mm256_cvtps_pd (zeroUnlessFinite (r2)));
            _mm256_store_pd (staged[i + 3], _mm256_cvtps_pd (zeroUnlessFinite (r3)));
        }

        for (; i < m; ++i)
            for (int lane = 0; lane < 4; ++lane)
                staged[i][lane] = readSample (e[lane].samples[start + i]);
    }

    __attribute__ ((target ("avx2"))) void writeQuadResults (const SubsonicBatchEntry* e, int start, int m, const double (*results)[4]) noexcept
    {
        int i = 0;

        for (; i + 4 <= m; i += 4)
        {
            auto r0 = _mm256_cvtpd_ps (_mm256_load_pd (results[i])), r1 = _mm256_cvtpd_ps (_mm256_load_pd (results[i + 1]));
            auto r2 = _mm256_cvtpd_ps (_mm256_load_pd (results[i + 2])), r3 = _mm256_cvtpd_ps (_mm256_load_pd (results[i + 3]));
            _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
            _mm_storeu_ps (e[0].samples + start + i, r0);
            _mm_storeu_ps (e[1].samples + start + i, r1);
            _mm_storeu_ps (e[2].samples + start + i, r2);
            _mm_storeu_ps (e[3].samples + start + i, r3);
        }

        for (; i < m; ++i)
        {
            alignas (16) float result[4];
            _mm_store_ps (result, _mm256_cvtpd_ps (_mm256_load_pd (results[i])));

            for (int lane = 0; lane < 4; ++lane)
                e[lane].samples[start + i] = result[lane];
        }
    }

    /** Step `step` of the skewed schedule over n samples: section k on sample step - k where
        that sample exists, the last section first so each takes its predecessor's value of
        the step before. guarded false: every section has its sample (steps 5 .. n - 1). */
    template <bool guarded, typename Lanes>
    __attribute__ ((always_inline)) inline void skewedStep (Lanes& lanes, int step, int n) noexcept
    {
        constexpr int last = sectionCount - 1;
        const auto has = [&] (int k) { return ! guarded || (step - k >= 0 && step - k < n); };

        if (has (last))
        {
            lanes.section (last);
            lanes.writeOutput (step - last);
        }

        for (int k = last - 1; k >= 1; --k)
            if (has (k))
                lanes.section (k);

        if (has (0))
            lanes.takeInput (step);
    }

    /** The whole skewed schedule: ramp-in steps, the steady steps, ramp-out steps. */
    template <typename Lanes>
    __attribute__ ((always_inline)) inline void runSkewed (Lanes& lanes, int n) noexcept
    {
        constexpr int last = sectionCount - 1;
        const auto steadyEnd = std::max (n, last);
        int step = 0;

        for (; step < std::min (last, n + last); ++step)
            skewedStep<true> (lanes, step, n);

        for (; step < n; ++step)
            skewedStep<false> (lanes, step, n);

        for (step = steadyEnd; step < n + last; ++step)
            skewedStep<true> (lanes, step, n);
    }

    /** The block in pieces: each piece's inputs staged, the skewed schedule, its outputs written. */
    template <typename Lanes, size_t width, typename Stage, typename Write>
    __attribute__ ((always_inline)) inline void runInPieces (SubsonicBatchEntry* entries, int n, Stage stage, Write write) noexcept
    {
        alignas (32) double staged[stageLength][width], results[stageLength][width];
        Lanes lanes (entries);
        lanes.staged = staged;
        lanes.results = results;

        for (int start = 0; start < n; start += stageLength)
        {
            const auto m = std::min (stageLength, n - start);
            stage (entries, start, m, staged);
            runSkewed (lanes, m);
            write (entries, start, m, results);
        }

        lanes.store();
    }

    void processPair (SubsonicBatchEntry* entries, int n) noexcept
    {
        runInPieces<PairLanes, 2> (entries, n, stagePairInputs, writePairResults);
    }

    __attribute__ ((target ("avx2")))
    void processQuad (SubsonicBatchEntry* entries, int n) noexcept
    {
        runInPieces<QuadLanes, 4> (entries, n, stageQuadInputs, writeQuadResults);
    }
}

//==============================================================================
void SubsonicNetwork::design (double sampleRate) noexcept
{
    const auto r = std::max (sampleRate, 8000.0);

    const auto p0 = std::exp (-16.336281798666924 / r);
    sections[0] = { 0.5 + p0 * 0.5, -0.5 - p0 * 0.5, p0 };

    for (int k = 1; k < sectionCount; ++k)
    {
        const auto p = std::exp (-poles[k - 1] / r);
        const auto q = std::exp (-zeros[k - 1] / r);
        const auto g = (1.0 + p) / (1.0 + q);
        sections[k] = { g, -g * q, p };
    }

    reset();
}

void SubsonicNetwork::reset() noexcept
{
    for (auto& channel : states)
        for (auto& state : channel)
            state = State {};
}

void SubsonicNetwork::processChannel (int channel, float* samples, int n) noexcept
{
    auto* s = states[channel];

    for (int i = 0; i < n; ++i)
    {
        auto x = readSample (samples[i]);

        auto y = sections[0].a1 * s[0].y1 + (x - s[0].x1) * sections[0].b0;
        s[0].x1 = x;
        s[0].y1 = y;
        x = y;

        for (int k = 1; k < sectionCount; ++k)
        {
            y = sections[k].a1 * s[k].y1 + (sections[k].b1 * s[k].x1 + sections[k].b0 * x);
            s[k].x1 = x;
            s[k].y1 = y;
            x = y;
        }

        samples[i] = (float) x;
    }
}

void processSubsonicBatch (SubsonicBatchEntry* entries, int count, int n, int lanes) noexcept
{
    int i = 0;

    if (lanes >= 4 && getCpuFeatures().hasAvx2)
        for (; i + 3 < count; i += 4)
            processQuad (entries + i, n);

    if (lanes > 1)
        for (; i + 1 < count; i += 2)
            processPair (entries + i, n);

    for (; i < count; ++i)
        entries[i].network->processChannel (entries[i].channel, entries[i].samples, n);
}
