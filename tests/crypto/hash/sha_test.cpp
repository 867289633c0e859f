// SHA (FIPS 180, 1993) and SHA-1 (FIPS 180-1): published vectors under both
// block routines (the SHA instructions and the portable code), the routines
// against each other, and the digest continued after HashFinal.
#include <fstream>
#include <random>
#include <vector>

#include <cryptopp/sha.h>

#include "crypto/hash/sha.h"
#include "hash_oracles.h"
#include "hash_test_util.h"

namespace quorvath::test {
namespace {

using TBlockRoutine = THash_SHA::TBlockRoutine;

// The examples of the standards, appendices A to C of each: one block, two
// blocks, and a million 'a'. FIPS PUB 180 (1993) for SHA, FIPS PUB 180-1 for
// SHA-1.
constexpr HashVector SHAVectors[] = {
    {"abc", 1, "0164b8a914cd2a5e74c4f7ff082c4d97f1edf880"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1,
     "d2516ee1acfa5baf33dfc1c471e438449ef134c8"},
    {"a", 1000000, "3232affa48628a26653b5aaa44541fd90d690603"},
};
constexpr HashVector SHA1Vectors[] = {
    {"abc", 1, "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1,
     "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    {"a", 1000000, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
};

// NIST CAVP, "SHA Test Vectors for Hashing Byte-Oriented Messages"
// (SHA1ShortMsg), as shipped by Crypto++ in TestVectors/sha1_160_fips_180.txt:
// the messages of 0, 1, 3, 55, 56, 57, 63 and 64 bytes, around the padding
// boundaries. Message in hexadecimal, then the digest.
constexpr std::pair<std::string_view, std::string_view> SHA1ByteVectors[] = {
    {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    {"36", "c1dfd96eea8cc2b62785275bca38ac261256e278"},
    {"df4bd2", "bf36ed5d74727dfd5d7854ec6b1d49468d8ee8aa"},
    {"ec6b4a88713df27c0f2d02e738b69db43abda3921317259c864c1c386e9a5a3f533dc05f3beeb2bec2aac8e0"
     "6db4c6cb3cddcf697e03d5",
     "a7272e2308622ff7a339460adc61efd0ea8dabdc"},
    {"0321736beba578e90abc1a90aa56157d871618f6de0d764cc8c91e06c68ecd3b9de3824064503384db67beb7"
     "fe012232dacaef93a000fba7",
     "aef843b86916c16f66c84d83a6005d23fd005c9e"},
    {"d0a249a97b5f1486721a50d4c4ab3f5d674a0e29925d5bf2678ef6d8d521e456bd84aa755328c83fc8908377"
     "26a8e7877b570dba39579aabdd",
     "be2cd6f380969be59cde2dff5e848a44e7880bd6"},
    {"f2c76ef617fa2bfc8a4d6bcbb15fe88436fdc2165d3074629579079d4d5b86f5081ab177b4c3f530376c9c92"
     "4cbd421a8daf8830d0940c4fb7589865830699",
     "9f3ea255f6af95c5454e55d7354cabb45352ea0b"},
    {"45927e32ddf801caf35e18e7b5078b7f5435278212ec6bb99df884f49b327c6486feae46ba187dc1cc914512"
     "1e1492e6b06e9007394dc33b7748f86ac3207cfe",
     "a70cfbfe7563dd0e665c7c6715a96a8d756950c0"},
};

// Makes a block routine the active one for the life of the object and
// restores the routine in use before.
class BlockRoutineScope {
    const TBlockRoutine Saved; // first: read before the new one is selected

  public:
    explicit BlockRoutineScope(TBlockRoutine Routine)
        : Saved(THash_SHA::BlockRoutine()), Selected(THash_SHA::SelectBlockRoutine(Routine)) {}
    ~BlockRoutineScope() { THash_SHA::SelectBlockRoutine(Saved); }
    const bool Selected;
};

std::string RoutineName(const testing::TestParamInfo<TBlockRoutine>& Info) {
    return Info.param == TBlockRoutine::Portable ? "Portable" : "ShaInstructions";
}

// Every test of this fixture runs once per block routine.
class SHABlockRoutine : public testing::TestWithParam<TBlockRoutine> {
  protected:
    void SetUp() override {
        if (!Scope.Selected) GTEST_SKIP() << "the processor has no SHA instructions";
        ASSERT_EQ(THash_SHA::BlockRoutine(), GetParam());
    }
    BlockRoutineScope Scope{GetParam()};
};
INSTANTIATE_TEST_SUITE_P(, SHABlockRoutine,
                         testing::Values(TBlockRoutine::Portable, TBlockRoutine::ShaInstructions),
                         RoutineName);

TEST_P(SHABlockRoutine, PublishedVectors) {
    CheckPublishedVectors<THash_SHA, TextbookSHA<false>>(SHAVectors);
    CheckPublishedVectors<THash_SHA1, CryptoPP::SHA1>(SHA1Vectors);
    for (const auto& [Message, Digest] : SHA1ByteVectors) {
        SCOPED_TRACE(Message.substr(0, 16));
        EXPECT_EQ(HexDigestOf<THash_SHA1>(FromHex(Message)), Digest);
    }
}

TEST_P(SHABlockRoutine, TextbookSHAIsSHA1WithTheRotation) {
    // The oracle of the 1993 algorithm differs from SHA-1 only in the
    // rotation: with it, it must agree with Crypto++.
    std::mt19937_64 Random(180);
    for (size_t Length : {0u, 3u, 55u, 56u, 64u, 119u, 120u, 1000u}) {
        const std::string Data = RandomBytes(Random, Length);
        EXPECT_EQ(HexDigestOfOracle<TextbookSHA<true>>(Data),
                  HexDigestOfOracle<CryptoPP::SHA1>(Data))
            << Length;
    }
}

TEST_P(SHABlockRoutine, TheRotationSwitchTellsTheTwoApart) {
    // Even the empty input differs: its padding block is expanded too.
    EXPECT_EQ(HexDigestOf<THash_SHA>(""), "f96cea198ad1dd5617ac084a3d92c6107708c0ef");
    EXPECT_EQ(HexDigestOf<THash_SHA1>(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(HexDigestOf<THash_SHA>(""), HexDigestOfOracle<TextbookSHA<false>>(""));
}

TEST_P(SHABlockRoutine, CAVPByteOrientedMessagesFromTheInstalledFile) {
    // Every vector of the file, up to 6400 bytes, when Crypto++'s test data
    // is installed (the test script installs it).
    const char* Path = "/usr/share/crypto++/TestVectors/sha1_160_fips_180.txt";
    std::ifstream File(Path);
    if (!File) GTEST_SKIP() << Path << " is not installed";
    std::string Line, Message;
    int Checked = 0;
    while (std::getline(File, Line)) {
        if (!Line.empty() && Line.back() == '\r') Line.pop_back();
        if (Line.rfind("Message: ", 0) == 0) {
            Message = Line.substr(9);
            if (Message == "\"\"") Message.clear();
        } else if (Line.rfind("Digest: ", 0) == 0) {
            SCOPED_TRACE(testing::Message() << Message.size() / 2 << " bytes");
            EXPECT_EQ(HexDigestOf<THash_SHA1>(FromHex(Message)), Line.substr(8));
            ++Checked;
        }
    }
    EXPECT_GT(Checked, 100); // the file was read, not skipped over
}

TEST(SHABlockRoutines, AgreeOnRandomInputsSplitAtRandom) {
    // The same pieces through both routines and the textbook code, for both
    // switch positions; pieces of several blocks go through the routines'
    // multi-block path, pieces below a block through the frame's buffer.
    BlockRoutineScope Probe(TBlockRoutine::ShaInstructions);
    if (!Probe.Selected) GTEST_SKIP() << "the processor has no SHA instructions";
    std::mt19937_64 Random(1993);
    for (int Run = 0; Run < 300; ++Run) {
        const size_t Length = Run < 150 ? Run : Random() % 3000;
        const std::string Data = RandomBytes(Random, Length);
        std::vector<size_t> Pieces;
        for (size_t At = 0; At < Length;) {
            const size_t N = std::min<size_t>(Random() % (Random() % 2 ? 70 : 400), Length - At);
            Pieces.push_back(N);
            At += N;
        }
        SCOPED_TRACE(testing::Message() << "run " << Run << ", " << Length << " bytes");
        for (bool Rotate : {false, true}) {
            std::string Digests[2];
            for (TBlockRoutine Routine :
                 {TBlockRoutine::Portable, TBlockRoutine::ShaInstructions}) {
                BlockRoutineScope Scope(Routine);
                std::unique_ptr<THash> Hash =
                    (Rotate ? THash_SHA1::Class() : THash_SHA::Class()).Create(nullptr);
                Digests[static_cast<int>(Routine)] = HexDigestOf(*Hash, Data, Pieces);
            }
            const std::string Expected = Rotate ? HexDigestOfOracle<TextbookSHA<true>>(Data)
                                                : HexDigestOfOracle<TextbookSHA<false>>(Data);
            EXPECT_EQ(Digests[0], Expected) << "portable, rotation " << Rotate;
            EXPECT_EQ(Digests[1], Expected) << "SHA instructions, rotation " << Rotate;
        }
    }
}

// The digest after a second HashFinal: the frame pads the zeroed buffer and
// compresses it from the chaining words as HashFinal left them, which are
// the digest words with their bytes turned around.
template <bool Rotate> std::string ContinuedDigest(const std::string& Message) {
    using Textbook = TextbookSHA<Rotate>;
    typename Textbook::Words H =
        Textbook::Run(Textbook::StartWords, Textbook::Padded(Message, Message.size()));
    for (uint32_t& Word : H)
        Word = __builtin_bswap32(Word);
    const std::string Zeros(Message.size() % 64, '\0');
    H = Textbook::Run(H, Textbook::Padded(Zeros, Message.size()));
    std::string Digest;
    for (uint32_t Word : H)
        for (int Byte = 3; Byte >= 0; --Byte)
            Digest.push_back(static_cast<char>(static_cast<uint8_t>(Word >> (8 * Byte))));
    return ToHex(Digest);
}

TEST_P(SHABlockRoutine, DigestContinuedAfterHashFinalStartsFromTheTurnedWords) {
    for (size_t Length : {0u, 3u, 60u, 64u, 130u}) {
        SCOPED_TRACE(Length);
        const std::string Message(Length, 'm');
        THash_SHA Sha;
        THash_SHA1 Sha1;
        for (THash* Hash : {static_cast<THash*>(&Sha), static_cast<THash*>(&Sha1)}) {
            Hash->HashInit();
            Hash->HashUpdate(Message.data(), static_cast<int64_t>(Length));
            Hash->HashFinal();
            Hash->HashFinal();
        }
        EXPECT_EQ(HexDigest(Sha), ContinuedDigest<false>(Message));
        EXPECT_EQ(HexDigest(Sha1), ContinuedDigest<true>(Message));
    }
}

} // namespace
} // namespace quorvath::test
