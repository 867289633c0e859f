// Shared by the tests of the MD4 frame classes: the published-vector driver
// and the pairing of each class with its Crypto++ counterpart (the oracle).
#pragma once

#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/md4.h>
#include <cryptopp/ripemd.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "crypto/hash/md4.h"
#include "crypto/hash/ripemd256.h"
#include "support/test_support.h"

namespace quorvath::test {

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

// The digest of Data fed in one call, as raw bytes.
template <class HashT> std::string DigestOf(std::string_view Data) {
    HashT Hash;
    Hash.HashInit();
    Hash.HashUpdate(Data.data(), static_cast<int64_t>(Data.size()));
    Hash.HashFinal();
    return std::string(reinterpret_cast<const char*>(Hash.DigestBytes()), Hash.DigestSize());
}

template <class OracleT> std::string OracleDigestOf(std::string_view Data) {
    OracleT Oracle;
    std::string Digest(OracleT::DIGESTSIZE, '\0');
    Oracle.CalculateDigest(reinterpret_cast<CryptoPP::byte*>(Digest.data()),
                           reinterpret_cast<const CryptoPP::byte*>(Data.data()), Data.size());
    return Digest;
}

inline std::string DigestText(THash& Hash) {
    return ToHex(Hash.DigestBytes(), Hash.DigestSize());
}

// Runs the published vectors through the class and through the oracle.
template <class HashT, class OracleT> void CheckPublishedVectors(const auto& Vectors) {
    for (const HashVector& Vector : Vectors) {
        SCOPED_TRACE(VectorName(Vector));
        const std::string Input = VectorInput(Vector);
        EXPECT_EQ(ToHex(DigestOf<HashT>(Input)), Vector.Digest);
        EXPECT_EQ(ToHex(OracleDigestOf<OracleT>(Input)), Vector.Digest);
    }
}

struct MD4Pair {
    using Ours = THash_MD4;
    using Oracle = CryptoPP::Weak::MD4;
};
struct RipeMD256Pair {
    using Ours = THash_RipeMD256;
    using Oracle = CryptoPP::RIPEMD256;
};

} // namespace quorvath::test
