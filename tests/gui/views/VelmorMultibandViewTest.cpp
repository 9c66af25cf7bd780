#include "MultibandViewFixture.h"

#include <thread>

namespace
{
    using ViewState = MultibandViewFixture;

    // The plot sits where the analyzer's plot sits (0.08 .. 0.92 of its height, less the
    // analyzer's frequency labels), inset 3.1 % of the view's width on each side.
    TEST_F (ViewState, PlotIsAlignedWithTheAnalyzersPlotAtEveryWidth)
    {
        for (const auto W : { 940, 1880, 500 })
        {
            place (W);
            const auto A = analyzer.getBounds().toFloat();
            const auto plot = view->getPlotBounds();
            const auto x = (float) juce::roundToInt (0.031f * (float) W);

            EXPECT_FLOAT_EQ (plot.getX(), x) << W;
            EXPECT_FLOAT_EQ (plot.getWidth(), (float) W - 2.0f * x) << W;
            EXPECT_NEAR (plot.getY() + (float) view->getY(), A.getY() + 0.08f * A.getHeight(), 1.0e-3) << W;
            EXPECT_NEAR (plot.getHeight(), 0.84f * A.getHeight() - 0.0245f * A.getWidth(), 1.0e-3) << W;
        }

        place (940);
        EXPECT_EQ (view->getPlotBounds().withHeight (0).toNearestInt(), juce::Rectangle<int> (29, 15, 882, 0));
    }

    TEST_F (ViewState, FrequencyAxisIsLogarithmicFrom20HzTo20kHzAndClamped)
    {
        const auto plot = view->getPlotBounds();

        EXPECT_FLOAT_EQ (view->frequencyToX (20.0f), plot.getX());
        EXPECT_NEAR (view->frequencyToX (200.0f), plot.getX() + plot.getWidth() / 3.0f, 1.0e-3);
        EXPECT_FLOAT_EQ (view->frequencyToX (20000.0f), plot.getRight());
        EXPECT_FLOAT_EQ (view->frequencyToX (5.0f), plot.getX());
        EXPECT_FLOAT_EQ (view->frequencyToX (96000.0f), plot.getRight());

        for (const auto hz : { 20.0f, 63.0f, 1000.0f, 2500.0f, 20000.0f })
            EXPECT_NEAR (view->xToFrequency (view->frequencyToX (hz)), hz, hz * 1.0e-4f);

        EXPECT_FLOAT_EQ (view->xToFrequency (plot.getX() - 50.0f), 20.0f);
        EXPECT_FLOAT_EQ (view->xToFrequency (plot.getRight() + 50.0f), 20000.0f);
    }

    struct ButtonCase
    {
        const char* name;
        int bands;
        int soloSlot;
    };

    void PrintTo (const ButtonCase& c, std::ostream* os) { *os << c.name; }

    class ViewButtons : public MultibandViewFixture, public ::testing::WithParamInterface<ButtonCase>
    {
    };

    // Power is the rightmost slot, then remove, then solo; a single band has no remove
    // button and its solo button takes the remove button's slot.
    TEST_P (ViewButtons, SlotsFromTheRightArePowerRemoveSolo)
    {
        const auto& c = GetParam();
        std::vector<float> edges;

        for (int b = 1; b < c.bands; ++b)
            edges.push_back (20.0f * std::pow (1000.0f, (float) b / (float) c.bands));

        setEdges (edges);
        ASSERT_EQ (view->getBandCount(), c.bands);

        for (int band = 0; band < c.bands; ++band)
        {
            const auto power = view->bandButtonBounds (band, 0);
            const auto solo = view->bandButtonBounds (band, c.soloSlot);
            ASSERT_FALSE (power.isEmpty());
            EXPECT_LT (solo.getRight(), power.getX());
            EXPECT_EQ (view->powerButtonAt (power.getCentre()), band);
            EXPECT_EQ (view->soloButtonAt (solo.getCentre()), band);
            EXPECT_EQ (view->soloButtonAt (power.getCentre()), -1);
            EXPECT_LE (power.getRight(), view->frequencyToX (view->getShownBandRanges()[(size_t) band].high));

            const auto remove = view->bandButtonBounds (band, 1);
            EXPECT_EQ (view->removeButtonAt (remove.getCentre()), c.bands > 1 ? band : -1);
            EXPECT_TRUE (view->bandButtonBounds (band, c.bands == 1 ? 2 : 3).isEmpty());
        }
    }

    INSTANTIATE_TEST_SUITE_P (Counts, ViewButtons,
                              ::testing::Values (ButtonCase { "OneBand", 1, 1 }, ButtonCase { "TwoBands", 2, 2 },
                                                 ButtonCase { "FiveBands", 5, 2 }),
                              [] (const ::testing::TestParamInfo<ButtonCase>& p) { return std::string (p.param.name); });

