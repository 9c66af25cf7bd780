/*
 * Pins down the parameter set of the processor: ids and their order, display names, text
 * conversion in both directions, ranges and defaults, for a main instance and for a band child.
 * The expected ids are built by hand in creation order and compared with what the processors list;
 * the child's list is the same one with the multiband block cut out. Value tests work in real
 * units and go through the fixture's helpers, which convert to and from the 0 to 1 scale that the
 * parameter calls use. The last test builds its own processors, because the AutoGain default
 * depends on a shared preference.
 */
#include "presets/ParameterIds.h"
#include "processor/NewProjectAudioProcessor.h"

#include <gtest/gtest.h>

namespace
{
    // Keeps the order of getParameters(), which the layout tests compare index by index. A
    // parameter that is not a RangedAudioParameter is left out, so it would not show up in the
    // counts.
    juce::StringArray parameterIds (juce::AudioProcessor& processor)
    {
        juce::StringArray ids;

        for (auto* p : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                ids.add (ranged->getParameterID());

        return ids;
    }

    // Adding a parameter to the processor means adding its id here at the same position. The sizes
    // add up as 21 leading ids, 60 for the sidechain EQ and compressorHarmonics (82 so far), then
    // mbCount and mbEnabled1, 4 * 17 for bands 2 to 5, scEqGlobalEnabled, 15 detector ids and 20
    // spread and parity ids: 188.
    juce::StringArray expectedMainIds()
    {
        juce::StringArray ids { "threshold", "ratio", "attack", "release", "saturation", "drywet", "link", "gain",
                                "power", "oversampling", "filterPhase", "analogRandomness", "grLimit", "knee", "ahead",
                                "msMode", "auto", "scMix", "scDetectorMode", "compBandLow", "compBandHigh" };

        for (int n = 1; n <= 10; ++n)
            for (auto* suffix : { "_en", "_type", "_freq", "_gain", "_q", "_order" })
                ids.add ("scEq" + juce::String (n) + suffix);

        ids.add ("compressorHarmonics");
        ids.add ("mbCount");
        ids.add ("mbEnabled1");

        // Band 1 has no mbRange ids and no "mb1_" copies: its settings are the unprefixed ids at
        // the top of the list.
        for (int b = 2; b <= 5; ++b)
        {
            const auto n = juce::String (b);
            ids.add ("mbEnabled" + n);
            ids.add ("mbRange" + n + "Low");
            ids.add ("mbRange" + n + "High");

            for (auto* id : { "threshold", "ratio", "attack", "release", "saturation", "drywet", "link", "gain",
                              "grLimit", "knee", "msMode", "auto", "scDetectorMode", "compressorHarmonics" })
                ids.add ("mb" + n + "_" + id);
        }

        ids.add ("scEqGlobalEnabled");

        for (int b = 1; b <= 5; ++b)
            for (auto* suffix : { "Override", "Low", "High" })
                ids.add ("mbDetector" + juce::String (b) + suffix);

        // Spread and parity stand here, apart from the other EQ ids of the same band, so the order
        // is not grouped by EQ band.
        for (int n = 1; n <= 10; ++n)
        {
            ids.add ("scEq" + juce::String (n) + "_spread");
            ids.add ("scEq" + juce::String (n) + "_parity");
        }

        return ids;
    }

    // Holds one processor of each kind; the constructor flag true makes a band child.
    class ParameterLayoutTest : public ::testing::Test
    {
    protected:
        NewProjectAudioProcessor main { false };
        NewProjectAudioProcessor child { true };

        // Returns a reference, so an unknown id has to throw; the exception fails the test with
        // the id in its message instead of dereferencing null.
        juce::RangedAudioParameter& parameter (NewProjectAudioProcessor& p, const juce::String& id)
        {
            auto* found = p.parameters.getParameter (id);

            if (found == nullptr)
                throw std::runtime_error (("no parameter " + id).toStdString());

            return *found;
        }

        // Takes the value in the parameter's own units, because getText() expects it normalised. A
        // maximumLength of 0 leaves the text uncut, while 3 turns "25.00 ms" into "25.".
        juce::String textAt (const juce::String& id, float value, int maximumLength = 0)
        {
            auto& p = parameter (main, id);
            return p.getText (p.convertTo0to1 (value), maximumLength);
        }

        // The reverse of textAt: getValueForText() gives a normalised value, which is turned back
        // into the parameter's own units.
        float valueFor (const juce::String& id, const juce::String& text)
        {
            auto& p = parameter (main, id);
            return p.convertFrom0to1 (p.getValueForText (text));
        }
    };

    TEST_F (ParameterLayoutTest, MainInstanceHasAllParametersInCreationOrder)
    {
        const auto ids = parameterIds (main);
        const auto expected = expectedMainIds();
        // Both sizes are asserted before the loop, so the indices below are valid in both lists.
        ASSERT_EQ (expected.size(), 188);
        ASSERT_EQ (ids.size(), 188);

        for (int i = 0; i < 188; ++i)
            EXPECT_EQ (ids[i], expected[i]) << "index " << i;

        EXPECT_EQ (ids[82], juce::String ("mbCount"));
    }

    TEST_F (ParameterLayoutTest, BandChildHasTheCommonParametersOnly)
    {
        const auto ids = parameterIds (child);
        auto expected = expectedMainIds();
        // The cut takes in both ends, hence the + 1. It removes indices 82 to 167, that is 86 ids,
        // and 188 - 86 leaves 102, with scEq1_spread moving up to index 82.
        expected.removeRange (expected.indexOf ("mbCount"), expected.indexOf ("mbDetector5High") - expected.indexOf ("mbCount") + 1);

        ASSERT_EQ (ids.size(), 102);
        EXPECT_EQ (ids, expected);
        EXPECT_EQ (ids[82], juce::String ("scEq1_spread"));
    }

    struct NameCase
    {
        const char* id;
        const char* mainName;
        const char* childName;
    };

    TEST_F (ParameterLayoutTest, DisplayNamesOfMainAndChild)
    {
        // Parameters that exist once per band carry "Band 1 - " in the main instance and no band
        // in a child. Shared ones read the same in both, and compBandLow keeps its prefix even in
        // the child.
        const NameCase cases[] {
            { "threshold", "Band 1 - Threshold", "Threshold" },
            { "grLimit", "Band 1 - Gain Reduction Limit", "Gain Reduction Limit" },
            { "compressorHarmonics", "Band 1 - Compressor Style", "Compressor Style" },
            { "compBandLow", "Band 1 - Low Frequency", "Band 1 - Low Frequency" },
            { "ahead", "Ahead", "Ahead" },
            { "oversampling", "Quality", "Quality" },
            { "scEq4_order", "Sidechain EQ 4 Slope", "Sidechain EQ 4 Slope" },
            { "scEq10_parity", "Sidechain EQ 10 Harmonics Mode", "Sidechain EQ 10 Harmonics Mode" },
        };

        for (const auto& c : cases)
        {
            EXPECT_EQ (parameter (main, c.id).getName (128), juce::String (c.mainName)) << c.id;
            EXPECT_EQ (parameter (child, c.id).getName (128), juce::String (c.childName)) << c.id;
        }

        EXPECT_EQ (parameter (main, "mb3_grLimit").getName (128), juce::String ("Band 3 - Gain Reduction Limit"));
        EXPECT_EQ (parameter (main, "mbDetector2Override").getName (128), juce::String ("Band 2 - Detector Independent Range"));
        EXPECT_EQ (parameter (main, "mbCount").getName (128), juce::String ("Multi-band Count"));
    }

    struct TextCase
    {
        const char* id;
        float value;
        int maximumLength;
        const char* text;
    };

    TEST_F (ParameterLayoutTest, ValueToText)
    {
        // Several parameters show something other than the stored number. The grLimit text is 48.1
        // minus the value, so 12.1 reads 36.0 dB, while 0 is set apart as no limit at all. The
        // threshold is stored positive and shown negated, a stored attack of 5 reads 25 ms, and an
        // order of 2 reads 12 dB/oct. A ratio reads "Inf:1" at 25 but still as a number at 24.99.
        const TextCase cases[] {
            { "ratio", 25.0f, 0, "Inf:1" },
            { "ratio", 24.99f, 0, "24.99:1" },
            { "ratio", 4.0f, 0, "4.00:1" },
            { "grLimit", 0.0f, 0, "Unlimited" },
            { "grLimit", 0.1f, 0, "48.0 dB" },
            { "grLimit", 12.1f, 0, "36.0 dB" },
            { "grLimit", 48.1f, 0, "0.0 dB" },
            { "threshold", 0.0f, 0, "0.0 dB" },
            { "threshold", 20.0f, 0, "-20.0 dB" },
            { "attack", 5.0f, 0, "25.00 ms" },
            { "attack", 5.0f, 3, "25." },
            { "scDetectorMode", 0.5f, 0, "50.0 %" },
            { "scEq1_q", 0.8f, 0, "0.80" },
            { "scEq1_order", 2.0f, 0, "12.0 dB/oct" },
            { "scEq2_freq", 1000.0f, 0, "1000.00 Hz" },
            { "gain", -3.0f, 0, "-3.00 dB" },
            { "knee", 32.0f, 0, "32.00 dB" },
            { "mb2_threshold", 20.0f, 0, "-20.0 dB" },
            { "mb4_ratio", 25.0f, 0, "Inf:1" },
            { "mbDetector3Low", 20.0f, 0, "20.00 Hz" },
            { "scEq3_spread", 75.0f, 0, "75.00" },
        };

        for (const auto& c : cases)
            EXPECT_EQ (textAt (c.id, c.value, c.maximumLength), juce::String (juce::CharPointer_UTF8 (c.text)))
                << c.id << " at " << c.value;
    }

    struct ParseCase
    {
        const char* id;
        const char* text;
        float value;
    };

    TEST_F (ParameterLayoutTest, TextToValue)
    {
        // Typed text goes through the same mappings backwards: "6" for grLimit gives 48.1 - 6 =
        // 42.1. The sign does not matter for threshold and grLimit, so "-36" and "36" both give
        // 12.1, and "inf" is accepted in either case.
        const ParseCase cases[] {
            { "ratio", "inf", 25.0f },
            { "ratio", "INF", 25.0f },
            { "ratio", "Inf:1", 25.0f },
            { "ratio", "\xe2\x88\x9e", 25.0f },
            { "ratio", "4", 4.0f },
            { "grLimit", "off", 0.0f },
            { "grLimit", "Unlimited", 0.0f },
            { "grLimit", "6", 42.1f },
            { "grLimit", "36", 12.1f },
            { "grLimit", "-36", 12.1f },
            { "threshold", "-20", 20.0f },
            { "threshold", "20", 20.0f },
            { "attack", "25", 5.0f },
            { "scDetectorMode", "50", 0.5f },
            { "scEq1_order", "12", 2.0f },
        };

        // The text is read as UTF-8 because one entry has bytes outside ASCII. The tolerance
        // covers rounding on the way through the normalised value.
        for (const auto& c : cases)
            EXPECT_NEAR (valueFor (c.id, juce::CharPointer_UTF8 (c.text)), c.value, 1.0e-3f) << c.id << " '" << c.text << "'";
    }

    TEST_F (ParameterLayoutTest, RangesAndDefaults)
    {
        auto& threshold = parameter (main, "threshold");
        // A skew below 1 gives the low end more of the control's travel. The middle position lies
        // at 0.5^(1 / skew) of the range: about a third for 0.631 and about a tenth for 0.301.
        EXPECT_NEAR (threshold.getNormalisableRange().skew, 0.631f, 0.001f);
        EXPECT_NEAR (parameter (main, "attack").getNormalisableRange().skew, 0.301f, 0.001f);
        EXPECT_NEAR (parameter (main, "release").getNormalisableRange().skew, 0.187f, 0.001f);
        EXPECT_NEAR (parameter (main, "scDetectorMode").getNormalisableRange().skew, 0.431f, 0.001f);

        struct DefaultCase { const char* id; float value; };
        // These values are in the parameters' own units, not in display text: the ratio of 25 is
        // the one shown as "Inf:1", and the attack of 5 is 25 ms.
        const DefaultCase defaults[] {
            { "ratio", 25.0f }, { "attack", 5.0f }, { "release", 30.0f }, { "saturation", 50.0f }, { "knee", 32.0f },
            { "ahead", 4.0f }, { "analogRandomness", 25.0f }, { "compBandHigh", 20000.0f }, { "scEq1_freq", 20.0f },
            { "scEq2_freq", 1000.0f }, { "scEq3_freq", 10000.0f }, { "scEq4_freq", 720.0f }, { "scEq10_freq", 1800.0f },
            { "scEq1_en", 0.0f }, { "scEq3_en", 0.0f }, { "scEq4_en", 2.0f }, { "scEq1_type", 0.0f }, { "scEq3_type", 3.0f },
            { "scEq5_type", 2.0f }, { "scEq7_order", 2.0f }, { "mbCount", 1.0f }, { "mbEnabled3", 1.0f },
            { "scEqGlobalEnabled", 1.0f }, { "mbDetector2Override", 0.0f }, { "mbDetector2High", 20000.0f },
            { "scEq6_spread", 75.0f }, { "power", 1.0f }, { "filterPhase", 0.0f },
        };

        for (const auto& d : defaults)
        {
            auto& p = parameter (main, d.id);
            EXPECT_NEAR (p.convertFrom0to1 (p.getDefaultValue()), d.value, 1.0e-3f) << d.id;
        }

        // Checks the text at the low end of the range, wherever that starts, and at 64, where 6
        // dB/oct per step gives 384.
        auto& slope = parameter (main, "scEq1_order");
        EXPECT_EQ (textAt ("scEq1_order", slope.getNormalisableRange().start), juce::String ("1.0 dB/oct"));
        EXPECT_EQ (textAt ("scEq1_order", 64.0f), juce::String ("384.0 dB/oct"));
    }

    TEST_F (ParameterLayoutTest, BandCopiesMatchBandOne)
    {
        // Bands are 0-based here, so band 2 has the "mb3_" ids; band 0 is the original and is not
        // compared with itself.
        for (int band = 1; band < 5; ++band)
        {
            for (auto* id : perBandParameterIds)
            {
                auto& original = parameter (main, id);
                auto& copy = parameter (main, bandParameterId (band, id));
                // The comparisons are exact, so a copy has to be created with the same numbers as
                // band 1, not merely close ones. The text is compared at 0.37, a point inside the
                // range, to catch a copy with a different formatter.
                EXPECT_EQ (copy.getNormalisableRange().start, original.getNormalisableRange().start) << id;
                EXPECT_EQ (copy.getNormalisableRange().end, original.getNormalisableRange().end) << id;
                EXPECT_EQ (copy.getNormalisableRange().skew, original.getNormalisableRange().skew) << id;
                EXPECT_EQ (copy.getDefaultValue(), original.getDefaultValue()) << id;
                EXPECT_EQ (copy.getText (0.37f, 0), original.getText (0.37f, 0)) << id;
                EXPECT_EQ (copy.getLabel(), original.getLabel()) << id;
            }
        }

        // Equal ranges and texts do not prove an equal type, so the choice and bool parameters are
        // checked by cast.
        auto* msMode = dynamic_cast<juce::AudioParameterChoice*> (&parameter (main, "mb3_msMode"));
        ASSERT_NE (msMode, nullptr);
        EXPECT_EQ (msMode->choices, juce::StringArray ({ "Stereo", "M/S" }));
        EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (&parameter (main, "mb5_auto")), nullptr);
    }

    TEST (ParameterLayoutAutoGain, DefaultFollowsTheStartUpPreference)
    {
        auto preferences = VelmorPreferences::getSharedInstance();
        // The preferences object is shared, so a changed value would also reach processors built
        // later in the same run.
        const auto previous = preferences->autoGainAtStartup;

        for (const bool preference : { false, true })
        {
            // Has to be set before the processor is built, since the constructor creates the
            // parameters with their defaults. That is why each preference gets a new processor.
            preferences->autoGainAtStartup = preference;
            NewProjectAudioProcessor processor;

            for (int band = 0; band < 5; ++band)
            {
                auto* p = processor.parameters.getParameter (bandParameterId (band, "auto"));
                ASSERT_NE (p, nullptr);
                // The normalised value of an on/off parameter is 0 or 1, so 0.5 separates the two.
                // The current value is checked as well, because a new instance must also start in
                // the preferred state.
                EXPECT_EQ (p->getDefaultValue() > 0.5f, preference) << "band " << band;
                EXPECT_EQ (p->getValue() > 0.5f, preference) << "band " << band;
            }
        }

        preferences->autoGainAtStartup = previous;
    }
}
