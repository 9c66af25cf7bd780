// The passes of ComplexFft, written once for every form. This file has no include guard:
// ComplexFftForms.cpp includes it once per form, inside that form's own namespace, after
// defining VELMOR_FFT_TARGET (the form's target attribute, or nothing) and a type Lanes:
//
//     V                         a vector of `points` complex values, interleaved (re, im)
//     load (p), store (p, v)    unaligned
//     add, sub, mul, broadcast  lane-wise; broadcast fills every float lane with x
//     rotate<inverse> (e)       -i e for the forward transform, +i e for the inverse
//     twiddle<inverse> (z, wr, wi)
//                               z w (forward) or z conj (w) (inverse), with the real and the
//                               imaginary part of w each in both lanes of a point
//     storeQuad (y, y0, y1, y2, y3)
//                               for the points l of the vectors: y0[l], y1[l], y2[l], y3[l]
//                               to y + 8 l
//
// Offsets below count floats: complex point i lies at 2 i.

/** The radix-4 butterfly without twiddles (decimation in frequency). */
template <bool inverse>
VELMOR_FFT_TARGET inline void butterfly (typename Lanes::V a, typename Lanes::V b, typename Lanes::V c, typename Lanes::V d,
                                         typename Lanes::V& y0, typename Lanes::V& y1, typename Lanes::V& y2,
                                         typename Lanes::V& y3) noexcept
{
    const auto sumAc = Lanes::add (a, c);
    const auto differenceAc = Lanes::sub (a, c);
    const auto sumBd = Lanes::add (b, d);
    const auto rotated = Lanes::template rotate<inverse> (Lanes::sub (b, d));
    y0 = Lanes::add (sumAc, sumBd);
    y1 = Lanes::add (differenceAc, rotated);
    y2 = Lanes::sub (sumAc, sumBd);
    y3 = Lanes::sub (differenceAc, rotated);
}

/** Pass 0 (n = N, stride 1), `points` butterflies at a time: the inputs p, p + m, p + 2m,
    p + 3m are contiguous runs, the twiddles vectors, and the four outputs of butterfly p
    land side by side at 4p. */
template <bool inverse>
VELMOR_FFT_TARGET void firstPass (const float* x, float* y, const float* w, int32_t m) noexcept
{
    const auto run = 2 * m;   // floats per quarter, and per twiddle array

    for (int32_t i = 0; i < run; i += 2 * Lanes::points)
    {
        typename Lanes::V y0, y1, y2, y3;
        butterfly<inverse> (Lanes::load (x + i), Lanes::load (x + run + i), Lanes::load (x + 2 * run + i),
                            Lanes::load (x + 3 * run + i), y0, y1, y2, y3);

        y1 = Lanes::template twiddle<inverse> (y1, Lanes::load (w + i), Lanes::load (w + run + i));
        y2 = Lanes::template twiddle<inverse> (y2, Lanes::load (w + 2 * run + i), Lanes::load (w + 3 * run + i));
        y3 = Lanes::template twiddle<inverse> (y3, Lanes::load (w + 4 * run + i), Lanes::load (w + 5 * run + i));
        Lanes::storeQuad (y + 4 * i, y0, y1, y2, y3);
    }
}

/** A radix-4 pass with twiddles over m butterflies at stride s (a multiple of `points`):
    butterfly p reads x[q + s (p + j m)] and writes y[q + s (4p + j)], j = 0..3, for the s
    contiguous points q, under one twiddle triple. */
