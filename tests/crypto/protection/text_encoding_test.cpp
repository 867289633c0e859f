// Tests of the text-encoding helpers: pass phrase to Windows-1252 bytes,
// text bytes (UTF-8 or Windows-1252) to UTF-8 text, and the line breaks of
// password-file texts.
#include "crypto/protection/text_encoding.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace quorvath {
namespace {

using test::FromHex;
using test::ToHex;

struct PassPhraseCase {
    const char* Name;
    // Not necessarily valid UTF-8: the cases named "invalid" hold byte sequences that must come
    // back unchanged.
    std::string Utf8;
    std::string Bytes; // expected, as hexadecimal
};

TEST(TextEncodingPassPhraseBytes, Cases) {
    const PassPhraseCase Cases[] = {
        {"empty", "", ""},
        {"ASCII", "password 123!", ToHex(std::string("password 123!"))},
        {"control characters stay", "a\tb\r\n", "6109620d0a"},
        {"Latin-1 letters", "Gr\u00FC\u00DFe caf\u00E9", "4772fcdf6520636166e9"},
        {"Latin-1 ends", "\u00A0\u00FF", "a0ff"},
        {"euro sign", "\u20AC", "80"},
        {"euro in a word", "5\u20AC", "3580"},
        {"0x82-0x8C, 0x8E",
         "\u201A\u0192\u201E\u2026\u2020\u2021\u02C6\u2030\u0160\u2039\u0152\u017D",
         "82838485868788898a8b8c8e"},
        {"0x91-0x9C, 0x9E, 0x9F",
         "\u2018\u2019\u201C\u201D\u2022\u2013\u2014\u02DC\u2122\u0161\u203A\u0153\u017E\u0178",
         "9192939495969798999a9b9c9e9f"},
        {"the five undefined bytes", "\u0081\u008D\u008F\u0090\u009D", "818d8f909d"},
        {"Omega is not in Windows-1252", "\u03A9", "cea9"},
        {"euro and Omega: all UTF-8", "\u20AC\u03A9", "e282accea9"},
        {"Latin-1 and Omega: all UTF-8", "\u00E9\u03A9", "c3a9cea9"},
        {"U+0080 has no Windows-1252 byte", "\u0080", "c280"},
        {"U+009F has no Windows-1252 byte", "\u009F", "c29f"},
        {"CJK", "\u65E5\u672C", "e697a5e69cac"},
        {"four-byte character", "\U0001F600", "f09f9880"},
        {"invalid: Windows-1252 bytes already", "\xE9t\xE9", "e974e9"},
        {"invalid: lone continuation byte", "a\x80", "6180"},
        {"invalid: overlong", "\xC0\xAF", "c0af"},
        {"invalid: surrogate", "\xED\xA0\x80", "eda080"},
        {"invalid: cut short", "\xE2\x82", "e282"},
        {"invalid: above U+10FFFF", "\xF4\x90\x80\x80", "f4908080"},
    };
    for (const PassPhraseCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        EXPECT_EQ(ToHex(PassPhraseBytes(C.Utf8)), C.Bytes);
    }
}

struct TextCase {
    const char* Name;
    std::string Bytes;
    std::string Utf8;
};

TEST(TextEncodingTextFromBytes, Cases) {
    // The choice of encoding is made once for the whole text. C3 A9 alone would be one UTF-8
    // character, but the FF after it makes the text invalid, so all three bytes are read singly as
    // Windows-1252. In the surrogate case the last byte, 80, therefore turns into a euro sign.
    const TextCase Cases[] = {
        {"empty", "", ""},
        {"ASCII", "line 1\r\nline 2", "line 1\r\nline 2"},
        {"valid UTF-8 stays", "Gr\u00FC\u00DFe \u20AC\u03A9", "Gr\u00FC\u00DFe \u20AC\u03A9"},
        {"four-byte UTF-8 stays", "\U0001F600", "\U0001F600"},
        {"Windows-1252 Latin-1 letters", "\xE9t\xE9", "\u00E9t\u00E9"},
        {"Windows-1252 euro", "\x80", "\u20AC"},
        {"Windows-1252 0x80-0x9F",
         FromHex("808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f"),
         "\u20AC\u0081\u201A\u0192\u201E\u2026\u2020\u2021\u02C6\u2030\u0160\u2039\u0152\u008D"
         "\u017D\u008F\u0090\u2018\u2019\u201C\u201D\u2022\u2013\u2014\u02DC\u2122\u0161\u203A"
         "\u0153\u009D\u017E\u0178"},
        {"the five undefined bytes", "\x81\x8D\x8F\x90\x9D", "\u0081\u008D\u008F\u0090\u009D"},
        {"one stray byte makes the whole text Windows-1252", "\xC3\xA9\xFF", "\u00C3\u00A9\u00FF"},
        {"overlong form is not UTF-8", "\xC0\xAF", "\u00C0\u00AF"},
        {"surrogate is not UTF-8", "\xED\xA0\x80", "\u00ED\u00A0\u20AC"},
    };
    for (const TextCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        EXPECT_EQ(TextFromBytes(C.Bytes), C.Utf8);
    }
}

TEST(TextEncodingTextFromBytes, EveryWindows1252ByteRoundTrips) {
    // The 256 bytes are not valid UTF-8, so they are read as Windows-1252;
    // PassPhraseBytes gives every one of them back, the five undefined ones
    // included.
    std::string All;
    for (int B = 0; B < 256; ++B)
        All.push_back(static_cast<char>(B));
    const std::string Text = TextFromBytes(All);
    // Needed for the next check to mean anything: if the bytes came back unconverted,
    // PassPhraseBytes would return that invalid UTF-8 unchanged and the comparison would still
    // hold.
    EXPECT_TRUE(IsValidUtf8(Text));
    EXPECT_EQ(PassPhraseBytes(Text), All);
    // Each byte alone above 0x7F is not UTF-8 either.
    for (int B = 0x80; B < 256; ++B) {
        SCOPED_TRACE(B);
        const std::string One(1, static_cast<char>(B));
        // In the full string a single invalid sequence decides the encoding for all bytes; here
        // each byte has to be recognised on its own.
        EXPECT_EQ(PassPhraseBytes(TextFromBytes(One)), One);
    }
}

TEST(TextEncodingIsValidUtf8, Boundaries) {
    EXPECT_TRUE(IsValidUtf8(""));
    EXPECT_TRUE(IsValidUtf8("\x7F"));
    // The accepted cases stand at the edges of each length: U+0080 and U+07FF for two bytes,
    // U+0800 for three, U+D7FF and U+E000 on either side of the surrogates, U+10000 and U+10FFFF
    // for four.
    EXPECT_TRUE(IsValidUtf8("\xC2\x80"));
    EXPECT_TRUE(IsValidUtf8("\xDF\xBF"));
    EXPECT_TRUE(IsValidUtf8("\xE0\xA0\x80"));
    EXPECT_TRUE(IsValidUtf8("\xED\x9F\xBF"));
    EXPECT_TRUE(IsValidUtf8("\xEE\x80\x80"));
    EXPECT_TRUE(IsValidUtf8("\xF0\x90\x80\x80"));
    EXPECT_TRUE(IsValidUtf8("\xF4\x8F\xBF\xBF"));
    // A zero byte is a valid character and must not end the check early.
    EXPECT_TRUE(IsValidUtf8(std::string("a\0b", 3)));
    EXPECT_FALSE(IsValidUtf8("\x80"));
    // The refused cases lie just beyond those edges: C1 BF, E0 9F BF and F0 8F BF BF are overlong
    // forms of U+007F, U+07FF and U+FFFF, ED BF BF is the last surrogate, and F4 90 80 80 would be
    // U+110000.
    EXPECT_FALSE(IsValidUtf8("\xC1\xBF"));
    EXPECT_FALSE(IsValidUtf8("\xE0\x9F\xBF"));
    EXPECT_FALSE(IsValidUtf8("\xED\xBF\xBF"));
    EXPECT_FALSE(IsValidUtf8("\xF0\x8F\xBF\xBF"));
    EXPECT_FALSE(IsValidUtf8("\xF4\x90\x80\x80"));
    EXPECT_FALSE(IsValidUtf8("\xF5\x80\x80\x80"));
    EXPECT_FALSE(IsValidUtf8("\xC2"));
    EXPECT_FALSE(IsValidUtf8("\xC2\x41"));
    EXPECT_FALSE(IsValidUtf8("\xE2\x82"));
}

TEST(TextEncodingLineBreaks, EveryBreakBecomesCrLfAndCrLfBecomesLf) {
    struct Case {
        const char* Text;
        const char* CrLf;
        const char* Lf;
    };
    // In "a\r\r\nb" the first CR counts as a break of its own and the CR LF pair as a second. The
    // way back replaces only that pair, and the result "a\r\nb" is not searched again, or the CR
    // left over would vanish as well.
    const Case Cases[] = {
        {"", "", ""},
        {"one line", "one line", "one line"},
        {"a\nb\n", "a\r\nb\r\n", "a\nb\n"},
        {"a\r\nb", "a\r\nb", "a\nb"},
        {"a\rb", "a\r\nb", "a\rb"}, // a lone CR is a break going in, left alone coming out
        {"\n\n", "\r\n\r\n", "\n\n"},
        {"a\r\r\nb", "a\r\n\r\nb", "a\r\nb"},
    };
    for (const Case& C : Cases) {
        EXPECT_EQ(WithCrLfBreaks(C.Text), C.CrLf) << C.Text;
        // Works on the original text, not on the result of the line above. The two functions are
        // not inverses: "a\rb" would come back from CR LF form as "a\nb".
        EXPECT_EQ(WithLfBreaks(C.Text), C.Lf) << C.Text;
    }
}

} // namespace
} // namespace quorvath
