/*
 * Checks which sections a design turns into and what response they have. SnapFilter turns ramps
 * off, so a design is complete as soon as it is set, and its response can be read in two ways:
 * computed from the target coefficients or measured with a sine. The tests start with the order
 * and peak-count helpers, go on to section counts, coefficients and slopes for each type, and end
 * with a measured sweep and a stability sweep over many parameter combinations. Where an exact
 * design is expected, a lone RampedBiquadSection is designed with the expected values and its
 * targets are compared.
 */
#include "dsp/dynamics/BiquadCascade.h"
#include "dsp/dynamics/SidechainEqFilter.h"
#include "dsp/dynamics/SidechainEqOrder.h"
#include "SidechainEqTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace SidechainEqTestSupport;

namespace
{
    /** A prepared filter that snaps every design into its current slot (ramp length 0). */
    struct SnapFilter
    {
        explicit SnapFilter (double sampleRate)
        {
            filter.prepare (sampleRate);
            filter.setRampLength (0);
        }

        // The order is put on the 1/60 grid first and stored in the filter, because setDesign
        // takes it from there. For example 2.9833 becomes 179/60.
        void standard (int type, double frequency, double q, double gainDb, double order, bool shelfUsesQ = false)
        {
            filter.order = quantizeEqOrder (order);
            filter.setDesign (type, frequency, q, gainDb, shelfUsesQ);
        }

        void harmonic (double frequency, double q, double gainDb, int count, double spread, int parity)
        {
            filter.setHarmonicPeak (frequency, q, gainDb, count, spread, parity, 0.0);
        }

        // Looked up on each call, so it follows currentSlot if a design moves it. A reference kept
        // across a new design may point to the wrong slot.
        RampedBiquadCascade& slot() { return filter.slots[filter.currentSlot]; }
        // Computed from the coefficients alone: no sample is processed and the filter memory stays
        // as it is.
        double magnitudeDb (double f) { return toDb (slot().targetMagnitudeAt (f)); }

        /** Narrow peaks ring for longer: a Harmonic Peak row gets a longer settling time. */
        double measuredDb (double f)
        {
            // Without the reset, the tail of the last measured frequency would leak into this one.
            slot().reset();
            const auto settleSeconds = slot().harmonic ? 0.4 : 0.15;
            return toDb (measureSineGain ([this] (double x) { return slot().processSample (x); }, f, filter.sampleRate, settleSeconds));
        }

        SidechainEqFilter filter;
    };

    /** A design's standard name in the parameter ("High Pass" ...) for test names. */
    std::string typeName (int type)
    {
        // The names have no spaces because they become part of test names, where GoogleTest does
        // not allow them. The default also catches harmonicType.
        switch (type)
        {
            case BiquadType::LowPass:   return "LowPass";
            case BiquadType::HighPass:  return "HighPass";
            case BiquadType::Peak:      return "Peak";
            case BiquadType::LowShelf:  return "LowShelf";
            case BiquadType::HighShelf: return "HighShelf";
            default:                    return "HarmonicPeak";
        }
    }

    // A marker used only by these tests. Harmonic Peak rows are made by setHarmonicPeak, not by
    // setDesign, so they need no BiquadType code.
    constexpr int harmonicType = -1;

