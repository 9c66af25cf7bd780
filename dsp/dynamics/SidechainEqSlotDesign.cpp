// The band shapes of the sidechain EQ: how SidechainEqFilter::designSlot fills a slot.
//
// - Harmonic Peak: a row of narrow cookbook peaks (alpha three times smaller than the
//   cookbook's) on the harmonics of a fundamental, each spread^j of the gain, faded out
//   smoothly over the last tenth below min(0.49 fs, 20 kHz).
// - Peak: order E blends a Butterworth-prototype peaking filter of order floor(E/2) with
//   one of order floor(E/2) + 1 (the prototype's pole pairs moved to the centre frequency
//   by the low-pass to band-pass transform, zeros at radius W and poles at 1/W, each
//   section normalised to unit gain at the edge away from the centre).
// - Low and high pass: Butterworth sections; a fractional order morphs the section Qs
//   between orders N and N + 1 and adds a ladder of twelve first-order shelves, one octave
//   apart, that adds (even N) or takes back (odd N) the fractional slope.
// - Shelves: the gain spread over the sections of the order (first-order sections carry
//   half the share of second-order ones).

#include "SidechainEqFilter.h"

#include "BiquadCascade.h"
#include "SidechainEqOrder.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace
{
    constexpr double pi = 3.14159265358979323846;
    constexpr double twoPi = 2.0 * pi;

    using Complex = std::complex<double>;

    bool allFinite (double a, double b, double c, double d, double e) noexcept
    {
        return std::isfinite (a) && std::isfinite (b) && std::isfinite (c) && std::isfinite (d) && std::isfinite (e);
    }

    bool isPassOrShelf (int type) noexcept
    {
        return type == BiquadType::LowPass || type == BiquadType::HighPass
            || type == BiquadType::LowShelf || type == BiquadType::HighShelf;
    }

    /** The clamped terms of one design at the slot's rate. */
    struct DesignTerms
    {
        double fs, frequency, q, gainDb;

        // Keeping the frequency at 0.49 of the rate or lower holds tan(pi f / fs) positive and
        // finite, and the floor of 0.1 on q keeps the divisions by it bounded.
        DesignTerms (double sampleRate, const SidechainEqDesign& d) noexcept
            : fs (sampleRate),
              frequency (std::max (std::min (d.frequency, 0.49 * sampleRate), 10.0)),
              q (std::max (std::min (d.q, 18.0), 0.1)),
              gainDb (std::max (std::min (d.gainDb, 24.0), -24.0))
        {
        }
    };

    /** One root pair of the band-pass transform x + K^2/x = P: the root of larger
        magnitude and its partner, ordered by imaginary part. */
    void transformRoots (Complex P, double K, Complex& xa, Complex& xb) noexcept
    {
        const auto half = 0.5 * P;
        const auto root = std::sqrt (half * half - Complex (K * K, 0.0));
        // The roots multiply to K * K, so only the larger is taken from the sum and the smaller
        // follows by division, which avoids the cancellation of subtracting two nearly equal
        // numbers.
        const auto first = half + root, second = half - root;
        const auto u = std::abs (first) >= std::abs (second) ? first : second;
        const auto v = Complex (K * K, 0.0) / u;

        // Zeros and poles are transformed in separate calls; the fixed order lets a zero share its
        // section with the pole on the same side of the centre frequency.
        if (u.imag() >= v.imag())
        {
            xa = u;
            xb = v;
        }
        else
        {
            xa = v;
            xb = u;
        }
    }

    Complex bilinear (Complex x) noexcept
    {
        return (1.0 + x) / (1.0 - x);
    }
}

//==============================================================================
void RampedBiquadSection::setValidatedTarget (double rb0, double rb1, double rb2,
                                              double ra0, double ra1, double ra2, int n) noexcept
{
    if (std::isfinite (ra0) && std::abs (ra0) > 1.0e-12 && allFinite (rb0, rb1, rb2, ra1, ra2))
    {
        const double c[5] { rb0 / ra0, rb1 / ra0, rb2 / ra0, ra1 / ra0, ra2 / ra0 };

        if (allFinite (c[0], c[1], c[2], c[3], c[4]))
        {
            setTarget (c, n);
            return;
        }
    }

    makePassThrough();
}

