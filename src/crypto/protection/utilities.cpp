/*
 * Provides the byte-level work of the library: CRC updates, the shred generator and its clock
 * seed, bit and byte reversal, wiping, and small text helpers. The CRC tables are computed at
 * compile time by constexpr code, then copied by macros into the plain arrays that other code
 * links to. No function here keeps state between calls: the caller carries the CRC register or
 * generator seed from one call to the next, so data may be fed in pieces. Crc32 chooses a routine
 * by length and processor and leaves the remainder to Crc32Slicing.
 */
#include "crypto/protection/utilities.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <time.h>

#include "crypto/protection/cpu_features.h"
#include "crypto/protection/crc_clmul.h"

namespace quorvath {

const uint8_t SelfTestInput[SelfTestInputSize] = {
    0x30, 0x44, 0xED, 0x6E, 0x45, 0xA4, 0x96, 0xF5, 0xF6, 0x35, 0xA2, 0xEB, 0x3D, 0x1A, 0x5D, 0xD6,
    0xCB, 0x1D, 0x09, 0x82, 0x2D, 0xBD, 0xF5, 0x60, 0xC2, 0xB8, 0x58, 0xA1, 0x91, 0xF9, 0x81, 0xB1,
};

namespace {

// Divides one byte by the reflected polynomial, lowest bit first. Index 0x80 shifts right seven
// times to 1, and the eighth step turns that into 0xA001, so entry 128 is 0xA001.
constexpr uint16_t Crc16Entry(uint32_t Index) {
    uint32_t Value = Index;
    for (int Bit = 0; Bit < 8; ++Bit)
        Value = (Value & 1) ? (Value >> 1) ^ 0xA001 : Value >> 1;
    return static_cast<uint16_t>(Value);
}

constexpr uint32_t Crc32Entry(uint32_t Index) {
    uint32_t Value = Index;
    for (int Bit = 0; Bit < 8; ++Bit)
        Value = (Value & 1) ? (Value >> 1) ^ 0xEDB88320u : Value >> 1;
    return Value;
}

template <class T, class F> struct Table256 {
    T Entries[256];
    constexpr explicit Table256(F Entry) : Entries{} {
        for (uint32_t I = 0; I < 256; ++I)
            Entries[I] = Entry(I);
    }
};

constexpr Table256<uint16_t, uint16_t (*)(uint32_t)> kCrc16(Crc16Entry);
// Known entries checked while building: a wrong polynomial or bit order stops the build instead of
// giving wrong checksums.
static_assert(kCrc16.Entries[1] == 0xC0C1 && kCrc16.Entries[255] == 0x4040);

// Slice k from slice k - 1: one more zero byte after the byte value.
struct Crc32SliceTables {
    uint32_t Slice[8][256];
    constexpr Crc32SliceTables() : Slice{} {
        for (uint32_t I = 0; I < 256; ++I)
            Slice[0][I] = Crc32Entry(I);
        // K must rise from 1, as each slice reads the finished one before it. Slice[0][0x80] is
        // 0xEDB88320; its low byte 0x20 selects 0x3B6E20C8, and 0x00EDB883 XOR that gives
        // Slice[1][0x80] = 0x3B83984B.
        for (int K = 1; K < 8; ++K)
            for (uint32_t I = 0; I < 256; ++I)
                Slice[K][I] = (Slice[K - 1][I] >> 8) ^ Slice[0][Slice[K - 1][I] & 0xFF];
    }
};
constexpr Crc32SliceTables kCrc32;
static_assert(kCrc32.Slice[0][1] == 0x77073096);

} // namespace

// Plain arrays, filled from the constant tables at compile time.
#define Q8(K, I)                                                                                   \
    Q(K, I), Q(K, (I) + 1), Q(K, (I) + 2), Q(K, (I) + 3), Q(K, (I) + 4), Q(K, (I) + 5),            \
        Q(K, (I) + 6), Q(K, (I) + 7)
#define Q64(K, I)                                                                                  \
    Q8(K, I), Q8(K, (I) + 8), Q8(K, (I) + 16), Q8(K, (I) + 24), Q8(K, (I) + 32), Q8(K, (I) + 40),  \
        Q8(K, (I) + 48), Q8(K, (I) + 56)
// Q is resolved where Q256 is used, not here, so redefining Q between the arrays lets one list of
// 256 initialisers fill both.
#define Q256(K) Q64(K, 0), Q64(K, 64), Q64(K, 128), Q64(K, 192)
#define Q(K, I) kCrc16.Entries[I]
const uint16_t CRC16Table[256] = {Q256(0)};
#undef Q
#define Q(K, I) kCrc32.Slice[K][I]
const uint32_t CRC32Slices[8][256] = {
    {Q256(0)}, {Q256(1)}, {Q256(2)}, {Q256(3)}, {Q256(4)}, {Q256(5)}, {Q256(6)}, {Q256(7)},
};
#undef Q
#undef Q8
#undef Q64
#undef Q256

// A linear congruential generator, modulo 2^32, whose state also absorbs the old bytes, so the
// same seed fills different buffers differently. With Seed 0, two zero bytes become 0x00 and 0x08:
// the state goes to 1, then to 0x08088406, which is returned.
uint32_t RandomFill(uint32_t Seed, void* Buffer, int64_t Size) {
    if (!Buffer || Size <= 0) return Seed;
    auto* Bytes = static_cast<uint8_t*>(Buffer);
    for (int64_t I = 0; I < Size; ++I) {
        Seed = (Seed & ~0xFFu) | ((Seed & 0xFFu) ^ Bytes[I]);
        Seed = Seed * 134775813u + 1u;
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods.
        Bytes[I] = static_cast<uint8_t>(Seed >> 24);
    }
    return Seed;
}

uint32_t TimeSeed() {
    timespec Now{};
    clock_gettime(CLOCK_REALTIME, &Now);
    const int64_t MillisecondsToday =
        (static_cast<int64_t>(Now.tv_sec) % 86400) * 1000 + Now.tv_nsec / 1000000;
    const uint64_t Counter =
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    // The milliseconds stay below 86400000, so the counter supplies the variation between calls
    // within one millisecond; both of its halves are folded in.
    return static_cast<uint32_t>(MillisecondsToday) ^ static_cast<uint32_t>(Counter) ^
           static_cast<uint32_t>(Counter >> 32);
}

void SwapBytesArray(const uint32_t* Source, uint32_t* Dest, int64_t Count) {
    // A Dest that overlaps Source from above also works in this direction; one that starts below
    // it would overwrite words not yet read.
    for (int64_t I = Count - 1; I >= 0; --I)
        Dest[I] = SwapBytes(Source[I]);
}

// Reverses the bytes, then swaps neighbouring bits, pairs and nibbles inside each byte. For 1 the
// steps give 0x01000000, 0x02000000, 0x08000000 and 0x80000000.
uint32_t ReverseBits(uint32_t X) {
    X = SwapBytes(X);
    X = ((X & 0xAAAAAAAAu) >> 1) | ((X & 0x55555555u) << 1);
    X = ((X & 0xCCCCCCCCu) >> 2) | ((X & 0x33333333u) << 2);
    X = ((X & 0xF0F0F0F0u) >> 4) | ((X & 0x0F0F0F0Fu) << 4);
    return X;
}

int32_t CompareBytes(const void* A, const void* B, int64_t Count) {
    const auto* Left = static_cast<const uint8_t*>(A);
    const auto* Right = static_cast<const uint8_t*>(B);
    for (int64_t I = 0; I < Count; ++I)
        if (Left[I] != Right[I]) return int32_t(Left[I]) - int32_t(Right[I]);
    return 0;
}

uint32_t Crc16(uint32_t Crc, const void* Data, int64_t Size) {
    if (!Data || Size <= 0) return Crc;
    const auto* Bytes = static_cast<const uint8_t*>(Data);
    uint32_t Low = Crc & 0xFFFF;
    for (int64_t I = 0; I < Size; ++I)
        Low = (Low >> 8) ^ CRC16Table[(Low ^ Bytes[I]) & 0xFF];
    // The register is the low half; the upper 16 bits of Crc come back unchanged.
    return (Crc & 0xFFFF0000u) | Low;
}

uint32_t Crc32(uint32_t Crc, const void* Data, int64_t Size) {
    if (!Data || Size <= 0) return Crc;
    const auto* Bytes = static_cast<const uint8_t*>(Data);
    auto Left = static_cast<size_t>(Size);
#ifdef QUORVATH_CRC32_CLMUL
    // The longer limit is tested first, since 256 bytes also pass the test for 128. A range of 200
    // bytes can only take the second branch.
    if (Left >= 256 && HasVclmul())
        Crc = Crc32Vclmul(Crc, Bytes, Left);
    else if (Left >= 128 && HasClmul())
        Crc = Crc32Clmul(Crc, Bytes, Left);
#endif
    // Handles the whole range when no folding routine ran; otherwise it relies on that routine
    // having moved Bytes forward and lowered Left to what remains.
    return Crc32Slicing(Crc, Bytes, Left);
}

std::string ShortClassName(const char* ClassName) {
    if (!ClassName) return {};
    std::string_view Name(ClassName);
    const size_t Underscore = Name.find('_');
    return std::string(Underscore == std::string_view::npos ? Name : Name.substr(Underscore + 1));
}

void WipeBytes(void* Buffer, size_t Size, uint8_t Value) {
    // Leaves before memset, which must not be given a null pointer even for zero bytes.
    if (Size == 0) return;
    std::memset(Buffer, Value, Size);
    // The compiler must assume the memory is read after this, so the fill
    // above cannot be dropped as a store to memory about to be freed.
    asm volatile("" : : "r"(Buffer) : "memory");
}

std::string_view TrimBlanks(std::string_view Text) {
    // Without the unsigned cast, bytes from 0x80 up could be negative and count as blanks, cutting
    // UTF-8 letters off the ends.
    auto IsBlank = [](char C) { return static_cast<unsigned char>(C) <= 32; };
    while (!Text.empty() && IsBlank(Text.front()))
        Text.remove_prefix(1);
    while (!Text.empty() && IsBlank(Text.back()))
        Text.remove_suffix(1);
    // Still a view into the caller's characters, which must outlive it; a text of blanks gives an
    // empty view.
    return Text;
}

bool SameTextIgnoringCase(std::string_view A, std::string_view B) {
    // Equal lengths also keep B[I] in range below.
    if (A.size() != B.size()) return false;
    auto Lower = [](char C) { return (C >= 'A' && C <= 'Z') ? char(C - 'A' + 'a') : C; };
    for (size_t I = 0; I < A.size(); ++I)
        if (Lower(A[I]) != Lower(B[I])) return false;
    return true;
}

} // namespace quorvath