    //==============================================================================
    TEST (SidechainEqOrder, QuantizeAndSanitize)
    {
        // quantized is the order on the 1/60 grid, held between 1/6 and 16. sanitized also depends
        // on the type: in these cases a peak is raised to at least 1.
        struct Case { double x; int type; double quantized; double sanitized; };
        const auto nan = std::numeric_limits<double>::quiet_NaN();
        const auto inf = std::numeric_limits<double>::infinity();

        // Values that are not finite give 2, so infinity does not end up at the upper limit of 16
        // as 17 does. 0.1 would be 6/60 and is raised to 1/6, and for a peak to 1.
        const Case cases[] = {
            { 0.0, sidechainEqPeak, 1.0 / 6.0, 1.0 },
            { 1.0 / 6.0, sidechainEqLowPass, 1.0 / 6.0, 1.0 / 6.0 },
            { 0.2, sidechainEqHighPass, 12.0 / 60.0, 12.0 / 60.0 },
            { 17.0, sidechainEqLowShelf, 16.0, 16.0 },
            { nan, sidechainEqHighShelf, 2.0, 2.0 },
            { inf, sidechainEqPeak, 2.0, 2.0 },
            { 0.1, sidechainEqHighPass, 1.0 / 6.0, 1.0 / 6.0 },
            { 0.1, sidechainEqPeak, 1.0 / 6.0, 1.0 },
            { 2.0083, sidechainEqLowPass, 2.0, 2.0 },                 // 120.498 / 60 rounds down
            { 2.0084, sidechainEqLowPass, 121.0 / 60.0, 121.0 / 60.0 },
        };

        for (const auto& c : cases)
        {
            EXPECT_DOUBLE_EQ (quantizeEqOrder (c.x), c.quantized) << c.x;
            EXPECT_DOUBLE_EQ (sanitizeEqOrder (c.x, c.type), c.sanitized) << c.x << " type " << c.type;
        }

        // Harmonic Peak: a whole number of peaks.
        const std::pair<double, double> peaks[] = { { 3.4, 3.0 }, { 0.4, 1.0 }, { 100.0, 64.0 }, { nan, 2.0 }, { 2.5, 3.0 } };
        // Here the order is a count: rounded to a whole number with 2.5 going up to 3, held
        // between 1 and 64, and 2 for NaN.
        for (const auto& [x, expected] : peaks)
            EXPECT_EQ (sanitizeEqOrder (x, sidechainEqHarmonicPeak), expected) << x;
    }

    TEST (SidechainEqOrder, HarmonicPeakCount)
    {
        struct Case { double fs, f, gain; int maxCount; double spread; int parity; double minWeight; int expected; };
        // A peak must lie below the top edge, the lower of 20 kHz and 0.49 times the rate. With 5
        // kHz the peaks at 5, 10 and 15 kHz count, while the fourth would sit on the edge and does
        // not. In the last case 0.49 * 8000 = 3920, so 1, 2 and 3 kHz fit and 4 kHz does not. The
        // minimum weight is held against the size of the gain, so -6 dB counts like 6 dB.
        const Case cases[] = {
            { 48000, 1000, 0.0, 64, 1.0, 0, 0.0, 0 },        // no gain, no peak
            { 48000, 1000, 6.0, 64, 0.0, 0, 0.0, 1 },        // spread 0: the fundamental alone
            { 48000, 5000, 6.0, 64, 1.0, 0, 0.0, 3 },        // 20 kHz sits on the top edge
            { 48000, 5000, 6.0, 64, 1.0, 1, 0.0, 2 },        // odd: 5 k, 15 k (25 k is above)
            { 48000, 5000, 6.0, 64, 1.0, 2, 0.0, 2 },        // even: 5 k, 10 k (20 k on the edge)
            { 48000, 100, 6.0, 8, 1.0, 0, 0.0, 8 },          // maxCount limits
            { 48000, 100, 6.0, 200, 1.0, 0, 0.0, 64 },       // never more than 64
            { 48000, 100, 6.0, -3, 1.0, 0, 0.0, 0 },
            { 48000, 100, -6.0, 64, 0.5, 0, 0.05, 7 },       // 6 * 0.5^6 = 0.094, 0.5^7 * 6 = 0.047
            { 48000, 100, 6.0, 64, 0.5, 7, 0.05, 7 },        // parity clamped to "Even"
            { 4000, 1000, 6.0, 64, 1.0, 0, 0.0, 3 },         // rate read as 8000: top 3920
        };

        for (const auto& c : cases)
            EXPECT_EQ (harmonicPeakCount (c.fs, c.f, c.gain, c.maxCount, c.spread, c.parity, c.minWeight), c.expected)
                << c.fs << " Hz, f " << c.f << ", gain " << c.gain << ", parity " << c.parity;
    }