void RampedBiquadSection::design (double fs, int type, double f, double q, double g,
                                  bool shelfUsesQ, bool firstOrder, int n) noexcept
{
    if (firstOrder && isPassOrShelf (type))
    {
        // V is the full linear gain here, 10^(g/20), while the second-order shapes below use its
        // square root A. The low shelf has gain V at DC and 1 at Nyquist, the high shelf the
        // reverse.
        const auto T = std::tan (pi * f / fs);
        const auto V = std::pow (10.0, g / 20.0);
        const auto a1Raw = (T - 1.0) / (T + 1.0);
        double b0Raw = 1.0, b1Raw = 0.0;

        switch (type)
        {
            case BiquadType::LowPass:   b0Raw = T / (T + 1.0);             b1Raw = T / (T + 1.0); break;
            case BiquadType::HighPass:  b0Raw = 1.0 / (T + 1.0);           b1Raw = -1.0 / (T + 1.0); break;
            case BiquadType::LowShelf:  b0Raw = (T * V + 1.0) / (T + 1.0); b1Raw = (T * V - 1.0) / (T + 1.0); break;
            default:                    b0Raw = (T + V) / (T + 1.0);       b1Raw = (T - V) / (T + 1.0); break;
        }

        setValidatedTarget (b0Raw, b1Raw, 0.0, 1.0, a1Raw, 0.0, n);
        return;
    }

    const auto w0 = twoPi * f / fs;
    const auto sn = std::sin (w0);
    const auto cs = std::cos (w0);
    const auto alpha = sn / (2.0 * q);
    const auto A = std::pow (10.0, g / 40.0);
    const auto shelf = shelfUsesQ ? sn * std::sqrt (A) / q : sn * std::sqrt (2.0 * A);

    switch (type)
    {
        case BiquadType::LowPass:
            setValidatedTarget ((1.0 - cs) * 0.5, 1.0 - cs, (1.0 - cs) * 0.5, 1.0 + alpha, -2.0 * cs, 1.0 - alpha, n);
            return;

        case BiquadType::HighPass:
            setValidatedTarget ((1.0 + cs) * 0.5, -(1.0 + cs), (1.0 + cs) * 0.5, 1.0 + alpha, -2.0 * cs, 1.0 - alpha, n);
            return;

        case BiquadType::Peak:
            // The gain at the centre is A * A = 10^(g/20), and changing the sign of g swaps
            // numerator and denominator, so a cut undoes the equal boost.
            setValidatedTarget (1.0 + alpha * A, -2.0 * cs, 1.0 - alpha * A, 1.0 + alpha / A, -2.0 * cs, 1.0 - alpha / A, n);
            return;

        case BiquadType::LowShelf:
            setValidatedTarget (A * ((A + 1.0) - (A - 1.0) * cs + shelf),
                                2.0 * A * ((A - 1.0) - (A + 1.0) * cs),
                                A * ((A + 1.0) - (A - 1.0) * cs - shelf),
                                (A + 1.0) + (A - 1.0) * cs + shelf,
                                -2.0 * ((A - 1.0) + (A + 1.0) * cs),
                                (A + 1.0) + (A - 1.0) * cs - shelf, n);
            return;

        case BiquadType::HighShelf:
            setValidatedTarget (A * ((A + 1.0) + (A - 1.0) * cs + shelf),
                                -2.0 * A * ((A - 1.0) + (A + 1.0) * cs),
                                A * ((A + 1.0) + (A - 1.0) * cs - shelf),
                                (A + 1.0) - (A - 1.0) * cs + shelf,
                                2.0 * ((A - 1.0) - (A + 1.0) * cs),
                                (A + 1.0) - (A - 1.0) * cs - shelf, n);
            return;

        default:
            setValidatedTarget (1.0, 0.0, 0.0, 1.0, 0.0, 0.0, n);
            return;
    }
}

