/*
 * Computes the smoothed gain reduction of several compressor channels side by side, one vector
 * lane per channel, over a block of samples. runReductionLanes sorts the lanes: channels that meet
 * takesVectorForm run in SSE2 or AVX2 groups, the others through the channel's own per-sample
 * functions. A group loads detector, low-pass and smoothing state into vectors, runs the block and
 * stores the state of its real lanes back, so the next block can continue in either form. Clean
 * and Fat run chunk by chunk with a pass per stage, while Warm, Punch and Vintage finish each
 * sample in one loop. The vector steps repeat the scalar formulas term by term, so a change to a
 * detector or curve has to be made in both places.
 */
#include "StyleReductionLanes.h"

#include "dsp/oversampling/CpuFeatures.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <emmintrin.h>

// The lane helpers below pass vectors by value between always-inline functions only, so
// no call crosses an ABI boundary.
#pragma GCC diagnostic ignored "-Wpsabi"

// Every helper of the vector forms is inlined into the form's entry function, which
// alone carries the target attribute: no out-of-line copy is compiled for AVX2.
#define LANE_INLINE __attribute__ ((always_inline)) inline

namespace
{
    // The style numbers that callers pass in. runGroup folds them with the ramp flag into style *
    // 2 + ramped, so Vintage with a ramp is 3 * 2 + 1 = 7; they have to stay distinct integers.
    constexpr int clean = 0, warm = 1, punch = 2, vintage = 3, fat = 4;

    //==============================================================================
    // The scalar form: the channel's own per-sample code.

    template <int style>
    void runScalarLane (const ReductionLane& lane, int n) noexcept
    {
        auto& c = *lane.channel;

        for (int i = 0; i < n; ++i)
        {
            // Cleared before the update so that lane.limited[i] describes this sample alone. After
            // the loop the channel keeps the last sample's flag, and the vector groups restore the
            // same end state from limited[n - 1].
            c.limited = false;
            // One ramp serves all five styles. Reading it also advances it, so it is read exactly
            // once per sample, whatever the style does with the value.
            const auto coefficient = c.cleanSmoothing.getNextValue();
            const auto e = CompressorChannel::envelopeLevel (lane.envelope[i]);
            const auto h = lane.blend[i];
            double r;

            // Clean, Warm and Fat pass the envelope to their update directly. Punch and Vintage
            // first turn it into a level in dB, because their detectors work on the gain
            // reduction. Only Warm and Punch read lane.detector.
            if constexpr (style == clean)
                r = c.updateCleanReduction (e, h, coefficient);
            else if constexpr (style == warm)
                r = c.updateWarmReduction (e, lane.detector[i], h, coefficient);
            else if constexpr (style == punch)
                r = c.updatePunchReduction (c.punchVintageLevelDb (e, h), e, lane.detector[i], coefficient);
            else if constexpr (style == vintage)
                r = c.updateVintageReduction (c.punchVintageLevelDb (e, h), coefficient);
            else
                r = c.updateFatReduction (e, h, coefficient);

            lane.reduction[i] = r;
            lane.limited[i] = c.limited ? 1 : 0;
        }
    }

    // Turns the run-time style into a template argument once per block, so the sample loop holds
    // no style branch. A number outside the five styles runs as Clean; takesVectorForm refuses
    // such numbers, so they end up here in every form.
    void runScalarLane (int style, const ReductionLane& lane, int n) noexcept
    {
        switch (style)
        {
            case warm:    runScalarLane<warm> (lane, n); break;
            case punch:   runScalarLane<punch> (lane, n); break;
            case vintage: runScalarLane<vintage> (lane, n); break;
            case fat:     runScalarLane<fat> (lane, n); break;
            default:      runScalarLane<clean> (lane, n); break;
        }
    }

    //==============================================================================
    // Vector types of L lanes (GCC vector extensions: element-wise IEEE arithmetic,
    // comparisons giving all-ones masks, a ? b : c selecting per lane).

    template <int L>
    struct Lanes
    {
        // D, F, M, U and N have the same number of lanes, not the same width: for L = 4, D, M and
        // U take 32 bytes, F and N 16. A comparison of D gives 64-bit masks and one of F gives
        // 32-bit masks, so masks of the two kinds cannot be mixed without a conversion.
        typedef double D __attribute__ ((vector_size (8 * L)));
        typedef float F __attribute__ ((vector_size (4 * L)));
        typedef int64_t M __attribute__ ((vector_size (8 * L)));    ///< masks and bits of D
        typedef uint64_t U __attribute__ ((vector_size (8 * L)));
        typedef int32_t N __attribute__ ((vector_size (4 * L)));    ///< masks of F, indices
    };

    // The vector extension repeats the scalar operand across the lanes. A scalar of -0.0 would
    // come out as +0.0, since 0 + -0 is +0; no caller here passes one.
    template <typename V, typename S>
    LANE_INLINE V splat (S x) noexcept { return V {} + x; }

    /** std::max (a, b) lane by lane, NaN and signed zeros included. */
    template <typename V>
    LANE_INLINE V maxOf (V a, V b) noexcept { return a < b ? b : a; }

    /** std::min (a, b) lane by lane. */
    template <typename V>
    LANE_INLINE V minOf (V a, V b) noexcept { return b < a ? b : a; }

    template <int L>
    LANE_INLINE typename Lanes<L>::D absOf (typename Lanes<L>::D x) noexcept
    {
        using D = typename Lanes<L>::D;
        using U = typename Lanes<L>::U;
        // Clears the sign bit alone, so infinities become +infinity and a NaN stays a NaN, as with
        // std::abs. L must be given explicitly because it cannot be deduced from the nested vector
        // type.
        return (D) ((U) x & 0x7fffffffffffffffull);
    }

    template <int L>
    LANE_INLINE typename Lanes<L>::F absOf (typename Lanes<L>::F x) noexcept
    {
        using F = typename Lanes<L>::F;
        using N = typename Lanes<L>::N;
        return (F) ((N) x & 0x7fffffff);
    }

    /** std::clamp (v, lo, hi) lane by lane. */
    template <typename V>
    LANE_INLINE V clampOf (V v, V lo, V hi) noexcept { return v < lo ? lo : (hi < v ? hi : v); }

    template <int L>
    LANE_INLINE typename Lanes<L>::M finite (typename Lanes<L>::D x) noexcept
    {
        // A comparison with a NaN is false and an infinity is above DBL_MAX, so one comparison
        // rejects both without a call to std::isfinite per lane.
        return absOf<L> (x) <= DBL_MAX;
    }

    /** std::sqrt lane by lane, in SSE2 pairs (the same correctly rounded square root). */
    template <int L>
    LANE_INLINE typename Lanes<L>::D sqrtOf (typename Lanes<L>::D x) noexcept
    {
        typename Lanes<L>::D out;

        // Steps in pairs, so L has to be even; the groups use 2 or 4 lanes. The memcpy calls move
        // the bits between the generic vector and the intrinsic type without an aliasing cast.
        for (int j = 0; j < L; j += 2)
        {
            __m128d pair;
            std::memcpy (&pair, reinterpret_cast<const double*> (&x) + j, sizeof (pair));
            pair = _mm_sqrt_pd (pair);
            std::memcpy (reinterpret_cast<double*> (&out) + j, &pair, sizeof (pair));
        }

        return out;
    }

    template <int L>
    LANE_INLINE bool anyOf (typename Lanes<L>::M m) noexcept
    {
        int64_t any = 0;

        for (int j = 0; j < L; ++j)
            any |= m[j];

        return any != 0;
    }

    template <int L>
    LANE_INLINE typename Lanes<L>::D gather (const double* const* p, int i) noexcept
    {
        // Sample i of L separate channel buffers becomes one vector: lane j comes from p[j]. The
        // buffers are not interleaved, so each lane costs a load of its own.
        typename Lanes<L>::D v;

        for (int j = 0; j < L; ++j)
            v[j] = p[j][i];

        return v;
    }

    template <int L>
    LANE_INLINE typename Lanes<L>::M widen (typename Lanes<L>::N m) noexcept
    {
        return __builtin_convertvector (m, typename Lanes<L>::M);
    }

    //==============================================================================
    // The shared steps, each the lane form of its per-channel function.

    /** levelCurve: the single-precision arctangent form, 0 for levels that are not finite
        or not above 0, the constant from 1e8 up. Levels in (0, 1e-30), where the
        per-channel code switches to double precision, are recomputed lane by lane when
        `tinyPossible` (a detector whose levels are flushed below 1e-8 never has them). */
    template <int L, bool tinyPossible>
    LANE_INLINE typename Lanes<L>::D levelCurveLanes (typename Lanes<L>::D x) noexcept
    {
        using D = typename Lanes<L>::D;
        using F = typename Lanes<L>::F;
        using N = typename Lanes<L>::N;

        // Rounded to float just as arctangentPolynomial does for Float = float. Coefficients kept
        // in double would make the lanes differ from levelCurve in the last bits.
        constexpr auto k1 = (float) 0.33331035251880853, k2 = (float) 0.19923082105789314;
        constexpr auto k3 = (float) 0.13620218708859239, k4 = (float) 0.08571767159615323;
        constexpr auto k5 = (float) 0.038128689129851526, k6 = (float) 0.008090899480654359;

        // A double beyond the float range turns into infinity here and a NaN passes through.
        // Neither reaches the result, since the selections after the polynomial replace those
        // lanes.
        const F xf = __builtin_convertvector (x, F);
        const F a = xf * (xf + 1.0f);
        const N above = a > 1.0f;
        // Both sides are computed for every lane. For a = 0 the reciprocal is infinite, but the
        // mask picks a itself. The choice keeps b in 0 .. 1: a = 2 gives 0.5, and a = 0.5 stays
        // 0.5.
        const F b = above ? 1.0f / a : a;
        const F c = b * b;
        const F c2 = c * c;
        const F c3 = c2 * c;
        const F c4 = c2 * c2;
        const F c5 = c4 * c;
        const F c6 = c3 * c3;
        const F p = b * (1.0f - k1 * c + k2 * c2 - k3 * c3 + k4 * c4 - k5 * c5 + k6 * c6);
        const F curve = 1.600000023841858f * (above ? 1.5707963705062866f - p : p);

        D out = __builtin_convertvector (curve, D);
        out = x >= 1.0e8 ? splat<D> (2.5132741228718345) : out;
        // Has to come after the selection of the constant. An infinite x passes x >= 1e8 and holds
        // 2.513 up to this point; the test against DBL_MAX then turns it into 0, as levelCurve
        // does. In the other order infinity would keep the constant.
        out = (x > 0.0) & (x <= DBL_MAX) ? out : D {};

        if constexpr (tinyPossible)
        {
            // Floats lose precision as they approach their smallest normal value near 1.2e-38, so
            // levels this small go through the double form. They are rare, so one test of all
            // lanes skips the loop in the usual case.
            const auto tiny = (x > 0.0) & (x < 1.0e-30);

            if (anyOf<L> (tiny))
                for (int j = 0; j < L; ++j)
                    if (tiny[j] != 0)
                        out[j] = levelCurve (x[j]);
        }

        return out;
    }

