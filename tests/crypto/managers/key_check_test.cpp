// The key check that journals keep: the iterated RIPEMD-256 it is said to
// be, computed here with Crypto++, round by round over the whole message.
#include <cryptopp/ripemd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "crypto/managers/key_check.h"

namespace quorvath::test {
namespace {

TKeyCheck OracleKeyCheck(const std::string& ClassName, const std::string& Vector,
                         const TKeySalt& Salt) {
    const std::string SaltBytes(reinterpret_cast<const char*>(Salt.data()), Salt.size());
    std::string Message = SaltBytes + ClassName + Vector;
    TKeyCheck Check;
    for (int Round = 0; Round < 1 << 16; ++Round) {
        CryptoPP::RIPEMD256 Hash;
        Hash.CalculateDigest(Check.data(), reinterpret_cast<const CryptoPP::byte*>(Message.data()),
                             Message.size());
        Message.assign(reinterpret_cast<const char*>(Check.data()), Check.size());
        Message += SaltBytes;
    }
    return Check;
}

struct KeyCheckCase {
    const char* ClassName;
    std::string Vector;
    uint8_t SaltStart; // the salt's bytes count up from here
};

TEST(KeyCheck, IsTheIteratedHashOfSaltClassAndVector) {
    const KeyCheckCase Cases[] = {
        {"TCipher_Blowfish", std::string(8, '\xFF'), 0},
        {"TCipher_Blowfish", "\x01\x23\x45\x67\x89\xAB\xCD\xEF", 0xF8}, // salt bytes wrap
        {"TCipher_Rijndael", std::string(16, '\0'), 0x80},
        {"", "", 7}, // the first message shorter than the later ones
    };
    for (const KeyCheckCase& Case : Cases) {
        TKeySalt Salt;
        for (size_t I = 0; I < Salt.size(); ++I)
            Salt[I] = static_cast<uint8_t>(Case.SaltStart + I);
        EXPECT_EQ(SlowKeyCheck(Case.ClassName, Case.Vector, Salt),
                  OracleKeyCheck(Case.ClassName, Case.Vector, Salt))
            << Case.ClassName << ", salt from " << int(Case.SaltStart);
    }
}

} // namespace
} // namespace quorvath::test
