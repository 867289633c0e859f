// The SAFER classes: the published vectors of K-64, K-128, SK-64 and SK-128
// (each row also checked against Crypto++), the model of the schedules
// against Crypto++, the 40-bit variants, the round count kept across
// keyings, the choice of variant by TCipher_SAFER, and the layout of
// Context. The family driver checks every class against Crypto++ with its
// own round count, or against the model where Crypto++ has no counterpart.
#include "crypto/cipher/safer.h"

#include <cryptopp/safer.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include "block_cipher_util.h"
#include "cipher_oracles.h"
#include "crypto/protection/utilities.h"

namespace quorvath::test {
namespace {

// A SAFER class with its round count set before the first keying, which Init
// keeps when it lies in 4..13.
template <class Cipher> class WithRounds : public Cipher {
  public:
    explicit WithRounds(int32_t Rounds) { this->RoundCount = Rounds; }
};

template <class Cipher> std::unique_ptr<TCipher_SAFER> Make(int32_t Rounds) {
    return std::make_unique<WithRounds<Cipher>>(Rounds);
}

std::string Peer(bool Strengthened, const std::string& Key, const std::string& Block, int Rounds,
                 bool Encipher) {
    if (Strengthened)
        return Encipher ? CryptoppBlock<CryptoPP::SAFER_SK::Encryption>(Key, Block, Rounds)
                        : CryptoppBlock<CryptoPP::SAFER_SK::Decryption>(Key, Block, Rounds);
    return Encipher ? CryptoppBlock<CryptoPP::SAFER_K::Encryption>(Key, Block, Rounds)
                    : CryptoppBlock<CryptoPP::SAFER_K::Decryption>(Key, Block, Rounds);
}

struct Vector {
    const char* Variant;
    std::unique_ptr<TCipher_SAFER> (*Make)(int32_t Rounds);
    bool Strengthened;
    int32_t Rounds;
    const char* Key;
    const char* Plain;
    const char* Cipher;
};

// Crypto++'s TestData/saferval.dat, from the SAFER reference implementation:
// K-64 with 6 rounds, K-128 with 12, SK-64 with 6, SK-128 with 10. The K-128
// rows need 12 rounds, set here through the round count; the registered
// class runs 10.
const Vector CryptoppSaferVal[] = {
    {"K-64", &Make<TCipher_SAFER_K64>, false, 6, "0000000000000000", "0000000000000000",
     "032808C90EE7AB7F"},
    {"K-64", &Make<TCipher_SAFER_K64>, false, 6, "0000000000000000", "0102030405060708",
     "7D28038633B92EB4"},
    {"K-64", &Make<TCipher_SAFER_K64>, false, 6, "0102030405060708", "1011121314151617",
     "71E5CF7F083A59C5"},
    {"K-64", &Make<TCipher_SAFER_K64>, false, 6, "0102030405060708", "18191A1B1C1D1E1F",
     "356F702CC7FA8161"},
    {"K-128", &Make<TCipher_SAFER_K128>, false, 12, "08070605040302010807060504030201",
     "5051525354555657", "38E64DBF6E0F896E"},
    {"K-128", &Make<TCipher_SAFER_K128>, false, 12, "08070605040302010807060504030201",
     "58595A5B5C5D5E5F", "7D8F014A902480FE"},
    {"K-128", &Make<TCipher_SAFER_K128>, false, 12, "01020304050607080807060504030201",
     "6061626364656667", "113511C22E7936DF"},
    {"K-128", &Make<TCipher_SAFER_K128>, false, 12, "01020304050607080807060504030201",
     "68696A6B6C6D6E6F", "9EEB2D17C0581437"},
    {"SK-64", &Make<TCipher_SAFER_SK64>, true, 6, "0000000000000001", "7071727374757677",
     "9ABE2C85BE2D7614"},
    {"SK-64", &Make<TCipher_SAFER_SK64>, true, 6, "0000000000000001", "78797A7B7C7D7E7F",
     "EBC4A9C6C25CF215"},
    {"SK-64", &Make<TCipher_SAFER_SK64>, true, 6, "0102030405060708", "8081828384858687",
     "54E72BA2D744C566"},
    {"SK-64", &Make<TCipher_SAFER_SK64>, true, 6, "0102030405060708", "88898A8B8C8D8E8F",
     "57F55D0F7EB6F8FE"},
    {"SK-128", &Make<TCipher_SAFER_SK128>, true, 10, "00000000000000010000000000000001",
     "9091929394959697", "9EAA4DF1E0EFF445"},
    {"SK-128", &Make<TCipher_SAFER_SK128>, true, 10, "00000000000000010000000000000001",
     "98999A9B9C9D9E9F", "4CC14838399E532D"},
    {"SK-128", &Make<TCipher_SAFER_SK128>, true, 10, "01020304050607080000000000000000",
     "A0A1A2A3A4A5A6A7", "41246B65F1DC6AFA"},
    {"SK-128", &Make<TCipher_SAFER_SK128>, true, 10, "00000000000000000102030405060708",
     "A0A1A2A3A4A5A6A7", "5CBD77B03626FE3B"},
};

TEST(SaferVectors, CryptoppTestData) {
    for (const Vector& Row : CryptoppSaferVal) {
        const std::string Key = FromHex(Row.Key), Plain = FromHex(Row.Plain),
                          Cipher = FromHex(Row.Cipher);
        SCOPED_TRACE(std::string(Row.Variant) + " key " + Row.Key + " block " + Row.Plain);
        EXPECT_EQ(ToHex(Peer(Row.Strengthened, Key, Plain, Row.Rounds, true)), ToHex(Cipher));
        std::unique_ptr<TCipher_SAFER> Ours = Row.Make(Row.Rounds);
        InitWith(*Ours, Key);
        EXPECT_EQ(Ours->Rounds(), Row.Rounds);
        EXPECT_EQ(ToHex(CodeBlock(*Ours, Plain, true)), ToHex(Cipher));
        EXPECT_EQ(ToHex(CodeBlock(*Ours, Cipher, false)), ToHex(Plain));
    }
}

struct Registered {
    const TCipherClass& Class;
    bool Strengthened;
    int32_t Rounds;
};

// The four classes Crypto++ also has, with their own round counts.
const Registered PeerClasses[] = {
    {TCipher_SAFER_K64::Class(), false, 6},
    {TCipher_SAFER_SK64::Class(), true, 6},
    {TCipher_SAFER_K128::Class(), false, 10},
    {TCipher_SAFER_SK128::Class(), true, 10},
};

// The model of the schedules and rounds, which stands in for Crypto++ where
// Crypto++ has no counterpart (the 40-bit key of SK-40), against Crypto++ on
// the four variants it has, over keys of every length and round counts from
// 4 to 13; and the published rows through the model.
TEST(SaferModel, AgreesWithCryptoppOnThePublishedVariants) {
    std::mt19937_64 Random(47);
    for (const Registered& Row : PeerClasses) {
        for (int Trial = 0; Trial < 40; ++Trial) {
            const size_t Length = 1 + Random() % static_cast<size_t>(Row.Class.MaxKeySize);
            const int Rounds = Trial < 20 ? Row.Rounds : 4 + static_cast<int>(Random() % 10);
            const std::string Key = RandomBytes(Random, Length);
            const std::string PeerKey = ZeroPadded(Key, Length <= 8 ? 8 : 16);
            const SaferModel Model = SaferModel::ForKey(Key, Rounds, Row.Strengthened);
            for (int Block = 0; Block < 4; ++Block) {
                const std::string Plain = RandomBytes(Random, 8);
                ASSERT_EQ(ToHex(Model.Encipher(Plain)),
                          ToHex(Peer(Row.Strengthened, PeerKey, Plain, Rounds, true)))
                    << Row.Class.ClassName << " key " << ToHex(Key) << ", " << Rounds << " rounds";
            }
        }
    }
    for (const Vector& Row : CryptoppSaferVal) {
        SCOPED_TRACE(std::string(Row.Variant) + " key " + Row.Key + " block " + Row.Plain);
        const SaferModel Model = SaferModel::ForKey(FromHex(Row.Key), Row.Rounds, Row.Strengthened);
        EXPECT_EQ(ToHex(Model.Encipher(FromHex(Row.Plain))), ToHex(FromHex(Row.Cipher)));
    }
}

// The 40-bit extension: b5 = b0^b2^81, b6 = b0^b3^b4^42, b7 = b1^b2^b4^24,
// b8 = b1^b3^18. When b8 happens to equal the XOR of b0..b7 (the check byte
// the 64-bit schedule forms), the nine bytes are what an 8-byte key
// b0..b7 gives there, so K40 and SK40 meet Crypto++'s K-64 and SK-64 with 5
// rounds. b8 equals that XOR exactly when b4 = b0^b1^b2^b3^FF.
TEST(SaferForty, ExtendedKeysAgainstCryptopp) {
    std::mt19937_64 Random(53);
    for (int Trial = 0; Trial < 50; ++Trial) {
        std::string Key = RandomBytes(Random, 4);
        const auto B = [&Key](size_t I) { return static_cast<uint8_t>(Key[I]); };
        Key += static_cast<char>(B(0) ^ B(1) ^ B(2) ^ B(3) ^ 0xFF);
        std::string Extended = Key;
        Extended += static_cast<char>(B(0) ^ B(2) ^ 0x81);
        Extended += static_cast<char>(B(0) ^ B(3) ^ B(4) ^ 0x42);
        Extended += static_cast<char>(B(1) ^ B(2) ^ B(4) ^ 0x24);
        const std::string Plain = RandomBytes(Random, 8);

        TCipher_SAFER_K40 K40;
        TCipher_SAFER_SK40 SK40;
        InitWith(K40, Key);
        InitWith(SK40, Key);
        EXPECT_EQ(K40.Rounds(), 5);
        EXPECT_EQ(SK40.Rounds(), 5);
        EXPECT_EQ(ToHex(CodeBlock(K40, Plain, true)), ToHex(Peer(false, Extended, Plain, 5, true)))
            << "key " << ToHex(Key);
        EXPECT_EQ(ToHex(CodeBlock(SK40, Plain, true)), ToHex(Peer(true, Extended, Plain, 5, true)))
            << "key " << ToHex(Key);
        EXPECT_EQ(ToHex(CodeBlock(SK40, Plain, false)),
                  ToHex(Peer(true, Extended, Plain, 5, false)))
            << "key " << ToHex(Key);
    }
}

TEST(SaferForty, PlainAndStrengthenedScheduleDiffer) {
    std::mt19937_64 Random(59);
    for (int Trial = 0; Trial < 20; ++Trial) {
        const std::string Key = RandomBytes(Random, 5), Block = RandomBytes(Random, 8);
        TCipher_SAFER_K40 K40;
        TCipher_SAFER_SK40 SK40;
        InitWith(K40, Key);
        InitWith(SK40, Key);
        EXPECT_NE(CodeBlock(K40, Block, true), CodeBlock(SK40, Block, true)) << ToHex(Key);
    }
}

// TCipher_SAFER picks SK-128 above 8 bytes, SK-64 for 6 to 8, SK-40 below,
// each with its default round count at the first keying.
TEST(SaferBase, PicksTheStrengthenedVariantByKeyLength) {
    struct Case {
        size_t Length;
        TSaferVariant Variant;
        int32_t Rounds;
        const TCipherClass& Same;
    };
    const Case Cases[] = {
        {1, TSaferVariant::SK40, 5, TCipher_SAFER_SK40::Class()},
        {5, TSaferVariant::SK40, 5, TCipher_SAFER_SK40::Class()},
        {6, TSaferVariant::SK64, 6, TCipher_SAFER_SK64::Class()},
        {8, TSaferVariant::SK64, 6, TCipher_SAFER_SK64::Class()},
        {9, TSaferVariant::SK128, 10, TCipher_SAFER_SK128::Class()},
        {16, TSaferVariant::SK128, 10, TCipher_SAFER_SK128::Class()},
        {20, TSaferVariant::SK128, 10, TCipher_SAFER_SK128::Class()}, // cut to 16
    };
    std::mt19937_64 Random(61);
    for (const Case& C : Cases) {
        const std::string Key = RandomBytes(Random, C.Length), Plain = RandomBytes(Random, 64);
        TCipher_SAFER Base;
        InitWith(Base, Key);
        EXPECT_EQ(Base.Variant(), C.Variant) << C.Length << " bytes";
        EXPECT_EQ(Base.Rounds(), C.Rounds) << C.Length << " bytes";
        std::unique_ptr<TCipher> Same = C.Same.Create();
        InitWith(*Same, Key);
        EXPECT_EQ(ToHex(CodeEcb(Base, Plain, true)), ToHex(CodeEcb(*Same, Plain, true)))
            << C.Length << " bytes";
    }
}

TEST(SaferBase, KeepsTheRoundCountOfItsFirstKeying) {
    const std::string Short = "four", Long = "sixteen byte key";
    const std::string Plain = "8 bytes.";
    TCipher_SAFER Base;
    InitWith(Base, Short);
    EXPECT_EQ(Base.Rounds(), 5);
    InitWith(Base, Long);
    EXPECT_EQ(Base.Variant(), TSaferVariant::SK128);
    EXPECT_EQ(Base.Rounds(), 5);
    EXPECT_EQ(ToHex(CodeBlock(Base, Plain, true)), ToHex(Peer(true, Long, Plain, 5, true)));
    InitWith(Base, Short);
    EXPECT_EQ(Base.Rounds(), 5);
    Base.WipeState();
    InitWith(Base, Long);
    EXPECT_EQ(Base.Rounds(), 5) << "wiping keeps the round count";
}

// A registered class always runs its default: its round count is 0 until its
// first keying, and every keying chooses the same default and its variant.
TEST(SaferRounds, RegisteredClassesKeepTheirDefault) {
    struct Default {
        const TCipherClass& Class;
        int32_t Rounds;
        TSaferVariant Variant;
    };
    const Default Defaults[] = {
        {TCipher_SAFER_K40::Class(), 5, TSaferVariant::K40},
        {TCipher_SAFER_SK40::Class(), 5, TSaferVariant::SK40},
        {TCipher_SAFER_K64::Class(), 6, TSaferVariant::K64},
        {TCipher_SAFER_SK64::Class(), 6, TSaferVariant::SK64},
        {TCipher_SAFER_K128::Class(), 10, TSaferVariant::K128},
        {TCipher_SAFER_SK128::Class(), 10, TSaferVariant::SK128},
    };
    for (const Default& Row : Defaults) {
        std::unique_ptr<TCipher> Cipher = Row.Class.Create();
        auto& Safer = dynamic_cast<TCipher_SAFER&>(*Cipher);
        EXPECT_EQ(Safer.Rounds(), 0) << Row.Class.ClassName;
        for (const char* Key : {"k", "a longer key than any", "12345678"}) {
            Cipher->Init(Key, static_cast<int64_t>(std::strlen(Key)), nullptr);
            EXPECT_EQ(Safer.Rounds(), Row.Rounds) << Row.Class.ClassName << " key " << Key;
            EXPECT_EQ(Safer.Variant(), Row.Variant) << Row.Class.ClassName << " key " << Key;
        }
    }
}

// A round count from 4 to 13 is kept; any other becomes the default.
TEST(SaferRounds, CountsOutsideFourToThirteenBecomeTheDefault) {
    const std::pair<int32_t, int32_t> Cases[] = {{-1, 6}, {0, 6},   {3, 6},  {4, 4},
                                                 {9, 9},  {13, 13}, {14, 6}, {100, 6}};
    const std::string Key = "K64 key.", Plain = "plain...";
    for (const auto& [Preset, Expected] : Cases) {
        WithRounds<TCipher_SAFER_K64> Cipher(Preset);
        InitWith(Cipher, Key);
        EXPECT_EQ(Cipher.Rounds(), Expected) << "preset " << Preset;
        EXPECT_EQ(ToHex(CodeBlock(Cipher, Plain, true)),
                  ToHex(Peer(false, Key, Plain, Expected, true)))
            << "preset " << Preset;
    }
}

// Context: exp[i] = 45^i mod 257 (256 as 0), its logarithm table, then the
// subkeys, K1 being the second half of the key (the first, for 8 bytes).
TEST(SaferContext, TablesThenSubkeys) {
    TCipher_SAFER_SK128 Cipher;
    const std::string Key = FromHex("00112233445566778899AABBCCDDEEFF");
    InitWith(Cipher, Key);
    ASSERT_EQ(Cipher.ContextSize(), 768);
    const uint8_t* Exp = Cipher.Context() + TCipher_SAFER::ExpOffset;
    const uint8_t* Log = Cipher.Context() + TCipher_SAFER::LogOffset;
    uint32_t Power = 1;
    for (uint32_t I = 0; I < 256; ++I, Power = Power * 45 % 257) {
        ASSERT_EQ(Exp[I], Power % 256) << I;
        ASSERT_EQ(Log[Exp[I]], I) << I;
    }
    EXPECT_EQ(Exp[128], 0);
    EXPECT_EQ(Log[0], 128);
    const uint8_t* Subkeys = Cipher.Context() + TCipher_SAFER::SubkeyOffset;
    EXPECT_EQ(ToHex(Subkeys, 8), "8899aabbccddeeff");
    // 21 subkeys for 10 rounds; the rest of Context stays as the wipe left it.
    const size_t Used = TCipher_SAFER::SubkeyOffset + 21 * 8;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Cipher.Context()) + Used, 768 - Used),
              std::string(768 - Used, '\0'));
}

