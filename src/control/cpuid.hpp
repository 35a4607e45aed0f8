#pragma once
// Processor capability check of the build with vector kernels. The rules are
// a pure function of what the identification instruction reports, so they can
// be tested with made-up processors; cpu_features() asks the real one.
#include <cstdint>
#include <functional>

namespace korvex {

struct CpuidRegs {
    uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

// Capability codes stored in CPU_FEATURES.
enum CpuFeature : int {
    kCpuNone = 0,  // no usable vector unit: the run is refused
    kCpuMmx = 1,
    kCpuCyrixMmx = 3,  // MMX with the extended MMX instructions of a Cyrix processor
    kCpu3DNow = 5,     // MMX with 3DNow! (AMD)
    kCpuSse = 9,       // SSE (Intel)
};

// id_flag_changeable: bit 21 of the flags register can be toggled, so the
// identification instruction exists. cpuid(leaf) gives its registers.
int cpu_features_code(bool id_flag_changeable, const std::function<CpuidRegs(uint32_t)>& cpuid);

// The code of the processor this runs on.
int cpu_features();

// Whether sixteen-lane (AVX2) kernels may run: leaf 1 reports AVX (ECX bit 28)
// and OSXSAVE (ECX bit 27), the operating system saves the SSE and AVX
// register state (bits 1 and 2 of XCR0, read by `xcr0` only under OSXSAVE),
// and leaf 7, subleaf 0, reports AVX2 (EBX bit 5). `cpuid(leaf)` gives
// subleaf 0 of each leaf.
bool avx2_usable_from(const std::function<CpuidRegs(uint32_t)>& cpuid,
                      const std::function<uint64_t()>& xcr0);

// The same for the processor this runs on; asked once per process.
bool avx2_usable();

}  // namespace korvex
