// Block and key words in a fixed byte order, whatever the machine's: the
// ciphers read their blocks and keys as little- or big-endian words.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace quorvath::block_words {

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

} // namespace quorvath::block_words
