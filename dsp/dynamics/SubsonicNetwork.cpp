#include "SubsonicNetwork.h"

#include "dsp/oversampling/CpuFeatures.h"

#include <algorithm>
#include <cmath>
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
    void processPair (SubsonicBatchEntry& e0, SubsonicBatchEntry& e1, int n) noexcept
    {
        constexpr int count = SubsonicNetwork::sectionCount;
        __m128d b0[count], b1[count], a1[count], x1[count], y1[count];
        auto& s0 = e0.network->states[e0.channel];
        auto& s1 = e1.network->states[e1.channel];

        for (int k = 0; k < count; ++k)
        {
            const auto& c0 = e0.network->sections[k];
            const auto& c1 = e1.network->sections[k];
            b0[k] = _mm_set_pd (c1.b0, c0.b0);
            b1[k] = _mm_set_pd (c1.b1, c0.b1);
            a1[k] = _mm_set_pd (c1.a1, c0.a1);
            x1[k] = _mm_set_pd (s1[k].x1, s0[k].x1);
            y1[k] = _mm_set_pd (s1[k].y1, s0[k].y1);
        }

        for (int i = 0; i < n; ++i)
        {
            auto x = _mm_set_pd (readSample (e1.samples[i]), readSample (e0.samples[i]));

            auto y = _mm_add_pd (_mm_mul_pd (a1[0], y1[0]), _mm_mul_pd (_mm_sub_pd (x, x1[0]), b0[0]));
            x1[0] = x;
            y1[0] = y;
            x = y;

            for (int k = 1; k < count; ++k)
            {
                y = _mm_add_pd (_mm_mul_pd (a1[k], y1[k]), _mm_add_pd (_mm_mul_pd (b1[k], x1[k]), _mm_mul_pd (b0[k], x)));
                x1[k] = x;
                y1[k] = y;
                x = y;
            }

            const auto out = _mm_cvtpd_ps (x);
            e0.samples[i] = _mm_cvtss_f32 (out);
            e1.samples[i] = _mm_cvtss_f32 (_mm_shuffle_ps (out, out, 1));
        }

        for (int k = 0; k < count; ++k)
        {
            _mm_storel_pd (&s0[k].x1, x1[k]);
            _mm_storeh_pd (&s1[k].x1, x1[k]);
            _mm_storel_pd (&s0[k].y1, y1[k]);
            _mm_storeh_pd (&s1[k].y1, y1[k]);
        }
    }

    __attribute__ ((target ("avx2")))
    void processQuad (SubsonicBatchEntry* e, int n) noexcept
    {
        constexpr int count = SubsonicNetwork::sectionCount;
        __m256d b0[count], b1[count], a1[count], x1[count], y1[count];
        SubsonicNetwork::State* s[4] { e[0].network->states[e[0].channel], e[1].network->states[e[1].channel],
                                       e[2].network->states[e[2].channel], e[3].network->states[e[3].channel] };

        for (int k = 0; k < count; ++k)
        {
            const auto& c0 = e[0].network->sections[k];
            const auto& c1 = e[1].network->sections[k];
            const auto& c2 = e[2].network->sections[k];
            const auto& c3 = e[3].network->sections[k];
            b0[k] = _mm256_set_pd (c3.b0, c2.b0, c1.b0, c0.b0);
            b1[k] = _mm256_set_pd (c3.b1, c2.b1, c1.b1, c0.b1);
            a1[k] = _mm256_set_pd (c3.a1, c2.a1, c1.a1, c0.a1);
            x1[k] = _mm256_set_pd (s[3][k].x1, s[2][k].x1, s[1][k].x1, s[0][k].x1);
            y1[k] = _mm256_set_pd (s[3][k].y1, s[2][k].y1, s[1][k].y1, s[0][k].y1);
        }

        float* out[4] { e[0].samples, e[1].samples, e[2].samples, e[3].samples };

        for (int i = 0; i < n; ++i)
        {
            auto x = _mm256_set_pd (readSample (out[3][i]), readSample (out[2][i]), readSample (out[1][i]), readSample (out[0][i]));

            auto y = _mm256_add_pd (_mm256_mul_pd (a1[0], y1[0]), _mm256_mul_pd (_mm256_sub_pd (x, x1[0]), b0[0]));
            x1[0] = x;
            y1[0] = y;
            x = y;

            for (int k = 1; k < count; ++k)
            {
                y = _mm256_add_pd (_mm256_mul_pd (a1[k], y1[k]),
                                   _mm256_add_pd (_mm256_mul_pd (b1[k], x1[k]), _mm256_mul_pd (b0[k], x)));
                x1[k] = x;
                y1[k] = y;
                x = y;
            }

            alignas (16) float result[4];
            _mm_store_ps (result, _mm256_cvtpd_ps (x));
            out[0][i] = result[0];
            out[1][i] = result[1];
            out[2][i] = result[2];
            out[3][i] = result[3];
        }

        for (int k = 0; k < count; ++k)
        {
            alignas (32) double xs[4], ys[4];
            _mm256_store_pd (xs, x1[k]);
            _mm256_store_pd (ys, y1[k]);

            for (int lane = 0; lane < 4; ++lane)
            {
                s[lane][k].x1 = xs[lane];
                s[lane][k].y1 = ys[lane];
            }
        }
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
            processPair (entries[i], entries[i + 1], n);

    for (; i < count; ++i)
        entries[i].network->processChannel (entries[i].channel, entries[i].samples, n);
}
