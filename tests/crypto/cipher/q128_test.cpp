// TCipher_Q128: the fixed table and its generating rule, the key schedule
// and rounds against a plain model written from the algorithm, zero padding
// of short keys, and the multi-block paths.
#include "crypto/cipher/q128.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>

#include "support/test_support.h"

namespace quorvath {
namespace {

using test::RandomBytes;
using test::ToHex;

class ExposedQ128 : public TCipher_Q128 {
  public:
    using TCipher_Q128::DecipherBlocks;
    using TCipher_Q128::EncipherBlocks;
};

// The table must never change: files coded with Q128 depend on every word.
// Pinned words, and no repeated word.
TEST(Q128Table, IsTheDocumentedFixedTable) {
    EXPECT_EQ(Q128Table[0], 0xE220A839u);
    EXPECT_EQ(Q128Table[1], 0x6E789E6Au);
    EXPECT_EQ(Q128Table[2], 0x06C45D18u);
    EXPECT_EQ(Q128Table[1023], 0x2CDF2105u);
    EXPECT_EQ(std::set<uint32_t>(Q128Table.begin(), Q128Table.end()).size(), Q128TableWords);
}

uint32_t Rol(uint32_t X, int N) {
    return (X << N) | (X >> (32 - N));
}
uint32_t Ror(uint32_t X, int N) {
    return (X >> N) | (X << (32 - N));
}
uint32_t Q(uint32_t X) {
    return Q128Table[X % 1024];
}

// The algorithm as written.
struct Q128Model {
    uint32_t K[64];

    explicit Q128Model(std::string Key) {
        Key.resize(16, '\0');
        uint32_t X[4];
        std::memcpy(X, Key.data(), 16);
        for (int Pass = 1; Pass <= 19; ++Pass) {
            X[1] ^= Q(X[0]), X[0] = Ror(X[0], 10);
            X[2] ^= Q(X[1]), X[1] = Ror(X[1], 10);
            X[3] ^= Q(X[2]), X[2] = Ror(X[2], 10);
            X[0] ^= Q(X[3]), X[3] = Ror(X[3], 10);
            if (Pass >= 4) std::memcpy(K + 4 * (Pass - 4), X, 16);
        }
    }

    std::string Code(std::string Block, bool Decode) const {
        uint32_t A, B, C, D;
        std::memcpy(&A, Block.data(), 4);
        std::memcpy(&B, Block.data() + 4, 4);
        std::memcpy(&C, Block.data() + 8, 4);
        std::memcpy(&D, Block.data() + 12, 4);
        for (int I = 0; I < 16; ++I) {
            const int R = Decode ? 15 - I : I;
            const uint32_t* Sub = K + 4 * R;
            if (!Decode) {
                B ^= Q(A) + Sub[0], A = Rol(A, 10);
                C ^= Q(B) + Sub[1], B = Rol(B, 10);
                D ^= Q(C) + Sub[2], C = Rol(C, 10);
                A ^= Q(D) + Sub[3], D = Rol(D, 10);
            } else {
                D = Ror(D, 10), A ^= Q(D) + Sub[3];
                C = Ror(C, 10), D ^= Q(C) + Sub[2];
                B = Ror(B, 10), C ^= Q(B) + Sub[1];
                A = Ror(A, 10), B ^= Q(A) + Sub[0];
            }
        }
        std::memcpy(Block.data(), &A, 4);
        std::memcpy(Block.data() + 4, &B, 4);
        std::memcpy(Block.data() + 8, &C, 4);
        std::memcpy(Block.data() + 12, &D, 4);
        return Block;
    }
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

TEST(Q128Model, ScheduleAndRoundsFollowTheAlgorithm) {
    std::mt19937_64 Random(51);
    for (size_t Length = 1; Length <= 16; ++Length) {
        const std::string K = RandomBytes(Random, Length);
        SCOPED_TRACE("key " + ToHex(K));
        const Q128Model Model(K);
        TCipher_Q128 Cipher;
        Key(Cipher, K);
        EXPECT_EQ(0, std::memcmp(Cipher.Context(), Model.K, sizeof Model.K));
        for (int Trial = 0; Trial < 4; ++Trial) {
            const std::string Plain = RandomBytes(Random, 16);
            const std::string Expected = Model.Code(Plain, false);
            EXPECT_EQ(ToHex(Coded(Cipher, Plain, true)), ToHex(Expected));
            EXPECT_EQ(ToHex(Coded(Cipher, Expected, false)), ToHex(Plain));
            EXPECT_EQ(ToHex(Model.Code(Expected, true)), ToHex(Plain));
        }
    }
}

TEST(Q128KeySchedule, ShortKeysAreZeroPadded) {
    const std::string Three = "\x9A\x01\xF3";
    TCipher_Q128 Short, Padded;
    Key(Short, Three);
    Key(Padded, Three + std::string(13, '\0'));
    EXPECT_EQ(0, std::memcmp(Short.Context(), Padded.Context(), 256));
    Key(Padded, Three + std::string(13, '\1'));
    EXPECT_NE(0, std::memcmp(Short.Context(), Padded.Context(), 256));
}

TEST(Q128Blocks, ManyBlocksEqualSingleCalls) {
    std::mt19937_64 Random(52);
    ExposedQ128 Cipher;
    Key(Cipher, RandomBytes(Random, 16));
    for (size_t Count = 0; Count <= 5; ++Count) {
        const std::string Plain = RandomBytes(Random, 16 * Count);
        std::string Single = Plain, Many = Plain;
        for (size_t I = 0; I < Count; ++I)
            Cipher.EncipherBlock(reinterpret_cast<uint8_t*>(Single.data()) + 16 * I);
        Cipher.EncipherBlocks(reinterpret_cast<uint8_t*>(Many.data()), Count);
        EXPECT_EQ(ToHex(Many), ToHex(Single)) << Count << " blocks";
        Cipher.DecipherBlocks(reinterpret_cast<uint8_t*>(Many.data()), Count);
        EXPECT_EQ(ToHex(Many), ToHex(Plain)) << Count << " blocks";
    }
}

} // namespace
} // namespace quorvath
