// The 64-byte block frame shared by the MD4 family, seen through THash_MD4:
// which blocks are compressed where, the padding with its 64-bit length
// field, and the buffer HashFinal leaves for a continued digest. What every
// class on the frame keeps besides is checked by the generic driver.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "crypto/hash/md4.h"
#include "support/test_support.h"

namespace quorvath::test {
namespace {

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

} // namespace
} // namespace quorvath::test
