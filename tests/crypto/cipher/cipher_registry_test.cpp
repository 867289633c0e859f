// Finding cipher classes by name, and the rows of the registry.
#include <gtest/gtest.h>

#include "crypto/cipher/blowfish.h"
#include "crypto/cipher/cipher.h"

namespace quorvath {
namespace {

// Lookup ignores case and accepts a prefix ending in an underscore; X_ and anything_ show that the
// prefix need not be TCipher_.
TEST(CipherRegistry, FindsBlowfishByEveryFormOfItsName) {
    for (const char* Name : {"Blowfish", "blowfish", "BLOWFISH", "TCipher_Blowfish", "X_Blowfish",
                             "anything_blowfish"})
        EXPECT_EQ(FindCipherClass(Name), &TCipher_Blowfish::Class()) << Name;
}

TEST(CipherRegistry, UnknownOrUntrimmedNamesFindNothing) {
    // Spaces count in a lookup, at either end or inside the name, whereas registering a name trims
    // it.
    for (const char* Name : {"TCipher_Diamond2Lite", "", " Blowfish", "Blowfish ", "Blow fish"})
        EXPECT_EQ(FindCipherClass(Name), nullptr) << '"' << Name << '"';
}

TEST(CipherRegistry, NamesOfClasses) {
    EXPECT_EQ(RegisteredCipherName(&TCipher_Blowfish::Class()), "Blowfish");
    EXPECT_EQ(RegisteredCipherName(&TCipher::Class()), "TCipher");
    EXPECT_EQ(RegisteredCipherName(nullptr), "");
    EXPECT_EQ(&FallbackCipherClass(), &TCipher_Blowfish::Class());
}

// The registry is shared by the tests in this process, so the row changed here has to be put back
// before the test ends.
TEST(CipherRegistry, ReRegisteringRewritesTheRowInPlace) {
    TClassRegistry<TCipherClass>& Registry = CipherRegistry();
    const int Count = Registry.Count();
    const int Index = Registry.IndexOf(&TCipher_Blowfish::Class());
    const std::string Row = Registry.RowText(Index);
    // Stops before anything is changed if the row is not the default one, which the blank
    // registration below must reproduce.
    ASSERT_EQ(Row, "Blowfish=");

    // The name is stored without its outer blanks and tab, and the row keeps its index.
    EXPECT_TRUE(AddCipherClass(&TCipher_Blowfish::Class(), "  Fish\t", "renamed"));
    EXPECT_EQ(Registry.Count(), Count);
    EXPECT_EQ(Registry.RowText(Index), "Fish=renamed");
    EXPECT_EQ(FindCipherClass("fish"), &TCipher_Blowfish::Class());
    EXPECT_EQ(RegisteredCipherName(&TCipher_Blowfish::Class()), "Fish");

    // This also restores the name Blowfish that the other tests look up.
    EXPECT_TRUE(AddCipherClass(&TCipher_Blowfish::Class(), "   ", "")); // blank: derived
    EXPECT_EQ(Registry.RowText(Index), Row);
    EXPECT_FALSE(AddCipherClass(nullptr, "x", "y"));
    EXPECT_EQ(Registry.Count(), Count);
}

} // namespace
} // namespace quorvath