    /** table[index[j]] and table[index[j] + 1] of each lane; in groups of four lanes read
        as one pair of doubles a lane and sorted into the two vectors by unpacking. */
    template <int L>
    LANE_INLINE void mantissaPairs (const double* table, typename Lanes<L>::N index, typename Lanes<L>::D& low,
                                    typename Lanes<L>::D& high) noexcept
    {
        using D = typename Lanes<L>::D;
        typedef double Pair __attribute__ ((vector_size (16)));

        // Loading the two neighbouring entries of a lane together takes four loads for four lanes
        // instead of eight. The table must be readable up to index + 1, which is entry 4096 for
        // the highest index decibelsLanes passes.
        if constexpr (L % 4 == 0)
        {
            typedef double Row __attribute__ ((vector_size (32)));

            for (int j = 0; j < L; j += 4)
            {
                Pair p[4];

                for (int k = 0; k < 4; ++k)
                    std::memcpy (&p[k], table + index[j + k], sizeof (Pair));

                // Rows (lanes 0, 2) and (1, 3); unpacking takes the lows and the highs.
                const Row a = __builtin_shufflevector (p[0], p[2], 0, 1, 2, 3);
                const Row b = __builtin_shufflevector (p[1], p[3], 0, 1, 2, 3);
                // The row a holds low0, high0, low2, high2 and the row b holds low1, high1, low3,
                // high3. Picking 0, 4, 2, 6 gives low0, low1, low2, low3, and 1, 5, 3, 7 the
                // matching highs, so the lanes come out in order although the rows were paired
                // crosswise.
                const Row lows = __builtin_shufflevector (a, b, 0, 4, 2, 6);
                const Row highs = __builtin_shufflevector (a, b, 1, 5, 3, 7);
                std::memcpy (reinterpret_cast<double*> (&low) + j, &lows, sizeof (Row));
                std::memcpy (reinterpret_cast<double*> (&high) + j, &highs, sizeof (Row));
            }
        }
        else
        {
            // Two-lane SSE2 steps: the plain loads measure faster.
            for (int j = 0; j < L; ++j)
            {
                low[j] = table[index[j]];
                high[j] = table[index[j] + 1];
            }
        }

        static_assert (sizeof (D) == 8 * L, "lanes of doubles");
    }

    /** gainToDecibelsFast: exponent and mantissa from the bits, the mantissa table
        interpolated; -140 at or below 1e-7 (NaN included), +infinity for +infinity. */
    template <int L>
    LANE_INLINE typename Lanes<L>::D decibelsLanes (const DecibelTables& tables, typename Lanes<L>::D x) noexcept
    {
        using D = typename Lanes<L>::D;
        using M = typename Lanes<L>::M;
        using U = typename Lanes<L>::U;
        using N = typename Lanes<L>::N;

        constexpr auto twoTo52 = 4503599627370496.0;
        // Written as a negated comparison so that a NaN, for which x > 1e-7 is false, counts as
        // small and ends at -140. The test x <= 1e-7 would let it through.
        const auto small = ~(M) (x > 1.0e-7);
        const auto bits = (U) x;
        const auto exponent = (bits >> 52) & 0x7ffull;
        // An exponent field of all ones means infinity or NaN. NaN and negative infinity are
        // already in small, so +infinity alone is left.
        const auto infinite = (M) (exponent == 0x7ffull) & ~small;

        // Integers below 2^52 convert exactly through the bits of 2^52 + integer.
        const auto position = ((D) ((bits & 0xfffffffffffffull) | 0x4330000000000000ull) - twoTo52) * 0x1.0p-40;
        // Removes the exponent bias of 1023. For x = 3, which is 1.5 * 2, the exponent field is
        // 1024 and octaves is 1, while the mantissa bits give position 0.5 * 4096 = 2048. The
        // result is table entry 2048 plus one octave of 6.0206 dB.
        const auto octaves = ((D) (exponent | 0x4330000000000000ull) - twoTo52) - 1023.0;
        N index = __builtin_convertvector (position, N);
        // The 52 mantissa bits scaled by 2^-40 lie in 0 .. 4096 with the upper end excluded, so
        // truncation gives at most 4095. This line states that bound for the read of index + 1
        // that follows.
        index = 4095 < index ? splat<N> (4095) : index;

        D low, high;
        mantissaPairs<L> (tables.mantissaDecibels, index, low, high);

        // The fraction that truncation removed from position weights the step between the two
        // entries. A position of 2048.25 takes three quarters of entry 2048 and one quarter of
        // entry 2049.
        D out = low + (high - low) * (position - __builtin_convertvector (index, D))
              + octaves * 6.020599913279624;
        out = infinite ? splat<D> (HUGE_VAL) : out;
        // Lanes at or below 1e-7 were computed along with the rest and hold meaningless values,
        // for example an octave count of -1023 for x = 0. They are replaced only here, which keeps
        // the path free of branches.
        return small ? splat<D> (-140.0) : out;
    }

    /** One section of a style's 50 Hz low-pass (BiquadSection::processSample). */
    template <int L>
    struct LowPassLanes
    {
        using D = typename Lanes<L>::D;
        // Coefficients and the last two inputs and outputs, one channel per lane. Lanes may hold
        // different coefficients, since nothing is shared between them.
        D b0, b1, b2, a1, a2, x1, x2, y1, y2;

        LANE_INLINE void load (int j, const BiquadCascade& cascade) noexcept
        {
            // Only section 0 is read, which is why takesVectorForm accepts a channel only if its
            // cascade has exactly one section. A second section would be left out of the sound
            // path without notice.
            const auto& s = cascade.getSection (0);
            b0[j] = s.b0; b1[j] = s.b1; b2[j] = s.b2; a1[j] = s.a1; a2[j] = s.a2;
            x1[j] = s.x1; x2[j] = s.x2; y1[j] = s.y1; y2[j] = s.y2;
        }

        LANE_INLINE void store (int j, BiquadCascade& cascade) const noexcept
        {
            // Writes back the four history values and not the coefficients, which the block did
            // not change.
            auto& s = cascade.getSection (0);
            s.x1 = x1[j]; s.x2 = x2[j]; s.y1 = y1[j]; s.y2 = y2[j];
        }

        LANE_INLINE D process (D x) noexcept
        {
            const D y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            // The history moves oldest first: x2 must take x1 before x1 takes the new sample, and
            // y2 likewise before y1. The output was computed above from the old values.
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            return y;
        }
    };

    /** CompressorChannel::levelDb: the level curve of a detector level, its low-pass
        blended in by h, in dB. */
    template <int L, bool tinyPossible>
    LANE_INLINE typename Lanes<L>::D levelDbLanes (const DecibelTables& tables, typename Lanes<L>::D level,
                                                   LowPassLanes<L>& lowPass, typename Lanes<L>::D h) noexcept
    {
        using D = typename Lanes<L>::D;
        // The low-pass runs at every h, even where h = 1 removes it from the result, so its
        // history is up to date when h moves.
        D l = levelCurveLanes<L, tinyPossible> (level) * 0.9345;
        const D p = lowPass.process (l);
        l = p + (l - p) * h;
        // At h = 0 the low-passed curve is used with a gain of 1.2, at h = 1 the unfiltered curve
        // with 1.2 - 0.048 = 1.152. decibelsPass repeats this formula for the chunked styles, so
        // the two have to be changed together.
        return decibelsLanes<L> (tables, l * 1.2 - l * h * 0.048);
    }

    /** style_detectors_detail::envelopeInput: |e| limited to 16, 0 when not finite. */
    template <int L>
    LANE_INLINE typename Lanes<L>::D envelopeInputOf (typename Lanes<L>::D e) noexcept
    {
        using D = typename Lanes<L>::D;
        return finite<L> (e) ? minOf (absOf<L> (e), splat<D> (16.0)) : D {};
    }

    /** style_detectors_detail::detectorInput: v limited to -16 .. 16, 0 when not finite. */
    template <int L>
    LANE_INLINE typename Lanes<L>::D detectorInputOf (typename Lanes<L>::D v) noexcept
    {
        using D = typename Lanes<L>::D;
        return finite<L> (v) ? clampOf (v, splat<D> (-16.0), splat<D> (16.0)) : D {};
    }

