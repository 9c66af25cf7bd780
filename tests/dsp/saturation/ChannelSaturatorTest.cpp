/*
 * Exercises the saturator from single samples up to whole blocks and channel pairs, reading its
 * state fields to check what the output alone can't show. The usual route is that makeSaturator
 * builds an instance, a second prepare settles ramps where a test has changed the dynamics, and
 * process then works in place on a buffer. A parameterised suite repeats the main guarantees over
 * styles and oversampling factors. Equivalence tests copy a saturator and send the copies through
 * two routes, so both start from identical state. The last group checks how flags and block length
 * choose the processing path.
 */
#include "SaturatorTestSignals.h"

#include "dsp/saturation/ChannelSaturator.h"
#include "dsp/saturation/LevelCompensationTable.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace saturatortest;

namespace
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();

    // Folds isfinite over the filter, shaper, envelope and detector memories, because a NaN caught
    // in a recursive state would feed the samples after it. The main and blend shapers are walked
    // together since both keep their own history. A new recursive field in the saturator needs a
    // line here, or the tests for bad input won't notice when it is poisoned.
    bool isFiniteState (const ChannelSaturator& s)
    {
        bool ok = true;
        const auto check = [&ok] (double v) { ok = ok && std::isfinite (v); };

        for (const auto v : s.inputHistory) check (v);
        check (s.outputDelay[0]);
        check (s.fatState0);
        check (s.fatState1);
        check (s.curveHistory.u1);
        check (s.curveHistory.u2);
        check (s.pdSum);
        check (s.pdFast);
        check (s.pdFast2);
        check (s.pdSlow);
        check (s.pdCrest);
        check (s.dynamicDrive);
        check (s.punchDrive);
        check (s.detector.lowpass);
        check (s.detector.level);
        check (s.detector.amount);
        check (s.detector.boost);
        for (const auto* t : { &s.mainTanh, &s.blendTanh })
        {
            check (t->x0); check (t->x1); check (t->integral2); check (t->diff1);
        }
        for (const auto* q : { &s.mainQuintic, &s.blendQuintic })
        {
            check (q->x0); check (q->x1); check (q->integral2); check (q->diff1);
        }
        check (s.mainCubic.x1);
        check (s.mainCubic.u1);
        check (s.mainCubic.integral1);
        check (s.tableOutputDelay);
        return ok;
    }

    //==============================================================================
    TEST (ChannelSaturator, ConstructorDefaults)
    {
        // Nothing is prepared or set, so these are the values of a bare object. The derived
        // numbers belong to drive 0.0315: vintageDriveScale is 1 + 0.35 * 0.0315 = 1.011025, and
        // tanhNorm times invTanhNorm is 1. The 1e-9 tolerance is finer than float spacing near 1,
        // so it asks for double precision.
        ChannelSaturator s;
        EXPECT_FLOAT_EQ (s.drive, 0.0315f);
        EXPECT_NEAR (s.wetAmount, 0.0342726f, 1e-7f);
        EXPECT_NEAR (s.driveShapeA, 0.1269916f, 1e-7f);
        EXPECT_NEAR (s.driveShapeB, 0.0396849f, 1e-7f);
        EXPECT_NEAR (s.fatWetExtra, 0.0161526f, 1e-7f);
        EXPECT_NEAR (s.tanhNorm, 0.7707847f, 1e-7f);
        EXPECT_NEAR (s.invTanhNorm, 1.2973791f, 1e-6f);
        EXPECT_NEAR (s.vintageDriveScale, 1.011025, 1e-9);
        EXPECT_EQ (s.inputGain, 1.0f);
        EXPECT_EQ (s.curveGain, 1.0f);
        EXPECT_EQ (s.oneXBlockMask, 15u);
        EXPECT_TRUE (s.oneXBlockAllowed);
        EXPECT_FALSE (s.polynomialShaper);
        EXPECT_EQ (s.getKernelStyle(), SaturatorKernelStyle::classic);
    }

    TEST (ChannelSaturator, PrepareSetsTheRateConstants)
    {
        // The decimations fit rate / 12000 rounded to nearest: 88200 gives 7.35 and so 7, 176400
        // gives 14.7 and so 15. The crossfades last 25 ms rounded down, so 44100 gives 1102.5 and
        // so 1102.
        struct Case { float rate; int decimation; int crossfade; };
        const Case cases[] = { { 44100.0f, 4, 1102 }, { 48000.0f, 4, 1200 }, { 88200.0f, 7, 2205 }, { 96000.0f, 8, 2400 },
                               { 176400.0f, 15, 4410 }, { 192000.0f, 16, 4800 }, { 352800.0f, 29, 8820 } };

        for (const auto& c : cases)
        {
            ChannelSaturator s;
            s.prepare (c.rate);
            EXPECT_EQ (s.pdDecimation, c.decimation) << c.rate;
            EXPECT_EQ (s.getCrossfadeSteps(), c.crossfade) << c.rate;
            EXPECT_EQ (s.tanhBlendRamp.getStepsToTarget(), c.crossfade) << c.rate;
            // This ramp has its own length of 35 ms, 1543 steps at 44100 Hz, and doesn't follow
            // the crossfade length.
            EXPECT_EQ (s.dynamicAmountRamp.getStepsToTarget(), (int) std::floor (0.035 * c.rate)) << c.rate;
            EXPECT_TRUE (s.fatHistoryValid);
        }

        // A NaN or negative rate must leave 44100 Hz in place, because the step counts are derived
        // from the rate.
        ChannelSaturator bad;
        bad.prepare (nan);
        EXPECT_EQ (bad.sampleRate, 44100.0f);
        bad.prepare (-5.0f);
        EXPECT_EQ (bad.sampleRate, 44100.0f);
    }

    TEST (ChannelSaturator, SetStyleWithTheCurrentStyleStartsNothing)
    {
        // prepare snaps the ramps to the style chosen before it, so style 3 is fully on without a
        // fade. Choosing style 3 again must leave that ramp alone, or repeating a choice would
        // restart the fade.
        ChannelSaturator s;
        s.setStyle (3);
        s.prepare (48000.0f);
        EXPECT_FALSE (s.isCrossfading());
        s.setStyle (3);
        EXPECT_FALSE (s.isCrossfading());
        EXPECT_EQ (s.vintageRamp.getCurrentValue(), 1.0f);

        // Clean -> Fat -> Clean before the ramp ends reverses from the current value.
        s.setStyle (0);
        // No sample runs between these two calls, so the fat ramp starts from 0, and after 300 of
        // its 1200 steps it stands at 0.25.
        s.setStyle (4);
        std::vector<float> block (300, 0.1f);
        s.setParameters (0.5f, 0.0f, -1.0f, -1.0f);
        s.process (block.data(), 300);
        const float reached = s.fatRamp.getCurrentValue();
        EXPECT_NEAR (reached, 300.0f / 1200.0f, 1e-4f);
        // The reversed ramp spends a full 1200 steps on the remaining 0.25, so one sample takes
        // off 0.25 / 1200, about 0.00021. Going back at the old slope would take off 1 / 1200,
        // about 0.00083, which the 1e-5 tolerance rejects.
        s.setStyle (0);
        s.process (block.data(), 1);
        EXPECT_NEAR (s.fatRamp.getCurrentValue(), reached - reached / 1200.0f, 1e-5f);
        EXPECT_TRUE (s.isCrossfading());
    }

    TEST (ChannelSaturator, ResetDuringACrossfadeSnapsToTheSelectedStyle)
    {
        auto s = makeSaturator (0, 2, 0.6f, 10.0f);
        s.setStyle (2);
        std::vector<float> block (100, 0.2f);
        s.process (block.data(), 100);
        ASSERT_TRUE (s.isCrossfading());

        // 100 samples are far short of the 25 ms fade, so reset meets ramps in mid-course. It has
        // to finish the fade toward the style chosen last, not the one being left, and clear the
        // sample histories in the same call.
        s.reset();
        EXPECT_FALSE (s.isCrossfading());
        EXPECT_EQ (s.punchRamp.getCurrentValue(), 1.0f);
        EXPECT_EQ (s.getKernelStyle(), SaturatorKernelStyle::punch);
        EXPECT_EQ (s.outputDelay[0], 0.0f);
        EXPECT_EQ (s.inputHistory[0], 0.0f);
    }

    TEST (ChannelSaturator, SetParametersCachesWhatDidNotChange)
    {
        ChannelSaturator s;
        s.prepare (96000.0f);
        // The two -1 arguments let the compensation follow drive and level. Knob 0.75 becomes
        // drive 0.41386 and a driveGainFactor of 1.8329; 12 dB becomes a levelGain of 1.12 *
        // 10^0.09 = 1.3779. Their product, about 2.5255, is inputGain.
        s.setParameters (0.75f, 12.0f, -1.0f, -1.0f);
        EXPECT_FLOAT_EQ (s.drive, 0.413859375f);
        EXPECT_FLOAT_EQ (s.driveGainFactor, 1.0f + 2.0125f * s.drive);
        EXPECT_FLOAT_EQ (s.curveGain, 1.0f + 0.6f * s.drive);
        EXPECT_NEAR (s.levelGain, 1.12 * std::pow (10.0, 0.0075 * 12.0), 1e-6);
        EXPECT_FLOAT_EQ (s.inputGain, s.levelGain * s.driveGainFactor);
        EXPECT_EQ (s.compDriveKey, 0.75f);
        EXPECT_EQ (s.compLevelKey, 12.0f);
        EXPECT_EQ (s.compValidMask, 1);
        EXPECT_FLOAT_EQ (s.styleCompensation[0], LevelCompensationTable::get().lookup (0.75f, 12.0f, 0));

        // Poke the derived values: an unchanged drive and level must not recompute them.
        s.wetAmount = 123.0f;
        s.levelGain = 7.0f;
        s.styleCompensation[0] = 5.0f;
        s.setParameters (0.75f, 12.0f, -1.0f, -1.0f);
        EXPECT_EQ (s.wetAmount, 123.0f);
        EXPECT_EQ (s.levelGain, 7.0f);
        EXPECT_EQ (s.styleCompensation[0], 5.0f);

        // A new level recomputes the gain and the compensation.
        s.setParameters (0.75f, 13.0f, -1.0f, -1.0f);
        EXPECT_NEAR (s.levelGain, 1.12 * std::pow (10.0, 0.0075 * 13.0), 1e-6);
        EXPECT_FLOAT_EQ (s.styleCompensation[0], LevelCompensationTable::get().lookup (0.75f, 13.0f, 0));

        // Explicit compensation arguments win over drive and level.
        s.setParameters (0.75f, 13.0f, 0.25f, 40.0f);
        EXPECT_FLOAT_EQ (s.styleCompensation[0], LevelCompensationTable::get().lookup (0.25f, 40.0f, 0));

        // Knob 0: drive 0, bypass, no compensation lookup.
        s.compValidMask = 0;
        s.setParameters (0.0f, 13.0f, -1.0f, -1.0f);
        EXPECT_EQ (s.drive, 0.0f);
        EXPECT_EQ (s.compValidMask, 0);

        // NaN arguments are absorbed.
        s.setParameters (nan, nan, nan, nan);
        EXPECT_EQ (s.drive, 0.0f);
        EXPECT_TRUE (std::isfinite (s.inputGain));
    }

    TEST (ChannelSaturator, CompensationCoversEveryStyleOfACrossfade)
    {
        // A set bit in compValidMask means that a style's compensation is ready: 1 for Clean, 2
        // for Vintage, 8 for Fat. The 64 samples move the ramps off their end points, so both the
        // leaving and the arriving style are partly on when setParameters runs. The mask must then
        // hold Clean's bit too, 1 + 2 + 8 = 11.
        auto s = makeSaturator (3, 4, 0.8f, 6.0f);
        EXPECT_EQ (s.compValidMask, 2);
        s.setStyle (4);
        std::vector<float> block (64, 0.1f);
        s.process (block.data(), 64);
        s.setParameters (0.8f, 6.0f, -1.0f, -1.0f);
        EXPECT_EQ (s.compValidMask, 1 | 2 | 8);
    }

    //==============================================================================
    struct StyleRate
    {
        StyleInfo style;
        // Multiplies hostRate to give the rate the saturator runs at; 1 means no oversampling.
        int factor;
    };

    // GoogleTest finds this overload through argument-dependent lookup, so it has to stay in the
    // namespace of StyleRate. Without it a failing case would be printed as raw bytes.
    void PrintTo (const StyleRate& c, std::ostream* os)
    {
        *os << c.style.name << " {" << c.factor << "x, " << hostRate * c.factor << " Hz}";
    }

    std::vector<StyleRate> allStyleRates()
    {
        // Builds the full product of styles and factors. Factor 1 matters as much as the others
        // because the host rate has its own processing path.
        std::vector<StyleRate> v;
        for (const auto& s : styles())
            for (const int f : { 1, 2, 4, 8 })
                v.push_back ({ s, f });
        return v;
    }

    // The accessors read GetParam, which is valid only while a parameterised test runs. rate() is
    // the oversampled rate, so seconds times rate() counts saturator samples, not host samples.
    class SaturatorEveryStyleAndRate : public ::testing::TestWithParam<StyleRate>
    {
    protected:
        int style() const { return GetParam().style.style; }
        int factor() const { return GetParam().factor; }
        double rate() const { return hostRate * factor(); }
    };

    // Exact equality covers more than the curve: at drive 0 the 10 dB level isn't applied either,
    // and the output has no two-sample lag. The 1e20 sample would expose any clamping on the way.
    TEST_P (SaturatorEveryStyleAndRate, DriveZeroPassesTheInputThroughUnchanged)
    {
        auto s = makeSaturator (style(), factor(), 0.0f, 10.0f);
        ASSERT_EQ (s.drive, 0.0f);
        auto input = programSignal (3000, rate(), 2.0);
        input[100] = 1.0e20f;
        auto buffer = input;
        processInBlocks (s, buffer, 256);

        for (size_t i = 0; i < input.size(); ++i)
            ASSERT_EQ (buffer[i], input[i]) << i;

        // The histories still advanced: the dry history holds the last inputs.
        EXPECT_EQ (s.inputHistory[0], input.back());
    }

    TEST_P (SaturatorEveryStyleAndRate, OutputLagsByTwoSamplesAtTheSaturatorRate)
    {
        // A small impulse after silence: every stage's response is symmetric about its delay,
        // so the response's centre of mass sits at the saturator's latency.
        for (const float knob : { 0.3f, 1.0f })
        {
            auto s = makeSaturator (style(), factor(), knob, 0.0f);
            std::vector<float> buffer (64, 0.0f);
            const int at = 20;
            // At 0.001 the curves act almost as a plain gain, which keeps the response close to
            // symmetric. A large impulse would add terms that depend on its level.
            buffer[at] = 1.0e-3f;
            s.process (buffer.data(), (int) buffer.size());

            // Weights each output by its distance from the impulse. A response of 0.25, 0.5, 0.25
            // at distances 1, 2 and 3 has sum 1 and moment 0.25 + 1 + 0.75 = 2, a lag of two
            // samples even though the impulse is spread out.
            double sum = 0.0, moment = 0.0;
            for (int i = 0; i < (int) buffer.size(); ++i)
            {
                sum += buffer[(size_t) i];
                moment += (i - at) * (double) buffer[(size_t) i];
            }

            // Guards the division below: a response that is missing or cancels itself out would
            // make the quotient meaningless.
            ASSERT_GT (std::abs (sum), 1e-5);
            EXPECT_NEAR (moment / sum, 2.0, 2e-3) << "knob " << knob;

            // Output before the impulse must be exactly 0, and from five samples after it the rest
            // must have died down to a millionth of the impulse.
            for (int i = 0; i < at; ++i)
                EXPECT_EQ (buffer[(size_t) i], 0.0f);
            for (int i = at + 5; i < (int) buffer.size(); ++i)
                EXPECT_NEAR (buffer[(size_t) i], 0.0f, 1e-9f) << i;
        }
    }

    TEST_P (SaturatorEveryStyleAndRate, StyleChangeCrossfadesOverTwentyFiveMilliseconds)
    {
        // A fade from Clean goes to Fat, and a fade from another style goes to Clean, so there is
        // one known ramp to check at the end.
        const int target = style() == 0 ? 4 : 0;
        auto s = makeSaturator (style(), factor(), 0.7f, 6.0f);
        const int steps = (int) std::floor (0.025 * rate());
        EXPECT_EQ (s.getCrossfadeSteps(), steps);

        auto signal = programSignal (steps + 200, rate());
        s.process (signal.data(), 100);
        s.setStyle (target);
        EXPECT_TRUE (s.isCrossfading());
        // No single-style kernel fits while styles are blended, so the kernel style reads none and
        // even a block of 1000 samples takes the scalar route.
        EXPECT_EQ (s.getKernelStyle(), SaturatorKernelStyle::none);
        EXPECT_EQ (s.getPathId (1000), factor() == 1 ? SaturatorPath::scalarHostRate : SaturatorPath::scalarOversampled);

        // The 100 samples before the change don't count toward the fade. A further steps - 1
        // samples must leave it open and one more must close it, which catches a ramp that is one
        // step too short or too long.
        s.process (signal.data() + 100, steps - 1);
        EXPECT_TRUE (s.isCrossfading());
        s.process (signal.data() + 100 + steps - 1, 1);
        EXPECT_FALSE (s.isCrossfading());

        // A fade to Fat is read from the ramp that rises to 1, a fade to Clean from the ramp of
        // the style being left, which falls to 0.
        const auto* ramp = target == 4 ? &s.fatRamp : &s.warmRamp;
        if (target == 0)
        {
            ramp = style() == 1 ? &s.warmRamp : style() == 2 ? &s.punchRamp : style() == 3 ? &s.vintageRamp : &s.fatRamp;
        }
        EXPECT_EQ (ramp->getCurrentValue(), target == 4 ? 1.0f : 0.0f);

        for (size_t i = 0; i < (size_t) steps + 100; ++i)
            ASSERT_TRUE (std::isfinite (signal[i]));
    }

    TEST_P (SaturatorEveryStyleAndRate, StyleChangeDoesNotClick)
    {
        // A low sine through a change to every other style: the largest sample-to-sample step
        // during the crossfade stays near the steps of the steady styles before and after (the
        // blended curve may be up to about 1.5 times steeper at a zero crossing; a jump of the
        // output would be many times larger).
        for (const auto& other : styles())
        {
            if (other.style == style())
                continue;

            auto s = makeSaturator (style(), factor(), 0.9f, 12.0f);
            const int steps = s.getCrossfadeSteps();
            // Half of this lead-in is left out of the figure for the old style, so the start from
            // silence doesn't raise the limit. The other 0.05 s holds 7.5 periods of 150 Hz and
            // the 25 ms fade 3.75, so each window contains steep zero crossings.
            const int settle = (int) (0.1 * rate());
            auto x = sine (settle + steps + settle, 150.0, rate(), 0.6);
            s.process (x.data(), settle);
            s.setStyle (other.style);
            s.process (x.data() + settle, steps + settle);

            const auto maxStep = [&x] (int from, int to)
            {
                float m = 0.0f;
                for (int i = from + 1; i < to; ++i)
                    m = std::max (m, std::abs (x[(size_t) i] - x[(size_t) i - 1]));
                return m;
            };

            const auto before = maxStep (settle / 2, settle);
            const auto during = maxStep (settle, settle + steps);
            const auto after = maxStep (settle + steps, settle + steps + settle);
            EXPECT_LT (during, 2.0f * std::max (before, after)) << "to " << other.name;
        }
    }

    TEST_P (SaturatorEveryStyleAndRate, NonFiniteAndHugeInputsNeverPoisonTheState)
    {
        // The last two values are finite, but gain or squaring can take them past the float limit
        // of about 3.4e38: 24 dB alone is a factor of 1.12 * 10^0.18 = 1.7. A check of the raw
        // input for NaN and infinity would therefore not be enough.
        for (const float bad : { nan, inf, -inf, 3.0e38f, -1.0e30f })
        {
            auto s = makeSaturator (style(), factor(), 0.9f, 24.0f);
            auto buffer = programSignal (600, rate());
            // Two bad samples in a row reach more than one history slot, and the one at 340 falls
            // in the second call, so recovery is tested both inside a call and after a call
            // boundary.
            buffer[200] = bad;
            buffer[201] = bad;
            buffer[340] = bad;
            s.process (buffer.data(), 300);
            s.process (buffer.data() + 300, 300);

            for (size_t i = 0; i < buffer.size(); ++i)
                ASSERT_TRUE (std::isfinite (buffer[i])) << i << " after " << bad;

            EXPECT_TRUE (isFiniteState (s)) << bad;

            auto next = programSignal (200, rate());
            s.process (next.data(), 200);
            for (const auto y : next)
                ASSERT_TRUE (std::isfinite (y)) << bad;
            // Finite output could also come from a saturator that has gone silent; the level check
            // rules that out.
            EXPECT_GT (rms (next, 100), 1e-3);
        }
    }

    TEST_P (SaturatorEveryStyleAndRate, ConstantInputSettlesToAConstantOutput)
    {
        auto s = makeSaturator (style(), factor(), 0.6f, 12.0f);
        // One second: the slowest envelopes (140 ms crest, 320 ms detector release) have settled.
        std::vector<float> buffer ((size_t) rate(), 0.25f);
        s.process (buffer.data(), (int) buffer.size());
        // The lower bound shows that a constant gets through instead of being blocked. Comparing
        // two samples 100 apart to within 1e-5 reveals a slow drift that neighbouring samples
        // would hide.
        const auto last = buffer.back();
        EXPECT_TRUE (std::isfinite (last));
        EXPECT_GT (last, 0.1f);
        EXPECT_NEAR (buffer[buffer.size() - 100], last, 1e-5f);
    }

    TEST_P (SaturatorEveryStyleAndRate, ProcessingAllocatesNothing)
    {
        auto s = makeSaturator (style(), factor(), 0.8f, 18.0f);
        auto buffer = programSignal (4096, rate());
        // The buffer is filled before the counter's scope opens, and the count is copied out
        // before the EXPECT runs, because a test assertion may allocate memory itself.
        size_t allocations;
        {
            ScopedAllocationCounter counter;
            processInBlocks (s, buffer, 512);
            // Two places further on is a different style for any start, so the count includes a
            // crossfade, changed parameters, changed dynamics and a reset.
            s.setStyle ((style() + 2) % 5);
            s.setParameters (0.4f, 3.0f, -1.0f, -1.0f);
            s.setSaturationDynamic (0, 50.0f);
            processInBlocks (s, buffer, 31);
            s.reset();
            allocations = counter.count();
        }
        EXPECT_EQ (allocations, 0u);
    }

    TEST_P (SaturatorEveryStyleAndRate, BlockSizeDoesNotChangeTheResult)
    {
        auto a = makeSaturator (style(), factor(), 0.85f, 20.0f);
        // The copy gives both runs the same starting state. 5000 samples in blocks of 7 make 714
        // full blocks and one of 2, so ramps, decimated envelopes and histories are cut at awkward
        // points. Exact equality holds only if their progress is kept in the object and doesn't
        // restart with a call.
        auto b = a;
        auto x = programSignal (5000, rate());
        auto y = x;
        processInBlocks (a, x, 5000);
        processInBlocks (b, y, 7);

        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_EQ (x[i], y[i]) << i;
    }

    // The last argument builds the case name, which ends in _4x for factor 4. GoogleTest wants
    // unique names of letters, digits and underscores, so a style name must not contain spaces or
    // punctuation.
    INSTANTIATE_TEST_SUITE_P (StylesAndRates, SaturatorEveryStyleAndRate, ::testing::ValuesIn (allStyleRates()),
                              [] (const ::testing::TestParamInfo<StyleRate>& p)
                              { return std::string (p.param.style.name) + "_" + std::to_string (p.param.factor) + "x"; });

    //==============================================================================
    TEST (ChannelSaturator, StaticAndDynamicFormsAgreeWithoutDynamicDrive)
    {
        // Member pointers let one loop cover sample functions with the same signature. oneX marks
        // the adaa1 forms, which run at factor 1 here; the adaa2 forms run at factor 4.
        struct Pair { const char* name; float (ChannelSaturator::*dynamicForm) (float); float (ChannelSaturator::*staticForm) (float); int style; bool oneX; };
        const Pair pairs[] = {
            { "Classic 2", &ChannelSaturator::adaa2SampleClassic, &ChannelSaturator::adaa2SampleClassicStatic, 0, false },
            { "Vintage 2", &ChannelSaturator::adaa2SampleVintage, &ChannelSaturator::adaa2SampleVintageStatic, 3, false },
            { "Fat 2", &ChannelSaturator::adaa2SampleFat, &ChannelSaturator::adaa2SampleFatStatic, 4, false },
            { "Classic 1", &ChannelSaturator::adaa1SampleClassic, &ChannelSaturator::adaa1SampleClassicStatic, 0, true },
            { "Vintage 1", &ChannelSaturator::adaa1SampleVintage, &ChannelSaturator::adaa1SampleVintageStatic, 3, true },
            { "Fat 1", &ChannelSaturator::adaa1SampleFat, &ChannelSaturator::adaa1SampleFatStatic, 4, true },
        };

        for (const auto& p : pairs)
        {
            auto a = makeSaturator (p.style, p.oneX ? 1 : 4, 0.9f, 12.0f);
            // The two forms need to agree only when dynamic drive adds nothing, so its amount is
            // set to 0, and prepare runs again so that no ramp is still moving toward that
            // setting.
            a.setSaturationDynamic (0, 0.0f);
            a.prepare (a.sampleRate);
            auto b = a;

            for (const auto x : programSignal (2000, a.sampleRate, 1.5))
                ASSERT_EQ ((a.*p.dynamicForm) (x), (b.*p.staticForm) (x)) << p.name;
        }
    }

    TEST (ChannelSaturator, MixedSampleWithSettledWeightsIsTheSingleStyleSample)
    {
        // Warm isn't listed because it has no single-style kernel; its kernel style is none. The
        // mixed form also does the weighting, so it is allowed a difference of 2e-6, where the
        // static and dynamic forms above must match exactly.
        struct Case { int style; float (ChannelSaturator::*single) (float); float (ChannelSaturator::*mixed) (float); int factor; };
        const Case cases[] = { { 0, &ChannelSaturator::adaa2SampleClassic, &ChannelSaturator::adaa2SampleMixed, 2 },
                               { 3, &ChannelSaturator::adaa2SampleVintage, &ChannelSaturator::adaa2SampleMixed, 2 },
                               { 2, &ChannelSaturator::adaa2SamplePunch, &ChannelSaturator::adaa2SampleMixed, 2 },
                               { 4, &ChannelSaturator::adaa2SampleFat, &ChannelSaturator::adaa2SampleMixed, 2 },
                               { 0, &ChannelSaturator::adaa1SampleClassic, &ChannelSaturator::adaa1SampleMixed, 1 },
                               { 3, &ChannelSaturator::adaa1SampleVintage, &ChannelSaturator::adaa1SampleMixed, 1 },
                               { 2, &ChannelSaturator::adaa1SamplePunch, &ChannelSaturator::adaa1SampleMixed, 1 },
                               { 4, &ChannelSaturator::adaa1SampleFat, &ChannelSaturator::adaa1SampleMixed, 1 } };

        for (const auto& c : cases)
        {
            auto a = makeSaturator (c.style, c.factor, 0.8f, 15.0f);
            auto b = a;

            for (const auto x : programSignal (3000, a.sampleRate, 1.2))
                ASSERT_NEAR ((a.*c.single) (x), (b.*c.mixed) (x), 2e-6f) << c.style << " " << c.factor;
        }
    }

    TEST (ChannelSaturator, WarmIsTheWarmCurveThroughTheMainShaper)
    {
        // Warm settled: the Warm member of the curve family (no odd powers) gives a DC offset
        // for a symmetric input; Clean is much closer to symmetric.
        auto warm = makeSaturator (1, 2, 0.9f, 6.0f);
        auto clean = makeSaturator (0, 2, 0.9f, 6.0f);
        EXPECT_TRUE (warm.isWarmActive());
        EXPECT_EQ (warm.getKernelStyle(), SaturatorKernelStyle::none);
        EXPECT_EQ (warm.compValidMask, 16);

        // 441 Hz at 88200 Hz takes 200 samples a period, so the second half, 4410 samples, holds
        // 22.05 periods. A symmetric output would average to almost 0 over it, so a mean above
        // 0.01 has to come from the curve.
        auto a = sine (8820, 441.0, 88200.0, 0.5);
        auto b = a;
        warm.process (a.data(), (int) a.size());
        clean.process (b.data(), (int) b.size());

        double meanWarm = 0.0, meanClean = 0.0;
        for (size_t i = 4410; i < a.size(); ++i)
        {
            meanWarm += a[i];
            meanClean += b[i];
        }
        EXPECT_GT (std::abs (meanWarm) / 4410.0, 0.01);
        // Both sums cover the same 4410 samples, so they can be compared without dividing.
        EXPECT_GT (std::abs (meanWarm), 1.5 * std::abs (meanClean));
    }

    TEST (ChannelSaturator, FatPrimesItsPreFilterAfterOtherStyles)
    {
        auto s = makeSaturator (0, 2, 0.7f, 6.0f);
        auto signal = programSignal (500, s.sampleRate);
        s.process (signal.data(), 500);
        // While another style runs, the Fat pre-filter doesn't follow the signal, so its history
        // has to be marked as stale.
        EXPECT_FALSE (s.fatHistoryValid);

        s.setStyle (4);
        s.reset();   // settle the ramps so the next sample is a plain Fat sample
        s.fatHistoryValid = false;
        // 123 plays the part of leftover filter state. Equal states after one sample show that
        // both were loaded together, instead of the second one catching up from old content.
        s.fatState0 = 123.0f;
        (void) s.adaa2SampleFat (0.5f);
        EXPECT_TRUE (s.fatHistoryValid);
        EXPECT_FLOAT_EQ (s.fatState1, s.fatState0);
    }

    TEST (ChannelSaturator, HostRateOutputIsDelayedByOneSampleMore)
    {
        // A call returns what the previous call stored in outputDelay[0] and stores its own result
        // there. The first call therefore returns the initial 0, and the second returns exactly
        // the stored value. This delay is part of the two-sample lag that the suite also expects
        // at factor 1.
        auto s = makeSaturator (0, 1, 0.5f, 0.0f);
        const float first = s.adaa1SampleClassic (0.3f);
        EXPECT_EQ (first, 0.0f);
        EXPECT_NE (s.outputDelay[0], 0.0f);
        const float stored = s.outputDelay[0];
        EXPECT_EQ (s.adaa1SampleClassic (0.3f), stored);
    }

    TEST (ChannelSaturator, LevelCompensationMatchesItsEstimate)
    {
        // Up to half drive the estimate targets a 0.3 sine exactly, apart from the style's trim
        // of a fraction of a dB: the measured gain of the whole chain must be that trim.
        for (const auto& st : styles())
            for (const float knob : { 0.2f, 0.4f })
            {
                auto s = makeSaturator (st.style, 4, knob, 0.0f);
                // The dynamic part is set to 0 and settled by prepare, so that the static curve
                // and its compensation are measured alone.
                s.setSaturationDynamic (0, 0.0f);
                s.prepare (s.sampleRate);
                auto x = sine (17640, 441.0, 176400.0, 0.3);
                const auto in = rms (x, 8820);
                s.process (x.data(), (int) x.size());
                const auto gainDb = 20.0 * std::log10 (rms (x, 8820) / in);

                const double B = knob;
                // For Clean at knob 0.4, B * B is 0.16: the common trim is 0.996, the style trim
                // 0.988 and their product 0.98405, which is -0.14 dB. Vintage comes to -0.07 dB
                // and Fat to -0.11 dB.
                const double styleTrim = st.style == 4 ? 1.0 - 0.055 * B * B : st.style == 3 ? 1.0 - 0.025 * B * B : 1.0 - 0.075 * B * B;
                const double trimDb = 20.0 * std::log10 ((1.0 - 0.025 * B * B) * styleTrim);
                EXPECT_NEAR (gainDb, trimDb, 0.2) << st.name << " knob " << knob;
            }
    }

    //==============================================================================
    TEST (SaturatorDispatch, PathIds)
    {
        // Without a lane code the block length makes no difference: 31 and 1024 samples both take
        // the scalar route.
        auto s = makeSaturator (0, 4, 0.7f, 6.0f);
        EXPECT_EQ (s.getPathId (31), SaturatorPath::scalarOversampled);
        EXPECT_EQ (s.getPathId (1024), SaturatorPath::scalarOversampled);

        auto h = makeSaturator (3, 1, 0.7f, 6.0f);
        EXPECT_EQ (h.getPathId (31), SaturatorPath::scalarHostRate);

        // Lane codes take the I kernels from 32 samples on; at the host rate the block kernel
        // runs without lanes where oneXBlockMask allows it.
        s.iLaneCode = 42;
        EXPECT_EQ (s.getPathId (1024), SaturatorPath::iKernel8);
        s.iLaneCode = 21;
        EXPECT_EQ (s.getPathId (32), SaturatorPath::iKernel4);
        EXPECT_EQ (s.getPathId (31), SaturatorPath::scalarOversampled);
        h.oneXBlockMask = 15;
        EXPECT_EQ (h.getPathId (1024), SaturatorPath::hostRateBlock);
        h.oneXBlockMask = 0;
        EXPECT_EQ (h.getPathId (1024), SaturatorPath::scalarHostRate);

        // Table path: ids 6 and 5; while Warm is active the scalar id.
        auto t = makeSaturator (2, 4, 0.7f, 6.0f, false);
        // prepare binds the table, so it has to run after tablePath is set. tablePathOneX needs no
        // new prepare: it switches the route at once, and the host-rate table route accepts as few
        // as 10 samples.
        t.tablePath = true;
        t.prepare (t.sampleRate);
        EXPECT_EQ (t.getPathId (1024), SaturatorPath::tableOversampled);
        t.tablePathOneX = true;
        EXPECT_EQ (t.getPathId (10), SaturatorPath::tableHostRate);
        t.tablePathOneX = false;
        t.setStyle (1);
        EXPECT_EQ (t.getPathId (1024), SaturatorPath::scalarOversampled);

        // Not bound (tablePath set after prepare): no table route.
        auto u = makeSaturator (2, 4, 0.7f, 6.0f, false);
        u.tablePath = true;
        EXPECT_EQ (u.getPathId (1024), SaturatorPath::scalarOversampled);
    }

    TEST (SaturatorDispatch, KernelStyleAndQueries)
    {
        auto s = makeSaturator (4, 2, 0.7f, 6.0f);
        EXPECT_EQ (s.getKernelStyle(), SaturatorKernelStyle::fat);
        // The flags are set by hand to test the query by itself. Mask 8 is 1 << 3, so index 3 is
        // accepted and index 0 refused, and clearing oneXBlockAllowed overrides the mask.
        s.oneXPath = true;
        s.polynomialShaper = true;
        s.oneXBlockMask = 8;
        EXPECT_TRUE (s.usesOneXBlock (3));
        EXPECT_FALSE (s.usesOneXBlock (0));
        s.oneXBlockAllowed = false;
        EXPECT_FALSE (s.usesOneXBlock (3));
        s.oneXPath = false;
        // An index owns two bits, so the code is 1 + 8 + 192 = 201. Index 1 reads (201 >> 2) & 3 =
        // 2, and index 2, which was left out, reads 0. A negative index must give 0, since a shift
        // by a negative count is undefined.
        s.jVariantCode = (1u << 0) | (2u << 2) | (3u << 6);
        EXPECT_EQ (s.getJVariant (0), 1);
        EXPECT_EQ (s.getJVariant (1), 2);
        EXPECT_EQ (s.getJVariant (2), 0);
        EXPECT_EQ (s.getJVariant (3), 3);
        EXPECT_EQ (s.getJVariant (-1), 0);
        // The gain is a straight line from 1 to tanhNorm: with a tanhNorm of 0.77, an argument of
        // 0.5 would give 0.885.
        EXPECT_EQ (s.compensationGain (0.0f), 1.0f);
        EXPECT_EQ (s.compensationGain (1.0f), s.tanhNorm);
        EXPECT_FLOAT_EQ (s.compensationGain (0.5f), 1.0f + 0.5f * (s.tanhNorm - 1.0f));
    }

    TEST (SaturatorDispatch, PairCodes)
    {
        // Vintage has pair code 1 and Fat 3. A settled dynamic mode 1 adds 4, which takes Vintage
        // from 1 to 5, and -1 means that the channel can't be paired.
        auto s = makeSaturator (3, 2, 0.7f, 6.0f, false);
        EXPECT_EQ (s.getPairCode(), 1);
        s.setSaturationDynamic (1, 35.0f);
        EXPECT_EQ (s.getPairCode(), -1);   // the blend ramp moves
        s.prepare (s.sampleRate);
        EXPECT_EQ (s.getPairCode(), 5);

        auto f = makeSaturator (4, 2, 0.7f, 6.0f, false);
        EXPECT_EQ (f.getPairCode(), 3);
        // These four break one condition each: the polynomial shaper, the host rate, Warm, and a
        // drive of 0.
        EXPECT_EQ (makeSaturator (4, 2, 0.7f, 6.0f, true).getPairCode(), -1);
        EXPECT_EQ (makeSaturator (0, 1, 0.7f, 6.0f, false).getPairCode(), -1);
        EXPECT_EQ (makeSaturator (1, 2, 0.7f, 6.0f, false).getPairCode(), -1);
        EXPECT_EQ (makeSaturator (0, 2, 0.0f, 6.0f, false).getPairCode(), -1);
    }

    TEST (SaturatorDispatch, PairedPathMatchesTwoSeparateSaturators)
    {
        for (int a = 0; a < 7; ++a)
            for (int b = a; b < 7; ++b)
            {
                // a and b follow the numbering of the pair codes: the remainder by 4 picks the
                // style and values from 4 on add mode 1, so 5 is Vintage with mode 1. Starting b
                // at a gives 28 combinations without mirrored ones.
                static constexpr int styleOf[] = { 0, 3, 2, 4 };
                auto sa = makeSaturator (styleOf[a % 4], 4, 0.92f, 24.0f, false);
                auto sb = makeSaturator (styleOf[b % 4], 4, 0.63f, 12.0f, false);
                sa.setSaturationDynamic (a >= 4 ? 1 : 0, 35.0f);
                sb.setSaturationDynamic (b >= 4 ? 1 : 0, 35.0f);
                // prepare ends the blend ramp. With the ramp still moving the pair code would be
                // -1, and the paired kernel would not be tested.
                sa.prepare (sa.sampleRate);
                sb.prepare (sb.sampleRate);
                sa.setParameters (0.92f, 24.0f, 0.92f, 24.0f);
                sb.setParameters (0.63f, 12.0f, 0.63f, 12.0f);
                auto pa = sa, pb = sb;

                // The channels differ in frequency and level, so a sample or gain that leaked from
                // one to the other would show. The 3e-5 tolerance below leaves room for different
                // rounding.
                auto xa = sine (1024, 173.0, 176400.0, 0.28);
                auto xb = sine (1024, 3521.0, 176400.0, 0.16);
                auto ya = xa, yb = xb;
                sa.process (xa.data(), 1024);
                sb.process (xb.data(), 1024);
                pa.processPair (pb, ya.data(), yb.data(), 1024);

                for (int i = 0; i < 1024; ++i)
                {
                    ASSERT_NEAR (ya[(size_t) i], xa[(size_t) i], 3e-5f) << a << " " << b << " " << i;
                    ASSERT_NEAR (yb[(size_t) i], xb[(size_t) i], 3e-5f) << a << " " << b << " " << i;
                }
            }

        // Not pairable (polynomial shaper): exactly two process calls.
        auto sa = makeSaturator (0, 4, 0.9f, 10.0f, true);
        auto sb = makeSaturator (2, 4, 0.9f, 10.0f, true);
        auto pa = sa, pb = sb;
        auto xa = programSignal (700, 176400.0), xb = programSignal (700, 176400.0, 0.5);
        auto ya = xa, yb = xb;
        sa.process (xa.data(), 700);
        sb.process (xb.data(), 700);
        pa.processPair (pb, ya.data(), yb.data(), 700);
        EXPECT_EQ (0, std::memcmp (xa.data(), ya.data(), 700 * sizeof (float)));
        EXPECT_EQ (0, std::memcmp (xb.data(), yb.data(), 700 * sizeof (float)));
    }

    TEST (SaturatorDispatch, CurveModeOneLetsTheBlendShaperTakeOver)
    {
        // With the blend ramp at 1 the style curve has no effect: Classic and Punch (same
        // drive) differ only in their compensation and drive factors, so compare Classic with
        // its own run where the curve history was disturbed.
        auto a = makeSaturator (0, 2, 0.8f, 6.0f, false);
        a.setSaturationDynamic (1, 0.0f);
        a.prepare (a.sampleRate);
        // The runs differ only in two curve history values, which are far from what the signal
        // would leave. The outputs must match from the first sample on, so the curve may carry no
        // weight at all, not just a small one.
        auto b = a;
        b.curveHistory.u1 = 5.0;
        b.curveHistory.u2 = -3.0;
        auto x = programSignal (500, a.sampleRate), y = x;
        a.process (x.data(), 500);
        b.process (y.data(), 500);
        EXPECT_EQ (0, std::memcmp (x.data(), y.data(), 500 * sizeof (float)));
        // The curve history keeps advancing although it isn't heard: both runs end on the same
        // value, so the disturbed one was overwritten by real samples.
        EXPECT_EQ (a.curveHistory.u1, b.curveHistory.u1);
    }
}
