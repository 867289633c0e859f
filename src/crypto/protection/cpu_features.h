// What the processor offers the routines that have a faster form for some
// instruction sets (SHA, the CRC-32, Blowfish on many blocks), probed once,
// with one rule for all.
#pragma once

namespace quorvath {

struct TCpuFeatures {
    bool Ssse3 = false;
    bool Sse41 = false;
    bool Pclmul = false;
    bool Sha = false;
    // Set only when the system also saves the 256-bit registers (AVX state in
    // XCR0): the processor may have them while the system leaves them off.
    bool Avx2 = false;
    bool Vpclmulqdq = false;
    // The 512-bit registers with byte and word operations (AVX-512 F and
    // BW), likewise only when the system saves them.
    bool Avx512 = false;
};

// All false on other processors than x86.
const TCpuFeatures& CpuFeatures();

// The sets the routines need.
bool HasShaInstructions(); // SHA, SSSE3, SSE4.1
bool HasClmul();           // PCLMULQDQ, SSE4.1
bool HasVclmul();          // AVX2, VPCLMULQDQ, PCLMULQDQ, SSE4.1
bool HasAvx512();          // AVX-512 F and BW

} // namespace quorvath