    //==============================================================================
    TEST (SidechainEqSlotDesign, WholeOrderPassSections)
    {
        SnapFilter f (48000.0);

        f.standard (BiquadType::LowPass, 1000.0, 0.7071, 0.0, 1.0);
        EXPECT_EQ (f.slot().sectionCount, 1);
        // A first-order filter still takes a whole section, with b2 and a2 at zero.
        EXPECT_EQ (f.slot().sections[0].target[2], 0.0);   // first order
        EXPECT_EQ (f.slot().sections[0].target[4], 0.0);

        f.standard (BiquadType::LowPass, 1000.0, 2.5, 0.0, 2.0);
        ASSERT_EQ (f.slot().sectionCount, 1);
        // At order 2 the single section gets the requested Q unchanged, so designing it directly
        // must give identical coefficients.
        RampedBiquadSection expected;
        expected.design (48000.0, BiquadType::LowPass, 1000.0, 2.5, 0.0, false, false, 0);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (f.slot().sections[0].target[i], expected.target[i]);

        // Order 4 at Q 1/sqrt 2: the Butterworth pair Qs 1.3066 and 0.5412.
        f.standard (BiquadType::LowPass, 1000.0, 0.70710678, 0.0, 4.0);
        ASSERT_EQ (f.slot().sectionCount, 2);
        EXPECT_NEAR (butterworthSectionQ (4, 0, 0.70710678), 1.3066, 1e-4);
        EXPECT_NEAR (butterworthSectionQ (4, 1, 0.70710678), 0.5412, 1e-4);
        // At its corner a second-order low-pass has a gain equal to its Q, so the pair gives
        // 1.3066 * 0.5412 = 0.7071, which is -3.01 dB.
        EXPECT_NEAR (f.magnitudeDb (1000.0), -3.0103, 1e-3);
        // One octave well above the corner: four orders of about 6.02 dB each make 24.
        EXPECT_NEAR (f.magnitudeDb (2000.0) - f.magnitudeDb (4000.0), 24.0, 1.0);
    }

    TEST (SidechainEqSlotDesign, FractionalPassOrders)
    {
        SnapFilter f (48000.0);

        // 1.5: one section of q sqrt (Q / 2) and the six ladder sections, about 9 dB/octave.
        f.standard (BiquadType::LowPass, 200.0, 0.7071, 0.0, 1.5);
        // One section for the whole part of the order and six for the fraction.
        ASSERT_EQ (f.slot().sectionCount, 7);
        RampedBiquadSection expected;
        expected.design (48000.0, BiquadType::LowPass, 200.0, std::sqrt (0.7071 / 2.0), 0.0, false, false, 0);
        EXPECT_NEAR (std::sqrt (0.7071 / 2.0), 0.595, 1e-3);
        for (int i = 0; i < 5; ++i)
            EXPECT_DOUBLE_EQ (f.slot().sections[0].target[i], expected.target[i]);
        // Measured three octaves above the corner, where the slope has settled: 1.5 * 6.02 = 9.03
        // dB.
        EXPECT_NEAR (f.magnitudeDb (1600.0) - f.magnitudeDb (3200.0), 9.0, 0.5);

        // 0.5 high-pass: the ladder alone, about 3 dB/octave.
        f.standard (BiquadType::HighPass, 4000.0, 0.7071, 0.0, 0.5);
        // Below order 1 there is no whole part, so the extra section is missing.
        EXPECT_EQ (f.slot().sectionCount, 6);
        // A high-pass falls towards low frequencies, so the higher probe comes first and both lie
        // far below the 4 kHz corner.
        EXPECT_NEAR (f.magnitudeDb (500.0) - f.magnitudeDb (250.0), 3.0, 0.5);

        // Every 1/60 step between two orders moves the slope continuously.
        for (const double order : { 2.25, 3.5, 4.75, 7.9 })
        {
            f.standard (BiquadType::LowPass, 300.0, 0.7071, 0.0, order);
            const auto slope = f.magnitudeDb (1200.0) - f.magnitudeDb (2400.0);
            // The tolerance grows with the order and stays at about 2 percent of the slope. Order
            // 3.5 expects 21.07 dB, give or take 0.42.
            EXPECT_NEAR (slope, 6.02 * order, 0.12 * order) << "order " << order;
        }
    }