    /** style_detectors_detail::rampWeight. */
    template <int L>
    LANE_INLINE typename Lanes<L>::D rampedWeight (typename Lanes<L>::D weight, typename Lanes<L>::D increment,
                                                   typename Lanes<L>::M active) noexcept
    {
        using D = typename Lanes<L>::D;
        // Both directions are computed and the mask picks one per lane, so channels that fade in
        // and channels that fade out can share a group. The bounds stop the weight at exactly 1
        // and exactly 0.
        return active ? minOf (weight + increment, splat<D> (1.0)) : maxOf (weight - increment, D {});
    }

    /** The per-block values every style's curve, limit and smoothing read. */
    template <int L>
    struct ChannelLanes
    {
        using D = typename Lanes<L>::D;
        using M = typename Lanes<L>::M;
        // A copy taken once at the start of the block. Changes to a channel's threshold, knee,
        // slope or limit during the block would not be seen until the next load.
        D threshold, knee, slope, kneeStart, kneeEnd;
        M limitOff;
        D limitKneeStart, limitKneeEnd, limitKneeCoefficient, limitCeiling;
        D coefficient;   ///< the smoothing coefficient while no lane ramps it

        LANE_INLINE void load (int j, const CompressorChannel& c) noexcept
        {
            threshold[j] = c.thresholdDb;
            knee[j] = c.kneeHalfWidthDb;
            slope[j] = c.slope;
            kneeStart[j] = c.kneeStartDb;
            kneeEnd[j] = c.kneeEndDb;
            // The mask must be all ones or all zeros, hence -1 and not 1. limit inverts it with ~:
            // ~(-1) is 0 and clears the flag, while ~1 would be -2 and report limiting on a
            // channel whose limit is off.
            limitOff[j] = c.limitOff ? -1 : 0;
            limitKneeStart[j] = c.limitKneeStartDb;
            limitKneeEnd[j] = c.limitKneeEndDb;
            limitKneeCoefficient[j] = c.limitKneeCoefficient;
            limitCeiling[j] = c.limitCeilingDb;
            coefficient[j] = c.cleanSmoothing.getTargetValue();
        }

        /** applyReductionLimit; `limited` gets the lanes where it acted. */
        LANE_INLINE D limit (D r, M& limited) const noexcept
        {
            // r is a negative reduction in dB and the knee edges are positive depths, so the sign
            // is turned for the comparisons. limitCeiling is on the negative scale of r.
            const D negated = -r;
            const M pass = limitOff | (M) (negated <= limitKneeStart);
            const D into = limitKneeEnd + r;
            // into is the distance left to the knee end, so the square vanishes there and the soft
            // part meets the ceiling without a step.
            const D soft = into * into * limitKneeCoefficient + limitCeiling;
            const D result = pass ? r : (negated >= limitKneeEnd ? limitCeiling : soft);
            // Flags a lane only if the limit took away more than 0.0001 dB of reduction, so
            // rounding inside the knee does not set it. With a ceiling of -6 and a knee end at 7,
            // r = -10 becomes -6 and is flagged.
            limited = ~pass & (M) (result > r + 1.0e-4);
            return result;
        }

        /** compressor_channel_detail::smoothed. */
        LANE_INLINE static D smoothed (D state, D target, D c) noexcept
        {
            // The coefficient is the share of the old state: with c = 0.9, a state of -10 and a
            // target of 0 give -9, and c = 0 follows the target at once. Values within 1e-8 of
            // zero are cleared, which ends the decay in a true zero instead of denormals.
            const D s = c * state + (1.0 - c) * target;
            return absOf<L> (s) <= 1.0e-8 ? D {} : s;
        }
    };

    /** The inputs and outputs of one group of L lanes (padding lanes repeat the last
        channel, so they compute and write exactly what it does). */
    template <int L>
    struct GroupIo
    {
        // For padding lanes these pointers repeat those of the last real lane, so several lanes
        // may point to the same buffer and the same channel.
        CompressorChannel* channels[(size_t) L];
        const double* envelope[(size_t) L];
        const double* detector[(size_t) L];
        const double* blend[(size_t) L];
        double* reduction[(size_t) L];
        uint8_t* limited[(size_t) L];
        int count = 0;   ///< real lanes

        /** The smoothing coefficients of sample i, advancing each real lane's ramp once. */
        LANE_INLINE typename Lanes<L>::D nextCoefficients() noexcept
        {
            // Reading the ramp changes the channel, so a padding lane must copy the value instead
            // of asking the same channel again; otherwise the ramp would run too fast. The
            // ascending loop has filled c[j - 1] by then.
            typename Lanes<L>::D c;

            // Padding lanes repeat the last real lane.
            for (int j = 0; j < L; ++j)
                c[j] = j < count ? channels[j]->cleanSmoothing.getNextValue() : (j > 0 ? c[j - 1] : 0.0);

            return c;
        }

        LANE_INLINE void write (int i, typename Lanes<L>::D r, typename Lanes<L>::M limitedMask) const noexcept
        {
            // Padding lanes are written too. They carry the same state and inputs as the last real
            // lane, so they store the same value at the same address and no test of the lane
            // number is needed.
            for (int j = 0; j < L; ++j)
            {
                reduction[j][i] = r[j];
                limited[j][i] = limitedMask[j] != 0 ? 1 : 0;
            }
        }
    };

    //==============================================================================
    // Clean: CleanDetector::process in float lanes, then updateCleanReduction.
    //
    // The per-sample path from the detector to the smoothed reduction is long (level curve,
    // low-pass, decibels, knee, limit), while each of its recurrences (detector, low-pass,
    // smoothing) is short. Run as one loop, a sample's whole path has to finish before the
    // processor can take on much of the next; so the block runs in chunks, a pass per stage:
    // the stages without recurrence in passes of their own, the three recurrences, each on a
    // different chunk, side by side in one loop.

    constexpr int chunkLength = 64;

    template <int L>
    struct CleanDetectorLanes
    {
        using F = typename Lanes<L>::F;
        using N = typename Lanes<L>::N;
        F attack, release, smoothing, peak, level, stage, smoothed, previous;
        // One minus each coefficient, that is, the weight of the new value in the one-pole steps.
        // They are derived once per block because the coefficients do not change within it.
        F keepRelease, keepSmoothing, keepAttack;

        LANE_INLINE void load (int j, const CleanDetector& d) noexcept
        {
            attack[j] = d.attackCoefficient;
            release[j] = d.releaseCoefficient;
            smoothing[j] = d.smoothingCoefficient;
            peak[j] = d.peak;
            level[j] = d.level;
            stage[j] = d.releaseStage;
            smoothed[j] = d.releaseSmoothed;
            previous[j] = d.previousInput;
        }

        // Has to run after load has filled all L lanes and before the first process, since it
        // reads the coefficients as whole vectors.
        LANE_INLINE void prepare() noexcept
        {
            keepRelease = 1.0f - release;
            keepSmoothing = 1.0f - smoothing;
            keepAttack = 1.0f - attack;
        }

        LANE_INLINE void store (int j, CleanDetector& d) const noexcept
        {
            d.peak = peak[j];
            d.level = level[j];
            d.releaseStage = stage[j];
            d.releaseSmoothed = smoothed[j];
            d.previousInput = previous[j];
        }

        /** One sample of the detector (a non-finite envelope reads as 0); the new level. */
        LANE_INLINE F process (F envelope) noexcept
        {
            // -1e-8 < v < 1e-8 as |v| < 1e-8 (NaN passes either way), cleared by a mask: the
            // same +0 on a shorter chain.
            const auto flushed = [] (F v) { return (F) ((N) v & ~(N) (absOf<L> (v) < 1.0e-8f)); };
            const F x = absOf<L> (absOf<L> (envelope) <= FLT_MAX ? envelope : F {});
            // The peak jumps up to a larger input at once and otherwise decays by the release
            // coefficient. It advances in every lane, also in those whose level is falling or
            // held.
            const F rising = release * peak + keepRelease * x;
            peak = rising < x ? x : rising;

            const N falling = x < level;
            // The input has turned down but is not yet below the level: the level stands still
            // until x drops under it. Together with falling and the remaining rising case this
            // covers the three branches of the scalar detector.
            const N held = ~falling & (x < previous);
            const F stageFalling = release * stage + keepRelease * x;
            // The second release stage takes the new first stage, not the old one. From level,
            // stage and smoothed all at 1, with x = 0.5, release 0.9 and smoothing 0.5, the first
            // stage becomes 0.95 and the second 0.5 * 0.95 + 0.5 * 1 = 0.975.
            const F smoothedFalling = keepSmoothing * stageFalling + smoothing * smoothed;
            const F attackTarget = keepAttack * peak + attack * level;
            // In release the level cannot rise, and in attack it cannot pass the input. All
            // candidates were computed from the old state, so the state may be overwritten only
            // from here on.
            const F next = falling ? minOf (smoothedFalling, level) : (held ? level : minOf (attackTarget, x));
            // Outside the release both stages are set to the new level, so the next release starts
            // from where the level stands and not from an old decay.
            stage = falling ? stageFalling : next;
            smoothed = falling ? smoothedFalling : next;
            level = next;
            previous = x;
            peak = flushed (peak);
            stage = flushed (stage);
            smoothed = flushed (smoothed);
            level = flushed (level);
            return level;
        }
    };

    /** Stores the W = L * S lanes of `from` as S consecutive samples of L lanes. */
    template <typename Wide, typename Narrow>
    LANE_INLINE void storeSamples (Narrow* to, const Wide& from) noexcept
    {
        // Lane s * L + j of the wide vector lands in lane j of to[s]. For L = 2 and S = 2, lanes 0
        // and 1 are the first sample and lanes 2 and 3 the second. S entries are written at a
        // time, so the target needs room up to the next multiple of S.
        std::memcpy (static_cast<void*> (to), &from, sizeof (Wide));
    }

