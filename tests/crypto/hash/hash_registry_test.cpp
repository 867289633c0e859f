// The hash registry: the rows the library registers at start-up, in order,
// the description a hash manager builds from each, and the lookups by name.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/hash/hash.h"
#include "crypto/managers/hash_manager.h"
#include "crypto/protection/utilities.h"

namespace quorvath::test {
namespace {

// Copies the class pointers in registry order. Comparing two such vectors checks count, membership
// and position at once, which is how the later tests show that registering again neither adds nor
// moves a row.
std::vector<const THashClass*> RegisteredClasses() {
    std::vector<const THashClass*> Classes;
    for (int I = 0; I < HashRegistry().Count(); ++I)
        Classes.push_back(HashRegistry().ClassAt(I));
    return Classes;
}

// Searches by full class name and not through FindHashClass, so the lookup tests get their
// expected value from a different call than the one they check. The tests take null to mean that
// the class is not registered.
const THashClass* RegisteredClassNamed(std::string_view ClassName) {
    return HashRegistry().FindByClassName(ClassName);
}

// The rows the library registers at start-up, in order: the class, its row
// name and description, its short class name, and the description a hash
// manager composes from the row.
struct StartupRow {
    // Compared as exact text, so the case of each letter counts.
    const char* ClassName;
    // The part of the row text before '='. Algorithm and RegisteredHashName are expected to return
    // it too.
    const char* Name;
    // The part of the row text after '='. It also opens the manager's description.
    const char* Description;
    // What is left of the class name after its first '_'. Later ones stay: "THash_CRC16_CCITT"
    // gives "CRC16_CCITT".
    const char* ShortName;
    // The row description, ", " and the digest size in bits: "Hash" with 128 bits gives "Hash,
    // 128bit Digestsize".
    const char* ManagerDescription;
};

constexpr StartupRow StartupRows[] = {
    {"THash_MD4", "Message Digest 4", "Hash", "MD4", "Hash, 128bit Digestsize"},
    {"THash_MD5", "Message Digest 5", "Hash", "MD5", "Hash, 128bit Digestsize"},
    {"THash_SHA", "Secure Hash Algorithm", "Hash", "SHA", "Hash, 160bit Digestsize"},
    {"THash_SHA1", "Secure Hash Algorithm 1", "Hash", "SHA1", "Hash, 160bit Digestsize"},
    {"THash_RipeMD128", "Ripe Message Digest 128", "Hash", "RipeMD128", "Hash, 128bit Digestsize"},
    {"THash_RipeMD160", "Ripe Message Digest 160", "Hash", "RipeMD160", "Hash, 160bit Digestsize"},
    {"THash_RipeMD256", "Ripe Message Digest 256", "Hash", "RipeMD256", "Hash, 256bit Digestsize"},
    {"THash_RipeMD320", "Ripe Message Digest 320", "Hash", "RipeMD320", "Hash, 320bit Digestsize"},
    {"THash_Haval128", "Haval-128", "Hash", "Haval128", "Hash, 128bit Digestsize"},
    {"THash_Haval160", "Haval-160", "Hash", "Haval160", "Hash, 160bit Digestsize"},
    {"THash_Haval192", "Haval-192", "Hash", "Haval192", "Hash, 192bit Digestsize"},
    {"THash_Haval224", "Haval-224", "Hash", "Haval224", "Hash, 224bit Digestsize"},
    {"THash_Haval256", "Haval-256", "Hash", "Haval256", "Hash, 256bit Digestsize"},
    {"THash_Sapphire128", "Sapphire II-128", "Hash", "Sapphire128", "Hash, 128bit Digestsize"},
    {"THash_Sapphire160", "Sapphire II-160", "Hash", "Sapphire160", "Hash, 160bit Digestsize"},
    {"THash_Sapphire192", "Sapphire II-192", "Hash", "Sapphire192", "Hash, 192bit Digestsize"},
    {"THash_Sapphire224", "Sapphire II-224", "Hash", "Sapphire224", "Hash, 224bit Digestsize"},
    {"THash_Sapphire256", "Sapphire II-256", "Hash", "Sapphire256", "Hash, 256bit Digestsize"},
    {"THash_Sapphire288", "Sapphire II-288", "Hash", "Sapphire288", "Hash, 288bit Digestsize"},
    {"THash_Sapphire320", "Sapphire II-320", "Hash", "Sapphire320", "Hash, 320bit Digestsize"},
    {"THash_Snefru", "Snefru-256", "Hash", "Snefru", "Hash, 256bit Digestsize"},
    {"THash_Square", "Square", "Hash", "Square", "Hash, 128bit Digestsize"},
    {"THash_Tiger", "Tiger", "Hash", "Tiger", "Hash, 192bit Digestsize"},
    {"THash_XOR16", "XOR-16", "Checksum", "XOR16", "Checksum, 16bit Digestsize"},
    {"THash_XOR32", "XOR-32", "Checksum", "XOR32", "Checksum, 32bit Digestsize"},
    {"THash_CRC16_CCITT", "CRC-16 CCITT", "Checksum", "CRC16_CCITT", "Checksum, 16bit Digestsize"},
    // The lower-case 'h' of one class name.
    {"Thash_CRC16_Standard", "CRC-16 Standard", "Checksum", "CRC16_Standard",
     "Checksum, 16bit Digestsize"},
    {"THash_CRC32", "CRC-32", "Checksum", "CRC32", "Checksum, 32bit Digestsize"},
};

TEST(HashRegistryRows, EveryRowInTheStartupOrderWithItsText) {
    // Has to stop the test on a mismatch, because the loop runs to the registry's count and would
    // read past the end of StartupRows if the registry held more rows.
    ASSERT_EQ(HashRegistry().Count(), static_cast<int>(std::size(StartupRows)));
    for (int I = 0; I < HashRegistry().Count(); ++I) {
        const StartupRow& Row = StartupRows[I];
        SCOPED_TRACE(Row.ClassName);
        const THashClass* Class = HashRegistry().ClassAt(I);
        EXPECT_STREQ(Class->ClassName, Row.ClassName);
        // For index 0 this expects "Message Digest 4=Hash".
        EXPECT_EQ(HashRegistry().RowText(I), std::string(Row.Name) + "=" + Row.Description);
        EXPECT_EQ(ShortClassName(Class), Row.ShortName);
        EXPECT_EQ(FindHashClass(Row.Name), Class);
        EXPECT_EQ(FindHashClass(Row.ClassName), Class);
    }
}

TEST(HashRegistryRows, ManagerDescriptionAndAlgorithmOfEveryRow) {
    for (const StartupRow& Row : StartupRows) {
        // Found by class name and not by index, so this test does not depend on the order of the
        // rows.
        const THashClass* Class = RegisteredClassNamed(Row.ClassName);
        ASSERT_NE(Class, nullptr) << Row.ClassName;
        SCOPED_TRACE(Row.ClassName);
        // A new manager for each row, so no class set for an earlier row can carry over.
        THashManager Manager;
        Manager.SetActiveHashClass(Class);
        EXPECT_EQ(Manager.Description(), Row.ManagerDescription);
        EXPECT_EQ(Manager.Algorithm(), Row.Name);
        EXPECT_EQ(RegisteredHashName(Class), Row.Name);
    }
}

struct LookupCase {
    // Passed to FindHashClass as it stands, spaces included.
    const char* Name;
    const char* ClassName; // null: no class
};

// Matching ignores case but needs the whole name: "ripemd256" is found, "RipeMD" is not. A prefix
// up to the first '_' is dropped whatever it says, so "X_RipeMD160" is looked up as "RipeMD160",
// while "CRC16_Standard" shrinks to "Standard" and matches nothing.
TEST(HashRegistryLookups, FindHashClassByShortClassNameThenRowName) {
    const LookupCase Cases[] = {
        {"RipeMD256", "THash_RipeMD256"},
        {"ripemd256", "THash_RipeMD256"},
        {"THash_RipeMD256", "THash_RipeMD256"},
        {"Ripe Message Digest 256", "THash_RipeMD256"},
        {"ripe message digest 256", "THash_RipeMD256"},
        {"SHA", "THash_SHA"},
        {"SHA1", "THash_SHA1"},
        {"sha1", "THash_SHA1"},
        {"Secure Hash Algorithm", "THash_SHA"},
        {"MD4", "THash_MD4"},
        {"Message Digest 5", "THash_MD5"},
        {"Tiger", "THash_Tiger"},
        {"X_RipeMD160", "THash_RipeMD160"}, // everything up to the first '_' goes
        {"Thash_CRC16_Standard", "Thash_CRC16_Standard"},
        {"CRC-16 Standard", "Thash_CRC16_Standard"},
        {"CRC-16 standard", "Thash_CRC16_Standard"},
        {"snefru", "THash_Snefru"},
        {"haval-256", "THash_Haval256"},
        {"Square", "THash_Square"},
        {"square", "THash_Square"},
        {"THash_Square", "THash_Square"},
        {"CRC16_Standard", nullptr}, // cut to "Standard"
        {"", nullptr},
        {" RipeMD256", nullptr}, // names are not trimmed
        {"RipeMD256 ", nullptr},
        {"RipeMD", nullptr},
        {"Message Digest", nullptr},
    };
    for (const LookupCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const THashClass* Expected =
            Case.ClassName ? RegisteredClassNamed(Case.ClassName) : nullptr;
        // Without this check an unregistered class would make Expected null, and a lookup that
        // also returned null would pass.
        if (Case.ClassName) {
            ASSERT_NE(Expected, nullptr) << Case.ClassName << " is not registered";
        }
        EXPECT_EQ(FindHashClass(Case.Name), Expected);
    }
}

TEST(HashRegistryLookups, RegisteredHashNameOfClassesWithAndWithoutRows) {
    EXPECT_EQ(RegisteredHashName(RegisteredClassNamed("THash_Snefru")), "Snefru-256");
    EXPECT_EQ(RegisteredHashName(&FallbackHashClass()), "Ripe Message Digest 256");
    EXPECT_EQ(RegisteredHashName(nullptr), "");
    EXPECT_EQ(RegisteredHashName(&THash::Class()), "THash"); // no row, no '_'
}

// Puts a row's text back as it was when the test is over.
class RowRestorer {
  public:
    // Create it before changing the row, since the text is read here. Class must already be
    // registered because its index is used unchecked; the tests assert a non-null class first.
    explicit RowRestorer(const THashClass* Class)
        : Class(Class), Text(HashRegistry().RowText(HashRegistry().IndexOf(Class))) {}
    // Splits at the first '=', so "Message Digest 5=Hash" is registered again as "Message Digest
    // 5" and "Hash". Registering again keeps the row's place, so the order survives too. As a
    // destructor it also runs when a failed ASSERT leaves the test early.
    ~RowRestorer() {
        const size_t Equals = Text.find('=');
        AddHashClass(Class, Text.substr(0, Equals), Text.substr(Equals + 1));
    }

