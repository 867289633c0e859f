// Tests of the string formats: the six built-in formats, the
// registry, BytesToText and TextToBytes with their failures.
#include "crypto/protection/string_format.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "crypto/protection/exceptions.h"
#include "crypto/protection/hex_format.h"
#include "crypto/protection/mime64_format.h"
#include "crypto/protection/uu_format.h"
#include "support/test_support.h"

namespace quorvath {
namespace {

using test::FromHex;
using test::ToHex;

// The message of the EStringFormat that Call raises; fails when it raises
// nothing or something else.
template <class F> std::string StringFormatError(F Call) {
    // EStringFormat has to be caught first: the later handler takes any std::exception and would
    // report an expected refusal as a failure if it stood before this one.
    try {
        Call();
    } catch (const EStringFormat& E) {
        // The message is copied into the returned string while the exception object still exists;
        // the pointer from what() must not outlive the handler.
        return E.what();
    } catch (const std::exception& E) {
        // ADD_FAILURE records the failure and lets the function go on, so a value still has to be
        // returned. The fatal GoogleTest macros cannot be used in a function that returns a
        // string.
        ADD_FAILURE() << "unexpected exception: " << E.what();
        return {};
    }
    // Reached only when Call returned normally. The callers expect non-empty messages, so the
    // empty result makes their comparison fail as well and shows which call it was.
    ADD_FAILURE() << "no EStringFormat raised";
    return {};
}

// A format of a chosen number that does not override FormatTitle; it may
// refuse every input.
class TTestFormat : public TStringFormat {
  public:
    // In the initializers the name outside the parentheses is the member and the one inside is the
    // parameter. With Refuse left at false the object behaves as a copy format, because it
    // inherits both conversions from TStringFormat.
    explicit TTestFormat(int32_t Number, bool Refuse = false) : Number(Number), Refuse(Refuse) {}
    int32_t FormatNumber() const override { return Number; }
    // The direction argument is ignored, so one refusing object makes both BytesToText and
    // TextToBytes fail, each with its own message.
    bool CheckInput(const void*, int64_t, uint8_t) const override { return !Refuse; }
    // The inherited FormatTitle derives the title "Test" from this name, and the tests compare
    // that title and the messages built from it. Changing the name changes those expected strings.
    const char* ClassName() const override { return "TStringFormat_Test"; }

