#include "HostEditorTestSupport.h"

namespace
{
    struct LifetimeCase
    {
        const char* name;
        bool play;      ///< audio runs through the plug-in on another thread meanwhile
    };

    void PrintTo (const LifetimeCase& c, std::ostream* os) { *os << c.name; }

    class HostEditorLifetimeTest : public HostEditorTest, public ::testing::WithParamInterface<LifetimeCase>
    {
    };

    // A DAW opens and closes an editor whenever the user clicks the plug-in's slot: every
    // view attaches and detaches its window, starts and stops its timers and hands the
    // plug-in's message handling between its own thread and the host's run loop.
    TEST_P (HostEditorLifetimeTest, OpensAndClosesTwentyTimesInARow)
    {
        std::vector<std::string> arguments { "--editor-cycles", "20", "--editor-width", "1000" };

        if (GetParam().play)
            arguments.push_back ("--play");

        const auto result = runEditor (arguments);
        const auto limits = EditorLimits::read();

        EXPECT_EQ (findReportValue (result.out, "editor cycles"), "20 (opened at " + std::to_string (limits.openSize.width) + "x"
                                                                   + std::to_string (limits.openSize.height) + " every time)");

        // After all that the editor still opens and takes a size.
        const auto resizes = parseEditorResizes (result.out);
        ASSERT_EQ (resizes.size(), 1u) << result.out;
        EXPECT_TRUE (limits.allows (resizes[0].accepted));
        EXPECT_EQ (resizes[0].accepted.width, 1000);

        if (GetParam().play)
        {
            const auto played = juce::String (findReportValue (result.out, "play"));
            EXPECT_GT (played.getLargeIntValue(), 100) << "about 4 s of audio in blocks of 512: " << played;

            // The editor's cost while audio plays: frames seen on the screen, and a share
            // of one core.
            const auto frames = juce::String (findReportValue (result.out, "editor frames"));
            EXPECT_GT (frames.getLargeIntValue(), 0) << "the live editor paints: " << frames;
            EXPECT_TRUE (frames.contains (" per second)")) << frames;

            const auto cpu = juce::String (findReportValue (result.out, "editor cpu"));
            EXPECT_TRUE (cpu.contains (" % of one core (")) << cpu;
            EXPECT_GT (cpu.getDoubleValue(), 0.0) << cpu;

            // The same share by thread: the message thread paints, the playing thread
            // processes, and the three add up to the whole (each rounded to 0.1).
            const auto byThread = juce::String (findReportValue (result.out, "editor cpu by thread"));
            const auto shareOf = [&byThread] (const char* name)
            {
                const auto from = byThread.indexOf (juce::String (name) + " ");
                return from < 0 ? -1.0 : byThread.substring (from + (int) std::strlen (name) + 1).getDoubleValue();
            };

            const auto message = shareOf ("message"), audio = shareOf ("audio"), other = shareOf ("other");
            EXPECT_GT (message, 0.0) << byThread;
            EXPECT_GT (audio, 0.0) << byThread;
            EXPECT_GE (other, 0.0) << byThread;
            EXPECT_NEAR (message + audio + other, cpu.getDoubleValue(), 0.25) << byThread << " against " << cpu;
        }
        else
        {
            for (const auto* key : { "play", "editor frames", "editor cpu", "editor cpu by thread" })
                EXPECT_TRUE (findReportValue (result.out, key).empty()) << key;
        }

        EXPECT_TRUE (result.err.empty()) << result.err;
    }

    // With the power off nothing in the editor moves while audio plays: after its first
    // picture it draws nothing at all, so an editor left open costs no painting.
    TEST_F (HostEditorTest, WithThePowerOffTheEditorDrawsNothingAfterItsFirstPictureWhileAudioPlays)
    {
        const auto result = runEditor ({ "--set", "Power=Off", "--play", "--editor-width", "940", "--editor-time", "1500" });

        const auto frames = juce::String (findReportValue (result.out, "editor frames"));
        ASSERT_TRUE (frames.contains (" per second)")) << result.out;
        EXPECT_LE (frames.getLargeIntValue(), 1) << frames;
        EXPECT_TRUE (result.err.empty()) << result.err;
    }

    // A DAW that destroys and recreates the view again and again (Ardour switching between
    // its generic controls and the editor) while the keyboard focus moves between its
    // windows and the view's, and that destroys its window with the view's events still
    // queued, every other time. The host ends at the first X error of any request, as
    // GTK hosts do: a request of the plug-in's on a window that is gone ends the run.
    TEST_F (HostEditorTest, SurvivesTwoHundredViewsInsideTheHostsWindowWithoutAnXError)
    {
        const auto result = runEditor ({ "--editor-cycles", "200" });

        EXPECT_EQ (juce::String (findReportValue (result.out, "editor cycles")).upToFirstOccurrenceOf (" ", false, false), "200")
            << result.out;
        EXPECT_TRUE (result.err.empty()) << result.err;
    }

    INSTANTIATE_TEST_SUITE_P (Cases, HostEditorLifetimeTest, ::testing::Values (LifetimeCase { "Idle", false },
                                                                                LifetimeCase { "WhileAudioPlays", true }),
                              [] (const ::testing::TestParamInfo<LifetimeCase>& p) { return std::string (p.param.name); });
}
