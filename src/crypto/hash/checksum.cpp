#include "crypto/hash/checksum.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUORVATH_CRC32_CLMUL 1
#endif

#include "crypto/protection/bit_ops.h"
#include "crypto/protection/utilities.h"

namespace quorvath {

namespace {

// The digests of SelfTestInput, fed in one call.
constexpr uint8_t XOR16KnownAnswer[2] = {0x79, 0xE8};
constexpr uint8_t XOR32KnownAnswer[4] = {0x8D, 0xAD, 0x89, 0x7F};
constexpr uint8_t CRC32KnownAnswer[4] = {0x58, 0xEE, 0x1F, 0x31};
constexpr uint8_t CRC16CCITTKnownAnswer[2] = {0xB0, 0xD1};
constexpr uint8_t CRC16StandardKnownAnswer[2] = {0xED, 0x75};

// Entry i: the remainder of i * x^16 modulo x^16 + x^12 + x^5 + 1, most
// significant bit first.
struct CcittTable {
    uint16_t Entries[256];
    constexpr CcittTable() : Entries{} {
        for (uint32_t I = 0; I < 256; ++I) {
            uint32_t Value = I << 8;
            for (int Bit = 0; Bit < 8; ++Bit)
                Value = (Value & 0x8000) ? (Value << 1) ^ 0x1021 : Value << 1;
            Entries[I] = static_cast<uint16_t>(Value);
        }
    }
};
constexpr CcittTable Ccitt;
static_assert(Ccitt.Entries[1] == 0x1021 && Ccitt.Entries[255] == 0x1EF0);

// Slicing by eight: Slice[k][i] is the register contribution of byte value
// i followed by k zero bytes, so eight bytes take eight independent lookups.
struct Crc32Slices {
    uint32_t Slice[8][256];
    constexpr Crc32Slices() : Slice{} {
        for (uint32_t I = 0; I < 256; ++I) {
            uint32_t Value = I;
            for (int Bit = 0; Bit < 8; ++Bit)
                Value = (Value & 1) ? (Value >> 1) ^ 0xEDB88320u : Value >> 1;
            Slice[0][I] = Value;
        }
        for (int K = 1; K < 8; ++K)
            for (uint32_t I = 0; I < 256; ++I)
                Slice[K][I] = (Slice[K - 1][I] >> 8) ^ Slice[0][Slice[K - 1][I] & 0xFF];
    }
};
constexpr Crc32Slices Crc32Tables;
static_assert(Crc32Tables.Slice[0][1] == 0x77073096);

uint32_t Crc32Slicing(uint32_t Crc, const uint8_t* Data, size_t Size) {
    const auto& T = Crc32Tables.Slice;
    for (; Size >= 8; Data += 8, Size -= 8) {
        uint32_t Low, High;
        std::memcpy(&Low, Data, 4);
        std::memcpy(&High, Data + 4, 4);
        Low ^= Crc;
        Crc = T[7][Low & 0xFF] ^ T[6][(Low >> 8) & 0xFF] ^ T[5][(Low >> 16) & 0xFF] ^
              T[4][Low >> 24] ^ T[3][High & 0xFF] ^ T[2][(High >> 8) & 0xFF] ^
              T[1][(High >> 16) & 0xFF] ^ T[0][High >> 24];
    }
    for (; Size > 0; ++Data, --Size)
        Crc = (Crc >> 8) ^ T[0][(Crc ^ *Data) & 0xFF];
    return Crc;
}

#ifdef QUORVATH_CRC32_CLMUL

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

// Advances over the longest multiple of 16 bytes (at least 64 must be
// there) and moves Data and Size past them.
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

#define QUORVATH_VCLMUL_TARGET __attribute__((target("avx2,vpclmulqdq,pclmul,sse4.1")))

QUORVATH_VCLMUL_TARGET inline __m256i Load256(const uint8_t* At) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(At));
}

QUORVATH_VCLMUL_TARGET inline __m256i Fold256(__m256i X, __m256i Next, __m256i K) {
    const __m256i Low = _mm256_clmulepi64_epi128(X, K, 0x00);
    const __m256i High = _mm256_clmulepi64_epi128(X, K, 0x11);
    return _mm256_xor_si256(_mm256_xor_si256(Low, High), Next);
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

bool HasVclmul() {
    static const bool Supported = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("vpclmulqdq") &&
               __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    }();
    return Supported;
}

bool HasClmul() {
    static const bool Supported = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    }();
    return Supported;
}

#endif

std::unique_ptr<THash> CreateXOR16(TProtection* Protection) {
    return std::make_unique<THash_XOR16>(Protection);
}
std::unique_ptr<THash> CreateXOR32(TProtection* Protection) {
    return std::make_unique<THash_XOR32>(Protection);
}
std::unique_ptr<THash> CreateCRC32(TProtection* Protection) {
    return std::make_unique<THash_CRC32>(Protection);
}
std::unique_ptr<THash> CreateCRC16CCITT(TProtection* Protection) {
    return std::make_unique<THash_CRC16_CCITT>(Protection);
}
std::unique_ptr<THash> CreateCRC16Standard(TProtection* Protection) {
    return std::make_unique<Thash_CRC16_Standard>(Protection);
}

} // namespace

uint32_t AdvanceCrc32(uint32_t Crc, const uint8_t* Data, size_t Size) {
#ifdef QUORVATH_CRC32_CLMUL
    if (Size >= 256 && HasVclmul())
        Crc = Crc32Vclmul(Crc, Data, Size);
    else if (Size >= 128 && HasClmul())
        Crc = Crc32Clmul(Crc, Data, Size);
#endif
    return Crc32Slicing(Crc, Data, Size);
}

const THashClass& TChecksum::Class() {
    static const THashClass Descriptor{"TChecksum", 0, SelfTestInput, nullptr};
    return Descriptor;
}