    TEST (SidechainEqSlotDesign, StructureChangesClearTheMemory)
    {
        SnapFilter f (48000.0);
        f.standard (BiquadType::LowPass, 500.0, 0.7071, 0.0, 2.0);
        for (const auto x : noise (64, 3))
            f.slot().processSample (x);

        // The sections now have other roles, so values stored by the old ones would mean nothing
        // to the new ones and could click.
        f.standard (BiquadType::LowPass, 500.0, 0.7071, 0.0, 2.5);     // whole -> fractional
        EXPECT_EQ (f.slot().sections[0].y1, 0.0);

        for (const auto x : noise (64, 4))
            f.slot().processSample (x);

        const auto memory = f.slot().sections[0].y1;
        ASSERT_NE (memory, 0.0);
        // From 2.5 to 2.6 only the coefficients change. Clearing the memory here would cause a
        // break in the sound on every small step of the order.
        f.standard (BiquadType::LowPass, 500.0, 0.7071, 0.0, 2.6);     // still fractional
        EXPECT_EQ (f.slot().sections[0].y1, memory);

        // The order stays the same, so the type alone has to be enough to clear the memory.
        f.standard (BiquadType::HighPass, 500.0, 0.7071, 0.0, 2.6);    // a new type
        EXPECT_EQ (f.slot().sections[0].y1, 0.0);
    }

    TEST (SidechainEqSlotDesign, PeakOrders)
    {
        for (const double fs : { 44100.0, 96000.0 })
        {
            SnapFilter f (fs);

            for (const double order : { 1.0, 2.0, 3.0, 4.0, 5.5, 8.0, 15.0, 16.0 })
            {
                // At 0 dB a peak must be flat at any order, also where several sections are
                // cascaded: their errors may not add up to anything audible or measurable.
                f.standard (BiquadType::Peak, 1000.0, 1.0, 0.0, order);
                for (const double probe : { 20.0, 500.0, 1000.0, 9000.0 })
                    EXPECT_NEAR (f.magnitudeDb (probe), 0.0, 1e-9) << "0 dB, order " << order;
            }

            for (const double order : { 2.0, 4.0, 6.0 })
            {
                for (const double gain : { 9.0, -14.0 })
                {
                    f.standard (BiquadType::Peak, 1000.0, 1.5, gain, order);
                    // However many sections share the work, their gains at the centre must add up
                    // to the full gain, for a boost as for a cut.
                    EXPECT_NEAR (f.magnitudeDb (1000.0), gain, 1e-6) << "order " << order;
                    // A frequency close to zero and half the sample rate are the two ends of the
                    // response, where a peak has to return to 0 dB.
                    EXPECT_NEAR (f.magnitudeDb (1.0e-3), 0.0, 1e-4) << "order " << order;
                    EXPECT_NEAR (f.magnitudeDb (0.5 * fs), 0.0, 1e-4) << "order " << order;
                }
            }

            // Section counts: E = 1 one peak of Q / 2, E = 3 three sections, E = 15 fifteen.
            const std::pair<double, int> counts[] = { { 1.0, 1 }, { 2.0, 1 }, { 3.0, 3 }, { 4.0, 2 }, { 15.0, 15 }, { 16.0, 8 } };
            for (const auto& [order, sections] : counts)
            {
                // In this table an odd order takes as many sections as its number and an even
                // order half as many. Going from 3 to 4 thus drops from three sections to two.
                f.standard (BiquadType::Peak, 1000.0, 1.0, 6.0, order);
                EXPECT_EQ (f.slot().sectionCount, sections) << "order " << order;
            }

            f.standard (BiquadType::Peak, 1000.0, 1.0, 6.0, 1.0);
            RampedBiquadSection halfQ;
            // Order 1 with Q 1 is a single ordinary peak with Q 0.5, so it is wider than order 2
            // with the same settings.
            halfQ.design (fs, BiquadType::Peak, 1000.0, 0.5, 6.0, false, false, 0);
            for (int i = 0; i < 5; ++i)
                EXPECT_DOUBLE_EQ (f.slot().sections[0].target[i], halfQ.target[i]);

            // Higher orders make the skirts steeper: at an octave away less of the gain remains.
            f.standard (BiquadType::Peak, 1000.0, 1.0, 12.0, 2.0);
            const auto wide = f.magnitudeDb (2000.0);
            f.standard (BiquadType::Peak, 1000.0, 1.0, 12.0, 8.0);
            // Q and gain are the same in both, so the drop of more than 1 dB comes from the order
            // alone.
            EXPECT_LT (f.magnitudeDb (2000.0), wide - 1.0);
        }
    }

