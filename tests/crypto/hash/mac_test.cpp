// TMAC, and hashes chained to a keyed cipher: the key digest mixed into the
// starting state, the finished digest coded by the chained object, against
// constructions made step by step here and Crypto++'s Blowfish.
#include <cryptopp/blowfish.h>
#include <cryptopp/modes.h>

#include <memory>
#include <new>
#include <vector>

#include "crypto/cipher/blowfish.h"
#include "crypto/hash/checksum.h"
#include "crypto/hash/haval.h"
#include "crypto/hash/mac.h"
#include "crypto/hash/md4.h"
#include "crypto/hash/ripemd256.h"
#include "crypto/hash/sapphire.h"
#include "crypto/hash/snefru.h"
#include "crypto/protection/exceptions.h"
#include "hash_test_util.h"

namespace quorvath::test {
namespace {

constexpr std::string_view Message = "The MAC keys every hash chained to it.";
constexpr std::string_view CipherKey = "32 bytes of a Blowfish key, here";

// Block hashes, byte-wise hashes and checksums alike.
const THashClass* const Classes[] = {
    &THash_Haval256::Class(),    &THash_Haval128::Class(),    &THash_Snefru::Class(),
    &THash_Sapphire256::Class(), &THash_Sapphire128::Class(), &THash_MD4::Class(),
    &THash_RipeMD256::Class(),   &THash_XOR16::Class(),       &THash_XOR32::Class(),
    &THash_CRC32::Class(),       &THash_CRC16_CCITT::Class(), &Thash_CRC16_Standard::Class(),
};

// The keyed digest built by hand: the raw digest Start XORed into the fresh
// state, then the data.
std::string DigestFromKeyedStart(const THashClass& Class, const std::string& Start,
                                 std::string_view Data) {
    const std::unique_ptr<THash> Hash = Class.Create(nullptr);
    Hash->HashInit();
    XorBytes(Hash->DigestBytes(), Start.data(), Hash->DigestSize(), Hash->DigestBytes());
    Hash->HashUpdate(Data.data(), static_cast<int64_t>(Data.size()));
    Hash->HashFinal();
    return std::string(reinterpret_cast<const char*>(Hash->DigestBytes()), Hash->DigestSize());
}

std::string RawDigestOf(const THashClass& Class, std::string_view Data) {
    return FromHex(HexDigestOf(Class, Data));
}

// Blowfish ECB under CipherKey (Data a whole number of blocks).
std::string OracleBlowfishEcb(std::string Data) {
    CryptoPP::ECB_Mode<CryptoPP::Blowfish>::Encryption Oracle(
        reinterpret_cast<const CryptoPP::byte*>(CipherKey.data()), CipherKey.size());
    Oracle.ProcessData(reinterpret_cast<CryptoPP::byte*>(Data.data()),
                       reinterpret_cast<const CryptoPP::byte*>(Data.data()), Data.size());
    return Data;
}

TCipher_Blowfish* NewKeyedBlowfish(TCipherMode Mode) {
    auto* Cipher = new TCipher_Blowfish; // owned by the chain it is given to
    Cipher->Init(CipherKey.data(), static_cast<int64_t>(CipherKey.size()), nullptr);
    Cipher->Mode = Mode;
    return Cipher;
}

TEST(Mac, EmptyKeyAndNoChainLeaveTheDigestAlone) {
    for (const THashClass* Class : Classes) {
        EXPECT_EQ(HexDigestOf(*Class, Message, new TMAC), HexDigestOf(*Class, Message))
            << Class->ClassName;
    }
}

TEST(Mac, KeyedDigestDiffersFromThePlainOneAndRepeats) {
    for (const THashClass* Class : Classes) {
        SCOPED_TRACE(Class->ClassName);
        const std::string Plain = HexDigestOf(*Class, Message);
        const std::unique_ptr<THash> Hash = Class->Create(new TMAC("secret"));
        const std::string Keyed = HexDigestOf(*Hash, Message);
        EXPECT_NE(Keyed, Plain);
        EXPECT_EQ(HexDigestOf(*Hash, Message), Keyed); // the same object again
        EXPECT_EQ(HexDigestOf(*Class, Message, new TMAC("secret")), Keyed);
        EXPECT_NE(HexDigestOf(*Class, Message, new TMAC("secreT")), Keyed);
    }
}

TEST(Mac, KeyDigestIsXoredIntoTheStartingState) {
    for (const THashClass* Class : Classes) {
        SCOPED_TRACE(Class->ClassName);
        const std::string KeyDigest = RawDigestOf(*Class, "secret");
        EXPECT_EQ(HexDigestOf(*Class, Message, new TMAC("secret")),
                  ToHex(DigestFromKeyedStart(*Class, KeyDigest, Message)));
    }
    // XOR-16 in closed form: the start value turns with the register, 5 bits
    // per byte, and the checksum of the data is XORed onto it.
    auto Sum16 = [](THash& Hash, std::string_view Data) {
        HexDigestOf(Hash, Data);
        return uint32_t{Hash.DigestBytes()[0]} | uint32_t{Hash.DigestBytes()[1]} << 8;
    };
    THash_XOR16 Plain;
    const uint32_t Start = Sum16(Plain, "secret");
    const uint32_t Data = Sum16(Plain, Message);
    const int Turn = static_cast<int>(5 * Message.size() % 16);
    THash_XOR16 Keyed(new TMAC("secret"));
    EXPECT_EQ(Sum16(Keyed, Message),
              ((((Start << Turn) | (Start >> (16 - Turn))) & 0xFFFF) ^ Data));
}

TEST(Mac, ChainedCipherCodesTheKeyDigestAndTheResult) {
    // Both digests of the key and the final digest pass through Blowfish;
    // in ECB the oracle is Crypto++.
    for (const THashClass* Class : {&THash_Haval256::Class(), &THash_Snefru::Class(),
                                    &THash_Sapphire256::Class(), &THash_RipeMD256::Class()}) {
        SCOPED_TRACE(Class->ClassName);
        const std::string KeyDigest = OracleBlowfishEcb(RawDigestOf(*Class, "secret"));
        const std::string Expected =
            OracleBlowfishEcb(DigestFromKeyedStart(*Class, KeyDigest, Message));
        EXPECT_EQ(HexDigestOf(*Class, Message, new TMAC("secret", NewKeyedBlowfish(cmECB))),
                  ToHex(Expected));
    }
}

TEST(Mac, ChainedCipherInTheProgramsModeCodesShortDigests) {
    // Digests shorter than a block, coded in cmCTS: the oracle is a second
    // Blowfish object coding the same bytes with actOneWay.
    auto OneWay = [](std::string Bytes) {
        std::unique_ptr<TCipher_Blowfish> Cipher(NewKeyedBlowfish(cmCTS));
        Cipher->ProcessBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()), actOneWay);
        return Bytes;
    };
    for (const THashClass* Class :
         {&THash_CRC32::Class(), &THash_XOR16::Class(), &THash_Haval160::Class()}) {
        SCOPED_TRACE(Class->ClassName);
        const std::string KeyDigest = OneWay(RawDigestOf(*Class, "secret"));
        const std::string Expected = OneWay(DigestFromKeyedStart(*Class, KeyDigest, Message));
        EXPECT_EQ(HexDigestOf(*Class, Message, new TMAC("secret", NewKeyedBlowfish(cmCTS))),
                  ToHex(Expected));
    }
}

