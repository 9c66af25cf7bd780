#include "HostEditorTestSupport.h"

#include "support/GuiTestSupport.h"

#include <algorithm>
#include <cmath>

namespace
{
    using HostEditorResizeTest = HostEditorTest;

    class HostEditorShapeResizeTest : public HostEditorTest, public ::testing::WithParamInterface<EditorShape>
    {
    };

    /** A size request; for sizes the editor allows, that it is taken unchanged; for the
        first of two proposals of one width, that the second gets the same answer. */
    struct Request
    {
        std::string what;
        EditorSize size;
        bool takenAsIs = false;
        bool sameAnswerAsNext = false;
    };

    /** The whole-pixel height at width when the exact one lies far from a tie; the
        smallest height without an aspect. */
    int clearHeight (const EditorLimits& limits, int width)
    {
        return limits.aspect > 0.0 ? (int) std::lround (limits.heightFor (width)) : limits.minHeight;
    }

    /** The distance of the exact height at width from half a pixel (0: a tie). */
    double distanceFromATie (const EditorLimits& limits, int width)
    {
        const auto exact = limits.aspect > 0.0 ? limits.heightFor (width) : 0.0;
        return std::abs (exact - std::floor (exact) - 0.5);
    }

    /** The width near the middle of the range with the exact height farthest from a tie. */
    int clearWidthInside (const EditorLimits& limits)
    {
        const auto middle = (limits.minWidth + limits.maxWidth) / 4;
        auto best = middle;

        for (int width = middle; width < middle + 50 && width <= limits.maxWidth; ++width)
            if (distanceFromATie (limits, width) > distanceFromATie (limits, best))
                best = width;

        return best;
    }

    /** Widths where the exact height lies closest to half a pixel, where a size check with
        a second constant or a second rounding rule answers differently from the first. */
    std::vector<int> widthsNearAHalfPixel (const EditorLimits& limits, size_t count)
    {
        std::vector<std::pair<double, int>> byDistance;

        for (int width = limits.minWidth; width <= juce::jmin (limits.maxWidth, 4 * limits.minWidth); ++width)
            byDistance.push_back ({ distanceFromATie (limits, width), width });

        std::sort (byDistance.begin(), byDistance.end());
        std::vector<int> widths;

        for (size_t i = 0; i < juce::jmin (count, byDistance.size()); ++i)
            widths.push_back (byDistance[i].second);

        return widths;
    }

    /** Each limit, sizes beyond each, sizes off the aspect and the widths where rounding
        is closest to a tie, all from the editor's own limits. */
    std::vector<Request> makeRequests (const EditorLimits& l)
    {
        const auto midWidth = clearWidthInside (l);

        // The largest sizes first and together: the editor repaints at each size it
        // changes to, which takes a while at 6400 pixels wide.
        std::vector<Request> requests {
            { "the largest size", { l.maxWidth, l.maxHeight }, true },
            { "one pixel wider than the largest", { l.maxWidth + 1, l.maxHeight } },
            { "one pixel higher than the highest", { l.maxWidth, l.maxHeight + 1 } },
            { "a huge size", { 20000, 20000 } },
            { "wide and very low", { l.maxWidth, l.minHeight } },
            { "the smallest size", { l.minWidth, l.minHeight }, true },
            { "one pixel narrower than the smallest", { l.minWidth - 1, l.minHeight } },
            { "one pixel lower than the lowest", { l.minWidth, l.minHeight - 1 } },
            { "a tiny size", { 1, 1 } },
            { "narrow and very high", { l.minWidth, l.maxHeight } },
            { "a size inside", { midWidth, clearHeight (l, midWidth) + (l.aspect > 0.0 ? 0 : 100) }, true },
            { "a little higher than the aspect", { midWidth, clearHeight (l, midWidth) + 7 } },
            { "a little lower than the aspect", { midWidth, clearHeight (l, midWidth) - 7 } },
        };

        // A host keeping the proportions may round the height either way.
        for (const auto width : widthsNearAHalfPixel (l, 6))
        {
            const auto exact = l.aspect > 0.0 ? l.heightFor (width) : (double) l.minHeight;
            requests.push_back ({ "width " + std::to_string (width) + ", height rounded down", { width, (int) std::floor (exact) }, false, true });
            requests.push_back ({ "width " + std::to_string (width) + ", height rounded up", { width, (int) std::ceil (exact) } });
        }

        return requests;
    }