    /** Loads S consecutive samples of L lanes as one vector of W = L * S lanes. */
    template <typename Wide, typename Narrow>
    LANE_INLINE Wide loadSamples (const Narrow* from) noexcept
    {
        Wide v;
        std::memcpy (&v, static_cast<const void*> (from), sizeof (Wide));
        return v;
    }

    /** The level curve of each detector level (no recurrence), S samples per step; an odd
        last sample is paired with a copy of itself, whose result is never read. */
    template <int L, int S, typename Style>
    LANE_INLINE void levelCurvePass (int n, typename Style::Level* levels, typename Lanes<L>::D* curves) noexcept
    {
        constexpr int W = L * S;
        using D = typename Lanes<W>::D;
        using Level = typename Style::template WideLevel<W>;

        // With n = 5 and S = 2 the steps start at 0, 2 and 4, and the last one reads levels[5].
        // This fills that entry with a value of this chunk, where otherwise stale or unset data
        // would be read.
        if (S > 1 && n % S != 0)
            levels[n] = levels[n - 1];

        for (int i = 0; i < n; i += S)
            storeSamples (curves + i, levelCurveLanes<W, Style::tinyPossible> (__builtin_convertvector (loadSamples<Level> (levels + i), D))
                                          * 0.9345);
    }

    /** The blended level of each sample in dB (no recurrence), S samples per step as the
        level curve's pass; written over `lows`. */
    template <int L, int S, typename Style>
    LANE_INLINE void decibelsPass (const GroupIo<L>& io, int from, int n, const DecibelTables& tables,
                                        const typename Lanes<L>::D* curves, typename Lanes<L>::D* lows) noexcept
    {
        constexpr int W = L * S;
        using D = typename Lanes<W>::D;

        if (S > 1 && n % S != 0)
            lows[n] = lows[n - 1];

        for (int i = 0; i < n; i += S)
        {
            D h;

            for (int s = 0; s < S; ++s)
            {
                // blend is the caller's buffer and has no spare sample, so the second half of an
                // odd last pair reads the last sample again instead of one past the chunk. The
                // index counts within the whole block, unlike those of the chunk buffers.
                const auto at = from + (s == 0 ? i : std::min (i + s, n - 1));

                for (int j = 0; j < L; ++j)
                    h[s * L + j] = io.blend[j][at];
            }

            // The low-passed values are loaded before the dB values are stored over them, so a
            // single buffer serves both. The style's offset in dB is added here, which leaves lows
            // ready for the gain curve.
            const D p = loadSamples<D> (lows + i);
            const D l = p + (loadSamples<D> (curves + i) - p) * h;
            storeSamples (lows + i, decibelsLanes<W> (tables, l * 1.2 - l * h * 0.048) + Style::offsetDb);
        }
    }

    /** The gain curve and limit of each level in dB (no recurrence), S samples per step;
        `channel` holds the L channels S times over. An odd last sample's pair is the copy
        the decibels' pass left. */
    template <int L, int S, typename Style>
    LANE_INLINE void curveAndLimitPass (int n, const ChannelLanes<L * S>& channel, const typename Lanes<L>::D* levels,
                                        typename Lanes<L>::D* reductions, typename Lanes<L>::M* limitedMasks) noexcept
    {
        constexpr int W = L * S;
        using D = typename Lanes<W>::D;
        using M = typename Lanes<W>::M;

        for (int i = 0; i < n; i += S)
        {
            // The masks are kept beside the reductions because the smoothing that writes them out
            // runs one chunk later.
            M limited;
            storeSamples (reductions + i, channel.limit (Style::template curve<W> (channel, loadSamples<D> (levels + i)), limited));
            storeSamples (limitedMasks + i, limited);
        }
    }

    /** The recurrences of the Clean reductions (detector, low-pass, smoothing), each on a
        chunk of its own: the detector of the next chunk, the low-pass of this one and the
        smoothing of the previous one (written out with the limit flags) are independent, so
        one loop runs them and their chains overlap. */
    template <int L, bool ramped, typename Style>
    struct ChunkedRecurrences
    {
        using D = typename Lanes<L>::D;
        using M = typename Lanes<L>::M;

        // References and pointers to the runner's locals, so the struct holds no state of its own
        // and must not outlive them. The detector fills levels, the low-pass goes from curves to
        // lows, and the smoothing reads reductions and limitedMasks. No stage writes a buffer that
        // another stage of the same call reads.
        GroupIo<L>& io;
        const ChannelLanes<L>& channel;
        Style& detector;
        LowPassLanes<L>& lowPass;
        D& state;
        typename Style::Level* levels;
        const D* curves;
        D* lows;
        const D* reductions;
        const M* limitedMasks;

        // i counts within the chunk and addresses levels; from + i is the position in the block
        // and addresses the caller's envelope.
        LANE_INLINE void detect (int from, int i) noexcept { levels[i] = detector.detect (io, from + i); }

        LANE_INLINE void lowPassStep (int i) noexcept { lows[i] = lowPass.process (curves[i]); }

        LANE_INLINE void smooth (int from, int i) noexcept
        {
            // The smoothing runs a chunk behind the detector but still visits the samples in order
            // and once each, so a ramp delivers the same coefficient to the same sample as in the
            // scalar loop.
            const D coefficient = ramped ? io.nextCoefficients() : channel.coefficient;
            state = ChannelLanes<L>::smoothed (state, reductions[i], coefficient);
            io.write (from + i, state, limitedMasks[i]);
        }

        /** The detector over detectorCount samples from detectorFrom, the low-pass over
            lowPassCount, the smoothing over smoothingCount from smoothingFrom; the ones
            left out by the template arguments run no samples. */
        template <bool withDetector, bool withLowPass, bool withSmoothing>
        LANE_INLINE void run (int detectorFrom, int detectorCount, int lowPassCount, int smoothingFrom,
                              int smoothingCount) noexcept
        {
            // The stages share a loop for as many samples as the shortest active one has; the
            // loops below finish the longer ones. With n = 150 the chunks have 64, 64 and 22
            // samples, so at k = 1 the detector has 22 and the others 64: 22 shared steps, then 42
            // more of each.
            auto common = chunkLength;

            if constexpr (withDetector) common = std::min (common, detectorCount);
            if constexpr (withLowPass) common = std::min (common, lowPassCount);
            if constexpr (withSmoothing) common = std::min (common, smoothingCount);

            for (int i = 0; i < common; ++i)
            {
                if constexpr (withDetector) detect (detectorFrom, i);
                if constexpr (withLowPass) lowPassStep (i);
                if constexpr (withSmoothing) smooth (smoothingFrom, i);
            }

            if constexpr (withDetector)
                for (int i = common; i < detectorCount; ++i)
                    detect (detectorFrom, i);

            if constexpr (withLowPass)
                for (int i = common; i < lowPassCount; ++i)
                    lowPassStep (i);

            if constexpr (withSmoothing)
                for (int i = common; i < smoothingCount; ++i)
                    smooth (smoothingFrom, i);
        }
    };

    /** The reductions of a style whose stages are its detector, the level curve, the
        low-pass, decibels, the gain curve with the limit and the smoothing, in chunks (see
        above); S samples per step in the passes without recurrence (2 where pairs of lanes
        run in wider vectors). */
    template <int L, int S, bool ramped, typename Style>
    LANE_INLINE void runChunkedGroup (GroupIo<L>& io, int n) noexcept
    {
        using D = typename Lanes<L>::D;
        using M = typename Lanes<L>::M;

        // The tables of the first channel serve all lanes, so channels passed in together have to
        // use the same tables.
        const auto& tables = *io.channels[0]->decibelTables;
        ChannelLanes<L> channel;
        ChannelLanes<L * S> wideChannel;
        LowPassLanes<L> lowPass;
        Style detector;
        D state;

        for (int j = 0; j < L; ++j)
        {
            auto& c = *io.channels[j];
            channel.load (j, c);
            lowPass.load (j, Style::lowPassOf (c));
            detector.load (j, c);
            state[j] = Style::smoothedOf (c);

            // Lane s * L + j describes channel j for sample s of a step, the same layout that
            // storeSamples and loadSamples use for the data.
            for (int s = 0; s < S; ++s)
                wideChannel.load (s * L + j, c);
        }

        detector.prepare();

        // One spare sample for the pairing of an odd chunk end.
        typename Style::Level levels[chunkLength + 1];
        D curves[chunkLength + 1], lows[chunkLength + 1], reductions[chunkLength + 1];
        M limitedMasks[chunkLength + 1];

        // Chunk k: its low-pass runs beside the detector of chunk k + 1 and the smoothing of
        // chunk k - 1, then its decibels, curve and limit, then the level curve of chunk k + 1.
        ChunkedRecurrences<L, ramped, Style> recurrences { io, channel, detector, lowPass, state,
                                                           levels, curves, lows, reductions, limitedMasks };
        // Rounded up, so a partial chunk counts. runReductionLanes returns early for numSamples <=
        // 0, so there is at least one chunk here, and length (0) is at least 1.
        const auto chunks = (n + chunkLength - 1) / chunkLength;
        const auto length = [n] (int k) { return std::min (chunkLength, n - k * chunkLength); };

        // Brings chunk 0 to the state the loop expects at the start of each round: the detector
        // and the level curve of chunk k are done. For three chunks the smoothing then runs for
        // chunk 0 at k = 1, for chunk 1 at k = 1 + 1, and for chunk 2 after the loop.
        recurrences.template run<true, false, false> (0, length (0), 0, 0, 0);
        levelCurvePass<L, S, Style> (length (0), levels, curves);

        for (int k = 0; k < chunks; ++k)
        {
            const auto next = k + 1 < chunks, previous = k > 0;
            const auto nextFrom = (k + 1) * chunkLength, previousFrom = (k - 1) * chunkLength;

            // The first round has no chunk to smooth and the last has no chunk left to detect.
            // Separate instantiations leave the absent stage out of the loop altogether; a block
            // of up to 64 samples uses only the last case.
            if (next && previous)
                recurrences.template run<true, true, true> (nextFrom, length (k + 1), length (k), previousFrom, length (k - 1));
            else if (next)
                recurrences.template run<true, true, false> (nextFrom, length (k + 1), length (k), 0, 0);
            else if (previous)
                recurrences.template run<false, true, true> (0, 0, length (k), previousFrom, length (k - 1));
            else
                recurrences.template run<false, true, false> (0, 0, length (k), 0, 0);

            // Comes after the recurrences for two reasons: the low-pass must have filled lows, and
            // the smoothing must have read the previous chunk's reductions and masks before the
            // next pass overwrites them.
            decibelsPass<L, S, Style> (io, k * chunkLength, length (k), tables, curves, lows);
            curveAndLimitPass<L, S, Style> (length (k), wideChannel, lows, reductions, limitedMasks);

            // Must wait until the decibels are done, since they still read the curves of chunk k.
            // The levels of chunk k were used up in the round before, so the detector could
            // already write those of chunk k + 1.
            if (next)
                levelCurvePass<L, S, Style> (length (k + 1), levels, curves);
        }

        // The smoothing lags by one chunk, so the last chunk is still open when the loop ends.
        recurrences.template run<false, false, true> (0, 0, 0, (chunks - 1) * chunkLength, length (chunks - 1));

        // Only the real lanes are stored; the padding lanes hold copies of the last one.
        for (int j = 0; j < io.count; ++j)
        {
            auto& c = *io.channels[j];
            lowPass.store (j, Style::lowPassOf (c));
            detector.store (j, c);
            Style::smoothedOf (c) = state[j];
            c.limited = io.limited[j][n - 1] != 0;
        }
    }

