// The low-level helpers of the cipher and hash code: the forced inlining
// their step and round functions rely on, rotations, and words in a fixed
// byte order read from and written to byte pointers, whatever the machine's
// own order.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// For the step and round functions of the hot loops: the speed of a block
// function depends on them being inlined whatever the size heuristics say.
#define QUORVATH_INLINE inline __attribute__((always_inline))

namespace quorvath::bit_ops {

// X rotated by N, 0 < N < its width. The shift pair is written out:
// std::rotl gives the same rotate instructions, but GCC 12 then schedules
// the hash steps around them differently (MD4, RIPEMD). Counts that may be 0
// or vary at run time go to std::rotl / std::rotr.
template <class Word>
requires(sizeof(Word) >= sizeof(unsigned)) QUORVATH_INLINE Word Rotl(Word X, int N) {
    return (X << N) | (X >> (8 * int{sizeof(Word)} - N));
}
template <class Word>
requires(sizeof(Word) >= sizeof(unsigned)) QUORVATH_INLINE Word Rotr(Word X, int N) {
    return (X >> N) | (X << (8 * int{sizeof(Word)} - N));
}

// A narrower Word, named by the caller, rotated within the low bits of an
// unsigned (0 <= N < its width): Rotl<uint16_t>(Byte, 5). The value comes
// in as an unsigned: from a uint16_t the vectorised XOR-16 loop is slower.
template <class Word>
requires(sizeof(Word) < sizeof(unsigned)) QUORVATH_INLINE Word Rotl(unsigned X, int N) {
    constexpr int Width = 8 * sizeof(Word);
    X &= (1u << Width) - 1;
    return static_cast<Word>(N ? (X << N) | (X >> (Width - N)) : X);
}

inline uint16_t Swap(uint16_t X) {
    return __builtin_bswap16(X);
}
inline uint32_t Swap(uint32_t X) {
    return __builtin_bswap32(X);
}
inline uint64_t Swap(uint64_t X) {
    return __builtin_bswap64(X);
}

// X in little- (or big-) endian order from or to the machine's.
template <class Word> inline Word LittleEndian(Word X) {
    if constexpr (std::endian::native == std::endian::little)
        return X;
    else
        return Swap(X);
}
template <class Word> inline Word BigEndian(Word X) {
    if constexpr (std::endian::native == std::endian::big)
        return X;
    else
        return Swap(X);
}

// Unaligned access in the machine's order.
template <class Word> inline Word Load(const uint8_t* Bytes) {
    Word X;
    std::memcpy(&X, Bytes, sizeof X);
    return X;
}
template <class Word> inline void Store(uint8_t* Bytes, Word X) {
    std::memcpy(Bytes, &X, sizeof X);
}

template <class Word> inline Word LoadLittle(const uint8_t* Bytes) {
    return LittleEndian(Load<Word>(Bytes));
}
template <class Word> inline Word LoadBig(const uint8_t* Bytes) {
    return BigEndian(Load<Word>(Bytes));
}
template <class Word> inline void StoreLittle(uint8_t* Bytes, Word X) {
    Store(Bytes, LittleEndian(X));
}
template <class Word> inline void StoreBig(uint8_t* Bytes, Word X) {
    Store(Bytes, BigEndian(X));
}

// Count consecutive words; on a little-endian machine one copy, which the
// compiler may turn into wide moves.
template <class Word> inline void LoadLittleWords(Word* Words, const uint8_t* Bytes, size_t Count) {
    if constexpr (std::endian::native == std::endian::little)
        std::memcpy(Words, Bytes, Count * sizeof(Word));
    else
        for (size_t I = 0; I < Count; ++I)
            Words[I] = LoadLittle<Word>(Bytes + I * sizeof(Word));
}
template <class Word>
inline void StoreLittleWords(uint8_t* Bytes, const Word* Words, size_t Count) {
    if constexpr (std::endian::native == std::endian::little)
        std::memcpy(Bytes, Words, Count * sizeof(Word));
    else
        for (size_t I = 0; I < Count; ++I)
            StoreLittle(Bytes + I * sizeof(Word), Words[I]);
}

} // namespace quorvath::bit_ops
