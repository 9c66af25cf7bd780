#pragma once

#include <cstdint>

/*  The processor's SIMD capabilities, detected once per process.

    Every vectorised kernel chooses its variant from getCpuFeatures() in the same order of
    preference: AVX2 with FMA, then AVX2, then the SSE2 baseline that every x86-64
    processor has. A flag is set only when its code can run: 256-bit code needs both the
    processor's AVX2 bit and the operating system saving the YMM register state (XCR0
    bits 1 and 2).

    Tests force the baseline path with ScopedCpuFeaturesOverride; the production code never
    sets an override.
*/

/** What the processor and the operating system allow, as three flags. */
struct CpuFeatures
{
    /** The processor reports AVX2 and the operating system saves the 256-bit register state. */
    bool hasAvx2 = false;

    /** hasAvx2, and the processor reports FMA3. */
    bool hasAvx2Fma = false;

    /** The vendor is "AuthenticAMD" and the operating-system checks of the detection passed;
        independent of AVX2 itself. */
    bool isAmd = false;

    bool operator== (const CpuFeatures& other) const noexcept
    {
        return hasAvx2 == other.hasAvx2 && hasAvx2Fma == other.hasAvx2Fma && isAmd == other.isAmd;
    }

    bool operator!= (const CpuFeatures& other) const noexcept { return ! operator== (other); }
};

/** The raw identification values the detection decides from. readCpuIdentification()
    executes the instructions in the order of cpuFeaturesFromIdentification() and leaves a
    value 0 when its instruction was not (or could not be) executed: XGETBV only runs once
    leaf 1 has reported OSXSAVE, and leaf 7 only when the highest basic leaf is at least 7. */
struct CpuIdentification
{
    uint32_t maxBasicLeaf = 0;      ///< EAX of CPUID leaf 0
    bool vendorIsAmd = false;       ///< EBX, EDX, ECX of leaf 0 spell "AuthenticAMD"
    uint32_t leaf1Ecx = 0;          ///< ECX of CPUID leaf 1 (bit 12 FMA, 27 OSXSAVE, 28 AVX)
    uint64_t xcr0 = 0;              ///< XGETBV with ECX = 0 (bit 1 SSE state, bit 2 AVX state)
    uint32_t leaf7Ebx = 0;          ///< EBX of CPUID leaf 7, sub-leaf 0 (bit 5 AVX2)
};

/** Runs CPUID (and XGETBV where allowed) on this processor. Any thread; not cached. */
CpuIdentification readCpuIdentification() noexcept;

/** The decision of the detection, a pure function of the identification values:
    1. highest basic leaf < 1: nothing;
    2. unless leaf 1 reports OSXSAVE and AVX: nothing;
    3. unless XCR0 has bits 1 and 2: nothing;
    4. highest basic leaf < 7: nothing;
    5. hasAvx2 = leaf 7 EBX bit 5, hasAvx2Fma = hasAvx2 and leaf 1 ECX bit 12,
       isAmd = the vendor test, whatever the AVX2 bit says. */
CpuFeatures cpuFeaturesFromIdentification (const CpuIdentification& id) noexcept;

/** The features of this processor as detected, ignoring any override. The first call
    (from any thread) performs the detection under thread-safe one-time initialisation;
    later calls only read. */
const CpuFeatures& getDetectedCpuFeatures() noexcept;

/** The record every kernel chooses its variant from: the detected features, or, while a
    ScopedCpuFeaturesOverride is alive, the override's (reduced) features. Any thread; the
    first call performs the detection (microseconds), later calls are wait-free. Kernels that cache a choice (for example
    at prepare or reset) see the record as it was at that moment. */
const CpuFeatures& getCpuFeatures() noexcept;

/** For tests: while alive, getCpuFeatures() returns `features` masked by the detected ones,
    so an override can take AVX2 and FMA away but never grant what the processor or the
    operating system lacks (isAmd is taken as given; it only chooses between two FMA
    variants). Overrides nest; each restores the previous record when destroyed, in reverse
    order of construction. Create and destroy it while no other thread runs kernels.
    Example: `ScopedCpuFeaturesOverride baseline { CpuFeatures {} };` forces the SSE2 path. */
class ScopedCpuFeaturesOverride
{
public:
    explicit ScopedCpuFeaturesOverride (const CpuFeatures& features) noexcept;
    ~ScopedCpuFeaturesOverride() noexcept;

    ScopedCpuFeaturesOverride (const ScopedCpuFeaturesOverride&) = delete;
    ScopedCpuFeaturesOverride& operator= (const ScopedCpuFeaturesOverride&) = delete;

private:
    CpuFeatures features;
    const CpuFeatures* previous = nullptr;
};
