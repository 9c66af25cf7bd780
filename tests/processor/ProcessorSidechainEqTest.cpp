/*
 * Tests the equaliser in the processor's detector path from two sides. The first fixture edits
 * parameters, lets updateSidechainEq turn them into filter designs and a level target, then reads
 * those members directly or pushes samples through processSidechainEqSample. The second fixture is
 * parameterised: it gives two processors equal settings, feeds one whole blocks and the other
 * single samples, and demands identical bits in the output and in the filter memories it compares.
 * In both, the list from getSidechainEqActiveBands is fetched after the update and passed to the
 * processing calls, so a changed parameter needs a new update and a new list.
 */
#include "processor/NewProjectAudioProcessor.h"
#include "dsp/dynamics/SidechainEqOrder.h"
#include "dsp/oversampling/CpuFeatures.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace
{
    constexpr double pi = 3.14159265358979323846;

    // Converts an amplitude ratio, not a power ratio, so a gain of 0.5 gives about -6.02 dB. A
    // gain of zero gives minus infinity.
    double toDb (double gain) { return 20.0 * std::log10 (gain); }

    // Rebuilds the frequency grid independently of the processor, so the tests can predict its
    // level compensation. The points are the midpoints of equal steps on a log scale from 20 Hz to
    // top: with 64 points at 48 kHz they run from about 21.1 Hz to about 18.95 kHz.
    std::vector<double> gridOf (int size, double sampleRate)
    {
        // At 48 kHz, 0.45 x 48000 = 21600 is capped to 20000. The lower bound of 40 keeps top / 20
        // at 2 or more, so the logarithm stays positive at very low sample rates.
        const auto top = std::max (std::min (0.45 * sampleRate, 20000.0), 40.0);
        std::vector<double> grid ((size_t) size);
        for (int i = 0; i < size; ++i)
            grid[(size_t) i] = 20.0 * std::exp ((i + 0.5) * std::log (top / 20.0) / size);
        return grid;
    }

    /** A main processor with the sidechain EQ prepared at 48 kHz and every band "Off". */
    class ProcessorSidechainEqTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            processor = std::make_unique<NewProjectAudioProcessor>();
            // Band numbers start at 1, in the parameter ids as well as in the filter arrays. The
            // bands go off before the prepare call, so each test starts from the pre-filter and
            // adds the bands it needs.
            for (int n = 1; n <= 10; ++n)
                set (band (n, "en"), (float) sidechainEqOff);
            processor->prepareSidechainEq (sampleRate);
        }

        static juce::String band (int n, const char* field) { return "scEq" + juce::String (n) + "_" + field; }

        // Takes the value in the parameter's own units and normalises it, since
        // setValueNotifyingHost expects 0 to 1. The assertion leaves this helper alone on an
        // unknown id; the calling test records the failure and carries on.
        void set (const juce::String& id, float value)
        {
            auto* parameter = processor->parameters.getParameter (id);
            ASSERT_NE (parameter, nullptr) << id;
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }

        // Also switches the band on. Spread and parity are left as they were, so a test that
        // depends on them sets them itself.
        void setBand (int n, int type, float frequency, float gainDb, float q = 1.0f, float order = 2.0f)
        {
            set (band (n, "en"), (float) sidechainEqOn);
            set (band (n, "type"), (float) type);
            set (band (n, "freq"), frequency);
            set (band (n, "gain"), gainDb);
            set (band (n, "q"), q);
            set (band (n, "order"), order);
        }

        // Reads where the ramp is heading rather than where it is, so the result is valid straight
        // after updateSidechainEq, before a single sample has run.
        double levelTargetDb() { return toDb (processor->sidechainEqLevelRamp.getTargetValue()); }

        /** Runs n samples of a sine through the detector chain; returns the last output. */
        std::pair<double, double> run (int n, double frequency = 440.0)
        {
            // The list is fetched once per call, so parameter edits must have gone through
            // updateSidechainEq before run is called.
            const auto active = processor->getSidechainEqActiveBands();
            double l = 0.0, r = 0.0;
            for (int i = 0; i < n; ++i)
            {
                l = 0.5 * std::sin (2.0 * pi * frequency * (i + phase) / sampleRate);
                r = 0.25 * std::cos (2.0 * pi * frequency * (i + phase) / sampleRate);
                processor->processSidechainEqSample (l, r, active);
            }
            // Advancing the phase keeps the sine continuous from one call to the next; restarting
            // at zero would add a step that disturbs the filters.
            phase += n;
            return { l, r };
        }

        double sampleRate = 48000.0;
        int phase = 0;
        std::unique_ptr<NewProjectAudioProcessor> processor;
    };

    //==============================================================================
    TEST_F (ProcessorSidechainEqTest, PreFilterGainAndRampLengths)
    {
        // The expected lengths equal 5 ms rounded down, but at least one sample: 44100 x 0.005 =
        // 220.5 gives 220, and 100 x 0.005 = 0.5 gives 1 instead of 0.
        struct Case { double fs; int rampLength; };
        for (const auto& c : { Case { 44100.0, 220 }, Case { 48000.0, 240 }, Case { 96000.0, 480 }, Case { 100.0, 1 } })
        {
            processor->prepareSidechainEq (c.fs);
            // The 100 Hz case is there for the minimum ramp length. Its Nyquist limit of 50 Hz
            // lies below the pre-filter's 140 Hz corner, so no gain is expected of it here.
            if (c.fs >= 44100.0)
            {
                // The two checks state the same gain in two units: -4.74 dB is a factor of about
                // 0.5794, and a tolerance of 0.0007 there is close to 0.01 dB.
                EXPECT_NEAR (toDb (processor->sidechainPreGain), -4.74, 0.01) << c.fs;
                EXPECT_NEAR (processor->sidechainPreGain, 0.5796, 0.0007) << c.fs;
            }

            for (size_t n = 1; n <= 10; ++n)
            {
                EXPECT_EQ (processor->sidechainEqFilters[0][n].rampLength, c.rampLength) << c.fs;
                EXPECT_EQ (processor->sidechainEqFilters[1][n].rampLength, c.rampLength);
                EXPECT_EQ (processor->sidechainAuditionFilters->left[n].rampLength, c.rampLength);
                EXPECT_EQ (processor->sidechainEqFilters[0][n].order, 2.0);
            }
        }

        // The pre-filter: a 140 Hz high-pass and a broad lift around 40 Hz.
        const auto& highPass = processor->sidechainPreHighPass[0];
        // The loop ended at 100 Hz, so the filters need preparing again before they are measured.
        // highPass is a reference to the member and therefore shows the new coefficients.
        processor->prepareSidechainEq (48000.0);
        EXPECT_NEAR (toDb (highPass.magnitudeAt (1000.0)), 0.0, 0.2);
        EXPECT_LT (toDb (highPass.magnitudeAt (30.0)), -20.0);
        EXPECT_NEAR (toDb (processor->sidechainPrePeak[0].magnitudeAt (39.7)), 15.86, 1e-6);
    }

    TEST_F (ProcessorSidechainEqTest, AllBandsOffIsThePreFilterAlone)
    {
        // Copies, not references: they start with the same coefficients and memory as the
        // processor's own filters and then run beside them. They must be taken before the first
        // sample is processed.
        auto highPass = processor->sidechainPreHighPass;
        auto peak = processor->sidechainPrePeak;

        processor->updateSidechainEq();
        EXPECT_EQ (processor->sidechainEqLevelRamp.getTargetValue(), 1.0f);

        const auto active = processor->getSidechainEqActiveBands();
        EXPECT_EQ (active.count, 0);

        for (int i = 0; i < 500; ++i)
        {
            auto l = std::sin (0.01 * i), r = std::cos (0.03 * i);
            auto el = l, er = r;
            // The left filter takes the right one as an argument, so a single call advances both
            // channels. The order high-pass, peak, gain has to match the processor, because the
            // comparison below allows no rounding difference.
            highPass[0].processStereo (highPass[1], el, er);
            peak[0].processStereo (peak[1], el, er);
            processor->processSidechainEqSample (l, r, active);
            ASSERT_EQ (l, el * processor->sidechainPreGain);
            ASSERT_EQ (r, er * processor->sidechainPreGain);
        }
    }

    TEST_F (ProcessorSidechainEqTest, PlainBandsAreCompensatedInPart)
    {
        const auto grid = gridOf (64, sampleRate);

        for (const float gain : { 6.0f, -6.0f })
        {
            setBand (4, sidechainEqPeak, 1000.0f, gain);
            processor->updateSidechainEq();

            // An independent filter with the band's settings (1 kHz, Q 1, second order) supplies
            // the expected response, so the processor's own numbers are not used to check
            // themselves.
            BiquadCascade reference;
            reference.prepare (sampleRate, 2);
            reference.design (BiquadType::Peak, 1000.0, 1.0, gain);
            auto sum = 0.0;
            for (const auto f : grid)
                sum += std::pow (reference.magnitudeAt (f), 2.0);
            // The average is taken over power, the squared magnitude, and converted to dB
            // afterwards. Averaging dB values would give a different figure.
            const auto meanPowerDb = 10.0 * std::log10 (sum / 64.0);

            EXPECT_EQ (processor->sidechainEqGridSize, 64);
            // A boost is taken back by 75 % of its mean power and a cut by 90 %. A mean of +2 dB
            // would give a target of -1.5 dB, and a mean of -2 dB a target of +1.8 dB.
            EXPECT_NEAR (levelTargetDb(), (gain > 0 ? -0.75 : -0.9) * meanPowerDb, 1e-4) << gain;
            EXPECT_EQ (gain > 0, levelTargetDb() < 0.0);
        }
    }

    TEST_F (ProcessorSidechainEqTest, CompensationIsLimited)
    {
        // A shelf that lifts (or cuts) the whole range by 24 dB.
        setBand (2, sidechainEqHighShelf, 20.0f, 24.0f, 0.7f, 2.0f);
        processor->updateSidechainEq();
        // The shelf starts at the bottom of the grid, so the mean is close to 24 dB. Unlimited,
        // 0.75 x 24 would ask for -18 dB; the target stops at -9 dB.
        EXPECT_NEAR (levelTargetDb(), -9.0, 1e-4);

        setBand (2, sidechainEqHighShelf, 20.0f, -24.0f, 0.7f, 2.0f);
        processor->updateSidechainEq();
        // For the cut, 0.9 x 24 would ask for +21.6 dB; the target stops at +10.5 dB. The two
        // limits are not symmetrical.
        EXPECT_NEAR (levelTargetDb(), 10.5, 1e-4);

        set (band (2, "en"), (float) sidechainEqMuted);   // muting keeps the design, target back to 1
        processor->updateSidechainEq();
        EXPECT_EQ (processor->sidechainEqLevelRamp.getTargetValue(), 1.0f);
        EXPECT_EQ (processor->getSidechainEqActiveBands().count, 0);
    }

    TEST_F (ProcessorSidechainEqTest, HarmonicPeakPowerIsRemovedInFull)
    {
        // The first update establishes the 64-point grid with a plain band on it. The harmonic
        // band added next forces the switch, which makes the old response of band 1 useless at the
        // new frequencies.
        setBand (1, sidechainEqPeak, 1000.0f, 6.0f);
        processor->updateSidechainEq();
        ASSERT_EQ (processor->sidechainEqGridSize, 64);

        setBand (6, sidechainEqHarmonicPeak, 200.0f, 9.0f, 2.0f, 12.0f);
        set (band (6, "spread"), 80.0f);
        set ("oversampling", 3.0f);
        processor->updateSidechainEq();

        // The grid switched to 512 points and the plain band was measured on it as well.
        ASSERT_EQ (processor->sidechainEqGridSize, 512);
        const auto grid = gridOf (512, sampleRate);
        auto sumAll = 0.0, sumPlain = 0.0;

        for (size_t i = 0; i < grid.size(); ++i)
        {
            // No samples run after the update, so ramps and crossfades have not moved. Reading the
            // newest slot's target gives the finished design instead of a state in between.
            const auto plain = processor->sidechainEqFilters[0][1].newestSlot().targetMagnitudeAt (grid[i]);
            const auto harmonic = processor->sidechainEqFilters[0][6].newestSlot().targetMagnitudeAt (grid[i]);
            EXPECT_NEAR (processor->sidechainEqResponses[1][i], plain, 1e-12);
            // The bands act in series, so their magnitudes multiply before squaring.
            sumAll += std::pow (plain * harmonic, 2.0);
            sumPlain += plain * plain;
        }

        const auto pa = 10.0 * std::log10 (sumAll / 512.0), pn = 10.0 * std::log10 (sumPlain / 512.0);
        // Makes sure the harmonic band adds measurable power; otherwise the formula below would
        // hold even if its share were ignored.
        EXPECT_GT (pa - pn, 0.1);
        // The plain part pn is compensated at 75 %, and whatever the harmonic band adds on top in
        // full. With pn = 1 dB and pa = 3 dB the target would be -0.75 - 2 = -2.75 dB.
        EXPECT_NEAR (levelTargetDb(), -0.75 * pn - (pa - pn), 1e-4);
    }

    TEST_F (ProcessorSidechainEqTest, QualityDecidesHowManyHarmonicPeaksRemain)
    {
        setBand (3, sidechainEqHarmonicPeak, 100.0f, 6.0f, 2.0f, 64.0f);
        set (band (3, "spread"), 75.0f);

        // 6 dB x 0.75^j falls below 0.05 dB after 17 peaks ("Eco"); "Ultra" keeps all 64.
        const std::pair<float, int> cases[] = { { 0.0f, 17 }, { 1.0f, 23 }, { 2.0f, 31 }, { 3.0f, 64 } };

        for (const auto& [quality, peaks] : cases)
        {
            // Nothing but the quality changes between the rounds, so the update has to rebuild the
            // band for that reason alone.
            set ("oversampling", quality);
            processor->updateSidechainEq();
            EXPECT_EQ (processor->sidechainEqFilters[0][3].newestSlot().sectionCount, peaks) << quality;
            EXPECT_EQ (processor->sidechainEqFilters[1][3].newestSlot().sectionCount, peaks);
            EXPECT_EQ (processor->sidechainEqBandRecords[3].quality, (int) quality);
        }
    }

    TEST_F (ProcessorSidechainEqTest, PassBandsIgnoreGainAndOnlyHarmonicBandsReadSpread)
    {
        // The 12 dB gain, the spread of 20 and the parity of 2 are set on purpose to values a
        // high-pass has no use for. The design must show 0 dB, and the band record 75 and 0.
        setBand (5, sidechainEqHighPass, 300.0f, 12.0f, 0.7f, 3.0f);
        set (band (5, "spread"), 20.0f);
        set (band (5, "parity"), 2.0f);
        processor->updateSidechainEq();

        const auto& filter = processor->sidechainEqFilters[0][5];
        EXPECT_EQ (filter.designs[filter.currentSlot].gainDb, 0.0);
        EXPECT_EQ (filter.designs[filter.currentSlot].type, BiquadType::HighPass);
        EXPECT_EQ (processor->sidechainEqBandRecords[5].spread, 75.0f);
        EXPECT_EQ (processor->sidechainEqBandRecords[5].parity, 0);

        // The audition copies carry the same designs.
        const auto& audition = processor->sidechainAuditionFilters->left[5];
        EXPECT_TRUE (audition.designs[audition.currentSlot].equals (filter.designs[filter.currentSlot]));
    }

    TEST_F (ProcessorSidechainEqTest, GlobalSwitchFadesToThePreFilteredSignal)
    {
        setBand (2, sidechainEqPeak, 440.0f, 12.0f);
        processor->updateSidechainEq();
        // Lets the 240-sample ramps of the new band finish and fills its memory, so the switch-off
        // starts from a steady signal.
        run (4000);

        set ("scEqGlobalEnabled", 0.0f);
        processor->updateSidechainEq();

        // 15 ms at 48 kHz are 720 samples. After exactly that many the ramp must read zero, not
        // merely something close to it.
        const auto fadeLength = (int) std::floor (0.015 * sampleRate);
        run (fadeLength);
        EXPECT_EQ (processor->sidechainEqEnableRamp.getCurrentValue(), 0.0f);

        // From now on the output is the pre-filtered signal, while the band keeps running.
        auto highPass = processor->sidechainPreHighPass;
        auto peak = processor->sidechainPrePeak;
        const auto memoryBefore = processor->sidechainEqFilters[0][2].slots[0].sections[0].y1;
        const auto active = processor->getSidechainEqActiveBands();

        for (int i = 0; i < 200; ++i)
        {
            auto l = std::sin (0.05 * i), r = 0.0;
            auto el = l, er = r;
            highPass[0].processStereo (highPass[1], el, er);
            peak[0].processStereo (peak[1], el, er);
            processor->processSidechainEqSample (l, r, active);
            ASSERT_EQ (l, el * processor->sidechainPreGain);
        }

        // The band's memory must have moved although its output is no longer heard. A frozen
        // filter would resume from stale memory when the switch comes back on.
        EXPECT_NE (processor->sidechainEqFilters[0][2].slots[0].sections[0].y1, memoryBefore);
    }

    TEST_F (ProcessorSidechainEqTest, ABandChildHasNoAuditionBlock)
    {
        NewProjectAudioProcessor child (true);
        child.prepareSidechainEq (44100.0);
        EXPECT_EQ (child.sidechainAuditionFilters, nullptr);
        EXPECT_TRUE (child.isSidechainEqEnabled());
        EXPECT_EQ (child.sidechainEqFilters[0][1].rampLength, 220);
    }

    //==============================================================================
    /** Block updates and detector samples allocate nothing, whatever changes: new designs,
        structural changes with crossfades, a Harmonic Peak that switches the grid, a quality
        change, the global switch. */
    TEST_F (ProcessorSidechainEqTest, AudioPathAllocatesNothing)
    {
        // The edits build on one another, so each starts from the state the previous ones left.
        // The 720-sample global fade, for example, is still running when the last edit mutes band
        // 2.
        const std::function<void()> edits[] = {
            [this] { setBand (1, sidechainEqPeak, 800.0f, 6.0f); },
            [this] { set (band (1, "freq"), 900.0f); },
            [this] { set (band (1, "order"), 5.5f); },
            [this] { setBand (2, sidechainEqHarmonicPeak, 150.0f, 9.0f, 3.0f, 40.0f); },
            [this] { set ("oversampling", 0.0f); },
            [this] { setBand (3, sidechainEqLowPass, 3000.0f, 0.0f, 0.7f, 2.45f); },
            [this] { set ("scEqGlobalEnabled", 0.0f); },
            [this] { set (band (2, "en"), (float) sidechainEqMuted); },
        };

        for (const auto& edit : edits)
        {
            edit();

            // Counting starts after the edit, because building parameter ids and notifying the
            // host may allocate. The 256 samples that follow outlast a 240-sample ramp, so its end
            // is counted too.
            ScopedAllocationCounter counter;
            processor->updateSidechainEq();
            run (256);
            EXPECT_EQ (counter.count(), 0u);
        }
    }

    //==============================================================================
    /** Band settings of the block test: the three bands on by default, the pre-filter
        alone, boosts strong enough for a band's guard to act on loud input, more sections
        than the one-pass chain takes, a Harmonic Peak, and designs that change (ramps and
        crossfades) between two halves of the run. */
    enum class BandSet { defaults, preFilterOnly, strongBoosts, longChain, harmonic, changing };

    /** The detector input: noise, loud noise (the guards act), or noise with NaN, +-inf,
        a huge value and subnormals in it. */
    enum class Input { noise, loud, nonFinite };

    struct BlockCase
    {
        BandSet bands;
        Input input;
        // True selects the detected CPU features, false an empty set. On a machine without AVX2
        // both values therefore run code without it.
        bool avx2;
    };

    class ProcessorSidechainEqBlockTest : public testing::TestWithParam<BlockCase>
    {
    protected:
        static constexpr double sampleRate = 48000.0;

        static void set (NewProjectAudioProcessor& p, const juce::String& id, float value)
        {
            auto* parameter = p.parameters.getParameter (id);
            ASSERT_NE (parameter, nullptr) << id;
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }

        static void setBand (NewProjectAudioProcessor& p, int n, int type, float frequency, float gainDb, float q,
                             float order)
        {
            const auto id = "scEq" + juce::String (n) + "_";
            set (p, id + "en", (float) sidechainEqOn);
            set (p, id + "type", (float) type);
            set (p, id + "freq", frequency);
            set (p, id + "gain", gainDb);
            set (p, id + "q", q);
            set (p, id + "order", order);
        }

        static void applyBands (NewProjectAudioProcessor& p, BandSet bands, bool secondHalf)
        {
            // Called before the run and again halfway through. For every set but changing, the
            // second call repeats the same values and so alters nothing.
            switch (bands)
            {
                case BandSet::defaults:
                    break;
                case BandSet::preFilterOnly:
                    for (int n = 1; n <= 3; ++n)
                        set (p, "scEq" + juce::String (n) + "_en", (float) sidechainEqOff);
                    break;
                case BandSet::strongBoosts:
                    setBand (p, 2, sidechainEqPeak, 3000.0f, 24.0f, 18.0f, 2.0f);
                    setBand (p, 3, sidechainEqLowShelf, 200.0f, 24.0f, 0.8f, 2.0f);
                    break;
                case BandSet::longChain:
                    setBand (p, 1, sidechainEqHighPass, 60.0f, 0.0f, 0.7f, 8.0f);
                    setBand (p, 4, sidechainEqLowPass, 9000.0f, 0.0f, 0.7f, 5.5f);
                    break;
                case BandSet::harmonic:
                    setBand (p, 2, sidechainEqHarmonicPeak, 150.0f, 9.0f, 3.0f, 12.0f);
                    break;
                case BandSet::changing:
                    if (secondHalf)
                    {
                        set (p, "scEq2_freq", 1500.0f);            // ramps in place
                        setBand (p, 3, sidechainEqLowPass, 5000.0f, 0.0f, 0.7f, 2.0f);   // crossfades
                        set (p, "scEq1_en", (float) sidechainEqOff);
                    }
                    else
                    {
                        setBand (p, 2, sidechainEqPeak, 1000.0f, 6.0f, 1.0f, 2.0f);
                    }
                    break;
            }
        }

        static std::vector<double> input (Input kind, int length, int seed)
        {
            // A fixed seed makes the signal repeatable, so both processors and each block length
            // get the same samples.
            juce::Random random (seed);
            std::vector<double> x ((size_t) length);
            const auto scale = kind == Input::loud ? 60.0 : 0.5;

            for (auto& v : x)
                v = scale * (2.0 * random.nextDouble() - 1.0);

            if (kind == Input::nonFinite)
            {
                // The positions require a length of at least 740. Each value sits among ordinary
                // noise, which shows how the filters carry on afterwards.
                x[50] = std::numeric_limits<double>::quiet_NaN();
                x[301] = std::numeric_limits<double>::infinity();
                x[302] = -std::numeric_limits<double>::infinity();
                x[640] = 1.0e300;
                // Runs from -2.0e-309 through zero at index 720 to 1.9e-309, all below the
                // smallest normal double of about 2.2e-308.
                for (size_t i = 700; i < 740; ++i)
                    x[i] = 1.0e-310 * (double) (i - 720);
            }

            return x;
        }

        // Compares representations, because == would reject two identical NaNs and accept +0
        // against -0.
        static bool sameBits (double a, double b)
        {
            return std::memcmp (&a, &b, sizeof (double)) == 0;
        }

        /** Every sidechain-EQ parameter back to its default. */
        static void resetSidechainEqParameters (NewProjectAudioProcessor& p)
        {
            // The processors are reused for every block length, so the bands changed in one round
            // must be undone before the next. The prefix also matches the global switch.
            for (auto* parameter : p.getParameters())
                if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
                    if (withId->paramID.startsWith ("scEq"))
                        withId->setValueNotifyingHost (withId->getDefaultValue());
        }

        /** From freshly prepared filters: blocks of blockLength against single samples. */
        static void checkBlocks (NewProjectAudioProcessor& blockwise, NewProjectAudioProcessor& sampled, const BlockCase& c,
                                 int blockLength);
    };

    /** Block by block (the one-pass chain, its fallbacks and the passes) against sample by
        sample: the same bits in every output sample and in the filters' memory. */
    TEST_P (ProcessorSidechainEqBlockTest, BlockEqualsSampleBySample)
    {
        const auto c = GetParam();
        // Declared before the processors, so the chosen features hold from their construction
        // until after their destruction.
        ScopedCpuFeaturesOverride cpu (c.avx2 ? getDetectedCpuFeatures() : CpuFeatures {});
        NewProjectAudioProcessor blockwise, sampled;

        // Covers single samples, lengths on both sides of 32, and lengths that do not divide the
        // 1100-sample run evenly.
        for (const auto blockLength : { 1, 7, 31, 32, 33, 100, 512 })
        {
            SCOPED_TRACE ("blocks of " + std::to_string (blockLength));
            checkBlocks (blockwise, sampled, c, blockLength);

            // A fatal assertion inside checkBlocks returns from that function alone, so the loop
            // has to be stopped here.
            if (HasFatalFailure())
                return;
        }
    }

    void ProcessorSidechainEqBlockTest::checkBlocks (NewProjectAudioProcessor& blockwise, NewProjectAudioProcessor& sampled,
                                                     const BlockCase& c, int blockLength)
    {
        for (auto* p : { &blockwise, &sampled })
        {
            resetSidechainEqParameters (*p);
            applyBands (*p, c.bands, false);
            p->prepareSidechainEq (sampleRate);
        }

        // Past the level compensation's first ramp, the same way on both.
        const auto warmUpLeft = input (Input::noise, 3000, 3), warmUpRight = input (Input::noise, 3000, 4);

        for (auto* p : { &blockwise, &sampled })
        {
            p->updateSidechainEq();
            const auto active = p->getSidechainEqActiveBands();

            for (size_t i = 0; i < warmUpLeft.size(); ++i)
            {
                // Works on copies, since processing overwrites its arguments and the second
                // processor needs the same input.
                auto l = warmUpLeft[i], r = warmUpRight[i];
                p->processSidechainEqSample (l, r, active);
            }
        }

        constexpr int length = 1100;
        const auto left = input (c.input, length, 1), right = input (c.input, length, 2);
        auto blockLeft = left, blockRight = right, sampleLeft = left, sampleRight = right;

        for (int start = 0; start < length; start += blockLength)
        {
            // True for exactly one block, the first that starts at sample 550 or later. Blocks of
            // 100 switch at 600, blocks of 512 at 1024, which leaves 76 samples for the new
            // settings.
            if (start >= length / 2 && start - blockLength < length / 2)
                for (auto* p : { &blockwise, &sampled })
                    applyBands (*p, c.bands, true);

            const auto n = std::min (blockLength, length - start);

            // Both are updated at the same block boundaries, the single-sample one too. Designs
            // therefore change on the same sample, and a difference can only come from the
            // processing.
            for (auto* p : { &blockwise, &sampled })
                p->updateSidechainEq();

            const auto active = blockwise.getSidechainEqActiveBands();
            blockwise.processSidechainEqBlock (blockLeft.data() + start, blockRight.data() + start, n, active);

            for (int i = start; i < start + n; ++i)
                sampled.processSidechainEqSample (sampleLeft[(size_t) i], sampleRight[(size_t) i], active);
        }

        for (size_t i = 0; i < (size_t) length; ++i)
        {
            ASSERT_TRUE (sameBits (blockLeft[i], sampleLeft[i])) << "left " << i << ": " << blockLeft[i] << " vs " << sampleLeft[i];
            ASSERT_TRUE (sameBits (blockRight[i], sampleRight[i])) << "right " << i << ": " << blockRight[i] << " vs " << sampleRight[i];
        }

        for (size_t channel = 0; channel < 2; ++channel)
        {
            // Equal output does not prove equal memory; a deviation stored here might surface
            // later, beyond the end of the run.
            EXPECT_TRUE (sameBits (blockwise.sidechainPreHighPass[channel].getSection (0).y1,
                                   sampled.sidechainPreHighPass[channel].getSection (0).y1));
            EXPECT_TRUE (sameBits (blockwise.sidechainPrePeak[channel].getSection (0).y2,
                                   sampled.sidechainPrePeak[channel].getSection (0).y2));

            for (size_t band = 1; band <= 10; ++band)
            {
                const auto& a = blockwise.sidechainEqFilters[channel][band];
                const auto& b = sampled.sidechainEqFilters[channel][band];
                // Checked before the slots are used: with different current slots the section
                // comparison would set unrelated designs against each other.
                ASSERT_EQ (a.currentSlot, b.currentSlot);
                const auto& slotA = a.slots[a.currentSlot];
                const auto& slotB = b.slots[b.currentSlot];

                for (int k = 0; k < slotA.sectionCount; ++k)
                    ASSERT_TRUE (sameBits (slotA.sections[k].y1, slotB.sections[k].y1)
                                 && sameBits (slotA.sections[k].x2, slotB.sections[k].x2))
                        << "band " << band << " section " << k;
            }
        }
    }

    std::vector<BlockCase> blockCases()
    {
        // Six band sets, three inputs and two CPU settings make 36 cases, each run with seven
        // block lengths.
        std::vector<BlockCase> cases;

        for (const auto bands : { BandSet::defaults, BandSet::preFilterOnly, BandSet::strongBoosts, BandSet::longChain,
                                  BandSet::harmonic, BandSet::changing })
            for (const auto kind : { Input::noise, Input::loud, Input::nonFinite })
                for (const auto avx2 : { false, true })
                    cases.push_back ({ bands, kind, avx2 });

        return cases;
    }

    std::string blockCaseName (const testing::TestParamInfo<BlockCase>& param)
    {
        // Both arrays are indexed by the enumerator's value, so their order must follow BandSet
        // and Input. Changing, loud and AVX2 become "ChangingLoudAvx2"; names must be unique
        // within the suite.
        const char* bandNames[] { "Defaults", "PreFilterOnly", "StrongBoosts", "LongChain", "Harmonic", "Changing" };
        const char* inputNames[] { "Noise", "Loud", "NonFinite" };
        return std::string (bandNames[(int) param.param.bands]) + inputNames[(int) param.param.input]
             + (param.param.avx2 ? "Avx2" : "Baseline");
    }

    INSTANTIATE_TEST_SUITE_P (Cases, ProcessorSidechainEqBlockTest, testing::ValuesIn (blockCases()), blockCaseName);
}
