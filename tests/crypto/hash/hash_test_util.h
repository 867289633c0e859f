// Helpers of the hash tests: digests as hexadecimal text, fed whole or in
// pieces, through our classes or through an oracle with the interface of a
// Crypto++ hash; published vectors as tables.
#pragma once

#include <cryptopp/cryptlib.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/hash/hash.h"
#include "crypto/protection/utilities.h"
#include "support/test_support.h"

namespace quorvath::test {

// The DigestSize bytes at DigestBytes, as hexadecimal text.
inline std::string HexDigest(THash& Hash) {
    return ToHex(Hash.DigestBytes(), static_cast<size_t>(Hash.DigestSize()));
}

// HashInit, one HashUpdate per piece, one more for the rest of Data, HashFinal.
inline std::string HexDigestOf(THash& Hash, std::string_view Data,
                               const std::vector<size_t>& Pieces = {}) {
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

// The same through a new instance of the class.
template <class HashT>
std::string HexDigestOf(std::string_view Data, const std::vector<size_t>& Pieces = {}) {
    HashT Hash;
    return HexDigestOf(Hash, Data, Pieces);
}

// The same through an instance made by the descriptor, chained to Chain.
inline std::string HexDigestOf(const THashClass& Class, std::string_view Data,
                               TProtection* Chain = nullptr) {
    const std::unique_ptr<THash> Hash = Class.Create(Chain);
    return HexDigestOf(*Hash, Data);
}

// The digest of Data under an oracle with the interface of a Crypto++ hash.
template <class OracleT> std::string HexDigestOfOracle(std::string_view Data) {
    OracleT Oracle;
    std::string Digest(OracleT::DIGESTSIZE, '\0');
    Oracle.CalculateDigest(reinterpret_cast<CryptoPP::byte*>(Digest.data()),
                           reinterpret_cast<const CryptoPP::byte*>(Data.data()), Data.size());
    return ToHex(Digest);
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

// A published vector: Input repeated Repeat times gives Digest (hexadecimal).
struct HashVector {
    std::string_view Input;
    size_t Repeat;
    std::string_view Digest;
};

inline std::string VectorInput(const HashVector& Vector) {
    std::string Input;
    Input.reserve(Vector.Input.size() * Vector.Repeat);
    for (size_t I = 0; I < Vector.Repeat; ++I)
        Input += Vector.Input;
    return Input;
}

inline std::string VectorName(const HashVector& Vector) {
    std::string Name;
    if (Vector.Repeat > 1) Name.append(std::to_string(Vector.Repeat)).append(" x ");
    Name.append(1, '"').append(Vector.Input.substr(0, 20));
    if (Vector.Input.size() > 20) Name.append("...");
    Name.append(1, '"');
    return Name;
}

// Runs the published vectors through the class and through the oracle, so a
// typo in a row shows.
template <class HashT, class OracleT> void CheckPublishedVectors(const auto& Vectors) {
    for (const HashVector& Vector : Vectors) {
        SCOPED_TRACE(VectorName(Vector));
        const std::string Input = VectorInput(Vector);
        EXPECT_EQ(HexDigestOf<HashT>(Input), Vector.Digest);
        EXPECT_EQ(HexDigestOfOracle<OracleT>(Input), Vector.Digest);
    }
}

} // namespace quorvath::test