  private:
    int32_t Number;
    bool Refuse;
};

// Puts the built-in format of the same number back when a test that replaced
// one ends.
class RestoreBuiltIns {
  public:
    // The work is done in the destructor so that it also happens when a failed ASSERT leaves the
    // test early. Otherwise the replacement would stay registered for later tests in the same
    // process.
    ~RestoreBuiltIns() {
        // Each of these numbers already has an entry, so AddFormats swaps the objects back in
        // place and the order stays as it was. A number that a test appended would not be removed
        // by this.
        AddFormats({&TStringFormat::Class(), &TStringFormat_HEX::Class(),
                    &TStringFormat_HEXL::Class(), &TStringFormat_MIME64::Class(),
                    &TStringFormat_UU::Class(), &TStringFormat_XX::Class()});
    }
};

// A reference encoder that shares no code with the format under test, so an error made alike in
// encoding and decoding is still noticed.
std::string OpenSslBase64(const std::string& Bytes) {
    // Base64 needs 4 characters for each started group of 3 bytes, and EVP_EncodeBlock also writes
    // a terminating zero, hence the extra 1. For 4 bytes this is 4 * (6 / 3) + 1 = 9; for no bytes
    // it is 1.
    std::string Text(4 * ((Bytes.size() + 2) / 3) + 1, '\0');
    // The length parameter is an int, so the input must fit in one. The returned count leaves out
    // the terminating zero.
    const int Written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(Text.data()),
                                        reinterpret_cast<const unsigned char*>(Bytes.data()),
                                        static_cast<int>(Bytes.size()));
    // Cuts off the terminating zero, which would otherwise count as part of the string and break
    // comparisons: 4 bytes leave 8 characters of the 9 reserved.
    Text.resize(static_cast<size_t>(Written));
    return Text;
}

// ---------------------------------------------------------------- registry

TEST(StringFormatRegistry, HoldsTheSixFormatsInOrder) {
    const auto& Registry = FormatRegistry();
    // Fatal on purpose: the lines below index up to 5 and would read past the end of a shorter
    // registry.
    ASSERT_EQ(Registry.size(), 6u);
    EXPECT_EQ(Registry[0], &TStringFormat::Class());
    EXPECT_EQ(Registry[1], &TStringFormat_HEX::Class());
    EXPECT_EQ(Registry[2], &TStringFormat_HEXL::Class());
    EXPECT_EQ(Registry[3], &TStringFormat_MIME64::Class());
    EXPECT_EQ(Registry[4], &TStringFormat_UU::Class());
    EXPECT_EQ(Registry[5], &TStringFormat_XX::Class());
}

TEST(StringFormatRegistry, ClassesDescribeThemselves) {
    struct Row {
        const TStringFormat* Format;
        int32_t Number;
        const char* Title;
        const char* ClassName;
    };
    const Row Rows[] = {
        {&TStringFormat::Class(), 1, "copy Input to Output", "TStringFormat"},
        {&TStringFormat_HEX::Class(), 16, "Hexadecimal", "TStringFormat_HEX"},
        {&TStringFormat_HEXL::Class(), 1016, "Hexadecimal lowercase", "TStringFormat_HEXL"},
        {&TStringFormat_MIME64::Class(), 4196, "MIME Base 64", "TStringFormat_MIME64"},
        {&TStringFormat_UU::Class(), 21845, "UU Coding", "TStringFormat_UU"},
        {&TStringFormat_XX::Class(), 22616, "XX Coding", "TStringFormat_XX"},
    };
    for (const Row& R : Rows) {
        SCOPED_TRACE(R.ClassName);
        EXPECT_EQ(R.Format->FormatNumber(), R.Number);
        EXPECT_EQ(R.Format->FormatTitle(), R.Title);
        // ClassName returns a C string, so the contents are compared; EXPECT_EQ would compare the
        // two addresses.
        EXPECT_STREQ(R.Format->ClassName(), R.ClassName);
        // Compares addresses, not properties: looking up the number must lead to the very object
        // that Class() returns.
        EXPECT_EQ(FindFormat(R.Number), R.Format);
    }
    // The same two numbers that the rows give in decimal: 0x5555 is 21845 and 0x5858 is 22616.
    EXPECT_EQ(fmtUU, 0x5555);
    EXPECT_EQ(fmtXX, 0x5858);
}

// The other tests identify a format by its address, which only works if repeated calls of Class()
// return the same object.
TEST(StringFormatRegistry, EachClassIsOneObject) {
    EXPECT_EQ(&TStringFormat::Class(), &TStringFormat::Class());
    EXPECT_EQ(&TStringFormat_HEX::Class(), &TStringFormat_HEX::Class());
    EXPECT_EQ(&TStringFormat_HEXL::Class(), &TStringFormat_HEXL::Class());
    EXPECT_EQ(&TStringFormat_MIME64::Class(), &TStringFormat_MIME64::Class());
    EXPECT_EQ(&TStringFormat_UU::Class(), &TStringFormat_UU::Class());
    EXPECT_EQ(&TStringFormat_XX::Class(), &TStringFormat_XX::Class());
}

TEST(StringFormatRegistry, MinusOneFindsTheFallbackFormat) {
    EXPECT_EQ(FallbackFormat, 4196);
    // -1 is no registered number but a request for the fallback, so the result is the object
    // registered under 4196.
    EXPECT_EQ(FindFormat(-1), &TStringFormat_MIME64::Class());
    // FindFormat answers an unknown number with null and raises nothing. The exception for such a
    // number comes from BytesToText and TextToBytes, and 0 does not raise even there.
    EXPECT_EQ(FindFormat(0), nullptr);
    EXPECT_EQ(FindFormat(7), nullptr);
    EXPECT_EQ(FindFormat(-2), nullptr);
}

TEST(StringFormatRegistry, AddFormatsReplacesAFormatOfTheSameNumberInPlace) {
    // Declared before the replacement is registered, so that the built-in comes back on every way
    // out of the test, including the fatal size check below.
    RestoreBuiltIns Restore;
    // The registry keeps the pointer it is given, as the address comparison below shows, so the
    // object must live longer than the test body.
    static const TTestFormat Replacement(fmtHEX);
    AddFormats({&Replacement});
    const auto& Registry = FormatRegistry();
    ASSERT_EQ(Registry.size(), 6u);
    // Index 1 is the place the hexadecimal format had. The replacement takes it over, and the
    // neighbour at index 2 does not move.
    EXPECT_EQ(Registry[1], &Replacement);
    EXPECT_EQ(Registry[2], &TStringFormat_HEXL::Class());
    EXPECT_EQ(FindFormat(fmtHEX), &Replacement);
    // The replacement is a copy format: it now serves number 16.
    EXPECT_EQ(BytesToText(std::string("\x01\xAB", 2), fmtHEX), std::string("\x01\xAB", 2));
}

TEST(StringFormatRegistry, AddFormatsSkipsNullAndNumberMinusOne) {
    static const TTestFormat Minus(-1);
    // Both entries are passed over without an exception. If the format numbered -1 were
    // registered, it would compete with the use of -1 for the fallback, which the lookup below
    // rules out.
    AddFormats({nullptr, &Minus});
    EXPECT_EQ(FormatRegistry().size(), 6u);
    EXPECT_EQ(FindFormat(-1), &TStringFormat_MIME64::Class());
    // Registering a built-in again keeps its place.
    AddFormats({&TStringFormat_MIME64::Class()});
    ASSERT_EQ(FormatRegistry().size(), 6u);
    EXPECT_EQ(FormatRegistry()[3], &TStringFormat_MIME64::Class());
}

// The third object carries the number of the first, so it replaces that one at index 6 within the
// same call. Six built-ins and two new numbers give 8 entries, not 9. The child has to end through
// std::exit, since EXPECT_EXIT fails when its statement runs to the end.
TEST(StringFormatRegistry, AddFormatsAppendsANewNumber) {
    // Run in a child process: the registry keeps what is appended.
    EXPECT_EXIT(
        {
            static const TTestFormat First(777);
            static const TTestFormat Second(778);
            static const TTestFormat Again(777);
            AddFormats({&First, &Second, &Again});
            const auto& Registry = FormatRegistry();
            const bool Ok = Registry.size() == 8 && Registry[6] == &Again &&
                            Registry[7] == &Second && FindFormat(777) == &Again &&
                            BytesToText("abc", -1, 777) == "abc";
            std::exit(Ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// ------------------------------------------------------- the base format

TEST(StringFormatCopy, CopiesBytesBothWays) {
    // The length is given because the second byte is zero; without it the string would stop after
    // "a".
    const std::string Bytes("a\0b\xFF", 4);
    const TStringFormat& Copy = TStringFormat::Class();
    EXPECT_EQ(Copy.EncodeText(Bytes.data(), 4), Bytes);
    EXPECT_EQ(Copy.DecodeText(Bytes.data(), 4), Bytes);
    EXPECT_EQ(Copy.EncodeText(Bytes.data(), 0), "");
    // A null pointer gives an empty result even with a positive length, so the length alone must
    // not lead to a read.
    EXPECT_EQ(Copy.DecodeText(nullptr, 4), "");
    // The last argument of CheckInput tells the direction: 0 checks bytes that are to be encoded,
    // 1 checks text that is to be decoded. The copy format accepts both.
    EXPECT_TRUE(Copy.CheckInput(Bytes.data(), 4, 0));
    EXPECT_TRUE(Copy.CheckInput(Bytes.data(), 4, 1));
    EXPECT_EQ(BytesToText(Bytes, fmtCopy), Bytes);
    EXPECT_EQ(TextToBytes(Bytes, fmtCopy), Bytes);
}

TEST(StringFormatCopy, SubclassWithoutItsOwnTitleIsTitledByItsShortClassName) {
    const TTestFormat Format(12345);
    // The inherited title is the class name without its "TStringFormat_" part.
    EXPECT_EQ(Format.FormatTitle(), "Test");
}

// ------------------------------------------------- BytesToText, TextToBytes

TEST(StringFormatConvert, FormatZeroGivesEmptyResults) {
    // 0 is not registered either, yet it gives an empty result for non-empty input where another
    // unknown number such as 7 raises EStringFormat.
    EXPECT_EQ(BytesToText("abc", 3, 0), "");
    EXPECT_EQ(TextToBytes("abc", 3, 0), "");
}

TEST(StringFormatConvert, EmptyOrNullInputGivesEmptyResults) {
    for (int32_t Format : {1, 16, 1016, 4196, 21845, 22616, -1}) {
        SCOPED_TRACE(Format);
        // The length 5 does not match any memory here, so null has to be recognised before the
        // input is read.
        EXPECT_EQ(BytesToText(nullptr, 5, Format), "");
        EXPECT_EQ(TextToBytes(nullptr, 5, Format), "");
        EXPECT_EQ(BytesToText("", 0, Format), "");
        EXPECT_EQ(TextToBytes("", -1, Format), "");
    }
    // The format is looked up only for input that is not empty.
    EXPECT_EQ(BytesToText("", 0, 7), "");
    EXPECT_EQ(TextToBytes(nullptr, 3, 7), "");
}

TEST(StringFormatConvert, NegativeLengthMeansZeroTerminated) {
    EXPECT_EQ(BytesToText("abc", -1, fmtHEX), "616263");
    EXPECT_EQ(TextToBytes("616263", -1, fmtHEX), "abc");
    // The two -1 arguments mean different things: the first asks for the length to be counted up
    // to the zero byte, the second for the fallback format, MIME Base 64.
    EXPECT_EQ(BytesToText("foobar", -1, -1), "Zm9vYmFy");
    EXPECT_EQ(TextToBytes("Zm9vYmFy", -1, -1), "foobar");
    EXPECT_EQ(BytesToText("abc", -1, fmtCopy), "abc");
    // The formats' own conversions count a zero-terminated input too.
    EXPECT_EQ(TStringFormat_HEX::Class().EncodeText("ab", -1), "6162");
    EXPECT_EQ(TStringFormat_HEXL::Class().DecodeText("6a6b", -1), "jk");
    EXPECT_EQ(TStringFormat_MIME64::Class().EncodeText("ab", -1), "YWI=");
    EXPECT_EQ(TStringFormat_MIME64::Class().DecodeText("YWI=", -1), "ab");
    // "#" is the count 3 (35 - 32). The bytes 0x61 0x62 0x63 split into the 6-bit values 24, 22, 9
    // and 35, which are the digits "8", "6", ")" and "C".
    EXPECT_EQ(TStringFormat_UU::Class().EncodeText("abc", -1), "#86)C");
    EXPECT_EQ(TStringFormat_XX::Class().DecodeText("1MK7X", -1), "abc");
}

TEST(StringFormatConvert, UnknownFormatNumberIsRefusedWithTheNumberAsPassed) {
    EXPECT_EQ(StringFormatError([] { BytesToText("abc", 3, 7); }),
              "String Format \"7\" not exists.");
    EXPECT_EQ(StringFormatError([] { TextToBytes("abc", 3, 7); }),
              "String Format \"7\" not exists.");
    // Of the negative numbers tested, only -1 stands for the fallback. -5 is treated like any
    // unknown number, and the message repeats it with its sign.
    EXPECT_EQ(StringFormatError([] { TextToBytes("abc", -1, -5); }),
              "String Format \"-5\" not exists.");
    EXPECT_EQ(StringFormatError([] { BytesToText("abc", 3, 4197); }),
              "String Format \"4197\" not exists.");
}

TEST(StringFormatConvert, RefusedTextNamesTheFormatTitle) {
    EXPECT_EQ(StringFormatError([] { TextToBytes("QU!I", -1, fmtMIME64); }),
              "Input is not an valid MIME Base 64 Format.");
    // With -1 the message carries the title of the format that was really used, not the number
    // passed.
    EXPECT_EQ(StringFormatError([] { TextToBytes("QU!I", -1, -1); }),
              "Input is not an valid MIME Base 64 Format.");
    EXPECT_EQ(StringFormatError([] { TextToBytes("1g", -1, fmtHEX); }),
              "Input is not an valid Hexadecimal Format.");
    EXPECT_EQ(StringFormatError([] { TextToBytes("1g", -1, fmtHEXL); }),
              "Input is not an valid Hexadecimal lowercase Format.");
    // Upper and lower case differ in UU: "#86)C" decodes to "abc", while "c" lies above 95, the
    // last digit code, and is refused.
    EXPECT_EQ(StringFormatError([] { TextToBytes("#86)c", -1, fmtUU); }),
              "Input is not an valid UU Coding Format.");
    EXPECT_EQ(StringFormatError([] { TextToBytes("1MK7X!", -1, fmtXX); }),
              "Input is not an valid XX Coding Format.");
    // A zero byte is no character of any table.
    EXPECT_EQ(StringFormatError([] { TextToBytes(std::string("QUI\0", 4), fmtMIME64); }),
              "Input is not an valid MIME Base 64 Format.");
}

TEST(StringFormatConvert, RefusedBytesNameTheFormatTitle) {
    RestoreBuiltIns Restore;
    // Takes the number of the copy format, so calls with fmtCopy reach an object that refuses
    // everything. The wording differs by direction: bytes "can not be convert", text "is not an
    // valid" format.
    static const TTestFormat Refusing(fmtCopy, /*Refuse=*/true);
    AddFormats({&Refusing});
    EXPECT_EQ(StringFormatError([] { BytesToText("abc", 3, fmtCopy); }),
              "Input can not be convert to Test Format.");
    EXPECT_EQ(StringFormatError([] { TextToBytes("abc", 3, fmtCopy); }),
              "Input is not an valid Test Format.");
}

TEST(StringFormatConvert, NoBuiltInFormatRefusesBytes) {
    std::string All;
    for (int B = 0; B < 256; ++B)
        All.push_back(static_cast<char>(B));
    // Walks the registry itself, so a format registered under a further number would be tested
    // too. All contains a zero byte, which is why the lengths are passed and not counted.
    for (const TStringFormat* Format : FormatRegistry()) {
        SCOPED_TRACE(Format->ClassName());
        EXPECT_TRUE(Format->CheckInput(All.data(), 256, 0));
        const std::string Text = BytesToText(All, Format->FormatNumber());
        EXPECT_EQ(TextToBytes(Text, Format->FormatNumber()), All);
    }
}

// ------------------------------------------------------------ MIME Base 64

// RFC 4648, "The Base16, Base32, and Base64 Data Encodings", section 10
// (Test Vectors).
struct Rfc4648Vector {
    // The tests pass this with length -1, so a vector cannot contain a zero byte.
    const char* Bytes;
    // With padding, as the encoder writes it. "fo" is 0x66 0x6F, which gives the 6-bit values 25,
    // 38 and 60 (the last filled up with two zero bits), so "Zm8" and one pad.
    const char* Base64;
    const char* Base16;
};
const Rfc4648Vector kRfc4648[] = {
    {"", "", ""},
    {"f", "Zg==", "66"},
    {"fo", "Zm8=", "666F"},
    {"foo", "Zm9v", "666F6F"},
    {"foob", "Zm9vYg==", "666F6F62"},
    {"fooba", "Zm9vYmE=", "666F6F6261"},
    {"foobar", "Zm9vYmFy", "666F6F626172"},
};

TEST(StringFormatMIME64, Rfc4648TestVectors) {
    for (const Rfc4648Vector& V : kRfc4648) {
        SCOPED_TRACE(V.Bytes);
        EXPECT_EQ(BytesToText(V.Bytes, -1, fmtMIME64), V.Base64);
        EXPECT_EQ(TextToBytes(V.Base64, -1, fmtMIME64), V.Bytes);
        EXPECT_EQ(BytesToText(V.Bytes, -1, -1), V.Base64);
        EXPECT_EQ(TextToBytes(V.Base64, -1, -1), V.Bytes);
    }
}

TEST(StringFormatMIME64, MatchesOpenSslAndMinusOneForAnyBytes) {
    // The seed is fixed, so the generator yields the same numbers in every run and a failing
    // length can be repeated.
    std::mt19937_64 Random(4196);
    // The range covers all three remainders of the length divided by 3, and so no, one and two
    // pads. At 200 bytes the text has 4 * 67 = 268 characters, long enough to show that the
    // encoder inserts no line breaks, since EVP_EncodeBlock writes none.
    for (size_t Length = 0; Length <= 200; ++Length) {
        SCOPED_TRACE(Length);
        const std::string Bytes = test::RandomBytes(Random, Length);
        const std::string Text = BytesToText(Bytes, fmtMIME64);
        EXPECT_EQ(Text, OpenSslBase64(Bytes));
        EXPECT_EQ(BytesToText(Bytes, -1), Text);
        EXPECT_EQ(TextToBytes(Text, -1), Bytes);
        EXPECT_EQ(TextToBytes(Text, fmtMIME64), Bytes);
    }
}

TEST(StringFormatMIME64, DecodingRules) {
    struct Case {
        const char* Name;
        std::string Text;
        std::string Bytes; // as hexadecimal
    };
    // Pads are decoded as the value 0, and their total is then taken off the end of the result.
    // "QQ==QUI=" decodes to 41 00 00 41 42 00; its three pads remove the last three bytes and
    // leave 41 00 00. "====" gives 3 bytes but has 4 pads, so the result stops at empty. Without
    // pads only whole bytes count: "QUI" has 18 bits and gives 2 bytes, "Q" has 6 bits and gives
    // none.
    const Case Cases[] = {
        {"unpadded two bytes", "QUI", "4142"},
        {"padded two bytes", "QUI=", "4142"},
        {"unpadded one byte", "QQ", "41"},
        {"line breaks and blanks", " Zm9v\r\nYm Fy\r\n", "666f6f626172"},
        {"trailing line feed", "Zm9vYmFy\n", "666f6f626172"},
        {"every skipped character", "Zm$()[]{},;:-_\\*\"'\t\n\r 9vYmFy", "666f6f626172"},
        {"pad inside the text counts as 0 and shortens the end", "QQ==QUI=", "410000"},
        {"only pads", "====", ""},
        {"one digit", "Q", ""},
        {"three pads", "Q===", ""},
        {"long text with line breaks every 76 characters",
         std::string(76, 'A') + "\r\n" + std::string(24, 'A') + "\r\n", std::string(150, '0')},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        // ToHex writes lower-case digits, so the expected values must be lower case too.
        EXPECT_EQ(ToHex(TextToBytes(C.Text, fmtMIME64)), C.Bytes);
    }
}

TEST(StringFormatMIME64, DecodeTextItselfSkipsCharactersOutsideTheTable) {
    // CheckInput refuses "!" and "."; DecodeText called directly skips them.
    EXPECT_EQ(TStringFormat_MIME64::Class().DecodeText("Zm9v!Ym.Fy", -1), "foobar");
}

TEST(StringFormatMIME64, CheckInputUsesTheMimeTable) {
    const TStringFormat& Mime = TStringFormat_MIME64::Class();
    EXPECT_TRUE(Mime.CheckInput("AZaz09+/= $()[]{},;:-_\\*\"'\t\n\r", -1, 1));
    // Each character is checked alone, so that one refusal cannot hide another character that is
    // wrongly accepted. "\xE9" is a negative value where char is signed, which matters if it is
    // used as a table index.
    for (const char* Bad : {"!", ".", "#", "%", "@", "~", "|", "\xE9"}) {
        SCOPED_TRACE(Bad);
        EXPECT_FALSE(Mime.CheckInput(Bad, -1, 1));
        // The same characters are fine as bytes to encode, because the table only limits text that
        // is to be decoded.
        EXPECT_TRUE(Mime.CheckInput(Bad, -1, 0));
    }
}

// ------------------------------------------------------------- hexadecimal

TEST(StringFormatHEX, Rfc4648Base16TestVectors) {
    for (const Rfc4648Vector& V : kRfc4648) {
        SCOPED_TRACE(V.Bytes);
        EXPECT_EQ(BytesToText(V.Bytes, -1, fmtHEX), V.Base16);
        EXPECT_EQ(TextToBytes(V.Base16, -1, fmtHEX), V.Bytes);
    }
}

TEST(StringFormatHEX, EncodesUpperAndLowerCase) {
    const std::string Bytes = FromHex("01AB");
    EXPECT_EQ(BytesToText(Bytes, fmtHEX), "01AB");
    EXPECT_EQ(BytesToText(Bytes, fmtHEXL), "01ab");
    // The case of the output depends on the format alone, and a zero byte keeps both its digits.
    EXPECT_EQ(BytesToText(FromHex("00FFa5"), fmtHEXL), "00ffa5");
}

TEST(StringFormatHEX, DecodingRules) {
    struct Case {
        const char* Text;
        const char* Bytes; // as hexadecimal
        const char* Rule;
    };
    // Digits are paired across skipped characters, and only the first marker discards what was
    // read before it. In "0x0A 0x0B" the first x drops the 0, then 0 and A give 0a. The next 0
    // waits, the second x is skipped, the following 0 completes 00, and the last B stays unpaired
    // and is dropped.
    const Case Cases[] = {
        {"1F", "1f", "upper-case digits"},
        {"1f", "1f", "lower-case digits"},
        {"0x1F", "1f", "the marker discards the 0 before it"},
        {"0X1F", "1f", "the marker in upper case"},
        {"$1F", "1f", "the marker $"},
        {"1 2 3", "12", "blanks skipped, final unpaired digit dropped"},
        {"ABC", "ab", "final unpaired digit dropped"},
        {"12$34$56", "3456", "the first marker starts afresh, later ones are skipped"},
        {"12x34X56", "3456", "the same with x and X"},
        {"1$F", "", "the first marker drops a pending half byte"},
        {"0x0A 0x0B", "0a00", "the second x is skipped, so its 0 pairs with the next 0"},
        {"01:AB:cd", "01abcd", "separators skipped"},
        {"h'1F'", "1f", "h and quotes skipped"},
        {"(01,02)[03;04]{05-06}/07_08\\09*0A+0B\"0C\t0D\r\n", "0102030405060708090a0b0c0d",
         "every further table character skipped"},
        {"DEADbeef", "deadbeef", "mixed case"},
        {"", "", "empty text"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(std::string(C.Text) + ": " + C.Rule);
        EXPECT_EQ(ToHex(TextToBytes(C.Text, -1, fmtHEX)), C.Bytes);
        // The two formats differ only in what they write; when reading, both take either case and
        // follow the same rules.
        EXPECT_EQ(ToHex(TextToBytes(C.Text, -1, fmtHEXL)), C.Bytes);
    }
}

TEST(StringFormatHEX, DecodeTextItselfSkipsCharactersOutsideTheTable) {
    // "g" is passed over, so 1 and 2 form one byte. Through TextToBytes such a text raises an
    // exception, because the check comes before the decoding.
    EXPECT_EQ(ToHex(TStringFormat_HEX::Class().DecodeText("1g2", -1)), "12");
}

TEST(StringFormatHEX, CheckInputUsesTheWholeTable) {
    // The casts give both elements the same pointer type; without them the type of the braced list
    // cannot be deduced from two different classes.
    for (const TStringFormat* Format :
         {static_cast<const TStringFormat*>(&TStringFormat_HEX::Class()),
          static_cast<const TStringFormat*>(&TStringFormat_HEXL::Class())}) {
        SCOPED_TRACE(Format->ClassName());
        EXPECT_TRUE(
            Format->CheckInput("0123456789abcdefABCDEFxX$ hH()[]{},;:-_/\\*+\"'\t\n\r", -1, 1));
        // "=" is refused here although the MIME table contains it: each format checks against its
        // own table.
        for (const char* Bad : {"g", "G", "!", ".", "=", "y", "\xFF"}) {
            SCOPED_TRACE(Bad);
            EXPECT_FALSE(Format->CheckInput(Bad, -1, 1));
            EXPECT_TRUE(Format->CheckInput(Bad, -1, 0));
        }
    }
}

TEST(StringFormatHEX, RoundTripsBothCases) {
    std::mt19937_64 Random(16);
    for (size_t Length = 0; Length <= 64; ++Length) {
        const std::string Bytes = test::RandomBytes(Random, Length);
        EXPECT_EQ(TextToBytes(BytesToText(Bytes, fmtHEX), fmtHEX), Bytes);
        EXPECT_EQ(TextToBytes(BytesToText(Bytes, fmtHEXL), fmtHEXL), Bytes);
        // A round trip alone would also pass if encoder and decoder shared a mistake, so the
        // digits are compared with those of the test helper as well.
        EXPECT_EQ(BytesToText(Bytes, fmtHEXL), ToHex(Bytes));
    }
}

// ------------------------------------------------------------------ alphabets

TEST(StringFormatAlphabets, HaveTheSizesAndDigitsOfTheTables) {
    EXPECT_EQ(std::strlen(TStringFormat_HEX::Class().Alphabet()), 48u);
    EXPECT_EQ(std::strlen(TStringFormat_HEXL::Class().Alphabet()), 48u);
    // 85 is made up of the 64 digits, the pad, and the 20 skipped characters that the decoding
    // test lists.
    EXPECT_EQ(std::strlen(TStringFormat_MIME64::Class().Alphabet()), 85u);
    EXPECT_EQ(std::strlen(TStringFormat_UU::Class().Alphabet()), 68u);
    EXPECT_EQ(std::strlen(TStringFormat_XX::Class().Alphabet()), 74u);

    // The position in the table is the value of the digit, so the order matters. The 16 digits
    // come first, followed by the markers "X" and "$".
    EXPECT_EQ(std::string(TStringFormat_HEX::Class().Alphabet(), 18), "0123456789ABCDEFX$");
    EXPECT_EQ(std::string(TStringFormat_HEXL::Class().Alphabet(), 18), "0123456789abcdefX$");
    EXPECT_EQ(std::string(TStringFormat_MIME64::Class().Alphabet(), 65),
              "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=");
    // Zero is written as a backtick and not as a blank, which decoding skips inside a line. The
    // values 1 to 63 are the characters 33 to 95, so a value is the code minus 32: "M" is 77 - 32
    // = 45.
    std::string UUDigits = "`";
    for (char C = 33; C <= 95; ++C)
        UUDigits.push_back(C);
    EXPECT_EQ(std::string(TStringFormat_UU::Class().Alphabet(), 64), UUDigits);
    EXPECT_EQ(std::string(TStringFormat_XX::Class().Alphabet(), 64),
              "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // Alphabet is virtual: called through the introducing class.
    const TStringFormat_HEX& Hex = TStringFormat_HEXL::Class();
    // The reference has the base type but the object is the lower-case format. Without virtual
    // dispatch this would be "A".
    EXPECT_EQ(Hex.Alphabet()[10], 'a');
    const TStringFormat_UU& UU = TStringFormat_XX::Class();
    EXPECT_EQ(UU.Alphabet()[0], '+');
}

// ------------------------------------------------------------------ UU and XX

TEST(StringFormatUU, KnownTexts) {
    // Expected texts from Python's binascii.b2a_uu(data, backtick=True), lines
    // joined without their line feeds; XX by mapping the UU digits.
    struct Case {
        std::string Bytes;
        const char* UU;
        const char* XX;
    };
    // 46 bytes are one more than a line holds, so this case also covers the start of a second
    // line.
    std::string First46;
    for (int B = 0; B < 46; ++B)
        First46.push_back(static_cast<char>(B));
    // A line is a count digit followed by groups of 4 digits, the last group filled up with zeros.
    // "a" has the count 1 ("!") and the values 24, 16, 0, 0, hence "!80``". XX uses the same
    // values with its own alphabet: "-ME++".
    const Case Cases[] = {
        {"abc", "#86)C", "1MK7X"},
        {"Cat", "#0V%T", "1Eq3o"},
        {"a", "!80``", "-ME++"},
        {"ab", "\"86(`", "0MK6+"},
        {"\xFF", "!_P``", "-zk++"},
        {std::string(1, '\0'), "!````", "-++++"},
        {"Hello, World!", "-2&5L;&\\L(%=O<FQD(0``", "BG4JgP4wg63RjQalY6E++"},
        {First46, "M``$\"`P0%!@<(\"0H+#`T.#Q`1$A,4%187&!D:&QP='A\\@(2(C)\"4F)R@I*BLL!+0``",
         "h++20+kE3-UQ60Ec91+oC1l+F2VAI3FML4-YO4lkR5VwU6G6X70Ia7mUd8Wgg-9E++"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.UU);
        EXPECT_EQ(BytesToText(C.Bytes, fmtUU), C.UU);
        EXPECT_EQ(BytesToText(C.Bytes, fmtXX), C.XX);
        EXPECT_EQ(TextToBytes(C.UU, -1, fmtUU), C.Bytes);
        EXPECT_EQ(TextToBytes(C.XX, -1, fmtXX), C.Bytes);
    }
}

TEST(StringFormatUU, FortySixBytesGiveTwoLinesWithoutSeparator) {
    const std::string Text = BytesToText(std::string(46, 'x'), fmtUU);
    // The first line takes 1 + 60 characters and the second 1 + 4, together 66. Fatal because
    // index 61, the count of the second line, is read below.
    ASSERT_EQ(Text.size(), 66u);
    EXPECT_EQ(Text[0], 'M');
    EXPECT_EQ(Text[61], '!');
    EXPECT_EQ(Text.find_first_of("\r\n "), std::string::npos);
}

TEST(StringFormatUU, RoundTripForEveryLengthUpTo100) {
    std::mt19937_64 Random(21845);
    for (int32_t Format : {fmtUU, fmtXX}) {
        for (size_t Length = 0; Length <= 100; ++Length) {
            SCOPED_TRACE(testing::Message() << Format << " length " << Length);
            const std::string Bytes = test::RandomBytes(Random, Length);
            const std::string Text = BytesToText(Bytes, Format);
            size_t Expected = 0; // a count character and 4 digits per group, per line
            // Adds up the lines of at most 45 bytes. For 100 bytes these are 45, 45 and 10, so 61
            // + 61 + 17 = 139 characters.
            for (size_t Left = Length; Left > 0; Left -= std::min<size_t>(Left, 45))
                Expected += 1 + (std::min<size_t>(Left, 45) + 2) / 3 * 4;
            EXPECT_EQ(Text.size(), Expected);
            const TStringFormat* C = FindFormat(Format);
            // TextToBytes refuses what this check refuses, so the encoder's own output must pass
            // it, fillers included.
            EXPECT_TRUE(C->CheckInput(Text.data(), static_cast<int64_t>(Text.size()), 1));
            EXPECT_EQ(TextToBytes(Text, Format), Bytes);
        }
    }
}

TEST(StringFormatUU, DecodingRules) {
    struct Case {
        int32_t Format;
        std::string Text;
        std::string Bytes; // as hexadecimal
        const char* Rule;
    };
    // After the digits a count needs, the next character is read as a new count. In "!80``#86)C"
    // the count 1 uses up "80", the two backticks are lines of 0 bytes, and "#" starts a line of
    // 3.
    const Case Cases[] = {
        {fmtUU, "``#86)C", "616263", "count 0 is an empty line"},
        {fmtXX, "++1MK7X+", "616263", "count 0 is an empty line (XX)"},
        {fmtUU, "#8 6\r\n)C", "616263", "blanks and line breaks inside a line are skipped"},
        {fmtXX, "1M(K)[7]X", "616263", "XX skipped characters inside a line"},
        {fmtUU, "!80``#86)C", "61616263", "lines follow one another"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Rule);
        EXPECT_EQ(ToHex(TextToBytes(C.Text, C.Format)), C.Bytes);
    }
    // A text that ends inside a group: the digits read are its low-order
    // digits ("8" = 24, "6" = 22: 24 * 64 + 22 = 0x000616). CheckInput
    // refuses such a text, so this goes to DecodeText directly.
    EXPECT_EQ(ToHex(TStringFormat_UU::Class().DecodeText("#86", -1)), "000616");
    // The count alone fixes the size of the result: with no digits at all, the three announced
    // bytes come out as zeros.
    EXPECT_EQ(ToHex(TStringFormat_UU::Class().DecodeText("#", -1)), "000000");
}

TEST(StringFormatUU, LineBreakBetweenLinesIsRefused) {
    // Line breaks are skipped only inside a line. After "C" the line is complete and a count is
    // due, which a line break cannot be, so UU text must be passed with its lines joined.
    EXPECT_EQ(StringFormatError([] { TextToBytes("#86)C\r\n#86)C", -1, fmtUU); }),
              "Input is not an valid UU Coding Format.");
    // Even a single line feed at the end is refused, while the MIME format accepts one.
    EXPECT_EQ(StringFormatError([] { TextToBytes("#86)C\n", -1, fmtUU); }),
              "Input is not an valid UU Coding Format.");
    // DecodeText itself refuses a blank or line break where a count stands.
    EXPECT_EQ(StringFormatError([] { TStringFormat_UU::Class().DecodeText("#86)C\n#86)C", -1); }),
              "Input is not an valid UU Coding Format.");
    EXPECT_EQ(StringFormatError([] { TStringFormat_XX::Class().DecodeText(" 1MK7X", -1); }),
              "Input is not an valid XX Coding Format.");
}

TEST(StringFormatUU, CountCharacterAbove45IsRefused) {
    // "N" is 46 in UU; in XX, "i" is 46.
    EXPECT_FALSE(TStringFormat_UU::Class().CheckInput("N", -1, 1));
    // Refused even when the 62 digits that (46 * 4 + 2) div 3 would ask follow.
    const std::string Long = "N" + std::string(62, 'A');
    // Enough digits follow here, so the refusal comes from the count itself and not from a text
    // that is too short.
    EXPECT_FALSE(TStringFormat_UU::Class().CheckInput(Long.data(), -1, 1));
    // The largest allowed line: the count 45 asks for (45 * 4 + 2) div 3 = 60 digits, and exactly
    // 60 follow.
    const std::string Longest = "M" + std::string(60, 'A');
    EXPECT_TRUE(TStringFormat_UU::Class().CheckInput(Longest.data(), -1, 1));
    EXPECT_TRUE(TStringFormat_UU::Class().CheckInput("M", -1, 0));
    // DecodeText raises the error by itself here, so the limit also holds for callers that skip
    // CheckInput.
    EXPECT_EQ(StringFormatError([] { TStringFormat_UU::Class().DecodeText("N", -1); }),
              "Input is not an valid UU Coding Format.");
    EXPECT_EQ(StringFormatError([] { TStringFormat_XX::Class().DecodeText("i", -1); }),
              "Input is not an valid XX Coding Format.");
    EXPECT_EQ(StringFormatError([] { TextToBytes("N", -1, fmtUU); }),
              "Input is not an valid UU Coding Format.");
}

TEST(StringFormatUU, CheckInputWalk) {
    struct Case {
        int32_t Format;
        const char* Text;
        bool Accepted;
    };
    // The walk asks for (count * 4 + 2) div 3 digits per line, which is 4 for 3 bytes, 3 for 2 and
    // 2 for 1. "#86)" has only 3 of its 4 digits and is refused; in "\"86(`" the fourth digit is
    // left over and passes as a line of 0 bytes.
    const Case Cases[] = {
        {fmtUU, "#86)C", true},   {fmtUU, "#86)", false}, // a digit short
        {fmtUU, "#86)C`", true},                          // an empty line after
        {fmtUU, "!80``", true},   // 1 byte: 2 digits, the fillers are empty lines
        {fmtUU, "!80", true},     // the walk asks only (1 * 4 + 2) div 3 = 2 digits
        {fmtUU, "\"86(`", true},  // 2 bytes: 3 digits, then an empty line
        {fmtUU, "#86)Ca", false}, // "a" is no UU character
        {fmtUU, "", true},        {fmtXX, "1MK7X", true},
        {fmtXX, "1M K7X", true},  // skipped character inside a line
        {fmtXX, "1MK7X ", false}, // a blank where a count stands
        {fmtXX, "1MK7X!", false}, // "!" is no XX character
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Text);
        EXPECT_EQ(FindFormat(C.Format)->CheckInput(C.Text, -1, 1), C.Accepted);
    }
}

} // namespace
} // namespace quorvath