    /** Clean in the chunked form: CleanDetector in float lanes, the Clean curve. */
    template <int L>
    struct CleanStyleLanes : CleanDetectorLanes<L>
    {
        using Level = typename Lanes<L>::F;
        // The wide level vector keeps the detector's float type. levelCurvePass widens it to
        // double, which is exact.
        template <int W> using WideLevel = typename Lanes<W>::F;
        static constexpr bool tinyPossible = false;   // the detector flushes levels below 1e-8
        static constexpr double offsetDb = 0.15;

        // The two accessors name the members in which Clean keeps its low-pass and its smoothed
        // reduction, so that runChunkedGroup can load and store them without knowing the style.
        static BiquadCascade& lowPassOf (CompressorChannel& c) noexcept { return c.cleanLowPass; }
        static double& smoothedOf (CompressorChannel& c) noexcept { return c.cleanSmoothedDb; }

        LANE_INLINE void load (int j, const CompressorChannel& c) noexcept { CleanDetectorLanes<L>::load (j, c.cleanDetector); }
        LANE_INLINE void store (int j, CompressorChannel& c) const noexcept { CleanDetectorLanes<L>::store (j, c.cleanDetector); }

        LANE_INLINE Level detect (const GroupIo<L>& io, int i) noexcept
        {
            // The product is formed in double and rounded to float once. The base class depends on
            // L, so its process is found only through this.
            return this->process (__builtin_convertvector (gather<L> (io.envelope, i) * 0.6366197723675814, Level));
        }

        /** cleanGainCurve. */
        template <int W>
        LANE_INLINE static typename Lanes<W>::D curve (const ChannelLanes<W>& channel, typename Lanes<W>::D levelDb) noexcept
        {
            using D = typename Lanes<W>::D;
            using M = typename Lanes<W>::M;
            const D into = levelDb - channel.kneeStart;
            // The start edge is excluded and the end edge included, as in the scalar curve. With a
            // knee of 0 and both edges on the threshold no level is inside, so the division by
            // zero computed beside it is not selected.
            const M inKnee = (M) (channel.kneeStart < levelDb) & (M) (levelDb <= channel.kneeEnd);
            return inKnee ? -channel.slope * into * into * 0.25 / channel.knee
                          : -channel.slope * maxOf (levelDb - channel.threshold, D {});
        }
    };

    //==============================================================================
    // Warm: WarmDetector::process, then updateWarmReduction with the depth update.

    template <int L, bool ramped>
    LANE_INLINE void runWarmGroup (GroupIo<L>& io, int n) noexcept
    {
        using D = typename Lanes<L>::D;
        using M = typename Lanes<L>::M;

        // All lanes read the first channel's tables, as in the chunked runner.
        const auto& tables = *io.channels[0]->decibelTables;
        ChannelLanes<L> channel;
        LowPassLanes<L> lowPass;
        D increment, attack1, attack2, release1, release2, release3, depthRise, depthFall, lowSplit, midSplit, powerCoefficient;
        D level, stage1, stage2, stage3, depth, weight, lowState, midState, lowPower, midPower, highPower, state;
        M active;

        for (int j = 0; j < L; ++j)
        {
            const auto& c = *io.channels[j];
            const auto& d = c.warmDetector;
            channel.load (j, c);
            lowPass.load (j, c.warmLowPass);
            increment[j] = d.weightIncrement;
            attack1[j] = d.attack1; attack2[j] = d.attack2;
            release1[j] = d.release1; release2[j] = d.release2; release3[j] = d.release3;
            depthRise[j] = d.depthRise; depthFall[j] = d.depthFall;
            lowSplit[j] = d.lowSplit; midSplit[j] = d.midSplit; powerCoefficient[j] = d.bandPowerCoefficient;
            level[j] = d.level; stage1[j] = d.stage1; stage2[j] = d.stage2; stage3[j] = d.stage3;
            depth[j] = d.depth; weight[j] = d.styleWeight;
            lowState[j] = d.lowState; midState[j] = d.midState;
            lowPower[j] = d.lowPower; midPower[j] = d.midPower; highPower[j] = d.highPower;
            active[j] = d.styleActive ? -1 : 0;
            state[j] = c.warmSmoothedDb;
        }

        const D one = splat<D> (1.0);
        const D kneeHalf = maxOf (channel.knee, D {});
        // The knee is at least 1.5 dB to either side. The divisor is -4 times this width, and its
        // sign makes the knee negative: a knee half-width of 4 gives 6.9 and -27.6.
        const D kneeWidth = 1.35 * kneeHalf + 1.5;
        const D kneeDivisor = -5.4 * kneeHalf - 6.0;
        const D unitSlope = clampOf (channel.slope, D {}, one);

        // Stays one loop per sample because of a feedback: depth is updated from this sample's
        // limited reduction at the end and shapes the release of the next one. The detector
        // therefore cannot run a chunk ahead of the curve.
        for (int i = 0; i < n; ++i)
        {
            const D coefficient = ramped ? io.nextCoefficients() : channel.coefficient;
            const D h = gather<L> (io.blend, i);
            // Rounded to float and widened again, so the level carries single precision even
            // though the detector works in double. A value beyond the float range becomes infinite
            // and then reads as 0 in envelopeInputOf.
            const D e = __builtin_convertvector (__builtin_convertvector (gather<L> (io.envelope, i) * 0.6366197723675814,
                                                                          typename Lanes<L>::F), D);

            // The detector.
            const D a = envelopeInputOf<L> (e);
            const D y = detectorInputOf<L> (gather<L> (io.detector, i));
            weight = rampedWeight<L> (weight, increment, active);

            lowState += (y - lowState) * lowSplit;
            midState += (y - midState) * midSplit;
            // The three bands add up to y again: lowState, midState - lowState and y - midState.
            const D low = lowState;
            const D mid = midState - lowState;
            const D high = y - midState;
            lowPower += (low * low - lowPower) * powerCoefficient;
            midPower += (mid * mid - midPower) * powerCoefficient;
            highPower += (high * high - highPower) * powerCoefficient;

            const D power = lowPower + midPower + highPower;
            // A power-weighted mean of 1.5, 1.1 and 0.8: equal low and mid power with no highs
            // gives 1.3. At or below a power of 1e-10 the tilt is 1, which also discards the 0 / 0
            // of silence.
            const D tilt = power > 1.0e-10 ? clampOf ((1.5 * lowPower + 1.1 * midPower + 0.8 * highPower) / power,
                                                      splat<D> (0.8), splat<D> (1.5))
                                           : one;

            // Each stage decides by itself whether it rises or falls, so one may still climb while
            // another already releases. A tilt below 1 enlarges the release coefficient, and the
            // bound of 1 keeps the step from passing the input.
            stage1 += (a - stage1) * (a >= stage1 ? attack1 : minOf (release1 / tilt, one));
            stage2 += (a - stage2) * (a >= stage2 ? attack2 : minOf (release2 / tilt, one));
            stage3 += (a - stage3) * (a >= stage3 ? attack2 : minOf (release3 / tilt, one));

            const D attackBlend = 0.35 * stage1 + 0.325 * (stage2 + stage3);
            // depth moves up to 0.24 of weight from the fast to the slow stage: at depth 1 the
            // weights are 0.52, 0.16 and 0.32. Their sum stays 1 at any depth, so a steady input
            // is reproduced at its own value.
            const D q = 0.24 * depth;
            const D releaseBlend = (0.76 - q) * stage1 + 0.16 * stage2 + (0.08 + q) * stage3;
            // The blend may lag or lead, since the stages move separately. The bounds keep a
            // rising level from falling or passing the input, and a falling one from rising or
            // dropping below it.
            level = a >= level ? minOf (maxOf (level, attackBlend), a) : maxOf (minOf (level, releaseBlend), a);

            // Needs both the level and the input to be tiny, so a small level at the start of an
            // attack is not cleared. The filter and band power states are left to decay.
            const M silent = (M) (level < 1.0e-20) & (M) (a < 1.0e-20);
            stage1 = silent ? D {} : stage1;
            stage2 = silent ? D {} : stage2;
            stage3 = silent ? D {} : stage3;
            level = silent ? D {} : level;

            // Level, curve (warmGainCurve), limit, depth, smoothing.
            const D levelDb = levelDbLanes<L, true> (tables, level, lowPass, h);
            const D o = levelDb - channel.threshold;
            const D f = maxOf (o, D {});
            // The slope grows with the overshoot: for a slope of 0.75 and 9 dB over the threshold
            // the addition is 0.25 * 0.75 * 0.25 * 0.5 = 0.023. At slopes of 0 and 1 it vanishes.
            const D s2 = unitSlope + (1.0 - unitSlope) * unitSlope * 0.25 * f / (f + 9.0);
            const D curve = o <= -kneeWidth ? D {}
                          : (o >= kneeWidth ? -0.71 * s2 * o : (o + kneeWidth) * (o + kneeWidth) * 0.71 * s2 / kneeDivisor);
            M limited;
            const D r = channel.limit (curve, limited);
            // 12 dB of reduction or more means full depth, 6 dB gives 0.5. The limited value is
            // used, so a limit on the reduction also limits how far the release slows down.
            const D u = clampOf (-r / 12.0, D {}, one);
            depth += (u - depth) * (u > depth ? depthRise : depthFall);
            state = ChannelLanes<L>::smoothed (state, r, coefficient);
            io.write (i, state, limited);
        }

        for (int j = 0; j < io.count; ++j)
        {
            auto& c = *io.channels[j];
            auto& d = c.warmDetector;
            lowPass.store (j, c.warmLowPass);
            d.level = level[j]; d.stage1 = stage1[j]; d.stage2 = stage2[j]; d.stage3 = stage3[j];
            d.depth = depth[j]; d.styleWeight = weight[j];
            d.lowState = lowState[j]; d.midState = midState[j];
            d.lowPower = lowPower[j]; d.midPower = midPower[j]; d.highPower = highPower[j];
            c.warmSmoothedDb = state[j];
            c.limited = io.limited[j][n - 1] != 0;
        }
    }

