// Small routines shared by the protection framework, the ciphers and the
// hashes: the time-seeded generator of the shred action, rotations, byte-order
// reversal, byte-range compare and XOR, the tables and byte-wise updates of
// the CRCs, and the wiping of key material.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvath {

// 32 constant bytes: the standard self-test input of the ciphers and hashes.
inline constexpr size_t SelfTestInputSize = 32;
extern const uint8_t SelfTestInput[SelfTestInputSize];

extern const uint16_t CRC16Table[256]; // reflected, polynomial 0xA001
// The CRC-32 (reflected, polynomial 0xEDB88320) for slicing by eight:
// CRC32Slices[k][i] is what byte value i followed by k zero bytes adds to
// the register. The first slice is the byte-wise table, CRC32Table.
extern const uint32_t CRC32Slices[8][256];
inline constexpr const uint32_t (&CRC32Table)[256] = CRC32Slices[0];

// Overwrites Buffer with generator bytes mixed with its old contents and
// returns the generator state. A null Buffer or Size <= 0 writes nothing.
uint32_t RandomFill(uint32_t Seed, void* Buffer, int64_t Size);

// A seed from the clock: milliseconds since midnight (UTC) mixed with a
// high-resolution counter.
uint32_t TimeSeed();

// By N modulo 32.
inline uint32_t RotateLeft(uint32_t X, uint8_t N) {
    return std::rotl(X, N);
}
inline uint32_t RotateRight(uint32_t X, uint8_t N) {
    return std::rotr(X, N);
}
inline uint32_t SwapBytes(uint32_t X) {
    return __builtin_bswap32(X);
}

// Dest[i] = SwapBytes(Source[i]); walks from the last word so Source may be Dest.
void SwapBytesArray(const uint32_t* Source, uint32_t* Dest, int64_t Count);

uint32_t ReverseBits(uint32_t X);

// 0 when equal, else A[k] - B[k] (as unsigned bytes) at the first difference.
int32_t CompareBytes(const void* A, const void* B, int64_t Count);

// Out[i] = A[i] ^ B[i]; Out may be A or B. Inline: the chaining modes call
// it for every block.
inline void XorBytes(const void* A, const void* B, int64_t Count, void* Out) {
    const auto* Left = static_cast<const uint8_t*>(A);
    const auto* Right = static_cast<const uint8_t*>(B);
    auto* Result = static_cast<uint8_t*>(Out);
    int64_t I = 0;
    for (; I + 8 <= Count; I += 8) {
        uint64_t X, Y;
        __builtin_memcpy(&X, Left + I, 8);
        __builtin_memcpy(&Y, Right + I, 8);
        X ^= Y;
        __builtin_memcpy(Result + I, &X, 8);
    }
    for (; I < Count; ++I)
        Result[I] = Left[I] ^ Right[I];
}

// The CRC registers advanced over Data; no initial value or final XOR here.
uint32_t Crc16(uint32_t Crc, const void* Data, int64_t Size);
uint32_t Crc32(uint32_t Crc, const void* Data, int64_t Size);

// The class name less everything up to and including its first '_'
// ("TStringFormat_HEX" gives "HEX"); the whole name without '_'; "" for null.
std::string ShortClassName(const char* ClassName);
template <class ClassT> std::string ShortClassName(const ClassT* Class) {
    return ShortClassName(Class ? Class->ClassName : nullptr);
}

// Fills a range with a byte in a way the optimizer may not drop: used for
// every overwrite of key material.
void WipeBytes(void* Buffer, size_t Size, uint8_t Value = 0);

// Removes leading and trailing blanks and control characters (codes 0 to 32).
std::string_view TrimBlanks(std::string_view Text);

// Letter-case-insensitive comparison of ASCII names.
bool SameTextIgnoringCase(std::string_view A, std::string_view B);

} // namespace quorvath
