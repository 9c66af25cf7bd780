/*
 * Checks the answers the host prints about the plug-in: factory data, the parameter list, latency
 * and help text. A test passes command-line options to run, requires success, then picks values
 * out of the captured output with findReportValue or parseParameterList and compares them with
 * fixed ones. Two parameterised suites repeat one check per table row, one for parameter positions
 * and default texts, one for latency under different settings. The parameter count and the index
 * table describe the same layout, so a change to the plug-in's parameters has to be followed in
 * both.
 */
#include "HostTestSupport.h"

#include <set>

namespace
{
    // Counts the plug-in's own parameters, so the last index is 187, the last row of the Layout
    // table. With the wrapper's "Bypass" the host reports 189.
    constexpr int pluginParameterCount = 188;

    using HostQueryTest = HostTest;

    TEST_F (HostQueryTest, InfoShowsTheFactoryClassAsTheHostSeesIt)
    {
        const auto result = run ({ "--info" });
        ASSERT_TRUE (result.succeeded()) << result.describe();

        EXPECT_EQ (findReportValue (result.out, "name"), "Vantoril Velmor");
        EXPECT_EQ (findReportValue (result.out, "vendor"), "Vantoril");
        EXPECT_EQ (findReportValue (result.out, "version"), "0.9.0");
        EXPECT_EQ (findReportValue (result.out, "format"), "VST3");

        // The category is one joined string, "Fx|Dynamics" in the class line further down, so its
        // parts are searched for one by one.
        const auto category = findReportValue (result.out, "category");
        EXPECT_NE (category.find ("Fx"), std::string::npos) << category;
        EXPECT_NE (category.find ("Dynamics"), std::string::npos) << category;

        // The plug-in's parameters and the wrapper's own "Bypass".
        EXPECT_EQ (findReportValue (result.out, "parameters"), std::to_string (pluginParameterCount + 1));

        EXPECT_EQ (findReportValue (result.out, "factory vendor"), "Vantoril");
        // With a start position of 0, rfind can match at index 0 alone, which makes this a test
        // for the prefix.
        EXPECT_EQ (findReportValue (result.out, "factory url").rfind ("https://", 0), 0u) << result.out;
        EXPECT_NE (result.out.find ("class: Audio Module Class | Vantoril Velmor | Fx|Dynamics | Vantoril | 0.9.0"), std::string::npos)
            << result.out;
        EXPECT_EQ (findReportValue (result.out, "input bus 1"), "Sidechain (Stereo)");
    }

    TEST_F (HostQueryTest, ListsEveryPluginParameterOnceInCreationOrder)
    {
        const auto result = run ({ "--list-parameters" });
        ASSERT_TRUE (result.succeeded()) << result.describe();

        const auto rows = parseParameterList (result.out);
        // The list may hold 188 rows, or 189 when the wrapper's parameter is included. These are
        // ASSERTs because the checks below rely on the size.
        ASSERT_GE (rows.size(), (size_t) pluginParameterCount);
        ASSERT_LE (rows.size(), (size_t) pluginParameterCount + 1);

        if (rows.size() == (size_t) pluginParameterCount + 1)
        {
            EXPECT_EQ (rows.back().name, "Bypass");
        }

        // --set finds parameters by name: every name must be unique, ignoring case too.
        std::set<std::string> names;

        // Rows have to arrive in index order without gaps, so the position in the list doubles as
        // the parameter's index.
        for (size_t i = 0; i < rows.size(); ++i)
        {
            EXPECT_EQ (rows[i].index, (int) i);
            EXPECT_FALSE (rows[i].name.empty()) << "parameter " << i;
            // insert returns false in second when the lower-cased name is already in the set, so
            // "Power" and "power" would count as duplicates.
            EXPECT_TRUE (names.insert (juce::String (rows[i].name).toLowerCase().toStdString()).second)
                << "duplicate name " << rows[i].name;
            // No --set was given, so a value away from its default would come from the plug-in's
            // start-up or the host itself.
            EXPECT_EQ (rows[i].value, rows[i].defaultValue) << rows[i].name << " is not at its default";
        }
    }

    //==============================================================================
    struct ParameterRowCase
    {
        int index;
        const char* name;
        const char* defaultText;
    };

    // GoogleTest finds this function by argument type and uses it in failure messages; without it
    // the struct would be printed as raw bytes.
    void PrintTo (const ParameterRowCase& c, std::ostream* os) { *os << c.index << " " << c.name; }

    class ParameterRowTest : public HostTest, public ::testing::WithParamInterface<ParameterRowCase>
    {
    };

