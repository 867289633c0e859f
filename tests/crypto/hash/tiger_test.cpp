// Tiger: the published vectors, and what its own padding byte changes.
#include <cryptopp/tiger.h>

#include <vector>

#include "crypto/hash/tiger.h"
#include "hash_test_util.h"

namespace quorvath::test {
namespace {

// The test vectors of the Tiger page of Ross Anderson and Eli Biham ("Tiger:
// A Fast New Hash Function", test results of the reference implementation),
// and the further Tiger vectors of the NESSIE project's test set (a, message
// digest, the alphabet and a million 'a'). Digest bytes in order: a, b and c
// each little-endian.
constexpr HashVector TigerVectors[] = {
    {"", 1, "3293ac630c13f0245f92bbb1766e16167a4e58492dde73f3"},
    {"abc", 1, "2aab1484e8c158f2bfb8c5ff41b57a525129131c957b5f93"},
    {"Tiger", 1, "dd00230799f5009fec6debc838bb6a27df2b9d6f110c7937"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+-", 1,
     "f71c8583902afb879edfe610f82c0d4786a3a534504486b5"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZ=abcdefghijklmnopqrstuvwxyz+0123456789", 1,
     "48ceeb6308b87d46e95d656112cdf18d97915f9765658957"},
    {"Tiger - A Fast New Hash Function, by Ross Anderson and Eli Biham", 1,
     "8a866829040a410c729ad23f5ada711603b3cdd357e4c15e"},
    {"Tiger - A Fast New Hash Function, by Ross Anderson and Eli Biham, proceedings of Fast "
     "Software Encryption 3, Cambridge.",
     1, "ce55a6afd591f5ebac547ff84f89227f9331dab0b611c889"},
    {"Tiger - A Fast New Hash Function, by Ross Anderson and Eli Biham, proceedings of Fast "
     "Software Encryption 3, Cambridge, 1996.",
     1, "631abdd103eb9a3d245b6dfd4d77b257fc7439501d1568dd"},
    {"a", 1, "77befbef2e7ef8ab2ec8f93bf587a7fc613e247f5f247809"},
    {"message digest", 1, "d981f8cb78201a950dcf3048751e441c517fca1aa55a29f6"},
    {"abcdefghijklmnopqrstuvwxyz", 1, "1714a472eee57d30040412bfcc55032a0b11602ff37beee9"},
    {"a", 1000000, "6db0e2729cbead93d715c6a7d36302e9b3cee0d2bc314b41"},
};

TEST(Tiger, PublishedVectors) {
    CheckPublishedVectors<THash_Tiger, CryptoPP::Tiger>(TigerVectors);
}

// Tiger that records the blocks it compresses.
class TigerRecorder : public THash_Tiger {
  public:
    std::vector<std::string> Blocks;
    void CompressBlock(const uint8_t* Block) override {
        Blocks.emplace_back(reinterpret_cast<const char*>(Block), 64);
        THash_Tiger::CompressBlock(Block);
    }
};

TEST(Tiger, PaddingStartsWithOneAndEndsWithTheLittleEndianBitCount) {
    // Tiger pads with 0x01 where the MD4 family pads with 0x80; the bit count
    // takes the last eight bytes, low byte first.
    for (size_t Length : {0u, 5u, 55u, 56u, 63u}) {
        SCOPED_TRACE(Length);
        TigerRecorder Hash;
        Hash.HashInit();
        Hash.HashUpdate(std::string(Length, 'x').data(), static_cast<int64_t>(Length));
        Hash.HashFinal();
        ASSERT_EQ(Hash.Blocks.size(), Length < 56 ? 1u : 2u);
        std::string Expected(Length, 'x');
        Expected.push_back('\x01');
        Expected.resize(64 * Hash.Blocks.size() - 8, '\0');
        const uint64_t Bits = Length * 8;
        for (int I = 0; I < 8; ++I)
            Expected.push_back(static_cast<char>(static_cast<uint8_t>(Bits >> (8 * I))));
        std::string Actual;
        for (const std::string& Block : Hash.Blocks)
            Actual += Block;
        EXPECT_EQ(ToHex(Actual), ToHex(Expected));
    }
}

} // namespace
} // namespace quorvath::test
