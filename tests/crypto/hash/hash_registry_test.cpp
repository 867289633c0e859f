// The generic driver: every class in the hash registry, found the way a
// caller finds it, against the rules every hash keeps (the split of the
// input, the continued digest, the coding actions, the known answer, the
// text form); then the registry's lookups and rows, and the description a
// hash manager builds from each row.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/hash/hash.h"
#include "crypto/managers/hash_manager.h"
#include "crypto/protection/exceptions.h"
#include "crypto/protection/string_format.h"
#include "crypto/protection/utilities.h"
#include "support/test_support.h"

namespace quorvath::test {
namespace {

std::vector<const THashClass*> RegisteredClasses() {
    std::vector<const THashClass*> Classes;
    for (int I = 0; I < HashRegistry().Count(); ++I)
        Classes.push_back(HashRegistry().ClassAt(I));
    return Classes;
}

const THashClass* RegisteredClassNamed(std::string_view ClassName) {
    for (const THashClass* Class : RegisteredClasses())
        if (ClassName == Class->ClassName) return Class;
    return nullptr;
}

bool StartsWith(std::string_view Text, std::string_view Prefix) {
    return Text.substr(0, Prefix.size()) == Prefix;
}

// The checksums and the byte-wise Sapphire state machines; every other class
// compresses whole blocks, so a second HashFinal pads and compresses again.
bool IsBlockHash(const THashClass& Class) {
    const std::string Short = ShortClassName(&Class);
    return !StartsWith(Short, "XOR") && !StartsWith(Short, "CRC") && !StartsWith(Short, "Sapphire");
}

std::string DigestText(THash& Hash) {
    return ToHex(Hash.DigestBytes(), static_cast<size_t>(Hash.DigestSize()));
}

// HashInit, one HashUpdate per piece, HashFinal; the digest as hexadecimal.
std::string DigestOfPieces(THash& Hash, std::string_view Data, const std::vector<size_t>& Pieces) {
    Hash.HashInit();
    size_t At = 0;
    for (size_t N : Pieces) {
        Hash.HashUpdate(Data.data() + At, static_cast<int64_t>(N));
        At += N;
    }
    Hash.HashUpdate(Data.data() + At, static_cast<int64_t>(Data.size() - At)); // the rest
    Hash.HashFinal();
    return DigestText(Hash);
}

std::string DigestOf(const THashClass& Class, std::string_view Data) {
    const std::unique_ptr<THash> Hash = Class.Create(nullptr);
    return DigestOfPieces(*Hash, Data, {});
}

class EveryRegisteredHash : public testing::TestWithParam<const THashClass*> {
  protected:
    const THashClass& Class() const { return *GetParam(); }
    std::unique_ptr<THash> Make() const { return Class().Create(nullptr); }
    size_t Size() const { return static_cast<size_t>(Class().DigestSize); }
};

INSTANTIATE_TEST_SUITE_P(, EveryRegisteredHash, testing::ValuesIn(RegisteredClasses()),
                         [](const testing::TestParamInfo<const THashClass*>& Info) {
                             return ShortClassName(Info.param);
                         });

TEST_P(EveryRegisteredHash, DescriptorMakesAnInstanceOfItsOwn) {
    ASSERT_NE(Class().Create, nullptr);
    const std::unique_ptr<THash> Hash = Make();
    EXPECT_EQ(&Hash->ClassType(), &Class());
    EXPECT_GT(Class().DigestSize, 0);
}

TEST_P(EveryRegisteredHash, KnownAnswerIsTheDigestOfSelfTestInput) {
    const std::string_view Input(reinterpret_cast<const char*>(SelfTestInput), SelfTestInputSize);
    EXPECT_EQ(DigestOf(Class(), Input), ToHex(Class().KnownAnswer, Size()));
}

TEST_P(EveryRegisteredHash, DigestDoesNotDependOnTheSplit) {
    // THash_XOR32 folds pairs of bytes as they come and keeps no odd byte
    // between calls, so its digest depends on the split by design.
    if (std::string_view(Class().ClassName) == "THash_XOR32") GTEST_SKIP() << "does not buffer";
    const std::unique_ptr<THash> Hash = Make();
    EXPECT_EQ(DigestOfPieces(*Hash, "abc", {1, 1, 1}), DigestOfPieces(*Hash, "abc", {}));

    std::mt19937_64 Random(7);
    const std::string Data = RandomBytes(Random, 1000);
    const std::string Whole = DigestOfPieces(*Hash, Data, {});
    const std::vector<std::vector<size_t>> Splits = {
        {1, 7, 63, 2}, {64, 64, 64}, {127, 1, 128, 0, 129}, {3, 3, 3, 500}, {999}};
    for (const std::vector<size_t>& Split : Splits)
        EXPECT_EQ(DigestOfPieces(*Hash, Data, Split), Whole) << "first piece " << Split[0];
}

TEST_P(EveryRegisteredHash, NothingFedIsTheEmptyInput) {
    const std::unique_ptr<THash> Hash = Make();
    Hash->HashInit();
    Hash->HashFinal();
    const std::string Empty = DigestText(*Hash);
    Hash->HashInit();
    Hash->HashUpdate("ignored", 0);
    Hash->HashUpdate("ignored", -3);
    Hash->HashFinal();
    EXPECT_EQ(DigestText(*Hash), Empty);
}

TEST_P(EveryRegisteredHash, SecondHashFinalGoesOnAndHashInitRestores) {
    if (!IsBlockHash(Class())) GTEST_SKIP() << "not a block hash";
    for (std::string_view Input : {std::string_view(""), std::string_view("abc"),
                                   std::string_view("a longer input, more than one block of "
                                                    "sixty-four bytes, or of thirty-two.")}) {
        SCOPED_TRACE(Input.size());
        const std::unique_ptr<THash> Hash = Make();
        const std::string First = DigestOfPieces(*Hash, Input, {});
        Hash->HashFinal();
        EXPECT_NE(DigestText(*Hash), First);
        EXPECT_EQ(DigestOfPieces(*Hash, Input, {}), First);
    }
}

TEST_P(EveryRegisteredHash, CalculateLeavesTheDataAndTheDigestAtDigestBytes) {
    std::mt19937_64 Random(3);
    for (size_t Length : {0u, 10u, 1000u}) {
        SCOPED_TRACE(Length);
        std::string Data = RandomBytes(Random, Length);
        const std::string Original = Data;
        const std::unique_ptr<THash> Hash = Make();
        EXPECT_EQ(Hash->ProcessBuffer(Data.data(), static_cast<int64_t>(Length), actCalculate),
                  static_cast<int64_t>(Length));
        EXPECT_EQ(Data, Original);
        EXPECT_EQ(DigestText(*Hash), DigestOf(Class(), Original));
    }
}

TEST_P(EveryRegisteredHash, OneWayReplacesEachPieceByTheDigestSoFar) {
    // A buffer shorter than the digest becomes the start of its own digest
    // (10 bytes under a 16-byte class: the first 10 bytes of their digest).
    std::mt19937_64 Random(10);
    const size_t Short = std::min<size_t>(10, Size());
    std::string Data = RandomBytes(Random, Short);
    const std::string Digest = FromHex(DigestOf(Class(), Data));
    Make()->ProcessBuffer(Data.data(), static_cast<int64_t>(Short), actOneWay);
    EXPECT_EQ(ToHex(Data), ToHex(Digest.substr(0, Short)));

    // Longer: piece by piece, each the digest of everything fed so far, the
    // digest going on from the finished state.
    const size_t Long = 2 * Size() + 3;
    Data = RandomBytes(Random, Long);
    std::string Expected;
    const std::unique_ptr<THash> Reference = Make();
    Reference->HashInit();
    for (size_t At = 0; At < Long; At += Size()) {
        const size_t N = std::min(Size(), Long - At);
        Reference->HashUpdate(Data.data() + At, static_cast<int64_t>(N));
        Reference->HashFinal();
        Expected.append(reinterpret_cast<const char*>(Reference->DigestBytes()), N);
    }
    Make()->ProcessBuffer(Data.data(), static_cast<int64_t>(Long), actOneWay);
    EXPECT_EQ(ToHex(Data), ToHex(Expected));
}

TEST_P(EveryRegisteredHash, EncodingTwiceRestoresAndDecodingUndoesEncoding) {
    std::mt19937_64 Random(11);
    for (size_t Length : {1u, 7u, 100u, 1001u}) {
        SCOPED_TRACE(Length);
        const std::string Original = RandomBytes(Random, Length);
        std::string Data = Original;
        Make()->ProcessBuffer(Data.data(), static_cast<int64_t>(Length), actEncode);
        const std::string Encoded = Data;
        // The mask comes from digests of digests; a checksum's may be zero.
        if (IsBlockHash(Class())) {
            EXPECT_NE(Encoded, Original);
        }
        Make()->ProcessBuffer(Data.data(), static_cast<int64_t>(Length), actEncode);
        EXPECT_EQ(ToHex(Data), ToHex(Original));
        Data = Encoded;
        Make()->ProcessBuffer(Data.data(), static_cast<int64_t>(Length), actDecode);
        EXPECT_EQ(ToHex(Data), ToHex(Original));
    }
}

TEST_P(EveryRegisteredHash, HashTextGivesTheDigestInTheFormat) {
    const std::string Digest = FromHex(DigestOf(Class(), "abc"));
    EXPECT_EQ(HashText(Class(), "abc", nullptr, fmtHEXL), ToHex(Digest));
    EXPECT_EQ(HashText(Class(), "abc", nullptr, fmtCopy), Digest);
    EXPECT_EQ(HashText(Class(), "abc", nullptr, -1), BytesToText(Digest, fmtMIME64));
    EXPECT_EQ(HashText(Class(), "abc", nullptr, 0), "");
    EXPECT_THROW(HashText(Class(), "abc", nullptr, 4711), EStringFormat);
}

// The rows the library registers at start-up, in order, and the description a
// hash manager composes from each. Classes not built yet have no row and are
// skipped; a new class only needs its row here.
struct StartupRow {
    const char* ClassName;
    const char* Name;
    const char* Description;
    const char* ManagerDescription;
};

constexpr StartupRow StartupRows[] = {
    {"THash_MD4", "Message Digest 4", "Hash", "Hash, 128bit Digestsize"},
    {"THash_MD5", "Message Digest 5", "Hash", "Hash, 128bit Digestsize"},
    {"THash_SHA", "Secure Hash Algorithm", "Hash", "Hash, 160bit Digestsize"},
    {"THash_SHA1", "Secure Hash Algorithm 1", "Hash", "Hash, 160bit Digestsize"},
    {"THash_RipeMD128", "Ripe Message Digest 128", "Hash", "Hash, 128bit Digestsize"},
    {"THash_RipeMD160", "Ripe Message Digest 160", "Hash", "Hash, 160bit Digestsize"},
    {"THash_RipeMD256", "Ripe Message Digest 256", "Hash", "Hash, 256bit Digestsize"},
    {"THash_RipeMD320", "Ripe Message Digest 320", "Hash", "Hash, 320bit Digestsize"},
    {"THash_Haval128", "Haval-128", "Hash", "Hash, 128bit Digestsize"},
    {"THash_Haval160", "Haval-160", "Hash", "Hash, 160bit Digestsize"},
    {"THash_Haval192", "Haval-192", "Hash", "Hash, 192bit Digestsize"},
    {"THash_Haval224", "Haval-224", "Hash", "Hash, 224bit Digestsize"},
    {"THash_Haval256", "Haval-256", "Hash", "Hash, 256bit Digestsize"},
    {"THash_Sapphire128", "Sapphire II-128", "Hash", "Hash, 128bit Digestsize"},
    {"THash_Sapphire160", "Sapphire II-160", "Hash", "Hash, 160bit Digestsize"},
    {"THash_Sapphire192", "Sapphire II-192", "Hash", "Hash, 192bit Digestsize"},
    {"THash_Sapphire224", "Sapphire II-224", "Hash", "Hash, 224bit Digestsize"},
    {"THash_Sapphire256", "Sapphire II-256", "Hash", "Hash, 256bit Digestsize"},
    {"THash_Sapphire288", "Sapphire II-288", "Hash", "Hash, 288bit Digestsize"},
    {"THash_Sapphire320", "Sapphire II-320", "Hash", "Hash, 320bit Digestsize"},
    {"THash_Snefru", "Snefru-256", "Hash", "Hash, 256bit Digestsize"},
    {"THash_Square", "Square", "Hash", "Hash, 128bit Digestsize"},
    {"THash_Tiger", "Tiger", "Hash", "Hash, 192bit Digestsize"},
    {"THash_XOR16", "XOR-16", "Checksum", "Checksum, 16bit Digestsize"},
    {"THash_XOR32", "XOR-32", "Checksum", "Checksum, 32bit Digestsize"},
    {"THash_CRC16_CCITT", "CRC-16 CCITT", "Checksum", "Checksum, 16bit Digestsize"},
    {"Thash_CRC16_Standard", "CRC-16 Standard", "Checksum", "Checksum, 16bit Digestsize"},
    {"THash_CRC32", "CRC-32", "Checksum", "Checksum, 32bit Digestsize"},
};

// The classes of this table that must be there already.
constexpr std::string_view AlwaysRegistered[] = {
    "THash_MD4",       "THash_MD5",       "THash_SHA",       "THash_SHA1",  "THash_RipeMD128",
    "THash_RipeMD160", "THash_RipeMD256", "THash_RipeMD320", "THash_Tiger",
};

TEST(HashRegistryRows, EveryRowInTheStartupOrderWithItsText) {
    for (std::string_view Name : AlwaysRegistered)
        EXPECT_NE(RegisteredClassNamed(Name), nullptr) << Name;
    // Walk the registry and the table together: every row is in the table,
    // after the row before it.
    const StartupRow* Next = std::begin(StartupRows);
    for (int I = 0; I < HashRegistry().Count(); ++I) {
        const std::string_view ClassName = HashRegistry().ClassAt(I)->ClassName;
        const StartupRow* Row = std::find_if(Next, std::end(StartupRows), [&](const StartupRow& R) {
            return ClassName == R.ClassName;
        });
        ASSERT_NE(Row, std::end(StartupRows)) << ClassName << " at row " << I << " out of order";
        EXPECT_EQ(HashRegistry().RowText(I), std::string(Row->Name) + "=" + Row->Description);
        Next = Row + 1;
    }
}

TEST(HashRegistryRows, ManagerDescriptionAndAlgorithmOfEveryRow) {
    int Checked = 0;
    for (const StartupRow& Row : StartupRows) {
        const THashClass* Class = RegisteredClassNamed(Row.ClassName);
        if (!Class) continue; // not built yet
        SCOPED_TRACE(Row.ClassName);
        THashManager Manager;
        Manager.SetActiveHashClass(Class);
        EXPECT_EQ(Manager.Description(), Row.ManagerDescription);
        EXPECT_EQ(Manager.Algorithm(), Row.Name);
        EXPECT_EQ(RegisteredHashName(Class), Row.Name);
        ++Checked;
    }
    EXPECT_GE(Checked, static_cast<int>(std::size(AlwaysRegistered)));
}

struct LookupCase {
    const char* Name;
    const char* ClassName; // null: no class
};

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
        if (Case.ClassName && !Expected) continue; // not built yet
        EXPECT_EQ(FindHashClass(Case.Name), Expected);
    }
}

