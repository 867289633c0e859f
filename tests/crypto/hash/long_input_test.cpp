// Inputs of more than 4 GiB: the byte count passes 2^32, and the length field
// of the last block must carry the full 64-bit bit count. Each class and an
// oracle take the same 1 MiB pieces of one buffer in the same loop. Slow: run
// in the optimized build only.
#include <cryptopp/tiger.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "crypto/hash/md5.h"
#include "crypto/hash/sha.h"
#include "crypto/hash/tiger.h"
#include "hash_oracles.h"
#include "support/test_support.h"

namespace quorvath::test {
namespace {

// An oracle fed piece by piece: Update(data, size) and then Final().
struct Oracle {
    std::function<void(const uint8_t*, size_t)> Update;
    std::function<std::string()> Final;
};

Oracle FromOpenSsl(const char* Name) {
    auto Digest = std::make_shared<OpenSslOracle>(Name);
    return {[Digest](const uint8_t* Data, size_t Size) { Digest->Update(Data, Size); },
            [Digest] { return Digest->Final(); }};
}

template <class OracleT> Oracle FromCryptopp() {
    auto Digest = std::make_shared<OracleT>();
    return {[Digest](const uint8_t* Data, size_t Size) { Digest->Update(Data, Size); },
            [Digest] {
                std::string Result(OracleT::DIGESTSIZE, '\0');
                Digest->Final(reinterpret_cast<CryptoPP::byte*>(Result.data()));
                return Result;
            }};
}

struct LongCase {
    const THashClass& Class;
    const char* Name;
    Oracle (*MakeOracle)();
};

class SlowLongInput : public testing::TestWithParam<LongCase> {};

INSTANTIATE_TEST_SUITE_P(
    , SlowLongInput,
    testing::Values(
        // The big-endian length field of SHA-1, the 0x01 padding of Tiger, and
        // the frame's little-endian field under MD5 (as under RIPEMD-256).
        LongCase{THash_SHA1::Class(), "SHA1", [] { return FromOpenSsl("SHA1"); }},
        LongCase{THash_Tiger::Class(), "Tiger", [] { return FromCryptopp<CryptoPP::Tiger>(); }},
        LongCase{THash_MD5::Class(), "MD5", [] { return FromOpenSsl("MD5"); }}),
    [](const testing::TestParamInfo<LongCase>& Info) { return std::string(Info.param.Name); });

TEST_P(SlowLongInput, MoreThanFourGiBMatchesTheOracle) {
    // 4 GiB + 100 bytes: a count that wrapped would give a length field of 800.
    constexpr size_t Piece = 1 << 20;
    constexpr uint64_t Total = (uint64_t{1} << 32) + 100;
    std::vector<uint8_t> Pattern(Piece);
    for (size_t I = 0; I < Piece; ++I)
        Pattern[I] = static_cast<uint8_t>(I * 167 + (I >> 11));

    const std::unique_ptr<THash> Hash = GetParam().Class.Create(nullptr);
    Oracle Reference = GetParam().MakeOracle();
    Hash->HashInit();
    for (uint64_t Fed = 0; Fed < Total;) {
        const size_t N = static_cast<size_t>(std::min<uint64_t>(Piece, Total - Fed));
        Hash->HashUpdate(Pattern.data(), static_cast<int64_t>(N));
        Reference.Update(Pattern.data(), N);
        Fed += N;
    }
    Hash->HashFinal();
    EXPECT_EQ(ToHex(Hash->DigestBytes(), static_cast<size_t>(Hash->DigestSize())),
              ToHex(Reference.Final()));
}

} // namespace
} // namespace quorvath::test