    TEST (SidechainEqSlotDesign, ShelfGainsAddUp)
    {
        SnapFilter f (48000.0);

        // Order 3, 12 dB: one second-order section with 8 dB, one first-order with 4 dB.
        f.standard (BiquadType::LowShelf, 300.0, 5.0, 12.0, 3.0);
        // The gain is shared out by order: 12 * 2/3 = 8 dB for the second-order section and 12 *
        // 1/3 = 4 dB for the first-order one.
        ASSERT_EQ (f.slot().sectionCount, 2);
        RampedBiquadSection second, first;
        // The request had Q 5 and both references use Q 3, yet the targets must agree: with
        // shelfUsesQ left false the Q has no influence on these shelves.
        second.design (48000.0, BiquadType::LowShelf, 300.0, 3.0, 8.0, false, false, 0);
        first.design (48000.0, BiquadType::LowShelf, 300.0, 3.0, 4.0, false, true, 0);
        for (int i = 0; i < 5; ++i)
        {
            EXPECT_DOUBLE_EQ (f.slot().sections[0].target[i], second.target[i]);
            EXPECT_DOUBLE_EQ (f.slot().sections[1].target[i], first.target[i]);
        }

        for (const double order : { 1.0, 1.5, 2.0, 2.75, 3.0, 5.2, 9.0 })
        {
            f.standard (BiquadType::LowShelf, 300.0, 0.7071, 12.0, order, true);
            // Far inside the shelf the full gain must remain, whatever the split, and fractional
            // orders are included. On the other side nothing may be left.
            EXPECT_NEAR (f.magnitudeDb (1.0), 12.0, 0.01) << "order " << order;
            EXPECT_NEAR (f.magnitudeDb (23000.0), 0.0, 0.05) << "order " << order;

            f.standard (BiquadType::HighShelf, 3000.0, 0.7071, -9.0, order, true);
            // Close to half the sample rate, which is 24 kHz here, hence the wider tolerance.
            EXPECT_NEAR (f.magnitudeDb (23900.0), -9.0, 0.3) << "order " << order;
            EXPECT_NEAR (f.magnitudeDb (1.0), 0.0, 0.01) << "order " << order;
        }
    }

