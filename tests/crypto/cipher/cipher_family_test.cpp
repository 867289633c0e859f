// Properties shared by the block ciphers beside Blowfish, checked for each
// class, including the unregistered TCipher_SAFER: the sizes of the family
// table, deciphering undoes enciphering, short keys act as zero-padded keys
// (except where the schedule says otherwise), over-long keys are cut, the
// multi-block paths equal block-by-block coding, keying again after another
// key gives the same state, and the known answers recomputed on Crypto++.
#include <cryptopp/3way.h>
#include <cryptopp/gost.h>
#include <cryptopp/idea.h>
#include <cryptopp/safer.h>
#include <cryptopp/tea.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "block_cipher_util.h"
#include "crypto/cipher/gost.h"
#include "crypto/cipher/idea.h"
#include "crypto/cipher/safer.h"
#include "crypto/cipher/tea.h"
#include "crypto/cipher/threeway.h"
#include "support/test_support.h"

namespace quorvath {
namespace {

using test::CodeBlock;
using test::CodeEcb;
using test::CryptoppBlock;
using test::InitWith;
using test::RandomBytes;
using test::SwapWords;
using test::ToHex;

struct FamilyRow {
    const TCipherClass& (*Class)();
    std::unique_ptr<TCipher> (*Make)();
    int32_t BlockSize, MaxKeySize, ContextSize;
    // Whether a key shorter than the maximum acts as that key padded with
    // zeros (the 128-bit SAFER schedules use a key of up to 8 bytes twice).
    bool ShortKeyIsPadded;
};

template <class Cipher> std::unique_ptr<TCipher> Make() {
    return std::make_unique<Cipher>();
}

const FamilyRow Family[] = {
    {&TCipher_Gost::Class, &Make<TCipher_Gost>, 8, 32, 32, true},
    {&TCipher_IDEA::Class, &Make<TCipher_IDEA>, 8, 16, 208, true},
    {&TCipher_SAFER_K40::Class, &Make<TCipher_SAFER_K40>, 8, 5, 768, true},
    {&TCipher_SAFER_SK40::Class, &Make<TCipher_SAFER_SK40>, 8, 5, 768, true},
    {&TCipher_SAFER_K64::Class, &Make<TCipher_SAFER_K64>, 8, 8, 768, true},
    {&TCipher_SAFER_SK64::Class, &Make<TCipher_SAFER_SK64>, 8, 8, 768, true},
    {&TCipher_SAFER_K128::Class, &Make<TCipher_SAFER_K128>, 8, 16, 768, false},
    {&TCipher_SAFER_SK128::Class, &Make<TCipher_SAFER_SK128>, 8, 16, 768, false},
    {&TCipher_SAFER::Class, &Make<TCipher_SAFER>, 8, 16, 768, false},
    {&TCipher_TEA::Class, &Make<TCipher_TEA>, 8, 16, 32, true},
    {&TCipher_TEAN::Class, &Make<TCipher_TEAN>, 8, 16, 32, true},
    {&TCipher_3Way::Class, &Make<TCipher_3Way>, 12, 12, 120, true},
};

class FamilyTest : public ::testing::TestWithParam<FamilyRow> {
  protected:
    const FamilyRow& Row() const { return GetParam(); }
    const char* Name() const { return Row().Class().ClassName; }
    std::unique_ptr<TCipher> Keyed(const std::string& Key) const {
        std::unique_ptr<TCipher> Cipher = Row().Make();
        InitWith(*Cipher, Key);
        return Cipher;
    }
    std::string Bytes(size_t Size) { return RandomBytes(Random, Size); }
    size_t BlockSize() const { return static_cast<size_t>(Row().BlockSize); }
    size_t MaxKeySize() const { return static_cast<size_t>(Row().MaxKeySize); }
    std::mt19937_64 Random{0xFA11};
};

TEST_P(FamilyTest, SizesAsTheFamilyTable) {
    const TCipherClass& Class = Row().Class();
    int32_t Block = 0, Key = 0, Context = 0;
    GetCipherInfo(Class, Block, Key, Context);
    EXPECT_EQ(Block, Row().BlockSize);
    EXPECT_EQ(Key, Row().MaxKeySize);
    EXPECT_EQ(Context, Row().ContextSize);
    std::unique_ptr<TCipher> Cipher = Row().Make();
    EXPECT_EQ(&Cipher->ClassType(), &Class);
    EXPECT_FALSE(Cipher->HasFlag(cfInitialized));
}

TEST_P(FamilyTest, DecipherUndoesEncipher) {
    for (int Trial = 0; Trial < 30; ++Trial) {
        const std::string Key = Bytes(1 + Random() % MaxKeySize());
        std::unique_ptr<TCipher> Cipher = Keyed(Key);
        for (int Block = 0; Block < 10; ++Block) {
            const std::string Plain = Bytes(BlockSize());
            const std::string Coded = CodeBlock(*Cipher, Plain, true);
            EXPECT_NE(Coded, Plain);
            ASSERT_EQ(ToHex(CodeBlock(*Cipher, Coded, false)), ToHex(Plain))
                << "key " << ToHex(Key);
        }
    }
}

TEST_P(FamilyTest, ShortKeysAndLongKeys) {
    const std::string Data = Bytes(4 * BlockSize());
    const std::string Full = Bytes(MaxKeySize() + 7);
    const std::string Max = Full.substr(0, MaxKeySize());
    EXPECT_EQ(ToHex(CodeEcb(*Keyed(Full), Data, true)), ToHex(CodeEcb(*Keyed(Max), Data, true)))
        << "a key beyond the maximum is cut";
    for (size_t Length = 1; Length < MaxKeySize(); ++Length) {
        const std::string Short = Full.substr(0, Length);
        const std::string Padded = Short + std::string(MaxKeySize() - Length, '\0');
        const bool Same = CodeEcb(*Keyed(Short), Data, true) == CodeEcb(*Keyed(Padded), Data, true);
        if (Row().ShortKeyIsPadded || Length > 8)
            EXPECT_TRUE(Same) << Length << " bytes";
        else
            EXPECT_FALSE(Same) << Length << " bytes";
    }
}

// The classes code groups of 4, 8, 32 or 64 blocks side by side and the rest
// one by one: every count up to 17 and counts around 32, 64 and 128 cover
// each group size with remainders.
TEST_P(FamilyTest, ManyBlocksEqualSingleCalls) {
    std::unique_ptr<TCipher> Cipher = Keyed(Bytes(MaxKeySize()));
    std::vector<size_t> Counts;
    for (size_t Count = 0; Count <= 17; ++Count)
        Counts.push_back(Count);
    for (size_t Count : {31, 32, 33, 47, 63, 64, 65, 72, 79, 100, 127, 128, 137})
        Counts.push_back(Count);
    for (size_t Count : Counts) {
        const std::string Plain = Bytes(Count * BlockSize());
        std::string Single;
        for (size_t I = 0; I < Count; ++I)
            Single += CodeBlock(*Cipher, Plain.substr(I * BlockSize(), BlockSize()), true);
        const std::string Many = CodeEcb(*Cipher, Plain, true);
        ASSERT_EQ(ToHex(Many), ToHex(Single)) << Count << " blocks";
        std::string Back;
        for (size_t I = 0; I < Count; ++I)
            Back += CodeBlock(*Cipher, Many.substr(I * BlockSize(), BlockSize()), false);
        ASSERT_EQ(ToHex(Back), ToHex(Plain)) << Count << " blocks";
        ASSERT_EQ(ToHex(CodeEcb(*Cipher, Many, false)), ToHex(Plain)) << Count << " blocks";
    }
}

TEST_P(FamilyTest, KeyingAgainGivesTheSameState) {
    const std::string First = Bytes(MaxKeySize()), Second = Bytes(1 + Random() % MaxKeySize());
    std::unique_ptr<TCipher> Cipher = Keyed(First);
    auto Context = [&Cipher] {
        return std::string(reinterpret_cast<const char*>(Cipher->Context()),
                           static_cast<size_t>(Cipher->ContextSize()));
    };
    const std::string Before = Context();
    const std::string Vector(reinterpret_cast<const char*>(Cipher->Vector()), BlockSize());
    InitWith(*Cipher, Second);
    EXPECT_NE(Context(), Before);
    InitWith(*Cipher, First);
    EXPECT_EQ(Context(), Before);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Cipher->Vector()), BlockSize()), Vector);
}

