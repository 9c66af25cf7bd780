/*
 * Checks that plugin state survives saving and loading, that states in earlier forms are converted
 * on load, and that damaged blocks are refused. Tests get a block either by saving a processor or
 * by building one with makeState() and param(), which give an 8-byte size header followed by a
 * value tree. load() feeds it to the fixture's processor, and valueOf() or allValues() read the
 * result in parameter units. GoogleTest constructs a new fixture, and with it a new processor, for
 * each test, so settings do not carry over. The corrupt-state tests start from a reference save
 * and a snapshot of the values taken in SetUp().
 */
#include "dsp/dynamics/SidechainEqOrder.h"
#include "presets/ParameterIds.h"
#include "processor/NewProjectAudioProcessor.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
    // Converts the normalised 0 to 1 value back to parameter units, so tests can compare with
    // figures such as 20000. An unknown id gives -12345, which no expectation here uses, so a
    // misspelt id fails the comparison instead of dereferencing null.
    float valueOf (NewProjectAudioProcessor& p, const juce::String& id)
    {
        auto* parameter = p.parameters.getParameter (id);
        return parameter == nullptr ? -12345.0f : parameter->convertFrom0to1 (parameter->getValue());
    }

    // The setter takes a normalised value, hence the conversion. ASSERT_NE needs a function
    // returning void, and it leaves only this helper: after an unknown id the test is marked as
    // failed but carries on.
    void setValue (NewProjectAudioProcessor& p, const juce::String& id, float value)
    {
        auto* parameter = p.parameters.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // Keeps the order of getParameters(), so two processors can be compared index by index.
    // Parameters that are not ranged have no unit conversion and are left out.
    std::vector<float> allValues (NewProjectAudioProcessor& p)
    {
        std::vector<float> values;

        for (auto* parameter : p.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                values.push_back (ranged->convertFrom0to1 (ranged->getValue()));

        return values;
    }

    /** A state block: header, then the tree (as the processor writes it). */
    juce::MemoryBlock makeState (int width, int height, const juce::ValueTree& tree)
    {
        juce::MemoryBlock block;
        juce::MemoryOutputStream stream (block, false);
        // writeInt() stores four bytes, least significant first, so the tree starts at byte 8.
        stream.writeInt (width);
        stream.writeInt (height);
        tree.writeToStream (stream);
        // The stream may allocate more than it has written, and flush() trims the block to the
        // real length. It must run before the return, because the stream's destructor comes too
        // late for the returned block.
        stream.flush();
        return block;
    }

    // Writes the value as given, with no range check or conversion, so tests can also store the
    // limit form or non-finite numbers.
    juce::ValueTree param (const juce::String& id, double value)
    {
        juce::ValueTree child ("PARAM");
        child.setProperty ("id", id, nullptr);
        child.setProperty ("value", value, nullptr);
        return child;
    }

    // Returns the first match as a handle to the same node, not a copy. With no match the tree is
    // invalid, and its properties read as void, which converts to 0.
    juce::ValueTree childWithId (const juce::ValueTree& tree, const juce::String& id)
    {
        for (const auto& child : tree)
            if (child.getProperty ("id").toString() == id)
                return child;

        return {};
    }

    class ProcessorStateTest : public ::testing::Test
    {
    protected:
        NewProjectAudioProcessor processor;

        juce::MemoryBlock save (NewProjectAudioProcessor& p)
        {
            juce::MemoryBlock block;
            p.getStateInformation (block);
            return block;
        }

        void load (const juce::MemoryBlock& block)
        {
            processor.setStateInformation (block.getData(), (int) block.getSize());
        }

        // Parses what follows the 8 header bytes of a fresh save, so tests see the stored form and
        // not the live tree.
        juce::ValueTree savedTree()
        {
            const auto block = save (processor);
            return juce::ValueTree::readFromData (static_cast<const char*> (block.getData()) + 8, block.getSize() - 8);
        }
    };

    TEST_F (ProcessorStateTest, SaveThenLoadRestoresEveryParameterAndTheEditorSize)
    {
        // The fixed seed repeats the same settings on each run, so a failure can be reproduced.
        std::mt19937 random (7);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);

        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost (unit (random));

        // Loading keeps every slope within what its band type can use.
        for (int n = 1; n <= 10; ++n)
        {
            // Random values may pair a slope with a type that cannot use it. Loading would then
            // change the slope, and the comparison below would fail for a reason other than
            // saving.
            const auto band = "scEq" + juce::String (n);
            const auto type = (int) valueOf (processor, band + "_type");
            setValue (processor, band + "_order", (float) sanitizeEqOrder (valueOf (processor, band + "_order"), type));
        }

        // The stored limit form keeps 0 as 0 and changes sign above 24.1, so these values cover
        // zero and both sides: 0.1 is stored as -24.1, 24.1 as -0.1, and 48.1 as 24.0. They are
        // set after the random values, which would overwrite them.
        setValue (processor, "grLimit", 0.0f);
        setValue (processor, "mb2_grLimit", 0.1f);
        setValue (processor, "mb3_grLimit", 24.1f);
        setValue (processor, "mb4_grLimit", 48.1f);
        processor.editorWidth = 1234;
        processor.editorHeight = 533;
        processor.sidechainPanelOpen = true;

        const auto expected = allValues (processor);
        const auto block = save (processor);

        // A second processor, so that the values compared come from the block and not from what
        // the saving processor already held.
        NewProjectAudioProcessor restored;
        restored.setStateInformation (block.getData(), (int) block.getSize());

        const auto actual = allValues (restored);
        ASSERT_EQ (actual.size(), expected.size());

        for (size_t i = 0; i < actual.size(); ++i)
            EXPECT_FLOAT_EQ (actual[i], expected[i]) << restored.getParameters()[(int) i]->getName (64);

        EXPECT_EQ (restored.editorWidth, 1234);
        EXPECT_EQ (restored.editorHeight, 533);
        EXPECT_TRUE (restored.sidechainPanelOpen);
        EXPECT_FLOAT_EQ (valueOf (restored, "grLimit"), 0.0f);
        EXPECT_FLOAT_EQ (valueOf (restored, "mb2_grLimit"), 0.1f);
    }

    TEST_F (ProcessorStateTest, SavedTreeHoldsTheStoredLimitFormAndTheLiveStateStaysInParameterUnits)
    {
        setValue (processor, "grLimit", 0.1f);
        setValue (processor, "mb5_grLimit", 24.1f);

        const auto tree = savedTree();
        EXPECT_TRUE (tree.hasType ("Parameters"));
        EXPECT_NEAR ((double) childWithId (tree, "grLimit").getProperty ("value"), -24.1, 1.0e-6);
        EXPECT_NEAR ((double) childWithId (tree, "mb5_grLimit").getProperty ("value"), -0.1, 1.0e-6);
        EXPECT_FALSE ((bool) tree.getProperty ("ui_sidechainPanelOpen"));

        // Read after saving, so a conversion done in the live tree instead of in a copy would show
        // here as -24.1.
        EXPECT_NEAR ((double) childWithId (processor.parameters.state, "grLimit").getProperty ("value"), 0.1, 1.0e-6);
    }

    TEST_F (ProcessorStateTest, HeaderIsLittleEndianWidthThenHeight)
    {
        // All four bytes of this width differ, so a wrong order shows: 0x04 comes first and 0x01
        // fourth. The height starts at byte 4 with 600 & 0xff = 88. Saving does not clamp, so a
        // width beyond the loading limit is stored as it is.
        processor.editorWidth = 0x01020304;
        processor.editorHeight = 600;
        const auto block = save (processor);
        const auto* bytes = static_cast<const uint8_t*> (block.getData());
        EXPECT_EQ (bytes[0], 0x04);
        EXPECT_EQ (bytes[3], 0x01);
        EXPECT_EQ (bytes[4], 600 & 0xff);
    }

    TEST_F (ProcessorStateTest, OldStatesGetTheNewerParametersWithFixedValues)
    {
        // Each of these starts away from the value expected below, so the checks pass only if
        // loading writes it. The old state holds nothing but the threshold.
        setValue (processor, "scEqGlobalEnabled", 0.0f);
        setValue (processor, "mbDetector3Override", 1.0f);
        setValue (processor, "mbDetector3Low", 500.0f);
        setValue (processor, "mbDetector3High", 900.0f);
        setValue (processor, "scEq4_spread", 10.0f);
        setValue (processor, "scEq4_parity", 2.0f);

        juce::ValueTree old ("Parameters");
        old.appendChild (param ("threshold", 12.0), nullptr);

        load (makeState (940, 406, old));

        EXPECT_FLOAT_EQ (valueOf (processor, "threshold"), 12.0f);
        EXPECT_FLOAT_EQ (valueOf (processor, "scEqGlobalEnabled"), 1.0f);
        EXPECT_FLOAT_EQ (valueOf (processor, "mbDetector3Override"), 0.0f);
        EXPECT_FLOAT_EQ (valueOf (processor, "mbDetector3Low"), 20.0f);
        EXPECT_FLOAT_EQ (valueOf (processor, "mbDetector3High"), 20000.0f);
        EXPECT_FLOAT_EQ (valueOf (processor, "scEq4_spread"), 75.0f);
        EXPECT_FLOAT_EQ (valueOf (processor, "scEq4_parity"), 0.0f);
    }

    TEST_F (ProcessorStateTest, ParametersMissingFromTheStateKeepTheirValues)
    {
        // Unlike the parameters in the test above, ratio gets no fixed value when the state lacks
        // it, so the 4 set here has to stay.
        setValue (processor, "ratio", 4.0f);
        juce::ValueTree partial ("Parameters");
        partial.appendChild (param ("threshold", 30.0), nullptr);
        load (makeState (940, 406, partial));
        EXPECT_FLOAT_EQ (valueOf (processor, "ratio"), 4.0f);
        EXPECT_FLOAT_EQ (valueOf (processor, "threshold"), 30.0f);
    }

    TEST_F (ProcessorStateTest, RetiredParametersAreRemoved)
    {
        juce::ValueTree old ("Parameters");

        // scMix is the exception in this list: mb2_scMix goes, while plain scMix stays and takes
        // the value 1. Removal therefore has to look at the whole id and not only its ending.
        for (auto* id : { "makeup", "mb3_makeup", "harmonicVariant", "mb2_scMix", "scMix", "autoGainSmoothing" })
            old.appendChild (param (id, 1.0), nullptr);

        load (makeState (940, 406, old));

        const auto& state = processor.parameters.state;

        for (auto* id : { "makeup", "mb3_makeup", "harmonicVariant", "mb2_scMix", "autoGainSmoothing" })
            EXPECT_FALSE (childWithId (state, id).isValid()) << id;

        EXPECT_TRUE (childWithId (state, "scMix").isValid());
        EXPECT_FLOAT_EQ (valueOf (processor, "scMix"), 1.0f);
    }

    // One slope as stored, with the band type beside it, and the slope expected after loading.
    struct OrderCase
    {
        const char* orderId;
        double order;
        const char* typeId;   // nullptr: no type child in the state
        double type;
        double expected;
    };

    // WithParamInterface adds only the parameter. TestWithParam would bring a second
    // ::testing::Test base beside the one inherited from ProcessorStateTest.
    class StateOrderMigrationTest : public ProcessorStateTest, public ::testing::WithParamInterface<OrderCase> {};

    // GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace
    // of OrderCase. typeId is tested first because a null const char* must not be streamed.
    void PrintTo (const OrderCase& c, std::ostream* os)
    {
        *os << "{" << c.orderId << " " << c.order << ", ";

        if (c.typeId != nullptr)
            *os << c.typeId << " " << c.type;
        else
            *os << "no type";

        *os << " -> " << c.expected << "}";
    }

    TEST_P (StateOrderMigrationTest, SlopeIsSanitisedForTheBandType)
    {
        const auto& c = GetParam();
        juce::ValueTree old ("Parameters");
        // The slope comes before its type in the tree, so the conversion cannot rely on meeting
        // the type first.
        old.appendChild (param (c.orderId, c.order), nullptr);

        if (c.typeId != nullptr)
            old.appendChild (param (c.typeId, c.type), nullptr);

        load (makeState (940, 406, old));
        EXPECT_NEAR (valueOf (processor, c.orderId), c.expected, 1.0e-5);
    }

    // The same stored 0.1 becomes 1 for type 2 but 1/6 for type 0, and 1 again when the state has
    // no type. Type 5 brings 3.4 to 3, while type 4 keeps a fraction: 2.51 becomes 2.5166666. The
    // lambda names the tests Case0 to Case4, as each name must be unique and free of spaces and
    // punctuation.
    INSTANTIATE_TEST_SUITE_P (Cases, StateOrderMigrationTest, ::testing::Values (
        OrderCase { "scEq4_order", 0.1, "scEq4_type", 2.0, 1.0 },
        OrderCase { "scEq4_order", 0.1, "scEq4_type", 0.0, 1.0 / 6.0 },
        OrderCase { "scEq5_order", 3.4, "scEq5_type", 5.0, 3.0 },
        OrderCase { "scEq6_order", 0.1, nullptr, 0.0, 1.0 },
        OrderCase { "scEq7_order", 2.51, "scEq7_type", 4.0, 2.5166666 }),
        [] (const auto& paramInfo) { return "Case" + std::to_string (paramInfo.index); });

    // The sign of the stored value picks the shift: -24.1 + 24.2 = 0.1 and 24.0 + 24.1 = 48.1. The
    // shifts differ by 0.1 because the stored 0 in between is kept for 0 itself.
    TEST_F (ProcessorStateTest, LimitStoredFormIsConvertedBack)
    {
        juce::ValueTree old ("Parameters");
        old.appendChild (param ("grLimit", -24.1), nullptr);
        old.appendChild (param ("mb2_grLimit", 0.0), nullptr);
        old.appendChild (param ("mb3_grLimit", 24.0), nullptr);
        load (makeState (940, 406, old));
        EXPECT_NEAR (valueOf (processor, "grLimit"), 0.1f, 1.0e-5);
        EXPECT_NEAR (valueOf (processor, "mb2_grLimit"), 0.0f, 1.0e-5);
        EXPECT_NEAR (valueOf (processor, "mb3_grLimit"), 48.1f, 1.0e-5);
    }

    struct SizeCase
    {
        int width, height, expectedWidth, expectedHeight;
    };

    TEST_F (ProcessorStateTest, EditorSizeIsClamped)
    {
        // Width is held to 500 to 6400 and height to at least 1, each on its own: 300 x 200
        // becomes 500 x 200, and 9000 x 0 becomes 6400 x 1.
        const SizeCase cases[] { { 300, 200, 500, 200 }, { 9000, 0, 6400, 1 }, { 1000, -5, 1000, 1 }, { 0, 432, 500, 432 } };

        for (const auto& c : cases)
        {
            // A root of the right type without children still counts as a valid state, so its
            // header is applied.
            load (makeState (c.width, c.height, juce::ValueTree ("Parameters")));
            EXPECT_EQ (processor.editorWidth, c.expectedWidth);
            EXPECT_EQ (processor.editorHeight, c.expectedHeight);
        }
    }

    TEST_F (ProcessorStateTest, LoadingClearsSoloListenAndPendingRanges)
    {
        // These are set before the save, so the block is written while solo and listen are active.
        // Loading it must still end with no solo (-1), no listen and no pending ranges.
        processor.soloBand = 2;
        processor.sidechainListen = true;
        BandRanges ranges {};
        processor.pendingBandRanges.set (ranges, 1);

        load (save (processor));

        EXPECT_EQ (processor.soloBand.load(), -1);
        EXPECT_FALSE (processor.sidechainListen.load());
        EXPECT_EQ (processor.pendingBandRanges.count.load(), 0);
    }

    TEST_F (ProcessorStateTest, NonFiniteValuesAreDroppedAndTheParameterKeepsItsValue)
    {
        setValue (processor, "ratio", 4.0f);
        setValue (processor, "gain", 3.0f);
        juce::ValueTree bad ("Parameters");
        // The bad entries come before a good one: knee must still load, so a non-finite value
        // costs only its own parameter and not the whole state. grLimit is among them because its
        // value also passes through the limit conversion.
        bad.appendChild (param ("ratio", std::numeric_limits<double>::quiet_NaN()), nullptr);
        bad.appendChild (param ("gain", std::numeric_limits<double>::infinity()), nullptr);
        bad.appendChild (param ("grLimit", -std::numeric_limits<double>::infinity()), nullptr);
        bad.appendChild (param ("knee", 12.0), nullptr);
        load (makeState (940, 406, bad));

        EXPECT_FLOAT_EQ (valueOf (processor, "ratio"), 4.0f);
        EXPECT_FLOAT_EQ (valueOf (processor, "gain"), 3.0f);
        EXPECT_FLOAT_EQ (valueOf (processor, "knee"), 12.0f);

        // Covers every parameter, including grLimit, which has no expectation of its own above.
        for (auto* p : processor.getParameters())
            EXPECT_TRUE (std::isfinite (p->getValue())) << p->getName (64);
    }

    //==============================================================================
    /** Every rejected block must leave the processor exactly as it was. */
    class CorruptStateTest : public ProcessorStateTest
    {
    protected:
        // The save and the snapshot come last, once all settings are in place, so both describe
        // the same state.
        void SetUp() override
        {
            setValue (processor, "threshold", 17.0f);
            setValue (processor, "ratio", 3.0f);
            processor.editorWidth = 1111;
            processor.editorHeight = 480;
            processor.soloBand = 1;
            reference = save (processor);
            before = allValues (processor);
        }

        // A block cut from the reference carries these same parameter values and sizes, so loading
        // it by mistake might not show in them. The solo band gives it away, since a successful
        // load sets it to -1.
        void expectUnchanged (const char* what)
        {
            EXPECT_EQ (allValues (processor), before) << what;
            EXPECT_EQ (processor.editorWidth, 1111) << what;
            EXPECT_EQ (processor.editorHeight, 480) << what;
            EXPECT_EQ (processor.soloBand.load(), 1) << what;
        }

        juce::MemoryBlock reference;
        std::vector<float> before;
    };

    TEST_F (CorruptStateTest, TooShortNullOrForeignStatesChangeNothing)
    {
        processor.setStateInformation (nullptr, 100);
        expectUnchanged ("null");
        // Seven bytes is one short of the header. The -3 further down would become a huge length
        // if it were cast to an unsigned size before being checked.
        processor.setStateInformation (reference.getData(), 7);
        expectUnchanged ("7 bytes");
        processor.setStateInformation (reference.getData(), 0);
        expectUnchanged ("0 bytes");
        processor.setStateInformation (reference.getData(), -3);
        expectUnchanged ("negative size");

        juce::ValueTree preset ("VelmorPreset");
        preset.appendChild (param ("threshold", 1.0), nullptr);
        // Only the root type is wrong here. Threshold 1 and 900 x 400 differ from the values in
        // SetUp(), so applying either the header or the tree would show.
        load (makeState (900, 400, preset));
        expectUnchanged ("foreign root type");
    }

    TEST_F (CorruptStateTest, HeaderFollowedByGarbageChangesNothing)
    {
        std::mt19937 random (11);

        // The smallest size leaves one byte after the header. The header is random too, so it must
        // not be applied before the tree is accepted.
        for (const int size : { 9, 16, 100, 5000 })
        {
            juce::MemoryBlock garbage ((size_t) size);
            auto* bytes = static_cast<uint8_t*> (garbage.getData());

            for (int i = 0; i < size; ++i)
                bytes[i] = (uint8_t) random();

            processor.setStateInformation (garbage.getData(), size);
            expectUnchanged ("random bytes");
        }
    }

    TEST_F (CorruptStateTest, TruncatedStatesChangeNothing)
    {
        const auto full = (int) reference.getSize();

        // 8 is a header with no tree, while full - 1 lacks only the last byte. Nearly all of that
        // tree is present, yet none of it may be applied.
        for (const int length : { 8, 9, 20, full / 3, full / 2, full - 40, full - 1 })
        {
            processor.setStateInformation (reference.getData(), length);
            expectUnchanged ("truncated");
        }
    }

    TEST_F (CorruptStateTest, BitFlippedStatesNeverCrashOrLeaveNonFiniteValues)
    {
        std::mt19937 random (3);
        const auto size = reference.getSize();

        for (int trial = 0; trial < 300; ++trial)
        {
            // Each trial flips one bit in a new copy, so flips do not add up in the block. The
            // processor is not reset and keeps whatever earlier trials loaded.
            auto copy = reference;
            auto* bytes = static_cast<uint8_t*> (copy.getData());
            // Starting at 8 spares the header, so every flip lands in the tree.
            const auto position = 8 + (size_t) random() % (size - 8);
            bytes[position] ^= (uint8_t) (1u << (random() % 8));
            processor.setStateInformation (copy.getData(), (int) size);

            // A flipped bit can still leave a readable state with other values, so the test asks
            // only for finite values and not for an unchanged processor.
            for (auto* p : processor.getParameters())
                ASSERT_TRUE (std::isfinite (p->getValue())) << "flip at " << position;
        }
    }

    TEST_F (CorruptStateTest, HugeCountsInTheTreeAreRefusedWithoutAllocating)
    {
        // A tree whose child count claims two billion children after a valid start.
        juce::MemoryBlock block;
        juce::MemoryOutputStream stream (block, false);
        stream.writeInt (900);
        stream.writeInt (400);
        stream.writeString ("Parameters");
        // A tree is written as its type name, its property count and then its child count. Here
        // there are no properties and 0x7fffffff = 2147483647 children, but only one child's type
        // name follows, so the bytes left cannot meet the count.
        stream.writeCompressedInt (0);
        stream.writeCompressedInt (0x7fffffff);
        stream.writeString ("PARAM");
        stream.flush();
        load (block);
        expectUnchanged ("huge child count");
    }
}