    TEST (SidechainEqSlotDesign, HarmonicPeakRow)
    {
        SnapFilter f (48000.0);

        // Spread 0.5: G, G/2, G/4 ... dB at the harmonics (far below the top fade).
        f.harmonic (200.0, 4.0, 12.0, 4, 0.5, sidechainEqParityBoth);
        ASSERT_EQ (f.slot().sectionCount, 4);
        // This expects 12, 6, 3 and 1.5 dB at 200, 400, 600 and 800 Hz. The tolerance leaves room
        // for the skirts of the neighbouring peaks, which add a little at each centre.
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR (f.magnitudeDb (200.0 * (j + 1)), 12.0 * std::pow (0.5, j), 0.15) << "peak " << j;

        // "Odd": the second peak sits at three times the fundamental with Q 3 max (Q, 1).
        f.harmonic (200.0, 0.5, 12.0, 2, 1.0, sidechainEqParityOdd);
        ASSERT_EQ (f.slot().sectionCount, 2);
        const auto w0 = 2.0 * pi * 600.0 / 48000.0;
        // In the usual peak formula alpha is sin(w0) / (2 Q), so the divisor of 18 belongs to a Q
        // of 9 for this peak at 600 Hz.
        const auto alpha = std::sin (w0) / (6.0 * 3.0);
        const auto A = std::pow (10.0, 12.0 / 40.0);
        // b0 of a peak section after division by a0, which is how the targets are stored. A is
        // about 1.995 for 12 dB.
        EXPECT_NEAR (f.slot().sections[1].target[0], (1.0 + alpha * A) / (1.0 + alpha / A), 1e-12);
        EXPECT_NEAR (toDb (f.slot().sections[1].targetMagnitude (std::cos (w0), std::sin (w0))), 12.0, 1e-9);

        // Peaks fade out below the top edge (20 kHz at 48 kHz): 19 kHz is inside the last tenth.
        f.harmonic (1900.0, 4.0, 12.0, 20, 1.0, sidechainEqParityBoth);
        // Twenty peaks are asked for, but the tenth is at 19 kHz and the eleventh would be at 20.9
        // kHz, above the edge.
        EXPECT_EQ (f.slot().sectionCount, 10);
        // The last tenth runs from 18 to 20 kHz, so 19 kHz is halfway through the fade.
        EXPECT_NEAR (f.magnitudeDb (19000.0), 6.0, 0.3);   // weight 0.5 -> half the gain
    }

    TEST (SidechainEqSlotDesign, FrequencyLimits)
    {
        for (const double fs : { 44100.0, 192000.0 })
        {
            SnapFilter high (fs), limited (fs);
            // Above 0.49 times the rate the frequency is held there: at 44.1 kHz the requested
            // 26460 Hz becomes 21609 Hz. Both filters then design from the same number, so the
            // targets are equal bit for bit.
            high.standard (BiquadType::Peak, 0.6 * fs, 1.0, 6.0, 2.0);
            limited.standard (BiquadType::Peak, 0.49 * fs, 1.0, 6.0, 2.0);
            for (int i = 0; i < 5; ++i)
                EXPECT_EQ (high.slot().sections[0].target[i], limited.slot().sections[0].target[i]);

            SnapFilter low (fs), ten (fs);
            // The lower limit is a fixed 10 Hz and does not depend on the sample rate.
            low.standard (BiquadType::HighPass, 2.0, 1.0, 0.0, 2.0);
            ten.standard (BiquadType::HighPass, 10.0, 1.0, 0.0, 2.0);
            for (int i = 0; i < 5; ++i)
                EXPECT_EQ (low.slot().sections[0].target[i], ten.slot().sections[0].target[i]);
        }
    }

    TEST (SidechainEqSlotDesign, InvalidCoefficientsBecomePassThrough)
    {
        SnapFilter f (48000.0);
        // A NaN in Q spreads to the coefficients. The section stays in place but is turned into a
        // plain wire with b0 = 1, so the signal goes on unchanged.
        f.standard (BiquadType::Peak, 1000.0, std::numeric_limits<double>::quiet_NaN(), 6.0, 2.0);
        ASSERT_EQ (f.slot().sectionCount, 1);
        EXPECT_EQ (f.slot().sections[0].target[0], 1.0);
        EXPECT_EQ (f.slot().processSample (0.25), 0.25);

        f.standard (BiquadType::AllPass, 1000.0, 1.0, 6.0, 2.0);   // a code the designer does not know
        EXPECT_EQ (f.slot().processSample (-0.5), -0.5);
    }

