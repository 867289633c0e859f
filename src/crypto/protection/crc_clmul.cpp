#include "crypto/protection/crc_clmul.h"

#ifdef QUORVATH_CRC32_CLMUL

#include <immintrin.h>

namespace quorvath {

namespace {

// Carry-less multiplication folds 64 bytes at a time: the register advanced
// over a stretch of data only depends on that data modulo the polynomial, so
// 512 bits can be carried 512 bits further by one multiplication per half.
// The constants are x^(512+32) and x^(512-32) (four registers apart), then
// x^(128+32) and x^(128-32) (one register apart), modulo the polynomial, in
// the bit-reflected order of this CRC.
#define QUORVATH_CLMUL_TARGET __attribute__((target("pclmul,sse4.1")))

QUORVATH_CLMUL_TARGET inline __m128i Load(const uint8_t* At) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(At));
}

// X carried K apart (both halves), XOR the data found there.
QUORVATH_CLMUL_TARGET inline __m128i Fold(__m128i X, __m128i Next, __m128i K) {
    const __m128i Low = _mm_clmulepi64_si128(X, K, 0x00);
    const __m128i High = _mm_clmulepi64_si128(X, K, 0x11);
    return _mm_xor_si128(_mm_xor_si128(Low, High), Next);
}

#define QUORVATH_VCLMUL_TARGET __attribute__((target("avx2,vpclmulqdq,pclmul,sse4.1")))

QUORVATH_VCLMUL_TARGET inline __m256i Load256(const uint8_t* At) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(At));
}

QUORVATH_VCLMUL_TARGET inline __m256i Fold256(__m256i X, __m256i Next, __m256i K) {
    const __m256i Low = _mm256_clmulepi64_epi128(X, K, 0x00);
    const __m256i High = _mm256_clmulepi64_epi128(X, K, 0x11);
    return _mm256_xor_si256(_mm256_xor_si256(Low, High), Next);
}

} // namespace

QUORVATH_CLMUL_TARGET uint32_t Crc32Clmul(uint32_t Crc, const uint8_t*& Data, size_t& Size) {
    const __m128i FourApart = _mm_set_epi64x(0x01C6E41596, 0x0154442BD4);
    const __m128i OneApart = _mm_set_epi64x(0x00CCAA009E, 0x01751997D0);

    __m128i X0 = _mm_xor_si128(Load(Data), _mm_cvtsi32_si128(static_cast<int>(Crc)));
    __m128i X1 = Load(Data + 16), X2 = Load(Data + 32), X3 = Load(Data + 48);
    Data += 64;
    Size -= 64;
    for (; Size >= 64; Data += 64, Size -= 64) {
        X0 = Fold(X0, Load(Data), FourApart);
        X1 = Fold(X1, Load(Data + 16), FourApart);
        X2 = Fold(X2, Load(Data + 32), FourApart);
        X3 = Fold(X3, Load(Data + 48), FourApart);
    }
    X0 = Fold(X0, X1, OneApart);
    X0 = Fold(X0, X2, OneApart);
    X0 = Fold(X0, X3, OneApart);
    for (; Size >= 16; Data += 16, Size -= 16)
        X0 = Fold(X0, Load(Data), OneApart);

    // What is left is a 16-byte message whose register, started at 0, is the
    // register of everything folded into it.
    alignas(16) uint8_t Rest[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(Rest), X0);
    return Crc32Slicing(0, Rest, sizeof(Rest));
}

// The same folding two registers per instruction, 128 bytes a round: four
// 256-bit registers carried 1024 bits, then 256 bits, then the two halves of
// the last one 128 bits. At least 128 bytes must be there.
QUORVATH_VCLMUL_TARGET uint32_t Crc32Vclmul(uint32_t Crc, const uint8_t*& Data, size_t& Size) {
    const __m256i FourApart = _mm256_set_epi64x(0x014A7FE880, 0x01E88EF372, 0x014A7FE880,
                                                0x01E88EF372); // x^(1024-32), x^(1024+32)
    const __m256i OneApart = _mm256_set_epi64x(0x015A546366, 0x00F1DA05AA, 0x015A546366,
                                               0x00F1DA05AA); // x^(256-32), x^(256+32)
    const __m128i HalfApart = _mm_set_epi64x(0x00CCAA009E, 0x01751997D0);

    __m256i Y0 = _mm256_xor_si256(Load256(Data),
                                  _mm256_set_epi32(0, 0, 0, 0, 0, 0, 0, static_cast<int>(Crc)));
    __m256i Y1 = Load256(Data + 32), Y2 = Load256(Data + 64), Y3 = Load256(Data + 96);
    Data += 128;
    Size -= 128;
    for (; Size >= 128; Data += 128, Size -= 128) {
        Y0 = Fold256(Y0, Load256(Data), FourApart);
        Y1 = Fold256(Y1, Load256(Data + 32), FourApart);
        Y2 = Fold256(Y2, Load256(Data + 64), FourApart);
        Y3 = Fold256(Y3, Load256(Data + 96), FourApart);
    }
    Y0 = Fold256(Y0, Y1, OneApart);
    Y0 = Fold256(Y0, Y2, OneApart);
    Y0 = Fold256(Y0, Y3, OneApart);
    for (; Size >= 32; Data += 32, Size -= 32)
        Y0 = Fold256(Y0, Load256(Data), OneApart);
    __m128i X0 = Fold(_mm256_castsi256_si128(Y0), _mm256_extracti128_si256(Y0, 1), HalfApart);
    for (; Size >= 16; Data += 16, Size -= 16)
        X0 = Fold(X0, Load(Data), HalfApart);

    alignas(16) uint8_t Rest[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(Rest), X0);
    return Crc32Slicing(0, Rest, sizeof(Rest));
}

} // namespace quorvath

#endif
