// The generic driver of the hash classes: every class in the hash registry,
// found the way a caller finds it, against the rules every digest class
// keeps, with what sets the classes apart in one table of traits; and every
// class that has an independent implementation, against it.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/crc.h>
#include <cryptopp/md4.h>
#include <cryptopp/md5.h>
#include <cryptopp/ripemd.h>
#include <cryptopp/sha.h>
#include <cryptopp/tiger.h>

#include <algorithm>
#include <functional>
#include <new>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "crypto/hash/checksum.h"
#include "crypto/hash/haval.h"
#include "crypto/hash/md4.h"
#include "crypto/hash/md5.h"
#include "crypto/hash/ripemd.h"
#include "crypto/hash/ripemd256.h"
#include "crypto/hash/sapphire.h"
#include "crypto/hash/sha.h"
#include "crypto/hash/snefru.h"
#include "crypto/hash/square_hash.h"
#include "crypto/hash/tiger.h"
#include "crypto/protection/exceptions.h"
#include "crypto/protection/string_format.h"
#include "hash_oracles.h"
#include "hash_test_util.h"
#include "support/coding_objects.h"

namespace quorvath::test {
namespace {

// The C++ class behind a descriptor: instances of it in storage of our own.
struct HashType {
    bool (*IsInstance)(const THash& Hash);
    THash* (*ConstructAt)(void* Storage);
    size_t Size;
    size_t Align;
};

template <class HashT> constexpr HashType TypeOf() {
    return {[](const THash& Hash) { return dynamic_cast<const HashT*>(&Hash) != nullptr; },
            [](void* Storage) -> THash* { return new (Storage) HashT; }, sizeof(HashT),
            alignof(HashT)};
}

enum class HashKind {
    Block,    // compresses whole blocks; a second HashFinal pads and compresses again
    Byte,     // a state machine fed byte by byte; a second HashFinal closes it again
    Checksum, // a register; a second HashFinal leaves it or turns it back
};

using HexOracle = std::string (*)(std::string_view Data);

struct HashTraits {
    const THashClass& (*Class)();
    HashType Type;
    HashKind Kind;
    // Bytes of input a Block class keeps between calls until it has a block:
    // what its destructor and HashFinal must wipe besides the digest.
    size_t BlockSize;
    bool Md4Frame;  // built on the 64-byte block frame of THash_MD4
    bool SplitFree; // the digest does not depend on how the input is split
    HexOracle Oracle;
    const char* OracleName;
    const char* OpenSslName; // a second oracle
};

constexpr HexOracle NoOracle = nullptr;

// In the order of the registry rows.
const HashTraits Traits[] = {
    {&THash_MD4::Class, TypeOf<THash_MD4>(), HashKind::Block, 64, true, true,
     &HexDigestOfOracle<CryptoPP::Weak::MD4>, "Crypto++", "MD4"},
    {&THash_MD5::Class, TypeOf<THash_MD5>(), HashKind::Block, 64, true, true,
     &HexDigestOfOracle<CryptoPP::Weak::MD5>, "Crypto++", "MD5"},
    {&THash_SHA::Class, TypeOf<THash_SHA>(), HashKind::Block, 64, true, true,
     &HexDigestOfOracle<TextbookSHA<false>>, "textbook SHA", nullptr},
    {&THash_SHA1::Class, TypeOf<THash_SHA1>(), HashKind::Block, 64, true, true,
     &HexDigestOfOracle<CryptoPP::SHA1>, "Crypto++", "SHA1"},
    {&THash_RipeMD128::Class, TypeOf<THash_RipeMD128>(), HashKind::Block, 64, true, true,
     &HexDigestOfOracle<CryptoPP::RIPEMD128>, "Crypto++", nullptr},
    {&THash_RipeMD160::Class, TypeOf<THash_RipeMD160>(), HashKind::Block, 64, true, true,
     &HexDigestOfOracle<CryptoPP::RIPEMD160>, "Crypto++", "RIPEMD160"},
    {&THash_RipeMD256::Class, TypeOf<THash_RipeMD256>(), HashKind::Block, 64, true, true,
     &HexDigestOfOracle<CryptoPP::RIPEMD256>, "Crypto++", nullptr},
    {&THash_RipeMD320::Class, TypeOf<THash_RipeMD320>(), HashKind::Block, 64, true, true,
     &HexDigestOfOracle<CryptoPP::RIPEMD320>, "Crypto++", nullptr},
    {&THash_Haval128::Class, TypeOf<THash_Haval128>(), HashKind::Block, 128, false, true, NoOracle,
     nullptr, nullptr},
    {&THash_Haval160::Class, TypeOf<THash_Haval160>(), HashKind::Block, 128, false, true, NoOracle,
     nullptr, nullptr},
    {&THash_Haval192::Class, TypeOf<THash_Haval192>(), HashKind::Block, 128, false, true, NoOracle,
     nullptr, nullptr},
    {&THash_Haval224::Class, TypeOf<THash_Haval224>(), HashKind::Block, 128, false, true, NoOracle,
     nullptr, nullptr},
    {&THash_Haval256::Class, TypeOf<THash_Haval256>(), HashKind::Block, 128, false, true, NoOracle,
     nullptr, nullptr},
    {&THash_Sapphire128::Class, TypeOf<THash_Sapphire128>(), HashKind::Byte, 0, false, true,
     NoOracle, nullptr, nullptr},
    {&THash_Sapphire160::Class, TypeOf<THash_Sapphire160>(), HashKind::Byte, 0, false, true,
     NoOracle, nullptr, nullptr},
    {&THash_Sapphire192::Class, TypeOf<THash_Sapphire192>(), HashKind::Byte, 0, false, true,
     NoOracle, nullptr, nullptr},
    {&THash_Sapphire224::Class, TypeOf<THash_Sapphire224>(), HashKind::Byte, 0, false, true,
     NoOracle, nullptr, nullptr},
    {&THash_Sapphire256::Class, TypeOf<THash_Sapphire256>(), HashKind::Byte, 0, false, true,
     NoOracle, nullptr, nullptr},
    {&THash_Sapphire288::Class, TypeOf<THash_Sapphire288>(), HashKind::Byte, 0, false, true,
     NoOracle, nullptr, nullptr},
    {&THash_Sapphire320::Class, TypeOf<THash_Sapphire320>(), HashKind::Byte, 0, false, true,
     NoOracle, nullptr, nullptr},
    {&THash_Snefru::Class, TypeOf<THash_Snefru>(), HashKind::Block, 32, false, true, NoOracle,
     nullptr, nullptr},
    {&THash_Square::Class, TypeOf<THash_Square>(), HashKind::Block, 16, false, true, NoOracle,
     nullptr, nullptr},
    {&THash_Tiger::Class, TypeOf<THash_Tiger>(), HashKind::Block, 64, true, true,
     &HexDigestOfOracle<CryptoPP::Tiger>, "Crypto++", nullptr},
    {&THash_XOR16::Class, TypeOf<THash_XOR16>(), HashKind::Checksum, 0, false, true, NoOracle,
     nullptr, nullptr},
    // Folds pairs of bytes as they come and keeps no odd byte between calls.
    {&THash_XOR32::Class, TypeOf<THash_XOR32>(), HashKind::Checksum, 0, false, false, NoOracle,
     nullptr, nullptr},
    {&THash_CRC16_CCITT::Class, TypeOf<THash_CRC16_CCITT>(), HashKind::Checksum, 0, false, true,
     NoOracle, nullptr, nullptr},
    {&Thash_CRC16_Standard::Class, TypeOf<Thash_CRC16_Standard>(), HashKind::Checksum, 0, false,
     true, NoOracle, nullptr, nullptr},
    // Crypto++ gives the register low byte first, as the digest holds it.
    {&THash_CRC32::Class, TypeOf<THash_CRC32>(), HashKind::Checksum, 0, false, true,
     &HexDigestOfOracle<CryptoPP::CRC32>, "Crypto++", nullptr},
};

const HashTraits* TraitsOf(const THashClass* Class) {
    for (const HashTraits& Row : Traits)
        if (&Row.Class() == Class) return &Row;
    return nullptr;
}

std::vector<const THashClass*> RegisteredClasses(bool (*Where)(const HashTraits&) = nullptr) {
    std::vector<const THashClass*> Classes;
    for (int I = 0; I < HashRegistry().Count(); ++I) {
        const THashClass* Class = HashRegistry().ClassAt(I);
        const HashTraits* Row = TraitsOf(Class);
        if (!Where || (Row && Where(*Row))) Classes.push_back(Class);
    }
    return Classes;
}

std::string ClassParamName(const testing::TestParamInfo<const THashClass*>& Info) {
    return ShortClassName(Info.param);
}

TEST(HashTraits, OneRowForEveryRegisteredClassAndNoOther) {
    for (const THashClass* Class : RegisteredClasses()) {
        const auto Count =
            std::count_if(std::begin(Traits), std::end(Traits),
                          [&](const HashTraits& Row) { return &Row.Class() == Class; });
        EXPECT_EQ(Count, 1) << Class->ClassName;
    }
    for (const HashTraits& Row : Traits)
        EXPECT_GE(HashRegistry().IndexOf(&Row.Class()), 0) << Row.Class().ClassName;
}

// An instance of a class in storage of our own, so that its bytes can be
// read after it is gone.
class ObjectBytes {
  public:
    explicit ObjectBytes(const HashType& Type) : Size(Type.Size) {
        if (Type.Size > sizeof Storage || Type.Align > alignof(ObjectBytes))
            throw std::length_error("the storage is too small for the class");
        Object = Type.ConstructAt(Storage);
    }
    ~ObjectBytes() {
        if (Object) Object->~THash();
    }
    ObjectBytes(const ObjectBytes&) = delete;
    ObjectBytes& operator=(const ObjectBytes&) = delete;