INSTANTIATE_TEST_SUITE_P(Classes, FamilyTest, ::testing::ValuesIn(Family),
                         [](const auto& Info) { return ShortClassName(&Info.param.Class()); });

// The known answer: cmCTS of SelfTestInput from F = E(FF..FF), C = E(P ^ F),
// F = C ^ F, a final partial block XORed with E(F), under the class name as
// key, built here on a Crypto++ block function alone. Key is the class name
// already cut or padded to what the class's schedule makes of it.
std::string ReferenceKnownAnswer(const std::function<std::string(const std::string&)>& E,
                                 size_t BlockSize) {
    std::string F = E(std::string(BlockSize, '\xFF'));
    std::string Out(reinterpret_cast<const char*>(SelfTestInput), SelfTestInputSize);
    auto Xor = [](std::string A, const std::string& B) {
        for (size_t I = 0; I < A.size(); ++I)
            A[I] ^= B[I];
        return A;
    };
    size_t At = 0;
    for (; At + BlockSize <= Out.size(); At += BlockSize) {
        const std::string C = E(Xor(Out.substr(At, BlockSize), F));
        Out.replace(At, BlockSize, C);
        F = Xor(C, F);
    }
    if (At < Out.size())
        Out.replace(At, Out.size() - At, Xor(Out.substr(At), E(F)).substr(0, Out.size() - At));
    return Out;
}