  private:
    const THashClass* Class;
    // A copy of its own, so rewriting the row does not change it.
    const std::string Text;
};

TEST(HashRegistryLookups, RegisteringAgainRewritesTheRowInPlace) {
    const THashClass* MD5 = RegisteredClassNamed("THash_MD5");
    ASSERT_NE(MD5, nullptr);
    const std::vector<const THashClass*> Before = RegisteredClasses();
    const int Index = HashRegistry().IndexOf(MD5);
    EXPECT_EQ(Index, 1);
    {
        // The inner block ends this object's life before the last two checks, which look at the
        // restored row.
        RowRestorer Restore(MD5);
        // Blanks around the name are trimmed, so the row text below starts with "Another Digest".
        EXPECT_TRUE(AddHashClass(MD5, "  Another Digest\t", "Other"));
        EXPECT_EQ(RegisteredClasses(), Before);
        EXPECT_EQ(HashRegistry().IndexOf(MD5), Index);
        EXPECT_EQ(HashRegistry().RowText(Index), "Another Digest=Other");
        EXPECT_EQ(FindHashClass("another digest"), MD5);
        // The old row name stops working as soon as the row is rewritten.
        EXPECT_EQ(FindHashClass("Message Digest 5"), nullptr);

        // A blank name comes from the class name, less "T" and the family.
        EXPECT_TRUE(AddHashClass(MD5, " \r\n", "Hash"));
        EXPECT_EQ(HashRegistry().RowText(Index), "MD5=Hash");
        THashManager Manager;
        Manager.SetActiveHashClass(MD5);
        // The description follows the row's second part and the digest size; the changed name
        // plays no role.
        EXPECT_EQ(Manager.Description(), "Hash, 128bit Digestsize");
    }
    EXPECT_EQ(HashRegistry().RowText(Index), "Message Digest 5=Hash");
    EXPECT_EQ(RegisteredClasses(), Before);
}

TEST(HashRegistryLookups, NoClassIsRefusedAndTheFallbackStays) {
    const std::vector<const THashClass*> Before = RegisteredClasses();
    EXPECT_FALSE(AddHashClass(nullptr, "Nothing", "Hash"));
    EXPECT_EQ(RegisteredClasses(), Before);

    const THashClass* RipeMD256 = RegisteredClassNamed("THash_RipeMD256");
    ASSERT_NE(RipeMD256, nullptr);
    RowRestorer Restore(RipeMD256);
    // Changes both parts of the row: the new name shows that the fallback is not found by its row
    // name, and the empty description sets up the manager check.
    AddHashClass(RipeMD256, "Renamed", "");
    EXPECT_EQ(&FallbackHashClass(), RipeMD256);
    // No class is set on this manager, so the text expected comes from the fallback class and its
    // emptied row.
    THashManager Manager; // an empty row description: no ", " before the size
    EXPECT_EQ(Manager.Description(), "256bit Digestsize");
}

} // namespace
} // namespace quorvath::test
