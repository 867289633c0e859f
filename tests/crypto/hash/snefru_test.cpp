// THash_Snefru: the digest of abc this library's Snefru construction gives,
// and a byte-at-a-time model of the construction for every other length,
// split and continuation.
#include <random>
#include <vector>

#include "crypto/hash/snefru.h"
#include "hash_test_util.h"

namespace quorvath::test {
namespace {

// The construction written out plainly: bytes one at a time into a 32-byte
// block, little-endian message words, eight passes of four rounds, the
// output XOR, zero fill and a little-endian bit count in the last 8 bytes.
class SnefruModel {
  public:
    SnefruModel() { Init(); }
    void Init() {
        std::fill(std::begin(Block), std::end(Block), 0u);
        std::fill(std::begin(Buffer), std::end(Buffer), uint8_t{0});
        Count = 0;
    }
    void Update(std::string_view Data) {
        for (char Byte : Data) {
            Buffer[Count % 32] = static_cast<uint8_t>(Byte);
            ++Count;
            if (Count % 32 == 0) Compress();
        }
    }
    void Final() {
        const uint32_t Pos = Count % 32;
        for (uint32_t I = Pos; I < 32; ++I)
            Buffer[I] = 0;
        if (Pos >= 24) {
            Compress();
            std::fill(std::begin(Buffer), std::end(Buffer), uint8_t{0});
        }
        const uint64_t Bits = uint64_t{Count} * 8;
        for (int I = 0; I < 8; ++I)
            Buffer[24 + I] = static_cast<uint8_t>(Bits >> (8 * I));
        Compress();
        std::fill(std::begin(Buffer), std::end(Buffer), uint8_t{0});
    }
    std::string Digest() const {
        std::string Bytes;
        for (int I = 0; I < 8; ++I)
            for (int B = 0; B < 4; ++B)
                Bytes.push_back(static_cast<char>(Block[I] >> (8 * B)));
        return ToHex(Bytes);
    }
    int Compressions = 0;

  private:
    void Compress() {
        ++Compressions;
        for (int I = 0; I < 8; ++I)
            Block[8 + I] = uint32_t{Buffer[4 * I]} | uint32_t{Buffer[4 * I + 1]} << 8 |
                           uint32_t{Buffer[4 * I + 2]} << 16 | uint32_t{Buffer[4 * I + 3]} << 24;
        const int Rotation[4] = {16, 8, 16, 24};
        for (int K = 0; K < 8; ++K)
            for (int R = 0; R < 4; ++R) {
                for (int I = 0; I < 16; ++I) {
                    const uint32_t X = SnefruSBoxes[2 * K + (I / 2) % 2][Block[I] % 256];
                    Block[(I + 1) % 16] ^= X;
                    Block[(I + 15) % 16] ^= X;
                }
                for (uint32_t& Word : Block)
                    Word = (Word >> Rotation[R]) | (Word << (32 - Rotation[R]));
            }
        for (int I = 0; I < 8; ++I)
            Block[I] ^= Block[15 - I];
    }

    uint32_t Block[16];
    uint8_t Buffer[32];
    uint32_t Count;
};

std::string ModelDigest(std::string_view Data, int* Compressions = nullptr) {
    SnefruModel Model;
    Model.Update(Data);
    Model.Final();
    if (Compressions) *Compressions = Model.Compressions;
    return Model.Digest();
}

TEST(Snefru, DigestOfAbc) {
    constexpr std::string_view Abc =
        "ff2a50147dd8748df3d1d3272ae2348fe6c99efeda7f89ae8c84add392911ab2";
    EXPECT_EQ(HexDigestOf<THash_Snefru>("abc"), Abc);
    EXPECT_EQ(ModelDigest("abc"), Abc);
}

TEST(Snefru, SBoxesAreThePublishedOnes) {
    // The first words of the first box and, through the digest of abc and of
    // SelfTestInput, every box the eight passes use.
    EXPECT_EQ(SnefruSBoxes[0][0], 0x64F9001Bu);
    EXPECT_EQ(SnefruSBoxes[0][1], 0xFEDDCDF6u);
    EXPECT_EQ(HexDigestOf<THash_Snefru>(SelfTestText()),
              ToHex(THash_Snefru::Class().KnownAnswer, 32));
}

TEST(Snefru, EveryLengthMatchesTheModel) {
    // 23 bytes: the bit count shares the last block with the data; 24 to 31:
    // an extra block of zeros and the count; 32: the data block is compressed
    // by HashUpdate and HashFinal adds one block of zeros and the count.
    struct Case {
        size_t Length;
        int Compressions;
    };
    for (const Case& C : {Case{0, 1}, Case{1, 1}, Case{23, 1}, Case{24, 2}, Case{31, 2},
                          Case{32, 2}, Case{33, 2}, Case{55, 2}, Case{56, 3}, Case{64, 3}}) {
        int Compressions = 0;
        EXPECT_EQ(HexDigestOf<THash_Snefru>(PatternBytes(C.Length)),
                  ModelDigest(PatternBytes(C.Length), &Compressions))
            << C.Length << " bytes";
        EXPECT_EQ(Compressions, C.Compressions) << C.Length << " bytes";
    }
    std::mt19937_64 Random(31);
    const std::string Data = RandomBytes(Random, 300);
    for (size_t Length = 0; Length <= Data.size(); ++Length) {
        const std::string_view Input(Data.data(), Length);
        ASSERT_EQ(HexDigestOf<THash_Snefru>(Input), ModelDigest(Input)) << Length << " bytes";
    }
}

TEST(Snefru, SecondHashFinalGoesOnFromTheFinishedState) {
    for (size_t Length : {0u, 3u, 23u, 24u, 32u, 100u}) {
        SCOPED_TRACE(Length);
        const std::string Input = PatternBytes(Length);
        THash_Snefru Hash;
        const std::string First = HexDigestOf(Hash, Input);
        Hash.HashFinal();
        EXPECT_NE(HexDigest(Hash), First);

        SnefruModel Model;
        Model.Update(Input);
        Model.Final();
        Model.Final();
        EXPECT_EQ(HexDigest(Hash), Model.Digest());
        // Going on with more bytes after HashFinal: the bytes of the
        // finished block count as zeros.
        Hash.HashUpdate("more", 4);
        Hash.HashFinal();
        Model.Update("more");
        Model.Final();
        EXPECT_EQ(HexDigest(Hash), Model.Digest());
        EXPECT_EQ(HexDigestOf(Hash, Input), First);
    }
}

} // namespace
} // namespace quorvath::test
