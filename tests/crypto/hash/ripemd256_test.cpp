// RIPEMD-256: the published vectors, and what the key path relies on.
#include <cryptopp/ripemd.h>

#include <algorithm>
#include <vector>

#include "crypto/hash/ripemd256.h"
#include "hash_test_util.h"

namespace quorvath::test {
namespace {

// The RIPEMD-256 test vectors published by Antoon Bosselaers (ESAT-COSIC,
// K.U. Leuven) on the RIPEMD-160 page, "Test vectors" of RIPEMD-256.
constexpr HashVector RipeMD256Vectors[] = {
    {"", 1, "02ba4c4e5f8ecd1877fc52d64d30e37a2d9774fb1e5d026380ae0168e3c5522d"},
    {"a", 1, "f9333e45d857f5d90a91bab70a1eba0cfb1be4b0783c9acfcd883a9134692925"},
    {"abc", 1, "afbd6e228b9d8cbbcef5ca2d03e6dba10ac0bc7dcbe4680e1e42d2e975459b65"},
    {"message digest", 1, "87e971759a1ce47a514d5c914c392c9018c7c46bc14465554afcdf54a5070c0e"},
    {"abcdefghijklmnopqrstuvwxyz", 1,
     "649d3034751ea216776bf9a18acc81bc7896118a5197968782dd1fd97d8d5133"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1,
     "3843045583aac6c8c8d9128573e7a9809afb2a0f34ccc36ea9e72f16f6368e3f"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", 1,
     "5740a408ac16b720b84424ae931cbb1fe363d1d0bf4017f1a89f7ea6de77a0b8"},
    {"1234567890", 8, "06fdcc7a409548aaf91368c06a6275b553e3f099bf0ea4edfd6778df89a890dd"},
    {"a", 1000000, "ac953744e10e31514c150d4d8d7b677342e33399788296e43ae4850ce4f97978"},
};

TEST(RipeMD256, PublishedVectors) {
    CheckPublishedVectors<THash_RipeMD256, CryptoPP::RIPEMD256>(RipeMD256Vectors);
}

TEST(RipeMD256, MillionAFedInUnevenPieces) {
    // The same million bytes, through every buffering path of HashUpdate.
    const std::string Input(1000000, 'a');
    THash_RipeMD256 Hash;
    Hash.HashInit();
    size_t At = 0;
    for (size_t Piece = 1; At < Input.size(); Piece = Piece * 7 % 1000 + 1) {
        const size_t N = std::min(Piece, Input.size() - At);
        Hash.HashUpdate(Input.data() + At, static_cast<int64_t>(N));
        At += N;
    }
    Hash.HashFinal();
    EXPECT_EQ(HexDigest(Hash), RipeMD256Vectors[8].Digest);
}

TEST(RipeMD256, PassPhraseKeyOfEveryByteValue) {
    // Pass phrases are 8-bit text; bytes of the upper half must not be
    // sign-extended on their way into the message words.
    std::string Phrase;
    for (int I = 255; I >= 0; --I)
        Phrase.push_back(static_cast<char>(I));
    for (size_t Length : {1u, 5u, 31u, 32u, 33u, 200u, 256u}) {
        SCOPED_TRACE(Length);
        const std::string_view Part(Phrase.data(), Length);
        EXPECT_EQ(HexDigestOf<THash_RipeMD256>(Part), HexDigestOfOracle<CryptoPP::RIPEMD256>(Part));
    }
}

TEST(SlowRipeMD256, MoreThanFourGiBMatchesTheOracle) {
    // 4 GiB + 100 bytes: the byte count passes 2^32, so a count that wrapped
    // would put a wrong length into the last block. Both hashes take the same
    // 1 MiB pieces of one buffer in the same loop.
    constexpr size_t Piece = 1 << 20;
    constexpr uint64_t Total = (uint64_t{1} << 32) + 100;
    std::vector<uint8_t> Pattern(Piece);
    for (size_t I = 0; I < Piece; ++I)
        Pattern[I] = static_cast<uint8_t>(I * 131 + (I >> 9));

    THash_RipeMD256 Hash;
    CryptoPP::RIPEMD256 Oracle;
    Hash.HashInit();
    for (uint64_t Fed = 0; Fed < Total;) {
        const size_t N = static_cast<size_t>(std::min<uint64_t>(Piece, Total - Fed));
        Hash.HashUpdate(Pattern.data(), static_cast<int64_t>(N));
        Oracle.Update(Pattern.data(), N);
        Fed += N;
    }
    Hash.HashFinal();
    uint8_t Expected[32];
    Oracle.Final(Expected);
    EXPECT_EQ(HexDigest(Hash), ToHex(Expected, sizeof(Expected)));
}

} // namespace
} // namespace quorvath::test
