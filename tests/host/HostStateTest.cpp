/*
 * Runs the offline host on saved plug-in states, whole, cut short, altered or random, and checks
 * that it ends by itself with either usable output or a reported error. SetUp first lets the host
 * write a genuine state and locates the wrapper's trailer in it, working backwards from the end.
 * The damage tests build their states from it, pair each with a label and hand the list to one
 * helper, which writes the files, runs the host on them in parallel and judges each result. The
 * round-trip test instead compares states and parameter texts between runs.
 */
#include "HostTestSupport.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <map>

namespace
{
    constexpr const char* jucePrivateDataIdentifier = "JUCEPrivateData";
    // Length without the terminating null, which is not part of the state, so the identifier has
    // to be compared with memcmp over exactly this many bytes.
    constexpr size_t identifierSize = 15;

    /** Where the parts of a state written by JUCE's VST3 wrapper lie: the plug-in's own
        block, a zero int64, the wrapper's private data, its size as an int64 and the
        identifier "JUCEPrivateData" at the very end. */
    struct StateLayout
    {
        size_t zeroMarkerStart = 0;     ///< = the plug-in block's size
        size_t privateDataStart = 0;
        size_t sizeFieldStart = 0;
        size_t identifierStart = 0;
        size_t total = 0;
    };

    // Only the end of a state has a fixed shape, so the offsets are worked out backwards. With 200
    // bytes and a stored size of 16, the identifier starts at 185, the size field at 177, the
    // private data at 161 and the zero marker at 153, which is also the size of the plug-in's
    // block.
    StateLayout findLayout (const juce::MemoryBlock& state)
    {
        StateLayout layout;
        layout.total = state.getSize();

        // The smallest trailer is 31 bytes: 15 for the identifier and 8 each for the size field
        // and the zero marker. Anything shorter keeps every offset at zero, with only the total
        // filled in.
        if (layout.total < identifierSize + 16)
            return layout;

        const auto* bytes = static_cast<const char*> (state.getData());
        layout.identifierStart = layout.total - identifierSize;
        layout.sizeFieldStart = layout.identifierStart - 8;

        // The field has no guaranteed alignment inside the block, so it is copied out rather than
        // read through a cast pointer. It is stored little-endian, hence the swap on big-endian
        // machines.
        juce::uint64 privateSize = 0;
        std::memcpy (&privateSize, bytes + layout.sizeFieldStart, 8);
        privateSize = juce::ByteOrder::swapIfBigEndian (privateSize);

        layout.privateDataStart = layout.sizeFieldStart - (size_t) privateSize;
        layout.zeroMarkerStart = layout.privateDataStart - 8;
        return layout;
    }

    // Exclusive-or changes exactly the bits in the mask, so any mask but zero gives a byte that
    // differs from the original: 0x00 with 0xff becomes 0xff, 0x5a becomes 0xa5. The position must
    // lie inside the state. The source stays untouched, so one real state serves many variants.
    juce::MemoryBlock withBitsFlipped (const juce::MemoryBlock& state, size_t position, juce::uint8 mask)
    {
        auto copy = state;
        static_cast<juce::uint8*> (copy.getData())[position] ^= mask;
        return copy;
    }

    // Overwrites only the 8 size bytes and leaves the length and all other bytes as they were. The
    // field's place is counted from the end, so it doesn't depend on the size stored there. The
    // state must be long enough for findLayout to find a trailer.
    juce::MemoryBlock withSizeField (const juce::MemoryBlock& state, juce::uint64 value)
    {
        auto copy = state;
        const auto littleEndian = juce::ByteOrder::swapIfBigEndian (value);
        std::memcpy (static_cast<char*> (copy.getData()) + findLayout (state).sizeFieldStart, &littleEndian, 8);
        return copy;
    }

    // True for an empty buffer as well, so callers have to check the channel and sample counts
    // separately.
    bool allFinite (const juce::AudioBuffer<float>& buffer)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (! std::isfinite (buffer.getSample (channel, i)))
                    return false;

