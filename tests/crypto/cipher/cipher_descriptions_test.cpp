// The registry rows of the cipher classes and the description texts the
// cipher manager builds from them: one table row per class, in registration
// order.
#include <gtest/gtest.h>

#include <string>

#include "crypto/cipher/cipher.h"
#include "crypto/managers/cipher_manager.h"

namespace quorvath {
namespace {

// The rows serve two checks: each is looked up in the registry by ClassName, and the registered
// names are looked up among them. RowText is split at its first '=', so a row name must not
// contain that sign itself.
struct DescriptionRow {
    const char* ClassName;
    const char* RowText;     // row name "=" description
    const char* Description; // the manager's text
};

// In registration order.
const DescriptionRow Rows[] = {
    {"TCipher_3Way", "3Way=", "96bit Key"},
    {"TCipher_Blowfish", "Blowfish=", "448bit Key"},
    {"TCipher_Gost", "Gost=", "256bit Key"},
    {"TCipher_IDEA", "IDEA=free for non-commercial", "free for non-commercial, 128bit Key"},
    {"TCipher_Q128", "Q128=", "128bit Key"},
    {"TCipher_SAFER_K40", "SAFER-K40=", "40bit Key"},
    {"TCipher_SAFER_SK40", "SAFER-SK40=Keyscheduling", "Keyscheduling, 40bit Key"},
    {"TCipher_SAFER_K64", "SAFER-K64=", "64bit Key"},
    {"TCipher_SAFER_SK64", "SAFER-SK64=Keyscheduling", "Keyscheduling, 64bit Key"},
    {"TCipher_SAFER_K128", "SAFER-K128=", "128bit Key"},
    {"TCipher_SAFER_SK128", "SAFER-SK128=Keyscheduling", "Keyscheduling, 128bit Key"},
    {"TCipher_SCOP", "SCOP=", "384bit Key"},
    {"TCipher_Shark", "Shark=", "128bit Key"},
    {"TCipher_Square", "Square=", "128bit Key"},
    {"TCipher_TEA", "TEA=", "128bit Key"},
    {"TCipher_TEAN", "TEA extended=", "128bit Key"},
    {"TCipher_Twofish", "Twofish=", "256bit Key"},
};

TEST(CipherDescriptions, RowsAndManagerTexts) {
    const TClassRegistry<TCipherClass>& Registry = CipherRegistry();
    // Starts below the first valid index, so a class at index 0 passes the order check. The
    // indices only have to rise: an extra class registered between two rows goes unnoticed here
    // and is caught by the test below.
    int Previous = -1;
    for (const DescriptionRow& Row : Rows) {
        SCOPED_TRACE(Row.ClassName);
        const TCipherClass* Class = Registry.FindByClassName(Row.ClassName);
        // Ends the test on a missing class, because the index and row text below make sense only
        // for a class that was found.
        ASSERT_NE(Class, nullptr) << "not registered";
        const int Index = Registry.IndexOf(Class);
        EXPECT_EQ(Registry.RowText(Index), Row.RowText);
        EXPECT_GT(Index, Previous) << "out of registration order";
        Previous = Index;

        // A fresh manager for each row, so no text can carry over from the class before.
        TCipherManager Manager;
        Manager.SetActiveCipherClass(Class);
        EXPECT_EQ(Manager.Description(), Row.Description);
        // The algorithm name is the row text up to the '=': "TEA extended=" gives "TEA extended",
        // and "IDEA=free for non-commercial" gives "IDEA".
        EXPECT_EQ(Manager.Algorithm(),
                  std::string(Row.RowText).substr(0, std::string(Row.RowText).find('=')));
    }
}

// Every registered class has a row in the table above.
TEST(CipherDescriptions, EveryRegisteredClassIsInTheTable) {
    const TClassRegistry<TCipherClass>& Registry = CipherRegistry();
    for (int I = 0; I < Registry.Count(); ++I) {
        // Held as a std::string so that the comparison below is one of characters; two plain char
        // pointers would compare addresses.
        const std::string Name = Registry.ClassAt(I)->ClassName;
        bool Found = false;
        for (const DescriptionRow& Row : Rows)
            Found = Found || Name == Row.ClassName;
        EXPECT_TRUE(Found) << Name;
    }
}

} // namespace
} // namespace quorvath