    THash& Hash() { return *Object; }
    void Destroy() {
        Object->~THash();
        Object = nullptr;
        asm volatile("" : : "r"(Storage) : "memory"); // the bytes count as read
    }
    const uint8_t* Bytes() const { return Storage; }
    size_t ObjectSize() const { return Size; }
    bool Holds(std::string_view Pattern) const {
        return std::string_view(reinterpret_cast<const char*>(Storage), Size).find(Pattern) !=
               std::string_view::npos;
    }
    // Whether any Piece bytes of Secret in a row lie in the object.
    bool HoldsPieceOf(std::string_view Secret, size_t Piece) const {
        for (size_t At = 0; At + Piece <= Secret.size(); ++At)
            if (Holds(Secret.substr(At, Piece))) return true;
        return false;
    }

  private:
    alignas(64) uint8_t Storage[4096];
    size_t Size;
    THash* Object = nullptr;
};

// A chained object that wants the begin and end of each digest.
class DigestListener : public TProtection, public TDigestListener {
  public:
    int Begins = 0;
    int Ends = 0;
    void BeginDigest(THash&) override { ++Begins; }
    void EndDigest(THash&) override { ++Ends; }
};

class EveryRegisteredHash : public testing::TestWithParam<const THashClass*> {
  protected:
    void SetUp() override { ASSERT_NE(TraitsOf(GetParam()), nullptr) << "no row of traits"; }
    const THashClass& Class() const { return *GetParam(); }
    const HashTraits& Row() const { return *TraitsOf(GetParam()); }
    std::unique_ptr<THash> Make(TProtection* Chain = nullptr) const {
        return Class().Create(Chain);
    }
    size_t Size() const { return static_cast<size_t>(Class().DigestSize); }
    std::string Digest(std::string_view Data) const { return HexDigestOf(Class(), Data); }
};

INSTANTIATE_TEST_SUITE_P(, EveryRegisteredHash, testing::ValuesIn(RegisteredClasses()),
                         ClassParamName);

TEST_P(EveryRegisteredHash, DescriptorMakesInstancesOfTheClass) {
    ASSERT_NE(Class().Create, nullptr);
    EXPECT_GT(Class().DigestSize, 0);
    const std::unique_ptr<THash> Hash = Make();
    EXPECT_TRUE(Row().Type.IsInstance(*Hash));
    EXPECT_EQ(&Hash->ClassType(), &Class());
    EXPECT_EQ(Hash->DigestSize(), Class().DigestSize);
    ObjectBytes Direct(Row().Type); // made without the descriptor
    EXPECT_EQ(&Direct.Hash().ClassType(), &Class());
}

TEST_P(EveryRegisteredHash, TraitsAgreeWithTheClassAndItsRow) {
    const std::string& Text = HashRegistry().RowText(HashRegistry().IndexOf(&Class()));
    EXPECT_EQ(Text.substr(Text.find('=') + 1),
              Row().Kind == HashKind::Checksum ? "Checksum" : "Hash");
    EXPECT_EQ(Row().BlockSize > 0, Row().Kind == HashKind::Block);
    const std::unique_ptr<THash> Hash = Make();
    EXPECT_EQ(dynamic_cast<THash_MD4*>(Hash.get()) != nullptr, Row().Md4Frame);
    if (Row().Md4Frame) {
        EXPECT_EQ(Row().BlockSize, 64u);
    }
}

TEST_P(EveryRegisteredHash, KnownAnswerIsTheDigestOfSelfTestInput) {
    EXPECT_EQ(Digest(SelfTestText()), ToHex(Class().KnownAnswer, Size()));
}

// Pieces around blocks of 16, 32, 64 and 128 bytes and a byte-wise state
// machine, each fed before the rest of an input of the given length.
struct SplitCase {
    size_t Length;
    std::vector<size_t> Pieces;
};

const SplitCase SplitCases[] = {
    {3, {1, 1, 1}},
    {138, {64, 64, 10}},
    {200, {1, 7, 15, 16, 17, 2, 33}},
    {200, {1, 31, 32}},
    {200, {31, 1, 0, 33}},
    {200, {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}},
    {200, {0, 199}},
    {200, {64, 64}},
    {200, {33}},
    {300, {1, 7, 63, 2}},
    {300, {64, 64}},
    {300, {63, 1, 64}},
    {300, {65, 0, 127}},
    {300, {3, 3, 3}},
    {300, {0, 299}},
    {300, {1, 1, 1}},
    {300, {0, 150, 0}},
    {300, {299}},
    {300, {7, 93, 100}},
    {700, {64, 64, 10}},
    {700, {1, 127, 128}},
    {700, {127, 1, 0, 129}},
    {700, {3, 3, 3, 300}},
    {700, {0, 699}},
    {700, {255, 256}},
    {1000, {1, 7, 63, 2}},
    {1000, {64, 64, 64}},
    {1000, {127, 1, 128, 0, 129}},
    {1000, {3, 3, 3, 500}},
    {1000, {999}},
};

TEST_P(EveryRegisteredHash, TheSplitOfTheInputMattersOnlyWhereTheTraitsSaySo) {
    const std::string Bytewise = PatternBytes(150);
    const std::unique_ptr<THash> Hash = Make();
    Hash->HashInit();
    for (char C : Bytewise)
        Hash->HashUpdate(&C, 1);
    Hash->HashFinal();
    if (!Row().SplitFree) {
        // XOR-32 takes each call of odd length as a lone byte.
        EXPECT_NE(HexDigest(*Hash), Digest(Bytewise));
        return;
    }
    EXPECT_EQ(HexDigest(*Hash), Digest(Bytewise));

    std::mt19937_64 Random(7);
    const std::string Data = RandomBytes(Random, 1000);
    for (const SplitCase& Case : SplitCases) {
        const std::string_view Input(Data.data(), Case.Length);
        // One object for all: HashInit must start each digest afresh.
        EXPECT_EQ(HexDigestOf(*Hash, Input, Case.Pieces), Digest(Input))
            << Case.Length << " bytes, first piece " << Case.Pieces[0];
    }
}

TEST_P(EveryRegisteredHash, NothingFedIsTheEmptyInput) {
    const std::unique_ptr<THash> Hash = Make();
    Hash->HashInit();
    Hash->HashFinal();
    const std::string Empty = HexDigest(*Hash);
    Hash->HashInit();
    Hash->HashUpdate("ignored", 0);
    Hash->HashUpdate("ignored", -3);
    Hash->HashUpdate(nullptr, 5);
    Hash->HashFinal();
    EXPECT_EQ(HexDigest(*Hash), Empty);
}

TEST_P(EveryRegisteredHash, HashInitDiscardsAnUnfinishedDigest) {
    const std::string Input = "the same pass phrase";
    const std::string Expected = Digest(Input);
    for (size_t Unfinished : {100u, 299u}) { // whole blocks and bytes waiting in the buffer
        const std::unique_ptr<THash> Hash = Make();
        Hash->HashInit();
        Hash->HashUpdate(PatternBytes(Unfinished).data(), static_cast<int64_t>(Unfinished));
        for (int Run = 0; Run < 2; ++Run)
            EXPECT_EQ(HexDigestOf(*Hash, Input), Expected) << Unfinished << " bytes, run " << Run;
    }
}

TEST_P(EveryRegisteredHash, SecondHashFinalGoesOnWhereTheTraitsSaySoAndHashInitRestores) {
    // Lengths around the padding of 16-, 32-, 64- and 128-byte blocks.
    for (size_t Length : {0u, 3u, 23u, 24u, 55u, 56u, 64u, 69u, 100u, 117u, 118u, 128u}) {
        SCOPED_TRACE(Length);
        const std::string Input = PatternBytes(Length);
        const std::unique_ptr<THash> Hash = Make();
        const std::string First = HexDigestOf(*Hash, Input);
        Hash->HashFinal();
        const std::string Second = HexDigest(*Hash);
        if (Row().Kind != HashKind::Checksum) {
            EXPECT_NE(Second, First);
            // The continued digest is a function of the input alone.
            const std::unique_ptr<THash> Other = Make();
            HexDigestOf(*Other, Input);
            Other->HashFinal();
            EXPECT_EQ(HexDigest(*Other), Second);
        }
        EXPECT_EQ(HexDigestOf(*Hash, Input), First);
    }
}

TEST_P(EveryRegisteredHash, DigestBytesStayWhereTheyWere) {
    // Callers keep a pointer taken once (the cipher base reads the key there).
    const std::unique_ptr<THash> Hash = Make();
    uint8_t* Bytes = Hash->DigestBytes();
    HexDigestOf(*Hash, "abc");
    EXPECT_EQ(Hash->DigestBytes(), Bytes);
    EXPECT_EQ(ToHex(Bytes, Size()), Digest("abc"));
}

TEST_P(EveryRegisteredHash, HashInitAndHashFinalNotifyTheChainOnce) {
    // 300 bytes: closing sequences that feed the state more must not notify.
    for (const std::string& Input : {std::string("abc"), PatternBytes(300)}) {
        auto* Listener = new DigestListener; // owned by the chain
        const std::unique_ptr<THash> Hash = Make(Listener);
        Hash->HashInit();
        EXPECT_EQ(Listener->Begins, 1);
        EXPECT_EQ(Listener->Ends, 0);
        Hash->HashUpdate(Input.data(), static_cast<int64_t>(Input.size()));
        Hash->HashFinal();
        EXPECT_EQ(Listener->Begins, 1);
        EXPECT_EQ(Listener->Ends, 1);
        EXPECT_EQ(HexDigest(*Hash), Digest(Input)) << Input.size() << " bytes";
    }
}

TEST_P(EveryRegisteredHash, HashFinalHandsTheDigestToAChainedCoder) {
    auto* Coder = new Recorder; // owned by the chain
    const std::unique_ptr<THash> Hash = Make(Coder);
    Hash->HashInit();
    Hash->HashUpdate("abc", 3);
    EXPECT_EQ(Coder->Calls, "");
    Hash->HashFinal();
    EXPECT_EQ(Coder->Calls, "B C E");
    EXPECT_EQ(Coder->Pieces, std::vector<int64_t>{Class().DigestSize});
    EXPECT_EQ(Coder->Actions, std::vector<TAction>{actOneWay});
    std::string Masked = FromHex(Digest("abc"));
    for (char& Byte : Masked)
        Byte ^= Recorder::Mask;
    EXPECT_EQ(HexDigest(*Hash), ToHex(Masked));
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
        EXPECT_EQ(ToHex(Data), ToHex(Original));
        EXPECT_EQ(HexDigest(*Hash), Digest(Original));
    }
}

TEST_P(EveryRegisteredHash, OneWayReplacesEachPieceByTheDigestSoFar) {
    // A buffer shorter than the digest becomes the start of its own digest,
    // through a new object and through one that ran a calculation before.
    std::mt19937_64 Random(10);
    const std::unique_ptr<THash> Used = Make();
    std::string Earlier = RandomBytes(Random, 1000);
    Used->ProcessBuffer(Earlier.data(), 1000, actCalculate);
    for (size_t Short : {std::min<size_t>(10, Size()), Size() - 1}) {
        const std::unique_ptr<THash> Fresh = Make();
        for (THash* Hash : {Fresh.get(), Used.get()}) {
            std::string Data = RandomBytes(Random, Short);
            const std::string Expected = Digest(Data).substr(0, 2 * Short);
            Hash->ProcessBuffer(Data.data(), static_cast<int64_t>(Short), actOneWay);
            EXPECT_EQ(ToHex(Data), Expected) << Short << " bytes";
        }
    }

    // Longer: piece by piece, each the digest of everything fed so far, the
    // digest going on from the finished state.
    const size_t Long = 2 * Size() + 3;
    std::string Data = RandomBytes(Random, Long);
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
    for (size_t Length : {1u, 7u, 100u, 1000u, 1001u}) {
        SCOPED_TRACE(Length);
        const std::string Original = RandomBytes(Random, Length);
        std::string Data = Original;
        Make()->ProcessBuffer(Data.data(), static_cast<int64_t>(Length), actEncode);
        const std::string Encoded = Data;
        // The mask comes from digests of digests. That of XOR-16, XOR-32 and
        // CRC-16 Standard is zero: from a zero register, zeros stay zero.
        if (Row().Kind != HashKind::Checksum) {
            EXPECT_NE(ToHex(Encoded), ToHex(Original));
        }
        Make()->ProcessBuffer(Data.data(), static_cast<int64_t>(Length), actEncode);
        EXPECT_EQ(ToHex(Data), ToHex(Original));
        Data = Encoded;
        Make()->ProcessBuffer(Data.data(), static_cast<int64_t>(Length), actDecode);
        EXPECT_EQ(ToHex(Data), ToHex(Original));
    }
}

TEST_P(EveryRegisteredHash, HashTextGivesTheDigestInTheFormat) {
    const std::string Digest = FromHex(this->Digest("abc"));
    EXPECT_EQ(HashText(Class(), "abc", nullptr, fmtHEXL), ToHex(Digest));
    EXPECT_EQ(HashText(Class(), "abc", nullptr, fmtCopy), Digest);
    EXPECT_EQ(HashText(Class(), "abc", nullptr, -1), BytesToText(Digest, fmtMIME64));
    EXPECT_EQ(HashText(Class(), "abc", nullptr, 0), "");
    EXPECT_THROW(HashText(Class(), "abc", nullptr, 4711), EStringFormat);
}

TEST_P(EveryRegisteredHash, DestructionWipesDigestAndBufferedInput) {
    // 40 bytes: a Block class holds all of them, or the last 8, in its buffer.
    const std::string Secret = "a pass phrase of 40 bytes, not a block!!";
    {
        ObjectBytes Object(Row().Type);
        Object.Hash().HashInit();
        Object.Hash().HashUpdate(Secret.data(), static_cast<int64_t>(Secret.size()));
        if (Row().BlockSize > 0) {
            ASSERT_TRUE(
                Object.Holds(Secret.substr(Secret.size() / Row().BlockSize * Row().BlockSize)))
                << "the check cannot see the buffered input";
        }
        Object.Destroy();
        EXPECT_FALSE(Object.HoldsPieceOf(Secret, 6));
    }
    ObjectBytes Object(Row().Type);
    HexDigestOf(Object.Hash(), Secret);
    const size_t Offset = static_cast<size_t>(Object.Hash().DigestBytes() - Object.Bytes());
    ASSERT_LE(Offset + Size(), Object.ObjectSize()) << "the digest lies outside the object";
    const std::string Digest(reinterpret_cast<const char*>(Object.Bytes() + Offset), Size());
    Object.Destroy();
    EXPECT_EQ(ToHex(Object.Bytes() + Offset, Size()), std::string(2 * Size(), '0'));
    if (Size() >= 16) { // no copy elsewhere either; shorter digests recur by chance
        EXPECT_FALSE(Object.Holds(Digest.substr(0, 8)));
    }
}

TEST_P(EveryRegisteredHash, FinishedObjectHoldsNoInputBytes) {
    // The cipher base keeps its key hash object after HashFinal; the tail of
    // the pass phrase must not stay in the block buffer.
    const std::string Secret = "Geheimnis: 27 bytes to see.";
    ObjectBytes Object(Row().Type);
    Object.Hash().HashInit();
    Object.Hash().HashUpdate(Secret.data(), static_cast<int64_t>(Secret.size()));
    if (Row().BlockSize > 0) {
        ASSERT_TRUE(Object.Holds(Secret.substr(Secret.size() / Row().BlockSize * Row().BlockSize)))
            << "the check cannot see the buffered input";
    }
    Object.Hash().HashFinal();
    EXPECT_FALSE(Object.HoldsPieceOf(Secret, 6));
}

// The classes with an independent implementation: Crypto++, the textbook
// SHA, and OpenSSL as a second oracle where it has the algorithm.
class EveryHashWithAnOracle : public EveryRegisteredHash {
  protected:
    using Oracle = std::pair<std::string, std::function<std::string(std::string_view)>>;