    // Two edges at exactly the same frequency are one crossover; any difference leaves
    // two separate edges, each with its own grip.
    TEST_F (ViewState, OnlyEdgesAtExactlyTheSameFrequencyAreLinked)
    {
        EXPECT_EQ (view->linkedEdgeOf (1), 2);
        EXPECT_EQ (view->linkedEdgeOf (2), 1);
        EXPECT_EQ (view->linkedEdgeOf (0), -1) << "the lowest edge has no partner";
        EXPECT_EQ (view->linkedEdgeOf (5), -1) << "nor has the highest";

        const auto linkedGrip = view->linkedGripBounds (1);
        EXPECT_EQ (linkedGrip, view->edgeGripBounds (1).getUnion (view->edgeGripBounds (2)));
        EXPECT_NE (view->linkedEdgeOf (view->edgeGripAt (linkedGrip.getCentre())), -1);

        setRanges ({ { 20.0f, 200.0f }, { 200.01f, 2000.0f }, { 2000.0f, 20000.0f } });
        EXPECT_EQ (view->linkedEdgeOf (1), -1);
        EXPECT_EQ (view->neighbourEdgeOf (1), 2);
        EXPECT_EQ (view->linkedGripBounds (1), view->edgeGripBounds (1));
        EXPECT_EQ (view->linkedEdgeOf (3), 4);
    }

    // Between two grips the nearer one is taken; beside a linked crossover's line the
    // pointer's side decides: the upper band's low edge to the right, the lower band's
    // high edge to the left.
    TEST_F (ViewState, GripUnderThePointerIsTheNearestAndTheLineFallsToThePointersSide)
    {
        const auto lowGrip = view->edgeGripBounds (2);
        const auto highGrip = view->edgeGripBounds (1);
        EXPECT_EQ (view->edgeGripAt (lowGrip.getCentre()), 2);
        EXPECT_EQ (view->edgeGripAt (highGrip.getCentre()), 1);

        const auto x = view->frequencyToX (200.0f);
        const auto above = view->getPlotBounds().getY() + 10.0f;
        EXPECT_EQ (view->edgeGripAt ({ x + 2.0f, above }), 2);
        EXPECT_EQ (view->edgeGripAt ({ x - 2.0f, above }), 1);
        EXPECT_EQ (view->edgeGripAt ({ x + 40.0f, above }), -1);
        EXPECT_EQ (view->edgeGripAt ({ x, view->getPlotBounds().getBottom() + 3.0f }), -1) << "outside the plot";
    }

    // A value label lies beside its edge within the plot: right of a low edge, left of a
    // high edge, and on the roomier side of a crossover; it never covers another edge.
    TEST_F (ViewState, ValueLabelsSitBesideTheirEdgeInsideThePlot)
    {
        setRanges ({ { 60.0f, 200.0f }, { 200.0f, 900.0f }, { 1500.0f, 8000.0f } });
        const auto plot = view->getPlotBounds();

        for (int edge = 0; edge < 6; ++edge)
        {
            const auto label = view->edgeLabelBounds (edge, 66.0f, 17.0f);
            const auto x = view->frequencyToX (view->edgeValue (edge));
            EXPECT_TRUE (plot.contains (label)) << edge;
            EXPECT_FALSE (label.getX() < x && x < label.getRight()) << edge;

            for (int other = 0; other < 6; ++other)
            {
                const auto ox = view->frequencyToX (view->edgeValue (other));
                EXPECT_FALSE (label.getX() < ox && ox < label.getRight()) << edge << " covers " << other;
            }
        }

        EXPECT_GT (view->edgeLabelBounds (0, 66.0f, 17.0f).getX(), view->frequencyToX (60.0f)) << "low edge: right";
        EXPECT_LT (view->edgeLabelBounds (5, 66.0f, 17.0f).getRight(), view->frequencyToX (8000.0f)) << "high edge: left";
        EXPECT_EQ (view->edgeValueAt (view->edgeLabelBounds (1, 66.0f, 17.0f).getCentre()), 1)
            << "a crossover's label belongs to the lower band's high edge";
    }

    struct AddCase
    {
        const char* name;
        std::vector<BandRange> ranges;
        float hz;
        bool allowed;
    };

    void PrintTo (const AddCase& c, std::ostream* os) { *os << c.name; }

    class ViewAddZone : public MultibandViewFixture, public ::testing::WithParamInterface<AddCase>
    {
    };

    // A band can be split where both halves keep the 1.18 ratio; a gap takes a band when
    // it spans 1.18; five bands take none.
    TEST_P (ViewAddZone, CanAddOnlyWhereTheNewBandFits)
    {
        const auto& c = GetParam();
        setRanges (c.ranges);
        EXPECT_EQ (view->canAddBandAt (view->frequencyToX (c.hz)), c.allowed);
        EXPECT_EQ (view->addButtonAt (addZone (c.hz)), c.allowed);
    }