TEST(HashRegistryLookups, RegisteredHashNameOfClassesWithAndWithoutRows) {
    if (const THashClass* Snefru = RegisteredClassNamed("THash_Snefru")) {
        EXPECT_EQ(RegisteredHashName(Snefru), "Snefru-256");
    }
    EXPECT_EQ(RegisteredHashName(&FallbackHashClass()), "Ripe Message Digest 256");
    EXPECT_EQ(RegisteredHashName(nullptr), "");
    EXPECT_EQ(RegisteredHashName(&THash::Class()), "THash"); // no row, no '_'
}

// Puts a row's text back as it was when the test is over.
class RowRestorer {
  public:
    explicit RowRestorer(const THashClass* Class)
        : Class(Class), Text(HashRegistry().RowText(HashRegistry().IndexOf(Class))) {}
    ~RowRestorer() {
        const size_t Equals = Text.find('=');
        AddHashClass(Class, Text.substr(0, Equals), Text.substr(Equals + 1));
    }

  private:
    const THashClass* Class;
    const std::string Text;
};

TEST(HashRegistryLookups, RegisteringAgainRewritesTheRowInPlace) {
    const THashClass* MD5 = RegisteredClassNamed("THash_MD5");
    ASSERT_NE(MD5, nullptr);
    const std::vector<const THashClass*> Before = RegisteredClasses();
    const int Index = HashRegistry().IndexOf(MD5);
    EXPECT_EQ(Index, 1);
    {
        RowRestorer Restore(MD5);
        EXPECT_TRUE(AddHashClass(MD5, "  Another Digest\t", "Other"));
        EXPECT_EQ(RegisteredClasses(), Before);
        EXPECT_EQ(HashRegistry().IndexOf(MD5), Index);
        EXPECT_EQ(HashRegistry().RowText(Index), "Another Digest=Other");
        EXPECT_EQ(FindHashClass("another digest"), MD5);
        EXPECT_EQ(FindHashClass("Message Digest 5"), nullptr);

        // A blank name comes from the class name, less "T" and the family.
        EXPECT_TRUE(AddHashClass(MD5, " \r\n", "Hash"));
        EXPECT_EQ(HashRegistry().RowText(Index), "MD5=Hash");
        THashManager Manager;
        Manager.SetActiveHashClass(MD5);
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
    AddHashClass(RipeMD256, "Renamed", "");
    EXPECT_EQ(&FallbackHashClass(), RipeMD256);
    THashManager Manager; // an empty row description: no ", " before the size
    EXPECT_EQ(Manager.Description(), "256bit Digestsize");
}

} // namespace
} // namespace quorvath::test
