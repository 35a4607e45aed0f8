/*
 * Decides which vector code path the processor can run, keeping the decision rules apart from the
 * instructions that query the hardware. cpu_features_code reads the vendor string from leaf 0 and
 * applies that vendor's rule to the registers from an injected cpuid callable. cpu_features first
 * checks that the identification flag can be toggled, then feeds it the real instruction.
 * avx2_usable_from likewise takes cpuid and XCR0 callables, and avx2_usable binds them to the
 * hardware once and keeps the answer in a function-local static.
 */
#include "control/cpuid.hpp"

#include <cpuid.h>
#include <x86intrin.h>

#include <cstring>
#include <string>

namespace korvex {

namespace {
constexpr uint32_t bit(int n) { return uint32_t{1} << n; }

int standard_mmx_test(const std::function<CpuidRegs(uint32_t)>& cpuid) {
    return (cpuid(1).edx & bit(23)) ? kCpuMmx : kCpuNone;
}
}  // namespace

int cpu_features_code(bool id_flag_changeable, const std::function<CpuidRegs(uint32_t)>& cpuid) {
    if (!id_flag_changeable) return kCpuNone;
    CpuidRegs l0 = cpuid(0);
    // Thirteen bytes hold the 12-character vendor name, taken from EBX, EDX and ECX in that order,
    // plus the terminating zero left by the initializer.
    char v[13] = {};
    std::memcpy(v, &l0.ebx, 4);
    std::memcpy(v + 4, &l0.edx, 4);
    std::memcpy(v + 8, &l0.ecx, 4);
    const std::string vendor(v);
    if (vendor == "GenuineIntel") {
        if (cpuid(1).edx & bit(25)) return kCpuSse;
        return standard_mmx_test(cpuid);
    }
    if (vendor == "AuthenticAMD") {
        // Extended leaves exist only when leaf 0x80000000 reports a maximum of at least
        // 0x80000000; otherwise the standard leaf-1 MMX test decides.
        if (cpuid(0x80000000u).eax < 0x80000000u) return standard_mmx_test(cpuid);
        CpuidRegs e1 = cpuid(0x80000001u);
        if (!(e1.edx & bit(23))) return kCpuNone;
        if (e1.edx & bit(31)) return kCpu3DNow;
        return kCpuMmx;
    }
    if (vendor == "CyrixInstead") {
        if (l0.eax != 2) return standard_mmx_test(cpuid);
        CpuidRegs e1 = cpuid(0x80000001u);
        if (!(e1.eax & bit(23))) return kCpuNone;
        if (e1.eax & bit(24)) return kCpuCyrixMmx;
        return kCpuMmx;
    }
    return kCpuNone;  // unknown vendors are refused whatever they support
}

int cpu_features() {
    // Toggle the identification flag (bit 21) and see whether it sticks.
    const unsigned long long flags = __readeflags();
    __writeeflags(flags ^ bit(21));
    const unsigned long long toggled = __readeflags();
    // Restores the original flags, so bit 21 is changed only for the length of the test.
    __writeeflags(flags);
    const bool changeable = ((flags ^ toggled) & bit(21)) != 0;
    return cpu_features_code(changeable, [](uint32_t leaf) {
        CpuidRegs r;
        __cpuid(leaf, r.eax, r.ebx, r.ecx, r.edx);
        return r;
    });
}

bool avx2_usable_from(const std::function<CpuidRegs(uint32_t)>& cpuid,
                      const std::function<uint64_t()>& xcr0) {
    const uint32_t max_leaf = cpuid(0).eax;
    if (max_leaf < 7) return false;
    const uint32_t ecx1 = cpuid(1).ecx;
    if (!(ecx1 & bit(27)) || !(ecx1 & bit(28))) return false;
    if ((xcr0() & 0x6) != 0x6) return false;
    return (cpuid(7).ebx & bit(5)) != 0;
}

bool avx2_usable() {
    static const bool usable = avx2_usable_from(
        [](uint32_t leaf) {
            CpuidRegs r;
            __cpuid_count(leaf, 0, r.eax, r.ebx, r.ecx, r.edx);
            return r;
        },
        [] {
            uint32_t lo = 0, hi = 0;
            asm volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
            return (uint64_t{hi} << 32) | lo;
        });
    return usable;
}

}  // namespace korvex
