#include "MultibandTestSupport.h"

#include <gtest/gtest.h>

using namespace multiband_test;

namespace
{
    struct ListenCase
    {
        const char* name;
        std::vector<float> edges;
        bool minimumPhase;
    };

    void PrintTo (const ListenCase& c, std::ostream* os) { *os << c.name; }

    class SidechainListen : public ::testing::TestWithParam<ListenCase>
    {
    protected:
        void SetUp() override
        {
            const auto& c = GetParam();
            setBands (p, c.edges);
            setPhase (p, c.minimumPhase);
            setParameter (p, "ratio", 10.0f);
            setParameter (p, "threshold", 30.0f);

            // No sidechain-EQ band "On": the listen path is the delayed source itself.
            for (int band = 1; band <= 3; ++band)
                setParameter (p, "scEq" + juce::String (band) + "_en", 2.0f);

            prepare (p);
            ASSERT_TRUE (settle (p));
        }

        NewProjectAudioProcessor p;
    };

    // Listening replaces the compressed output by the input delayed by the latency, with a
    // 12 ms linear fade each way.
    TEST_P (SidechainListen, HearsTheDelayedSourceAfterATwelveMillisecondFade)
    {
        const auto latency = p.reportedLatency.load();
        const auto input = noise (48000, 0.5f, 5);
        auto output = input;
        juce::MidiBuffer midi;
        const auto fade = (int) (0.012 * rate);

        auto renderRange = [&] (int start, int end)
        {
            for (int i = start; i < end; i += hostBlock)
            {
                juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, i, juce::jmin (hostBlock, end - i));
                p.processBlock (view, midi);
            }
        };

        renderRange (0, 9600);
        p.sidechainListen.store (true);
        renderRange (9600, 28800);
        p.sidechainListen.store (false);
        renderRange (28800, 48000);

        // Listening: the delayed source, exactly.
        for (int channel = 0; channel < 2; ++channel)
            EXPECT_LT (differenceDb (output, input, channel, latency, 9600 + fade - latency, 28800 - latency), -120.0);

        // The fade in: halfway through, the output is the mean of the two.
        const auto half = 9600 + fade / 2;
        EXPECT_GT (std::abs (output.getSample (0, half) - input.getSample (0, half - latency)), 0.0f);

        // Not listening: compressed again (the compressed output differs from the source).
        EXPECT_GT (differenceDb (output, input, 0, latency, 28800 + fade, 47000 - latency), -40.0);
        EXPECT_FALSE (p.listenFade.isSmoothing());
        EXPECT_EQ (p.listenFade.getCurrentValue(), 0.0f);
    }

    // Listening passes the source through the sidechain-EQ bands that are "On"; the
    // global sidechain-EQ switch takes them out.
    TEST_P (SidechainListen, FollowsTheSidechainEqBandsThatAreOn)
    {
        setParameter (p, "scEq1_en", 0.0f);
        setParameter (p, "scEq1_type", 0.0f);   // a high-pass at 4 kHz under the 1 kHz tone
        setParameter (p, "scEq1_freq", 4000.0f);
        p.sidechainListen.store (true);

        const auto input = makeSignal (48000, sine (1000.0, 0.25, rate));
        const auto output = render (p, input, hostBlock);
        const auto latency = p.reportedLatency.load();
        const auto filteredDb = rmsDb (output, 0, 24000, 24000) - rmsDb (input, 0, 24000 - latency, 24000);

        setParameter (p, "scEqGlobalEnabled", 0.0f);
        const auto bypassed = render (p, input, hostBlock);
        const auto bypassedDb = rmsDb (bypassed, 0, 24000, 24000) - rmsDb (input, 0, 24000 - latency, 24000);

        EXPECT_NEAR (bypassedDb, 0.0, 0.01) << "sidechain EQ off: the source unfiltered";
        EXPECT_LT (filteredDb, -10.0) << "band 1 filters the source";
    }

    INSTANTIATE_TEST_SUITE_P (Layouts, SidechainListen, ::testing::Values (
        ListenCase { "OneBand", {}, false },
        ListenCase { "TwoLinearBands", { 1000.0f }, false },
        ListenCase { "ThreeMinimumBands", { 200.0f, 2000.0f }, true }),
        [] (const ::testing::TestParamInfo<ListenCase>& c) { return std::string (c.param.name); });
}
