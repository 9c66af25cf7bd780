/*
 * Builds the listen-mode filters on the heap and returns both channels' arrays in their
 * constructed state.
 */
#include "SidechainAuditionBlock.h"

std::unique_ptr<SidechainAuditionBlock> createSidechainAuditionFilters()
{
    auto block = std::make_unique<SidechainAuditionBlock>();
    initSidechainEqFilterArray (block->left.data(), (int) block->left.size());
    initSidechainEqFilterArray (block->right.data(), (int) block->right.size());
    return block;
}