    INSTANTIATE_TEST_SUITE_P (Cases, ViewAddZone, ::testing::Values (
        AddCase { "InsideAWideBand", { { 20.0f, 200.0f }, { 200.0f, 2000.0f } }, 632.0f, true },
        AddCase { "TooNearABandsLowEdge", { { 20.0f, 200.0f }, { 200.0f, 2000.0f } }, 230.0f, false },
        AddCase { "TooNearABandsHighEdge", { { 20.0f, 200.0f }, { 200.0f, 2000.0f } }, 1750.0f, false },
        AddCase { "NarrowBandNowhere", { { 20.0f, 1000.0f }, { 1000.0f, 1380.0f }, { 1380.0f, 20000.0f } }, 1175.0f, false },
        AddCase { "WideGap", { { 20.0f, 200.0f }, { 2000.0f, 20000.0f } }, 632.0f, true },
        AddCase { "GapBelowTheRatio", { { 20.0f, 1000.0f }, { 1150.0f, 20000.0f } }, 1070.0f, false },
        AddCase { "GapAboveTheLastBand", { { 20.0f, 2000.0f } }, 8000.0f, true },
        AddCase { "FiveBands", { { 20.0f, 100.0f }, { 100.0f, 400.0f }, { 400.0f, 1600.0f }, { 1600.0f, 6400.0f }, { 6400.0f, 20000.0f } },
                  800.0f, false }),
        [] (const ::testing::TestParamInfo<AddCase>& p) { return std::string (p.param.name); });

    // The detector strip along the plot's bottom is a hit area only in modes 0 (within
    // the hover zone over the selected band) and 1 (anywhere along it); never in mode 2.
    TEST_F (ViewState, DetectorStripIsAHitAreaByValueDisplayMode)
    {
        const auto plot = view->getPlotBounds();
        const auto u = juce::jmin (940.0f / 900.0f, plot.getHeight() / 135.0f);
        const auto stripY = plot.getBottom() - 30.0f * u;
        const juce::Point<float> overBand { view->frequencyToX (60.0f), stripY };
        const juce::Point<float> elsewhere { view->frequencyToX (6000.0f), stripY };

        view->setMode (0);
        EXPECT_TRUE (view->isOverDetectorRange (overBand));
        EXPECT_FALSE (view->isOverDetectorRange (elsewhere));

        view->setMode (1);
        EXPECT_TRUE (view->isOverDetectorRange (overBand));
        EXPECT_TRUE (view->isOverDetectorRange (elsewhere));

        view->setMode (2);
        EXPECT_FALSE (view->isOverDetectorRange (overBand));
        EXPECT_FALSE (view->isOverDetectorRange (elsewhere));
    }

    // The per-frame copy: a smaller band count moves the selection to the last band and
    // reports it; nothing is copied while a band-layout edit is open.
    TEST_F (ViewState, UpdateFollowsTheProcessorAndRepairsTheSelection)
    {
        std::vector<int> reported;
        view->onBandSelected = [&] (int band) { reported.push_back (band); };
        view->setSelectedBands (0b110, 2);
        EXPECT_EQ (view->getSelectedBand(), 2);

        setEdges ({ 200.0f });
        EXPECT_EQ (view->getBandCount(), 2);
        EXPECT_EQ (view->getSelectedBand(), 1);
        EXPECT_EQ (view->getSelectionMask(), 0b10u);
        EXPECT_EQ (reported, std::vector<int> { 1 });

        {
            BandLayoutEditScope scope (processor);
            ASSERT_TRUE (scope.isOpen());
            setPlainValue (processor, "mbCount", 4.0f);
            view->update();
            EXPECT_EQ (view->getBandCount(), 2) << "not copied while the edit is open";
        }

        view->update();
        EXPECT_EQ (view->getBandCount(), 4);
    }

    // The selection the editor reports is limited to the active bands and never empty.
    TEST_F (ViewState, SelectedBandsAreLimitedToTheActiveBands)
    {
        view->setSelectedBands (0b11110, 4);
        EXPECT_EQ (view->getSelectedBand(), 2);
        EXPECT_EQ (view->getSelectionMask(), 0b110u);

        view->setSelectedBands (0b11000, 1);
        EXPECT_EQ (view->getSelectedBand(), 1);
        EXPECT_EQ (view->getSelectionMask(), 0b10u) << "an empty mask selects the band alone";

        view->setSelectedBands (0, -3);
        EXPECT_EQ (view->getSelectedBand(), 0);
    }

    // Nothing stays soloed while the view is not shown, and a drag the view was in ends
    // without writing when it is hidden or destroyed.
    TEST_F (ViewState, HidingOrDestroyingMidDragClearsSoloAndWritesNothing)
    {
        for (const auto destroy : { false, true })
        {
            SCOPED_TRACE (destroy ? "destroyed" : "hidden");
            view->setVisible (true);
            processor.setSoloBand (1);
            const auto grip = view->linkedGripBounds (1).getCentre();
            press (grip);
            dragTo (grip.translated (60.0f, 0.0f));
            ASSERT_TRUE (Access::pendingStaged (*view));
            ASSERT_NE (layout(), "20-200 200-2000 2000-20000") << "the drag is heard";

            if (destroy)
                view.reset();
            else
                view->setVisible (false);

            EXPECT_EQ (processor.soloBand.load(), -1);
            EXPECT_EQ (processor.pendingBandRanges.count.load(), 0);
            EXPECT_EQ (layout(), "20-200 200-2000 2000-20000");
            EXPECT_EQ (gestures(), "");
            EXPECT_FALSE (host.isGestureOpen());
        }
    }
}