// Crypto++ block functions under the key our class makes of its name. TEA,
// XTEA and 3-Way read big-endian words, so their bytes are swapped in and
// out; the SAFER keys are the names cut to the key size (K-64: 8 bytes) or
// padded with zeros (13 bytes of TCipher_SAFER to 16).
template <class Peer>
std::function<std::string(const std::string&)> PeerCipher(std::string Key, int Rounds, bool Swap) {
    return [Key = Swap ? SwapWords(Key) : Key, Rounds, Swap](const std::string& Block) {
        const std::string Out =
            CryptoppBlock<typename Peer::Encryption>(Key, Swap ? SwapWords(Block) : Block, Rounds);
        return Swap ? SwapWords(Out) : Out;
    };
}

TEST(FamilyKnownAnswers, RecomputedOnCryptopp) {
    struct Row {
        const TCipherClass& Class;
        std::function<std::string(const std::string&)> E;
    };
    auto Padded = [](std::string Name, size_t Size) {
        Name.resize(Size, '\0');
        return Name;
    };
    const Row Rows[] = {
        {TCipher_Gost::Class(), PeerCipher<CryptoPP::GOST>(Padded("TCipher_Gost", 32), 0, false)},
        {TCipher_IDEA::Class(), PeerCipher<CryptoPP::IDEA>(Padded("TCipher_IDEA", 16), 0, false)},
        {TCipher_SAFER_K64::Class(), PeerCipher<CryptoPP::SAFER_K>("TCipher_", 6, false)},
        {TCipher_SAFER_SK64::Class(), PeerCipher<CryptoPP::SAFER_SK>("TCipher_", 6, false)},
        {TCipher_SAFER_K128::Class(), PeerCipher<CryptoPP::SAFER_K>("TCipher_SAFER_K1", 10, false)},
        {TCipher_SAFER_SK128::Class(),
         PeerCipher<CryptoPP::SAFER_SK>("TCipher_SAFER_SK", 10, false)},
        {TCipher_SAFER::Class(),
         PeerCipher<CryptoPP::SAFER_SK>(Padded("TCipher_SAFER", 16), 10, false)},
        {TCipher_TEA::Class(), PeerCipher<CryptoPP::TEA>(Padded("TCipher_TEA", 16), 16, true)},
        {TCipher_TEAN::Class(), PeerCipher<CryptoPP::XTEA>(Padded("TCipher_TEAN", 16), 16, true)},
        {TCipher_3Way::Class(), PeerCipher<CryptoPP::ThreeWay>("TCipher_3Way", 0, true)},
    };
    for (const Row& R : Rows)
        EXPECT_EQ(ToHex(R.Class.KnownAnswer, SelfTestInputSize),
                  ToHex(ReferenceKnownAnswer(R.E, static_cast<size_t>(R.Class.BlockSize))))
            << R.Class.ClassName;
}

} // namespace
} // namespace quorvath
