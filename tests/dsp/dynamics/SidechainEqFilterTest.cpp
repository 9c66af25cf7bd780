/*
 * Checks how a SidechainEqFilter gets from one design to the next: a snap, a coefficient ramp in
 * place, or a crossfade between two slots with a hold before it and a queue behind it. The tests
 * set a design, read the filter's public state, and then push noise through processMono, which
 * advances ramps and crossfades by one sample per call. Copies of the filter, or filters prepared
 * alike, act as references that see the same input. Results are mostly compared for exact
 * equality, so the order of arithmetic matters as well as the maths. The last test holds
 * processStereo to the same per-channel reference.
 */
#include "dsp/dynamics/BiquadCascade.h"
#include "dsp/dynamics/SidechainEqFilter.h"
#include "SidechainEqTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace SidechainEqTestSupport;

namespace
{
    // The target array is ordered b0, b1, b2, a1, a2. The comparison is exact because a finished
    // ramp has to land on the target itself, not close to it. A slot without sections counts as
    // being at its target.
    bool coefficientsAtTarget (const RampedBiquadCascade& slot)
    {
        for (int i = 0; i < slot.sectionCount; ++i)
        {
            const auto& s = slot.sections[i];
            if (s.rampRemaining != 0 || s.b0 != s.target[0] || s.b1 != s.target[1] || s.b2 != s.target[2]
                || s.a1 != s.target[3] || s.a2 != s.target[4])
                return false;
        }
        return true;
    }

    /** One channel the plain way: the current slot, and while fading also the old slot and
        the crossfade. The stereo path must give exactly this. */
    double processMono (SidechainEqFilter& f, double x)
    {
        // The new slot runs on every sample, even while its output is not heard yet, so its memory
        // already follows the input when the fade begins.
        const auto newOutput = f.slots[f.currentSlot].processSample (x);
        if (f.fadingSlot < 0)
            return newOutput;
        // crossfadeStep also moves the hold and fade forward and can end them, so it must be
        // called exactly once per sample and only while fadingSlot is not negative.
        const auto oldOutput = f.slots[f.fadingSlot].processSample (x);
        return f.crossfadeStep (oldOutput, newOutput);
    }

