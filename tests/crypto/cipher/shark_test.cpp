// TCipher_Shark: the published vectors under our byte conventions, keys
// whose round keys hold the bytes 0x00 and 0x01, and the layout of the round
// keys. What every cipher keeps, against Crypto++ over random keys, is
// checked by the family driver.
//
// Our conventions against the published algorithm (and Crypto++): a block's
// eight bytes are in reverse order, and the key words are read from the
// zero-padded 16-byte key cyclically from its second byte, so our key K
// behaves as the published key K[1..15] K[0].
#include "crypto/cipher/shark.h"

#include <cryptopp/shark.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "block_cipher_util.h"
#include "cipher_oracles.h"

namespace quorvath::test {
namespace {

// Our key for a published 16-byte key.
std::string OurKey(std::string Published) {
    return Published.back() + Published.substr(0, 15);
}

// Crypto++'s TestData/sharkval.dat: the SHARK authors' published validation
// data, bytes as published.
const BlockVector Published[] = {
    {"00000000000000000000000000000000", "0000000000000000", "214BCF4E7716420A"},
    {"000102030405060708090A0B0C0D0E0F", "0000000000000000", "C76C696289898137"},
    {"000102030405060708090A0B0C0D0E0F", "C76C696289898137", "077A4A59FAEEEA4D"},
    {"915F4619BE41B2516355A50110A9CE91", "21A5DBEE154B8F6D", "6FF33B98F448E95A"},
    {"783348E75AEB0F2FD7B169BB8DC16787", "F7C013AC5B2B8952", "E5E554ABE9CED2D2"},
    {"DC49DB1375A5584F6485B413B5F12BAF", "2F42B3B70369FC92", "9AE068313F343A7A"},
    {"5269F149D41BA0152497574D7F153125", "65C178B284D197CC", "D3F111A282F17F29"},
};

TEST(SharkVectors, AllZeroKeyAndBlockGiveThePublishedResultReversed) {
    TCipher_Shark Cipher;
    InitWith(Cipher, std::string(16, '\0'));
    EXPECT_EQ(ToHex(CodeBlock(Cipher, std::string(8, '\0'), true)), "0a4216774ecf4b21");
}

TEST(SharkVectors, PublishedValidationDataInOurByteOrder) {
    TCipher_Shark Ours;
    CheckPublishedVectors<CryptoPP::SHARK>(Ours, Published, &OurKey, &Reversed);
    // Our key conversion is the inverse of the oracle's.
    for (const BlockVector& Row : Published)
        EXPECT_EQ(ToHex(oracles::SharkPublishedKey(OurKey(FromHex(Row.Key)))),
                  ToHex(FromHex(Row.Key)));
}

// The decryption keys 1..5 are G^-1 of encryption keys 5..1: bytes 0x00 and
// 0x01 in those must go through the true field product. Keys with such bytes
// are searched for (with a fixed seed); each must decrypt what it encrypts,
// agree with Crypto++ both ways, and key two instances identically.
TEST(SharkKeySchedule, RoundKeysWithBytesZeroAndOne) {
    std::mt19937_64 Random(32);
    bool SeenZero = false, SeenOne = false;
    int Checked = 0;
    while (!(SeenZero && SeenOne) || Checked < 8) {
        const std::string K = RandomBytes(Random, 16);
        TCipher_Shark First, Second;
        InitWith(First, K);
        const std::string Keys = ContextOf(First);
        // Encryption keys 1..5 are bytes 8..47 of Context.
        const std::string Middle = Keys.substr(8, 40);
        const bool Zero = Middle.find('\0') != std::string::npos;
        const bool One = Middle.find('\1') != std::string::npos;
        if (!Zero && !One) continue;
        SeenZero = SeenZero || Zero;
        SeenOne = SeenOne || One;
        ++Checked;
        SCOPED_TRACE("key " + ToHex(K));

        InitWith(Second, K);
        EXPECT_EQ(ToHex(ContextOf(Second)), ToHex(Keys));
        const std::unique_ptr<BlockOracle> Oracle = oracles::Shark(K);
        for (int Block = 0; Block < 16; ++Block) {
            const std::string Plain = RandomBytes(Random, 8);
            const std::string Cipher = CodeBlock(First, Plain, true);
            EXPECT_EQ(ToHex(Cipher), ToHex(Oracle->Encipher(Plain)));
            EXPECT_EQ(ToHex(CodeBlock(First, Cipher, false)), ToHex(Plain));
            // Deciphering any block is the inverse of the oracle's enciphering.
            EXPECT_EQ(ToHex(Oracle->Encipher(CodeBlock(First, Plain, false))), ToHex(Plain));
        }
    }
}

// Context: encryption keys K0..K6, then D0 = K6, D1..D5 = G^-1 K5..K1,
// D6 = K0. The outer ones are copies; the inner ones differ from the
// encryption keys.
TEST(SharkKeySchedule, DecryptionKeysMirrorTheEncryptionKeys) {
    std::mt19937_64 Random(33);
    TCipher_Shark Cipher;
    InitWith(Cipher, RandomBytes(Random, 16));
    uint64_t K[14];
    std::memcpy(K, Cipher.Context(), sizeof K);
    EXPECT_EQ(K[7], K[6]);
    EXPECT_EQ(K[13], K[0]);
    for (int R = 1; R <= 5; ++R)
        EXPECT_NE(K[7 + R], K[6 - R]) << R;
}

} // namespace
} // namespace quorvath::test
