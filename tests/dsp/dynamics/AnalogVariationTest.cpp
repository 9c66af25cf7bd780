/*
 * Tests a stereo unit that adds a slowly modulated short delay, a tone shelf and low-frequency
 * crosstalk between the channels. The first tests pin what prepare derives from the sample rate,
 * the random generator, the ring writes and the phasors. The later ones run process() beside
 * referenceProcess(), a per-sample model working on a copy of the same unit, and require equal
 * samples and equal state after every block. Because state carries over from block to block, both
 * must see the same blocks in the same order. The last test counts allocations on the audio path.
 */
#include "dsp/dynamics/AnalogVariation.h"
#include "dsp/oversampling/CpuFeatures.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
    constexpr double pi = 3.14159265358979323846;

    std::unique_ptr<AnalogVariation> preparedUnit (double rate)
    {
        auto unit = std::make_unique<AnalogVariation>();
        unit->prepare (rate);
        return unit;
    }

    /** A prepared unit with the targets of the three amounts set. */
    std::unique_ptr<AnalogVariation> unitWithTargets (double rate, float modulation, float tone, float crosstalk)
    {
        auto unit = preparedUnit (rate);
        unit->modulationTarget = modulation;
        unit->toneTarget = tone;
        unit->crosstalkTarget = crosstalk;
        return unit;
    }

    // atan2 gives angles from -pi to pi, so the tests below measure at points short of half a turn
    // or close to a full one.
    double angleOf (const AnalogVariation::Phasor& p) { return std::atan2 ((double) p.sine, (double) p.cosine); }

    TEST (AnalogVariation, RingDriftAndShelfFollowTheRate)
    {
        // The expected numbers fit simple rules: the ring is 8 ms rounded up plus 8 samples (44100
        // Hz: 353 + 8 = 361), the drift hold 0.22 s (48000 Hz: 10560), and the shelf 0.4 of the
        // rate but at most 8000 Hz. 20000 Hz is where the shelf just reaches that limit.
        struct Case { double rate; int ring; int driftHold; double shelf; };
        const Case cases[] = {
            { 44100.0, 361, 9702, 8000.0 },
            { 48000.0, 392, 10560, 8000.0 },
            { 96000.0, 776, 21120, 8000.0 },
            { 8000.0, 72, 1760, 3200.0 },
            { 2000.0, 72, 1760, 3200.0 },     // below 8 kHz the unit runs as at 8 kHz
            { 20000.0, 168, 4400, 8000.0 },
        };

        for (const auto& c : cases)
        {
            const auto unit = preparedUnit (c.rate);
            EXPECT_EQ (unit->getRingLength(), c.ring) << c.rate;
            EXPECT_EQ (unit->ring.getNumChannels(), 2);
            EXPECT_EQ (unit->driftHoldLength, c.driftHold) << c.rate;
            EXPECT_EQ (unit->toneFilters[1].getFrequency(), c.shelf) << c.rate;
            // Just below half the rate the shelf must lift by 0.65 dB, while at 1 Hz it must leave
            // the level alone. The unit's own sampleRate is used because it differs from c.rate
            // when the rate was raised to 8 kHz.
            EXPECT_NEAR (20.0 * std::log10 (unit->toneFilters[0].magnitudeAt (0.5 * unit->sampleRate - 1.0)), 0.65, 0.01);
            EXPECT_NEAR (unit->toneFilters[0].magnitudeAt (1.0), 1.0, 1e-4);
        }

        const auto unit = preparedUnit (48000.0);
        // One-pole coefficients at 48 kHz: a 2800 Hz lowpass for the crosstalk (about 0.307), a 30
        // ms time constant for the amounts (1440 samples) and 130 ms for the drift (6240 samples).
        EXPECT_FLOAT_EQ (unit->crosstalkCoefficient, 1.0f - std::exp (-2.0f * (float) pi * 2800.0f / 48000.0f));
        EXPECT_FLOAT_EQ (unit->amountCoefficient, 1.0f - std::exp (-1.0f / (0.03f * 48000.0f)));
        EXPECT_FLOAT_EQ (unit->driftCoefficient, 1.0f - std::exp (-1.0f / (0.13f * 48000.0f)));
    }

    TEST (AnalogVariation, TolerancesAreDrawnAtEveryPrepare)
    {
        auto unit = std::make_unique<AnalogVariation>();
        std::set<float> seen;

        for (int i = 0; i < 8; ++i)
        {
            unit->prepare (44100.0);
            for (const auto t : unit->tolerance)
            {
                EXPECT_GE (t, -1.0f);
                // The largest 24-bit value gives 16777215 / 8388608 - 1 = 1 - 2^-23, so 1 itself
                // cannot occur.
                EXPECT_LE (t, 1.0f - std::ldexp (1.0f, -23));
                seen.insert (t);
            }
            EXPECT_NE (unit->tolerance[0], unit->tolerance[1]);
        }

        EXPECT_GT (seen.size(), 8u);

        // The mapping of the generator: 24 bits of the xorshift32 state onto [-1, 1).
        uint32_t state = 1u;
        // randomStep moves the state on through its reference argument. The new state fits in 24
        // bits, so the mask changes nothing and the value is 270369 / 8388608 - 1, about -0.968.
        const auto first = AnalogVariation::randomStep (state);
        EXPECT_EQ (state, 270369u);   // 1 ^ 1 << 13 = 8193; ^ >> 17 = 8193; ^ << 5 = 270369
        EXPECT_FLOAT_EQ (first, (float) (270369u & 0xFFFFFFu) / 8388608.0f - 1.0f);
    }

    TEST (AnalogVariation, PushBlockWrapsAroundTheRing)
    {
        auto unit = preparedUnit (48000.0);   // ring of 392
        // Twelve slots remain up to 391, so samples 1 to 12 fill 380 to 391 and 13 to 30 continue
        // in slots 0 to 17.
        unit->writePosition = 380;
        std::vector<float> block (30);
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = (float) (i + 1);

        EXPECT_FALSE (unit->ringHoldsData);
        unit->pushBlock (1, block.data(), (int) block.size());
        EXPECT_TRUE (unit->ringHoldsData);
        // pushBlock leaves the position alone, because both channels have to be written at the
        // same place. The caller moves it on after the last channel.
        EXPECT_EQ (unit->writePosition, 380);

        const auto* ring = unit->ring.getReadPointer (1);
        EXPECT_EQ (ring[380], 1.0f);
        EXPECT_EQ (ring[391], 12.0f);
        EXPECT_EQ (ring[0], 13.0f);
        EXPECT_EQ (ring[17], 30.0f);
        EXPECT_EQ (ring[18], 0.0f);
        EXPECT_EQ (unit->ring.getReadPointer (0)[0], 0.0f);

        // The tone filter of that channel has followed the block; the other has not.
        EXPECT_NE (unit->toneFilters[1].getSection (0).y1, 0.0);
        EXPECT_EQ (unit->toneFilters[0].getSection (0).y1, 0.0);

        // A block longer than the ring keeps its last samples.
        std::vector<float> longBlock (1000);
        for (size_t i = 0; i < longBlock.size(); ++i)
            longBlock[i] = (float) i;
        unit->writePosition = 0;
        unit->pushBlock (0, longBlock.data(), (int) longBlock.size());
        // Starting at slot 0, sample i belongs in slot i % 392, so the last one, 999, lands in
        // slot 215.
        EXPECT_EQ (unit->ring.getReadPointer (0)[(1000 - 1) % 392], 999.0f);

        // An unprepared unit ignores blocks.
        AnalogVariation unprepared;
        unprepared.pushBlock (0, block.data(), (int) block.size());
        EXPECT_FALSE (unprepared.ringHoldsData);
    }

    TEST (AnalogVariation, PhasorsTurnAtTheirRatesAndStayUnit)
    {
        auto unit = preparedUnit (48000.0);
        EXPECT_EQ (unit->slowPhasor.sine, 0.0f);
        EXPECT_EQ (unit->fastPhasor.cosine, 1.0f);
        // The offsets are the phase lead of the second channel over the first, 0.32 and 0.66
        // radians, stored as sine and cosine so that they can be applied by angle addition.
        EXPECT_NEAR (std::atan2 (unit->slowOffset.sine, unit->slowOffset.cosine), 0.32, 1e-6);
        EXPECT_NEAR (std::atan2 (unit->fastOffset.sine, unit->fastOffset.cosine), 0.66, 1e-6);

        for (int i = 0; i < 4096; ++i)
            unit->advancePhasors();

        // Repeated float rotation lets rounding errors build up in the length of the phasor. The
        // tolerance leaves hardly more than one float rounding step after 4096 turns.
        for (const auto& p : { unit->slowPhasor, unit->fastPhasor })
            EXPECT_NEAR (std::hypot (p.sine, p.cosine), 1.0, 1e-7);

        // 5 Hz: 4096 samples of 9600 per turn.
        EXPECT_NEAR (angleOf (unit->fastPhasor), 2.0 * pi * 4096.0 / 9600.0, 1e-3);

        // Going on to 9600 samples completes the turn, 48000 / 5, so the angle must come back to
        // about zero.
        for (int i = 4096; i < 9600; ++i)
            unit->advancePhasors();
        EXPECT_NEAR (angleOf (unit->fastPhasor), 0.0, 2e-3);

        // 0.65 Hz: a quarter turn after 73846 / 4 samples.
        auto slow = preparedUnit (48000.0);
        for (int i = 0; i < 18462; ++i)
            slow->advancePhasors();
        EXPECT_NEAR (angleOf (slow->slowPhasor), pi / 2.0, 2e-3);
    }

    //==============================================================================
    /** The unit's block pass sample by sample, written out plainly: the reference for
        process(). */
    void referenceProcess (AnalogVariation& v, float* left, float* right, int n, bool stereo)
    {
        const auto length = v.getRingLength();
        // Idle needs the amounts as well as the targets at exactly zero. A decaying amount gets
        // there only through the snaps to zero further down, since the exponential approach alone
        // would leave a tiny remainder for a long time.
        const auto idle = v.modulationTarget == 0.0f && v.modulationDepth == 0.0f && v.toneTarget == 0.0f
                       && v.toneAmount == 0.0f && v.crosstalkTarget == 0.0f && v.crosstalkAmount == 0.0f && length > 2;

        if (idle)
        {
            // The samples pass unchanged, but the ring, the tone filters, the crosstalk state and
            // the phasors keep following the signal. When an amount rises later, the full path
            // then starts from current history rather than from stale samples.
            v.pushBlock (0, left, n);

            if (stereo)
            {
                v.pushBlock (1, right, n);

                for (int i = 0; i < n; ++i)
                    v.crosstalkState += ((left[i] - right[i]) - v.crosstalkState) * v.crosstalkCoefficient;
            }

            for (int i = 0; i < n; ++i)
                v.advancePhasors();

            if (! std::isfinite (v.crosstalkState))
                v.crosstalkState = 0.0f;

            // Moved once for the whole block and only after both channels are pushed, because
            // pushBlock writes from this position.
            v.writePosition = (v.writePosition + n) % length;
            return;
        }

        float* work[2] { left, right };

        for (int i = 0; i < n; ++i)
        {
            if (v.modulationTarget > 0.0f)
            {
                // The countdown is loaded and then decremented in the same sample, so a target
                // holds for exactly driftHoldLength samples. The two draws share one generator, so
                // their order decides which value each drift gets. With a zero target neither the
                // generator nor the drift moves.
                if (v.driftCountdown <= 0)
                {
                    v.driftCountdown = v.driftHoldLength;
                    v.driftTarget[0] = v.nextRandomValue();
                    v.driftTarget[1] = v.nextRandomValue();
                }

                --v.driftCountdown;

                for (int k = 0; k < 2; ++k)
                    v.drift[k] += (v.driftTarget[k] - v.drift[k]) * v.driftCoefficient;
            }

            // The amounts step before they are used, so the first sample after a target change
            // already hears a small part of it.
            v.modulationDepth += (v.modulationTarget - v.modulationDepth) * v.amountCoefficient;
            v.toneAmount += (v.toneTarget - v.toneAmount) * v.amountCoefficient;
            v.crosstalkAmount += (v.crosstalkTarget - v.crosstalkAmount) * v.amountCoefficient;

            // This limit is lower than the two below because crosstalk amounts are tiny. With a
            // setting of 1.875e-5, cutting at 1.0e-6 would drop the last 5 % at once, while 1.0e-8
            // drops about 0.05 %.
            if (v.crosstalkTarget <= 0.0f && v.crosstalkAmount < 1.0e-8f)
                v.crosstalkAmount = 0.0f;

            if (v.modulationTarget <= 0.0f && v.modulationDepth < 1.0e-6f)
                v.modulationDepth = 0.0f;

            if (v.toneTarget <= 0.0f && v.toneAmount < 1.0e-6f)
                v.toneAmount = 0.0f;

            // The phasors turn before they are read, so the first sample already uses an angle one
            // step on.
            v.advancePhasors();
            float y[2] {};

            // In mono only channel 0 runs. The ring and tone filter of channel 1 and the crosstalk
            // state stay as they were.
            for (int k = 0; k < (stereo ? 2 : 1); ++k)
            {
                const auto x = work[k][i];

                // Without a usable ring the sample goes through undelayed and untoned, though the
                // crosstalk below still applies.
                if (length <= 2)
                {
                    y[k] = x;
                    continue;
                }

                auto* ring = v.ring.getWritePointer (k);
                // Stored before the read, so that a delay of zero returns the current sample.
                ring[v.writePosition] = x;

                if (v.modulationDepth > 1.0e-6f || v.toneAmount > 1.0e-6f)
                {
                    // The second channel reads sin (offset + phase), expanded by the angle
                    // addition formula, so both channels share one phasor per rate.
                    const auto s1 = k == 0 ? v.slowPhasor.sine
                                           : v.slowOffset.sine * v.slowPhasor.cosine + v.slowOffset.cosine * v.slowPhasor.sine;
                    const auto s2 = k == 0 ? v.fastPhasor.sine
                                           : v.fastOffset.sine * v.fastPhasor.cosine + v.fastOffset.cosine * v.fastPhasor.sine;
                    // At depth 0.9 and 48 kHz the centre is 0.9 x 48000 x 2.2e-4 = 9.5 samples,
                    // and the sines move it between about 5.6 and 13.4. The limit at zero keeps
                    // the read from running ahead of the write position.
                    const auto delay = std::max (v.modulationDepth * v.sampleRate * (2.2e-4f + 7.0e-5f * s1 + 2.0e-5f * s2), 0.0f);
                    const auto position = (float) v.writePosition - delay;
                    // Floor rather than truncation keeps the fraction in 0 to 1 for negative
                    // positions too. Write position 3 with a delay of 9.504 gives -6.504, so whole
                    // is -7, f is 0.496 and the read takes slots 385 and 386 of a 392 ring. One
                    // added length is enough because the delay is far shorter than the ring.
                    const auto whole = std::floor (position);
                    auto j = (int) whole;
                    j += j < 0 ? length : 0;
                    const auto next = j + 1 >= length ? 0 : j + 1;
                    const auto f = position - whole;
                    const auto z = ring[j] * (1.0f - f) + ring[next] * f;
                    // The filter runs even while toneAmount is zero, as modulation alone also
                    // leads here. The amount then blends from the plain to the filtered sample.
                    const auto toned = (float) v.toneFilters[k].processSample (z);
                    y[k] = z + (toned - z) * v.toneAmount;
                }
                else
                {
                    (void) v.toneFilters[k].processSample (x);
                    // The filter result above is dropped and only its state matters: it stays
                    // current, so the tone can ramp in without a jump.
                    y[k] = x;
                }
            }

            if (stereo)
            {
                // The state is a lowpass of the left-right difference, updated before use. Taking
                // it from the left and adding it to the right keeps the sum and narrows the
                // difference: at low frequencies a difference d becomes d x (1 - 2 x amount).
                v.crosstalkState += ((y[0] - y[1]) - v.crosstalkState) * v.crosstalkCoefficient;
                left[i] = y[0] - v.crosstalkState * v.crosstalkAmount;
                right[i] = y[1] + v.crosstalkState * v.crosstalkAmount;
            }
            else
            {
                left[i] = y[0];
            }

            // Advanced only after the channels have written the same slot.
            if (length > 2 && ++v.writePosition >= length)
                v.writePosition = 0;
        }

        // An infinite or NaN state would feed itself forever, so it is cleared, but only at the
        // end of the block. Samples after an overflow in the same block may therefore be NaN, and
        // process() has to match that too.
        if (! std::isfinite (v.crosstalkState))
            v.crosstalkState = 0.0f;
    }

    // Compares for exact equality, since a small difference in state would grow into audible
    // differences only blocks later. NaN never equals itself, so the compared values must also be
    // finite. A ring mismatch ends this helper at the first differing slot.
    void expectSameState (const AnalogVariation& a, const AnalogVariation& b, const std::string& what)
    {
        EXPECT_EQ (a.modulationDepth, b.modulationDepth) << what;
        EXPECT_EQ (a.toneAmount, b.toneAmount) << what;
        EXPECT_EQ (a.crosstalkAmount, b.crosstalkAmount) << what;
        EXPECT_EQ (a.crosstalkState, b.crosstalkState) << what;
        EXPECT_EQ (a.drift[0], b.drift[0]) << what;
        EXPECT_EQ (a.drift[1], b.drift[1]) << what;
        EXPECT_EQ (a.driftCountdown, b.driftCountdown) << what;
        EXPECT_EQ (a.randomState, b.randomState) << what;
        EXPECT_EQ (a.writePosition, b.writePosition) << what;
        EXPECT_EQ (a.phasorCounter, b.phasorCounter) << what;
        EXPECT_EQ (a.slowPhasor.sine, b.slowPhasor.sine) << what;
        EXPECT_EQ (a.fastPhasor.cosine, b.fastPhasor.cosine) << what;

        for (int k = 0; k < 2; ++k)
        {
            EXPECT_EQ (a.toneFilters[k].getSection (0).y1, b.toneFilters[k].getSection (0).y1) << what << " channel " << k;
            EXPECT_EQ (a.toneFilters[k].getSection (0).x2, b.toneFilters[k].getSection (0).x2) << what << " channel " << k;

            for (int i = 0; i < a.getRingLength(); ++i)
                ASSERT_EQ (a.ring.getSample (k, i), b.ring.getSample (k, i)) << what << " ring " << k << " at " << i;
        }
    }

    TEST (AnalogVariation, BlockPassEqualsThePerSampleDefinition)
    {
        // Settings as the band chain gives them (randomness 25 %, 100 %, none) and the
        // ramps between them, mono and stereo, with blocks that wrap around the ring.
        struct Case
        {
            const char* name;
            float modulation, tone, crosstalk;   // targets
            bool stereo;
        };

        const Case cases[] = {
            { "defaults", 2.44e-4f, 0.0f, 1.875e-5f, true },
            { "full", 0.9f, 1.0f, 3.0e-4f, true },
            { "tone only", 0.0f, 0.6f, 0.0f, true },
            { "crosstalk only", 0.0f, 0.0f, 3.0e-4f, true },
            { "mono full", 0.9f, 1.0f, 3.0e-4f, false },
            { "idle", 0.0f, 0.0f, 0.0f, true },
        };

        for (const auto& c : cases)
        {
            auto unit = unitWithTargets (48000.0, c.modulation, c.tone, c.crosstalk);
            // Copied rather than prepared separately, because every prepare draws new tolerances
            // and the two units would not start alike.
            auto reference = std::make_unique<AnalogVariation> (*unit);

            // The seed must not be zero: xorshift maps zero to zero, and the noise would be a
            // constant.
            uint32_t noise = 77;
            const int lengths[] = { 512, 1, 37, 300, 4096, 512 };

            for (int b = 0; b < 12; ++b)
            {
                // Both units change together. The four blocks left hold 37 + 300 + 4096 + 512 =
                // 4945 samples, about 3.4 time constants, so the amounts fall to roughly 3 % of
                // where they stood.
                if (b == 8)   // the targets drop to zero and the amounts decay
                    unit->modulationTarget = unit->toneTarget = unit->crosstalkTarget = reference->modulationTarget
                        = reference->toneTarget = reference->crosstalkTarget = 0.0f;

                const auto n = lengths[b % 6];
                std::vector<float> left ((size_t) n), right ((size_t) n);

                for (int i = 0; i < n; ++i)
                {
                    left[(size_t) i] = 0.5f * AnalogVariation::randomStep (noise);
                    right[(size_t) i] = 0.4f * AnalogVariation::randomStep (noise);
                }

                // Both forms work in place, so the reference needs its own copy of the input,
                // taken before process() overwrites it.
                auto expectedLeft = left, expectedRight = right;
                unit->process (left.data(), right.data(), n, c.stereo);
                referenceProcess (*reference, expectedLeft.data(), expectedRight.data(), n, c.stereo);

                const auto what = std::string (c.name) + ", block " + std::to_string (b);
                ASSERT_EQ (left, expectedLeft) << what;

                if (c.stereo)
                {
                    ASSERT_EQ (right, expectedRight) << what;
                }

                expectSameState (*unit, *reference, what);
            }
        }
    }

    /** Block lengths around the 64-sample pieces and the four-sample position groups, one
        after the other on the same unit (the next piece's phasors are turned ahead inside
        each pass), with the amounts ramping in from zero and, in one case, samples near the
        largest float that overflow the crosstalk state, or runs of signed zeros. (The
        processor replaces non-finite samples before the unit.) */
    struct PieceCase
    {
        const char* name;
        float modulation, tone, crosstalk;
        bool stereo, huge, signedZeros;
    };

    // GoogleTest finds this overload by argument lookup and prints the case name in place of the
    // raw bytes of the struct.
    void PrintTo (const PieceCase& c, std::ostream* os) { *os << c.name; }

    class AnalogVariationPieces : public ::testing::TestWithParam<PieceCase>
    {
    };

    /** The piece cases on one unit against the reference, in the processor's widest form
        or (baseline) with AVX2 masked. */
    void expectPiecesEqualTheDefinition (const PieceCase& c, bool baseline)
    {
        // Held until the function returns and created before the unit, so that both prepare and
        // process run with the features masked.
        std::unique_ptr<ScopedCpuFeaturesOverride> override;

        if (baseline)
            override = std::make_unique<ScopedCpuFeaturesOverride> (CpuFeatures {});

        auto unit = unitWithTargets (44100.0, c.modulation, c.tone, c.crosstalk);
        auto reference = std::make_unique<AnalogVariation> (*unit);
        uint32_t noise = 5;
        auto index = 0;

        // The lengths sit on and beside the piece borders: 129 is two pieces and one sample, 7 is
        // one group of four and three left over. The 512 block also wraps the 361-sample ring.
        for (const int n : { 1, 7, 31, 32, 33, 63, 64, 65, 100, 512, 129, 3 })
        {
            std::vector<float> left ((size_t) n), right ((size_t) n);

            for (int i = 0; i < n; ++i)
            {
                left[(size_t) i] = 0.7f * AnalogVariation::randomStep (noise);
                right[(size_t) i] = -0.6f * AnalogVariation::randomStep (noise);
            }

            // Where the two peaks meet, the difference is 6.0e38, beyond the largest float of
            // about 3.4e38, so the state becomes infinite and the next update gives infinity minus
            // infinity, a NaN.
            if (c.huge && n > 30)
            {
                left[(size_t) n / 2] = 3.0e38f;
                right[(size_t) n / 2] = -3.0e38f;
            }

            // Every third sample is a zero: the left is negative throughout, while the right
            // alternates in sign (0 negative, 3 positive, 6 negative), so that both equal and
            // opposite signs meet in the difference.
            if (c.signedZeros)
                for (int i = 0; i < n; i += 3)
                {
                    left[(size_t) i] = -0.0f;
                    right[(size_t) i] = i % 2 == 0 ? -0.0f : 0.0f;
                }

            auto expectedLeft = left, expectedRight = right;
            unit->process (left.data(), right.data(), n, c.stereo);
            referenceProcess (*reference, expectedLeft.data(), expectedRight.data(), n, c.stereo);

            // Bit patterns: an overflowed crosstalk gives NaN outputs in both forms.
            const auto what = std::string (c.name) + (baseline ? " (baseline)" : "") + ", block " + std::to_string (index++) + " of " + std::to_string (n);
            // Comparing bytes also tells -0.0 from 0.0, which == treats as equal.
            ASSERT_EQ (0, std::memcmp (left.data(), expectedLeft.data(), sizeof (float) * (size_t) n)) << what;

            if (c.stereo)
            {
                ASSERT_EQ (0, std::memcmp (right.data(), expectedRight.data(), sizeof (float) * (size_t) n)) << what;
            }

            expectSameState (*unit, *reference, what);
        }
    }

    TEST_P (AnalogVariationPieces, EqualThePerSampleDefinition)
    {
        expectPiecesEqualTheDefinition (GetParam(), false);
        expectPiecesEqualTheDefinition (GetParam(), true);
    }

    INSTANTIATE_TEST_SUITE_P (Settings, AnalogVariationPieces,
                              ::testing::Values (PieceCase { "defaults", 2.44e-4f, 0.0f, 1.875e-5f, true, false, false },
                                                 PieceCase { "full", 0.9f, 1.0f, 3.0e-4f, true, false, false },
                                                 PieceCase { "tone only", 0.0f, 0.8f, 0.0f, true, false, false },
                                                 PieceCase { "crosstalk only", 0.0f, 0.0f, 3.0e-4f, true, false, false },
                                                 PieceCase { "mono", 0.9f, 1.0f, 3.0e-4f, false, false, false },
                                                 PieceCase { "huge samples", 0.9f, 1.0f, 3.0e-4f, true, true, false },
                                                 PieceCase { "signed zeros", 2.44e-4f, 0.0f, 1.875e-5f, true, false, true },
                                                 PieceCase { "signed zeros, tone only", 0.0f, 0.8f, 0.0f, true, false, true }),
                              [] (const ::testing::TestParamInfo<PieceCase>& caseInfo)
                              {
                                  std::string name = caseInfo.param.name;
                                  // Test names may hold only letters, digits and underscores, so
                                  // "signed zeros, tone only" becomes signed_zeros_tone_only.
                                  std::replace (name.begin(), name.end(), ' ', '_');
                                  name.erase (std::remove (name.begin(), name.end(), ','), name.end());
                                  return name;
                              });

    TEST (AnalogVariation, AudioPathAllocatesNothing)
    {
        auto unit = preparedUnit (44100.0);
        std::vector<float> block (512, 0.1f);

        std::vector<float> other (512, -0.1f);
        // Created after the unit and both buffers, so that their own allocations are not counted.
        ScopedAllocationCounter counter;
        unit->pushBlock (0, block.data(), 512);
        unit->pushBlock (1, block.data(), 512);
        for (int i = 0; i < 512; ++i)
            unit->advancePhasors();
        unit->nextRandomValue();
        unit->process (block.data(), other.data(), 512, true);
        // A target above zero rules out the idle path, so the second pass covers the modulated
        // one, including the drawing of drift targets.
        unit->modulationTarget = 0.5f;
        unit->process (block.data(), other.data(), 512, true);
        EXPECT_EQ (counter.count(), 0u);
    }
}
