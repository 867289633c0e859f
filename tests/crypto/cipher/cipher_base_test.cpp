// The chaining modes as the cipher base names and dispatches them. What
// every class keeps under each mode is checked by the family driver.
#include <gtest/gtest.h>

#include "crypto/cipher/cipher.h"
#include "crypto/protection/protection.h"

namespace quorvath {
namespace {

using Bytes = std::string;

TEST(CipherModes, CtsAndCbcShareTheFirstBlockOnly) {
    auto Cipher = NewCipher(FallbackCipherClass(), "modes");
    Bytes Cts(16, 'a'), Cbc(16, 'a');
    Cipher->Mode = cmCTS;
    Cipher->ProcessBuffer(Cts.data(), 16, actEncode);
    Cipher->Mode = cmCBC;
    Cipher->ProcessBuffer(Cbc.data(), 16, actEncode);
    EXPECT_EQ(Cts.substr(0, 8), Cbc.substr(0, 8));
    EXPECT_NE(Cts.substr(8), Cbc.substr(8));
}

TEST(CipherModes, ModeNamesRoundTrip) {
    for (TCipherMode Mode = 0; Mode < 8; ++Mode) {
        TCipherMode Found = 99;
        ASSERT_TRUE(CipherModeFromName(CipherModeName(Mode), Found));
        EXPECT_EQ(Found, Mode);
    }
    TCipherMode Unused;
    EXPECT_FALSE(CipherModeFromName("cmcts", Unused));
    EXPECT_STREQ(CipherModeName(8), "");
}

} // namespace
} // namespace quorvath
