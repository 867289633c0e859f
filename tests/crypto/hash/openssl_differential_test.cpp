// The hashes that OpenSSL also has, against it: random inputs split at random
// into HashUpdate calls, every length across the padding boundaries of the
// first blocks, and longer runs of whole blocks. Crypto++ checks the same
// classes in the frame tests; this is the second, independent oracle.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "crypto/hash/md4.h"
#include "crypto/hash/md5.h"
#include "crypto/hash/ripemd.h"
#include "crypto/hash/sha.h"
#include "openssl_oracle.h"
#include "support/test_support.h"

namespace quorvath::test {
namespace {

struct OpenSslCase {
    const THashClass& Class;
    const char* OpenSslName;
};

std::string CaseName(const testing::TestParamInfo<OpenSslCase>& Info) {
    return Info.param.OpenSslName;
}

class AgainstOpenSsl : public testing::TestWithParam<OpenSslCase> {
  protected:
    void SetUp() override {
        if (!Oracle.Available()) GTEST_SKIP() << "OpenSSL has no " << GetParam().OpenSslName;
        Hash = GetParam().Class.Create(nullptr);
    }

    // Feeds Data in the given pieces to both; the digests as hexadecimal.
    std::pair<std::string, std::string> Digests(const std::string& Data,
                                                const std::vector<size_t>& Pieces) {
        Hash->HashInit();
        size_t At = 0;
        for (size_t N : Pieces) {
            Hash->HashUpdate(Data.data() + At, static_cast<int64_t>(N));
            Oracle.Update(Data.data() + At, N);
            At += N;
        }
        Hash->HashFinal();
        return {ToHex(Hash->DigestBytes(), static_cast<size_t>(Hash->DigestSize())),
                ToHex(Oracle.Final())};
    }

    static std::vector<size_t> RandomPieces(std::mt19937_64& Random, size_t Length) {
        std::vector<size_t> Pieces;
        for (size_t At = 0; At < Length;) {
            // Mostly short pieces through the buffer, now and then runs of
            // several whole blocks read in place.
            const size_t Limit = Random() % 4 == 0 ? 700 : 80;
            const size_t N = std::min<size_t>(Random() % (Limit + 1), Length - At);
            Pieces.push_back(N);
            At += N;
        }
        return Pieces;
    }

    OpenSslOracle Oracle{GetParam().OpenSslName};
    std::unique_ptr<THash> Hash;
};

INSTANTIATE_TEST_SUITE_P(, AgainstOpenSsl,
                         testing::Values(OpenSslCase{THash_MD5::Class(), "MD5"},
                                         OpenSslCase{THash_SHA1::Class(), "SHA1"},
                                         OpenSslCase{THash_RipeMD160::Class(), "RIPEMD160"},
                                         OpenSslCase{THash_MD4::Class(), "MD4"}),
                         CaseName);

TEST_P(AgainstOpenSsl, EveryLengthAcrossThePaddingBoundaries) {
    // 0 to 330 bytes: every position of the message end in a block, the
    // length field in the same block or in one more, over five blocks; each
    // in one call and split at random.
    std::mt19937_64 Random(1321);
    const std::string Data = RandomBytes(Random, 330);
    for (size_t Length = 0; Length <= Data.size(); ++Length) {
        SCOPED_TRACE(Length);
        const std::string Input = Data.substr(0, Length);
        const auto [Whole, WholeExpected] = Digests(Input, {Length});
        EXPECT_EQ(Whole, WholeExpected);
        const auto [Split, SplitExpected] = Digests(Input, RandomPieces(Random, Length));
        EXPECT_EQ(Split, SplitExpected);
    }
}

TEST_P(AgainstOpenSsl, RandomInputsSplitAtRandom) {
    std::mt19937_64 Random(1996);
    for (int Run = 0; Run < 200; ++Run) {
        // Lengths just below, at and above whole numbers of blocks, and any.
        const size_t Blocks = Random() % 80;
        const size_t Length = Run % 2 ? 64 * Blocks + 55 + Random() % 10 : Random() % 6000;
        const std::string Data = RandomBytes(Random, Length);
        SCOPED_TRACE(testing::Message() << "run " << Run << ", " << Length << " bytes");
        const auto [Ours, Expected] = Digests(Data, RandomPieces(Random, Length));
        ASSERT_EQ(Ours, Expected);
    }
}

} // namespace
} // namespace quorvath::test
