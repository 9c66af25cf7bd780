/*
 * Reads a few vertical metrics straight from a font file's bytes. The header is checked first,
 * then the table directory is searched for two tables, and their fields are read only once the
 * lengths cover them. Any failed check gives an empty result.
 */
#include "TrueTypeVerticalMetrics.h"

#include <cstdint>

namespace
{
    struct Bytes
    {
        const uint8_t* data;
        size_t size;

        bool has (size_t offset, size_t length) const noexcept
        {
            // Written as a subtraction because offset + length could wrap around and pass.
            return offset <= size && length <= size - offset;
        }

        // Big-endian, as font files are. The readers do no bounds check; callers must establish
        // the range with has or a table's length first.
        uint32_t u16 (size_t offset) const noexcept
        {
            return (uint32_t) ((data[offset] << 8) | data[offset + 1]);
        }

        int s16 (size_t offset) const noexcept
        {
            // Going through int16_t restores the sign: 0xFF38 reads as -200.
            return (int) (int16_t) (uint16_t) u16 (offset);
        }

        uint32_t u32 (size_t offset) const noexcept
        {
            return (u16 (offset) << 16) | u16 (offset + 2);
        }
    };

    struct Table
    {
        size_t offset = 0;
        size_t length = 0;
        bool found = false;
    };

    Table findTable (const Bytes& file, const char (&tag)[5])
    {
        const auto wanted = ((uint32_t) (uint8_t) tag[0] << 24) | ((uint32_t) (uint8_t) tag[1] << 16)
                          | ((uint32_t) (uint8_t) tag[2] << 8) | (uint32_t) (uint8_t) tag[3];
        const auto numTables = (size_t) file.u16 (4);

        for (size_t i = 0; i < numTables; ++i)
        {
            // A 12-byte header, then 16 bytes a record, so the third record starts at 44.
            const auto record = 12 + 16 * i;

            if (! file.has (record, 16))
                return {};

            if (file.u32 (record) == wanted)
            {
                const Table table { file.u32 (record + 8), file.u32 (record + 12), true };
                // A table counts as found only when it lies wholly within the data, so read can
                // check its fields against length alone.
                return file.has (table.offset, table.length) ? table : Table {};
            }
        }

        return {};
    }
}

std::optional<TrueTypeVerticalMetrics> TrueTypeVerticalMetrics::read (const void* data, size_t sizeInBytes)
{
    if (data == nullptr)
        return std::nullopt;

    const Bytes file { static_cast<const uint8_t*> (data), sizeInBytes };

    if (! file.has (0, 12))
        return std::nullopt;

    const auto version = file.u32 (0);

    // A font collection starts with another tag and is turned down here.
    if (version != 0x00010000u && version != 0x4f54544fu /* OTTO */ && version != 0x74727565u /* true */)
        return std::nullopt;

    const auto hhea = findTable (file, "hhea");
    const auto os2 = findTable (file, "OS/2");

    // hhea ascender/descender at 4 and 6; OS/2 usWinAscent/usWinDescent at 74 and 76,
    // sCapHeight at 88 from version 2 on.
    if (! hhea.found || hhea.length < 8 || ! os2.found || os2.length < 78)
        return std::nullopt;

    TrueTypeVerticalMetrics m;
    m.hheaAscender = file.s16 (hhea.offset + 4);
    m.hheaDescender = file.s16 (hhea.offset + 6);
    m.winAscent = (int) file.u16 (os2.offset + 74);
    m.winDescent = (int) file.u16 (os2.offset + 76);

    // The field takes bytes 88 and 89, hence the length of 90; otherwise capHeight stays 0.
    if (file.u16 (os2.offset) >= 2 && os2.length >= 90)
        m.capHeight = file.s16 (os2.offset + 88);

    // An ascender above 0 with a descender of 0 or less makes the hhea height at least 1, which
    // the scale and fraction getters divide by.
    if (m.hheaAscender <= 0 || m.hheaDescender > 0 || m.getWinHeight() <= 0)
        return std::nullopt;

    return m;
}
