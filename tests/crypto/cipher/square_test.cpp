// TCipher_Square: the published vectors (each row also checked against
// Crypto++), and the exposed key schedule and block function that the Square
// hash builds on. What every cipher keeps, against Crypto++ over random keys,
// is checked by the family driver.
#include "crypto/cipher/square.h"

#include <cryptopp/square.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "block_cipher_util.h"
#include "cipher_oracles.h"

namespace quorvath::test {
namespace {

// Crypto++'s TestData/squareva.dat: the Square authors' published
// validation data.
const BlockVector Published[] = {
    {"00000000000000000000000000000000", "00000000000000000000000000000000",
     "3C00428F8ABBC0B84F057CC19C26F8CF"},
    {"000102030405060708090A0B0C0D0E0F", "00000000000000000000000000000000",
     "FF596FA668BFC3014200AE01E2BBA0A0"},
    {"000102030405060708090A0B0C0D0E0F", "000102030405060708090A0B0C0D0E0F",
     "7C3491D94994E70F0EC2E7A5CCB5A14F"},
    {"000102030405060708090A0B0C0D0E0F", "C76C696289898137077A4A59FAEEEA4D",
     "88C6FF4B92604C6E66656B02DDAF9F40"},
    {"915F4619BE41B2516355A50110A9CE91", "21A5DBEE154B8F6D6FF33B98F448E95A",
     "3388801F66E7FCC0BCE522A23A4F0C7F"},
    {"783348E75AEB0F2FD7B169BB8DC16787", "F7C013AC5B2B8952E5E554ABE9CED2D2",
     "A1C0E9215141343DEC2B556942C92BDE"},
    {"DC49DB1375A5584F6485B413B5F12BAF", "2F42B3B70369FC929AE068313F343A7A",
     "3FBE6811B998CDF3E50ABDE2F3C075E3"},
    {"5269F149D41BA0152497574D7F153125", "65C178B284D197CCD3F111A282F17F29",
     "D7B7209E0879744C782809B6D2E0B1B0"},
};

TEST(SquareVectors, PublishedValidationData) {
    TCipher_Square Ours;
    CheckPublishedVectors<CryptoPP::Square>(Ours, Published);
}

// The Square hash runs the cipher through these two: they must give what a
// keyed instance gives, and the encryption keys are the first half of Context.
TEST(SquareBlocks, ExposedScheduleAndBlockFunctionMatchTheClass) {
    std::mt19937_64 Random(23);
    for (int Trial = 0; Trial < 20; ++Trial) {
        const std::string K = RandomBytes(Random, 16), Block = RandomBytes(Random, 16);
        TCipher_Square::RoundKeys Keys;
        TCipher_Square::EncryptionKeys(reinterpret_cast<const uint8_t*>(K.data()), Keys);
        TCipher_Square Cipher;
        InitWith(Cipher, K);
        EXPECT_EQ(0, std::memcmp(Keys, Cipher.Context(), sizeof Keys));
        std::string Out = Block;
        TCipher_Square::Encipher(Keys, reinterpret_cast<uint8_t*>(Out.data()));
        EXPECT_EQ(ToHex(Out), ToHex(CodeBlock(Cipher, Block, true)));
        EXPECT_EQ(ToHex(Out), ToHex(oracles::Square(K)->Encipher(Block)));
    }
}

} // namespace
} // namespace quorvath::test
