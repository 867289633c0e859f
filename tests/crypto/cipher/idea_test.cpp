// TCipher_IDEA: the published vectors (each row also checked against
// Crypto++), the subkey schedule, and keys and blocks of all zeros and ones
// against Crypto++. The family driver checks every cipher against Crypto++
// over random keys and blocks; for IDEA with extra weight on zero words,
// which stand for 2^16 in the multiplication.
#include "crypto/cipher/idea.h"

#include <cryptopp/idea.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "block_cipher_util.h"

namespace quorvath::test {
namespace {

// Crypto++'s TestData/ideaval.dat: key, plain block, cipher block, the 16-bit
// words written most significant byte first.
const BlockVector CryptoppIdeaVal[] = {
    {"00010002000300040005000600070008", "0000000100020003", "11FBED2B01986DE5"},
    {"00010002000300040005000600070008", "0102030405060708", "540E5FEA18C2F8B1"},
    {"00010002000300040005000600070008", "0019324B647D96AF", "9F0A0AB6E10CED78"},
    {"00010002000300040005000600070008", "F5202D5B9C671B08", "CF18FD7355E2C5C5"},
    {"00010002000300040005000600070008", "FAE6D2BEAA96826E", "85DF52005608193D"},
    {"00010002000300040005000600070008", "0A141E28323C4650", "2F7DE750212FB734"},
    {"00010002000300040005000600070008", "050A0F14191E2328", "7B7314925DE59C09"},
    {"0005000A000F00140019001E00230028", "0102030405060708", "3EC04780BEFF6E20"},
    {"3A984E2000195DB32EE501C8C47CEA60", "0102030405060708", "97BCD8200780DA86"},
    {"006400C8012C019001F4025802BC0320", "05320A6414C819FA", "65BE87E7A2538AED"},
    {"9D4075C103BC322AFB03E7BE6AB30006", "0808080808080808", "F5DB1AC45E5EF9F9"},
};

TEST(IdeaVectors, CryptoppTestData) {
    TCipher_IDEA Ours;
    CheckPublishedVectors<CryptoPP::IDEA>(Ours, CryptoppIdeaVal);
}

std::vector<uint16_t> SubkeysOf(TCipher_IDEA& Cipher) {
    std::vector<uint16_t> Keys(2 * TCipher_IDEA::SubkeyCount);
    EXPECT_EQ(Cipher.ContextSize(), static_cast<int32_t>(Keys.size() * 2));
    std::memcpy(Keys.data(), Cipher.Context(), Keys.size() * 2);
    return Keys;
}

// The encryption subkeys are the key's eight words, then the words of the
// key rotated left by 25 bits, 50 bits, and so on: for the key 0001 ... 0008
// the second set begins 0400 0600 0800 0A00 (the published key schedule).
TEST(IdeaKeySchedule, EncryptionSubkeysAreRotationsOfTheKey) {
    TCipher_IDEA Cipher;
    InitWith(Cipher, FromHex("00010002000300040005000600070008"));
    const std::vector<uint16_t> Keys = SubkeysOf(Cipher);
    const uint16_t First[16] = {1,      2,      3,      4,      5,      6,      7,      8,
                                0x0400, 0x0600, 0x0800, 0x0A00, 0x0C00, 0x0E00, 0x1000, 0x0200};
    for (size_t I = 0; I < 16; ++I)
        EXPECT_EQ(Keys[I], First[I]) << "subkey " << I;
    // A set taken as one 128-bit number, rotated by 25 bits, is the next set.
    for (size_t Set = 0; Set + 1 < 6; ++Set) {
        unsigned __int128 Current = 0, Next = 0;
        for (size_t I = 0; I < 8; ++I) {
            Current = Current << 16 | Keys[8 * Set + I];
            Next = Next << 16 | Keys[8 * Set + 8 + I];
        }
        EXPECT_TRUE(Next == (Current << 25 | Current >> 103)) << "set " << Set;
    }
}

// The decryption subkeys invert the encryption subkeys: multiplicative
// inverses modulo 2^16+1 (0 standing for 2^16) and additive inverses modulo
// 2^16, in reverse order.
TEST(IdeaKeySchedule, DecryptionSubkeysInvertTheEncryptionSubkeys) {
    std::mt19937_64 Random(41);
    auto Times = [](uint32_t A, uint32_t B) {
        const uint64_t X = A ? A : 0x10000, Y = B ? B : 0x10000;
        return static_cast<uint32_t>(X * Y % 0x10001 & 0xFFFF);
    };
    for (int Trial = 0; Trial < 20; ++Trial) {
        TCipher_IDEA Cipher;
        InitWith(Cipher, RandomBytes(Random, 16));
        const std::vector<uint16_t> Keys = SubkeysOf(Cipher);
        const uint16_t* E = Keys.data();
        const uint16_t* D = E + TCipher_IDEA::SubkeyCount;
        for (size_t Step = 0; Step <= 8; ++Step) {
            const size_t From = 48 - 6 * Step, To = 6 * Step;
            const bool Middle = Step != 0 && Step != 8;
            EXPECT_EQ(Times(D[To], E[From]), 1u);
            EXPECT_EQ(static_cast<uint16_t>(D[To + 1] + E[From + (Middle ? 2 : 1)]), 0);
            EXPECT_EQ(static_cast<uint16_t>(D[To + 2] + E[From + (Middle ? 1 : 2)]), 0);
            EXPECT_EQ(Times(D[To + 3], E[From + 3]), 1u);
            if (Step < 8) {
                EXPECT_EQ(D[To + 4], E[From - 2]);
                EXPECT_EQ(D[To + 5], E[From - 1]);
            }
        }
    }
}

TEST(IdeaDifferential, AllZeroAndAllOneKeysAndBlocks) {
    for (const char* Key : {"00000000000000000000000000000000", "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF",
                            "00000001000000010000000100000001"})
        for (const char* Block : {"0000000000000000", "FFFFFFFFFFFFFFFF", "0001000100010001"}) {
            TCipher_IDEA Ours;
            InitWith(Ours, FromHex(Key));
            const std::string Theirs =
                CryptoppBlock<CryptoPP::IDEA::Encryption>(FromHex(Key), FromHex(Block));
            EXPECT_EQ(ToHex(CodeBlock(Ours, FromHex(Block), true)), ToHex(Theirs))
                << Key << " " << Block;
            EXPECT_EQ(ToHex(CodeBlock(Ours, Theirs, false)), ToHex(FromHex(Block)))
                << Key << " " << Block;
        }
}

} // namespace
} // namespace quorvath::test
