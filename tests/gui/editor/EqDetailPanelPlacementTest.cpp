#include "gui/editor/EqDetailPanelPlacement.h"

#include <gtest/gtest.h>

namespace
{
    struct PlacementCase
    {
        const char* name;
        int width, height;
        juce::Rectangle<int> analyzer;
        juce::Point<float> anchor;      ///< analyzer coordinates
        bool harmonic;
        juce::Rectangle<int> expected;
    };

    void PrintTo (const PlacementCase& c, std::ostream* os) { *os << c.name; }

    class EqDetailPanelPlacementTest : public ::testing::TestWithParam<PlacementCase>
    {
    };

    // In a 950-wide editor the panel is 180 x 64 (94 for a Harmonic Peak), twice that at 1900;
    // it goes above the point (gap 24: 2 % of the analyzer's width plus the margin of 8),
    // below it when there is no room above, beside it when neither fits, and for a point
    // low in the plot above the plot's middle line, shrunk to fit there; a small editor
    // shrinks it uniformly.
    TEST_P (EqDetailPanelPlacementTest, PlacesThePanelBesideThePoint)
    {
        const auto& c = GetParam();
        EqDetailPanelPlacement placement;
        placement.editorWidth = c.width;
        placement.editorHeight = c.height;
        placement.analyzerBounds = c.analyzer;
        placement.anchor = c.anchor;
        placement.harmonicPeak = c.harmonic;
        EXPECT_EQ (placement.compute(), c.expected);
    }

    const juce::Rectangle<int> lowAnalyzer { 150, 400, 779, 316 };     // plot middle at y 548.5

    INSTANTIATE_TEST_SUITE_P (Places, EqDetailPanelPlacementTest, ::testing::Values (
        PlacementCase { "AboveThePoint", 950, 706, lowAnalyzer, { 400.0f, 40.0f }, false, { 460, 352, 180, 64 } },
        PlacementCase { "HarmonicPeakIsTaller", 950, 706, lowAnalyzer, { 400.0f, 40.0f }, true, { 460, 322, 180, 94 } },
        PlacementCase { "TwiceAsLargeAt1900", 1900, 1412, lowAnalyzer * 2, { 800.0f, 80.0f }, false, { 920, 705, 360, 128 } },
        PlacementCase { "BelowWithoutRoomAbove", 950, 706, { 150, 50, 779, 316 }, { 400.0f, 40.0f }, false, { 460, 114, 180, 64 } },
        PlacementCase { "LowPointStaysAboveThePlotMiddle", 950, 706, lowAnalyzer, { 400.0f, 250.0f }, false, { 460, 476, 180, 64 } },
        PlacementCase { "ShrunkAboveThePlotMiddle", 950, 200, { 150, 40, 779, 150 }, { 300.0f, 70.0f }, false, { 390, 54, 121, 43 } },
        PlacementCase { "BesideToTheRight", 950, 200, { 150, 40, 779, 300 }, { 300.0f, 70.0f }, false, { 474, 78, 180, 64 } },
        PlacementCase { "BesideToTheLeftNearTheRightEdge", 950, 200, { 150, 40, 779, 300 }, { 700.0f, 70.0f }, false, { 646, 78, 180, 64 } },
        PlacementCase { "SmallEditorShrinksThePanel", 950, 100, { 150, 40, 779, 50 }, { 300.0f, 10.0f }, false, { 474, 54, 107, 38 } }),
        [] (const ::testing::TestParamInfo<PlacementCase>& p) { return std::string (p.param.name); });
}