    //==============================================================================
    // Punch and Vintage: the shared level, the curve, then the gain-reduction detector.

    template <int L, bool ramped>
    LANE_INLINE void runPunchGroup (GroupIo<L>& io, int n) noexcept
    {
        using D = typename Lanes<L>::D;
        using M = typename Lanes<L>::M;

        const auto& tables = *io.channels[0]->decibelTables;
        ChannelLanes<L> channel;
        LowPassLanes<L> lowPass;
        D increment, fastCoefficient, slowCoefficient, peakRelease, meanSquareCoefficient, rise, fall, lowSplit, powerCoefficient;
        D attack1, attack2, release1, release2, floor1, floor2;
        D weight, fast, slow, peakHold, meanSquare, amount, lowState, lowPower, highPower, attackStage, level, stageA, stageB;
        D state;
        M active;

        for (int j = 0; j < L; ++j)
        {
            const auto& c = *io.channels[j];
            const auto& d = c.punchDetector;
            channel.load (j, c);
            // Punch and Vintage use one low-pass, so its history carries over when a channel
            // changes between the two.
            lowPass.load (j, c.punchVintageLowPass);
            increment[j] = d.weightIncrement;
            fastCoefficient[j] = d.fastEnvelopeCoefficient; slowCoefficient[j] = d.slowEnvelopeCoefficient;
            peakRelease[j] = d.peakReleaseCoefficient; meanSquareCoefficient[j] = d.meanSquareCoefficient;
            rise[j] = d.punchRise; fall[j] = d.punchFall;
            lowSplit[j] = d.lowSplit; powerCoefficient[j] = d.bandPowerCoefficient;
            attack1[j] = d.attack1; attack2[j] = d.attack2;
            release1[j] = d.release1; release2[j] = d.release2;
            floor1[j] = d.releaseFloor1; floor2[j] = d.releaseFloor2;
            weight[j] = d.styleWeight; fast[j] = d.fastEnvelope; slow[j] = d.slowEnvelope;
            peakHold[j] = d.peakHold; meanSquare[j] = d.meanSquare; amount[j] = d.punchAmount;
            lowState[j] = d.lowState; lowPower[j] = d.lowPower; highPower[j] = d.highPower;
            attackStage[j] = d.attackStage; level[j] = d.level;
            stageA[j] = d.releaseStage1; stageB[j] = d.releaseStage2;
            active[j] = d.styleActive ? -1 : 0;
            state[j] = c.punchSmoothedDb;
        }

        const D one = splat<D> (1.0);
        const D kneeHalf = maxOf (channel.knee, D {});
        const D unitSlope = clampOf (channel.slope, D {}, one);
        // The smaller coefficient is the slower one, so q1 and q2 are at most release1 and
        // release2. A growing low share moves the coefficients down toward them, not up.
        const D q1 = minOf (release1, floor1);
        const D q2 = minOf (release2, floor2);

        for (int i = 0; i < n; ++i)
        {
            const D coefficient = ramped ? io.nextCoefficients() : channel.coefficient;
            const D h = gather<L> (io.blend, i);
            const D e = __builtin_convertvector (__builtin_convertvector (gather<L> (io.envelope, i) * 0.6366197723675814,
                                                                          typename Lanes<L>::F), D);

            // Level and curve (punchGainCurve), limit.
            const D levelDb = levelDbLanes<L, true> (tables, e, lowPass, h) + 0.45;
            // The curve is driven by the envelope itself, since this style has no level detector
            // ahead of it. The 0.75 makes the curve begin that much below the threshold.
            const D u = levelDb - channel.threshold + 0.75;
            const D up = maxOf (u, D {});
            const D s2 = minOf (1.1 * (unitSlope + (1.0 - unitSlope) * unitSlope * 0.12 * up / (up + 8.0)), one);
            // With a knee of 0 one of the first two conditions holds for every u, so the quotient
            // with its zero divisor is computed but not selected.
            const D curve = u <= -kneeHalf ? D {}
                          : (u >= kneeHalf ? s2 * up : s2 * (u + kneeHalf) * (u + kneeHalf) * 0.25 / kneeHalf);
            M limited;
            // limit works on negative reductions, so the positive curve is negated on the way in
            // and the result on the way out. Limiting comes before the detector, so the attack and
            // release head for a target that is already limited.
            const D r = channel.limit (-curve, limited);

            // The detector, on the limited reduction G = -r.
            const D g = -r;
            const D a = envelopeInputOf<L> (e);
            const D y = detectorInputOf<L> (gather<L> (io.detector, i));
            const D reduction = finite<L> (g) ? clampOf (g, D {}, splat<D> (140.0)) : D {};
            weight = rampedWeight<L> (weight, increment, active);

            fast += (a - fast) * fastCoefficient;
            slow += (a - slow) * slowCoefficient;
            // The constant keeps the divisor above 0 in silence and plays down weak signals. A
            // fast value of 0.2 over a slow one of 0.1 gives 0.1 / 0.145 = 0.69.
            const D transient = (fast - slow) / (slow + 0.045);

            peakHold = maxOf (peakHold + (a - peakHold) * peakRelease, a);
            meanSquare += (a * a - meanSquare) * meanSquareCoefficient;
            // Peak over RMS, mapped so that a ratio of 1 gives 0 and a ratio of 3 or more gives 1.
            // A peak of 0.5 with a mean square of 0.0625 gives 0.5 / 0.275 = 1.82 and so 0.41.
            const D crest = clampOf ((peakHold / (sqrtOf<L> (maxOf (meanSquare, D {})) + 0.025) - 1.0) * 0.5, D {}, one);

            // The crest factor scales the transient measure between 0.45 and 1, so a low crest
            // weakens the punch but does not switch it off.
            const D target = (0.55 * crest + 0.45) * clampOf (transient, D {}, one);
            amount += (target - amount) * (target > amount ? rise : fall);

            lowState += (y - lowState) * lowSplit;
            const D highPart = y - lowState;
            lowPower += (lowState * lowState - lowPower) * powerCoefficient;
            highPower += (highPart * highPart - highPower) * powerCoefficient;
            // The small term avoids 0 / 0 in silence, where the share becomes 0. Squaring it keeps
            // moderate bass from mattering much: a share of 0.5 counts as 0.25.
            const D lowShare = clampOf (lowPower / (lowPower + highPower + 1.0e-9), D {}, one);
            const D lowShare2 = lowShare * lowShare;

            // Full punch leaves 52 % of the reduction: a curve result of 10 dB aims at 5.2 dB,
            // which lets the transient through.
            const D goal = reduction * (1.0 - 0.48 * amount);
            // Taken against the level of the previous sample, before any state changes. The attack
            // and release candidates below are both computed from that old state and chosen at the
            // end.
            const M attacking = goal >= level;

            const D attackNext = attackStage + (goal - attackStage) * attack2;
            const D step = (goal - level) * attack1;
            // amount blends between a direct step and one by way of attackStage. From level and
            // stage 0 toward 10, with attack1 = 0.5 and attack2 = 0.2, no punch moves to 5; full
            // punch moves the stage to 2 and the level to only 0.4.
            const D attackLevel = minOf (maxOf (level, level + step + amount * ((attackNext - level) * attack2 - step)), goal);

            const D k1 = release1 + lowShare2 * (q1 - release1);
            const D k2 = release2 + lowShare2 * (q2 - release2);
            // Punch speeds the first release stage up, by a factor of 2.4 at most without bass and
            // 1.28 when bass is everything. The bound of 1 keeps the stage from passing the goal.
            const D k1Punch = minOf (k1 * (1.0 + amount * (1.4 - 1.12 * lowShare2)), one);
            const D releaseA = stageA + (goal - stageA) * k1Punch;
            const D releaseB = stageB + (goal - stageB) * k2;
            const D releaseLevel = minOf (level, maxOf (0.8 * releaseA + 0.2 * releaseB, goal));

            level = attacking ? attackLevel : releaseLevel;
            // Each phase resets the stages of the other to the current level: the release sets
            // attackStage, the attack sets both release stages. A change of direction therefore
            // starts without a jump.
            attackStage = attacking ? attackNext : releaseLevel;
            stageA = attacking ? attackLevel : releaseA;
            stageB = attacking ? attackLevel : releaseB;

            const M silent = (M) (level < 1.0e-15) & (M) (reduction == 0.0);
            attackStage = silent ? D {} : attackStage;
            level = silent ? D {} : level;
            stageA = silent ? D {} : stageA;
            stageB = silent ? D {} : stageB;

            // The detector works with positive dB, while the smoothed reduction is negative like
            // that of the other styles.
            state = ChannelLanes<L>::smoothed (state, -level, coefficient);
            io.write (i, state, limited);
        }

        for (int j = 0; j < io.count; ++j)
        {
            auto& c = *io.channels[j];
            auto& d = c.punchDetector;
            lowPass.store (j, c.punchVintageLowPass);
            d.styleWeight = weight[j]; d.fastEnvelope = fast[j]; d.slowEnvelope = slow[j];
            d.peakHold = peakHold[j]; d.meanSquare = meanSquare[j]; d.punchAmount = amount[j];
            d.lowState = lowState[j]; d.lowPower = lowPower[j]; d.highPower = highPower[j];
            d.attackStage = attackStage[j]; d.level = level[j];
            d.releaseStage1 = stageA[j]; d.releaseStage2 = stageB[j];
            c.punchSmoothedDb = state[j];
            c.limited = io.limited[j][n - 1] != 0;
        }
    }

