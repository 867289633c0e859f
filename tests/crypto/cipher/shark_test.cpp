// TCipher_Shark: the published vectors under our byte conventions, random
// keys against Crypto++, keys whose round keys hold the bytes 0x00 and 0x01,
// the layout of the round keys, and the multi-block paths.
//
// Our conventions against the published algorithm (and Crypto++): a block's
// eight bytes are in reverse order, and the key words are read from the
// zero-padded 16-byte key cyclically from its second byte, so our key K
// behaves as the published key K[1..15] K[0].
#include "crypto/cipher/shark.h"

#include <cryptopp/shark.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include "support/test_support.h"

namespace quorvath {
namespace {

using test::FromHex;
using test::RandomBytes;
using test::ToHex;

class ExposedShark : public TCipher_Shark {
  public:
    using TCipher_Shark::DecipherBlocks;
    using TCipher_Shark::EncipherBlocks;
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

std::string Reversed(std::string Bytes) {
    std::reverse(Bytes.begin(), Bytes.end());
    return Bytes;
}

// The published key that our key stands for.
std::string PublishedKey(std::string Ours) {
    Ours.resize(16, '\0');
    return Ours.substr(1) + Ours[0];
}

// Our key for a published 16-byte key.
std::string OurKey(const std::string& Published) {
    return Published.back() + Published.substr(0, 15);
}

// Crypto++ on our key and block, its result in our byte order.
std::string CryptoppBlock(const std::string& OurKeyBytes, const std::string& Block, bool Encipher) {
    const std::string K = PublishedKey(OurKeyBytes);
    const auto* KeyBytes = reinterpret_cast<const CryptoPP::byte*>(K.data());
    const std::string In = Reversed(Block);
    std::string Out(8, '\0');
    const auto* InBytes = reinterpret_cast<const CryptoPP::byte*>(In.data());
    auto* Result = reinterpret_cast<CryptoPP::byte*>(Out.data());
    if (Encipher)
        CryptoPP::SHARK::Encryption(KeyBytes, 16).ProcessBlock(InBytes, Result);
    else
        CryptoPP::SHARK::Decryption(KeyBytes, 16).ProcessBlock(InBytes, Result);
    return Reversed(Out);
}

struct Vector {
    const char* Key;
    const char* Plain;
    const char* Cipher;
};

// Crypto++'s TestData/sharkval.dat: the SHARK authors' published validation
// data, bytes as published.
const Vector Published[] = {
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
    Key(Cipher, std::string(16, '\0'));
    EXPECT_EQ(ToHex(Coded(Cipher, std::string(8, '\0'), true)), "0a4216774ecf4b21");
}

TEST(SharkVectors, PublishedValidationDataInOurByteOrder) {
    for (const Vector& Row : Published) {
        const std::string K = FromHex(Row.Key), Plain = FromHex(Row.Plain),
                          Cipher = FromHex(Row.Cipher);
        SCOPED_TRACE("key " + std::string(Row.Key) + ", block " + Row.Plain);
        std::string Theirs(8, '\0');
        CryptoPP::SHARK::Encryption(reinterpret_cast<const CryptoPP::byte*>(K.data()), 16)
            .ProcessBlock(reinterpret_cast<const CryptoPP::byte*>(Plain.data()),
                          reinterpret_cast<CryptoPP::byte*>(Theirs.data()));
        EXPECT_EQ(ToHex(Theirs), ToHex(Cipher)) << "the row itself";

        TCipher_Shark Ours;
        Key(Ours, OurKey(K));
        EXPECT_EQ(ToHex(Coded(Ours, Reversed(Plain), true)), ToHex(Reversed(Cipher)));
        EXPECT_EQ(ToHex(Coded(Ours, Reversed(Cipher), false)), ToHex(Reversed(Plain)));
    }
}

// Every key length (zero-padded to 16), through cmECB (the four-block path)
// and the single block functions.
TEST(SharkDifferential, RandomKeysAndBlocks) {
    std::mt19937_64 Random(31);
    for (size_t Length = 1; Length <= 16; ++Length) {
        for (int Trial = 0; Trial < 4; ++Trial) {
            const std::string K = RandomBytes(Random, Length);
            const size_t Blocks = 1 + Random() % 11;
            const std::string Plain = RandomBytes(Random, 8 * Blocks);
            std::string Expected;
            for (size_t I = 0; I < Blocks; ++I)
                Expected += CryptoppBlock(K, Plain.substr(8 * I, 8), true);

            TCipher_Shark Ours;
            Key(Ours, K);
            Ours.Mode = cmECB;
            std::string Out(Plain.size(), '\0');
            Ours.EncipherBytes(Plain.data(), Out.data(), static_cast<int64_t>(Out.size()));
            ASSERT_EQ(ToHex(Out), ToHex(Expected)) << "key " << ToHex(K);
            Ours.DecipherBytes(Out.data(), Out.data(), static_cast<int64_t>(Out.size()));
            ASSERT_EQ(ToHex(Out), ToHex(Plain)) << "key " << ToHex(K);
            ASSERT_EQ(ToHex(Coded(Ours, Expected.substr(0, 8), false)), ToHex(Plain.substr(0, 8)));
            ASSERT_EQ(ToHex(CryptoppBlock(K, Expected.substr(0, 8), false)),
                      ToHex(Plain.substr(0, 8)));
        }
    }
}

std::string RoundKeyBytes(TCipher& Cipher) {
    return std::string(reinterpret_cast<const char*>(Cipher.Context()),
                       static_cast<size_t>(Cipher.ContextSize()));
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
        Key(First, K);
        const std::string Keys = RoundKeyBytes(First);
        // Encryption keys 1..5 are bytes 8..47 of Context.
        const std::string Middle = Keys.substr(8, 40);
        const bool Zero = Middle.find('\0') != std::string::npos;
        const bool One = Middle.find('\1') != std::string::npos;
        if (!Zero && !One) continue;
        SeenZero = SeenZero || Zero;
        SeenOne = SeenOne || One;
        ++Checked;
        SCOPED_TRACE("key " + ToHex(K));

        Key(Second, K);
        EXPECT_EQ(ToHex(RoundKeyBytes(Second)), ToHex(Keys));
        for (int Block = 0; Block < 16; ++Block) {
            const std::string Plain = RandomBytes(Random, 8);
            const std::string Cipher = Coded(First, Plain, true);
            EXPECT_EQ(ToHex(Cipher), ToHex(CryptoppBlock(K, Plain, true)));
            EXPECT_EQ(ToHex(Coded(First, Cipher, false)), ToHex(Plain));
            EXPECT_EQ(ToHex(CryptoppBlock(K, Cipher, false)), ToHex(Plain));
        }
    }
}

// Context: encryption keys K0..K6, then D0 = K6, D1..D5 = G^-1 K5..K1,
// D6 = K0. The outer ones are copies; the inner ones differ from the
// encryption keys.
TEST(SharkKeySchedule, DecryptionKeysMirrorTheEncryptionKeys) {
    std::mt19937_64 Random(33);
    TCipher_Shark Cipher;
    Key(Cipher, RandomBytes(Random, 16));
    uint64_t K[14];
    std::memcpy(K, Cipher.Context(), sizeof K);
    EXPECT_EQ(K[7], K[6]);
    EXPECT_EQ(K[13], K[0]);
    for (int R = 1; R <= 5; ++R)
        EXPECT_NE(K[7 + R], K[6 - R]) << R;
}

TEST(SharkBlocks, ManyBlocksEqualSingleCalls) {
    std::mt19937_64 Random(34);
    ExposedShark Cipher;
    Key(Cipher, RandomBytes(Random, 16));
    for (size_t Count = 0; Count <= 9; ++Count) {
        const std::string Plain = RandomBytes(Random, 8 * Count);
        std::string Single = Plain, Many = Plain;
        for (size_t I = 0; I < Count; ++I)
            Cipher.EncipherBlock(reinterpret_cast<uint8_t*>(Single.data()) + 8 * I);
        Cipher.EncipherBlocks(reinterpret_cast<uint8_t*>(Many.data()), Count);
        EXPECT_EQ(ToHex(Many), ToHex(Single)) << Count << " blocks";
        Cipher.DecipherBlocks(reinterpret_cast<uint8_t*>(Many.data()), Count);
        EXPECT_EQ(ToHex(Many), ToHex(Plain)) << Count << " blocks";
    }
}

} // namespace
} // namespace quorvath
