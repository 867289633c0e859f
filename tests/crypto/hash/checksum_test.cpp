// The checksums: their check values, start values and split behaviour, the
// CRCs against bit-by-bit models and CRC-32 against Crypto++.
#include <cryptopp/crc.h>

#include <memory>
#include <random>
#include <vector>

#include "crypto/hash/checksum.h"
#include "hash_test_util.h"

namespace quorvath::test {
namespace {

uint32_t SumOf(THash& Hash) {
    uint32_t Sum = 0;
    for (int32_t I = Hash.DigestSize() - 1; I >= 0; --I)
        Sum = Sum << 8 | Hash.DigestBytes()[I];
    return Sum;
}

uint32_t SumOf(THash& Hash, std::string_view Data) {
    Hash.HashInit();
    Hash.HashUpdate(Data.data(), static_cast<int64_t>(Data.size()));
    Hash.HashFinal();
    return SumOf(Hash);
}

struct CheckCase {
    const THashClass& Class;
    uint32_t Check; // of the nine characters 123456789
    uint32_t Empty; // of no input at all: the start value (complemented for CRC-32)
};

// CRC-32 (ISO-HDLC) and CRC-16/ARC are the check values of the CRC
// catalogue of the CRC RevEng project; the other three are this library's
// own constructions.
const CheckCase CheckCases[] = {
    {THash_XOR16::Class(), 0x40EE, 0x0000},          {THash_XOR32::Class(), 0x1A5B0FF8, 0x00000000},
    {THash_CRC32::Class(), 0xCBF43926, 0x00000000},  {THash_CRC16_CCITT::Class(), 0xA69D, 0xFFFF},
    {Thash_CRC16_Standard::Class(), 0xBB3D, 0x0000},
};

TEST(Checksum, CheckValuesAndStartValues) {
    for (const CheckCase& Case : CheckCases) {
        SCOPED_TRACE(Case.Class.ClassName);
        const std::unique_ptr<THash> Hash = Case.Class.Create(nullptr);
        EXPECT_EQ(SumOf(*Hash, "123456789"), Case.Check);
        EXPECT_EQ(SumOf(*Hash, ""), Case.Empty);
        // The digest bytes are Sum little-endian.
        SumOf(*Hash, "123456789");
        for (int32_t I = 0; I < Hash->DigestSize(); ++I)
            EXPECT_EQ(Hash->DigestBytes()[I], static_cast<uint8_t>(Case.Check >> (8 * I)));
    }
}

TEST(Checksum, BaseClassHasNoDigestOrInstances) {
    const THashClass& Class = TChecksum::Class();
    EXPECT_STREQ(Class.ClassName, "TChecksum");
    EXPECT_EQ(Class.DigestSize, 0);
    EXPECT_EQ(Class.Create, nullptr);
    EXPECT_EQ(RegisteredHashName(&Class), "TChecksum"); // no row, no '_'
}

TEST(Checksum, Xor16DoesNotDependOnTheSplitButXor32Does) {
    THash_XOR16 Xor16;
    const uint32_t Whole16 = SumOf(Xor16, "abc");
    Xor16.HashInit();
    for (char C : std::string_view("abc"))
        Xor16.HashUpdate(&C, 1);
    Xor16.HashFinal();
    EXPECT_EQ(SumOf(Xor16), Whole16);

    // XOR-32 takes a call of odd length as its first byte alone, then words.
    THash_XOR32 Xor32;
    const uint32_t Whole32 = SumOf(Xor32, "abc");
    EXPECT_EQ(Whole32, (0x61u << 5) ^ 0x6362u); // a, then the word "bc"
    Xor32.HashInit();
    for (char C : std::string_view("abc"))
        Xor32.HashUpdate(&C, 1);
    Xor32.HashFinal();
    EXPECT_EQ(SumOf(Xor32), 0x61u ^ 0x62u ^ 0x63u); // three lone bytes: no rotation
    EXPECT_NE(SumOf(Xor32), Whole32);
}

TEST(Checksum, Xor32WithOneByteChangesOnlyTheLowEightBits) {
    THash_XOR32 Hash;
    Hash.HashInit();
    Hash.HashUpdate("0123456789", 10);
    const uint32_t Before = SumOf(Hash);
    for (int Byte : {0x00, 0x01, 0x80, 0xFF}) {
        const uint8_t Value = static_cast<uint8_t>(Byte);
        THash_XOR32 Other;
        Other.HashInit();
        Other.HashUpdate("0123456789", 10);
        Other.HashUpdate(&Value, 1);
        EXPECT_EQ(SumOf(Other), Before ^ Value) << Byte;
    }
}

TEST(Checksum, Xor16OfEveryLengthMatchesItsRule) {
    // The per-byte rule against the class over lengths that cover the
    // sixteen-byte stretches and the bytes after them.
    std::mt19937_64 Random(51);
    const std::string Data = RandomBytes(Random, 100);
    for (size_t Length = 0; Length <= Data.size(); ++Length) {
        uint32_t Expected = 0;
        for (size_t I = 0; I < Length; ++I)
            Expected = (((Expected << 5) | (Expected >> 11)) & 0xFFFF) ^ uint8_t(Data[I]);
        THash_XOR16 Hash;
        EXPECT_EQ(SumOf(Hash, std::string_view(Data.data(), Length)), Expected) << Length;
    }
}

// Bit by bit: the reflected CRC-16 (0xA001) from 0.
uint32_t Crc16ArcModel(std::string_view Data) {
    uint32_t Crc = 0;
    for (char C : Data) {
        Crc ^= static_cast<uint8_t>(C);
        for (int Bit = 0; Bit < 8; ++Bit)
            Crc = (Crc & 1) ? (Crc >> 1) ^ 0xA001 : Crc >> 1;
    }
    return Crc;
}

// Bit by bit: each byte is shifted into the low end of the 16-bit register
// and the 24-bit value is reduced modulo x^16 + x^12 + x^5 + 1, from 0xFFFF.
uint32_t Crc16ShiftInModel(std::string_view Data) {
    uint32_t Crc = 0xFFFF;
    for (char C : Data) {
        uint32_t Value = (Crc << 8) | static_cast<uint8_t>(C);
        for (int Bit = 23; Bit >= 16; --Bit)
            if (Value & (1u << Bit)) Value ^= 0x11021u << (Bit - 16);
        Crc = Value;
    }
    return Crc;
}

uint32_t Crc32Oracle(std::string_view Data) {
    CryptoPP::CRC32 Oracle;
    Oracle.Update(reinterpret_cast<const CryptoPP::byte*>(Data.data()), Data.size());
    CryptoPP::byte Digest[4];
    Oracle.Final(Digest); // low byte first
    return uint32_t{Digest[0]} | uint32_t{Digest[1]} << 8 | uint32_t{Digest[2]} << 16 |
           uint32_t{Digest[3]} << 24;
}

TEST(Checksum, CrcsMatchTheirModelsOverRandomInputs) {
    std::mt19937_64 Random(52);
    THash_CRC32 Crc32;
    THash_CRC16_CCITT Ccitt;
    Thash_CRC16_Standard Standard;
    for (int Run = 0; Run < 300; ++Run) {
        const size_t Length = Run < 150 ? static_cast<size_t>(Run) : Random() % 3000;
        const std::string Data = RandomBytes(Random, Length);
        SCOPED_TRACE(Length);
        EXPECT_EQ(SumOf(Crc32, Data), Crc32Oracle(Data));
        EXPECT_EQ(SumOf(Ccitt, Data), Crc16ShiftInModel(Data));
        EXPECT_EQ(SumOf(Standard, Data), Crc16ArcModel(Data));
    }
}

TEST(Checksum, Crc32AtEveryAlignmentAndSplit) {
    // Where the processor allows, calls of 128 to 255 bytes are folded with
    // 16-byte registers and longer ones with 32-byte registers, shorter ones
    // and the tails go through the tables; start, length and split points
    // must not matter.
    std::mt19937_64 Random(53);
    const std::string Data = RandomBytes(Random, 5000);
    for (int Run = 0; Run < 200; ++Run) {
        const size_t Start = Random() % 64;
        const size_t Length = Random() % (Data.size() - Start);
        const std::string_view Input(Data.data() + Start, Length);
        const uint32_t Expected = Crc32Oracle(Input);
        THash_CRC32 Hash;
        Hash.HashInit();
        size_t At = 0;
        while (At < Length) {
            const size_t N = std::min<size_t>(Random() % 400, Length - At);
            Hash.HashUpdate(Input.data() + At, static_cast<int64_t>(N));
            At += N;
        }
        Hash.HashFinal();
        ASSERT_EQ(SumOf(Hash), Expected) << "start " << Start << ", " << Length << " bytes";
        // The shared routine (whichever engine it picks) gives the register
        // of the table, one byte at a time.
        uint32_t ByteWise = 0x12345678;
        for (const char C : Input)
            ByteWise = (ByteWise >> 8) ^ CRC32Table[(ByteWise ^ static_cast<uint8_t>(C)) & 0xFF];
        ASSERT_EQ(Crc32(0x12345678, Input.data(), static_cast<int64_t>(Length)), ByteWise);
    }
}

TEST(Checksum, SecondHashFinal) {
    // CRC-32 complements its register back; the others leave Sum alone.
    THash_CRC32 Crc32;
    SumOf(Crc32, "123456789");
    Crc32.HashFinal();
    EXPECT_EQ(SumOf(Crc32), ~0xCBF43926u);
    for (const CheckCase& Case : CheckCases) {
        if (&Case.Class == &THash_CRC32::Class()) continue;
        const std::unique_ptr<THash> Hash = Case.Class.Create(nullptr);
        SumOf(*Hash, "123456789");
        Hash->HashFinal();
        EXPECT_EQ(SumOf(*Hash), Case.Check) << Case.Class.ClassName;
    }
}

TEST(Checksum, NothingFedForNoDataOrNoLength) {
    for (const CheckCase& Case : CheckCases) {
        const std::unique_ptr<THash> Hash = Case.Class.Create(nullptr);
        Hash->HashInit();
        Hash->HashUpdate("123456789", 9);
        Hash->HashUpdate(nullptr, 5);
        Hash->HashUpdate("abc", 0);
        Hash->HashUpdate("abc", -3);
        Hash->HashFinal();
        EXPECT_EQ(SumOf(*Hash), Case.Check) << Case.Class.ClassName;
    }
}

} // namespace
} // namespace quorvath::test
