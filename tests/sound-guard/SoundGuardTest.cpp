// The sound guard: each case rendered by this build agrees with its reference render,
// recorded from an earlier build (references/, written by velmor-sound-guard --record),
// within an energy ratio of -110 dB. The stored references are quantised to 2^-23 (about
// -131 dB below the renders' level), so a build that renders exactly the same samples
// measures about -130 dB.

#include "ReferenceRender.h"
#include "RenderDifference.h"
#include "SoundGuardCases.h"
#include "SoundGuardRenderer.h"

#include "dsp/oversampling/CpuFeatures.h"
#include "dsp/oversampling/StageTuners.h"
#include "dsp/saturation/kernels/SaturatorEngineTuning.h"
#include "processor/NewProjectAudioProcessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

static void PrintTo (const SoundGuardCase& c, std::ostream* os)
{
    *os << c.name;
}

namespace
{
    const juce::File referenceFolder (VELMOR_SOUND_GUARD_REFERENCES);

    std::string testName (const ::testing::TestParamInfo<SoundGuardCase>& info)
    {
        return info.param.name.replaceCharacter ('-', '_').toStdString();
    }

    SoundGuardCase findCase (const juce::String& name)
    {
        for (const auto& c : getSoundGuardCases())
            if (c.name == name)
                return c;

        ADD_FAILURE() << "no case " << name;
        return {};
    }

    /** The case rendered (with adjust, when set) against its reference. */
    RenderDifference renderAgainstReference (const SoundGuardCase& c,
                                             const std::function<void (NewProjectAudioProcessor&)>& adjust = {})
    {
        juce::String error;
        const auto reference = ReferenceRender::readFile (referenceFolder.getChildFile (c.name + ".vgrr"), error);

        if (! reference.has_value())
        {
            ADD_FAILURE() << error << " (record the references with velmor-sound-guard --record)";
            return {};
        }

        EXPECT_EQ (reference->sampleRate, SoundGuardRenderer::sampleRate);
        return RenderDifference::between (SoundGuardRenderer::render (c, adjust), reference->samples);
    }

    void expectAgreement (const SoundGuardCase& c, const RenderDifference& difference)
    {
        ::testing::Test::RecordProperty ("energyRatioDb", std::to_string (difference.energyRatioDb));
        ::testing::Test::RecordProperty ("peakDifferenceDbfs", std::to_string (difference.peakDbfs));
        EXPECT_TRUE (difference.agrees()) << c.name << ": energy ratio " << difference.energyRatioDb << " dB, peak difference "
                                          << difference.peakDbfs << " dBFS";
    }

    //==============================================================================
    class SoundGuardTest : public ::testing::TestWithParam<SoundGuardCase> {};

    TEST_P (SoundGuardTest, AgreesWithTheReference)
    {
        expectAgreement (GetParam(), renderAgainstReference (GetParam()));
    }

    INSTANTIATE_TEST_SUITE_P (Cases, SoundGuardTest, ::testing::ValuesIn (getSoundGuardCases()), testName);

    //==============================================================================
    /** Without AVX2 and FMA, as on an older processor: the self-tuning picks among the
        baseline kernels, and the renders still agree. The tunings are cached per process,
        so this runs only in a process that has prepared nothing yet (ctest runs each case
        in a process of its own). */
    class SoundGuardBaselineCpuTest : public ::testing::TestWithParam<SoundGuardCase> {};

    TEST_P (SoundGuardBaselineCpuTest, AgreesWithTheReference)
    {
        if (getSaturatorTuningCounts().total() != 0 || stageTunerMeasurementCount() != 0)
            GTEST_SKIP() << "the self-tuning of this process has already run with the detected features";

        const ScopedCpuFeaturesOverride baseline { CpuFeatures {} };
        expectAgreement (GetParam(), renderAgainstReference (GetParam()));
    }

    INSTANTIATE_TEST_SUITE_P (Cases, SoundGuardBaselineCpuTest,
                              ::testing::Values (findCase ("1band-Ultra-Fat"), findCase ("1band-Good-Punch-MidSide"),
                                                 findCase ("5bands-LinearPhase-Good-Fat"),
                                                 findCase ("5bands-MinimumPhase-Good-Vintage-MidSide")),
                              testName);

    //==============================================================================
    /** The guard hears small changes of the settings: the compared window holds compression,
        saturation and the analog variation at work. */
    struct SmallChange
    {
        const char* description;
        const char* caseName;
        const char* parameterId;
        float value;
    };

    void PrintTo (const SmallChange& change, std::ostream* os)
    {
        *os << change.description << " in " << change.caseName;
    }

    class SoundGuardSensitivityTest : public ::testing::TestWithParam<SmallChange> {};

    TEST_P (SoundGuardSensitivityTest, DisagreesAfterASmallChange)
    {
        const auto change = GetParam();
        const auto difference = renderAgainstReference (findCase (change.caseName), [&] (NewProjectAudioProcessor& p)
        {
            auto* parameter = p.parameters.getParameter (change.parameterId);
            ASSERT_NE (parameter, nullptr);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (change.value));
        });

        RecordProperty ("energyRatioDb", std::to_string (difference.energyRatioDb));
        EXPECT_FALSE (difference.agrees()) << change.description << ": energy ratio " << difference.energyRatioDb << " dB";
    }

    INSTANTIATE_TEST_SUITE_P (Changes, SoundGuardSensitivityTest,
                              ::testing::Values (SmallChange { "Randomness 25 %", "1band-Good-Clean", "analogRandomness", 25.0f },
                                                 SmallChange { "threshold 0.1 dB", "1band-Ultra-Vintage", "threshold", 0.1f },
                                                 SmallChange { "band 4 release 33 ms", "5bands-LinearPhase-Good-Fat",
                                                               "mb4_release", 33.0f },
                                                 SmallChange { "band 2 saturation 50.1 %", "3bands-MinimumPhase-Better-Warm",
                                                               "mb2_saturation", 50.1f }),
                              [] (const ::testing::TestParamInfo<SmallChange>& c)
                              { return juce::String (c.param.description).retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789").toStdString(); });
}
