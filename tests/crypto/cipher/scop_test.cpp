// TCipher_SCOP: the key schedule and keystream against a plain model written
// step by step from the algorithm, the key extension, the saved keystream
// state and its restart by ResetChain, and decoding in step with encoding.
#include "crypto/cipher/scop.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "support/test_support.h"

namespace quorvath {
namespace {

using test::RandomBytes;
using test::ToHex;

constexpr size_t Words = TCipher_SCOP::StateWords;

// The algorithm as written, byte by byte and word by word, with none of the
// class's arrangements.
class ScopModel {
  public:
    explicit ScopModel(const std::string& Key) {
        const size_t N = std::min<size_t>(Key.size(), 48);
        uint8_t B[48] = {};
        for (size_t I = 0; I < N; ++I)
            B[I] = static_cast<uint8_t>(Key[I]);
        for (size_t I = N; I < 48; ++I)
            B[I] = static_cast<uint8_t>(B[I - N] + B[I - N + 1]);
        uint8_t Next = 1;
        for (size_t I = 0; I < 32; ++I)
            if (B[I] == 0) B[I] = Next++;

        auto Step = [&B](uint32_t(&Out)[4]) {
            uint32_t W[4], L[4];
            for (int K = 0; K < 4; ++K)
                W[K] = B[32 + 4 * K] | B[33 + 4 * K] << 8 | B[34 + 4 * K] << 16 |
                       static_cast<uint32_t>(B[35 + 4 * K]) << 24;
            for (int K = 0; K < 4; ++K) {
                const uint64_t H = W[K] >> 16, Lo = W[K] & 0xFFFF;
                const uint64_t P = B[8 * K] * H * H * H * H + B[8 * K + 1] * H * H * H +
                                   B[8 * K + 2] * H * H + B[8 * K + 3] * H + 1;
                const uint64_t R = B[8 * K + 4] * Lo * Lo * Lo * Lo + B[8 * K + 9] * Lo * Lo * Lo +
                                   B[8 * K + 14] * Lo * Lo + B[8 * K + 19] * Lo + 1;
                const uint32_t P32 = static_cast<uint32_t>(P), R32 = static_cast<uint32_t>(R);
                Out[K] = (P32 << 16) | (R32 & 0xFFFF);
                L[K] = (P32 & 0xFFFF0000) | (R32 >> 16);
            }
            const uint32_t New[4] = {(L[0] >> 16) | (L[3] << 16), (L[0] << 16) | (L[1] >> 16),
                                     (L[1] << 16) | (L[2] >> 16), (L[2] << 16) | (L[3] >> 16)};
            for (int K = 0; K < 4; ++K)
                for (int Byte = 0; Byte < 4; ++Byte)
                    B[32 + 4 * K + Byte] = static_cast<uint8_t>(New[K] >> (8 * Byte));
        };

        uint32_t Out[4];
        for (int I = 0; I < 8; ++I)
            Step(Out);
        size_t At = 3;
        for (int Group = 0; Group < 12; ++Group) {
            for (int I = 0; I < 8; ++I) {
                Step(Out);
                for (uint32_t Word : Out)
                    W[At++] = Word;
            }
            Step(Out);
        }
        Step(Out);
        const uint32_t S = Out[3];
        W[3 + (S & 127)] |= 1;
        W[0] = S >> 24;
        W[1] = (S >> 16) & 255;
    }

    std::string Code(std::string Block, bool Decode) {
        uint32_t I = W[0] & 255, J = W[1] & 255, T = W[3];
        for (size_t At = 0; At < Block.size(); At += 4) {
            uint32_t X;
            std::memcpy(&X, Block.data() + At, 4);
            const uint32_t Y = V(J);
            J = (J + (T & 255)) & 255;
            const uint32_t A = W[4 + I];
            const uint32_t Z = V(J);
            I = (I + 1) & 255;
            T = A + Z;
            V(J) = T;
            J = (J + (Z & 255)) & 255;
            X = Decode ? X - (Y + Z) : X + Y + Z;
            std::memcpy(Block.data() + At, &X, 4);
        }
        return Block;
    }

    uint32_t W[Words] = {};

