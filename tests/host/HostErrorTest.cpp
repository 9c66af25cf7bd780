/*
 * Runs the host with one bad command line per table row and checks that it refuses in the expected
 * way. For each row the fixture first fills a folder with usable and unusable files, then the test
 * puts the folder's path into the arguments, starts the host and inspects its exit code, both
 * output streams and the files it might have written. Rows expecting exit code 1 are well-formed
 * command lines that name a file, plug-in or parameter the host cannot use, while rows expecting 2
 * are wrong as command lines.
 */
#include "HostTestSupport.h"

namespace
{
    struct ErrorCase
    {
        // Becomes the suffix of the test's name, so it must be unique in the table and hold only
        // letters, digits or underscores.
        const char* name;
        std::vector<std::string> arguments;   ///< "{dir}" stands for the test's folder
        int exitCode;
        // Matched as a substring, so a row can leave out the parts that vary, such as the path
        // after "input file not found: ".
        const char* message;                  ///< part of what standard error must say
    };

    // GoogleTest finds this overload through the type's namespace and prints the case's name in
    // its messages instead of the struct's raw bytes.
    void PrintTo (const ErrorCase& c, std::ostream* os) { *os << c.name; }

    /** Bad invocations, each in a folder that holds good and bad input files. */
    class HostErrorTest : public HostTest, public ::testing::WithParamInterface<ErrorCase>
    {
    protected:
        // A fatal assertion in here keeps the test body from running, so a row is not judged
        // against a folder that was only half prepared.
        void SetUp() override
        {
            HostTest::SetUp();
            // The good input. Rows about another fault use it so that the refusal can't be blamed
            // on the input file.
            writeInput ("in.wav", 2);
            // Readable on its own, but its 44100 Hz rate differs from that of in.wav, which is
            // what the sidechain row needs.
            writeInput ("in44k.wav", 1, 4410, 44100.0);
            writeInput ("three.wav", 3);
            // The name ends in .wav but the content is text, so a check of the extension alone
            // would let it through. It serves as both a bad input and a bad sidechain.
            ASSERT_TRUE (file ("text.wav").replaceWithText ("this is not audio\n"));
            // An empty folder with two uses: an input path that is a folder, and a bundle that has
            // the right ending but no module inside.
            ASSERT_TRUE (file ("fake.vst3").createDirectory());
            // Follows the VST3 bundle layout for 64-bit Linux, so the module is where a loader
            // looks for it and the failure comes from its content. Creating the file also creates
            // the folders above it.
            ASSERT_TRUE (file ("broken.vst3/Contents/x86_64-linux/broken.so").create().wasOk());
            ASSERT_TRUE (file ("broken.vst3/Contents/x86_64-linux/broken.so").replaceWithText ("not a shared object"));
        }

        // The table is built before any fixture object exists, so its rows can't hold the real
        // folder and the placeholder is filled in here for each test. With the folder /tmp/t,
        // "{dir}/in.wav" becomes "/tmp/t/in.wav"; arguments without the placeholder pass through
        // unchanged, and the order is kept.
        std::vector<std::string> expand (const std::vector<std::string>& arguments) const
        {
            std::vector<std::string> expanded;

            for (const auto& argument : arguments)
                expanded.push_back (juce::String (argument).replace ("{dir}", folder.getFullPathName()).toStdString());

            return expanded;
        }
    };

    TEST_P (HostErrorTest, FailsCleanlyWithAClearMessage)
    {
        const auto& c = GetParam();
        const auto result = run (expand (c.arguments));

        // A run that did not exit stops the test here, before its exit code is compared.
        ASSERT_TRUE (result.exited()) << result.describe();
        EXPECT_EQ (result.exitCode, c.exitCode) << result.describe();
        // Searching backwards from position 0 can only match at the very start, so this is a
        // prefix test: other text printed ahead of the error fails it.
        EXPECT_EQ (result.err.rfind ("velmor-host: error: ", 0), 0u) << result.err;
        EXPECT_NE (result.err.find (c.message), std::string::npos) << result.err;
        // The title of the render report on standard output would mean that the host had gone on
        // to render.
        EXPECT_EQ (result.out.find ("Velmor offline render"), std::string::npos) << result.out;
        // A refusal must not leave an output file behind. Most rows name out.wav and one names
        // shot.png; for rows that name neither, these two checks hold trivially.
        EXPECT_FALSE (file ("out.wav").exists());
        EXPECT_FALSE (file ("shot.png").exists());
    }