        return true;
    }

    // The same size and seed give the same bytes on every run, so a failing case can be repeated
    // from its label alone.
    juce::MemoryBlock randomBytes (size_t size, juce::int64 seed)
    {
        juce::Random random (seed);
        juce::MemoryBlock block (size);

        for (size_t i = 0; i < size; ++i)
            static_cast<juce::uint8*> (block.getData())[i] = (juce::uint8) random.nextInt (256);

        return block;
    }

    //==============================================================================
    /** A real state of the plug-in, written by the host, and a short input to render. */
    class HostStateTest : public HostTest
    {
    protected:
        static constexpr int inputSamples = 2400;

        void SetUp() override
        {
            HostTest::SetUp();
            writeInput ("in.wav", 2, inputSamples);

            // Two values are set explicitly before the state is written. Later tests only read
            // this state or work on copies of it.
            const auto result = run ({ "--set", "Band 1 - Ratio=4", "--set", "Quality=Better", "--latency",
                                       "--state-out", path ("real.bin") });
            ASSERT_TRUE (result.succeeded()) << result.describe();
            ASSERT_TRUE (file ("real.bin").loadFileAsData (realState));

            // findLayout copes with a short state, but the memcmp below would read past its end,
            // so the size is asserted before the identifier. The last assertion fails when fewer
            // than 8 bytes precede the private data, because the unsigned subtraction then wraps
            // to a huge marker offset.
            layout = findLayout (realState);
            ASSERT_GE (realState.getSize(), identifierSize + 16);
            ASSERT_EQ (std::memcmp (static_cast<const char*> (realState.getData()) + layout.identifierStart,
                                    jucePrivateDataIdentifier, identifierSize), 0)
                << "the state does not end in the wrapper's private data";
            ASSERT_LT (layout.zeroMarkerStart, layout.privateDataStart);
        }

        /** Feeds every state through --state-in and renders after it. Each run must end
            without a crash, either successfully with a complete output and a state
            written after it, or with a clean error. */
        void expectEveryStateIsSurvived (const std::vector<std::pair<std::string, juce::MemoryBlock>>& states)
        {
            // All files are written before any host starts. The index in each name (bad0.bin,
            // out0.wav, after0.bin) keeps parallel runs in the shared folder from overwriting each
            // other's files.
            std::vector<HostInvocation> runs;

            for (size_t i = 0; i < states.size(); ++i)
            {
                const auto n = juce::String ((int) i);
                ASSERT_TRUE (file ("bad" + n + ".bin").replaceWithData (states[i].second.getData(), states[i].second.getSize())
                             || states[i].second.isEmpty());

                // Replacing a file with zero bytes deletes it in JUCE, so the empty case creates
                // the file itself. Otherwise the host would be tested on a missing file instead of
                // an empty one.
                if (states[i].second.isEmpty())
                {
                    ASSERT_TRUE (file ("bad" + n + ".bin").create().wasOk());
                }

                runs.push_back ({ { "--state-in", path ("bad" + n + ".bin"), "--input", path ("in.wav"),
                                    "--output", path ("out" + n + ".wav"), "--state-out", path ("after" + n + ".bin"), "--quiet" },
                                  folder, {} });
            }

            // Results come back in the order of the invocations, so index i below still belongs to
            // state i although the runs overlap.
            const auto results = runHosts (runs);

            for (size_t i = 0; i < states.size(); ++i)
            {
                SCOPED_TRACE (states[i].first);
                const auto& result = results[i];
                const auto n = juce::String ((int) i);

                // Being killed at the time limit counts as not exited, so a hang fails here just
                // like a crash. This assertion leaves the helper, and the states after it are not
                // judged.
                ASSERT_TRUE (result.exited()) << result.describe();

                if (result.exitCode != 0)
                {
                    EXPECT_EQ (result.exitCode, 1) << result.describe();
                    // Searching backwards from position 0 can match only at the very start, so
                    // this is a prefix test: the error has to be the first thing on standard
                    // error.
                    EXPECT_EQ (result.err.rfind ("velmor-host: error: ", 0), 0u) << result.describe();
                    continue;
                }

                const auto output = readTestWav (file ("out" + n + ".wav"));
                ASSERT_TRUE (output.has_value()) << result.describe();
                EXPECT_EQ (output->samples.getNumChannels(), 2);
                EXPECT_EQ (output->samples.getNumSamples(), inputSamples);
                EXPECT_TRUE (allFinite (output->samples));
                EXPECT_GT (file ("after" + n + ".bin").getSize(), (juce::int64) identifierSize) << "no state after the render";
            }
        }

        juce::MemoryBlock realState;
        StateLayout layout;
    };

    //==============================================================================
    TEST_F (HostStateTest, RoundTripRestoresEveryChangedValue)
    {
        // Covers number, choice and switch parameters in several bands. The second run gets none
        // of these settings on its command line, so whatever it lists must have come from a.bin.
        const auto first = run ({ "--input", path ("in.wav"), "--output", path ("out.wav"), "--quiet",
                                  "--set", "Band 1 - Threshold=-20 dB", "--set", "Filter Phase=Minimum Phase",
                                  "--set", "Band 3 - Compressor Style=Vintage", "--set", "Sidechain EQ 7 Q=2",
                                  "--set", "Bypass=On", "--state-out", path ("a.bin") });
        ASSERT_TRUE (first.succeeded()) << first.describe();

        const auto second = run ({ "--state-in", path ("a.bin"), "--list-parameters", "--state-out", path ("b.bin") });
        ASSERT_TRUE (second.succeeded()) << second.describe();

        // A run with neither settings nor a state provides the default state for comparison.
        // Without it, a host that ignored its settings and wrote the same bytes each time would
        // pass the equality check.
        const auto fresh = run ({ "--list-parameters", "--state-out", path ("d.bin") });
        ASSERT_TRUE (fresh.succeeded()) << fresh.describe();

        juce::MemoryBlock a, b, d;
        ASSERT_TRUE (file ("a.bin").loadFileAsData (a));
        ASSERT_TRUE (file ("b.bin").loadFileAsData (b));
        ASSERT_TRUE (file ("d.bin").loadFileAsData (d));
        EXPECT_TRUE (a == b) << "the restored plug-in writes another state than it was given";
        EXPECT_FALSE (a == d);

        std::map<std::string, std::string> texts;

        for (const auto& row : parseParameterList (second.out))
            texts[row.name] = row.text;

        // A name absent from the list yields an empty text through the map's operator, so it fails
        // the comparison instead of stopping the test.
        EXPECT_EQ (texts["Band 1 - Threshold"], "-20.0 dB");
        EXPECT_EQ (texts["Filter Phase"], "Minimum Phase");
        EXPECT_EQ (texts["Band 3 - Compressor Style"], "Vintage");
        EXPECT_EQ (texts["Sidechain EQ 7 Q"], "2.00");
        EXPECT_EQ (texts["Bypass"], "On");
        // No run in this test sets the ratio. The 4 from SetUp belongs to another process and
        // another state file, so it must not show up here.
        EXPECT_EQ (texts["Band 1 - Ratio"], "Inf:1");
    }

    // The unaltered state goes through the same helper as the damaged ones, which exercises the
    // helper's own files and checks on genuine input.
    TEST_F (HostStateTest, RealStateRendersLikeAnyOther)
    {
        expectEveryStateIsSurvived ({ { "real state", realState } });
    }

    //==============================================================================
    struct TruncationCase
    {
        const char* name;
        // Takes the real state's size and returns how many bytes to keep. It is a function because
        // the cases are built when tests are registered, before SetUp has produced a state.
        std::function<size_t (size_t)> length;
    };

    // GoogleTest finds this by argument lookup and prints the name; without it, it would dump the
    // raw bytes of the struct.
    void PrintTo (const TruncationCase& c, std::ostream* os) { *os << c.name; }

    class TruncatedStateTest : public HostStateTest, public ::testing::WithParamInterface<TruncationCase>
    {
    };

    TEST_P (TruncatedStateTest, NeverCrashesTheHost)
    {
        // Capped at the real size, so the copy below cannot read past the end of the state,
        // whatever a case returns.
        const auto length = juce::jmin (GetParam().length (realState.getSize()), realState.getSize());
        expectEveryStateIsSurvived ({ { "first " + std::to_string (length) + " bytes",
                                        juce::MemoryBlock (realState.getData(), length) } });
    }

    // Seven, eight and nine bytes lie just around the width of one int64. Dropping only the last
    // byte keeps nearly everything but breaks the identifier at the end.
    INSTANTIATE_TEST_SUITE_P (Lengths, TruncatedStateTest, ::testing::Values (
        TruncationCase { "Empty", [] (size_t) { return (size_t) 0; } },
        TruncationCase { "OneByte", [] (size_t) { return (size_t) 1; } },
        TruncationCase { "SevenBytes", [] (size_t) { return (size_t) 7; } },
        TruncationCase { "EightBytes", [] (size_t) { return (size_t) 8; } },
        TruncationCase { "NineBytes", [] (size_t) { return (size_t) 9; } },
        TruncationCase { "Half", [] (size_t size) { return size / 2; } },
        TruncationCase { "AllButTheLastByte", [] (size_t size) { return size - 1; } }),
        [] (const ::testing::TestParamInfo<TruncationCase>& p) { return std::string (p.param.name); });

    //==============================================================================
    // Every byte of the wrapper's trailer, region by region, with all bits flipped.
    TEST_F (HostStateTest, FlippedBytesInTheZeroMarkerNeverCrashTheHost)
    {
        std::vector<std::pair<std::string, juce::MemoryBlock>> states;

        for (auto i = layout.zeroMarkerStart; i < layout.privateDataStart; ++i)
            states.push_back ({ "zero marker byte " + std::to_string (i - layout.zeroMarkerStart), withBitsFlipped (realState, i, 0xff) });

        expectEveryStateIsSurvived (states);
    }

    TEST_F (HostStateTest, FlippedBytesInThePrivateDataNeverCrashTheHost)
    {
        std::vector<std::pair<std::string, juce::MemoryBlock>> states;

        for (auto i = layout.privateDataStart; i < layout.sizeFieldStart; ++i)
            states.push_back ({ "private data byte " + std::to_string (i - layout.privateDataStart), withBitsFlipped (realState, i, 0xff) });

        expectEveryStateIsSurvived (states);
    }

    // Gives 24 states, three masks for each of 8 bytes. For a stored size of 16, flipping the
    // lowest byte yields 17, 144 or 239, while the same masks on the highest byte yield enormous
    // values, so both near misses and wild offsets are covered.
    TEST_F (HostStateTest, FlippedBitsInTheSizeFieldNeverCrashTheHost)
    {
        std::vector<std::pair<std::string, juce::MemoryBlock>> states;

        for (auto i = layout.sizeFieldStart; i < layout.identifierStart; ++i)
            for (const juce::uint8 mask : { 0x01, 0x80, 0xff })
                states.push_back ({ "size field byte " + std::to_string (i - layout.sizeFieldStart) + " ^ " + std::to_string (mask),
                                    withBitsFlipped (realState, i, mask) });

        expectEveryStateIsSurvived (states);
    }

    TEST_F (HostStateTest, FlippedBytesInTheIdentifierNeverCrashTheHost)
    {
        std::vector<std::pair<std::string, juce::MemoryBlock>> states;

        for (auto i = layout.identifierStart; i < layout.total; ++i)
            states.push_back ({ "identifier byte " + std::to_string (i - layout.identifierStart), withBitsFlipped (realState, i, 0xff) });

        expectEveryStateIsSurvived (states);
    }

    TEST_F (HostStateTest, FlippedBytesInThePluginBlockNeverCrashTheHost)
    {
        std::vector<std::pair<std::string, juce::MemoryBlock>> states;
        const auto blockSize = layout.zeroMarkerStart;

        // The editor size at the start, then positions spread over the parameter tree.
        std::vector<size_t> positions { 0, 1, 3, 4, 7, 8, 9, 10, 11, 12, 16 };

        // Integer steps of a twenty-fifth reach through the whole block: for 1000 bytes, positions
        // 40, 80 and so on up to 960. The last byte is added separately.
        for (size_t k = 1; k <= 24; ++k)
            positions.push_back (blockSize * k / 25);

        positions.push_back (blockSize - 1);

        // Drops the fixed positions that a small block doesn't have, so the damage stays out of
        // the trailer. Repeated positions only cost an extra run.
        for (const auto i : positions)
            if (i < blockSize)
                states.push_back ({ "plug-in block byte " + std::to_string (i), withBitsFlipped (realState, i, 0xff) });

        expectEveryStateIsSurvived (states);
    }

    //==============================================================================
    class RandomStateTest : public HostStateTest, public ::testing::WithParamInterface<size_t>
    {
    };

    TEST_P (RandomStateTest, NeverCrashesTheHost)
    {
        const auto size = GetParam();
        std::vector<std::pair<std::string, juce::MemoryBlock>> states;

        for (const juce::int64 seed : { 1, 2, 3 })
        {
            states.push_back ({ "seed " + std::to_string (seed), randomBytes (size, seed) });

            // The same bytes with the real trailer after them reach the plug-in's reader.
            auto withTrailer = randomBytes (size, seed);
            // The trailer's size field counts the private data alone, so it stays correct behind a
            // plug-in block of any length.
            withTrailer.append (static_cast<const char*> (realState.getData()) + layout.zeroMarkerStart,
                                realState.getSize() - layout.zeroMarkerStart);
            states.push_back ({ "seed " + std::to_string (seed) + " with the real trailer", withTrailer });
        }

        expectEveryStateIsSurvived (states);
    }

    INSTANTIATE_TEST_SUITE_P (Sizes, RandomStateTest, ::testing::Values<size_t> (1, 16, 64, 1000, 65536),
        [] (const ::testing::TestParamInfo<size_t>& p) { return std::to_string (p.param) + "Bytes"; });

    //==============================================================================
    // JUCE 7.0.5's wrapper subtracts this size from the block's length unchecked and reads
    // the private data at the resulting offset: a huge value points far outside the block.
    struct TrailerSizeCase
    {
        const char* name;
        // Computes the size to store from the real layout, since several cases sit exactly on a
        // boundary of that state.
        std::function<juce::uint64 (const StateLayout&)> value;
    };

    void PrintTo (const TrailerSizeCase& c, std::ostream* os) { *os << c.name; }

    class TrailerSizeTest : public HostStateTest, public ::testing::WithParamInterface<TrailerSizeCase>
    {
    };

    TEST_P (TrailerSizeTest, HugePrivateDataSizeNeverCrashesTheHost)
    {
        const auto value = GetParam().value (layout);
        expectEveryStateIsSurvived ({ { "size field " + std::to_string (value), withSizeField (realState, value) } });
    }

    // With the size field at 177, the largest fitting value is 169: the private data then starts
    // at 8 and the zero marker at 0, leaving no plug-in block. One more puts the marker before the
    // start. Two to the 32 plus one becomes 1 if cut to 32 bits.
    INSTANTIATE_TEST_SUITE_P (Values, TrailerSizeTest, ::testing::Values (
        TrailerSizeCase { "Int64Max", [] (const StateLayout&) { return (juce::uint64) 0x7fffffffffffffffull; } },
        TrailerSizeCase { "AllBitsSet", [] (const StateLayout&) { return ~(juce::uint64) 0; } },
        TrailerSizeCase { "TwoToThe31", [] (const StateLayout&) { return (juce::uint64) 1 << 31; } },
        TrailerSizeCase { "TwoToThe32PlusOne", [] (const StateLayout&) { return ((juce::uint64) 1 << 32) + 1; } },
        TrailerSizeCase { "WholeBlock", [] (const StateLayout& l) { return (juce::uint64) l.total; } },
        TrailerSizeCase { "LargestThatFits", [] (const StateLayout& l) { return (juce::uint64) (l.sizeFieldStart - 8); } },
        TrailerSizeCase { "OnePastTheBlockStart", [] (const StateLayout& l) { return (juce::uint64) (l.sizeFieldStart - 8 + 1); } }),
        [] (const ::testing::TestParamInfo<TrailerSizeCase>& p) { return std::string (p.param.name); });
}
