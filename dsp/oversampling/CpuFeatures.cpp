/*
 * Works out which vector features may be used: raw CPUID and XCR0 values are read first, then
 * judged by a separate function that touches no hardware, and the result is cached. Callers of
 * getCpuFeatures get the active override if there is one, otherwise the cached detection.
 */
#include "CpuFeatures.h"

#include <atomic>
#include <cpuid.h>
#include <immintrin.h>

namespace
{
    constexpr uint32_t leaf1Fma = 1u << 12;
    constexpr uint32_t leaf1OsXsave = 1u << 27;
    constexpr uint32_t leaf1Avx = 1u << 28;
    // Both bits (mask 6) are needed: the operating system must save the XMM and the upper YMM
    // state.
    constexpr uint64_t xcr0SseAndAvxState = (1u << 1) | (1u << 2);
    constexpr uint32_t leaf7Avx2 = 1u << 5;

    // "Auth", "enti", "cAMD" as CPUID returns them in EBX, EDX, ECX.
    constexpr uint32_t amdEbx = 0x68747541u;
    constexpr uint32_t amdEdx = 0x69746e65u;
    constexpr uint32_t amdEcx = 0x444d4163u;

    __attribute__ ((target ("xsave"))) uint64_t readXcr0() noexcept
    {
        return (uint64_t) _xgetbv (0);
    }

    std::atomic<const CpuFeatures*> activeOverride { nullptr };
}

CpuIdentification readCpuIdentification() noexcept
{
    CpuIdentification id;
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;

    if (__get_cpuid_count (0, 0, &eax, &ebx, &ecx, &edx) == 0)
        return id;

    id.maxBasicLeaf = eax;
    id.vendorIsAmd = ebx == amdEbx && edx == amdEdx && ecx == amdEcx;

    if (id.maxBasicLeaf < 1 || __get_cpuid_count (1, 0, &eax, &ebx, &ecx, &edx) == 0)
        return id;

    id.leaf1Ecx = ecx;

    // Without OSXSAVE the xgetbv instruction faults, so XCR0 may be read only past this test.
    if ((id.leaf1Ecx & leaf1OsXsave) == 0)
        return id;

    id.xcr0 = readXcr0();

    if (id.maxBasicLeaf >= 7 && __get_cpuid_count (7, 0, &eax, &ebx, &ecx, &edx) != 0)
        id.leaf7Ebx = ebx;

    return id;
}

CpuFeatures cpuFeaturesFromIdentification (const CpuIdentification& id) noexcept
{
    CpuFeatures features;

    if (id.maxBasicLeaf < 1)
        return features;

    if ((id.leaf1Ecx & leaf1OsXsave) == 0 || (id.leaf1Ecx & leaf1Avx) == 0)
        return features;

    if ((id.xcr0 & xcr0SseAndAvxState) != xcr0SseAndAvxState)
        return features;

    if (id.maxBasicLeaf < 7)
        return features;

    features.hasAvx2 = (id.leaf7Ebx & leaf7Avx2) != 0;
    features.hasAvx2Fma = features.hasAvx2 && (id.leaf1Ecx & leaf1Fma) != 0;
    // Set only here, so isAmd keeps its default when any test above returns early.
    features.isAmd = id.vendorIsAmd;
    return features;
}

const CpuFeatures& getDetectedCpuFeatures() noexcept
{
    static const CpuFeatures detected = cpuFeaturesFromIdentification (readCpuIdentification());
    return detected;
}

const CpuFeatures& getCpuFeatures() noexcept
{
    if (const auto* overridden = activeOverride.load (std::memory_order_acquire))
        return *overridden;

    return getDetectedCpuFeatures();
}

ScopedCpuFeaturesOverride::ScopedCpuFeaturesOverride (const CpuFeatures& requested) noexcept
{
    const auto& detected = getDetectedCpuFeatures();
    // An override can switch vector features off but not on, so code chosen under it still runs on
    // this processor.
    features.hasAvx2 = requested.hasAvx2 && detected.hasAvx2;
    features.hasAvx2Fma = requested.hasAvx2Fma && features.hasAvx2 && detected.hasAvx2Fma;
    features.isAmd = requested.isAmd;

    // Publishes the address of a member, so the object must stay in place while active. Keeping
    // previous lets overrides nest, provided they end in reverse order of creation.
    previous = activeOverride.exchange (&features, std::memory_order_acq_rel);
}

ScopedCpuFeaturesOverride::~ScopedCpuFeaturesOverride() noexcept
{
    activeOverride.store (previous, std::memory_order_release);
}