    //==============================================================================
    /** Measured response = the design's own magnitude, for every type at a few orders, both
        ends of the range and 44.1 to 192 kHz. */
    struct ResponseCase
    {
        int type;
        double order;
        double frequency;
        double sampleRate;
    };

    // Empty on purpose in the sense of GoogleTest: the base class carries the case, and the test
    // reads it with GetParam.
    class SidechainEqMeasuredResponse : public testing::TestWithParam<ResponseCase> {};

    // GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
    // ResponseCase. Without it a failure would show raw bytes.
    void PrintTo (const ResponseCase& c, std::ostream* os)
    {
        *os << typeName (c.type) << " {order " << c.order << ", " << c.frequency << " Hz, at " << c.sampleRate << " Hz}";
    }

    TEST_P (SidechainEqMeasuredResponse, MatchesTheDesignMagnitude)
    {
        const auto c = GetParam();
        SnapFilter f (c.sampleRate);

        // For a Harmonic Peak row the order field holds the number of peaks. Pass types get a gain
        // of 0.
        if (c.type == harmonicType)
            f.harmonic (c.frequency, 1.5, 9.0, (int) c.order, 0.8, sidechainEqParityBoth);
        else
            f.standard (c.type, c.frequency, 1.2, c.type == BiquadType::LowPass || c.type == BiquadType::HighPass ? 0.0 : 9.0, c.order, true);

        const auto top = 0.45 * c.sampleRate;
        // Two fixed probes near the ends, then ratios around the design frequency. For a 40 Hz
        // design the quarter would be 10 Hz and is left out; for 17640 Hz at 44.1 kHz, twice and
        // four times lie above the top of 19845 Hz.
        std::vector<double> probes { 20.0, top };
        for (const double m : { 0.25, 0.5, 1.0, 2.0, 4.0 })
            if (c.frequency * m >= 15.0 && c.frequency * m <= top)
                probes.push_back (c.frequency * m);

        for (const auto probe : probes)
        {
            const auto expected = f.magnitudeDb (probe);

            // So far down, the remains of the settling would weigh too much against a tolerance of
            // 0.1 dB.
            if (expected < -60.0)
                continue;

            EXPECT_NEAR (f.measuredDb (probe), expected, 0.1) << probe << " Hz";
        }
    }

    std::vector<ResponseCase> responseCases()
    {
        // Each sample rate gives 5 * 4 * 2 = 40 standard cases, two extreme pass orders and two
        // harmonic rows: 132 in all. The upper frequency follows the rate only up to 48 kHz, so it
        // is 19200 Hz for both higher rates.
        std::vector<ResponseCase> cases;
        const int types[] = { BiquadType::LowPass, BiquadType::HighPass, BiquadType::Peak,
                              BiquadType::LowShelf, BiquadType::HighShelf };

        for (const double fs : { 44100.0, 96000.0, 192000.0 })
        {
            for (const auto type : types)
                for (const double order : { 1.0, 2.5, 4.0, 7.35 })
                    for (const double frequency : { 40.0, 0.4 * std::min (fs, 48000.0) })
                        cases.push_back ({ type, order, frequency, fs });

            cases.push_back ({ BiquadType::LowPass, 0.5, 60.0, fs });
            cases.push_back ({ BiquadType::HighPass, 16.0, 15000.0, fs });

            for (const double frequency : { 60.0, 3000.0 })
                cases.push_back ({ harmonicType, 12.0, frequency, fs });
        }

        return cases;
    }

