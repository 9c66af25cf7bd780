/*
 * Fills both conversion tables in a constructor and hands out a pointer to the single static
 * instance.
 */
#include "DecibelTables.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace
{
    struct TableBuilder
    {
        DecibelTables tables;

        TableBuilder() noexcept
        {
            std::fill (std::begin (tables.mantissaDecibels), std::end (tables.mantissaDecibels), 0.0);
            std::fill (std::begin (tables.gainTable), std::end (tables.gainTable), 0.0);

            // The entry at 4096 closes the last interval, so interpolation from entry 4095 can
            // read its upper neighbour.
            for (int i = 0; i < DecibelTables::size; ++i)
            {
                tables.mantissaDecibels[i] = 20.0 * std::log10 (1.0 + (double) i / 4096.0);
                tables.gainTable[i] = std::pow (10.0, 7.0 * (double) i / 4096.0 - 7.0);
            }
        }
    };
}

const DecibelTables* getDecibelTables() noexcept
{
    static const TableBuilder builder;
    return &builder.tables;
}

