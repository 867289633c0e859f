// TCipher_Twofish: the published vectors (each row also checked against
// Crypto++, so a typo in a row shows) and the three key-length classes. What
// every cipher keeps, against Crypto++ over random keys of every length, is
// checked by the family driver.
#include "crypto/cipher/twofish.h"

#include <cryptopp/twofish.h>
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "block_cipher_util.h"

namespace quorvath::test {
namespace {

std::string ContextFor(const std::string& Key) {
    TCipher_Twofish Cipher;
    InitWith(Cipher, Key);
    return ContextOf(Cipher);
}

// Crypto++'s TestData/twofishv.dat: the Twofish authors' published
// intermediate values for 128-, 192- and 256-bit keys.
const BlockVector Published[] = {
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
    TCipher_Twofish Ours;
    CheckPublishedVectors<CryptoPP::Twofish>(Ours, Published);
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

} // namespace
} // namespace quorvath::test