template <bool inverse>
VELMOR_FFT_TARGET void twiddledPass (const float* x, float* y, const float* w, int32_t m, int32_t s) noexcept
{
    const auto run = 2 * s;
    const auto quarter = run * m;

    for (int32_t p = 0; p < m; ++p, w += 6)
    {
        const auto w1r = Lanes::broadcast (w[0]), w1i = Lanes::broadcast (w[1]);
        const auto w2r = Lanes::broadcast (w[2]), w2i = Lanes::broadcast (w[3]);
        const auto w3r = Lanes::broadcast (w[4]), w3i = Lanes::broadcast (w[5]);
        const auto* in = x + run * p;
        auto* out = y + 4 * run * p;

        for (int32_t q = 0; q < run; q += 2 * Lanes::points)
        {
            typename Lanes::V y0, y1, y2, y3;
            butterfly<inverse> (Lanes::load (in + q), Lanes::load (in + quarter + q), Lanes::load (in + 2 * quarter + q),
                                Lanes::load (in + 3 * quarter + q), y0, y1, y2, y3);

            Lanes::store (out + q, y0);
            Lanes::store (out + run + q, Lanes::template twiddle<inverse> (y1, w1r, w1i));
            Lanes::store (out + 2 * run + q, Lanes::template twiddle<inverse> (y2, w2r, w2i));
            Lanes::store (out + 3 * run + q, Lanes::template twiddle<inverse> (y3, w3r, w3i));
        }
    }
}

/** The last pass for even orders: radix-4 at stride s = N/4, no twiddles; the inverse
    scales by 1/N on the way out (a power of two: exact). */
template <bool inverse>
VELMOR_FFT_TARGET void lastRadix4Pass (const float* x, float* y, int32_t s, float scale) noexcept
{
    const auto run = 2 * s;
    const auto factor = Lanes::broadcast (scale);

    for (int32_t q = 0; q < run; q += 2 * Lanes::points)
    {
        typename Lanes::V y0, y1, y2, y3;
        butterfly<inverse> (Lanes::load (x + q), Lanes::load (x + run + q), Lanes::load (x + 2 * run + q),
                            Lanes::load (x + 3 * run + q), y0, y1, y2, y3);

        if constexpr (inverse)
        {
            y0 = Lanes::mul (y0, factor);
            y1 = Lanes::mul (y1, factor);
            y2 = Lanes::mul (y2, factor);
            y3 = Lanes::mul (y3, factor);
        }

        Lanes::store (y + q, y0);
        Lanes::store (y + run + q, y1);
        Lanes::store (y + 2 * run + q, y2);
        Lanes::store (y + 3 * run + q, y3);
    }
}

/** The last pass for odd orders: radix-2 at stride s = N/2, no twiddles. */
template <bool inverse>
VELMOR_FFT_TARGET void lastRadix2Pass (const float* x, float* y, int32_t s, float scale) noexcept
{
    const auto run = 2 * s;
    const auto factor = Lanes::broadcast (scale);

    for (int32_t q = 0; q < run; q += 2 * Lanes::points)
    {
        const auto a = Lanes::load (x + q);
        const auto b = Lanes::load (x + run + q);
        auto sum = Lanes::add (a, b);
        auto difference = Lanes::sub (a, b);

        if constexpr (inverse)
        {
            sum = Lanes::mul (sum, factor);
            difference = Lanes::mul (difference, factor);
        }

        Lanes::store (y + q, sum);
        Lanes::store (y + run + q, difference);
    }
}

/** The whole transform: the twiddled passes alternate between the scratch buffer and the
    output so that the last pass writes the output. */
template <bool inverse>
VELMOR_FFT_TARGET void transform (const ComplexFftTables& tables, const float* input, float* output) noexcept
{
    const auto n = (int32_t) 1 << tables.order;

    if (n == 1)
    {
        output[0] = input[0];
        output[1] = input[1];
        return;
    }

    const auto twiddled = twiddledPassCount (tables.order);
    const auto* source = input;
    const auto* w = tables.passes;
    auto length = n;
    int32_t stride = 1;

    for (int32_t k = 0; k < twiddled; ++k)
    {
        auto* target = (twiddled - k) % 2 == 0 ? output : tables.scratch;
        const auto m = length / 4;

        // The scalar form reads pass 0's twiddles from the common table (the vector
        // tables exist from 16 points only).
        if (k == 0 && Lanes::points > 1)
            firstPass<inverse> (source, target, tables.firstPass, m);
        else
            twiddledPass<inverse> (source, target, w, m, stride);

        w += 6 * m;
        source = target;
        length = m;
        stride *= 4;
    }

    const auto scale = 1.0f / (float) n;

    if (length == 4)
        lastRadix4Pass<inverse> (source, output, stride, scale);
    else
        lastRadix2Pass<inverse> (source, output, stride, scale);
}