TEST(Mac, EmptyKeyWithAChainedCipherOnlyCodesTheResult) {
    const std::string Plain = RawDigestOf(THash_Haval256::Class(), Message);
    EXPECT_EQ(HexDigestOf(THash_Haval256::Class(), Message, new TMAC("", NewKeyedBlowfish(cmECB))),
              ToHex(OracleBlowfishEcb(Plain)));
}

TEST(Mac, ChainedCipherStaysWithTheMacAcrossDigests) {
    // Each key digest is made by a new hash chained to the MAC's cipher; it
    // must hand its use of the cipher back.
    TCipher_Blowfish* Cipher = NewKeyedBlowfish(cmECB);
    auto* Mac = new TMAC("secret", Cipher);
    THash_Snefru Hash(Mac);
    EXPECT_EQ(Cipher->UseCount(), 1);
    const std::string First = HexDigestOf(Hash, Message);
    for (int Run = 0; Run < 3; ++Run)
        EXPECT_EQ(HexDigestOf(Hash, Message), First);
    EXPECT_EQ(Cipher->UseCount(), 1);
    EXPECT_EQ(Mac->UseCount(), 1);
}

TEST(Mac, SetKeyReplacesTheKey) {
    auto* Mac = new TMAC("first");
    THash_Haval192 Hash(Mac);
    const std::string First = HexDigestOf(Hash, Message);
    Mac->SetKey("second");
    EXPECT_EQ(Mac->Key(), "second");
    EXPECT_EQ(HexDigestOf(Hash, Message),
              HexDigestOf(THash_Haval192::Class(), Message, new TMAC("second")));
    Mac->SetKey("first");
    EXPECT_EQ(HexDigestOf(Hash, Message), First);
    Mac->SetKey("");
    EXPECT_EQ(HexDigestOf(Hash, Message), HexDigestOf<THash_Haval192>(Message));
}

TEST(Mac, DestructionOverwritesTheKey) {
    // The MAC lives in storage of our own, so its bytes can be read after it
    // is gone; a short key lies inside the object.
    alignas(TMAC) uint8_t Storage[sizeof(TMAC)];
    const std::string_view Key = "Kennwort-7";
    TMAC* Mac = new (Storage) TMAC(Key);
    const std::string_view Bytes(reinterpret_cast<const char*>(Storage), sizeof(Storage));
    ASSERT_NE(Bytes.find(Key), std::string_view::npos); // the check can see it
    Mac->~TMAC();
    asm volatile("" : : "r"(Storage) : "memory");
    EXPECT_EQ(Bytes.find(Key.substr(0, 6)), std::string_view::npos);
}

TEST(HashChain, DigestIsEncipheredByAChainedKeyedCipher) {
    // Without a MAC, HashFinal hands the finished digest to the chained
    // cipher, which codes it in place with actOneWay.
    for (const THashClass* Class : {&THash_Haval256::Class(), &THash_Haval192::Class(),
                                    &THash_Snefru::Class(), &THash_Sapphire320::Class()}) {
        SCOPED_TRACE(Class->ClassName);
        EXPECT_EQ(HexDigestOf(*Class, Message, NewKeyedBlowfish(cmECB)),
                  ToHex(OracleBlowfishEcb(RawDigestOf(*Class, Message))));
    }
}

TEST(HashChain, CipherWithoutKeyFailsAtHashFinal) {
    THash_Haval256 Hash(new TCipher_Blowfish);
    Hash.HashInit(); // nothing is coded at the start
    Hash.HashUpdate("abc", 3);
    EXPECT_THROW(Hash.HashFinal(), ECipherException);

    THash_CRC32 Keyed(new TMAC("secret", new TCipher_Blowfish));
    EXPECT_THROW(Keyed.HashInit(), ECipherException); // the key digest is coded
}

} // namespace
} // namespace quorvath::test