TEST(SaferBase, DescriptorWithoutRowOrFactory) {
    const TCipherClass& Class = TCipher_SAFER::Class();
    EXPECT_STREQ(Class.ClassName, "TCipher_SAFER");
    EXPECT_EQ(Class.BlockSize, 8);
    EXPECT_EQ(Class.MaxKeySize, 16);
    EXPECT_EQ(Class.ContextSize, 768);
    EXPECT_EQ(Class.Create, nullptr);
    EXPECT_EQ(CipherRegistry().IndexOf(&Class), -1);
    EXPECT_EQ(RegisteredCipherName(&Class), "SAFER");
    EXPECT_EQ(FindCipherClass("SAFER"), nullptr);
    EXPECT_EQ(FindCipherClass("TCipher_SAFER"), nullptr);
}

// The generic driver covers the registered classes; the base is checked here.
TEST(SaferBase, KnownAnswerIsTheCtsCodingOfTheSelfTestInput) {
    TCipher_SAFER Cipher;
    const std::string Key = "TCipher_SAFER";
    InitWith(Cipher, Key);
    uint8_t Coded[SelfTestInputSize];
    Cipher.EncipherBytes(SelfTestInput, Coded, SelfTestInputSize);
    EXPECT_EQ(ToHex(Coded, sizeof Coded),
              ToHex(TCipher_SAFER::Class().KnownAnswer, SelfTestInputSize));
}

} // namespace
} // namespace quorvath::test