    std::vector<std::string> sizeArguments (const std::string& statePath, const std::vector<EditorSize>& sizes)
    {
        std::vector<std::string> arguments { "--state-in", statePath };

        for (const auto& size : sizes)
        {
            arguments.push_back ("--editor-size");
            arguments.push_back (std::to_string (size.width) + "x" + std::to_string (size.height));
        }

        arguments.push_back ("--editor-time");
        arguments.push_back ("0");
        return arguments;
    }

    // A DAW resizes the window frame and asks the view what it accepts: whatever it is
    // asked, the editor answers with a size within its limits and with its height tied to
    // its width, and it takes a size it allows as it is. Asked again for the size it
    // answered, it answers the same: a size that flips between two heights at some width
    // makes the host's frame and the view disagree.
    TEST_P (HostEditorShapeResizeTest, KeepsItsLimitsAndAspectWhateverTheHostAsks)
    {
        const auto state = makeEditorState (940, GetParam());
        const auto statePath = writeState ("shape.state", state);
        const auto limits = EditorLimits::read (state);
        ASSERT_GT (limits.minWidth, 1);
        ASSERT_GE (limits.maxWidth, limits.minWidth);

        if (limits.aspect > 0.0)
        {
            // The height is 0.743 of the width with the lower panel open, 0.432 folded.
            EXPECT_NEAR (1.0 / limits.aspect, GetParam() == EditorShape::unfolded ? 0.743 : 0.432, 1.0e-6);
        }

        const auto requests = makeRequests (limits);
        std::vector<EditorSize> asked;

        for (const auto& request : requests)
            asked.push_back (request.size);

        const auto first = runEditor (sizeArguments (statePath, asked));
        EXPECT_EQ (parseEditorSize (findReportValue (first.out, "editor opened")), limits.openSize) << first.out;

        const auto answers = parseEditorResizes (first.out);
        ASSERT_EQ (answers.size(), requests.size()) << first.out;
        std::vector<EditorSize> accepted;

        for (size_t i = 0; i < requests.size(); ++i)
        {
            SCOPED_TRACE (requests[i].what);
            EXPECT_EQ (answers[i].asked, requests[i].size);
            EXPECT_TRUE (limits.allows (answers[i].accepted));

            if (requests[i].takenAsIs)
            {
                EXPECT_EQ (answers[i].accepted, requests[i].size);
            }

            if (requests[i].sameAnswerAsNext && i + 1 < answers.size())
            {
                EXPECT_EQ (answers[i].accepted.width, requests[i].size.width);
                EXPECT_EQ (answers[i].accepted, answers[i + 1].accepted);
            }

            accepted.push_back (answers[i].accepted);
        }

        // Each answer once, in the order first given.
        std::vector<EditorSize> distinct;

        for (const auto& size : accepted)
            if (std::find (distinct.begin(), distinct.end(), size) == distinct.end())
                distinct.push_back (size);

        const auto second = runEditor (sizeArguments (statePath, distinct));
        const auto again = parseEditorResizes (second.out);
        ASSERT_EQ (again.size(), distinct.size()) << second.out;

        for (size_t i = 0; i < distinct.size(); ++i)
            EXPECT_EQ (again[i].accepted, distinct[i]) << "asked again for what it answered before";
    }

    INSTANTIATE_TEST_SUITE_P (Shapes, HostEditorShapeResizeTest, ::testing::Values (EditorShape::folded, EditorShape::unfolded),
                              [] (const ::testing::TestParamInfo<EditorShape>& p) { return describeShape (p.param); });