    TEST_P (ParameterRowTest, HasItsNameAndDefaultTextAtItsIndex)
    {
        const auto& expected = GetParam();
        const auto result = run ({ "--list-parameters" });
        ASSERT_TRUE (result.succeeded()) << result.describe();

        const auto rows = parseParameterList (result.out);
        // Guards the access below: index 187 needs at least 188 rows.
        ASSERT_GT (rows.size(), (size_t) expected.index);

        const auto& row = rows[(size_t) expected.index];
        EXPECT_EQ (row.name, expected.name);
        // The default text and the current text are held against the same expectation, since a
        // host started without --set shows the defaults.
        EXPECT_EQ (row.defaultText, expected.defaultText);
        EXPECT_EQ (row.text, expected.defaultText);
    }

    // Samples the layout at places where a shift would show. The first settings of a sidechain EQ
    // lie six apart: EQ 1 State is 21, so EQ 4 State is 21 + 3 * 6 = 39. Bands have no such fixed
    // offset: Ratio moves from 1 to 88 between bands 1 and 2, but Gain Reduction Limit from 12 to
    // 95.
    INSTANTIATE_TEST_SUITE_P (Layout, ParameterRowTest, ::testing::Values (
        ParameterRowCase { 0, "Band 1 - Threshold", "0.0 dB" },
        ParameterRowCase { 1, "Band 1 - Ratio", "Inf:1" },
        ParameterRowCase { 2, "Band 1 - Attack", "25.00 ms" },
        ParameterRowCase { 8, "Power", "On" },
        ParameterRowCase { 9, "Quality", "Good" },
        ParameterRowCase { 10, "Filter Phase", "Linear Phase" },
        ParameterRowCase { 12, "Band 1 - Gain Reduction Limit", "Unlimited" },
        ParameterRowCase { 14, "Ahead", "4.00 ms" },
        ParameterRowCase { 20, "Band 1 - High Frequency", "20000.00 Hz" },
        ParameterRowCase { 21, "Sidechain EQ 1 State", "On" },
        ParameterRowCase { 22, "Sidechain EQ 1 Type", "High Pass" },
        ParameterRowCase { 34, "Sidechain EQ 3 Type", "High Shelf" },
        ParameterRowCase { 39, "Sidechain EQ 4 State", "Off" },
        ParameterRowCase { 80, "Sidechain EQ 10 Slope", "12.0 dB/oct" },
        ParameterRowCase { 81, "Band 1 - Compressor Style", "Clean" },
        ParameterRowCase { 82, "Multi-band Count", "1" },
        ParameterRowCase { 83, "Band 1 - Enabled", "On" },
        ParameterRowCase { 85, "Band 2 - Low Frequency", "20.00 Hz" },
        ParameterRowCase { 88, "Band 2 - Ratio", "Inf:1" },
        ParameterRowCase { 95, "Band 2 - Gain Reduction Limit", "Unlimited" },
        ParameterRowCase { 151, "Band 5 - Compressor Style", "Clean" },
        ParameterRowCase { 152, "Sidechain EQ Enabled", "On" },
        ParameterRowCase { 153, "Band 1 - Detector Independent Range", "Off" },
        ParameterRowCase { 167, "Band 5 - Detector High Frequency", "20000.00 Hz" },
        ParameterRowCase { 168, "Sidechain EQ 1 Spread", "75.00" },
        ParameterRowCase { 187, "Sidechain EQ 10 Harmonics Mode", "Both" }),
        [] (const ::testing::TestParamInfo<ParameterRowCase>& p)
        {
            // GoogleTest accepts only letters, digits and underscores in test names and needs them
            // unique. Spaces and hyphens are dropped and the index is put in front, so row 0
            // becomes "Index0_Band1Threshold".
            return "Index" + std::to_string (p.param.index) + "_"
                 + juce::String (p.param.name).retainCharacters ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789").toStdString();
        });

    //==============================================================================
    TEST_F (HostQueryTest, LatencyQueryAgreesWithTheRenderReport)
    {
        const auto query = run ({ "--latency" });
        ASSERT_TRUE (query.succeeded()) << query.describe();

        const auto latency = findReportValue (query.out, "latency");
        ASSERT_FALSE (latency.empty()) << query.out;
        EXPECT_TRUE (juce::String (latency).endsWith (" samples")) << latency;
        EXPECT_GE (juce::String (latency).getIntValue(), 0);
        // getIntValue above yields 0 for text that is no number, which would pass as a latency;
        // this requires plain digits before the first space.
        EXPECT_TRUE (juce::String (latency).upToFirstOccurrenceOf (" ", false, false).containsOnly ("0123456789")) << latency;

        const auto render = run ({ "--input", writeInput ("in.wav", 2), "--output", path ("out.wav"), "--quiet" });
        ASSERT_TRUE (render.succeeded()) << render.describe();
        // Cuts whatever follows " samples" in the render's line but keeps the word itself, so the
        // rest can be compared with the query's "328 samples" form.
        EXPECT_EQ (juce::String (findReportValue (render.out, "latency")).upToFirstOccurrenceOf (" samples", true, false).toStdString(),
                   latency);
    }