    INSTANTIATE_TEST_SUITE_P (Designs, SidechainEqMeasuredResponse, testing::ValuesIn (responseCases()),
                              [] (const testing::TestParamInfo<ResponseCase>& param)
                              {
                                  const auto& c = param.param;
                                  // Test names must be unique and may not contain a dot, so the
                                  // order is written in hundredths: 7.35 gives
                                  // LowPass_order735_40Hz_44100. Rounding keeps a product just
                                  // below 735 from becoming 734.
                                  auto name = typeName (c.type) + "_order" + std::to_string ((int) std::round (c.order * 100.0))
                                            + "_" + std::to_string ((int) c.frequency) + "Hz_"
                                            + std::to_string ((int) (c.sampleRate / 100.0)) + "00";
                                  return name;
                              });

    //==============================================================================
    /** Every legal parameter value gives a stable design: each section's target poles lie
        inside the unit circle, and noise through the slot stays finite without tripping
        the runaway guard. */
    TEST (SidechainEqSlotDesign, EveryLegalDesignIsStable)
    {
        const int types[] = { BiquadType::LowPass, BiquadType::HighPass, BiquadType::Peak,
                              BiquadType::LowShelf, BiquadType::HighShelf, harmonicType };
        const auto burst = noise (128, 9);
        int designsChecked = 0;

        for (const double fs : { 8000.0, 44100.0, 192000.0 })
        {
            SnapFilter f (fs);

            for (const auto type : types)
            {
                // For harmonic rows these are peak counts up to the maximum of 64. The others
                // include both limits of the order and values one 1/60 step below a whole number,
                // such as 2.9833.
                const std::vector<double> orders = type == harmonicType
                    ? std::vector<double> { 1.0, 7.0, 64.0 }
                    : std::vector<double> { 1.0 / 6.0, 0.55, 1.0, 1.5, 2.0, 2.9833, 4.5, 8.0, 11.3, 15.0, 15.9833, 16.0 };

                for (const auto order : orders)
                    for (const double frequency : { 10.0, 20.0, 150.0, 2500.0, 15000.0, 20000.0 })
                        for (const double q : { 0.1, 0.7071, 4.0, 18.0 })
                            for (const double gain : { -24.0, 0.5, 24.0 })
                            {
                                if (type == harmonicType)
                                    f.harmonic (frequency, q, gain, (int) order, 1.0, sidechainEqParityBoth);
                                else
                                    f.standard (type, frequency, q, gain, order, q > 1.0);

                                const auto& slot = f.slot();
                                ++designsChecked;

                                for (int i = 0; i < slot.sectionCount; ++i)
                                {
                                    // For z^2 + a1 z + a2 both poles lie inside the unit circle
                                    // exactly when these two conditions hold. With a1 = -1.9, a2 =
                                    // 0.95 passes since 1.9 < 1.95, while a2 = 0.89 fails. For a
                                    // first-order section, where a2 is 0, this becomes |a1| < 1.
                                    const auto a1 = slot.sections[i].target[3], a2 = slot.sections[i].target[4];
                                    ASSERT_TRUE (std::abs (a2) < 1.0 && std::abs (a1) < 1.0 + a2)
                                        << typeName (type) << " order " << order << " f " << frequency << " q " << q
                                        << " gain " << gain << " at " << fs << " Hz, section " << i;
                                }

                                // Each design starts from silence, so what the previous one left
                                // in the memory cannot raise the peak.
                                f.slot().reset();
                                auto peak = 0.0;
                                for (const auto x : burst)
                                    peak = std::max (peak, std::abs (f.slot().processSample (0.05 * x)));

                                // Half of the level of 32 at which a section counts as running
                                // away.
                                ASSERT_LT (peak, 16.0) << typeName (type) << " order " << order << " f " << frequency;
                            }
            }
        }

        // The loops make 13608 designs, 4536 per sample rate. The bound catches a later edit that
        // empties one of the lists and would let the test pass with little checked.
        EXPECT_GT (designsChecked, 2500);
    }
}
