// TCipher_SCOP: the key schedule and keystream against a plain model written
// step by step from the algorithm, the key extension, the saved keystream
// state and its restart by ResetChain, and decoding in step with encoding.
#include "crypto/cipher/scop.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "block_cipher_util.h"
#include "cipher_oracles.h"

namespace quorvath::test {
namespace {

std::string StateOf(TCipher& Cipher, bool Saved) {
    return std::string(reinterpret_cast<const char*>(Cipher.Context()) +
                           (Saved ? TCipher_SCOP::StateBytes : 0),
                       TCipher_SCOP::StateBytes);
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
        InitWith(Cipher, K);
        const std::string Expected(reinterpret_cast<const char*>(Model.W), sizeof Model.W);
        EXPECT_EQ(ToHex(StateOf(Cipher, false)), ToHex(Expected));
        EXPECT_EQ(ToHex(StateOf(Cipher, true)), ToHex(Expected));
        EXPECT_EQ(ToHex(Cipher.Vector(), 128), ToHex(Vector));

        for (int Block = 0; Block < 4; ++Block) {
            const std::string Plain = RandomBytes(Random, 128);
            ASSERT_EQ(ToHex(CodeBlock(Cipher, Plain, true)), ToHex(Model.Code(Plain, false)))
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
        InitWith(Short, std::string(1, static_cast<char>(K)));
        InitWith(Long, std::string(48, static_cast<char>(K)));
        EXPECT_EQ(ToHex(StateOf(Short, false)), ToHex(StateOf(Long, false))) << int(K);
    }
    std::string Fibonacci = "\x03\x07";
    while (Fibonacci.size() < 48)
        Fibonacci += static_cast<char>(Fibonacci[Fibonacci.size() - 2] + Fibonacci.back());
    TCipher_SCOP Short, Long;
    InitWith(Short, Fibonacci.substr(0, 2));
    InitWith(Long, Fibonacci);
    EXPECT_EQ(ToHex(StateOf(Short, false)), ToHex(StateOf(Long, false)));

    InitWith(Short, Fibonacci.substr(0, 47));
    EXPECT_NE(ToHex(StateOf(Short, false)), ToHex(StateOf(Long, false)));
}

TEST(ScopKeystream, RestartsAfterResetChain) {
    std::mt19937_64 Random(42);
    TCipher_SCOP Cipher;
    InitWith(Cipher, RandomBytes(Random, 48));
    const std::string Plain = RandomBytes(Random, 128);
    const std::string First = CodeBlock(Cipher, Plain, true);
    const std::string Second = CodeBlock(Cipher, Plain, true);
    EXPECT_NE(First, Second);
    Cipher.ResetChain();
    EXPECT_EQ(CodeBlock(Cipher, Plain, true), First);
    EXPECT_EQ(CodeBlock(Cipher, Plain, true), Second);

    // A coding run starts with a reset: two runs over the same data agree,
    // and a run does not depend on blocks coded before it.
    std::string RunA = Plain + Plain, RunB = RunA;
    Cipher.ProcessBuffer(RunA.data(), 256, actEncode);
    CodeBlock(Cipher, Plain, true);
    Cipher.ProcessBuffer(RunB.data(), 256, actEncode);
    EXPECT_EQ(RunA, RunB);
}

TEST(ScopKeystream, DecodingInStepWithEncodingRestores) {
    std::mt19937_64 Random(43);
    TCipher_SCOP Cipher;
    InitWith(Cipher, RandomBytes(Random, 20));
    std::string Blocks[5], Codes[5];
    for (int I = 0; I < 5; ++I) {
        Blocks[I] = RandomBytes(Random, 128);
        Codes[I] = CodeBlock(Cipher, Blocks[I], true);
    }
    Cipher.ResetChain();
    for (int I = 0; I < 5; ++I)
        EXPECT_EQ(CodeBlock(Cipher, Codes[I], false), Blocks[I]) << I;

    // Out of step, decoding gives other bytes.
    Cipher.ResetChain();
    CodeBlock(Cipher, Blocks[0], true);
    EXPECT_NE(CodeBlock(Cipher, Codes[0], false), Blocks[0]);
}

// The vector step of Init advances the keystream by one block only when no
// vector is given; the saved state is taken after it either way.
TEST(ScopKeystream, AGivenVectorLeavesTheKeystreamUntouched) {
    std::mt19937_64 Random(44);
    const std::string K = RandomBytes(Random, 16);
    const std::string Vector = RandomBytes(Random, 128);
    TCipher_SCOP Given, Derived;
    Given.Init(K.data(), static_cast<int64_t>(K.size()),
               reinterpret_cast<const uint8_t*>(Vector.data()));
    InitWith(Derived, K);
    EXPECT_EQ(ToHex(Given.Vector(), 128), ToHex(Vector));
    EXPECT_EQ(ToHex(CodeBlock(Given, std::string(128, '\xFF'), true)),
              ToHex(Derived.Vector(), 128));
    EXPECT_EQ(ToHex(StateOf(Given, false)), ToHex(StateOf(Derived, false)));
    Given.ResetChain();
    EXPECT_NE(ToHex(StateOf(Given, false)), ToHex(StateOf(Derived, false)));
}

} // namespace
} // namespace quorvath::test