    // Both still contain the placeholder and become real paths only in expand.
    const std::string in = "{dir}/in.wav";
    const std::string out = "{dir}/out.wav";

    // Rows that share a message probe different edges of one rule: block sizes "0", "12abc" and
    // "100000" are too small, followed by letters and too large. In OptionInPlaceOfValue,
    // "--output" follows "--input" and must not be swallowed as its value. The query rows expect
    // "leave out --info" even when the option given is --latency, so rewording that message
    // affects them together. The lambda at the end turns each row's name into its test name.
    INSTANTIATE_TEST_SUITE_P (Cases, HostErrorTest, ::testing::Values (
        ErrorCase { "MissingInput", { "--input", "{dir}/missing.wav", "--output", out }, 1, "input file not found: " },
        ErrorCase { "TextFileNamedWav", { "--input", "{dir}/text.wav", "--output", out }, 1, "input file is not a WAV or AIFF file" },
        ErrorCase { "InputFolder", { "--input", "{dir}/fake.vst3", "--output", out }, 1, "input file is a folder" },
        ErrorCase { "ThreeChannelInput", { "--input", "{dir}/three.wav", "--output", out }, 1, "has 3 channels" },
        ErrorCase { "MissingSidechain", { "--input", in, "--sidechain", "{dir}/missing.wav", "--output", out }, 1, "sidechain file not found" },
        ErrorCase { "UnreadableSidechain", { "--input", in, "--sidechain", "{dir}/text.wav", "--output", out }, 1, "sidechain file is not a WAV" },
        ErrorCase { "SidechainAtAnotherRate", { "--input", in, "--sidechain", "{dir}/in44k.wav", "--output", out }, 1, "must match" },
        ErrorCase { "MissingBundle", { "--plugin", "{dir}/none.vst3", "--input", in, "--output", out }, 1, "plug-in bundle not found" },
        ErrorCase { "EmptyBundleFolder", { "--plugin", "{dir}/fake.vst3", "--input", in, "--output", out }, 1, "could not be loaded" },
        ErrorCase { "BundleWithABrokenModule", { "--plugin", "{dir}/broken.vst3", "--input", in, "--output", out }, 1, "could not be loaded" },
        ErrorCase { "BundleThatIsAWavFile", { "--plugin", in, "--info" }, 1, "not a VST3 bundle" },
        ErrorCase { "MissingStateFile", { "--state-in", "{dir}/missing.bin", "--input", in, "--output", out }, 1, "state file not found" },
        ErrorCase { "OutputOverInput", { "--input", in, "--output", in }, 1, "would overwrite the input" },
        ErrorCase { "UnknownParameter", { "--set", "Nonsense=1", "--input", in, "--output", out }, 1, "unknown parameter \"Nonsense\"" },
        ErrorCase { "SetWithoutEquals", { "--set", "Power", "--input", in, "--output", out }, 2, "has no \"=\"" },
        ErrorCase { "SetWithoutName", { "--set", "=3", "--input", in, "--output", out }, 2, "names no parameter" },
        ErrorCase { "UnknownOption", { "--frobnicate" }, 2, "unknown argument \"--frobnicate\"" },
        ErrorCase { "StrayArgument", { "in.wav" }, 2, "unknown argument \"in.wav\"" },
        ErrorCase { "MissingValue", { "--output", out, "--input" }, 2, "--input needs a value" },
        ErrorCase { "OptionInPlaceOfValue", { "--input", "--output", out }, 2, "--input needs a value" },
        ErrorCase { "BlockSizeZero", { "--block-size", "0" }, 2, "--block-size needs a whole number" },
        ErrorCase { "BlockSizeNotANumber", { "--block-size", "12abc" }, 2, "--block-size needs a whole number" },
        ErrorCase { "BlockSizeTooLarge", { "--block-size", "100000" }, 2, "--block-size needs a whole number" },
        // The editor options, refused before any window opens.
        ErrorCase { "PlayWithoutTheEditor", { "--play" }, 2, "--play needs the editor open" },
        ErrorCase { "EditorWithAQuery", { "--editor-cycles", "2", "--info" }, 2, "leave out --info" },
        ErrorCase { "EditorWithBench", { "--screenshot", "{dir}/shot.png", "--bench" }, 2, "leave out --bench" },
        ErrorCase { "EditorWithAnOutputFile", { "--editor-width", "940", "--output", out }, 2, "leave out --output and --plot" },
        ErrorCase { "EditorSizeWithoutHeight", { "--editor-size", "940" }, 2, "--editor-size needs WIDTHxHEIGHT" },
        ErrorCase { "EditorSizeNotANumber", { "--editor-size", "940xwide" }, 2, "--editor-size needs a whole number" },
        ErrorCase { "HostSizeWithoutHeight", { "--editor-host-size", "1400" }, 2, "--editor-host-size needs WIDTHxHEIGHT" },
        ErrorCase { "HostMinimumNotANumber", { "--editor-host-minimum", "940xhigh" }, 2, "--editor-host-minimum needs a whole number" },
        ErrorCase { "HostSizeWithACheckedSize", { "--editor-host-size", "1400x1066", "--editor-size", "940x406" }, 2, "use one kind" },
        ErrorCase { "EditorWidthZero", { "--editor-width", "0" }, 2, "--editor-width needs a whole number from 1 to 20000" },
        ErrorCase { "EditorCyclesTooMany", { "--editor-cycles", "5000" }, 2, "--editor-cycles needs a whole number from 1 to 1000" },
        ErrorCase { "EditorClickWithoutY", { "--editor-click", "470" }, 2, "--editor-click needs X,Y" },
        ErrorCase { "EditorClickNegative", { "--editor-click", "-4,20" }, 2, "--editor-click needs a whole number from 0 to 20000" },
        ErrorCase { "EditorClickWithQuery", { "--editor-click", "470,22", "--latency" }, 2, "leave out --info" },
        ErrorCase { "EditorClickUnknownButton", { "--editor-click", "470,22,thumb" }, 2, "--editor-click needs X,Y[,BUTTON]" },
        ErrorCase { "EditorHoverWithAButton", { "--editor-hover", "470,22,right" }, 2, "--editor-hover needs X,Y" },
        ErrorCase { "EditorDragWithoutEnd", { "--editor-drag", "100,148" }, 2, "--editor-drag needs X1,Y1,X2,Y2" },
        ErrorCase { "EditorDragNegative", { "--editor-drag", "100,148,-1,20" }, 2, "--editor-drag needs a whole number from 0" },
        ErrorCase { "EditorPressWithoutY", { "--editor-press", "300" }, 2, "--editor-press needs X,Y[,BUTTON]" },
        ErrorCase { "EditorPressUnknownButton", { "--editor-press", "300,200,thumb" }, 2, "--editor-press needs X,Y[,BUTTON]" },
        ErrorCase { "EditorWheelWithoutNotches", { "--editor-wheel", "100,148" }, 2, "--editor-wheel needs X,Y,NOTCHES" },
        ErrorCase { "EditorWheelNoTurn", { "--editor-wheel", "100,148,0" }, 2, "--editor-wheel needs a whole number from 1 to 100" },
        ErrorCase { "EditorKeyNotAName", { "--editor-key", "Re turn" }, 2, "--editor-key needs a key name" },
        ErrorCase { "EditorKeyUnknownModifier", { "--editor-key", "super+Tab" }, 2, "--editor-key needs a key name" },
        ErrorCase { "EditorWaitNotANumber", { "--editor-wait", "long" }, 2, "--editor-wait needs a whole number" },
        ErrorCase { "EditorStepWithBench", { "--editor-type", "abc", "--bench" }, 2, "leave out --bench" }),
        [] (const ::testing::TestParamInfo<ErrorCase>& p) { return std::string (p.param.name); });
}
