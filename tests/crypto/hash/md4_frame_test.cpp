// The 64-byte block frame shared by the MD4 family: buffering, padding, the
// byte count, the chain notices and the wiping, checked for every class on it
// against Crypto++.
#include "md4_frame_test_util.h"

#include "hash_family_test_util.h"

#include <array>
#include <cstring>
#include <new>
#include <random>
#include <vector>

#include "crypto/protection/utilities.h"

namespace quorvath::test {
namespace {

template <class Pair> class HashFrame : public ::testing::Test {
  protected:
    using Ours = typename Pair::Ours;
    using Oracle = typename Pair::Oracle;
};
using FrameClasses = ::testing::Types<MD4Pair, RipeMD256Pair, MD5Pair, RipeMD128Pair, RipeMD160Pair,
                                      RipeMD320Pair, SHAPair, SHA1Pair, TigerPair>;
TYPED_TEST_SUITE(HashFrame, FrameClasses);

TYPED_TEST(HashFrame, DescriptorMakesInstancesOfTheClass) {
    using Ours = typename TestFixture::Ours;
    const THashClass& Class = Ours::Class();
    EXPECT_EQ(Class.DigestSize, static_cast<int32_t>(TestFixture::Oracle::DIGESTSIZE));
    ASSERT_NE(Class.Create, nullptr);
    const std::unique_ptr<THash> Hash = Class.Create(nullptr);
    ASSERT_NE(dynamic_cast<Ours*>(Hash.get()), nullptr);
    EXPECT_EQ(&Hash->ClassType(), &Class);
    EXPECT_EQ(Hash->DigestSize(), Class.DigestSize);
    EXPECT_EQ(&Ours().ClassType(), &Class);
}

TYPED_TEST(HashFrame, KnownAnswerIsTheDigestOfSelfTestInput) {
    using Ours = typename TestFixture::Ours;
    const std::string_view Input(reinterpret_cast<const char*>(SelfTestInput), SelfTestInputSize);
    const std::string Known(reinterpret_cast<const char*>(Ours::Class().KnownAnswer),
                            Ours::Class().DigestSize);
    EXPECT_EQ(ToHex(DigestOf<Ours>(Input)), ToHex(Known));
    EXPECT_EQ(ToHex(OracleDigestOf<typename TestFixture::Oracle>(Input)), ToHex(Known));
}

TYPED_TEST(HashFrame, EveryLengthAroundThePaddingBoundaries) {
    // 0 to 200 bytes cover an empty message, the length field in the same
    // block (up to 55 mod 64) and in an extra block (56 to 63 mod 64), over
    // one, two and three blocks. Both in one call and a byte at a time.
    std::mt19937_64 Random(20260101);
    const std::string Data = RandomBytes(Random, 200);
    for (size_t Length = 0; Length <= Data.size(); ++Length) {
        SCOPED_TRACE(Length);
        const std::string_view Input(Data.data(), Length);
        const std::string Expected = ToHex(OracleDigestOf<typename TestFixture::Oracle>(Input));
        EXPECT_EQ(ToHex(DigestOf<typename TestFixture::Ours>(Input)), Expected);

        typename TestFixture::Ours Hash;
        Hash.HashInit();
        for (char Byte : Input)
            Hash.HashUpdate(&Byte, 1);
        Hash.HashFinal();
        EXPECT_EQ(DigestText(Hash), Expected);
    }
}

TYPED_TEST(HashFrame, RandomInputsSplitAtRandomMatchTheOracle) {
    std::mt19937_64 Random(77);
    typename TestFixture::Ours Hash; // one object for all runs: HashInit must reset it
    for (int Run = 0; Run < 400; ++Run) {
        const size_t Length = Run < 200 ? Random() % 300 : Random() % 5000;
        const std::string Data = RandomBytes(Random, Length);
        SCOPED_TRACE(testing::Message() << "run " << Run << ", " << Length << " bytes");

        typename TestFixture::Oracle Oracle;
        Hash.HashInit();
        size_t At = 0;
        while (At < Length) {
            // Pieces from empty to a few blocks, short ones more often.
            const size_t Limit = (Random() % 4 == 0) ? 200 : 70;
            const size_t N = std::min<size_t>(Random() % (Limit + 1), Length - At);
            Hash.HashUpdate(Data.data() + At, static_cast<int64_t>(N));
            Oracle.Update(reinterpret_cast<const CryptoPP::byte*>(Data.data() + At), N);
            if (Random() % 8 == 0) Hash.HashUpdate(Data.data(), -5); // feeds nothing
            At += N;
        }
        Hash.HashFinal();
        std::string Expected(TestFixture::Oracle::DIGESTSIZE, '\0');
        Oracle.Final(reinterpret_cast<CryptoPP::byte*>(Expected.data()));
        ASSERT_EQ(DigestText(Hash), ToHex(Expected));
    }
}

TYPED_TEST(HashFrame, DigestDoesNotDependOnTheSplit) {
    std::mt19937_64 Random(5);
    const std::string Data = RandomBytes(Random, 300);
    const std::string Whole = ToHex(DigestOf<typename TestFixture::Ours>(Data));
    const std::vector<std::vector<size_t>> Splits = {{1, 7, 63, 2}, {64, 64},  {63, 1, 64},
                                                     {65, 0, 127},  {3, 3, 3}, {0, 299}};
    for (const std::vector<size_t>& Split : Splits) {
        typename TestFixture::Ours Hash;
        Hash.HashInit();
        size_t At = 0;
        for (size_t N : Split) {
            Hash.HashUpdate(Data.data() + At, static_cast<int64_t>(N));
            At += N;
        }
        Hash.HashUpdate(Data.data() + At, static_cast<int64_t>(Data.size() - At)); // the rest
        Hash.HashFinal();
        EXPECT_EQ(DigestText(Hash), Whole) << "split starting " << Split[0] << ", " << Split[1];
    }
}

TYPED_TEST(HashFrame, HashInitDiscardsAnUnfinishedDigest) {
    const std::string Input = "the same pass phrase";
    const std::string Expected = ToHex(DigestOf<typename TestFixture::Ours>(Input));
    typename TestFixture::Ours Hash;
    Hash.HashInit();
    const std::string Other(100, 'z'); // a full block and 36 bytes in the buffer
    Hash.HashUpdate(Other.data(), 100);
    for (int Run = 0; Run < 2; ++Run) {
        Hash.HashInit();
        Hash.HashUpdate(Input.data(), static_cast<int64_t>(Input.size()));
        Hash.HashFinal();
        EXPECT_EQ(DigestText(Hash), Expected) << "run " << Run;
    }
}

TYPED_TEST(HashFrame, SecondHashFinalGoesOnFromTheFinishedState) {
    for (size_t Length : {0u, 3u, 55u, 56u, 64u, 100u}) {
        SCOPED_TRACE(Length);
        const std::string Input(Length, 'q');
        typename TestFixture::Ours Hash;
        Hash.HashInit();
        Hash.HashUpdate(Input.data(), static_cast<int64_t>(Length));
        Hash.HashFinal();
        const std::string First = DigestText(Hash);
        EXPECT_EQ(First, ToHex(OracleDigestOf<typename TestFixture::Oracle>(Input)));
        Hash.HashFinal();
        const std::string Second = DigestText(Hash);
        EXPECT_NE(Second, First);

        // The continued state is a function of the input alone.
        typename TestFixture::Ours Other;
        Other.HashInit();
        Other.HashUpdate(Input.data(), static_cast<int64_t>(Length));
        Other.HashFinal();
        Other.HashFinal();
        EXPECT_EQ(DigestText(Other), Second);

        Hash.HashInit();
        Hash.HashUpdate(Input.data(), static_cast<int64_t>(Length));
        Hash.HashFinal();
        EXPECT_EQ(DigestText(Hash), First);
    }
}

TYPED_TEST(HashFrame, DigestBytesIsTheDigestAfterTheLastFinal) {
    // Callers keep a pointer taken once (the cipher base reads the key there).
    typename TestFixture::Ours Hash;
    uint8_t* Digest = Hash.DigestBytes();
    Hash.HashInit();
    Hash.HashUpdate("abc", 3);
    Hash.HashFinal();
    EXPECT_EQ(Hash.DigestBytes(), Digest);
    EXPECT_EQ(ToHex(Digest, Hash.DigestSize()),
              ToHex(OracleDigestOf<typename TestFixture::Oracle>("abc")));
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

TYPED_TEST(HashFrame, HashInitAndHashFinalNotifyTheChain) {
    auto* Listener = new DigestListener; // owned by the chain
    typename TestFixture::Ours Hash(Listener);
    Hash.HashInit();
    EXPECT_EQ(Listener->Begins, 1);
    EXPECT_EQ(Listener->Ends, 0);
    Hash.HashUpdate("abc", 3);
    Hash.HashFinal();
    EXPECT_EQ(Listener->Begins, 1);
    EXPECT_EQ(Listener->Ends, 1);
    EXPECT_EQ(DigestText(Hash), ToHex(OracleDigestOf<typename TestFixture::Oracle>("abc")));
}

TYPED_TEST(HashFrame, HashFinalHandsTheDigestToAChainedCoder) {
    auto* Masker = new DigestMasker; // owned by the chain
    typename TestFixture::Ours Hash(Masker);
    Hash.HashInit();
    EXPECT_TRUE(Masker->Actions.empty());
    Hash.HashUpdate("abc", 3);
    Hash.HashFinal();
    EXPECT_EQ(Masker->Actions, std::vector<TAction>{actOneWay});
    std::string Masked = OracleDigestOf<typename TestFixture::Oracle>("abc");
    for (char& Byte : Masked)
        Byte ^= 0x5A;
    EXPECT_EQ(DigestText(Hash), ToHex(Masked));
}

bool Contains(const uint8_t* Memory, size_t Size, std::string_view Pattern) {
    const std::string_view Bytes(reinterpret_cast<const char*>(Memory), Size);
    return Bytes.find(Pattern) != std::string_view::npos;
}

TYPED_TEST(HashFrame, DestructionWipesDigestAndBufferedInput) {
    using Ours = typename TestFixture::Ours;
    // The object lives in storage of our own, so its bytes can be read after
    // it is gone; the empty asm makes the compiler assume they were used.
    alignas(Ours) uint8_t Storage[sizeof(Ours)];
    const std::string Secret = "a pass phrase of 40 bytes, not a block!!";

    Ours* Hash = new (Storage) Ours;
    Hash->HashInit();
    Hash->HashUpdate(Secret.data(), static_cast<int64_t>(Secret.size()));
    ASSERT_TRUE(Contains(Storage, sizeof(Storage), Secret)); // the check can see it
    Hash->~Ours();
    asm volatile("" : : "r"(Storage) : "memory");
    EXPECT_FALSE(Contains(Storage, sizeof(Storage), Secret.substr(0, 8)));

    Hash = new (Storage) Ours;
    Hash->HashInit();
    Hash->HashUpdate(Secret.data(), static_cast<int64_t>(Secret.size()));
    Hash->HashFinal();
    const size_t Offset = static_cast<size_t>(Hash->DigestBytes() - Storage);
    const size_t Size = static_cast<size_t>(Hash->DigestSize());
    ASSERT_LE(Offset + Size, sizeof(Storage));
    const std::string Digest(reinterpret_cast<const char*>(Storage + Offset), Size);
    Hash->~Ours();
    asm volatile("" : : "r"(Storage) : "memory");
    EXPECT_EQ(ToHex(Storage + Offset, Size), std::string(2 * Size, '0'));
    EXPECT_FALSE(Contains(Storage, sizeof(Storage), Digest.substr(0, 8)));
}

// THash_MD4 that keeps a copy and the address of every block it compresses,
// and can set the byte count as if that many bytes had been fed.
class BlockRecorder : public THash_MD4 {
  public:
    std::vector<const uint8_t*> Addresses;
    std::vector<std::array<uint8_t, 64>> Blocks;

    void CompressBlock(const uint8_t* Block) override {
        Addresses.push_back(Block);
        Blocks.emplace_back();
        std::memcpy(Blocks.back().data(), Block, 64);
        THash_MD4::CompressBlock(Block);
    }
    void PretendFed(uint64_t Bytes) { Count = Bytes; }
    const uint8_t* BufferAddress() const { return Buffer; }
};

TEST(HashFrameBuffering, WholeBlocksAreCompressedWhereTheyLie) {
    std::vector<uint8_t> Data(400, 0x33);
    BlockRecorder Hash;
    Hash.HashInit();
    Hash.HashUpdate(Data.data(), 10); // 10 bytes wait in the buffer
    Hash.HashUpdate(Data.data() + 10, 300);
    // The first block is completed in the buffer, the next three are read in
    // place, and the last 54 bytes wait in the buffer.
    ASSERT_EQ(Hash.Addresses.size(), 4u);
    EXPECT_EQ(Hash.Addresses[0], Hash.BufferAddress());
    EXPECT_EQ(Hash.Addresses[1], Data.data() + 64);
    EXPECT_EQ(Hash.Addresses[2], Data.data() + 128);
    EXPECT_EQ(Hash.Addresses[3], Data.data() + 192);
    Hash.HashUpdate(Data.data() + 310, 9); // 63 bytes now: no block yet
    EXPECT_EQ(Hash.Addresses.size(), 4u);
    Hash.HashUpdate(Data.data() + 319, 1);
    ASSERT_EQ(Hash.Addresses.size(), 5u);
    EXPECT_EQ(Hash.Addresses[4], Hash.BufferAddress());
}

struct PaddingCase {
    uint64_t Fed;       // bytes counted before HashFinal
    size_t FinalBlocks; // blocks HashFinal compresses
    uint64_t LengthField;
};

TEST(HashFrameBuffering, PaddingAndSixtyFourBitLengthField) {
    // Bytes 0..63 of the last block hold zeros after the fed bytes, 0x80 right
    // after them, and the bit count little-endian at 56..63. The count is
    // 64 bits wide: from 4 GiB on it does not wrap at 2^32.
    constexpr PaddingCase Cases[] = {
        {0, 1, 0},
        {55, 1, 440},
        {56, 2, 448},
        {63, 2, 504},
        {64, 1, 512},
        {119, 1, 952},
        {120, 2, 960},
        {0xFFFFFFFFull, 2, 0x7FFFFFFF8ull},
        {0x100000000ull, 1, 0x800000000ull},
        {0x100000005ull, 1, 0x800000028ull},
        {0x10000003Cull, 2, 0x8000001E0ull},
        {0x2000000000000003ull, 1, 24}, // the bit count taken modulo 2^64
    };
    for (const PaddingCase& Case : Cases) {
        SCOPED_TRACE(testing::Message() << Case.Fed << " bytes");
        BlockRecorder Hash;
        Hash.HashInit();
        Hash.PretendFed(Case.Fed); // the buffered bytes count as zeros
        Hash.HashFinal();
        ASSERT_EQ(Hash.Blocks.size(), Case.FinalBlocks);

        std::vector<uint8_t> Expected(64 * Case.FinalBlocks, 0);
        Expected[Case.Fed % 64] = 0x80;
        for (int I = 0; I < 8; ++I)
            Expected[Expected.size() - 8 + I] = static_cast<uint8_t>(Case.LengthField >> (8 * I));
        std::vector<uint8_t> Actual;
        for (const auto& Block : Hash.Blocks)
            Actual.insert(Actual.end(), Block.begin(), Block.end());
        EXPECT_EQ(ToHex(Actual.data(), Actual.size()), ToHex(Expected.data(), Expected.size()));
    }
}

TEST(HashFrameBuffering, ByteCountCarriesPastFourGiB) {
    BlockRecorder Hash;
    Hash.HashInit();
    Hash.PretendFed(0xFFFFFFF0); // 48 bytes of the current block counted
    const std::string Data(40, 'x');
    Hash.HashUpdate(Data.data(), 40); // completes the block; 24 bytes wait
    Hash.HashFinal();
    ASSERT_EQ(Hash.Blocks.size(), 2u);
    EXPECT_EQ(ToHex(Hash.Blocks[1].data() + 56, 8), "c000000008000000"); // (2^32 + 24) * 8
}

TEST(HashFrameBuffering, FinalLeavesTheBufferZeroForAContinuedDigest) {
    // A digest continued after HashFinal counts the bytes of the current
    // block as zeros: the second HashFinal pads a block without "abc".
    BlockRecorder Hash;
    Hash.HashInit();
    Hash.HashUpdate("abc", 3);
    Hash.HashFinal();
    Hash.Blocks.clear();
    Hash.HashFinal();
    ASSERT_EQ(Hash.Blocks.size(), 1u);
    std::array<uint8_t, 64> Expected{};
    Expected[3] = 0x80;
    Expected[56] = 24;
    EXPECT_EQ(ToHex(Hash.Blocks[0].data(), 64), ToHex(Expected.data(), 64));
}

TYPED_TEST(HashFrame, FinishedObjectHoldsNoInputBytes) {
    // The cipher base keeps its key hash object after HashFinal; the tail of
    // the pass phrase must not stay in the block buffer.
    const std::string Secret = "Geheimnis: 27 bytes to see.";
    typename TestFixture::Ours Hash;
    const auto* Object = reinterpret_cast<const uint8_t*>(&Hash);
    Hash.HashInit();
    Hash.HashUpdate(Secret.data(), static_cast<int64_t>(Secret.size()));
    ASSERT_TRUE(Contains(Object, sizeof(Hash), Secret));
    Hash.HashFinal();
    EXPECT_FALSE(Contains(Object, sizeof(Hash), Secret.substr(0, 6)));
}

} // namespace
} // namespace quorvath::test