//==============================================================================
void RampedBiquadCascade::appendPeakSections (int& index, int order, double f, double q, double g, int n) noexcept
{
    const auto fs = sampleRate;

    if (order <= 1)
    {
        sections[index++].design (fs, BiquadType::Peak, f, q, g, false, false, n);
        return;
    }

    const auto M = order;
    const auto K = std::tan (pi * f / fs);
    // The M sections together reach W^(2M) at the centre, which is g dB: for 12 dB and M = 2, W is
    // 1.4125 and W^4 is 3.98.
    const auto W = std::pow (10.0, g / (40.0 * M));
    const auto B = K / q;
    // K is 1 at a quarter of the sample rate, so centres up to there are normalised at Nyquist and
    // higher ones at DC.
    const auto normaliseAtNyquist = K <= 1.0;   // unit gain at the edge away from the centre

    auto writeSection = [&] (double n1, double n2, double d1, double d2)
    {
        // N and D at z^-1 = -1 (Nyquist) or 1 (DC).
        const auto x = normaliseAtNyquist ? -1.0 : 1.0;
        const auto k = (1.0 + d1 * x + d2 * x * x) / (1.0 + n1 * x + n2 * x * x);
        const double c[5] { k, k * n1, k * n2, d1, d2 };
        sections[index++].setTarget (c, n);
    };

    // Goes from the lowest-Q poles to the highest. An order of 3 writes one section for i = 1 and
    // two for i = 0, so M sections come out in total.
    for (int i = (M - 1) / 2; i >= 0; --i)
    {
        const auto theta = (2 * i + 1) * pi / (2.0 * M);
        const auto s = std::sin (theta);
        const auto isRealPole = (M % 2 == 1) && i == (M - 1) / 2;
        const auto c = isRealPole ? 0.0 : std::cos (theta);

        Complex zeroA, zeroB, poleA, poleB;
        transformRoots (B * W * Complex (-s, c), K, zeroA, zeroB);
        transformRoots (B / W * Complex (-s, c), K, poleA, poleB);

        const auto za = bilinear (zeroA), zb = bilinear (zeroB);
        const auto pa = bilinear (poleA), pb = bilinear (poleB);

        if (isRealPole)
        {
            // With a real P the two roots are a conjugate pair or both real, so their sum and
            // product are real and one section holds them both.
            writeSection (-(za.real() + zb.real()), (za * zb).real(), -(pa.real() + pb.real()), (pa * pb).real());
        }
        else
        {
            writeSection (-2.0 * za.real(), std::norm (za), -2.0 * pa.real(), std::norm (pa));
            writeSection (-2.0 * zb.real(), std::norm (zb), -2.0 * pb.real(), std::norm (pb));
        }
    }
}

//==============================================================================
void SidechainEqFilter::designSlot (int slotIndex, const SidechainEqDesign& d, bool clearFirst) noexcept
{
    auto& slot = slots[slotIndex];

    // A clear start also drops the designed flag, which makes the design functions use a ramp of 0
    // samples; without it the sections move on from the values being heard.
    if (clearFirst)
    {
        slot.sampleRate = std::max (sampleRate, 8000.0);
        slot.designed = false;
        slot.reset();
    }

    if (d.isHarmonic())
        designHarmonicPeak (slot, d);
    else
        designStandard (slot, d);

    // Set only now because the design functions read the flag's earlier value to choose between
    // jumping and ramping.
    slot.designed = true;
    designs[slotIndex] = d;
}

void SidechainEqFilter::designHarmonicPeak (RampedBiquadCascade& slot, const SidechainEqDesign& d) noexcept
{
    const DesignTerms terms (slot.sampleRate, d);
    const auto fs = terms.fs;
    const auto count = harmonicPeakCount (fs, d.frequency, d.gainDb, (int) d.order, d.spread, d.parity, 0.0);

    const auto ramping = slot.designed && slot.harmonic;
    const auto n = ramping ? slot.rampLength : 0;

    if (! slot.harmonic)
        slot.reset();

    slot.harmonic = true;

    const auto ratio = std::clamp (d.spread, 0.0, 1.0);
    const auto mode = std::min (d.parity, 2);
    const auto top = std::min (0.49 * fs, 20000.0);
    const auto width = std::max (0.1 * top, 1.0);
    auto ratioPower = 1.0;

    for (int j = 0; j < count; ++j)
    {
        auto frequency = terms.frequency;
        auto w = 1.0;
        auto quality = terms.q;

        if (j > 0)
        {
            const auto h = mode == sidechainEqParityBoth ? j + 1 : (mode == sidechainEqParityOdd ? 2 * j + 1 : 2 * j);
            frequency = h * terms.frequency;
            w = std::clamp ((top - frequency) / width, 0.0, 1.0);
            // Q grows with the harmonic number so that the harmonics stay equally wide in Hz: at
            // 100 Hz and q 2, the third has 300 / 6 = 50 Hz, like the fundamental's 100 / 2,
            // before the narrowing in alpha.
            quality = std::max (terms.q, 1.0) * h;
        }

        // The factor (0.075 - 0.05 w) w^2 equals the smoothstep of w divided by 40: 0.025 at w =
        // 1, and 0.0125 at w = 0.5, where the peak keeps half its dB gain.
        const auto A = std::pow (10.0, (0.075 - 0.05 * w) * w * w * terms.gainDb * ratioPower);
        const auto w0 = twoPi * std::min (0.49 * fs, frequency) / fs;
        const auto alpha = std::sin (w0) / (6.0 * quality);
        const auto cs = std::cos (w0);

        auto& section = slot.sections[j];

        // A peak that joins the row while the others ramp starts from a silent pass-through.
        if (ramping && j >= slot.sectionCount)
            section.makePassThrough();

        section.setValidatedTarget (1.0 + alpha * A, -2.0 * cs, 1.0 - alpha * A,
                                    1.0 + alpha / A, -2.0 * cs, 1.0 - alpha / A, n);
        ratioPower *= ratio;
    }

    // Stored after the loop, which compares j with the previous count to find the peaks that are
    // new.
    slot.sectionCount = count;
}

