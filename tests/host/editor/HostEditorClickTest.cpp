#include "HostEditorTestSupport.h"

#include "gui/editor/EditorLayout.h"

namespace
{
    using HostEditorClickTest = HostEditorTest;

    // A click through the X server reaches the plug-in's view as a user's click does: on
    // the fold heading of a folded editor it opens the lower panel, and the window grows.
    TEST_F (HostEditorClickTest, AClickOnTheFoldHeadingUnfoldsTheEditor)
    {
        const auto state = makeEditorState (940, EditorShape::folded);
        const auto fold = EditorLayout::compute (940, 406, 0.13f, 0.164f).sidechainFoldArea.getCentre();
        const auto at = std::to_string (fold.x) + "," + std::to_string (fold.y);

        const auto result = runEditor ({ "--state-in", writeState ("folded.state", state), "--click", at,
                                         "--editor-time", "800", "--screenshot", path ("unfolded.png") });

        EXPECT_EQ (findReportValue (result.out, "editor opened"), "940x406");
        EXPECT_EQ (findReportValue (result.out, "editor click"), at);
        EXPECT_EQ (findReportValue (result.out, "editor size"), "940x698");
        EXPECT_TRUE (result.err.empty()) << result.err;
    }
}
