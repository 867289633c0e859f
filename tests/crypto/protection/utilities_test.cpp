// Tests of the shared routines.
#include "crypto/protection/utilities.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>

#include "support/test_support.h"

namespace quorvath {
namespace {

using test::FromHex;
using test::ToHex;

// ------------------------------------------------------------- RandomFill

TEST(UtilitiesRandomFill, KnownValues) {
    // Result is the generator state after the last byte, which RandomFill returns, not a count or
    // a status.
    struct Case {
        const char* Before; // hexadecimal
        const char* After;
        uint32_t Result;
    };
    // Each step XORs the buffer's old byte into the low byte of the state, multiplies by
    // 0x08088405, adds 1 and stores the top byte. From seed 0, old byte 00 gives state 1 and
    // stores 00; old byte 01 gives 0x08088406, which is 134775814, and stores 08.
    const Case Cases[] = {
        {"00", "00", 1u},
        {"01", "08", 134775814u},
        {"00000000", "0008dc33", 870078620u},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Before);
        std::string Buffer = FromHex(C.Before);
        EXPECT_EQ(RandomFill(0, Buffer.data(), static_cast<int64_t>(Buffer.size())), C.Result);
        EXPECT_EQ(ToHex(Buffer), C.After);
    }
}

TEST(UtilitiesRandomFill, FollowsTheGenerator) {
    // The fixed seed makes a failing round repeat on the next run.
    std::mt19937_64 Random(5);
    for (int Round = 0; Round < 20; ++Round) {
        const uint32_t Seed = static_cast<uint32_t>(Random());
        const std::string Before = test::RandomBytes(Random, 37);
        std::string Buffer = Before;
        uint32_t Expected = Seed;
        std::string ExpectedBytes = Before;
        for (char& B : ExpectedBytes) {
            // Only the low byte of the state takes in the old byte; the upper 24 bits stay. The
            // cast to uint8_t keeps a char above 127 from being sign-extended into those bits.
            Expected = (Expected & 0xFFFFFF00u) | ((Expected & 0xFFu) ^ static_cast<uint8_t>(B));
            Expected = Expected * 0x08088405u + 1u;
            B = static_cast<char>(Expected >> 24);
        }
        EXPECT_EQ(RandomFill(Seed, Buffer.data(), 37), Expected);
        EXPECT_EQ(Buffer, ExpectedBytes);
    }
}

// A count of zero or less, or a null buffer even with a positive count, returns the seed unchanged
// and writes nothing.
TEST(UtilitiesRandomFill, NothingToFillReturnsTheSeed) {
    std::string Buffer = "abcd";
    EXPECT_EQ(RandomFill(1234, Buffer.data(), 0), 1234u);
    EXPECT_EQ(RandomFill(1234, Buffer.data(), -1), 1234u);
    EXPECT_EQ(RandomFill(1234, nullptr, 4), 1234u);
    EXPECT_EQ(Buffer, "abcd");
}

// The old contents are part of the input, so the seed alone does not fix the result: a caller who
// wants repeatable bytes must set the buffer first. With seed 99 the first byte becomes 0x1B over
// an old 00, but 0x13 over an old 01.
TEST(UtilitiesRandomFill, OldContentsChangeTheBytes) {
    std::string A(16, '\0'), B(16, '\x01');
    RandomFill(99, A.data(), 16);
    RandomFill(99, B.data(), 16);
    EXPECT_NE(A, B);
}

TEST(UtilitiesTimeSeed, Varies) {
    std::set<uint32_t> Seen;
    for (int I = 0; I < 100; ++I)
        Seen.insert(TimeSeed());
    // Calls close together may return the same seed, so the test asks only for two different
    // values among the hundred.
    EXPECT_GT(Seen.size(), 1u);
}

// --------------------------------------------------------------------- CRC

TEST(UtilitiesCrc, TablesAreThePublishedOnes) {
    // An entry is its index put through eight shift steps. For index 1 and the polynomial 0xA001
    // the register goes from 0xA001 through 0xF001 and 0xD801 to 0xC0C1.
    EXPECT_EQ(CRC16Table[0], 0x0000);
    EXPECT_EQ(CRC16Table[1], 0xC0C1);
    EXPECT_EQ(CRC16Table[255], 0x4040);
    EXPECT_EQ(CRC32Table[0], 0x00000000u);
    EXPECT_EQ(CRC32Table[1], 0x77073096u);
    EXPECT_EQ(CRC32Table[255], 0x2D02EF8Du);
}

TEST(UtilitiesCrc, CheckValues) {
    const char* Check = "123456789";
    // Crc32 works on the raw register: the caller supplies the all-ones start and does the final
    // inversion. Crc16 starts from 0 here and needs no final step.
    EXPECT_EQ(Crc32(0xFFFFFFFFu, Check, 9) ^ 0xFFFFFFFFu, 0xCBF43926u);
    EXPECT_EQ(Crc16(0, Check, 9), 0xBB3Du);
}

TEST(UtilitiesCrc, Crc16CarriesTheHighHalf) {
    // The register is passed as 32 bits but only its low half is the CRC. The upper half comes
    // back as it went in, so a caller who wants the plain 16-bit value must start with it zero or
    // mask it off.
    EXPECT_EQ(Crc16(0xABCD0000u, "123456789", 9), 0xABCDBB3Du);
}

TEST(UtilitiesCrc, NothingToReadReturnsTheRegister) {
    EXPECT_EQ(Crc16(0x12345678u, nullptr, 5), 0x12345678u);
    EXPECT_EQ(Crc16(0x12345678u, "a", 0), 0x12345678u);
    EXPECT_EQ(Crc32(0x12345678u, nullptr, 5), 0x12345678u);
    EXPECT_EQ(Crc32(0x12345678u, "a", -3), 0x12345678u);
}

TEST(UtilitiesCrc, MatchBitwiseReference) {
    std::mt19937_64 Random(32);
    const std::string Data = test::RandomBytes(Random, 1000);
    uint32_t C32 = 0xFFFFFFFFu, C16 = 0;
    for (const char Ch : Data) {
        // Without the cast a negative char would flip the upper 24 bits of the register too.
        C32 ^= static_cast<uint8_t>(Ch);
        C16 ^= static_cast<uint8_t>(Ch);
        for (int Bit = 0; Bit < 8; ++Bit) {
            // Bits leave at the low end, so the polynomial is in its reflected form and is XORed
            // in only when the bit shifted out was 1.
            C32 = (C32 & 1) ? (C32 >> 1) ^ 0xEDB88320u : C32 >> 1;
            C16 = (C16 & 1) ? (C16 >> 1) ^ 0xA001u : C16 >> 1;
        }
    }
    EXPECT_EQ(Crc32(0xFFFFFFFFu, Data.data(), 1000), C32);
    EXPECT_EQ(Crc16(0, Data.data(), 1000), C16);
    // In two pieces: the register carries over.
    EXPECT_EQ(Crc32(Crc32(0xFFFFFFFFu, Data.data(), 300), Data.data() + 300, 700), C32);
}

// ------------------------------------------------------- words and bits

TEST(UtilitiesWords, SwapBytes) {
    EXPECT_EQ(SwapBytes(0x01020304u), 0x04030201u);
    EXPECT_EQ(SwapBytes(0xFF000000u), 0x000000FFu);
}

TEST(UtilitiesWords, SwapBytesArray) {
    const uint32_t Source[3] = {0x01020304u, 0xAABBCCDDu, 0x00000001u};
    uint32_t Dest[3] = {};
    // The count is in 32-bit words, not bytes.
    SwapBytesArray(Source, Dest, 3);
    EXPECT_EQ(Dest[0], 0x04030201u);
    EXPECT_EQ(Dest[1], 0xDDCCBBAAu);
    EXPECT_EQ(Dest[2], 0x01000000u);
    uint32_t InPlace[3] = {0x01020304u, 0xAABBCCDDu, 0x00000001u};
    // Source and destination may be the same array.
    SwapBytesArray(InPlace, InPlace, 3);
    EXPECT_EQ(0, std::memcmp(InPlace, Dest, sizeof Dest));
    SwapBytesArray(InPlace, InPlace, 0);
    EXPECT_EQ(InPlace[0], 0x04030201u);
}

TEST(UtilitiesWords, ReverseBits) {
    EXPECT_EQ(ReverseBits(1u), 0x80000000u);
    EXPECT_EQ(ReverseBits(0x80000000u), 1u);
    // The hexadecimal digits come out in reverse order, each with its own four bits reversed: the
    // last digit 8 (1000) becomes the first digit 1 (0001), and 7 (0111) becomes E (1110).
    EXPECT_EQ(ReverseBits(0x12345678u), 0x1E6A2C48u);
    EXPECT_EQ(ReverseBits(0u), 0u);
    EXPECT_EQ(ReverseBits(0xFFFFFFFFu), 0xFFFFFFFFu);
    std::mt19937 Random(7);
    for (int I = 0; I < 100; ++I) {
        const uint32_t X = Random();
        uint32_t Expected = 0;
        for (int Bit = 0; Bit < 32; ++Bit)
            if (X >> Bit & 1) Expected |= 1u << (31 - Bit);
        EXPECT_EQ(ReverseBits(X), Expected);
    }
}

TEST(UtilitiesWords, Rotations) {
    EXPECT_EQ(RotateLeft(0x80000001u, 1), 0x00000003u);
    EXPECT_EQ(RotateRight(0x80000001u, 1), 0xC0000000u);
    EXPECT_EQ(RotateLeft(0x12345678u, 8), 0x34567812u);
    EXPECT_EQ(RotateRight(0x12345678u, 8), 0x78123456u);
    // Counts 0 and 32 are the edge cases: shifting a 32-bit word by 32 is undefined in C++, so
    // neither half of the rotation may do it.
    EXPECT_EQ(RotateLeft(0x12345678u, 0), 0x12345678u);
    EXPECT_EQ(RotateLeft(0x12345678u, 32), 0x12345678u); // N mod 32
    EXPECT_EQ(RotateLeft(0x12345678u, 40), 0x34567812u);
    EXPECT_EQ(RotateRight(0x12345678u, 32), 0x12345678u);
    // 255 is 7 * 32 + 31, so it rotates by 31.
    EXPECT_EQ(RotateRight(0x12345678u, 255), RotateRight(0x12345678u, 31));
    for (uint8_t N = 0; N < 64; ++N)
        EXPECT_EQ(RotateRight(RotateLeft(0xDEADBEEFu, N), N), 0xDEADBEEFu);
}

// ------------------------------------------------------------ byte ranges

TEST(UtilitiesBytes, CompareBytes) {
    // The result is the difference of the first two bytes that differ, here 99 - 100. Callers may
    // rely on its sign, but it is not limited to -1, 0 and 1.
    EXPECT_EQ(CompareBytes("abc", "abd", 3), -1);
    EXPECT_EQ(CompareBytes("abd", "abc", 3), 1);
    EXPECT_EQ(CompareBytes("abc", "abc", 3), 0);
    EXPECT_EQ(CompareBytes("abc", "xyz", 0), 0);
    EXPECT_EQ(CompareBytes("abc", "abd", 2), 0);
    // Taken as unsigned bytes.
    EXPECT_EQ(CompareBytes("\x80", "\x01", 1), 127);
    EXPECT_EQ(CompareBytes("\x01", "\xFF", 1), -254);
    // A zero byte does not end the comparison; only the count does, so the second bytes give 0 -
    // 255.
    EXPECT_EQ(CompareBytes("a\x00", "a\xFF", 2), -255);
}

TEST(UtilitiesBytes, XorBytes) {
    std::mt19937_64 Random(9);
    // Lengths from 0 to 40 include those that are no multiple of 4 or 8, so leftover bytes at the
    // end are checked as well.
    for (size_t Count = 0; Count <= 40; ++Count) {
        SCOPED_TRACE(Count);
        const std::string A = test::RandomBytes(Random, Count);
        const std::string B = test::RandomBytes(Random, Count);
        std::string Expected(Count, '\0');
        for (size_t I = 0; I < Count; ++I)
            Expected[I] = static_cast<char>(A[I] ^ B[I]);

        // The filler is not zero, so that a byte left unwritten shows up as a difference.
        std::string Out(Count, '\x5A');
        XorBytes(A.data(), B.data(), static_cast<int64_t>(Count), Out.data());
        EXPECT_EQ(Out, Expected);

        // Out may be the same buffer as either input, which holds only while input bytes are read
        // before their place is overwritten.
        std::string InA = A; // Out is A
        XorBytes(InA.data(), B.data(), static_cast<int64_t>(Count), InA.data());
        EXPECT_EQ(InA, Expected);

        std::string InB = B; // Out is B
        XorBytes(A.data(), InB.data(), static_cast<int64_t>(Count), InB.data());
        EXPECT_EQ(InB, Expected);
    }
}

TEST(UtilitiesBytes, XorBytesWithCountZeroWritesNothing) {
    std::string Out = "keep";
    XorBytes("abcd", "efgh", 0, Out.data());
    EXPECT_EQ(Out, "keep");
    XorBytes("abcd", "efgh", -4, Out.data());
    EXPECT_EQ(Out, "keep");
}

TEST(UtilitiesBytes, XorBytesDoesNotTouchBeyondCount) {
    // 13 is no multiple of a word size, and five more bytes follow inside the string, so a write
    // that runs past the count is seen. Equal inputs make the 13 written bytes zero.
    std::string Out = "0123456789ABCDEFGH";
    XorBytes("aaaaaaaaaaaaaaaaaa", "aaaaaaaaaaaaaaaaaa", 13, Out.data());
    EXPECT_EQ(Out.substr(13), "DEFGH");
    EXPECT_EQ(Out.substr(0, 13), std::string(13, '\0'));
}

TEST(UtilitiesBytes, WipeBytes) {
    std::string Buffer = "secret key";
    WipeBytes(Buffer.data(), Buffer.size(), 0xAA);
    EXPECT_EQ(Buffer, std::string(10, '\xAA'));
    // Without a third argument the fill byte is zero. Bytes after the count keep the earlier 0xAA.
    WipeBytes(Buffer.data(), 4);
    EXPECT_EQ(Buffer, std::string(4, '\0') + std::string(6, '\xAA'));
}

// ------------------------------------------------------------------ names

TEST(UtilitiesNames, ShortClassName) {
    EXPECT_EQ(ShortClassName("TStringFormat_HEX"), "HEX");
    EXPECT_EQ(ShortClassName("TCipher_Blowfish"), "Blowfish");
    EXPECT_EQ(ShortClassName("TCipher_3Way"), "3Way");
    EXPECT_EQ(ShortClassName("THash_SHA_1"), "SHA_1"); // only up to the first underscore
    // A name with no underscore comes back whole, while one that ends at its underscore gives an
    // empty text.
    EXPECT_EQ(ShortClassName("TStringFormat"), "TStringFormat");
    EXPECT_EQ(ShortClassName("T_"), "");
    EXPECT_EQ(ShortClassName(""), "");
    EXPECT_EQ(ShortClassName(static_cast<const char*>(nullptr)), "");

    // This type is declared only here, so the pointer overload depends on the ClassName member and
    // not on a common base class.
    struct Descriptor {
        const char* ClassName;
    };
    const Descriptor Blowfish{"TCipher_Blowfish"};
    EXPECT_EQ(ShortClassName(&Blowfish), "Blowfish");
    EXPECT_EQ(ShortClassName(static_cast<const Descriptor*>(nullptr)), "");
}

TEST(UtilitiesNames, TrimBlanks) {
    EXPECT_EQ(TrimBlanks("  a b \t\r\n"), "a b");
    EXPECT_EQ(TrimBlanks("\x01x\x20"), "x");
    // The length is given because a view made from the bare literal would end at its leading zero
    // and be empty.
    EXPECT_EQ(TrimBlanks(std::string_view("\0x\0", 3)), "x");
    EXPECT_EQ(TrimBlanks(" \t\r\n "), "");
    EXPECT_EQ(TrimBlanks(""), "");
    EXPECT_EQ(TrimBlanks("abc"), "abc");
    // Codes above 32 stay, also bytes above 127.
    EXPECT_EQ(TrimBlanks("\x7F"
                         "a\x7F"),
              "\x7F"
              "a\x7F");
    // As a signed char 0xA0 is -96, which is below 32; it stays only because the bytes are
    // compared as unsigned.
    EXPECT_EQ(TrimBlanks("\xA0x\xA0"), "\xA0x\xA0");
}

TEST(UtilitiesNames, SameTextIgnoringCase) {
    EXPECT_TRUE(SameTextIgnoringCase("Blowfish", "BLOWFISH"));
    EXPECT_TRUE(SameTextIgnoringCase("", ""));
    EXPECT_FALSE(SameTextIgnoringCase("Blowfish", "Blowfis"));
    EXPECT_FALSE(SameTextIgnoringCase("a", "b"));
    // These two codes, 0x5B and 0x7B, differ by 0x20 just as a capital and its small letter do, so
    // case folding must check for letters before it changes that bit.
    EXPECT_FALSE(SameTextIgnoringCase("[", "{")); // not letters
}

TEST(UtilitiesSelfTestInput, HasThirtyTwoBytes) {
    EXPECT_EQ(SelfTestInputSize, 32u);
}

} // namespace
} // namespace quorvath