    std::vector<Oracle> Oracles() const {
        std::vector<Oracle> Result{{Row().OracleName, Row().Oracle}};
        // OpenSSL builds without the legacy provider lack MD4: then Crypto++
        // alone.
        const char* Name = Row().OpenSslName;
        if (Name && OpenSslOracle(Name).Available())
            Result.emplace_back("OpenSSL", [Name](std::string_view Data) {
                return HexDigestOfOpenSsl(Name, Data);
            });
        return Result;
    }

    // Pieces from empty to several blocks, short ones more often: the buffer
    // and the whole blocks read in place.
    static std::vector<size_t> RandomPieces(std::mt19937_64& Random, size_t Length) {
        std::vector<size_t> Pieces;
        for (size_t At = 0; At < Length;) {
            const uint64_t Pick = Random() % 8;
            const size_t Limit = Pick == 0 ? 200 : Pick == 1 ? 700 : 70;
            const size_t N = std::min<size_t>(Random() % (Limit + 1), Length - At);
            Pieces.push_back(N);
            At += N;
        }
        return Pieces;
    }
};

INSTANTIATE_TEST_SUITE_P(, EveryHashWithAnOracle,
                         testing::ValuesIn(RegisteredClasses([](const HashTraits& Row) {
                             return Row.Oracle != nullptr;
                         })),
                         ClassParamName);

TEST_P(EveryHashWithAnOracle, DigestSizeAndKnownAnswerAreTheOracles) {
    for (const auto& [Name, Oracle] : Oracles()) {
        SCOPED_TRACE(Name);
        EXPECT_EQ(Oracle("").size(), 2 * Size());
        EXPECT_EQ(Oracle(SelfTestText()), ToHex(Class().KnownAnswer, Size()));
    }
}

TEST_P(EveryHashWithAnOracle, EveryLengthAroundThePaddingBoundaries) {
    // 0 to 330 bytes: every position of the message end in a block, the
    // length field in the same block or in one more, over five blocks; in one
    // call, a byte at a time and split at random.
    std::mt19937_64 Random(1321);
    const std::string Data = RandomBytes(Random, 330);
    const std::vector<Oracle> Oracles = this->Oracles();
    const std::unique_ptr<THash> Hash = Make();
    for (size_t Length = 0; Length <= Data.size(); ++Length) {
        SCOPED_TRACE(Length);
        const std::string_view Input(Data.data(), Length);
        const std::string Whole = HexDigestOf(*Hash, Input);
        for (const auto& [Name, Oracle] : Oracles)
            EXPECT_EQ(Whole, Oracle(Input)) << Name;
        EXPECT_EQ(HexDigestOf(*Hash, Input, std::vector<size_t>(Length, 1)), Whole);
        EXPECT_EQ(HexDigestOf(*Hash, Input, RandomPieces(Random, Length)), Whole);
    }
}

TEST_P(EveryHashWithAnOracle, RandomInputsSplitAtRandom) {
    std::mt19937_64 Random(77);
    const std::vector<Oracle> Oracles = this->Oracles();
    const std::unique_ptr<THash> Hash = Make(); // one object for all runs: HashInit must reset it
    for (int Run = 0; Run < 600; ++Run) {
        // Short inputs, inputs just below, at and above whole numbers of
        // blocks, and any.
        const size_t Length = Run % 3 == 0   ? Random() % 300
                              : Run % 3 == 1 ? 64 * (Random() % 80) + 55 + Random() % 10
                                             : Random() % 6000;
        const std::string Data = RandomBytes(Random, Length);
        SCOPED_TRACE(testing::Message() << "run " << Run << ", " << Length << " bytes");
        Hash->HashInit();
        size_t At = 0;
        for (size_t N : RandomPieces(Random, Length)) {
            Hash->HashUpdate(Data.data() + At, static_cast<int64_t>(N));
            if (Random() % 8 == 0) Hash->HashUpdate(Data.data(), -5); // feeds nothing
            At += N;
        }
        Hash->HashFinal();
        for (const auto& [Name, Oracle] : Oracles)
            ASSERT_EQ(HexDigest(*Hash), Oracle(Data)) << Name;
    }
}

} // namespace
} // namespace quorvath::test
