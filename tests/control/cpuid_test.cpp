/*
 * Drives cpu_features_code and avx2_usable_from with scripted CPUID answers instead of the real
 * instruction, one case per vendor rule. The real processor is checked only for giving a code the
 * rules can produce. FakeCpu keeps leaves by number and answers any leaf it lacks with zeroed
 * registers, so each case states only the bits it needs. The AVX2 cases also record whether the
 * XCR0 reader was called.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "control/cpuid.hpp"

using namespace korvex;

namespace {

// A made-up processor: the registers of each leaf it reports.
struct FakeCpu {
    std::map<uint32_t, CpuidRegs> leaves;

    // Leaf 0 carries the highest standard leaf in eax, and the 12-byte vendor name split across
    // ebx, edx and ecx in that order, as CPUID reports it.
    FakeCpu(const char* vendor, uint32_t max_leaf) {
        CpuidRegs l0;
        l0.eax = max_leaf;
        std::memcpy(&l0.ebx, vendor, 4);
        std::memcpy(&l0.edx, vendor + 4, 4);
        std::memcpy(&l0.ecx, vendor + 8, 4);
        leaves[0] = l0;
    }
    // Sets only eax and edx of leaf n and returns the object so calls chain; map operator[]
    // creates the leaf when it is absent.
    FakeCpu& leaf(uint32_t n, uint32_t eax, uint32_t edx) {
        leaves[n].eax = eax;
        leaves[n].edx = edx;
        return *this;
    }
    // id_flag false stands for a processor without the identification instruction; the lambda
    // answers each leaf query from the map.
    int code(bool id_flag = true) const {
        return cpu_features_code(id_flag, [this](uint32_t n) {
            auto it = leaves.find(n);
            return it == leaves.end() ? CpuidRegs{} : it->second;
        });
    }
};

// Mask with only bit n set; bits 23 and 25 of leaf 1 edx are the standard MMX and SSE flags.
constexpr uint32_t bit(int n) { return uint32_t{1} << n; }

}  // namespace

TEST(CpuFeatures, OneCasePerRule) {
    struct Case {
        const char* name;
        FakeCpu cpu;
        bool id_flag;
        int code;
    };
    // For AMD, an extended maximum of 0x7fffffff (below 0x80000001) falls back to leaf 1. Once
    // extended leaves exist, only leaf 0x80000001 counts, so MMX in leaf 1 alone gives kCpuNone.
    // Cyrix reads the extended leaf's eax only when its highest standard leaf is 2, and an
    // unrecognised vendor gives kCpuNone whatever bits it sets.
    const Case cases[] = {
        {"no identification instruction", FakeCpu("GenuineIntel", 1).leaf(1, 0, bit(25)), false,
         kCpuNone},
        {"intel sse", FakeCpu("GenuineIntel", 1).leaf(1, 0, bit(25) | bit(23)), true, kCpuSse},
        {"intel mmx only", FakeCpu("GenuineIntel", 1).leaf(1, 0, bit(23)), true, kCpuMmx},
        {"intel neither", FakeCpu("GenuineIntel", 1).leaf(1, 0, 0), true, kCpuNone},
        {"amd without extended leaves",
         FakeCpu("AuthenticAMD", 1).leaf(1, 0, bit(23)).leaf(0x80000000u, 0x7fffffffu, 0), true,
         kCpuMmx},
        {"amd extended no mmx",
         FakeCpu("AuthenticAMD", 1)
             .leaf(1, 0, bit(23))
             .leaf(0x80000000u, 0x80000001u, 0)
             .leaf(0x80000001u, 0, bit(31)),
         true, kCpuNone},
        {"amd 3dnow",
         FakeCpu("AuthenticAMD", 1)
             .leaf(0x80000000u, 0x80000008u, 0)
             .leaf(0x80000001u, 0, bit(23) | bit(31)),
         true, kCpu3DNow},
        {"amd mmx",
         FakeCpu("AuthenticAMD", 1).leaf(0x80000000u, 0x80000008u, 0).leaf(0x80000001u, 0, bit(23)),
         true, kCpuMmx},
        {"cyrix other max leaf", FakeCpu("CyrixInstead", 1).leaf(1, 0, bit(23)), true, kCpuMmx},
        {"cyrix no extended mmx",
         FakeCpu("CyrixInstead", 2).leaf(1, 0, bit(23)).leaf(0x80000001u, bit(24), 0), true,
         kCpuNone},
        {"cyrix extended mmx", FakeCpu("CyrixInstead", 2).leaf(0x80000001u, bit(23) | bit(24), 0),
         true, kCpuCyrixMmx},
        {"cyrix mmx", FakeCpu("CyrixInstead", 2).leaf(0x80000001u, bit(23), 0), true, kCpuMmx},
        {"unknown vendor with mmx and sse",
         FakeCpu("HygonGenuine", 13).leaf(1, 0, bit(23) | bit(25)), true, kCpuNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.cpu.code(c.id_flag), c.code);
    }
}

TEST(CpuFeatures, ThisProcessorGivesAKnownCode) {
    int code = cpu_features();
    // Only these five codes are accepted, whatever the host processor.
    EXPECT_TRUE(code == 0 || code == 1 || code == 3 || code == 5 || code == 9) << code;
}

// AVX2 needs the processor's AVX2 and AVX bits, the operating system's
// OSXSAVE bit and both SSE and AVX state enabled in XCR0; leaf 7 must exist.
TEST(CpuFeatures, Avx2NeedsEveryBitAndTheOperatingSystem) {
    struct Case {
        const char* name;
        uint32_t max_leaf, ecx1, ebx7;
        uint64_t xcr0;
        bool usable;
    };
    // Bits 28 and 27 of leaf 1 ecx, and bit 5 of leaf 7 ebx.
    const uint32_t avx = bit(28), osxsave = bit(27), avx2 = bit(5);
    const Case cases[] = {
        {"everything", 13, avx | osxsave, avx2, 0x7, true},
        {"no avx2 bit", 13, avx | osxsave, 0, 0x7, false},
        {"no avx bit", 13, osxsave, avx2, 0x7, false},
        {"no osxsave", 13, avx, avx2, 0x7, false},
        {"os saves sse state only", 13, avx | osxsave, avx2, 0x3, false},
        {"no leaf 7", 6, avx | osxsave, avx2, 0x7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set by the XCR0 callback, so the test can see whether it was called.
        bool read_xcr0 = false;
        const bool usable = avx2_usable_from(
            [&](uint32_t leaf) {
                CpuidRegs r;
                // Each query fills one register of its leaf; a max_leaf of 6 leaves leaf 7
                // unavailable.
                if (leaf == 0) r.eax = c.max_leaf;
                if (leaf == 1) r.ecx = c.ecx1;
                if (leaf == 7) r.ebx = c.ebx7;
                return r;
            },
            [&] {
                read_xcr0 = true;
                return c.xcr0;
            });
        EXPECT_EQ(usable, c.usable);
        // Without OSXSAVE the XCR0 reader must not be called at all.
        if (!(c.ecx1 & osxsave)) {
            EXPECT_FALSE(read_xcr0) << "XGETBV without OSXSAVE faults";
        }
    }
}
