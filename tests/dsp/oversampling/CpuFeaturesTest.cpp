/*
 * Tests how processor features are decided, cached and overridden. A table of made-up
 * identifications drives the pure decision function, so processors other than the present one are
 * covered as well. Further tests compare the detected result with the machine's own identification
 * and with the flags Linux reports. The last ones check the scoped override, which acts on what
 * getCpuFeatures returns, leaves the detected features alone and must be undone in reverse order
 * of construction.
 */
#include "dsp/oversampling/CpuFeatures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace
{
    // These are x86 register bits: fma, osxsave and avx belong to ECX of CPUID leaf 1, the two
    // state bits to XCR0, and avx2 to EBX of leaf 7.
    constexpr uint32_t fma = 1u << 12, osxsave = 1u << 27, avx = 1u << 28;
    constexpr uint64_t sseState = 1u << 1, avxState = 1u << 2;
    constexpr uint32_t avx2 = 1u << 5;

    struct DetectionCase
    {
        const char* name;
        // Brace order in the table: highest leaf, AMD vendor, leaf 1 bits, XCR0, leaf 7 bits.
        CpuIdentification id;
        CpuFeatures expected;
    };

    void PrintTo (const DetectionCase& c, std::ostream* os) { *os << c.name; }

    class CpuFeatureDetectionTest : public ::testing::TestWithParam<DetectionCase> {};

    TEST_P (CpuFeatureDetectionTest, DecidesFromTheIdentification)
    {
        const auto& c = GetParam();
        const auto features = cpuFeaturesFromIdentification (c.id);
        EXPECT_EQ (features.hasAvx2, c.expected.hasAvx2);
        EXPECT_EQ (features.hasAvx2Fma, c.expected.hasAvx2Fma);
        EXPECT_EQ (features.isAmd, c.expected.isAmd);
    }

    // Both state bits are required and extra ones do no harm: 0xe7 & 6 is 6 and passes, while
    // sseState alone gives 2 and fails. A highest leaf of 6 is below 7, so the avx2 bit is not
    // believed. The AMD flag is lost together with usable AVX but survives a mere lack of AVX2.
    INSTANTIATE_TEST_SUITE_P (Cases, CpuFeatureDetectionTest, ::testing::Values (
        DetectionCase { "IntelAvx2Fma",        { 0x16, false, fma | osxsave | avx, sseState | avxState, avx2 }, { true, true, false } },
        DetectionCase { "AmdAvx2Fma",          { 0x10, true,  fma | osxsave | avx, 0xe7,                avx2 }, { true, true, true } },
        DetectionCase { "Avx2WithoutFma",      { 0x0d, false, osxsave | avx,       sseState | avxState, avx2 }, { true, false, false } },
        DetectionCase { "AmdAvxWithoutAvx2",   { 0x0d, true,  fma | osxsave | avx, sseState | avxState, 0 },    { false, false, true } },
        DetectionCase { "OsLacksYmmState",     { 0x10, true,  fma | osxsave | avx, sseState,            avx2 }, { false, false, false } },
        DetectionCase { "OsLacksXmmState",     { 0x10, true,  fma | osxsave | avx, avxState,            avx2 }, { false, false, false } },
        DetectionCase { "NoOsXsave",           { 0x10, true,  fma | avx,           0,                   avx2 }, { false, false, false } },
        DetectionCase { "NoAvxBit",            { 0x10, true,  fma | osxsave,       sseState | avxState, avx2 }, { false, false, false } },
        DetectionCase { "HighestLeafSix",      { 6,    true,  fma | osxsave | avx, sseState | avxState, avx2 }, { false, false, false } },
        DetectionCase { "HighestLeafZero",     { 0,    true,  fma | osxsave | avx, sseState | avxState, avx2 }, { false, false, false } }),
        [] (const ::testing::TestParamInfo<DetectionCase>& p) { return std::string (p.param.name); });

    // Returns the flags of the first processor listed and puts its vendor into the argument, which
    // should come in empty. If the file cannot be opened the loop never runs and the set stays
    // empty.
    std::set<std::string> firstProcessorFlags (std::string& vendor)
    {
        std::ifstream cpuinfo ("/proc/cpuinfo");
        std::set<std::string> flags;
        std::string line;

        while (std::getline (cpuinfo, line))
        {
            const auto colon = line.find (':');

            if (colon == std::string::npos)
                continue;

            // Cuts the key at the first blank or tab, so the padding before the colon is dropped;
            // a key of two words such as "model name" becomes "model".
            const auto key = line.substr (0, line.find_first_of (" \t"));
            std::istringstream values (line.substr (colon + 1));

            if (key == "vendor_id" && vendor.empty())
                values >> vendor;

            if (key == "flags")
            {
                for (std::string flag; values >> flag;)
                    flags.insert (flag);

                // The vendor line precedes the flags line in each processor's section, so both are
                // known here and the other processors can be left unread.
                break;
            }
        }

        return flags;
    }

    TEST (CpuFeatures, DetectionIsStableAndMatchesThisMachine)
    {
        const auto& first = getCpuFeatures();
        const auto& second = getCpuFeatures();
        // Compares addresses: with no override active, repeated calls must return the same object,
        // not equal copies.
        EXPECT_EQ (&first, &second);
        EXPECT_EQ (first, getDetectedCpuFeatures());
        EXPECT_EQ (first, cpuFeaturesFromIdentification (readCpuIdentification()));
    }

    TEST (CpuFeatures, AgreesWithTheKernelsFlags)
    {
        std::string vendor;
        const auto flags = firstProcessorFlags (vendor);

        // An empty set means there is nothing to compare with, as on systems without this file.
        if (flags.empty())
            GTEST_SKIP() << "/proc/cpuinfo has no flags line";

        // Linux lists avx, avx2 and fma only when it also enables the YMM register state.
        const auto has = [&] (const char* f) { return flags.count (f) != 0; };
        const auto& features = getDetectedCpuFeatures();
        EXPECT_EQ (features.hasAvx2, has ("avx2"));
        EXPECT_EQ (features.hasAvx2Fma, has ("avx2") && has ("fma"));
        // The vendor alone is not enough: detection reports AMD just when AVX is usable, so the
        // expectation includes that flag.
        EXPECT_EQ (features.isAmd, vendor == "AuthenticAMD" && has ("avx"));
    }

    TEST (ScopedCpuFeaturesOverride, ForcesTheBaselineAndRestoresInOrder)
    {
        // A copy taken before any override, used as the reference for the restored state.
        const auto detected = getDetectedCpuFeatures();
        {
            ScopedCpuFeaturesOverride avx2Only { CpuFeatures { true, false, false } };
            // The request is limited by the hardware: AVX2 was asked for, but on a processor
            // without it the result is false.
            EXPECT_EQ (getCpuFeatures(), (CpuFeatures { detected.hasAvx2, false, false }));
            {
                ScopedCpuFeaturesOverride baseline { CpuFeatures {} };
                EXPECT_EQ (getCpuFeatures(), CpuFeatures {});
            }
            // The end of the inner scope must bring back the outer override, not the detected
            // features.
            EXPECT_EQ (getCpuFeatures(), (CpuFeatures { detected.hasAvx2, false, false }));
        }
        EXPECT_EQ (getCpuFeatures(), detected);
        EXPECT_EQ (&getCpuFeatures(), &getDetectedCpuFeatures());
    }

    TEST (ScopedCpuFeaturesOverride, NeverGrantsWhatTheProcessorLacks)
    {
        const auto detected = getDetectedCpuFeatures();
        ScopedCpuFeaturesOverride everything { CpuFeatures { true, true, true } };
        EXPECT_EQ (getCpuFeatures().hasAvx2, detected.hasAvx2);
        EXPECT_EQ (getCpuFeatures().hasAvx2Fma, detected.hasAvx2Fma);
        // The AMD flag describes the vendor and not an ability, so the override can set it on any
        // processor.
        EXPECT_TRUE (getCpuFeatures().isAmd);

        ScopedCpuFeaturesOverride fmaWithoutAvx2 { CpuFeatures { false, true, false } };
        // AVX2 with FMA depends on AVX2, so a request for true without AVX2 comes out false even
        // where the processor has both.
        EXPECT_FALSE (getCpuFeatures().hasAvx2Fma);
    }
}
