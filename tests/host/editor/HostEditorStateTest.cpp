/*
 * Runs the hosted editor on states built in this process and compares the sizes it reports with
 * the limits that an in-process editor reads from the same state. One test checks the opening
 * size; the other takes a host resize through a saved state file into a second run. Both run once
 * folded and once unfolded.
 */
#include "HostEditorTestSupport.h"

namespace
{
    class HostEditorStateTest : public HostEditorTest, public ::testing::WithParamInterface<EditorShape>
    {
    };

    // A saved project opens the editor at the size and in the shape it was saved with.
    TEST_P (HostEditorStateTest, OpensAtTheSizeOfTheRestoredState)
    {
        // The stored height is 533 when folded (533.088 rounded) and 917 when unfolded (916.862
        // rounded).
        const auto state = makeEditorState (1234, GetParam());
        const auto limits = EditorLimits::read (state);
        const auto result = runEditor ({ "--state-in", writeState ("saved.state", state), "--editor-cycles", "1" });

        // The reported value holds more than the size, so the text between "opened at " and the
        // next space is cut out; parseEditorSize rejects anything around a size except outer
        // blanks.
        const auto opened = parseEditorSize (juce::String (findReportValue (result.out, "editor cycles"))
                                                 .fromFirstOccurrenceOf ("opened at ", false, false)
                                                 .upToFirstOccurrenceOf (" ", false, false)
                                                 .toStdString());
        ASSERT_TRUE (opened.has_value()) << result.out;
        EXPECT_EQ (*opened, limits.openSize);
        // Checked against the literal too, as openSize is read from the same state and could share
        // a wrong width.
        EXPECT_EQ (opened->width, 1234);
        EXPECT_TRUE (limits.allows (*opened));
    }

    // A size the host gives the editor is what the project saves, and what the editor
    // opens at in the next session.
    TEST_P (HostEditorStateTest, ASizeFromTheHostIsSavedWithTheState)
    {
        const auto state = makeEditorState (940, GetParam());
        const auto limits = EditorLimits::read (state);
        const auto first = runEditor ({ "--state-in", writeState ("before.state", state), "--editor-width", "1500",
                                        "--editor-time", "0", "--state-out", path ("after.state") });
        const auto resizes = parseEditorResizes (first.out);
        // Stops the test unless exactly one resize was parsed, since the lines below index the
        // first entry.
        ASSERT_EQ (resizes.size(), 1u) << first.out;
        EXPECT_EQ (resizes[0].accepted.width, 1500);
        EXPECT_TRUE (limits.allows (resizes[0].accepted));

        const auto second = runEditor ({ "--state-in", path ("after.state"), "--editor-width", "1500", "--editor-time", "0" });
        EXPECT_EQ (parseEditorSize (findReportValue (second.out, "editor opened")), resizes[0].accepted) << second.out;
    }

    INSTANTIATE_TEST_SUITE_P (Shapes, HostEditorStateTest, ::testing::Values (EditorShape::folded, EditorShape::unfolded),
                              [] (const ::testing::TestParamInfo<EditorShape>& p) { return describeShape (p.param); });
}