    // A width alone keeps the editor's proportions, as a frame dragged at its side does.
    TEST_F (HostEditorResizeTest, WidthAloneKeepsTheProportions)
    {
        const auto limits = EditorLimits::read();
        const auto result = runEditor ({ "--editor-width", "1880", "--editor-width", "500", "--editor-time", "0" });
        const auto answers = parseEditorResizes (result.out);
        ASSERT_EQ (answers.size(), 2u) << result.out;

        for (const auto& answer : answers)
        {
            EXPECT_TRUE (limits.allows (answer.accepted));
            EXPECT_EQ (answer.accepted.width, answer.asked.width);
        }

        const auto proportion = (double) limits.openSize.height / limits.openSize.width;
        EXPECT_NEAR (answers[0].asked.height, 1880 * proportion, 0.5);
        EXPECT_EQ (parseEditorSize (findReportValue (result.out, "editor size")), answers[1].accepted);
    }
}

namespace
{
    /** One "editor host size: 1400x1066 -> 1400x1040 (asked for: 1400x1040)" line: a size
        the host set without asking, what the host showed afterwards, and the sizes the
        plug-in asked for in between. */
    struct HostSetSize
    {
        EditorSize given, shown;
        std::vector<EditorSize> asked;
    };

    std::vector<HostSetSize> parseHostSetSizes (const std::string& output)
    {
        std::vector<HostSetSize> sizes;
        juce::StringArray lines;
        lines.addLines (juce::String (output));

        for (const auto& line : lines)
        {
            if (! line.startsWith ("editor host size:"))
                continue;

            const auto text = line.fromFirstOccurrenceOf (":", false, false);
            const auto given = parseEditorSize (text.upToFirstOccurrenceOf ("->", false, false).trim().toStdString());
            const auto shown = parseEditorSize (text.fromFirstOccurrenceOf ("->", false, false).upToFirstOccurrenceOf ("(", false, false)
                                                    .trim().toStdString());

            if (! given.has_value() || ! shown.has_value())
                continue;

            HostSetSize size { *given, *shown, {} };
            juce::StringArray asked;
            asked.addTokens (text.fromFirstOccurrenceOf ("asked for:", false, false).upToLastOccurrenceOf (")", false, false), ",", {});

            for (const auto& request : asked)
                if (const auto parsed = parseEditorSize (request.trim().toStdString()))
                    size.asked.push_back (*parsed);

            sizes.push_back (size);
        }

        return sizes;
    }

    /** The size the editor opens at from a saved state, through JUCE's host window. */
    EditorSize openedSizeOf (const HostResult& result)
    {
        return parseEditorSize (juce::String (findReportValue (result.out, "editor cycles"))
                                    .fromFirstOccurrenceOf ("opened at ", false, false)
                                    .upToFirstOccurrenceOf (" ", false, false)
                                    .toStdString())
            .value_or (EditorSize {});
    }

    // A DAW's frame that sets sizes without asking the view first (as Ardour's does):
    // each size off the rules is answered with one request for the allowed size of its
    // width, a size the rules allow with none, and the project stores the allowed size.
    TEST_P (HostEditorShapeResizeTest, AHostSizeOffTheRulesIsAskedBackToTheAllowedSizeOfItsWidth)
    {
        const auto state = makeEditorState (940, GetParam());
        const auto limits = EditorLimits::read (state);
        const auto allowedAt = [&limits] (int width) { return EditorSize { width, (int) std::lround (limits.heightFor (width)) }; };

        struct Given
        {
            EditorSize size;
            bool allowed;
        };

        const Given given[] { { { 1400, 1066 }, false },  { { 2000, 700 }, false }, { { 700, 900 }, false },
                              { allowedAt (1200), true }, { { 1400, 1066 }, false } };
        std::vector<std::string> arguments { "--state-in", writeState ("before.state", state) };

        for (const auto& g : given)
            arguments.insert (arguments.end(), { "--editor-host-size", std::to_string (g.size.width) + "x" + std::to_string (g.size.height) });

        arguments.insert (arguments.end(), { "--editor-time", "0", "--state-out", path ("after.state") });
        const auto result = runEditor (arguments);
        const auto answers = parseHostSetSizes (result.out);
        ASSERT_EQ (answers.size(), std::size (given)) << result.out;

        for (size_t i = 0; i < answers.size(); ++i)
        {
            SCOPED_TRACE (result.out);
            EXPECT_EQ (answers[i].given, given[i].size);

            if (given[i].allowed)
            {
                EXPECT_TRUE (answers[i].asked.empty());
                EXPECT_EQ (answers[i].shown, given[i].size);
                continue;
            }

            ASSERT_EQ (answers[i].asked.size(), 1u);
            EXPECT_EQ (answers[i].asked[0].width, given[i].size.width);
            EXPECT_TRUE (limits.allows (answers[i].asked[0]));
            EXPECT_EQ (answers[i].shown, answers[i].asked[0]) << "the host took what the editor asked for";
        }

        const auto reopened = runEditor ({ "--state-in", path ("after.state"), "--editor-cycles", "1" });
        EXPECT_EQ (openedSizeOf (reopened), answers.back().asked.empty() ? EditorSize {} : answers.back().asked[0]) << reopened.out;
    }

