#include "EditorTestAccess.h"

#include "processor/NewProjectAudioProcessor.h"
#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    using Access = EditorTestAccess;
    using Editor = NewProjectAudioProcessorEditor;

    constexpr LocalTimeOfDay midnight { 0, 0, 0.0 };
    constexpr LocalTimeOfDay noon { 12, 0, 0.0 };

    struct DriftCase
    {
        LocalTimeOfDay time;
        float offset;
    };

    std::ostream& operator<< (std::ostream& os, const DriftCase& c)
    {
        return os << c.time.hour << ":" << c.time.minute << ":" << c.time.second;
    }

    struct TimeOfDayDrift : ::testing::TestWithParam<DriftCase> {};

    /** An editor created while the editors' wall clock reads time, at 940 wide, open. */
    struct EditorAt
    {
        NewProjectAudioProcessor processor;
        std::unique_ptr<Editor> editor;

        explicit EditorAt (LocalTimeOfDay time)
        {
            processor.editorWidth = 940;
            processor.sidechainPanelOpen = true;
            const GuiTest::ScopedTimeOfDaySource source ([time] { return time; });
            editor = std::make_unique<Editor> (processor);
        }

        float offset() const { return Access::timeOfDayOffset (*editor); }
        juce::Image render() { return GuiTest::renderComponent (*editor, 1.0f); }
    };
}

// Brightest at noon, darkest at midnight, halfway at six, and smooth across midnight.
TEST_P (TimeOfDayDrift, FollowsTheCosineOfTheHour)
{
    EXPECT_NEAR (Editor::timeOfDayBrightness (GetParam().time), GetParam().offset, 1.0e-6f);
}

INSTANTIATE_TEST_SUITE_P (Hours, TimeOfDayDrift,
                          ::testing::Values (DriftCase { midnight, 0.03f }, DriftCase { noon, 0.07f },
                                             DriftCase { { 6, 0, 0.0 }, 0.05f }, DriftCase { { 18, 0, 0.0 }, 0.05f },
                                             DriftCase { { 9, 0, 0.0 }, 0.05f + 0.01f * std::sqrt (2.0f) },
                                             DriftCase { { 23, 59, 59.999 }, 0.03f }));

// The editor takes its drift from the wall clock when it is created, before its first
// paint: at noon the whole editor is lighter than at midnight.
TEST (EditorTimeOfDay, TheEditorIsCreatedWithTheDriftOfItsWallClock)
{
    EditorAt night (midnight), day (noon);
    EXPECT_NEAR (night.offset(), 0.03f, 1.0e-6f);
    EXPECT_NEAR (day.offset(), 0.07f, 1.0e-6f);

    const auto dark = night.render(), light = day.render();

    for (const auto& p : { juce::Point<int> (5, 5), juce::Point<int> (470, 300), juce::Point<int> (600, 600) })
    {
        const auto a = dark.getPixelAt (p.x, p.y), b = light.getPixelAt (p.x, p.y);
        EXPECT_GE (b.getRed() - a.getRed(), 2) << p.toString();
        EXPECT_GE (b.getGreen() - a.getGreen(), 2) << p.toString();
        EXPECT_GE (b.getBlue() - a.getBlue(), 2) << p.toString();
    }
}

// A replaced wall clock counts at once, and the frame loop reads it twice a minute: an
// editor created at midnight whose clock then reaches noon draws what one created at
// noon draws.
TEST (EditorTimeOfDay, TheFrameLoopFollowsTheWallClock)
{
    EditorAt day (noon);
    Access::runFrame (*day.editor, 100.0, 100.0);
    const auto reference = day.render();

    EditorAt e (noon);
    auto time = midnight;
    Access::setWallClock (*e.editor, [&time] { return time; });
    EXPECT_NEAR (e.offset(), 0.03f, 1.0e-6f) << "set before the first paint";

    Access::runFrame (*e.editor, 100.0, 100.0);
    time = noon;
    Access::runFrame (*e.editor, 110.0, 110.0);
    EXPECT_NEAR (e.offset(), 0.03f, 1.0e-6f) << "not read on every frame";

    Access::runFrame (*e.editor, 130.0, 130.0);
    EXPECT_NEAR (e.offset(), 0.07f, 1.0e-6f);
    EXPECT_EQ (GuiTest::maxDifference (e.render(), reference), 0);
}