    /** A filter at 48 kHz with a 5 ms ramp, already holding a first design (a 100 Hz peak). */
    class SidechainEqFilterTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            filter = std::make_unique<SidechainEqFilter>();
            filter->prepare (48000.0);
            filter->setRampLength (240);
            // The order is a field, not an argument, so it has to be set before the setDesign call
            // that uses it.
            filter->order = 2.0;
            filter->setDesign (BiquadType::Peak, 100.0, 1.0, 6.0, false);
        }

        void run (int samples, unsigned seed = 1)
        {
            // The seed is fixed, so each run is repeatable. One sample moves a ramp on by one
            // step, so the sample count is also the number of ramp steps.
            for (const auto x : noise (samples, seed))
                processMono (*filter, 0.3 * x);
        }

        std::unique_ptr<SidechainEqFilter> filter;
    };

    //==============================================================================
    TEST_F (SidechainEqFilterTest, FirstDesignAfterPrepareIsHeardAtOnce)
    {
        EXPECT_FALSE (filter->isFading());
        EXPECT_EQ (filter->currentSlot, 0);
        EXPECT_TRUE (filter->designed);
        EXPECT_TRUE (coefficientsAtTarget (filter->slots[0]));
        // This magnitude comes from the target coefficients. At its centre a peak gives its full
        // gain, here 6 dB.
        EXPECT_NEAR (toDb (filter->slots[0].targetMagnitudeAt (100.0)), 6.0, 1e-9);

        // A new prepare forgets it: the next design snaps again, even a structural one.
        filter->prepare (44100.0);
        // From a peak to a shelf would normally need a crossfade. Right after prepare there is no
        // earlier design to fade from.
        filter->setDesign (BiquadType::HighShelf, 3000.0, 1.0, 6.0, false);
        EXPECT_FALSE (filter->isFading());
        EXPECT_TRUE (coefficientsAtTarget (filter->slots[filter->currentSlot]));
    }

    TEST_F (SidechainEqFilterTest, FrequencyChangeRampsInPlace)
    {
        run (100);
        const auto before = filter->slots[0].sections[0].b1;
        filter->setDesign (BiquadType::Peak, 150.0, 1.0, 6.0, false);

        EXPECT_FALSE (filter->isFading());
        EXPECT_EQ (filter->currentSlot, 0);
        // A reference, not a copy: the checks below see the live values, which works because the
        // design stays in slot 0.
        const auto& section = filter->slots[0].sections[0];
        EXPECT_EQ (section.rampRemaining, 240);

        // Halfway through the 240 steps, b1 must have left its old value without having reached
        // the new one.
        run (120);
        EXPECT_NE (section.b1, before);
        EXPECT_NE (section.b1, section.target[1]);
        run (120);
        EXPECT_TRUE (coefficientsAtTarget (filter->slots[0]));

        // The same design again changes nothing.
        filter->setDesign (BiquadType::Peak, 150.0, 1.0, 6.0, false);
        // A restarted ramp would show 240 here, so a repeated call with equal values must leave
        // the finished ramp alone.
        EXPECT_EQ (section.rampRemaining, 0);
        EXPECT_FALSE (filter->isFading());
    }

    TEST_F (SidechainEqFilterTest, StructuralChangeHoldsThenFades)
    {
        // References: the old design running from the start, the new one from the change.
        auto oldReference = std::make_unique<SidechainEqFilter> (*filter);
        // The copy is already at its target, so a ramp length of 0 leaves its sound as it is. It
        // never gets the new design and keeps playing the old one.
        oldReference->setRampLength (0);

        // 1400 samples are exactly what the test uses: 200 before the change, 240 of hold and 960
        // of fade.
        const auto input = noise (1400, 7);
        size_t i = 0;
        for (; i < 200; ++i)
        {
            processMono (*filter, input[i]);
            processMono (*oldReference, input[i]);
        }

        filter->order = 4.0;   // a new order: a new structure
        filter->setDesign (BiquadType::Peak, 200.0, 1.0, 6.0, false);
        ASSERT_TRUE (filter->isFading());
        EXPECT_EQ (filter->fadingSlot, 0);
        EXPECT_EQ (filter->currentSlot, 1);
        // At 48 kHz a period of 100 Hz is 480 samples, so half of it is 240. The incoming 200 Hz
        // would give only 120.
        EXPECT_EQ (filter->holdRemaining, 240);     // half a period of 100 Hz
        // 1.5 periods are 720 samples and 20 ms are 960, so the minimum decides.
        EXPECT_EQ (filter->fadeLength, 960);        // 1.5 periods, at least 20 ms

        // It starts with empty memory at the sample of the change, just as the incoming slot does,
        // so the two can be compared bit for bit later.
        SidechainEqFilter newReference;
        newReference.prepare (48000.0);
        newReference.order = 4.0;
        newReference.setDesign (BiquadType::Peak, 200.0, 1.0, 6.0, false);

        for (int k = 0; k < 240; ++k, ++i)
        {
            processMono (newReference, input[i]);
            // During the hold only the old design is heard, without even a rounding difference.
            EXPECT_EQ (processMono (*filter, input[i]), processMono (*oldReference, input[i])) << "hold sample " << k;
        }

        for (int k = 0; k < 960; ++k, ++i)
        {
            const auto oldOut = processMono (*oldReference, input[i]);
            const auto newOut = processMono (newReference, input[i]);
            const auto out = processMono (*filter, input[i]);
            // The ends of the fade are pinned: its first sample is still purely the old design and
            // its last one already the new design.
            if (k == 0)
            {
                EXPECT_EQ (out, oldOut);
            }
            else if (k == 959)
            {
                // Here the mix may leave a rounding error, so a few units in the last place are
                // allowed.
                EXPECT_DOUBLE_EQ (out, newOut);
            }
        }

        EXPECT_FALSE (filter->isFading());
        // With the fade over, only the new slot runs. Its memory has seen the same samples as
        // newReference, so the match is exact again.
        EXPECT_EQ (processMono (*filter, 0.1), processMono (newReference, 0.1));
    }

    TEST_F (SidechainEqFilterTest, OnlyTheNewestQueuedDesignIsFadedInNext)
    {
        filter->setDesign (BiquadType::LowShelf, 300.0, 1.0, 6.0, false);
        ASSERT_TRUE (filter->isFading());
        const auto incoming = filter->currentSlot;

        // Both slots of the running crossfade are in use, so a further structural design has to
        // wait. Each of these calls replaces the one waiting before it.
        filter->setDesign (BiquadType::HighShelf, 3000.0, 1.0, 6.0, false);
        filter->setDesign (BiquadType::HighShelf, 4000.0, 1.0, 6.0, false);
        filter->setDesign (BiquadType::LowPass, 5000.0, 1.0, 0.0, false);
        const auto queued = filter->pendingSlot;
        // A pendingSlot of -1 means an empty queue. This must be an ASSERT because the value is
        // used as an index below.
        ASSERT_GE (queued, 0);
        EXPECT_NE (queued, incoming);
        EXPECT_EQ (filter->designs[queued].type, BiquadType::LowPass);

        // Let the running crossfade end: the queued design starts its own at once.
        const auto remaining = filter->holdRemaining + filter->fadeRemaining;
        // The last of these samples both ends the first crossfade and starts the next, so the
        // filter is still fading afterwards but with the former incoming slot as the old one.
        run (remaining);
        EXPECT_TRUE (filter->isFading());
        EXPECT_EQ (filter->currentSlot, queued);
        EXPECT_EQ (filter->fadingSlot, incoming);
        EXPECT_EQ (filter->pendingSlot, -1);
        EXPECT_EQ (filter->designs[filter->currentSlot].frequency, 5000.0);
    }

    TEST_F (SidechainEqFilterTest, ReapplyingTheIncomingDesignDropsTheQueue)
    {
        filter->setDesign (BiquadType::LowShelf, 300.0, 1.0, 6.0, false);
        filter->setDesign (BiquadType::HighShelf, 3000.0, 1.0, 6.0, false);
        ASSERT_GE (filter->pendingSlot, 0);

        // This equals the design being faded in, so the waiting high shelf is no longer the newest
        // wish and is dropped. The running crossfade goes on and is not started again.
        filter->setDesign (BiquadType::LowShelf, 300.0, 1.0, 6.0, false);
        EXPECT_EQ (filter->pendingSlot, -1);
        run (filter->holdRemaining + filter->fadeRemaining);
        EXPECT_FALSE (filter->isFading());
        EXPECT_EQ (filter->designs[filter->currentSlot].type, BiquadType::LowShelf);
    }

    TEST_F (SidechainEqFilterTest, ZeroRampLengthEndsTheCrossfade)
    {
        for (const bool withQueue : { false, true })
        {
            // Called by hand so that each pass starts from a fresh filter with nothing left over
            // from the pass before.
            SetUp();
            run (50);
            filter->setDesign (BiquadType::LowShelf, 300.0, 1.0, 6.0, false);
            // The newest design has to win: the incoming slot without a queue, the waiting slot
            // with one.
            auto expected = filter->currentSlot;

            if (withQueue)
            {
                filter->setDesign (BiquadType::HighShelf, 3000.0, 1.0, 6.0, false);
                expected = filter->pendingSlot;
            }

            filter->setRampLength (0);
            EXPECT_FALSE (filter->isFading());
            EXPECT_EQ (filter->pendingSlot, -1);
            EXPECT_EQ (filter->currentSlot, expected);
            EXPECT_EQ (filter->holdRemaining, 0);
            EXPECT_EQ (filter->slots[expected].rampLength, 0);
            // The 50 samples before the change had filled the memory of slot 0, so a y1 of zero
            // shows that it was cleared.
            for (const auto& slot : filter->slots)
                EXPECT_TRUE (coefficientsAtTarget (slot) && slot.sections[0].y1 == 0.0);
        }
    }

    TEST_F (SidechainEqFilterTest, SettleClearsEverything)
    {
        run (50);
        filter->setDesign (BiquadType::LowShelf, 300.0, 1.0, 6.0, false);
        filter->setDesign (BiquadType::HighShelf, 3000.0, 1.0, 6.0, false);
        const auto queued = filter->pendingSlot;
        run (10);

        // As with a ramp length of 0, the queued design takes over at once, skipping the one that
        // was being faded in.
        filter->settle();
        EXPECT_FALSE (filter->isFading());
        EXPECT_EQ (filter->currentSlot, queued);
        for (const auto& slot : filter->slots)
            EXPECT_EQ (slot.sections[0].x1, 0.0);
    }

    TEST_F (SidechainEqFilterTest, NonFiniteAndRunawaySamplesClearTheSlot)
    {
        auto& slot = filter->slots[0];
        run (50);
        ASSERT_NE (slot.sections[0].y1, 0.0);

        // A NaN kept in the memory would return through the feedback on every later sample. The
        // slot therefore gives 0 and clears itself.
        EXPECT_EQ (slot.processSample (std::numeric_limits<double>::quiet_NaN()), 0.0);
        EXPECT_EQ (slot.sections[0].y1, 0.0);
        EXPECT_EQ (slot.processSample (std::numeric_limits<double>::infinity()), 0.0);

        run (50);
        // A finite input that makes a section run away comes back unfiltered, unlike the 0 for a
        // non-finite one.
        EXPECT_EQ (slot.processSample (1000.0), 1000.0);   // drives the section beyond 32
        EXPECT_EQ (slot.sections[0].x1, 0.0);
        EXPECT_TRUE (std::isfinite (slot.processSample (0.5)));

        RampedBiquadCascade empty;
        empty.sectionCount = 0;
        EXPECT_EQ (empty.processSample (0.75), 0.75);
    }

    //==============================================================================
    /** The stereo path gives bit for bit what each channel gives on its own, in every
        crossfade state, with unequal section counts and when one channel fails. */
    TEST (SidechainEqFilterStereo, MatchesEachChannelAlone)
    {
        // A change of 0 keeps the design, 1 and 2 pick a kind in the lambda below. A spike of 0
        // means that no spike is sent.
        struct Scenario { const char* name; int leftChange; int rightChange; double spikeLeft; double spikeRight; };
        const Scenario scenarios[] = {
            { "steady", 0, 0, 0.0, 0.0 },
            { "both fading", 1, 1, 0.0, 0.0 },
            { "left fading", 1, 0, 0.0, 0.0 },
            { "right fading, unequal counts", 0, 2, 0.0, 0.0 },
            { "left runaway", 0, 0, 1.0e5, 0.0 },
            { "right NaN", 0, 0, 0.0, std::numeric_limits<double>::quiet_NaN() },
            { "both fading, right runaway", 1, 1, 0.0, 1.0e5 },
        };

        for (const auto& s : scenarios)
        {
            auto left = std::make_unique<SidechainEqFilter>();
            auto right = std::make_unique<SidechainEqFilter>();

            for (auto* f : { left.get(), right.get() })
            {
                f->prepare (44100.0);
                f->setRampLength (220);
                f->order = 3.5;
                f->setDesign (BiquadType::LowPass, 2000.0, 0.8, 0.0, false);
            }

            auto change = [] (SidechainEqFilter& f, int kind)
            {
                if (kind == 1)
                {
                    f.order = 2.0;
                    f.setDesign (BiquadType::HighShelf, 1000.0, 0.8, 4.0, false);
                }
                else if (kind == 2)
                {
                    f.setHarmonicPeak (150.0, 2.0, 9.0, 12, 0.8, 0, 0.0);
                }
            };

            change (*left, s.leftChange);
            change (*right, s.rightChange);
            left->setDesign (BiquadType::LowPass, 2100.0, 0.8, 0.0, false);   // a ramp in the queue or in place

            // The copies are taken after all design changes, so they start with the same ramps,
            // fades and queue.
            auto referenceLeft = std::make_unique<SidechainEqFilter> (*left);
            auto referenceRight = std::make_unique<SidechainEqFilter> (*right);
            const auto inL = noise (2000, 11), inR = noise (2000, 12);

            for (size_t i = 0; i < inL.size(); ++i)
            {
                auto l = 0.4 * inL[i], r = 0.4 * inR[i];
                if (i == 700)
                {
                    l = s.spikeLeft != 0.0 ? s.spikeLeft : l;
                    r = s.spikeRight != 0.0 || std::isnan (s.spikeRight) ? s.spikeRight : r;
                }

                // The references go first because processStereo overwrites l and r with its
                // output.
                const auto expectedL = processMono (*referenceLeft, l);
                const auto expectedR = processMono (*referenceRight, r);
                SidechainEqFilter::processStereo (*left, *right, l, r);
                // NaN never equals NaN, so this also fails if a NaN gets through to the output.
                ASSERT_EQ (l, expectedL) << s.name << ", sample " << i;
                ASSERT_EQ (r, expectedR) << s.name << ", sample " << i;
            }
        }
    }
}