    // A host whose window keeps a minimum it refuses to go below: the editor asks once for
    // each size the host shows and then keeps it, without asking again and again.
    TEST_F (HostEditorResizeTest, AHostThatRefusesASizeIsAskedOnce)
    {
        const auto state = makeEditorState (940, EditorShape::folded);
        const auto result = runEditor ({ "--state-in", writeState ("folded.state", state), "--editor-host-minimum", "1400x1066",
                                         "--editor-host-size", "1400x1066", "--editor-host-size", "2000x1100", "--editor-time", "0" });
        const auto answers = parseHostSetSizes (result.out);
        ASSERT_EQ (answers.size(), 2u) << result.out;

        // The first size is what the host shows from the start: asked about when the editor opened.
        EXPECT_EQ (answers[0].shown, (EditorSize { 1400, 1066 })) << result.out;
        EXPECT_TRUE (answers[0].asked.empty()) << result.out;

        // One request for the size set and at most one for the host's answer to it (raised
        // to its minimum height), then the host's size stays.
        EXPECT_EQ (answers[1].shown, (EditorSize { 2000, 1066 })) << result.out;
        EXPECT_GE (answers[1].asked.size(), 1u) << result.out;
        EXPECT_LE (answers[1].asked.size(), 2u) << result.out;

        for (const auto& asked : answers[1].asked)
            EXPECT_EQ (asked, (EditorSize { 2000, 864 })) << result.out;

        EXPECT_EQ (parseEditorSize (findReportValue (result.out, "editor size")), (EditorSize { 2000, 1066 })) << result.out;
    }

    // Folding the lower panel in a host that keeps its window at the open editor's size (as
    // Ardour sets its minimum to the editor's first size): the panel is folded for good,
    // nothing of it stays on the screen, and the project stores the folded size.
    TEST_F (HostEditorResizeTest, FoldingInsideAWindowKeptLargerLeavesNothingOfThePanel)
    {
        const auto state = makeEditorState (940, EditorShape::unfolded);
        const auto result = runEditor ({ "--state-in", writeState ("open.state", state), "--editor-host-minimum", "940x698",
                                         "--editor-click", "22,389", "--editor-wait", "1000", "--editor-time", "0",
                                         "--state-out", path ("folded.state"), "--screenshot", path ("folded.png") });
        EXPECT_EQ (parseEditorSize (findReportValue (result.out, "editor opened")), (EditorSize { 940, 698 })) << result.out;
        EXPECT_EQ (parseEditorSize (findReportValue (result.out, "editor size")), (EditorSize { 940, 698 })) << result.out;

        const auto picture = juce::ImageFileFormat::loadFrom (file ("folded.png")).convertedToFormat (juce::Image::ARGB);
        ASSERT_EQ (picture.getHeight(), 698);
        GuiTest::writePng (picture, "host-editor-folded-in-a-larger-window");

        // Below the folded editor one colour: no analyzer, no controls of the panel.
        const auto below = picture.getPixelAt (470, 600);
        int otherPixels = 0;

        for (int y = 420; y < picture.getHeight(); y += 2)
            for (int x = 0; x < picture.getWidth(); x += 2)
                if (std::abs (picture.getPixelAt (x, y).getBrightness() - below.getBrightness()) > 0.02f)
                    ++otherPixels;

        EXPECT_EQ (otherPixels, 0);

        const auto reopened = runEditor ({ "--state-in", path ("folded.state"), "--editor-cycles", "1" });
        EXPECT_EQ (openedSizeOf (reopened), (EditorSize { 940, 406 })) << reopened.out;
    }
}