    // Vintage runs its curve and limit first, then moves the level toward a target that reaches
    // beyond the limited reduction. Its level is part of its own target, so each sample depends on
    // the one before, and the coefficients come from the slope once per block.
    template <int L, bool ramped>
    LANE_INLINE void runVintageGroup (GroupIo<L>& io, int n) noexcept
    {
        using D = typename Lanes<L>::D;
        using M = typename Lanes<L>::M;

        const auto& tables = *io.channels[0]->decibelTables;
        ChannelLanes<L> channel;
        LowPassLanes<L> lowPass;
        D increment, attack, release, ceiling, level, weight, state;
        M active;

        for (int j = 0; j < L; ++j)
        {
            const auto& c = *io.channels[j];
            const auto& d = c.vintageDetector;
            channel.load (j, c);
            lowPass.load (j, c.punchVintageLowPass);
            increment[j] = d.weightIncrement;
            attack[j] = d.attackCoefficient;
            release[j] = d.releaseCoefficient;
            // limitDb equal to noLimitDb marks a channel without a limit, which gets the widest
            // ceiling. Otherwise the sign is turned: a limit of -12 dB is a ceiling of 12, and a
            // positive limit gives 0.
            ceiling[j] = c.limitDb == c.noLimitDb ? 140.0 : std::max (-c.limitDb, 0.0);
            level[j] = d.level;
            weight[j] = d.styleWeight;
            active[j] = d.styleActive ? -1 : 0;
            state[j] = c.vintageSmoothedDb;
        }

        const D one = splat<D> (1.0);
        const D kneeHalf = maxOf (channel.knee, D {});
        const D unitSlope = clampOf (channel.slope, D {}, one);
        const D cap = clampOf (ceiling, D {}, splat<D> (140.0));
        // Kept apart from unitSlope because the scalar detector reads a non-finite slope as 0
        // before it clamps, while the curve only clamps.
        const D detectorSlope = clampOf (finite<L> (channel.slope) ? channel.slope : D {}, D {}, one);
        // The slope is within 0 .. 1, so the divisor is at least 0.436. A slope of 0.75 gives
        // 0.423 / 0.577 = 0.733, a slope of 1 about 1.29.
        const D overshoot = 0.564 * detectorSlope / (1.0 - 0.564 * detectorSlope);

        for (int i = 0; i < n; ++i)
        {
            const D coefficient = ramped ? io.nextCoefficients() : channel.coefficient;
            const D h = gather<L> (io.blend, i);
            const D e = __builtin_convertvector (__builtin_convertvector (gather<L> (io.envelope, i) * 0.6366197723675814,
                                                                          typename Lanes<L>::F), D);

            // Level and curve (vintageGainCurve), limit.
            const D levelDb = levelDbLanes<L, true> (tables, e, lowPass, h);
            const D o = levelDb - channel.threshold;
            const D curve = o <= -kneeHalf ? D {}
                          : (o >= kneeHalf ? maxOf (o, D {}) * unitSlope * 0.94
                                           : unitSlope * (kneeHalf + o) * (kneeHalf + o) * 0.235 / kneeHalf);
            M limited;
            const D r = channel.limit (-curve, limited);

            // The detector, on the limited reduction G = -r.
            const D g = -r;
            const D x = finite<L> (g) ? minOf (maxOf (g, D {}), cap) : D {};
            weight = rampedWeight<L> (weight, increment, active);

            // Aims past x by a share of the remaining distance: x = 10, a level of 4 and a factor
            // of 0.733 give 10 + 4.4 = 14.4, within the bound of 15. In release the distance is
            // negative, so the target lies below x.
            const D target = minOf (clampOf (x + overshoot * (x - level), D {}, 1.5 * x), cap);
            const D d = absOf<L> (x - level);
            // Large steps go faster: the factor is 0.4 close to the target, 0.7 at a distance of 3
            // dB and nears 1 far away. The overshoot quickens the approach only, since the result
            // is held between the old level and x.
            const D attackLevel = minOf (maxOf (level, level + (target - level) * (0.6 * d / (d + 3.0) + 0.4) * attack), x);

            const D depth = clampOf (level, D {}, splat<D> (24.0));
            // A continuous line in four pieces that divides the release coefficient: 0.75 at 0 dB,
            // 0.9 at 3, 1.0 at 6, 1.15 at 12 and 1.3 from 24 dB on. Shallow reductions thus
            // recover faster, and since f may be below 1 the quotient is bounded by 1.
            const D f = depth <= 3.0 ? 0.05 * depth + 0.75
                      : (depth <= 6.0 ? (depth - 3.0) / 30.0 + 0.9
                                      : (depth <= 12.0 ? 0.025 * (depth - 6.0) + 1.0 : 0.0125 * (depth - 12.0) + 1.15));
            const D releaseLevel = minOf (level, maxOf (level + (target - level) * minOf (release / f, one), x));

            level = x >= level ? attackLevel : releaseLevel;
            // Both conditions are needed: a tiny level is kept while x calls for a reduction, and
            // a level still decaying above 1e-15 is left alone.
            level = (M) (level < 1.0e-15) & (M) (x == 0.0) ? D {} : level;

            state = ChannelLanes<L>::smoothed (state, -level, coefficient);
            io.write (i, state, limited);
        }

        for (int j = 0; j < io.count; ++j)
        {
            auto& c = *io.channels[j];
            lowPass.store (j, c.punchVintageLowPass);
            c.vintageDetector.level = level[j];
            c.vintageDetector.styleWeight = weight[j];
            c.vintageSmoothedDb = state[j];
            c.limited = io.limited[j][n - 1] != 0;
        }
    }

    //==============================================================================
    // Fat: FatDetector::process, then updateFatReduction, in the chunked form of Clean's.

    /** Fat in the chunked form: FatDetector::process, then updateFatReduction's curve. */
    template <int L>
    struct FatStyleLanes
    {
        using D = typename Lanes<L>::D;
        using M = typename Lanes<L>::M;
        using Level = D;
        template <int W> using WideLevel = typename Lanes<W>::D;
        // The detector clears its level only while the input is below 1e-20 as well, so a small
        // level at the start of an attack is not ruled out, and the tiny lanes are checked.
        static constexpr bool tinyPossible = true;
        static constexpr double offsetDb = -0.7;   // x + -0.7 is x - 0.7

        D increment, attack, release1, release2, programRise, programFall;
        D stage1, level, stageA, stageB, program, weight;
        M active;

        static BiquadCascade& lowPassOf (CompressorChannel& c) noexcept { return c.fatLowPass; }
        static double& smoothedOf (CompressorChannel& c) noexcept { return c.fatSmoothedDb; }

        LANE_INLINE void load (int j, const CompressorChannel& c) noexcept
        {
            const auto& d = c.fatDetector;
            increment[j] = d.weightIncrement;
            attack[j] = d.attackCoefficient;
            release1[j] = d.release1; release2[j] = d.release2;
            programRise[j] = d.programRise; programFall[j] = d.programFall;
            stage1[j] = d.stage1; level[j] = d.level;
            stageA[j] = d.releaseState1; stageB[j] = d.releaseState2;
            program[j] = d.program; weight[j] = d.styleWeight;
            active[j] = d.styleActive ? -1 : 0;
        }

        // runChunkedGroup calls prepare on every style. Nothing has to be derived here, because
        // the one-pole steps use the loaded coefficients directly.
        LANE_INLINE void prepare() noexcept {}