void SidechainEqFilter::designStandard (RampedBiquadCascade& slot, const SidechainEqDesign& d) noexcept
{
    const auto E = quantizeEqOrder (d.order);
    const auto N = (int) std::floor (E);
    const auto f = E - N;

    // N and whether f is zero decide how many sections there are and what each one does. When
    // either changes, the slot is cleared and n becomes 0 below.
    if (N != slot.integerOrder || (f > 0.0) != (slot.fractionalOrder > 0.0))
    {
        slot.designed = false;
        slot.reset();
    }

    slot.fractionalOrder = f;
    slot.integerOrder = N;

    const auto sameShape = slot.designed && ! slot.harmonic && d.type == slot.type;
    const auto n = sameShape ? slot.rampLength : 0;

    if (d.type != slot.type || slot.harmonic)
        slot.reset();

    slot.harmonic = false;
    slot.type = d.type;

    const DesignTerms terms (slot.sampleRate, d);
    const auto fs = terms.fs, F = terms.frequency, Q = terms.q, G = terms.gainDb;
    int count = 0;

    // Both helpers append at count, so the order of calls fixes the section that each part
    // occupies, and a ramp relies on the same part returning to the same index.
    auto second = [&] (double q, double gainDb, bool shelfUsesQ)
    {
        slot.sections[count++].design (fs, d.type, F, q, gainDb, shelfUsesQ, false, n);
    };

    auto first = [&] (double gainDb)
    {
        slot.sections[count++].design (fs, d.type, F, Q, gainDb, false, true, n);
    };

    const auto isPass = d.type == BiquadType::LowPass || d.type == BiquadType::HighPass;
    const auto isShelf = d.type == BiquadType::LowShelf || d.type == BiquadType::HighShelf;

    if (d.type == BiquadType::Peak)
    {
        // An order of 5 gives P = 2.5, R = 2 and h = 0.5: a 12 dB peak becomes 6 dB from two
        // sections and 6 dB from three, and the dB add up in series. Orders below 2 keep one peak
        // and lower its Q instead, to half at order 1.
        const auto P = std::max (E, 2.0) / 2.0;
        const auto R = (int) std::floor (P);
        const auto h = P - R;
        slot.appendPeakSections (count, R, F, std::max (std::min (E / 2.0, 1.0) * Q, 0.1), (1.0 - h) * G, n);

        if (h > 0.0)
            slot.appendPeakSections (count, R + 1, F, Q, h * G, n);
    }
    else if (isPass && f > 0.0)
    {
        for (int i = 0; i < N / 2; ++i)
        {
            const auto qHigh = butterworthSectionQ (N + 1, i, Q);
            const auto qLow = butterworthSectionQ (N, i, Q);
            // A geometric blend: for N = 4, f = 0.5 and q = 0.7071 the first section lies between
            // 1.307 and 1.618, at 1.454.
            second (std::pow (qLow, 1.0 - f) * std::pow (qHigh, f), 0.0, false);
        }

        const auto odd = (N % 2) == 1;
        double a = f;

        if (odd)
        {
            // An odd N gets a full second-order section in place of its first-order one, so N = 3
            // has 24 dB per octave before the ladder takes back 1 - f. At f near 0 its Q nears
            // 0.5, two equal real poles.
            const auto qTop = butterworthSectionQ (N + 1, N / 2, Q);
            second (std::pow (qTop, f) * std::pow (0.5, 1.0 - f), 0.0, false);
            a = 1.0 - f;
        }

        const auto b = 1.0 - a;
        const auto T = std::tan (pi * F / fs);
        const auto lowPass = d.type == BiquadType::LowPass;
        double b0s[12], b1s[12], a1s[12];

        for (int k = 0; k < 12; ++k)
        {
            // Each rung spans the fraction a of an octave between p and z, then leaves b flat up
            // to the next p. With a = 0.5 the corners are 2^0.25, 2^0.75, 2^1.25 and so on, which
            // averages 3 dB per octave.
            const auto p = std::pow (2.0, k + b / 2.0);
            auto z = std::pow (2.0, a) * p;

            if (k == 11)
                z /= b;

            // A low pass with the denominator corner first falls along the rung; swapping the two
            // makes it rise. The high pass uses the same corners mirrored below F, with unit gain
            // at Nyquist instead of DC.
            const auto cn = odd ? p : z;
            const auto cd = odd ? z : p;

            if (lowPass)
            {
                const auto Kn = 1.0 / (cn * T), Kd = 1.0 / (cd * T);
                b0s[k] = (1.0 + Kn) / (1.0 + Kd);
                b1s[k] = (1.0 - Kn) / (1.0 + Kd);
                a1s[k] = (1.0 - Kd) / (1.0 + Kd);
            }
            else
            {
                const auto Kn = T / cn, Kd = T / cd;
                b0s[k] = (Kn + 1.0) / (Kd + 1.0);
                b1s[k] = (Kn - 1.0) / (Kd + 1.0);
                a1s[k] = (Kd - 1.0) / (Kd + 1.0);
            }
        }

        // Neighbouring rungs are multiplied into one biquad, so twelve shelves take six sections.
        for (int m = 0; m < 6; ++m)
        {
            const auto i = 2 * m, j = 2 * m + 1;
            const double c[5] { b0s[i] * b0s[j], b0s[i] * b1s[j] + b1s[i] * b0s[j], b1s[i] * b1s[j],
                                a1s[i] + a1s[j], a1s[i] * a1s[j] };
            slot.sections[count++].setTarget (c, n);
        }
    }
    else if (isShelf && f > 0.0)
    {
        // Q is limited to 0.35..3 once the order exceeds 2; qa is the value for order N and qb for
        // N + 1, so qs meets the whole-order branch at both ends.
        const auto qa = N >= 3 ? std::clamp (Q, 0.35, 3.0) : Q;
        const auto qb = N >= 2 ? std::clamp (Q, 0.35, 3.0) : Q;
        const auto qs = (1.0 - f) * qa + f * qb;

        for (int i = 0; i < N / 2; ++i)
            second (qs, 2.0 * G / E, d.shelfUsesQ);

        if (N % 2 == 1)
        {
            // The shares sum to G: for order 3.5 and 7 dB, one section has 4 dB and these two 1.5
            // dB each. Towards f = 0 the second-order part fades out, towards f = 1 the
            // first-order one.
            first ((1.0 - f) * (1.0 + f) * G / E);
            second (qs, f * (1.0 + f) * G / E, d.shelfUsesQ);
        }
        else
        {
            first (f * G / E);
        }
    }
    else
    {
        const auto sections = (N + 1) / 2;

        for (int i = 0; i < sections; ++i)
        {
            // An odd order ends in one first-order section: order 5 has two second-order sections
            // and then this one.
            const auto firstOrder = (N % 2 == 1) && i == N / 2 && isPassOrShelf (d.type);

            if (isPass)
            {
                if (firstOrder)
                    first (0.0);
                else
                    second (N <= 2 ? Q : butterworthSectionQ (N, i, Q), 0.0, false);
            }
            else if (isShelf)
            {
                if (firstOrder)
                    first (G / N);
                else
                    second (N > 2 ? std::clamp (Q, 0.35, 3.0) : Q, 2.0 * G / N, d.shelfUsesQ);
            }
            else
            {
                second (Q, G, d.shelfUsesQ);
            }
        }
    }

    slot.sectionCount = count;
}