  private:
    uint32_t& V(uint32_t K) { return W[132 + K]; }
};

std::string StateOf(TCipher& Cipher, bool Saved) {
    return std::string(reinterpret_cast<const char*>(Cipher.Context()) +
                           (Saved ? TCipher_SCOP::StateBytes : 0),
                       TCipher_SCOP::StateBytes);
}

std::string Coded(TCipher& Cipher, std::string Block, bool Encipher) {
    uint8_t* Bytes = reinterpret_cast<uint8_t*>(Block.data());
    if (Encipher)
        Cipher.EncipherBlock(Bytes);
    else
        Cipher.DecipherBlock(Bytes);
    return Block;
}

void Key(TCipher& Cipher, const std::string& Key, const uint8_t* Vector = nullptr) {
    Cipher.Init(Key.data(), static_cast<int64_t>(Key.size()), Vector);
}

// Every length from 1 to beyond the maximum: the state after keying (the
// vector step included), the vector, and the keystream of the next blocks.
TEST(ScopModel, KeyScheduleAndKeystreamFollowTheAlgorithm) {
    std::mt19937_64 Random(41);
    for (size_t Length : {1u, 2u, 3u, 5u, 16u, 31u, 32u, 47u, 48u, 60u}) {
        const std::string K = RandomBytes(Random, Length);
        SCOPED_TRACE("key " + ToHex(K));
        ScopModel Model(K);
        const std::string Vector = Model.Code(std::string(128, '\xFF'), false);

        TCipher_SCOP Cipher;
        Key(Cipher, K);
        const std::string Expected(reinterpret_cast<const char*>(Model.W), sizeof Model.W);
        EXPECT_EQ(ToHex(StateOf(Cipher, false)), ToHex(Expected));
        EXPECT_EQ(ToHex(StateOf(Cipher, true)), ToHex(Expected));
        EXPECT_EQ(ToHex(Cipher.Vector(), 128), ToHex(Vector));

        for (int Block = 0; Block < 4; ++Block) {
            const std::string Plain = RandomBytes(Random, 128);
            ASSERT_EQ(ToHex(Coded(Cipher, Plain, true)), ToHex(Model.Code(Plain, false)))
                << "block " << Block;
        }
    }
}

// Step 2 extends a short key by sums of neighbours: one byte k becomes 48
// bytes k, two bytes a b continue as a Fibonacci sequence modulo 256. The
// longer keys are used as they stand.
TEST(ScopKeySchedule, ShortKeysAreExtendedBySums) {
    for (uint8_t K : {uint8_t{0x01}, uint8_t{0x5A}, uint8_t{0xFF}}) {
        TCipher_SCOP Short, Long;
        Key(Short, std::string(1, static_cast<char>(K)));
        Key(Long, std::string(48, static_cast<char>(K)));
        EXPECT_EQ(ToHex(StateOf(Short, false)), ToHex(StateOf(Long, false))) << int(K);
    }
    std::string Fibonacci = "\x03\x07";
    while (Fibonacci.size() < 48)
        Fibonacci += static_cast<char>(Fibonacci[Fibonacci.size() - 2] + Fibonacci.back());
    TCipher_SCOP Short, Long;
    Key(Short, Fibonacci.substr(0, 2));
    Key(Long, Fibonacci);
    EXPECT_EQ(ToHex(StateOf(Short, false)), ToHex(StateOf(Long, false)));

    Key(Short, Fibonacci.substr(0, 47));
    EXPECT_NE(ToHex(StateOf(Short, false)), ToHex(StateOf(Long, false)));
}

TEST(ScopKeystream, RestartsAfterResetChain) {
    std::mt19937_64 Random(42);
    TCipher_SCOP Cipher;
    Key(Cipher, RandomBytes(Random, 48));
    const std::string Plain = RandomBytes(Random, 128);
    const std::string First = Coded(Cipher, Plain, true);
    const std::string Second = Coded(Cipher, Plain, true);
    EXPECT_NE(First, Second);
    Cipher.ResetChain();
    EXPECT_EQ(Coded(Cipher, Plain, true), First);
    EXPECT_EQ(Coded(Cipher, Plain, true), Second);

    // A coding run starts with a reset: two runs over the same data agree,
    // and a run does not depend on blocks coded before it.
    std::string RunA = Plain + Plain, RunB = RunA;
    Cipher.ProcessBuffer(RunA.data(), 256, actEncode);
    Coded(Cipher, Plain, true);
    Cipher.ProcessBuffer(RunB.data(), 256, actEncode);
    EXPECT_EQ(RunA, RunB);
}

TEST(ScopKeystream, DecodingInStepWithEncodingRestores) {
    std::mt19937_64 Random(43);
    TCipher_SCOP Cipher;
    Key(Cipher, RandomBytes(Random, 20));
    std::string Blocks[5], Codes[5];
    for (int I = 0; I < 5; ++I) {
        Blocks[I] = RandomBytes(Random, 128);
        Codes[I] = Coded(Cipher, Blocks[I], true);
    }
    Cipher.ResetChain();
    for (int I = 0; I < 5; ++I)
        EXPECT_EQ(Coded(Cipher, Codes[I], false), Blocks[I]) << I;

    // Out of step, decoding gives other bytes.
    Cipher.ResetChain();
    Coded(Cipher, Blocks[0], true);
    EXPECT_NE(Coded(Cipher, Codes[0], false), Blocks[0]);
}

// The vector step of Init advances the keystream by one block only when no
// vector is given; the saved state is taken after it either way.
TEST(ScopKeystream, AGivenVectorLeavesTheKeystreamUntouched) {
    std::mt19937_64 Random(44);
    const std::string K = RandomBytes(Random, 16);
    const std::string Vector = RandomBytes(Random, 128);
    TCipher_SCOP Given, Derived;
    Key(Given, K, reinterpret_cast<const uint8_t*>(Vector.data()));
    Key(Derived, K);
    EXPECT_EQ(ToHex(Given.Vector(), 128), ToHex(Vector));
    EXPECT_EQ(ToHex(Coded(Given, std::string(128, '\xFF'), true)), ToHex(Derived.Vector(), 128));
    EXPECT_EQ(ToHex(StateOf(Given, false)), ToHex(StateOf(Derived, false)));
    Given.ResetChain();
    EXPECT_NE(ToHex(StateOf(Given, false)), ToHex(StateOf(Derived, false)));
}

} // namespace
} // namespace quorvath
