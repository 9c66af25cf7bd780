/*
 * Reads vertical metrics out of the embedded font files and checks that damaged files give no
 * result instead of wrong numbers. faceBytes makes a private copy of a face, findRecord and
 * tableOffset locate a table in it, and putU32 rewrites directory fields. The first suite hands
 * the intact copy to the reader; the second lets the damage function of each case edit the copy
 * first and then expects an empty optional.
 */
#include "gui/look/TrueTypeVerticalMetrics.h"
#include "gui/look/VelmorTypefaces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace
{
    using VelmorTypefaces::Face;

    // Copies the embedded data, so a test can cut or overwrite its bytes without changing what the
    // next one gets.
    std::vector<uint8_t> faceBytes (Face face)
    {
        int size = 0;
        const auto* data = static_cast<const uint8_t*> (VelmorTypefaces::getFaceData (face, size));
        return { data, data + size };
    }

    // Where the table directory of a file names a table (the record's first byte), or -1.
    int findRecord (const std::vector<uint8_t>& file, const char* tag)
    {
        // The table count is big-endian at bytes 4 and 5. Records of 16 bytes follow the 12 byte
        // header, tag first, so record 2 starts at 12 + 32 = 44. The file has to hold its whole
        // directory, as the size is not checked here.
        const int numTables = (file[4] << 8) | file[5];

        for (int i = 0; i < numTables; ++i)
            if (std::equal (tag, tag + 4, file.begin() + 12 + 16 * i))
                return 12 + 16 * i;

        return -1;
    }

    void putU32 (std::vector<uint8_t>& file, int at, uint32_t value)
    {
        // Font files are big-endian: the shifts run 24, 16, 8, 0, so 76 is stored as 00 00 00 4c.
        for (int i = 0; i < 4; ++i)
            file[(size_t) (at + i)] = (uint8_t) (value >> (24 - 8 * i));
    }

    size_t tableOffset (const std::vector<uint8_t>& file, const char* tag)
    {
        // A record holds tag, checksum, offset and length, four bytes each: the offset is at 8 and
        // the length, which some cases rewrite, at 12. Precondition: the tag is in the directory.
        const auto at = (size_t) findRecord (file, tag) + 8;
        return ((size_t) file[at] << 24) | ((size_t) file[at + 1] << 16) | ((size_t) file[at + 2] << 8) | file[at + 3];
    }

    struct FaceCase
    {
        Face face;
        const char* style;
    };

    std::ostream& operator<< (std::ostream& out, const FaceCase& c) { return out << c.style; }

    class EmbeddedFaceMetrics : public ::testing::TestWithParam<FaceCase> {};

    // Montserrat's hhea sum (1219) is smaller than its win sum (1562): GDI would draw the
    // glyphs at 1219 / 1562 of FreeType's size for the same font height.
    TEST_P (EmbeddedFaceMetrics, ReadsTheFilesOwnTables)
    {
        const auto bytes = faceBytes (GetParam().face);
        const auto metrics = TrueTypeVerticalMetrics::read (bytes.data(), bytes.size());
        ASSERT_TRUE (metrics.has_value());

        EXPECT_EQ (metrics->hheaAscender, 968);
        EXPECT_EQ (metrics->hheaDescender, -251);
        EXPECT_EQ (metrics->winAscent, 1109);
        EXPECT_EQ (metrics->winDescent, 453);
        EXPECT_EQ (metrics->capHeight, 700);
        // The hhea descender is negative and winDescent positive, so the sums are 968 + 251 = 1219
        // and 1109 + 453 = 1562. That makes a scale of about 1.281 and an ascent fraction of about
        // 0.794.
        EXPECT_NEAR (metrics->getWinToHheaScale(), 1562.0f / 1219.0f, 1.0e-6f);
        EXPECT_NEAR (metrics->getHheaAscentFraction(), 968.0f / 1219.0f, 1.0e-6f);
    }

    INSTANTIATE_TEST_SUITE_P (Montserrat, EmbeddedFaceMetrics,
                              ::testing::Values (FaceCase { Face::light, "Light" },
                                                 FaceCase { Face::regular, "Regular" },
                                                 FaceCase { Face::medium, "Medium" }));

    struct BadFileCase
    {
        // Becomes part of the test's name, so it has to be unique and free of spaces and
        // punctuation.
        const char* name;
        std::function<void (std::vector<uint8_t>&)> damage;
    };

    std::ostream& operator<< (std::ostream& out, const BadFileCase& c) { return out << c.name; }

    class DamagedFontFile : public ::testing::TestWithParam<BadFileCase> {};

    TEST_P (DamagedFontFile, GivesNoMetrics)
    {
        auto bytes = faceBytes (Face::regular);
        ASSERT_FALSE (bytes.empty());
        // The damage may resize the vector, so pointer and size are taken only afterwards.
        GetParam().damage (bytes);

        EXPECT_FALSE (TrueTypeVerticalMetrics::read (bytes.data(), bytes.size()).has_value());
    }

    // The returned function captures size by value, because it runs after cutTo has returned.
    const auto cutTo = [] (size_t size) { return [size] (std::vector<uint8_t>& f) { f.resize (size); }; };

    // The metrics end at byte 8 of hhea and the win metrics at byte 78 of OS/2. An hhea offset 4
    // before the file's end therefore leaves half of what is needed, and an OS/2 length of 76
    // misses winDescent. The length 0xfffffff0 wraps when added to an offset in 32 bits: 0x100 +
    // 0xfffffff0 gives 0xf0, which looks in range.
    INSTANTIATE_TEST_SUITE_P (
        Cases, DamagedFontFile,
        ::testing::Values (
            BadFileCase { "Empty", cutTo (0) },
            BadFileCase { "OnlyTheHeader", cutTo (12) },
            BadFileCase { "DirectoryCutShort", cutTo (12 + 16 * 3) },
            BadFileCase { "OneByteOfTheTablesCutOff", [] (std::vector<uint8_t>& f)
                          { f.resize (std::max (tableOffset (f, "hhea") + 8, tableOffset (f, "OS/2") + 78) - 1); } },
            BadFileCase { "NotAFont", [] (std::vector<uint8_t>& f)
                          {
                              // The fixed seed gives the same bytes on every run, so a failure can
                              // be repeated.
                              juce::Random random (7);
                              for (auto& b : f)
                                  b = (uint8_t) random.nextInt (256);
                          } },
            BadFileCase { "TooManyTablesClaimed", [] (std::vector<uint8_t>& f)
                          {
                              // Claims 65535 tables, a directory of about a megabyte that runs
                              // past the end of the file. With the hhea tag cleared, a search
                              // can't stop early at the real record.
                              f[4] = 0xff;
                              f[5] = 0xff;
                              putU32 (f, findRecord (f, "hhea"), 0);
                          } },
            BadFileCase { "NoHheaTable", [] (std::vector<uint8_t>& f) { f[(size_t) findRecord (f, "hhea")] = 'x'; } },
            BadFileCase { "NoOs2Table", [] (std::vector<uint8_t>& f) { f[(size_t) findRecord (f, "OS/2")] = 'x'; } },
            BadFileCase { "HheaOffsetPastTheEnd", [] (std::vector<uint8_t>& f)
                          { putU32 (f, findRecord (f, "hhea") + 8, (uint32_t) f.size() - 4); } },
            BadFileCase { "Os2LengthPastTheEnd", [] (std::vector<uint8_t>& f)
                          { putU32 (f, findRecord (f, "OS/2") + 12, 0xfffffff0u); } },
            BadFileCase { "Os2TooShortForWinMetrics", [] (std::vector<uint8_t>& f)
                          { putU32 (f, findRecord (f, "OS/2") + 12, 76); } },
            BadFileCase { "ZeroHheaMetrics", [] (std::vector<uint8_t>& f)
                          {
                              // Bytes 4 to 7 of hhea are the ascender and descender. With both
                              // zero their sum, the divisor of the scale and of the ascent
                              // fraction, is zero.
                              const auto hhea = (std::ptrdiff_t) tableOffset (f, "hhea");
                              std::fill (f.begin() + hhea + 4, f.begin() + hhea + 8, (uint8_t) 0);
                          } },
            BadFileCase { "DescenderAboveTheBaseline", [] (std::vector<uint8_t>& f)
                          {
                              const auto hhea = tableOffset (f, "hhea");
                              // Big-endian 0x0100: the descender becomes +256 instead of -251.
                              f[hhea + 6] = 0x01;
                              f[hhea + 7] = 0x00;
                          } }),
        [] (const auto& testInfo) { return std::string (testInfo.param.name); });

    TEST (TrueTypeVerticalMetrics, NullDataGivesNoMetrics)
    {
        // The claimed size is not zero, so the null pointer itself has to be noticed.
        EXPECT_FALSE (TrueTypeVerticalMetrics::read (nullptr, 1000).has_value());
    }
}
