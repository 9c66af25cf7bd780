#include "StyleReductionLanes.h"

#include "dsp/oversampling/CpuFeatures.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

// The lane helpers below pass vectors by value between always-inline functions only, so
// no call crosses an ABI boundary.
#pragma GCC diagnostic ignored "-Wpsabi"

// Every helper of the vector forms is inlined into the form's entry function, which
// alone carries the target attribute: no out-of-line copy is compiled for AVX2.
#define LANE_INLINE __attribute__ ((always_inline)) inline

namespace
{
    constexpr int clean = 0, warm = 1, punch = 2, vintage = 3, fat = 4;

    //==============================================================================
    // The scalar form: the channel's own per-sample code.

    template <int style>
    void runScalarLane (const ReductionLane& lane, int n) noexcept
    {
        auto& c = *lane.channel;

        for (int i = 0; i < n; ++i)
        {
            c.limited = false;
            const auto coefficient = c.cleanSmoothing.getNextValue();
            const auto e = CompressorChannel::envelopeLevel (lane.envelope[i]);
            const auto h = lane.blend[i];
            double r;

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
        typedef double D __attribute__ ((vector_size (8 * L)));
        typedef float F __attribute__ ((vector_size (4 * L)));
        typedef int64_t M __attribute__ ((vector_size (8 * L)));    ///< masks and bits of D
        typedef uint64_t U __attribute__ ((vector_size (8 * L)));
        typedef int32_t N __attribute__ ((vector_size (4 * L)));    ///< masks of F, indices
    };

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
        return (D) ((U) x & 0x7fffffffffffffffull);
    }

    template <int L>
    LANE_INLINE typename Lanes<L>::F absOf (typename Lanes<L>::F x) noexcept
    {
        using F = typename Lanes<L>::F;
        using N = typename Lanes<L>::N;
        return (F) ((N) x & 0x7fffffff);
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

        constexpr auto k1 = (float) 0.33331035251880853, k2 = (float) 0.19923082105789314;
        constexpr auto k3 = (float) 0.13620218708859239, k4 = (float) 0.08571767159615323;
        constexpr auto k5 = (float) 0.038128689129851526, k6 = (float) 0.008090899480654359;

        const F xf = __builtin_convertvector (x, F);
        const F a = xf * (xf + 1.0f);
        const N above = a > 1.0f;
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
        out = (x > 0.0) & (x <= DBL_MAX) ? out : D {};

        if constexpr (tinyPossible)
        {
            const auto tiny = (x > 0.0) & (x < 1.0e-30);

            if (anyOf<L> (tiny))
                for (int j = 0; j < L; ++j)
                    if (tiny[j] != 0)
                        out[j] = levelCurve (x[j]);
        }

        return out;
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
        const auto small = ~(M) (x > 1.0e-7);
        const auto bits = (U) x;
        const auto exponent = (bits >> 52) & 0x7ffull;
        const auto infinite = (M) (exponent == 0x7ffull) & ~small;

        // Integers below 2^52 convert exactly through the bits of 2^52 + integer.
        const auto position = ((D) ((bits & 0xfffffffffffffull) | 0x4330000000000000ull) - twoTo52) * 0x1.0p-40;
        const auto octaves = ((D) (exponent | 0x4330000000000000ull) - twoTo52) - 1023.0;
        N index = __builtin_convertvector (position, N);
        index = 4095 < index ? splat<N> (4095) : index;

        D low, high;

        for (int j = 0; j < L; ++j)
        {
            low[j] = tables.mantissaDecibels[index[j]];
            high[j] = tables.mantissaDecibels[index[j] + 1];
        }

        D out = low + (high - low) * (position - __builtin_convertvector (index, D))
              + octaves * 6.020599913279624;
        out = infinite ? splat<D> (HUGE_VAL) : out;
        return small ? splat<D> (-140.0) : out;
    }

    /** One section of a style's 50 Hz low-pass (BiquadSection::processSample). */
    template <int L>
    struct LowPassLanes
    {
        using D = typename Lanes<L>::D;
        D b0, b1, b2, a1, a2, x1, x2, y1, y2;

        LANE_INLINE void load (int j, const BiquadCascade& cascade) noexcept
        {
            const auto& s = cascade.getSection (0);
            b0[j] = s.b0; b1[j] = s.b1; b2[j] = s.b2; a1[j] = s.a1; a2[j] = s.a2;
            x1[j] = s.x1; x2[j] = s.x2; y1[j] = s.y1; y2[j] = s.y2;
        }

