// Small helpers of the tests of the HAVAL, Snefru, Sapphire and checksum
// classes and the MAC: digests as hexadecimal text, fed whole or in pieces.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "crypto/hash/hash.h"
#include "crypto/protection/utilities.h"
#include "support/test_support.h"

namespace quorvath::test {

inline std::string HexDigest(THash& Hash) {
    return ToHex(Hash.DigestBytes(), Hash.DigestSize());
}

// HashInit, one HashUpdate over Data, HashFinal on Hash.
inline std::string HexDigestOf(THash& Hash, std::string_view Data) {
    Hash.HashInit();
    Hash.HashUpdate(Data.data(), static_cast<int64_t>(Data.size()));
    Hash.HashFinal();
    return HexDigest(Hash);
}

template <class HashT> std::string HexDigestOf(std::string_view Data) {
    HashT Hash;
    return HexDigestOf(Hash, Data);
}

// Data fed in pieces of the given lengths, then the rest in one call.
template <class HashT>
std::string HexDigestInPieces(std::string_view Data, const std::vector<size_t>& Pieces) {
    HashT Hash;
    Hash.HashInit();
    size_t At = 0;
    for (size_t N : Pieces) {
        Hash.HashUpdate(Data.data() + At, static_cast<int64_t>(N));
        At += N;
    }
    Hash.HashUpdate(Data.data() + At, static_cast<int64_t>(Data.size() - At));
    Hash.HashFinal();
    return HexDigest(Hash);
}

// Bytes 3, 10, 17, ... (7 i + 3 modulo 256): every byte value, no period
// that lines up with a block.
inline std::string PatternBytes(size_t Size) {
    std::string Bytes(Size, '\0');
    for (size_t I = 0; I < Size; ++I)
        Bytes[I] = static_cast<char>((I * 7 + 3) & 0xFF);
    return Bytes;
}

inline std::string_view SelfTestText() {
    return {reinterpret_cast<const char*>(SelfTestInput), SelfTestInputSize};
}

} // namespace quorvath::test
