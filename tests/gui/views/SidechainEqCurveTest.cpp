#include "AnalyzerFixture.h"

#include "dsp/dynamics/SidechainEqOrder.h"

#include <complex>

namespace
{
    /** |H| of one section's target coefficients at f, evaluated directly. */
    double sectionMagnitude (const RampedBiquadSection& s, double f, double rate)
    {
        const auto z = std::polar (1.0, -juce::MathConstants<double>::twoPi * f / rate);     // z^-1
        const auto numerator = s.target[0] + s.target[1] * z + s.target[2] * z * z;
        const auto denominator = 1.0 + s.target[3] * z + s.target[4] * z * z;
        return std::abs (denominator) > 1.0e-14 ? std::abs (numerator) / std::abs (denominator) : 1.0;
    }

    /** The magnitude of the design the processor's own filter of a band holds. */
    double processorBandMagnitude (const SidechainEqFilter& filter, double f)
    {
        const auto& slot = filter.newestSlot();
        auto m = 1.0;

        for (int k = 0; k < slot.sectionCount; ++k)
            m *= sectionMagnitude (slot.sections[k], f, slot.sampleRate);

        return std::min (m, 100.0);
    }

    struct BandSetting
    {
        int band;                  ///< 1..10
        int state, type;
        float frequency, gain, q, order;
        float spread = 75.0f;
        int parity = 0;
    };

    struct CurveCase
    {
        const char* name;
        std::vector<BandSetting> bands;     ///< on top of the defaults
        int quality = 1;
        int selectedBand = -1;
    };

    void PrintTo (const CurveCase& c, std::ostream* os) { *os << c.name; }

    /** The analyzer on a prepared processor whose sidechain EQ has designed its bands. */
    class ProcessorCurveFixture : public AnalyzerFixture
    {
    protected:
        void SetUp() override
        {
            processor.prepareToPlay (rate, 512);
        }

        void apply (const CurveCase& c)
        {
            for (const auto& b : c.bands)
            {
                const auto id = "scEq" + juce::String (b.band) + "_";
                setPlain (id + "en", (float) b.state);
                setPlain (id + "type", (float) b.type);
                setPlain (id + "freq", b.frequency);
                setPlain (id + "gain", b.gain);
                setPlain (id + "q", b.q);
                setPlain (id + "order", b.order);
                setPlain (id + "spread", b.spread);
                setPlain (id + "parity", (float) b.parity);
            }

            setPlain ("oversampling", (float) c.quality);

            // One block lets the processor design its sidechain EQ from the parameters.
            juce::AudioBuffer<float> block (2, 512);
            block.clear();
            juce::MidiBuffer midi;
            processor.processBlock (block, midi);

            if (c.selectedBand > 0)
                analyzer->selectBand (c.selectedBand, {});

            GuiTest::renderComponent (*analyzer, 1.0f);     // the curve is brought up to date in paint
        }

        /** The summed level (dB) of the processor's bands that are On at f. */
        double processorLevelDb (double f)
        {
            auto m = 1.0;

            for (int b = 1; b <= 10; ++b)
                if ((int) plain ("scEq" + juce::String (b) + "_en") == sidechainEqOn)
                    m *= processorBandMagnitude (processor.sidechainEqFilters[0][(size_t) b], f);

            return m > 0.0 ? std::max (20.0 * std::log10 (m), -100.0) : -100.0;
        }
    };

    class SidechainEqCurveTest : public ProcessorCurveFixture, public ::testing::WithParamInterface<CurveCase>
    {
    };

    /** The points of a path, each with whether it starts a sub-path. */
    std::vector<std::pair<juce::Point<float>, bool>> pointsOf (const juce::Path& path)
    {
        std::vector<std::pair<juce::Point<float>, bool>> points;
        juce::Path::Iterator i (path);

        while (i.next())
            if (i.elementType == juce::Path::Iterator::startNewSubPath || i.elementType == juce::Path::Iterator::lineTo)
                points.push_back ({ { i.x1, i.y1 }, i.elementType == juce::Path::Iterator::startNewSubPath });

        return points;
    }

    // The drawn curve is the processor's own sidechain EQ: at every grid point, the summed
    // level of the bands that are On, as the processor's band filters hold them, sits at
    // its height on the -24 .. +24 dB scale of the drawing area; a level outside that
    // range leaves a gap.
    TEST_P (SidechainEqCurveTest, DrawsTheMagnitudeOfTheProcessorsFiltersAtEveryGridPoint)
    {
        apply (GetParam());
        auto& curve = Access::curve (*analyzer);
        const auto d = analyzer->getDrawingArea();
        const auto& grid = curve.frequencyGrid;
        const auto points = pointsOf (curve.curvePath);
        const auto harmonic = grid.size() > (size_t) (int) analyzer->getPlotArea().getWidth();

        ASSERT_FALSE (grid.empty());
        size_t next = 0;
        auto gapBefore = true;
        auto drawn = 0, leftOut = 0;

        for (size_t i = 0; i < grid.size() && grid[i] < 0.5 * rate; ++i)
        {
            const auto u = processorLevelDb (grid[i]);

            if (std::abs (u) > 24.0)
            {
                gapBefore = true;
                ++leftOut;
                continue;
            }

            ASSERT_LT (next, points.size()) << "grid point " << i << " at " << grid[i] << " Hz is missing";
            const auto [p, starts] = points[next++];
            const auto x = harmonic ? analyzer->frequencyToUnclampedX ((float) grid[i]) : d.getX() + (float) i;
            const auto drawnDb = (d.getBottom() - p.y) * 48.0f / d.getHeight() - 24.0f;
            ASSERT_NEAR (p.x, x, 1.0e-3f) << "grid point " << i;
            ASSERT_NEAR (drawnDb, u, 2.0e-3) << "grid point " << i << " at " << grid[i] << " Hz";
            EXPECT_EQ (starts, gapBefore) << "grid point " << i;
            gapBefore = false;
            ++drawn;
        }

        EXPECT_EQ (next, points.size()) << "points beyond the grid";
        EXPECT_GT (drawn, 100);

        if (juce::String (GetParam().name).contains ("Beyond"))
        {
            EXPECT_GT (leftOut, 0);
        }
    }