        LANE_INLINE void store (int j, BiquadCascade& cascade) const noexcept
        {
            auto& s = cascade.getSection (0);
            s.x1 = x1[j]; s.x2 = x2[j]; s.y1 = y1[j]; s.y2 = y2[j];
        }

        LANE_INLINE D process (D x) noexcept
        {
            const D y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            return y;
        }
    };

    /** The per-block values every style's curve, limit and smoothing read. */
    template <int L>
    struct ChannelLanes
    {
        using D = typename Lanes<L>::D;
        using M = typename Lanes<L>::M;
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
            const D negated = -r;
            const M pass = limitOff | (M) (negated <= limitKneeStart);
            const D into = limitKneeEnd + r;
            const D soft = into * into * limitKneeCoefficient + limitCeiling;
            const D result = pass ? r : (negated >= limitKneeEnd ? limitCeiling : soft);
            limited = ~pass & (M) (result > r + 1.0e-4);
            return result;
        }

        /** compressor_channel_detail::smoothed. */
        LANE_INLINE static D smoothed (D state, D target, D c) noexcept
        {
            const D s = c * state + (1.0 - c) * target;
            return absOf<L> (s) <= 1.0e-8 ? D {} : s;
        }
    };

    /** The inputs and outputs of one group of L lanes (padding lanes repeat the last
        channel, so they compute and write exactly what it does). */
    template <int L>
    struct GroupIo
    {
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
            typename Lanes<L>::D c;

            for (int j = 0; j < L; ++j)
                c[j] = j < count ? channels[j]->cleanSmoothing.getNextValue() : c[count - 1];

            return c;
        }

        LANE_INLINE void write (int i, typename Lanes<L>::D r, typename Lanes<L>::M limitedMask) const noexcept
        {
            for (int j = 0; j < L; ++j)
            {
                reduction[j][i] = r[j];
                limited[j][i] = limitedMask[j] != 0 ? 1 : 0;
            }
        }
    };

    //==============================================================================
    // Clean: CleanDetector::process in float lanes, then updateCleanReduction.

    template <int L, bool ramped>
    LANE_INLINE void runCleanGroup (GroupIo<L>& io, int n) noexcept
    {
        using D = typename Lanes<L>::D;
        using F = typename Lanes<L>::F;
        using M = typename Lanes<L>::M;
        using N = typename Lanes<L>::N;

        const auto& tables = *io.channels[0]->decibelTables;
        ChannelLanes<L> channel;
        LowPassLanes<L> lowPass;
        F attack, release, smoothing, peak, level, stage, smoothed, previous;
        D state;

        for (int j = 0; j < L; ++j)
        {
            const auto& c = *io.channels[j];
            const auto& d = c.cleanDetector;
            channel.load (j, c);
            lowPass.load (j, c.cleanLowPass);
            attack[j] = d.attackCoefficient;
            release[j] = d.releaseCoefficient;
            smoothing[j] = d.smoothingCoefficient;
            peak[j] = d.peak;
            level[j] = d.level;
            stage[j] = d.releaseStage;
            smoothed[j] = d.releaseSmoothed;
            previous[j] = d.previousInput;
            state[j] = c.cleanSmoothedDb;
        }

        const F keepRelease = 1.0f - release, keepSmoothing = 1.0f - smoothing, keepAttack = 1.0f - attack;
        const auto flushed = [] (F x) { return (x > -1.0e-8f) & (x < 1.0e-8f) ? F {} : x; };

        for (int i = 0; i < n; ++i)
        {
            const D coefficient = ramped ? io.nextCoefficients() : channel.coefficient;
            const D h = gather<L> (io.blend, i);
            const F envelope = __builtin_convertvector (gather<L> (io.envelope, i) * 0.6366197723675814, F);

            // The detector (a non-finite envelope reads as 0).
            const F x = absOf<L> (absOf<L> (envelope) <= FLT_MAX ? envelope : F {});
            const F rising = release * peak + keepRelease * x;
            peak = rising < x ? x : rising;

            const N falling = x < level;
            const N held = ~falling & (x < previous);
            const F stageFalling = release * stage + keepRelease * x;
            const F smoothedFalling = keepSmoothing * stageFalling + smoothing * smoothed;
            const F attackTarget = keepAttack * peak + attack * level;
            const F next = falling ? minOf (smoothedFalling, level) : (held ? level : minOf (attackTarget, x));
            stage = falling ? stageFalling : next;
            smoothed = falling ? smoothedFalling : next;
            level = next;
            previous = x;
            peak = flushed (peak);
            stage = flushed (stage);
            smoothed = flushed (smoothed);
            level = flushed (level);

            // Level, curve, limit, smoothing.
            D l = levelCurveLanes<L, false> (__builtin_convertvector (level, D)) * 0.9345;
            const D p = lowPass.process (l);
            l = p + (l - p) * h;
            const D levelDb = decibelsLanes<L> (tables, l * 1.2 - l * h * 0.048) + 0.15;

            const D into = levelDb - channel.kneeStart;
            const M inKnee = (M) (channel.kneeStart < levelDb) & (M) (levelDb <= channel.kneeEnd);
            const D curve = inKnee ? -channel.slope * into * into * 0.25 / channel.knee
                                   : -channel.slope * maxOf (levelDb - channel.threshold, D {});
            M limited;
            const D r = channel.limit (curve, limited);
            state = ChannelLanes<L>::smoothed (state, r, coefficient);
            io.write (i, state, limited);
        }

        for (int j = 0; j < io.count; ++j)
        {
            auto& c = *io.channels[j];
            auto& d = c.cleanDetector;
            lowPass.store (j, c.cleanLowPass);
            d.peak = peak[j];
            d.level = level[j];
            d.releaseStage = stage[j];
            d.releaseSmoothed = smoothed[j];
            d.previousInput = previous[j];
            c.cleanSmoothedDb = state[j];
            c.limited = io.limited[j][n - 1] != 0;
        }
    }

    //==============================================================================
    /** What a lane needs before a vector form may take it; else the scalar form runs it. */
    bool takesVectorForm (int style, const CompressorChannel& c) noexcept
    {
        if (c.decibelTables == nullptr)
            return false;

        switch (style)
        {
            case clean: return c.cleanLowPass.getSectionCount() == 1;
            default:    return false;
        }
    }

    /** One group of up to L lanes; the smoothing coefficient is read per sample only when
        some lane ramps it. */
    template <int L>
    LANE_INLINE void runGroup (int style, const ReductionLane* lanes, int count, int n) noexcept
    {
        GroupIo<L> io;
        io.count = count;
        auto ramped = false;

        for (int j = 0; j < L; ++j)
        {
            const auto& lane = lanes[std::min (j, count - 1)];
            io.channels[j] = lane.channel;
            io.envelope[j] = lane.envelope;
            io.detector[j] = lane.detector;
            io.blend[j] = lane.blend;
            io.reduction[j] = lane.reduction;
            io.limited[j] = lane.limited;
            ramped = ramped || lane.channel->cleanSmoothing.isSmoothing();
        }

        switch (style)
        {
            case clean:
                if (ramped)
                    runCleanGroup<L, true> (io, n);
                else
                    runCleanGroup<L, false> (io, n);
                break;

            default:
                break;
        }
    }

    void runSse2 (int style, const ReductionLane* lanes, int count, int n) noexcept
    {
        for (int k = 0; k < count; k += 2)
            runGroup<2> (style, lanes + k, std::min (2, count - k), n);
    }

    __attribute__ ((target ("avx2"))) void runAvx2 (int style, const ReductionLane* lanes, int count, int n) noexcept
    {
        auto k = 0;

        for (; count - k >= 3; k += 4)
            runGroup<4> (style, lanes + k, std::min (4, count - k), n);

        for (; k < count; k += 2)
            runGroup<2> (style, lanes + k, std::min (2, count - k), n);
    }
}

//==============================================================================
ReductionLanesForm chooseReductionLanesForm() noexcept
{
    return getCpuFeatures().hasAvx2 ? ReductionLanesForm::avx2 : ReductionLanesForm::sse2;
}

void runReductionLanes (int style, const ReductionLane* lanes, int count, int numSamples) noexcept
{
    runReductionLanes (chooseReductionLanesForm(), style, lanes, count, numSamples);
}

void runReductionLanes (ReductionLanesForm form, int style, const ReductionLane* lanes, int count, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    constexpr int capacity = 16;
    ReductionLane vectorLanes[capacity];
    auto vectorCount = 0;

    for (int k = 0; k < count; ++k)
    {
        if (form != ReductionLanesForm::scalar && vectorCount < capacity && takesVectorForm (style, *lanes[k].channel))
            vectorLanes[vectorCount++] = lanes[k];
        else
            runScalarLane (style, lanes[k], numSamples);
    }

    if (vectorCount == 0)
        return;

    if (form == ReductionLanesForm::avx2 && getCpuFeatures().hasAvx2)
        runAvx2 (style, vectorLanes, vectorCount, numSamples);
    else
        runSse2 (style, vectorLanes, vectorCount, numSamples);
}
