#include "gui/editor/BandSelection.h"

#include <gtest/gtest.h>

namespace
{
    struct SelectionCase
    {
        int band;
        unsigned int mask;
        int count;
        int expectedBand;
        unsigned int expectedMask;
    };

    std::ostream& operator<< (std::ostream& os, const SelectionCase& c)
    {
        return os << "band " << c.band << " mask " << c.mask << " of " << c.count;
    }

    struct NormaliseSelection : ::testing::TestWithParam<SelectionCase> {};

    TEST_P (NormaliseSelection, KeepsTheSelectionInsideTheBandCount)
    {
        const auto c = GetParam();
        const auto s = normaliseBandSelection (c.band, c.mask, c.count);
        EXPECT_EQ (s.band, c.expectedBand);
        EXPECT_EQ (s.mask, c.expectedMask);
        EXPECT_NE (s.mask & (1u << s.band), 0u) << "the band is always in its mask";
    }

    INSTANTIATE_TEST_SUITE_P (BandSelection, NormaliseSelection,
                              ::testing::Values (SelectionCase { 2, 0, 5, 2, 0b00100 },      // no mask: the band alone
                                                 SelectionCase { 3, 0b01010, 5, 3, 0b01010 }, // linked, clicked band kept
                                                 SelectionCase { 4, 0b00011, 5, 0, 0b00011 }, // band outside: lowest of mask
                                                 SelectionCase { 4, 0, 2, 1, 0b00010 },       // clamped to the count
                                                 SelectionCase { -3, 0, 3, 0, 0b00001 },
                                                 SelectionCase { 4, 0b11000, 2, 1, 0b00010 }, // mask all above: band alone
                                                 SelectionCase { 1, 0b10110, 3, 1, 0b00110 }, // bands above dropped
                                                 SelectionCase { 0, 0b11111, 0, 0, 0b00001 }, // count below 1 counts as 1
                                                 SelectionCase { 7, 0b100000, 9, 4, 0b10000 }));

    struct RepairCase
    {
        int selected;
        unsigned int mask;
        int count;
        bool repaired;
        int band;
        unsigned int newMask;
    };

    std::ostream& operator<< (std::ostream& os, const RepairCase& c)
    {
        return os << "band " << c.selected << " mask " << c.mask << " of " << c.count;
    }

    struct RepairSelection : ::testing::TestWithParam<RepairCase> {};

    // After bands were removed (a preset load, the host) the selection moves to the last
    // remaining band and the removed bands leave the mask.
    TEST_P (RepairSelection, FollowsARemovedBand)
    {
        const auto c = GetParam();
        const auto repair = repairBandSelection (c.selected, c.mask, c.count);
        ASSERT_EQ (repair.has_value(), c.repaired);

        if (c.repaired)
        {
            EXPECT_EQ (repair->band, c.band);
            EXPECT_EQ (repair->mask, c.newMask);
        }
    }

    INSTANTIATE_TEST_SUITE_P (BandSelection, RepairSelection,
                              ::testing::Values (RepairCase { 3, 0b01000, 5, false, 0, 0 },
                                                 RepairCase { 3, 0b01000, 2, true, 1, 0 },        // mask emptied: the binding picks the band
                                                 RepairCase { 1, 0b01010, 3, true, 1, 0b00010 },  // band kept, band 4 dropped
                                                 RepairCase { 0, 0b00001, 1, false, 0, 0 },
                                                 RepairCase { 4, 0b11000, 4, true, 3, 0b01000 }));

    TEST (BandSelection, CountsTheBandsOfAMask)
    {
        EXPECT_EQ (countBands (0), 0);
        EXPECT_EQ (countBands (0b10100), 2);
        EXPECT_EQ (countBands (0b11111), 5);
    }
}
