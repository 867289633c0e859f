// THash_Square: the digest of abc, and a model of the construction built on
// a keyed TCipher_Square instance (lengths around the one- and two-block
// padding cases).
#include "crypto/hash/square_hash.h"

#include <cstring>
#include <random>
#include <string>

#include "crypto/cipher/square.h"
#include "hash_test_util.h"

namespace quorvath::test {
namespace {

// The construction as written: the chaining value's 16 bytes key a Square
// instance, which enciphers the block; bytes 0..3 of the block go into the
// low bytes of the four new chaining words. Padding: 0x80, zeros, and the
// bit count as 8 little-endian bytes in the last half of a block.
std::string ModelDigest(const std::string& Data) {
    uint8_t State[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                         0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
    auto Compress = [&State](const std::string& Block) {
        TCipher_Square Cipher;
        Cipher.Init(State, 16, nullptr);
        std::memcpy(State, Block.data(), 16);
        Cipher.EncipherBlock(State);
        for (int J = 0; J < 4; ++J)
            State[4 * J] ^= static_cast<uint8_t>(Block[J]);
    };
    std::string Padded = Data + '\x80';
    while (Padded.size() % 16 != 8)
        Padded += '\0';
    const uint64_t Bits = Data.size() * 8;
    for (int I = 0; I < 8; ++I)
        Padded += static_cast<char>(Bits >> (8 * I));
    for (size_t At = 0; At < Padded.size(); At += 16)
        Compress(Padded.substr(At, 16));
    return ToHex(State, 16);
}

TEST(SquareHash, DigestOfAbc) {
    THash_Square Hash;
    EXPECT_EQ(HexDigestOf(Hash, "abc"), "06f9002a0587311b04cd59833e9cc9df");
}

// 7 bytes: data, padding and length share one block; 8 bytes: the length
// takes a block of its own; 16: a data block, then a padding block.
TEST(SquareHash, EveryLengthFollowsTheConstruction) {
    std::mt19937_64 Random(61);
    THash_Square Hash;
    for (size_t Length = 0; Length <= 50; ++Length) {
        const std::string Data = RandomBytes(Random, Length);
        EXPECT_EQ(HexDigestOf(Hash, Data), ModelDigest(Data)) << Length << " bytes";
    }
}

} // namespace
} // namespace quorvath::test
