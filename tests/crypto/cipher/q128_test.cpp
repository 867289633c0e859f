// TCipher_Q128: the fixed table, and the key schedule and rounds against a
// plain model written from the algorithm. The family driver checks every
// cipher against its oracle, for Q128 the same model.
#include "crypto/cipher/q128.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>

#include "block_cipher_util.h"
#include "cipher_oracles.h"

namespace quorvath::test {
namespace {

// The table must never change: files coded with Q128 depend on every word.
// Pinned words, and no repeated word.
TEST(Q128Table, IsTheDocumentedFixedTable) {
    EXPECT_EQ(Q128Table[0], 0xE220A839u);
    EXPECT_EQ(Q128Table[1], 0x6E789E6Au);
    EXPECT_EQ(Q128Table[2], 0x06C45D18u);
    EXPECT_EQ(Q128Table[1023], 0x2CDF2105u);
    EXPECT_EQ(std::set<uint32_t>(Q128Table.begin(), Q128Table.end()).size(), Q128TableWords);
}

TEST(Q128Model, ScheduleAndRoundsFollowTheAlgorithm) {
    std::mt19937_64 Random(51);
    for (size_t Length = 1; Length <= 16; ++Length) {
        const std::string K = RandomBytes(Random, Length);
        SCOPED_TRACE("key " + ToHex(K));
        const Q128Model Model(K);
        TCipher_Q128 Cipher;
        InitWith(Cipher, K);
        EXPECT_EQ(0, std::memcmp(Cipher.Context(), Model.K, sizeof Model.K));
        for (int Trial = 0; Trial < 4; ++Trial) {
            const std::string Plain = RandomBytes(Random, 16);
            const std::string Expected = Model.Code(Plain, false);
            EXPECT_EQ(ToHex(CodeBlock(Cipher, Plain, true)), ToHex(Expected));
            EXPECT_EQ(ToHex(CodeBlock(Cipher, Expected, false)), ToHex(Plain));
            EXPECT_EQ(ToHex(Model.Code(Expected, true)), ToHex(Plain));
        }
    }
}

} // namespace
} // namespace quorvath::test
