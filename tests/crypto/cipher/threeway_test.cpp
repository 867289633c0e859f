// TCipher_3Way: the published vectors read as 32-bit words, and the round
// constants and the decryption key in Context. Crypto++ reads the three words
// big-endian, this class little-endian: the bytes of every word are reversed
// between the two. What every cipher keeps, against Crypto++ over random
// keys, is checked by the family driver.
#include "crypto/cipher/threeway.h"

#include <cryptopp/3way.h>
#include <gtest/gtest.h>

#include <cstring>

#include "block_cipher_util.h"

namespace quorvath::test {
namespace {

// Crypto++'s TestData/3wayval.dat, from the 3-Way reference implementation:
// key, plain block, cipher block, each as the words a0 a1 a2 written most
// significant digit first.
const BlockVector CryptoppThreeWayVal[] = {
    {"000000000000000000000000", "000000010000000100000001", "4059c76e83ae9dc4ad21ecf7"},
    {"000000060000000500000004", "000000030000000200000001", "d2f05b5ed6144138cab920cd"},
    {"def01234456789abbcdef012", "234567899abcdef001234567", "0aa55dbb9cdddb6d7cdb76b2"},
    {"d2f05b5ed6144138cab920cd", "4059c76e83ae9dc4ad21ecf7", "478ea8716b13f17c15b155ed"},
};

TEST(ThreeWayVectors, CryptoppTestData) {
    TCipher_3Way Ours;
    CheckPublishedVectors<CryptoPP::ThreeWay>(Ours, CryptoppThreeWayVal, &SwapWords, &SwapWords);
}

// The published round constants: from 0B0B (encryption) and B1B1
// (decryption), each the previous one doubled and reduced by 11011.
const uint32_t EncryptionConstants[12] = {0x0B0B, 0x1616, 0x2C2C, 0x5858, 0xB0B0, 0x7171,
                                          0xE2E2, 0xD5D5, 0xBBBB, 0x6767, 0xCECE, 0x8D8D};
const uint32_t DecryptionConstants[12] = {0xB1B1, 0x7373, 0xE6E6, 0xDDDD, 0xABAB, 0x4747,
                                          0x8E8E, 0x0D0D, 0x1A1A, 0x3434, 0x6868, 0xD0D0};

TEST(ThreeWayContext, KeysAndRoundConstants) {
    TCipher_3Way Cipher;
    const std::string Key = FromHex("0102030405060708090A0B0C");
    InitWith(Cipher, Key);
    ASSERT_EQ(Cipher.ContextSize(), 120);
    uint32_t Words[30];
    std::memcpy(Words, Cipher.Context(), sizeof Words);
    EXPECT_EQ(Words[0], 0x04030201u);
    EXPECT_EQ(Words[1], 0x08070605u);
    EXPECT_EQ(Words[2], 0x0C0B0A09u);
    for (size_t I = 0; I < 12; ++I) {
        EXPECT_EQ(Words[3 + I], EncryptionConstants[I]) << "encryption constant " << I;
        EXPECT_EQ(Words[18 + I], DecryptionConstants[I]) << "decryption constant " << I;
    }
    // The decryption key is mu(theta(key)): deciphering with the stored key
    // words is what Crypto++ does with the original key.
    const std::string Block = "twelve bytes";
    EXPECT_EQ(ToHex(CodeBlock(Cipher, Block, false)),
              ToHex(SwapWords(CryptoppBlock<CryptoPP::ThreeWay::Decryption>(SwapWords(Key),
                                                                            SwapWords(Block)))));
}

} // namespace
} // namespace quorvath::test