    TEST_F (HostQueryTest, QueriesRenderNothing)
    {
        // Three queries in one call must each leave their answer in the same output.
        const auto result = run ({ "--info", "--list-parameters", "--latency" });
        ASSERT_TRUE (result.succeeded()) << result.describe();
        // The "out" folder is where a run without --output puts the demo, so its absence shows
        // that no demo was rendered.
        EXPECT_FALSE (file ("out").exists());
        EXPECT_EQ (result.err, "");
        EXPECT_EQ (findReportValue (result.out, "name"), "Vantoril Velmor");
        EXPECT_EQ (parseParameterList (result.out).size(), (size_t) pluginParameterCount + 1);
        EXPECT_FALSE (findReportValue (result.out, "latency").empty());
    }

    TEST_F (HostQueryTest, HelpDescribesEveryOption)
    {
        const auto result = run ({ "--help" });
        ASSERT_TRUE (result.succeeded()) << result.describe();
        EXPECT_EQ (result.out.rfind ("Usage: velmor-host", 0), 0u) << result.out;

        // No option in this list is the beginning of another, so a match for one cannot come from
        // the text of a different listed option.
        for (const auto* option : { "--plugin", "--input", "--output", "--sidechain", "--set", "--block-size",
                                    "--state-in", "--state-out", "--info", "--list-parameters", "--latency", "--quiet", "--plot", "--bench" })
            EXPECT_NE (result.out.find (option), std::string::npos) << option;
    }
}

namespace
{
    struct LatencyCase
    {
        const char* name;
        double sampleRate;        ///< 0: the demo (48 kHz)
        // Texts of the form "Name=value"; each is passed behind its own --set.
        std::vector<std::string> settings;
        // In samples at the case's own sample rate, not in milliseconds.
        int expected;
    };

    void PrintTo (const LatencyCase& c, std::ostream* os) { *os << c.name; }

    class HostLatencyTest : public HostTest, public ::testing::WithParamInterface<LatencyCase> {};

    // Lookahead (4 ms by default) + the quality's oversampler latency + the saturator's
    // sample, plus ceil (0.06 fs) while "Linear Phase" splits at an edge, as the host sees
    // it through the bundle right after activating it, before its message loop ran.
    TEST_P (HostLatencyTest, HostSeesTheLatencyOfTheSettings)
    {
        const auto& c = GetParam();
        std::vector<std::string> arguments { "--latency" };

        // The sample rate comes from the input file, so a case with its own rate needs a file
        // written at that rate. Without one the host falls back to the demo.
        if (c.sampleRate > 0.0)
        {
            arguments.push_back ("--input");
            arguments.push_back (writeInput ("in.wav", 2, 4800, c.sampleRate));
        }

        for (const auto& setting : c.settings)
        {
            arguments.push_back ("--set");
            arguments.push_back (setting);
        }

        const auto result = run (arguments);
        ASSERT_TRUE (result.succeeded()) << result.describe();
        EXPECT_EQ (findReportValue (result.out, "latency"), std::to_string (c.expected) + " samples");
        EXPECT_EQ (result.err.find ("warning"), std::string::npos) << "no late latency report: " << result.err;
    }

    // The rows can be checked against each other. At 48 kHz 4 ms are 192 samples, and 192 + 136
    // without lookahead gives 328. At 44.1 kHz 4 ms are 176.4, counted as 176, and 176 + 136 gives
    // 312. Two linear-phase bands add 0.06 * 48000 = 2880; minimum phase, or a single band without
    // an edge, adds nothing.
    INSTANTIATE_TEST_SUITE_P (Settings, HostLatencyTest, ::testing::Values (
        LatencyCase { "Defaults48k", 0.0, {}, 328 },
        LatencyCase { "Defaults44k", 44100.0, {}, 312 },
        LatencyCase { "GoodWithoutLookahead", 0.0, { "Quality=Good", "Ahead=0" }, 136 },
        LatencyCase { "EcoWithoutLookahead", 0.0, { "Quality=Eco", "Ahead=0" }, 2 },
        LatencyCase { "UltraWithoutLookahead", 0.0, { "Quality=Ultra", "Ahead=0" }, 483 },
        LatencyCase { "TwoLinearPhaseBands", 0.0, { "Multi-band Count=2", "Band 1 - High Frequency=1000", "Band 2 - Low Frequency=1000" },
                      328 + 2880 },
        LatencyCase { "TwoMinimumPhaseBands", 0.0, { "Multi-band Count=2", "Band 1 - High Frequency=1000",
                                                     "Band 2 - Low Frequency=1000", "Filter Phase=Minimum Phase" }, 328 },
        LatencyCase { "OneLinearPhaseBandWithoutEdges", 0.0, { "Multi-band Count=1", "Filter Phase=Linear Phase" }, 328 }),
        [] (const ::testing::TestParamInfo<LatencyCase>& c) { return std::string (c.param.name); });
}
