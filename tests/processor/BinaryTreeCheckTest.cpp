/*
 * Checks that the validator for JUCE's binary ValueTree format accepts what the framework writes
 * and refuses damaged or contradictory bytes. Good input is a tree with many var types, sent
 * through the framework's own writer; bad input is that output cut short, or bytes put together by
 * hand with a builder. A tree lists its type, its property count and properties, then its child
 * count and children, so one wrong length shifts the meaning of whatever follows it.
 */
#include "processor/BinaryTreeCheck.h"
#include "support/BinaryTreeBytes.h"

#include <gtest/gtest.h>
#include <juce_data_structures/juce_data_structures.h>

namespace
{
    /** "Parameters" with one property named p; the var's bytes follow. */
    BinaryTreeBytes treeWithVar()
    {
        // Callers append the var as a length, a type byte and a payload, then the tree's child
        // count. The length includes the type byte: .count (2).byte (3).byte (0) announces two
        // bytes, the type 3 and one payload byte.
        return BinaryTreeBytes().text ("Parameters").count (1).text ("p");
    }

    juce::MemoryBlock written (const juce::ValueTree& tree)
    {
        juce::MemoryOutputStream out;
        tree.writeToStream (out);
        return out.getMemoryBlock();
    }

    juce::ValueTree everyVarType()
    {
        juce::ValueTree tree ("Parameters");
        tree.setProperty ("int", 7, nullptr);
        tree.setProperty ("int64", (juce::int64) 1 << 40, nullptr);
        tree.setProperty ("on", true, nullptr);
        tree.setProperty ("off", false, nullptr);
        tree.setProperty ("double", 0.25, nullptr);
        // The last character takes two bytes in UTF-8, so valid multi-byte text is covered and a
        // truncation can fall inside it.
        tree.setProperty ("string", juce::String (juce::CharPointer_UTF8 ("Vocals/Smooth \xc3\xa9")), nullptr);
        tree.setProperty ("empty", juce::String(), nullptr);
        // The zero in the middle must survive, hence the explicit length of 3.
        tree.setProperty ("binary", juce::var (juce::MemoryBlock ("\x01\x00\x02", 3)), nullptr);
        tree.setProperty ("void", juce::var(), nullptr);
        tree.setProperty ("array", juce::Array<juce::var> { 1, "two", juce::Array<juce::var> { 3.0, false } }, nullptr);

        juce::ValueTree child ("PARAM");
        child.setProperty ("id", "mb2_ratio", nullptr);
        child.setProperty ("value", 4.0, nullptr);
        child.appendChild (juce::ValueTree ("Inner"), nullptr);
        tree.appendChild (child, nullptr);
        return tree;
    }

    // Passes the size along because the inputs contain zero bytes, at which a C string would end.
    bool check (const std::string& bytes) { return isCompleteBinaryValueTree (bytes.data(), bytes.size()); }

    //==============================================================================
    TEST (BinaryTreeCheck, AcceptsWhatTheFrameworkWritesAndReadsItBack)
    {
        const auto tree = everyVarType();
        const auto bytes = written (tree);
        ASSERT_TRUE (isCompleteBinaryValueTree (bytes.getData(), bytes.getSize()));
        // Acceptance alone would not show that the bytes mean the same tree; isEquivalentTo
        // compares types, properties and children all the way down.
        EXPECT_TRUE (juce::ValueTree::readFromData (bytes.getData(), bytes.getSize()).isEquivalentTo (tree));

        auto withTail = bytes;
        withTail.append ("tail", 4);
        EXPECT_TRUE (isCompleteBinaryValueTree (withTail.getData(), withTail.getSize())) << "bytes after the tree are allowed";
    }

    TEST (BinaryTreeCheck, RefusesEveryTruncation)
    {
        const auto bytes = written (everyVarType());

        // Stops one short of the full size, which is the accepted case. The buffer stays whole and
        // just the stated length shrinks, so a check that read past the length would find the
        // genuine bytes and accept them.
        for (size_t length = 0; length < bytes.getSize(); ++length)
            EXPECT_FALSE (isCompleteBinaryValueTree (bytes.getData(), length)) << length << " bytes";
    }

    //==============================================================================
    struct HostileCase
    {
        // Also becomes the test's name suffix, so it must be unique and made of letters, digits or
        // underscores.
        const char* label;
        std::string bytes;
    };

    // GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
    // HostileCase; failures then show the label instead of raw bytes.
    void PrintTo (const HostileCase& c, std::ostream* os) { *os << c.label; }

    class HostileTreeTest : public ::testing::TestWithParam<HostileCase> {};

    // Each input is one the framework's reader would read differently from what the
    // bytes hold (and then loop, allocate without bound or hand on broken text).
    TEST_P (HostileTreeTest, IsRefused)
    {
        EXPECT_FALSE (check (GetParam().bytes));
    }

