// The CRC-32 register (reflected polynomial 0xEDB88320, no start value or
// final complement) advanced over data: slicing by eight over the shared
// tables, and on x86 the carry-less multiplication engines that fold 64 or
// 128 bytes a step. Crc32 (utilities.h) picks among them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "crypto/protection/utilities.h"

#if defined(__x86_64__) || defined(__i386__)
#define QUORVATH_CRC32_CLMUL 1
#endif

namespace quorvath {

// Eight bytes take eight independent look-ups, one in each slice. Inline:
// Crc32 runs it over what the engines leave, and the engines over the 16
// bytes their folding ends in.
inline uint32_t Crc32Slicing(uint32_t Crc, const uint8_t* Data, size_t Size) {
    const auto& T = CRC32Slices;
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
// Each advances over the longest multiple of 16 bytes and moves Data and
// Size past them. Crc32Clmul needs at least 64 bytes and what HasClmul
// reports, Crc32Vclmul at least 128 and what HasVclmul reports.
uint32_t Crc32Clmul(uint32_t Crc, const uint8_t*& Data, size_t& Size);
uint32_t Crc32Vclmul(uint32_t Crc, const uint8_t*& Data, size_t& Size);
#endif

} // namespace quorvath
