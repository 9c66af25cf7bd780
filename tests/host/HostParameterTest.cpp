/*
 * Checks that --set values given to the host take effect in the plug-in. Each table row goes
 * through two runs: a render that sets one parameter, reports it and saves the state, then a run
 * that loads this state and lists the parameters. The remaining tests cover a name the plug-in
 * doesn't have and two settings of the same parameter.
 */
#include "HostTestSupport.h"

namespace
{
    struct SetCase
    {
        const char* name;
        const char* setting;        ///< the --set argument
        const char* parameter;      ///< the parameter's full name
        const char* expectedText;   ///< its text once set
    };

    void PrintTo (const SetCase& c, std::ostream* os) { *os << c.name; }

    // HostTest is already the test base class, so the parameter access is mixed in through the
    // interface alone.
    class SetParameterTest : public HostTest, public ::testing::WithParamInterface<SetCase>
    {
    };

    // The value must reach the plug-in itself: it is read back from the state the plug-in
    // writes after the render, restored into a fresh instance.
    TEST_P (SetParameterTest, ReachesThePluginAndSurvivesItsState)
    {
        const auto& c = GetParam();
        const auto render = run ({ "--input", writeInput ("in.wav", 2), "--output", path ("out.wav"), "--quiet",
                                   "--set", c.setting, "--state-out", path ("state.bin") });
        ASSERT_TRUE (render.succeeded()) << render.describe();
        // The report shows the plug-in's own text, not the argument: "Band 1 - Ratio=4" is
        // reported as "Band 1 - Ratio = 4.00:1".
        EXPECT_EQ (findReportValue (render.out, "set"), std::string (c.parameter) + " = " + c.expectedText);

        // There is no --set here, so the value can only come from the state file.
        const auto restored = run ({ "--state-in", path ("state.bin"), "--list-parameters" });
        ASSERT_TRUE (restored.succeeded()) << restored.describe();

        const auto rows = parseParameterList (restored.out);
        const auto row = std::find_if (rows.begin(), rows.end(), [&c] (const ParameterRow& r) { return r.name == c.parameter; });
        // Must stop the test on a missing name, because the iterator is dereferenced next.
        ASSERT_NE (row, rows.end()) << c.parameter;
        EXPECT_EQ (row->text, c.expectedText);
        // If a row set the default value, a state that lost the setting would pass too, so table
        // rows need values other than the default.
        EXPECT_NE (row->text, row->defaultText);
    }

    INSTANTIATE_TEST_SUITE_P (Settings, SetParameterTest, ::testing::Values (
        SetCase { "Ratio", "Band 1 - Ratio=4", "Band 1 - Ratio", "4.00:1" },
        SetCase { "ThresholdWithUnit", "Band 1 - Threshold=-12 dB", "Band 1 - Threshold", "-12.0 dB" },
        SetCase { "AttackOfBand2", "Band 2 - Attack=10 ms", "Band 2 - Attack", "10.00 ms" },
        SetCase { "GainReductionLimit", "Band 1 - Gain Reduction Limit=12 dB", "Band 1 - Gain Reduction Limit", "12.0 dB" },
        SetCase { "QualityChoice", "Quality=Ultra", "Quality", "Ultra" },
        SetCase { "PowerSwitch", "Power=Off", "Power", "Off" },
        SetCase { "BandCount", "Multi-band Count=3", "Multi-band Count", "3" },
        SetCase { "SidechainEqType", "Sidechain EQ 3 Type=Peak", "Sidechain EQ 3 Type", "Peak" },
        SetCase { "NameInAnyCase", "quality=Better", "Quality", "Better" },
        SetCase { "WrapperBypass", "Bypass=On", "Bypass", "On" }),
        [] (const ::testing::TestParamInfo<SetCase>& p) { return std::string (p.param.name); });

    //==============================================================================
    using ParameterErrorTest = HostTest;

    TEST_F (ParameterErrorTest, UnknownNameFailsAndNamesIt)
    {
        // The first setting is valid, which shows that one bad name is enough to refuse the whole
        // run.
        const auto result = run ({ "--input", writeInput ("in.wav", 2), "--output", path ("out.wav"), "--quiet",
                                   "--set", "Band 1 - Ratio=4", "--set", "Band 9 - Threshold=3" });
        ASSERT_TRUE (result.exited()) << result.describe();
        EXPECT_EQ (result.exitCode, 1);
        EXPECT_NE (result.err.find ("unknown parameter \"Band 9 - Threshold\""), std::string::npos) << result.err;
        EXPECT_FALSE (file ("out.wav").exists());
    }

    TEST_F (ParameterErrorTest, LaterSettingsOfOneParameterWin)
    {
        const auto result = run ({ "--set", "Quality=Eco", "--set", "Quality=Ultra", "--list-parameters" });
        ASSERT_TRUE (result.succeeded()) << result.describe();

        const auto rows = parseParameterList (result.out);
        ASSERT_GT (rows.size(), 9u);
        // Picks the row by position, not by name: Quality is expected as the tenth parameter, so
        // inserting one ahead of it means changing this index and the size check above.
        EXPECT_EQ (rows[9].text, "Ultra");
    }
}