    // A bool "with a payload": the reader reads none, so the payload's bytes become the
    // tree's child count and a child with 2^31 - 1 properties.
    const std::string boolWithPayload = treeWithVar().count (10).byte (2).count (1).text ("x").count (0x7fffffff).bytes + '\0';

    // BoolWithPayload announces 10 bytes: one for the type, two for the count 1, two for "x" with
    // its terminator and five for 0x7fffffff. IntWithLongLength announces 6 where type and int
    // take 5, and DoubleWithShortLength 5 where a double needs 9. When editing a case, keep its
    // other lengths consistent, or it may be refused for a different reason than its label says.
    INSTANTIATE_TEST_SUITE_P (Inputs, HostileTreeTest, ::testing::Values (
        HostileCase { "BoolWithPayload", boolWithPayload },
        HostileCase { "FalseWithPayload", treeWithVar().count (2).byte (3).byte (0).count (0).bytes },
        HostileCase { "ArrayOf2To31Elements", treeWithVar().count (6).byte (7).count (0x7fffffff).count (0).bytes },
        HostileCase { "ArrayCountOfMinusTwoTo31", treeWithVar().count (6).byte (7).raw ("\x84\x00\x00\x00\x80").count (0).bytes },
        HostileCase { "ArrayShorterThanItsLength", treeWithVar().count (5).byte (7).count (1).count (0).count (0).count (0).bytes },
        HostileCase { "NegativeArrayCount", treeWithVar().count (3).byte (7).count (-1).count (0).bytes },
        HostileCase { "NestedArraysTooDeep", [] { auto t = treeWithVar(); for (int i = 0; i < 40; ++i) t.count (3).byte (7).count (1); return t.count (0).count (0).bytes; }() },
        HostileCase { "IntWithLongLength", treeWithVar().count (6).byte (1).raw ("\x01\x00\x00\x00\x00").count (0).bytes },
        HostileCase { "DoubleWithShortLength", treeWithVar().count (5).byte (4).raw ("\x00\x00\x00\x00").count (0).bytes },
        HostileCase { "StringWithoutTerminator", treeWithVar().count (3).byte (5).raw ("ab").count (0).bytes },
        HostileCase { "StringWithZeroInside", treeWithVar().count (5).byte (5).raw ("a\0b").byte (0).count (0).bytes },
        HostileCase { "StringWithBrokenUtf8", treeWithVar().count (4).byte (5).raw ("\xe0s").byte (0).count (0).bytes },
        HostileCase { "PropertyNameWithBrokenUtf8", BinaryTreeBytes().text ("Parameters").count (1).text ("id\xe0").count (0).count (0).bytes },
        HostileCase { "TypeWithBrokenUtf8", BinaryTreeBytes().text ("Param\xc3").count (0).count (0).bytes },
        HostileCase { "EmptyType", BinaryTreeBytes().text ("").count (0).count (0).bytes },
        HostileCase { "EmptyPropertyName", BinaryTreeBytes().text ("Parameters").count (1).text ("").count (0).count (0).bytes },
        HostileCase { "VarLengthBeyondTheData", treeWithVar().count (100).byte (8).count (0).bytes },
        HostileCase { "NegativeVarLength", treeWithVar().count (-5).count (0).bytes },
        HostileCase { "CountOfFiveBytes", BinaryTreeBytes().text ("Parameters").raw ("\x05\x01\x00\x00\x00\x00").count (0).bytes },
        HostileCase { "CountOf2To31", BinaryTreeBytes().text ("Parameters").count (0).raw ("\x04\x00\x00\x00\x80").bytes },
        HostileCase { "MoreChildrenThanBytes", BinaryTreeBytes().text ("Parameters").count (0).count (1000).text ("c").count (0).count (0).bytes },
        HostileCase { "MorePropertiesThanBytes", BinaryTreeBytes().text ("Parameters").count (0x7fffffff).text ("p").count (0).count (0).bytes },
        HostileCase { "NegativeChildCount", BinaryTreeBytes().text ("Parameters").count (0).count (-1).bytes }),
        [] (const ::testing::TestParamInfo<HostileCase>& p) { return std::string (p.param.label); });

    TEST (BinaryTreeCheck, TheIssuedStateBytesAreRefused)
    {
        // A saved state's tree whose parameter id holds a broken UTF-8 sequence (once a
        // heap overflow in the state migration).
        const auto hex = juce::String ("506172616d657465727300000101504152414d0001016964000119056d62345f636f6d70e06573736f724861726d6f6e6963730000");
        juce::MemoryBlock bytes;
        bytes.loadFromHexString (hex);
        EXPECT_FALSE (isCompleteBinaryValueTree (bytes.getData(), bytes.getSize()));
    }
}
