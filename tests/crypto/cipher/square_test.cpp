// TCipher_Square: the published vectors (each row also checked against
// Crypto++), random keys of every length against Crypto++, the multi-block
// paths, and the exposed key schedule and block function that the Square
// hash builds on.
#include "crypto/cipher/square.h"

#include <cryptopp/square.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "support/test_support.h"

namespace quorvath {
namespace {

using test::FromHex;
using test::RandomBytes;
using test::ToHex;

class ExposedSquare : public TCipher_Square {
  public:
    using TCipher_Square::DecipherBlocks;
    using TCipher_Square::EncipherBlocks;
};

std::string Coded(TCipher& Cipher, std::string Block, bool Encipher) {
    uint8_t* Bytes = reinterpret_cast<uint8_t*>(Block.data());
    if (Encipher)
        Cipher.EncipherBlock(Bytes);
    else
        Cipher.DecipherBlock(Bytes);
    return Block;
}

void Key(TCipher& Cipher, const std::string& Key) {
    Cipher.Init(Key.data(), static_cast<int64_t>(Key.size()), nullptr);
}

// Crypto++ takes 16-byte keys only: ours zero-padded.
std::string CryptoppBlock(std::string KeyBytes, const std::string& Block, bool Encipher) {
    KeyBytes.resize(16, '\0');
    const auto* K = reinterpret_cast<const CryptoPP::byte*>(KeyBytes.data());
    std::string Out(16, '\0');
    const auto* In = reinterpret_cast<const CryptoPP::byte*>(Block.data());
    auto* Result = reinterpret_cast<CryptoPP::byte*>(Out.data());
    if (Encipher)
        CryptoPP::Square::Encryption(K, 16).ProcessBlock(In, Result);
    else
        CryptoPP::Square::Decryption(K, 16).ProcessBlock(In, Result);
    return Out;
}

struct Vector {
    const char* Key;
    const char* Plain;
    const char* Cipher;
};

// Crypto++'s TestData/squareva.dat: the Square authors' published
// validation data.
const Vector Published[] = {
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
    for (const Vector& Row : Published) {
        const std::string K = FromHex(Row.Key), Plain = FromHex(Row.Plain),
                          Cipher = FromHex(Row.Cipher);
        SCOPED_TRACE("key " + std::string(Row.Key) + ", block " + Row.Plain);
        EXPECT_EQ(ToHex(CryptoppBlock(K, Plain, true)), ToHex(Cipher)) << "the row itself";
        TCipher_Square Ours;
        Key(Ours, K);
        EXPECT_EQ(ToHex(Coded(Ours, Plain, true)), ToHex(Cipher));
        EXPECT_EQ(ToHex(Coded(Ours, Cipher, false)), ToHex(Plain));
    }
}

// Every key length (a short key is the key zero-padded to 16 bytes), through
// cmECB (the two-block path) and the single block functions.
TEST(SquareDifferential, RandomKeysAndBlocks) {
    std::mt19937_64 Random(21);
    for (size_t Length = 1; Length <= 16; ++Length) {
        for (int Trial = 0; Trial < 4; ++Trial) {
            const std::string K = RandomBytes(Random, Length);
            const size_t Blocks = 1 + Random() % 7;
            const std::string Plain = RandomBytes(Random, 16 * Blocks);
            std::string Expected;
            for (size_t I = 0; I < Blocks; ++I)
                Expected += CryptoppBlock(K, Plain.substr(16 * I, 16), true);

            TCipher_Square Ours;
            Key(Ours, K);
            Ours.Mode = cmECB;
            std::string Out(Plain.size(), '\0');
            Ours.EncipherBytes(Plain.data(), Out.data(), static_cast<int64_t>(Out.size()));
            ASSERT_EQ(ToHex(Out), ToHex(Expected)) << "key " << ToHex(K);
            Ours.DecipherBytes(Out.data(), Out.data(), static_cast<int64_t>(Out.size()));
            ASSERT_EQ(ToHex(Out), ToHex(Plain)) << "key " << ToHex(K);
            ASSERT_EQ(ToHex(Coded(Ours, Expected.substr(0, 16), false)),
                      ToHex(Plain.substr(0, 16)));
            ASSERT_EQ(ToHex(CryptoppBlock(K, Expected.substr(0, 16), false)),
                      ToHex(Plain.substr(0, 16)));
        }
    }
}

TEST(SquareBlocks, ManyBlocksEqualSingleCalls) {
    std::mt19937_64 Random(22);
    ExposedSquare Cipher;
    Key(Cipher, RandomBytes(Random, 16));
    for (size_t Count = 0; Count <= 5; ++Count) {
        const std::string Plain = RandomBytes(Random, 16 * Count);
        std::string Single = Plain, Many = Plain;
        for (size_t I = 0; I < Count; ++I)
            Cipher.EncipherBlock(reinterpret_cast<uint8_t*>(Single.data()) + 16 * I);
        Cipher.EncipherBlocks(reinterpret_cast<uint8_t*>(Many.data()), Count);
        EXPECT_EQ(ToHex(Many), ToHex(Single)) << Count << " blocks";
        Cipher.DecipherBlocks(reinterpret_cast<uint8_t*>(Many.data()), Count);
        EXPECT_EQ(ToHex(Many), ToHex(Plain)) << Count << " blocks";
    }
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
        Key(Cipher, K);
        EXPECT_EQ(0, std::memcmp(Keys, Cipher.Context(), sizeof Keys));
        std::string Out = Block;
        TCipher_Square::Encipher(Keys, reinterpret_cast<uint8_t*>(Out.data()));
        EXPECT_EQ(ToHex(Out), ToHex(Coded(Cipher, Block, true)));
        EXPECT_EQ(ToHex(Out), ToHex(CryptoppBlock(K, Block, true)));
    }
}

} // namespace
} // namespace quorvath