// THash_XOR16

const THashClass& THash_XOR16::Class() {
    static const THashClass Descriptor{"THash_XOR16", 2, XOR16KnownAnswer, &CreateXOR16};
    return Descriptor;
}

THash_XOR16::THash_XOR16(TProtection* Protection) : THash_XOR16(Class(), Protection) {}
THash_XOR16::THash_XOR16(const THashClass& Class, TProtection* Protection)
    : TChecksum(Class, Protection) {}
THash_XOR16::~THash_XOR16() {
    WipeBytes(&Sum, sizeof(Sum));
}

void THash_XOR16::HashInit() {
    Sum = 0;
    NotifyChain(true);
}

void THash_XOR16::HashUpdate(const void* Data, int64_t Size) {
    if (Size <= 0 || !Data) return;
    const uint8_t* Bytes = static_cast<const uint8_t*>(Data);
    size_t Left = static_cast<size_t>(Size);
    uint16_t Value = Sum;
    // Sixteen rotations by 5 make a whole turn of the 16-bit register, so
    // sixteen bytes leave Sum where it was and XOR in each byte rotated by
    // the turns of the bytes after it: independent terms, no long chain.
    for (; Left >= 16; Bytes += 16, Left -= 16) {
        uint16_t Mix = 0;
        for (int K = 0; K < 16; ++K)
            Mix ^= bit_ops::Rotl<uint16_t>(Bytes[K], (5 * (15 - K)) % 16);
        Value ^= Mix;
    }
    for (; Left > 0; ++Bytes, --Left)
        Value = bit_ops::Rotl<uint16_t>(Value, 5) ^ *Bytes;
    Sum = Value;
}

uint8_t* THash_XOR16::DigestBytes() {
    return reinterpret_cast<uint8_t*>(&Sum);
}

// THash_XOR32

const THashClass& THash_XOR32::Class() {
    static const THashClass Descriptor{"THash_XOR32", 4, XOR32KnownAnswer, &CreateXOR32};
    return Descriptor;
}

THash_XOR32::THash_XOR32(TProtection* Protection) : THash_XOR32(Class(), Protection) {}
THash_XOR32::THash_XOR32(const THashClass& Class, TProtection* Protection)
    : TChecksum(Class, Protection) {}
THash_XOR32::~THash_XOR32() {
    WipeBytes(&Sum, sizeof(Sum));
}

void THash_XOR32::HashInit() {
    Sum = 0;
    NotifyChain(true);
}

void THash_XOR32::HashUpdate(const void* Data, int64_t Size) {
    if (Size <= 0 || !Data) return;
    const uint8_t* Bytes = static_cast<const uint8_t*>(Data);
    size_t Left = static_cast<size_t>(Size);
    uint32_t Value = Sum;
    if (Left % 2 == 1) {
        Value ^= *Bytes++;
        --Left;
    }
    for (; Left > 0; Bytes += 2, Left -= 2)
        Value = bit_ops::Rotl(Value, 5) ^ (uint32_t{Bytes[0]} | uint32_t{Bytes[1]} << 8);
    Sum = Value;
}

uint8_t* THash_XOR32::DigestBytes() {
    return reinterpret_cast<uint8_t*>(&Sum);
}

// THash_CRC32

const THashClass& THash_CRC32::Class() {
    static const THashClass Descriptor{"THash_CRC32", 4, CRC32KnownAnswer, &CreateCRC32};
    return Descriptor;
}

THash_CRC32::THash_CRC32(TProtection* Protection) : THash_XOR32(Class(), Protection) {}

void THash_CRC32::HashInit() {
    Sum = 0xFFFFFFFF;
    NotifyChain(true);
}

void THash_CRC32::HashUpdate(const void* Data, int64_t Size) {
    if (Size <= 0 || !Data) return;
    Sum = AdvanceCrc32(Sum, static_cast<const uint8_t*>(Data), static_cast<size_t>(Size));
}

void THash_CRC32::HashFinal() {
    Sum = ~Sum;
    NotifyChain(false);
}

// THash_CRC16_CCITT

const THashClass& THash_CRC16_CCITT::Class() {
    static const THashClass Descriptor{"THash_CRC16_CCITT", 2, CRC16CCITTKnownAnswer,
                                       &CreateCRC16CCITT};
    return Descriptor;
}

THash_CRC16_CCITT::THash_CRC16_CCITT(TProtection* Protection) : THash_XOR16(Class(), Protection) {}

void THash_CRC16_CCITT::HashInit() {
    Sum = 0xFFFF;
    NotifyChain(true);
}

void THash_CRC16_CCITT::HashUpdate(const void* Data, int64_t Size) {
    if (Size <= 0 || !Data) return;
    const uint8_t* Bytes = static_cast<const uint8_t*>(Data);
    uint32_t Value = Sum;
    for (int64_t I = 0; I < Size; ++I)
        Value = (((Value << 8) | Bytes[I]) ^ Ccitt.Entries[Value >> 8]) & 0xFFFF;
    Sum = static_cast<uint16_t>(Value);
}

// Thash_CRC16_Standard

const THashClass& Thash_CRC16_Standard::Class() {
    static const THashClass Descriptor{"Thash_CRC16_Standard", 2, CRC16StandardKnownAnswer,
                                       &CreateCRC16Standard};
    return Descriptor;
}

Thash_CRC16_Standard::Thash_CRC16_Standard(TProtection* Protection)
    : THash_XOR16(Class(), Protection) {}

void Thash_CRC16_Standard::HashUpdate(const void* Data, int64_t Size) {
    if (Size <= 0 || !Data) return;
    Sum = static_cast<uint16_t>(Crc16(Sum, Data, Size));
}

} // namespace quorvath