    const CurveCase curveCases[] {
        { "Defaults", {} },
        { "AllBandsOffIsFlat", { { 1, 2, 0, 20.0f, 0.0f, 0.8f, 2.0f }, { 2, 2, 2, 1000.0f, 0.0f, 0.8f, 2.0f },
                                 { 3, 2, 3, 10000.0f, 0.0f, 0.8f, 2.0f } } },
        { "PeakBoost", { { 2, 0, 2, 1000.0f, 12.0f, 2.0f, 2.0f } } },
        { "SteepHighPassAndLowShelf", { { 1, 0, 0, 200.0f, 0.0f, 0.707f, 4.0f }, { 4, 0, 1, 100.0f, -6.0f, 0.707f, 2.0f } } },
        { "FractionalLowPassSlope", { { 3, 0, 4, 3000.0f, 0.0f, 0.9f, 2.5f } } },
        { "MutedBandIsLeftOut", { { 2, 1, 2, 1000.0f, 12.0f, 2.0f, 2.0f } } },
        { "BoostBeyondTheRange", { { 2, 0, 2, 1000.0f, 24.0f, 1.0f, 2.0f }, { 5, 0, 2, 1000.0f, 24.0f, 1.0f, 2.0f } } },
        { "HarmonicPeak", { { 4, 0, 5, 220.0f, 9.0f, 6.0f, 8.0f, 60.0f, 0 } } },
        { "HarmonicPeakOddAtEco", { { 4, 0, 5, 330.0f, -9.0f, 8.0f, 12.0f, 80.0f, 1 } }, 0 },
    };

    INSTANTIATE_TEST_SUITE_P (Bands, SidechainEqCurveTest, ::testing::ValuesIn (curveCases),
                              [] (const ::testing::TestParamInfo<CurveCase>& p) { return std::string (p.param.name); });

    //==============================================================================
    using SidechainEqCurveGridTest = ProcessorCurveFixture;

    // One point per pixel column without Harmonic Peak bands; 4n - 3 plus points around
    // every peak with one, and the quality's step decides how far its row reaches.
    TEST_F (SidechainEqCurveGridTest, EvaluatesOnePointPerColumnOrMoreAroundHarmonicPeaks)
    {
        apply ({ "Plain", {} });
        const auto n = (size_t) (int) analyzer->getPlotArea().getWidth();
        EXPECT_EQ (Access::curve (*analyzer).frequencyGrid.size(), n);

        apply ({ "Harmonic", { { 4, 0, 5, 220.0f, 9.0f, 6.0f, 32.0f, 50.0f, 0 } }, 3 });
        const auto ultra = Access::curve (*analyzer).frequencyGrid.size();
        EXPECT_GT (ultra, 4 * n - 3);

        apply ({ "HarmonicAtEco", { { 4, 0, 5, 220.0f, 9.0f, 6.0f, 32.0f, 50.0f, 0 } }, 0 });
        const auto eco = Access::curve (*analyzer).frequencyGrid.size();
        EXPECT_GT (eco, 4 * n - 3);
        EXPECT_LT (eco, ultra) << "a coarser step ends the row of peaks sooner";
    }

    // The selected band's own curve follows its response, limited to -4R .. +4R, and its area
    // stays inside the drawing area.
    TEST_F (SidechainEqCurveGridTest, DrawsTheSelectedBandsOwnCurveLimitedToFourTimesTheRange)
    {
        apply ({ "SteepHighPass", { { 1, 0, 0, 2000.0f, 0.0f, 0.707f, 8.0f } }, 1, 1 });
        auto& curve = Access::curve (*analyzer);
        const auto d = analyzer->getDrawingArea();
        const auto own = pointsOf (curve.selectedCurvePath);
        ASSERT_EQ (own.size(), curve.frequencyGrid.size());

        for (size_t i = 0; i < own.size(); i += 37)
        {
            const auto r = processorBandMagnitude (processor.sidechainEqFilters[0][1], curve.frequencyGrid[i]);
            const auto l = juce::jlimit (-96.0, 96.0, std::max (20.0 * std::log10 (r), -100.0));
            ASSERT_NEAR ((d.getBottom() - own[i].first.y) * 48.0f / d.getHeight() - 24.0f, l, 2.0e-3) << i;
        }

        EXPECT_FLOAT_EQ (own.front().first.y, d.getBottom() + 1.5f * d.getHeight()) << "-96 dB at 20 Hz";

        const auto area = curve.selectedFillPath.getBounds();
        EXPECT_GE (area.getY(), d.getY() - 1.0e-3f);
        EXPECT_LE (area.getBottom(), d.getBottom() + 1.0e-3f);
    }
}