        LANE_INLINE void store (int j, CompressorChannel& c) const noexcept
        {
            auto& d = c.fatDetector;
            d.stage1 = stage1[j]; d.level = level[j];
            d.releaseState1 = stageA[j]; d.releaseState2 = stageB[j];
            d.program = program[j]; d.styleWeight = weight[j];
        }

        LANE_INLINE Level detect (const GroupIo<L>& io, int i) noexcept
        {
            const D one = splat<D> (1.0);
            const D e = __builtin_convertvector (__builtin_convertvector (gather<L> (io.envelope, i) * 0.6366197723675814,
                                                                          typename Lanes<L>::F), D);
            const D a = envelopeInputOf<L> (e);
            weight = rampedWeight<L> (weight, increment, active);

            // Compared with the level before this sample's update, so it has to stay ahead of the
            // level's assignment. At a level of 0.4 the gate is open from an input of 0.3 up; the
            // fixed bound of 1e-5 closes it in silence, where both sides are near 0.
            const D gate = (M) (a > 1.0e-5) & (M) (a >= 0.75 * level) ? one : D {};
            program += (gate - program) * (gate > program ? programRise : programFall);

            const D risingStage = minOf (stage1 + (a - stage1) * attack, a);
            // Uses the first stage as just updated, so the two attack stages act in series within
            // one sample. Both are held at or below the input.
            const D risingLevel = minOf (level + (risingStage - level) * attack, a);
            const D fallingA = stageA + (a - stageA) * release1;
            const D fallingB = stageB + (a - stageB) * release2;
            // The program value moves the blend from 12 % to 70 % of the second release state.
            // After a sustained signal the release therefore follows that state more, after a
            // short peak mostly the first.
            const D fallingLevel = maxOf (minOf (level, fallingA + (fallingB - fallingA) * (0.58 * program + 0.12)), a);

            const M rising = a >= level;
            level = rising ? risingLevel : fallingLevel;
            // In release the first attack stage follows the level, and in attack both release
            // states do, so each phase starts from the current level.
            stage1 = rising ? risingStage : fallingLevel;
            stageA = rising ? risingLevel : fallingA;
            stageB = rising ? risingLevel : fallingB;

            const M silent = (M) (level < 1.0e-20) & (M) (a < 1.0e-20);
            stage1 = silent ? D {} : stage1;
            level = silent ? D {} : level;
            stageA = silent ? D {} : stageA;
            stageB = silent ? D {} : stageB;
            return level;
        }

        /** fatGainCurve. */
        template <int W>
        LANE_INLINE static typename Lanes<W>::D curve (const ChannelLanes<W>& channel, typename Lanes<W>::D levelDb) noexcept
        {
            using DW = typename Lanes<W>::D;
            using MW = typename Lanes<W>::M;
            const DW one = splat<DW> (1.0);
            const DW unitSlope = clampOf (channel.slope, DW {}, one);
            // An explicit test, because the knee width is a divisor: at 0 or below the hard line
            // is used whatever the knee edges say.
            const MW kneeOn = (MW) (channel.knee > 0.0);
            const DW o = maxOf (levelDb - channel.threshold, DW {});
            // The extra slope grows with the overshoot: a slope of 0.5 at 5 dB over gives 0.5 +
            // 0.5 * 1 * 0.85 * 0.5 = 0.7125. The minimum fades the effect out for slopes below
            // 0.5.
            const DW s2 = unitSlope + (1.0 - unitSlope) * minOf (2.0 * unitSlope, one) * 0.85 * o / (o + 5.0);
            const DW into = levelDb - channel.kneeStart;
            const MW inKnee = kneeOn & (MW) (channel.kneeStart < levelDb) & (MW) (levelDb <= channel.kneeEnd);
            return inKnee ? -0.2125 * s2 * into * into / channel.knee : -0.85 * s2 * o;
        }
    };

    //==============================================================================
    /** What a lane needs before a vector form may take it; else the scalar form runs it. */
    bool takesVectorForm (int style, const CompressorChannel& c) noexcept
    {
        // decibelsLanes reads the tables without a test, so a channel that has none must not reach
        // a group.
        if (c.decibelTables == nullptr)
            return false;

        // LowPassLanes handles one filter section per channel. A cascade with no section or
        // several goes to the scalar form, and so does an unknown style.
        switch (style)
        {
            case clean:   return c.cleanLowPass.getSectionCount() == 1;
            case warm:    return c.warmLowPass.getSectionCount() == 1;
            case punch:
            case vintage: return c.punchVintageLowPass.getSectionCount() == 1;
            case fat:     return c.fatLowPass.getSectionCount() == 1;
            default:      return false;
        }
    }

    /** One group of up to L lanes; the smoothing coefficient is read per sample only when
        some lane ramps it. */
    template <int L, int samplesPerStep = 1>
    LANE_INLINE void runGroup (int style, const ReductionLane* lanes, int count, int n) noexcept
    {
        GroupIo<L> io;
        io.count = count;
        auto ramped = false;

        for (int j = 0; j < L; ++j)
        {
            // Fills the lanes past count with the last real one: three channels in four lanes give
            // the indices 0, 1, 2, 2. count has to be at least 1, otherwise the index would be
            // negative.
            const auto& lane = lanes[std::min (j, count - 1)];
            io.channels[j] = lane.channel;
            io.envelope[j] = lane.envelope;
            io.detector[j] = lane.detector;
            io.blend[j] = lane.blend;
            io.reduction[j] = lane.reduction;
            io.limited[j] = lane.limited;
            // One ramping lane switches the whole group to per-sample coefficients. Lanes that do
            // not ramp are then read per sample as well.
            ramped = ramped || lane.channel->cleanSmoothing.isSmoothing();
        }

        // The flag becomes a template argument, so the sample loops carry no test for it. An
        // unknown style does nothing here; takesVectorForm has already kept it out.
        switch (style * 2 + (ramped ? 1 : 0))
        {
            case 2 * clean:       runChunkedGroup<L, samplesPerStep, false, CleanStyleLanes<L>> (io, n); break;
            case 2 * clean + 1:   runChunkedGroup<L, samplesPerStep, true, CleanStyleLanes<L>> (io, n); break;
            case 2 * warm:        runWarmGroup<L, false> (io, n); break;
            case 2 * warm + 1:    runWarmGroup<L, true> (io, n); break;
            case 2 * punch:       runPunchGroup<L, false> (io, n); break;
            case 2 * punch + 1:   runPunchGroup<L, true> (io, n); break;
            case 2 * vintage:     runVintageGroup<L, false> (io, n); break;
            case 2 * vintage + 1: runVintageGroup<L, true> (io, n); break;
            case 2 * fat:         runChunkedGroup<L, samplesPerStep, false, FatStyleLanes<L>> (io, n); break;
            case 2 * fat + 1:     runChunkedGroup<L, samplesPerStep, true, FatStyleLanes<L>> (io, n); break;
            default:              break;
        }
    }

    void runSse2 (int style, const ReductionLane* lanes, int count, int n) noexcept
    {
        // An odd last channel runs as a pair with itself as padding.
        for (int k = 0; k < count; k += 2)
            runGroup<2> (style, lanes + k, std::min (2, count - k), n);
    }

    __attribute__ ((target ("avx2"))) void runAvx2 (int style, const ReductionLane* lanes, int count, int n) noexcept
    {
        auto k = 0;

        // Three remaining channels still take a group of four with one padding lane, while one or
        // two go to the pair loop. Seven channels run as 4 and 3, six as 4 and 2, five as 4 and 1.
        for (; count - k >= 3; k += 4)
            runGroup<4> (style, lanes + k, std::min (4, count - k), n);

        // A pair's chunked passes without recurrence (Clean, Fat) take two samples per 256-bit step.
        for (; k < count; k += 2)
            runGroup<2, 2> (style, lanes + k, std::min (2, count - k), n);
    }
}

//==============================================================================
ReductionLanesForm chooseReductionLanesForm() noexcept
{
    // Chooses between the vector forms only. The scalar form is used when a caller names it, or
    // for single lanes that no vector form takes.
    return getCpuFeatures().hasAvx2 ? ReductionLanesForm::avx2 : ReductionLanesForm::sse2;
}

void runReductionLanes (int style, const ReductionLane* lanes, int count, int numSamples) noexcept
{
    runReductionLanes (chooseReductionLanesForm(), style, lanes, count, numSamples);
}

// Lanes may run in another order than given, since scalar ones run during the sorting and vector
// ones after it. A channel may therefore appear in only one lane of a call: a group loads its
// state at the start and stores it at the end, so two lanes of one channel would not follow each
// other.
void runReductionLanes (ReductionLanesForm form, int style, const ReductionLane* lanes, int count, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    // The list lives on the stack, so the call allocates nothing. Suitable lanes beyond the
    // sixteenth are not dropped but run in the scalar form.
    constexpr int capacity = 16;
    ReductionLane vectorLanes[capacity];
    auto vectorCount = 0;

    for (int k = 0; k < count; ++k)
    {
        // Copies the lane's pointers, not its buffers, so the results still go to the caller's
        // arrays and closing the gaps in the list does not mix up channels.
        if (form != ReductionLanesForm::scalar && vectorCount < capacity && takesVectorForm (style, *lanes[k].channel))
            vectorLanes[vectorCount++] = lanes[k];
        else
            runScalarLane (style, lanes[k], numSamples);
    }

    if (vectorCount == 0)
        return;

    // The processor is checked again because the form may come from the caller. If AVX2 is named
    // but not available, the SSE2 groups run and no unsupported instruction is reached.
    if (form == ReductionLanesForm::avx2 && getCpuFeatures().hasAvx2)
        runAvx2 (style, vectorLanes, vectorCount, numSamples);
    else
        runSse2 (style, vectorLanes, vectorCount, numSamples);
}
