// TCipher_Twofish: the published vectors (each row also checked against
// Crypto++, so a typo in a row shows), random keys of every length against
// Crypto++, the three key-length classes, and the multi-block paths.
#include "crypto/cipher/twofish.h"

#include <cryptopp/twofish.h>
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/test_support.h"

namespace quorvath {
namespace {

using test::FromHex;
using test::RandomBytes;
using test::ToHex;

class ExposedTwofish : public TCipher_Twofish {
  public:
    using TCipher_Twofish::DecipherBlocks;
    using TCipher_Twofish::EncipherBlocks;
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

std::string ContextOf(TCipher& Cipher) {
    return std::string(reinterpret_cast<const char*>(Cipher.Context()),
                       static_cast<size_t>(Cipher.ContextSize()));
}

std::string ContextFor(const std::string& KeyBytes) {
    TCipher_Twofish Cipher;
    Key(Cipher, KeyBytes);
    return ContextOf(Cipher);
}

// Crypto++ takes 16-, 24- and 32-byte keys: give it ours zero-padded the same
// way.
std::string PaddedKey(std::string KeyBytes) {
    KeyBytes.resize(KeyBytes.size() <= 16 ? 16 : KeyBytes.size() <= 24 ? 24 : 32, '\0');
    return KeyBytes;
}

std::string CryptoppBlock(const std::string& KeyBytes, const std::string& Block, bool Encipher) {
    const std::string Padded = PaddedKey(KeyBytes);
    const auto* K = reinterpret_cast<const CryptoPP::byte*>(Padded.data());
    std::string Out(16, '\0');
    const auto* In = reinterpret_cast<const CryptoPP::byte*>(Block.data());
    auto* Result = reinterpret_cast<CryptoPP::byte*>(Out.data());
    if (Encipher)
        CryptoPP::Twofish::Encryption(K, Padded.size()).ProcessBlock(In, Result);
    else
        CryptoPP::Twofish::Decryption(K, Padded.size()).ProcessBlock(In, Result);
    return Out;
}

struct Vector {
    const char* Key;
    const char* Plain;
    const char* Cipher;
};

// Crypto++'s TestData/twofishv.dat: the Twofish authors' published
// intermediate values for 128-, 192- and 256-bit keys.
const Vector Published[] = {
    {"00000000000000000000000000000000", "00000000000000000000000000000000",
     "9F589F5CF6122C32B6BFEC2F2AE8C35A"},
    {"00000000000000000000000000000000", "9F589F5CF6122C32B6BFEC2F2AE8C35A",
     "D491DB16E7B1C39E86CB086B789F5419"},
    {"9F589F5CF6122C32B6BFEC2F2AE8C35A", "D491DB16E7B1C39E86CB086B789F5419",
     "019F9809DE1711858FAAC3A3BA20FBC3"},
    {"D491DB16E7B1C39E86CB086B789F5419", "019F9809DE1711858FAAC3A3BA20FBC3",
     "6363977DE839486297E661C6C9D668EB"},
    {"000000000000000000000000000000000000000000000000", "00000000000000000000000000000000",
     "EFA71F788965BD4453F860178FC19101"},
    {"EFA71F788965BD4453F860178FC191010000000000000000", "88B2B2706B105E36B446BB6D731A1E88",
     "39DA69D6BA4997D585B6DC073CA341B2"},
    {"88B2B2706B105E36B446BB6D731A1E88EFA71F788965BD44", "39DA69D6BA4997D585B6DC073CA341B2",
     "182B02D81497EA45F9DAACDC29193A65"},
    {"0000000000000000000000000000000000000000000000000000000000000000",
     "00000000000000000000000000000000", "57FF739D4DC92C1BD7FC01700CC8216F"},
    {"D43BB7556EA32E46F2A282B7D45B4E0D57FF739D4DC92C1BD7FC01700CC8216F",
     "90AFE91BB288544F2C32DC239B2635E6", "6CB4561C40BF0A9705931CB6D408E7FA"},
};

TEST(TwofishVectors, PublishedIntermediateValues) {
    for (const Vector& Row : Published) {
        const std::string K = FromHex(Row.Key), Plain = FromHex(Row.Plain),
                          Cipher = FromHex(Row.Cipher);
        SCOPED_TRACE("key " + std::string(Row.Key));
        EXPECT_EQ(ToHex(CryptoppBlock(K, Plain, true)), ToHex(Cipher)) << "the row itself";
        TCipher_Twofish Ours;
        Key(Ours, K);
        EXPECT_EQ(ToHex(Coded(Ours, Plain, true)), ToHex(Cipher));
        EXPECT_EQ(ToHex(Coded(Ours, Cipher, false)), ToHex(Plain));
    }
}

// The three schedules by key length: up to 16 bytes the 128-bit one, 17 to
// 24 the 192-bit one, 25 to 32 the 256-bit one, each on the zero-padded key.
// A short key is therefore not the same as that key padded to a longer class.
TEST(TwofishKeySchedule, KeyLengthClasses) {
    std::mt19937_64 Random(1);
    const std::string Long = RandomBytes(Random, 32);
    struct Case {
        size_t Length, Class;
    };
    for (Case C : {Case{1, 16}, Case{15, 16}, Case{16, 16}, Case{17, 24}, Case{23, 24},
                   Case{24, 24}, Case{25, 32}, Case{31, 32}}) {
        std::string Padded = Long.substr(0, C.Length);
        Padded.resize(C.Class, '\0');
        EXPECT_EQ(ContextFor(Long.substr(0, C.Length)), ContextFor(Padded))
            << C.Length << " bytes keyed as " << C.Class;
    }
    const std::string Sixteen = Long.substr(0, 16), TwentyFour = Long.substr(0, 24);
    EXPECT_NE(ContextFor(Sixteen), ContextFor(Sixteen + std::string(8, '\0')));
    EXPECT_NE(ContextFor(Sixteen), ContextFor(Sixteen + std::string(16, '\0')));
    EXPECT_NE(ContextFor(TwentyFour), ContextFor(TwentyFour + std::string(8, '\0')));
}

// Every key length, through cmECB (and so the two-block path) and the single
// block functions, against Crypto++ on the padded key.
TEST(TwofishDifferential, RandomKeysAndBlocks) {
    std::mt19937_64 Random(2);
    for (size_t Length = 1; Length <= 32; ++Length) {
        for (int Trial = 0; Trial < 3; ++Trial) {
            const std::string K = RandomBytes(Random, Length);
            const size_t Blocks = 1 + Random() % 7;
            const std::string Plain = RandomBytes(Random, 16 * Blocks);
            std::string Expected;
            for (size_t I = 0; I < Blocks; ++I)
                Expected += CryptoppBlock(K, Plain.substr(16 * I, 16), true);

            TCipher_Twofish Ours;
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

// N = 0..5 covers whole pairs of the interleaved path and the odd block.
TEST(TwofishBlocks, ManyBlocksEqualSingleCalls) {
    std::mt19937_64 Random(3);
    ExposedTwofish Cipher;
    Key(Cipher, RandomBytes(Random, 32));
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

TEST(TwofishKeySchedule, RekeyingGivesIdenticalState) {
    std::mt19937_64 Random(4);
    const std::string First = RandomBytes(Random, 20), Second = RandomBytes(Random, 32);
    TCipher_Twofish Cipher;
    Key(Cipher, First);
    const std::string Context = ContextOf(Cipher);
    Key(Cipher, Second);
    EXPECT_NE(ContextOf(Cipher), Context);
    Key(Cipher, First);
    EXPECT_EQ(ContextOf(Cipher), Context);
}

} // namespace
} // namespace quorvath
