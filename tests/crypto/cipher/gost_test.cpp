// TCipher_Gost: the published vectors (each row also checked against
// Crypto++), and the S-boxes and key order against a plain model of the
// rounds. What every cipher keeps, against Crypto++ over random keys, is
// checked by the family driver.
#include "crypto/cipher/gost.h"

#include <cryptopp/gost.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "block_cipher_util.h"

namespace quorvath::test {
namespace {

// Crypto++'s TestData/gostval.dat: key, plain block, cipher block, as bytes.
const BlockVector CryptoppGostVal[] = {
    {"BE5EC2006CFF9DCF52354959F1FF0CBFE95061B5A648C10387069C25997C0672", "0DF82802B741A292",
     "07F9027DF7F7DF89"},
    {"B385272AC8D72A5A8B344BC80363AC4D09BF58F41F540624CBCB8FDCF55307D7", "1354EE9C0A11CD4C",
     "4FB50536F960A7B1"},
    {"AEE02F609A35660E4097E546FD3026B032CD107C7D459977ADF489BEF2652262", "6693D492C4B0CC39",
     "670034AC0FA811B5"},
    {"320E9D8422165D58911DFC7D8BBB1F81B0ECD924023BF94D9DF7DCF7801240E0", "99E2D13080928D79",
     "8118FF9D3B3CFE7D"},
    {"C9F703BBBFC63691BFA3B7B87EA8FD5E8E8EF384EF733F1A61AEF68C8FFA265F", "D1E787749C72814C",
     "A083826A790D3E0C"},
    {"728FEE32F04B4C654AD7F607D71C660C2C2670D7C999713233149A1C0C17A1F0", "D4C05323A4F7A7B5",
     "4D1F2E6B0D9DE2CE"},
    {"35FC96402209500FCFDEF5352D1ABB038FE33FC0D9D58512E56370B22BAA133B", "8742D9A05F6A3AF6",
     "2F3BB84879D11E52"},
    {"D416F630BE65B7FE150656183370E07018234EE5DA3D89C4CE9152A03E5BFB77", "F86506DA04E41CB8",
     "96F0A5C77A04F5CE"},
};

TEST(GostVectors, CryptoppTestData) {
    TCipher_Gost Ours;
    CheckPublishedVectors<CryptoPP::GOST>(Ours, CryptoppGostVal);
}

// The rounds as written out: f splits x into eight nibbles, the lowest
// first, replaces nibble i by S_i, and rotates left by 11; keys K0..K7 three
// times, then K7..K0 (deciphering: once forward, three times backward).
std::string ModelGost(const std::string& Key, const std::string& Block, bool Encipher) {
    auto Word = [](const std::string& Bytes, size_t At) {
        uint32_t W = 0;
        for (size_t I = 0; I < 4; ++I)
            W |= static_cast<uint32_t>(static_cast<uint8_t>(Bytes[At + I])) << (8 * I);
        return W;
    };
    uint32_t K[8];
    for (size_t I = 0; I < 8; ++I)
        K[I] = Word(Key, 4 * I);
    auto F = [](uint32_t X) {
        uint32_t Y = 0;
        for (size_t I = 0; I < 8; ++I)
            Y |= static_cast<uint32_t>(GostSBoxes[I][(X >> (4 * I)) & 15]) << (4 * I);
        return (Y << 11) | (Y >> 21);
    };
    uint32_t N1 = Word(Block, 0), N2 = Word(Block, 4);
    for (size_t Round = 0; Round < 32; ++Round) {
        const bool Backward = Encipher ? Round >= 24 : Round >= 8;
        const uint32_t RoundKey = Backward ? K[7 - Round % 8] : K[Round % 8];
        const uint32_t Next = N2 ^ F(N1 + RoundKey);
        N2 = N1;
        N1 = Next;
    }
    std::string Out(8, '\0');
    for (size_t I = 0; I < 4; ++I) {
        Out[I] = static_cast<char>(N2 >> (8 * I));
        Out[4 + I] = static_cast<char>(N1 >> (8 * I));
    }
    return Out;
}

TEST(GostBlocks, AsTheRoundsAreWrittenOut) {
    std::mt19937_64 Random(31);
    for (int Trial = 0; Trial < 200; ++Trial) {
        const std::string Key = RandomBytes(Random, 32), Block = RandomBytes(Random, 8);
        TCipher_Gost Ours;
        InitWith(Ours, Key);
        EXPECT_EQ(ToHex(CodeBlock(Ours, Block, true)), ToHex(ModelGost(Key, Block, true)));
        EXPECT_EQ(ToHex(CodeBlock(Ours, Block, false)), ToHex(ModelGost(Key, Block, false)));
    }
}

TEST(GostKey, ContextHoldsTheKeyAsLittleEndianWords) {
    const std::string Key = FromHex("000102030405060708090A0B0C0D0E0F101112131415161718");
    TCipher_Gost Cipher;
    InitWith(Cipher, Key); // 25 bytes: the rest is zero
    uint32_t Words[8];
    ASSERT_EQ(Cipher.ContextSize(), 32);
    std::memcpy(Words, Cipher.Context(), sizeof Words);
    const uint32_t Expected[8] = {0x03020100, 0x07060504, 0x0B0A0908, 0x0F0E0D0C,
                                  0x13121110, 0x17161514, 0x00000018, 0};
    for (size_t I = 0; I < 8; ++I)
        EXPECT_EQ(Words[I], Expected[I]) << "K" << I;
}

} // namespace
} // namespace quorvath::test
