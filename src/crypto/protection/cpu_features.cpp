#include "crypto/protection/cpu_features.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define QUORVATH_CPUID 1
#endif

namespace quorvath {

namespace {

TCpuFeatures Probe() {
    TCpuFeatures F;
#ifdef QUORVATH_CPUID
    unsigned A, B, C, D;
    if (!__get_cpuid(1, &A, &B, &C, &D)) return F;
    F.Ssse3 = C & bit_SSSE3;
    F.Sse41 = C & bit_SSE4_1;
    F.Pclmul = C & bit_PCLMUL;
    // The system saves the 256-bit registers when XCR0 enables both the SSE
    // and the AVX state; without that they must not be used.
    // The 512-bit registers need the opmask and both upper ZMM states too.
    bool AvxState = false, Avx512State = false;
    if (C & bit_OSXSAVE) {
        unsigned Low, High;
        __asm__("xgetbv" : "=a"(Low), "=d"(High) : "c"(0));
        AvxState = (Low & 6) == 6;
        Avx512State = (Low & 0xE6) == 0xE6;
    }
    if (__get_cpuid_count(7, 0, &A, &B, &C, &D)) {
        F.Sha = B & bit_SHA;
        F.Avx2 = AvxState && (B & bit_AVX2);
        F.Vpclmulqdq = AvxState && (C & bit_VPCLMULQDQ);
        F.Avx512 = Avx512State && (B & bit_AVX512F) && (B & bit_AVX512BW);
    }
#endif
    return F;
}

} // namespace

const TCpuFeatures& CpuFeatures() {
    static const TCpuFeatures Features = Probe();
    return Features;
}

bool HasShaInstructions() {
    const TCpuFeatures& F = CpuFeatures();
    return F.Sha && F.Ssse3 && F.Sse41;
}

bool HasClmul() {
    const TCpuFeatures& F = CpuFeatures();
    return F.Pclmul && F.Sse41;
}

bool HasVclmul() {
    const TCpuFeatures& F = CpuFeatures();
    return F.Avx2 && F.Vpclmulqdq && F.Pclmul && F.Sse41;
}

bool HasAvx512() {
    return CpuFeatures().Avx512;
}

} // namespace quorvath
