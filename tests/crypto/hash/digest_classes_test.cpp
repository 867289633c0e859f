// What every HAVAL, Snefru, Sapphire and checksum class shares: its
// descriptor and registry row, its known answer, the restart, the chain
// notices, coding runs, and the wiping of digest and input.
#include <algorithm>
#include <new>
#include <random>
#include <vector>

#include "crypto/hash/checksum.h"
#include "crypto/hash/haval.h"
#include "crypto/hash/sapphire.h"
#include "crypto/hash/snefru.h"
#include "digest_test_util.h"

namespace quorvath::test {
namespace {

template <class HashT> class DigestClass : public ::testing::Test {};
using DigestClasses =
    ::testing::Types<THash_Haval128, THash_Haval160, THash_Haval192, THash_Haval224, THash_Haval256,
                     THash_Snefru, THash_Sapphire128, THash_Sapphire160, THash_Sapphire192,
                     THash_Sapphire224, THash_Sapphire256, THash_Sapphire288, THash_Sapphire320,
                     THash_XOR16, THash_XOR32, THash_CRC32, THash_CRC16_CCITT,
                     Thash_CRC16_Standard>;
TYPED_TEST_SUITE(DigestClass, DigestClasses);

TYPED_TEST(DigestClass, DescriptorMakesInstancesOfTheClass) {
    const THashClass& Class = TypeParam::Class();
    ASSERT_NE(Class.Create, nullptr);
    const std::unique_ptr<THash> Hash = Class.Create(nullptr);
    EXPECT_NE(dynamic_cast<TypeParam*>(Hash.get()), nullptr);
    EXPECT_EQ(&Hash->ClassType(), &Class);
    EXPECT_EQ(Hash->DigestSize(), Class.DigestSize);
    EXPECT_EQ(&TypeParam().ClassType(), &Class);
}

TYPED_TEST(DigestClass, KnownAnswerIsTheDigestOfSelfTestInput) {
    const THashClass& Class = TypeParam::Class();
    EXPECT_EQ(HexDigestOf<TypeParam>(SelfTestText()), ToHex(Class.KnownAnswer, Class.DigestSize));
}

TYPED_TEST(DigestClass, HashInitDiscardsAnUnfinishedDigest) {
    const std::string Input = "the same input";
    const std::string Expected = HexDigestOf<TypeParam>(Input);
    TypeParam Hash;
    Hash.HashInit();
    const std::string Other = PatternBytes(300);
    Hash.HashUpdate(Other.data(), 299);
    for (int Run = 0; Run < 2; ++Run)
        EXPECT_EQ(HexDigestOf(Hash, Input), Expected) << Run;
}

TYPED_TEST(DigestClass, DigestBytesStayWhereTheyWere) {
    TypeParam Hash;
    uint8_t* Digest = Hash.DigestBytes();
    const std::string Expected = HexDigestOf(Hash, "abc");
    EXPECT_EQ(Hash.DigestBytes(), Digest);
    EXPECT_EQ(ToHex(Digest, Hash.DigestSize()), Expected);
}

TYPED_TEST(DigestClass, SplitIntoCallsOfOneByte) {
    // Every class but XOR-32, which takes each odd-length call as a lone
    // byte, gives the same digest whatever the split.
    const std::string Input = PatternBytes(150);
    TypeParam Hash;
    Hash.HashInit();
    for (char C : Input)
        Hash.HashUpdate(&C, 1);
    Hash.HashFinal();
    if (std::is_same_v<TypeParam, THash_XOR32>)
        EXPECT_NE(HexDigest(Hash), HexDigestOf<TypeParam>(Input));
    else
        EXPECT_EQ(HexDigest(Hash), HexDigestOf<TypeParam>(Input));
}

// A chained object that wants the begin and end of each digest.
class DigestListener : public TProtection, public TDigestListener {
  public:
    int Begins = 0;
    int Ends = 0;
    void BeginDigest(THash&) override { ++Begins; }
    void EndDigest(THash&) override { ++Ends; }
};

// A chained object that codes the finished digest in place.
class DigestMasker : public TProtection {
  public:
    std::vector<TAction> Actions;
    void CodeChunk(uint8_t* Buffer, int64_t Size, TAction Action) override {
        Actions.push_back(Action);
        for (int64_t I = 0; I < Size; ++I)
            Buffer[I] ^= 0x5A;
    }
};

TYPED_TEST(DigestClass, HashInitAndHashFinalNotifyTheChainOnce) {
    auto* Listener = new DigestListener; // owned by the chain
    TypeParam Hash(Listener);
    Hash.HashInit();
    EXPECT_EQ(Listener->Begins, 1);
    EXPECT_EQ(Listener->Ends, 0);
    const std::string Input = PatternBytes(300); // closing sequences feed more
    Hash.HashUpdate(Input.data(), 300);
    Hash.HashFinal();
    EXPECT_EQ(Listener->Begins, 1);
    EXPECT_EQ(Listener->Ends, 1);
    EXPECT_EQ(HexDigest(Hash), HexDigestOf<TypeParam>(Input));
}

TYPED_TEST(DigestClass, HashFinalHandsTheDigestToAChainedCoder) {
    auto* Masker = new DigestMasker; // owned by the chain
    TypeParam Hash(Masker);
    Hash.HashInit();
    Hash.HashUpdate("abc", 3);
    EXPECT_TRUE(Masker->Actions.empty());
    Hash.HashFinal();
    EXPECT_EQ(Masker->Actions, std::vector<TAction>{actOneWay});
    std::string Masked = FromHex(HexDigestOf<TypeParam>("abc"));
    for (char& Byte : Masked)
        Byte ^= 0x5A;
    EXPECT_EQ(HexDigest(Hash), ToHex(Masked));
}

TYPED_TEST(DigestClass, CodingRunsDigestAndOverwrite) {
    std::mt19937_64 Random(61);
    const std::string Data = RandomBytes(Random, 1000);
    TypeParam Hash;
    // actCalculate leaves the buffer alone and the digest at DigestBytes.
    std::string Buffer = Data;
    EXPECT_EQ(Hash.ProcessBuffer(Buffer.data(), static_cast<int64_t>(Buffer.size()), actCalculate),
              static_cast<int64_t>(Buffer.size()));
    EXPECT_EQ(ToHex(Buffer), ToHex(Data));
    EXPECT_EQ(HexDigest(Hash), HexDigestOf<TypeParam>(Data));
    // actOneWay: each digest-sized piece becomes the digest of everything
    // fed so far, the first one the digest of itself.
    const size_t Size = static_cast<size_t>(Hash.DigestSize());
    std::string Piece = Data.substr(0, Size - 1);
    Hash.ProcessBuffer(Piece.data(), static_cast<int64_t>(Piece.size()), actOneWay);
    EXPECT_EQ(ToHex(Piece),
              HexDigestOf<TypeParam>(Data.substr(0, Size - 1)).substr(0, 2 * (Size - 1)));
    // actEncode is its own inverse. (The mask of XOR-16, XOR-32 and CRC-16
    // Standard is zero: from a zero register, zeros fed back stay zero.)
    Buffer = Data;
    TypeParam().ProcessBuffer(Buffer.data(), static_cast<int64_t>(Buffer.size()), actEncode);
    if (Size >= 16) {
        EXPECT_NE(ToHex(Buffer), ToHex(Data));
    }
    TypeParam().ProcessBuffer(Buffer.data(), static_cast<int64_t>(Buffer.size()), actEncode);
    EXPECT_EQ(ToHex(Buffer), ToHex(Data));
}

bool Contains(const uint8_t* Memory, size_t Size, std::string_view Pattern) {
    const std::string_view Bytes(reinterpret_cast<const char*>(Memory), Size);
    return Bytes.find(Pattern) != std::string_view::npos;
}

TYPED_TEST(DigestClass, DestructionWipesDigestAndBufferedInput) {
    // The object lives in storage of our own, so its bytes can be read after
    // it is gone; the empty asm makes the compiler assume they were used.
    alignas(TypeParam) uint8_t Storage[sizeof(TypeParam)];
    const std::string Secret = "a secret of 39 bytes, not a block!!!!!";

    auto* Hash = new (Storage) TypeParam;
    Hash->HashInit();
    Hash->HashUpdate(Secret.data(), static_cast<int64_t>(Secret.size()));
    Hash->~TypeParam();
    asm volatile("" : : "r"(Storage) : "memory");
    EXPECT_FALSE(Contains(Storage, sizeof(Storage), Secret.substr(0, 6)));

    Hash = new (Storage) TypeParam;
    HexDigestOf(*Hash, Secret);
    const size_t Offset = static_cast<size_t>(Hash->DigestBytes() - Storage);
    const size_t Size = static_cast<size_t>(Hash->DigestSize());
    ASSERT_LE(Offset + Size, sizeof(Storage));
    Hash->~TypeParam();
    asm volatile("" : : "r"(Storage) : "memory");
    EXPECT_EQ(ToHex(Storage + Offset, Size), std::string(2 * Size, '0'));
}

TYPED_TEST(DigestClass, FinishedObjectHoldsNoInputBytes) {
    const std::string Secret = "Geheimnis: 27 bytes to see.";
    TypeParam Hash;
    const auto* Object = reinterpret_cast<const uint8_t*>(&Hash);
    HexDigestOf(Hash, Secret);
    EXPECT_FALSE(Contains(Object, sizeof(Hash), Secret.substr(0, 6)));
}

struct RowCase {
    const THashClass& Class;
    std::string_view Name;
    std::string_view Description;
    std::string_view ShortName;
};

// In the order of their rows.
const RowCase Rows[] = {
    {THash_Haval128::Class(), "Haval-128", "Hash", "Haval128"},
    {THash_Haval160::Class(), "Haval-160", "Hash", "Haval160"},
    {THash_Haval192::Class(), "Haval-192", "Hash", "Haval192"},
    {THash_Haval224::Class(), "Haval-224", "Hash", "Haval224"},
    {THash_Haval256::Class(), "Haval-256", "Hash", "Haval256"},
    {THash_Sapphire128::Class(), "Sapphire II-128", "Hash", "Sapphire128"},
    {THash_Sapphire160::Class(), "Sapphire II-160", "Hash", "Sapphire160"},
    {THash_Sapphire192::Class(), "Sapphire II-192", "Hash", "Sapphire192"},
    {THash_Sapphire224::Class(), "Sapphire II-224", "Hash", "Sapphire224"},
    {THash_Sapphire256::Class(), "Sapphire II-256", "Hash", "Sapphire256"},
    {THash_Sapphire288::Class(), "Sapphire II-288", "Hash", "Sapphire288"},
    {THash_Sapphire320::Class(), "Sapphire II-320", "Hash", "Sapphire320"},
    {THash_Snefru::Class(), "Snefru-256", "Hash", "Snefru"},
    {THash_XOR16::Class(), "XOR-16", "Checksum", "XOR16"},
    {THash_XOR32::Class(), "XOR-32", "Checksum", "XOR32"},
    {THash_CRC16_CCITT::Class(), "CRC-16 CCITT", "Checksum", "CRC16_CCITT"},
    {Thash_CRC16_Standard::Class(), "CRC-16 Standard", "Checksum", "CRC16_Standard"},
    {THash_CRC32::Class(), "CRC-32", "Checksum", "CRC32"},
};

TEST(DigestClassRows, RegisteredByNameInOrder) {
    int Previous = -1;
    for (const RowCase& Row : Rows) {
        SCOPED_TRACE(Row.Class.ClassName);
        const int Index = HashRegistry().IndexOf(&Row.Class);
        ASSERT_GE(Index, 0);
        EXPECT_GT(Index, Previous);
        Previous = Index;
        EXPECT_EQ(HashRegistry().RowText(Index),
                  std::string(Row.Name) + "=" + std::string(Row.Description));
        EXPECT_EQ(RegisteredHashName(&Row.Class), Row.Name);
        EXPECT_EQ(ShortClassName(&Row.Class), Row.ShortName);
        EXPECT_EQ(FindHashClass(Row.Name), &Row.Class);
        EXPECT_EQ(FindHashClass(Row.Class.ClassName), &Row.Class);
    }
    // The lower-case 'h' of one class name.
    EXPECT_STREQ(Thash_CRC16_Standard::Class().ClassName, "Thash_CRC16_Standard");
    EXPECT_EQ(FindHashClass("CRC-16 standard"), &Thash_CRC16_Standard::Class());
    EXPECT_EQ(FindHashClass("CRC16_Standard"), nullptr); // cut to "Standard"
    EXPECT_EQ(FindHashClass("snefru"), &THash_Snefru::Class());
    EXPECT_EQ(FindHashClass("haval-256"), &THash_Haval256::Class());
}

} // namespace
} // namespace quorvath::test
