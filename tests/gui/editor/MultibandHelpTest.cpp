/*
 * Checks which help topic a point in the multiband view gets. The lookup gives nothing outside the
 * plot or during a drag; otherwise the sub-area with the highest priority among those hit decides.
 * A fake view reports the hits, so a case can claim several at once without laying out a real
 * view.
 */
#include "gui/editor/MultibandHelp.h"

#include <gtest/gtest.h>

namespace
{
    /** The hit tests of the multiband view, answered from fields. */
    struct FakeView
    {
        // For the indices -1 means no hit, while 0 is a real one. The defaults leave only band 0
        // under the point, which gives the plain band topic.
        bool interacting = false, detectorRange = false, addButton = false;
        int removeButton = -1, powerButton = -1, soloButton = -1, edgeValue = -1, edgeGrip = -1, linkedEdge = -1, band = 0;

        bool isInteracting() const { return interacting; }
        // Spans x 10 to 110 and y 10 to 60. The hit tests below ignore their point, so the
        // position matters only through this rectangle.
        juce::Rectangle<float> getPlotBounds() const { return { 10.0f, 10.0f, 100.0f, 50.0f }; }
        bool isOverDetectorRange (juce::Point<float>) const { return detectorRange; }
        bool addButtonAt (juce::Point<float>) const { return addButton; }
        int removeButtonAt (juce::Point<float>) const { return removeButton; }
        int powerButtonAt (juce::Point<float>) const { return powerButton; }
        int soloButtonAt (juce::Point<float>) const { return soloButton; }
        int edgeValueAt (juce::Point<float>) const { return edgeValue; }
        int edgeGripAt (juce::Point<float>) const { return edgeGrip; }
        int linkedEdgeOf (int) const { return linkedEdge; }
        int bandAtX (float) const { return band; }
    };

    struct AreaCase
    {
        const char* name;
        void (*set) (FakeView&);
        const char* title;
    };

    std::ostream& operator<< (std::ostream& os, const AreaCase& c) { return os << c.name; }

    struct MultibandHelpAreas : ::testing::TestWithParam<AreaCase> {};
}

// Each case sets its own hit and every hit of lower priority, so the order is checked too.
TEST_P (MultibandHelpAreas, TheFirstMatchingSubAreaGivesTheTopic)
{
    FakeView view;
    GetParam().set (view);

    const auto* topic = findMultibandHelpTopic (view, { 50.0f, 30.0f });
    ASSERT_NE (topic, nullptr);
    EXPECT_STREQ (topic->title, GetParam().title);
}

// Neighbouring cases overlap, which chains them into one order. Band -1 alone gives the gap topic,
// so the grip cases also show that a grip wins over a gap; linkedEdge 2 then turns the same grip 1
// from a boundary into a linked crossover.
INSTANTIATE_TEST_SUITE_P (
    Priority, MultibandHelpAreas,
    ::testing::Values (
        AreaCase { "detectorRange", [] (FakeView& v) { v.detectorRange = v.addButton = true; v.removeButton = 0; }, "Band Detector Range" },
        AreaCase { "addButton", [] (FakeView& v) { v.addButton = true; v.removeButton = v.powerButton = 1; }, "Add Band" },
        AreaCase { "removeButton", [] (FakeView& v) { v.removeButton = 0; v.powerButton = v.soloButton = 0; }, "Remove Band" },
        AreaCase { "powerButton", [] (FakeView& v) { v.powerButton = 2; v.soloButton = v.edgeValue = 2; }, "Band Power" },
        AreaCase { "soloButton", [] (FakeView& v) { v.soloButton = 0; v.edgeValue = v.edgeGrip = 0; }, "Solo Band" },
        AreaCase { "edgeValue", [] (FakeView& v) { v.edgeValue = 1; v.edgeGrip = 1; }, "Crossover Frequency" },
        AreaCase { "unlinkedGrip", [] (FakeView& v) { v.edgeGrip = 1; v.band = -1; }, "Band Boundary" },
        AreaCase { "linkedGrip", [] (FakeView& v) { v.edgeGrip = 1; v.linkedEdge = 2; v.band = -1; }, "Linked Crossover" },
        AreaCase { "gap", [] (FakeView& v) { v.band = -1; }, "Unprocessed Frequency Range" },
        AreaCase { "band", [] (FakeView&) {}, "Frequency Band" }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (MultibandHelp, NothingOutsideThePlotOrWhileTheViewDrags)
{
    FakeView view;
    // x 5 lies left of the plot and y 65 below its bottom edge at 60. Band 0 still counts as hit,
    // so only the bounds can give null here.
    EXPECT_EQ (findMultibandHelpTopic (view, { 5.0f, 30.0f }), nullptr);
    EXPECT_EQ (findMultibandHelpTopic (view, { 50.0f, 65.0f }), nullptr);

    // The idle view gives the band topic at this same point, so the null comes from the drag
    // alone.
    view.interacting = true;
    EXPECT_EQ (findMultibandHelpTopic (view, { 50.0f, 30.0f }), nullptr);
}
