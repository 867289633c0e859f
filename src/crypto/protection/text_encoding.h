// Text encodings at the edge of the crypto library. Texts are UTF-8
// std::string everywhere in the library; these helpers settle the places
// where bytes of another encoding or another line break meet them:
//
// - a pass phrase becomes the bytes that are hashed into the key, and must
//   give the same bytes as the old Windows program, which used the 8-bit code
//   page Windows-1252;
// - text bytes read from outside (a password file, a loaded text file) may be
//   Windows-1252 from the old program rather than UTF-8;
// - a password file's text separates its lines by CR LF, as the old program
//   did, while this platform's texts use LF.
//
// - a text we write for the old program to read (a password file's text)
//   takes its Windows-1252 bytes where it can, as a pass phrase does.
#pragma once

#include <string>
#include <string_view>

namespace quorvath {

// The bytes of a pass phrase given as UTF-8: its Windows-1252 bytes when
// every character has one (so a pass phrase typed into the old Windows
// program gives the same key), otherwise the UTF-8 bytes unchanged. The
// characters U+0081, U+008D, U+008F, U+0090 and U+009D count as the bytes
// 0x81, 0x8D, 0x8F, 0x90 and 0x9D (the inverse of TextFromBytes). Input that
// is not valid UTF-8 is taken as bytes already and returned unchanged.
std::string PassPhraseBytes(std::string_view Utf8);

// The bytes of a text (UTF-8) as a password file keeps them: the bytes of
// PassPhraseBytes, so that the old program shows the text as typed, except
// where those Windows-1252 bytes would read back through TextFromBytes as
// other text (they happen to be valid UTF-8, as those of "\u00C3\u00A9"
// are): then the UTF-8 bytes, since every text must read back as written.
inline std::string TextBytesForFile(std::string_view Utf8);

// Text bytes as UTF-8 text: the bytes unchanged when they are valid UTF-8,
// otherwise decoded as Windows-1252, where the five bytes that code page
// leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) become U+0081, U+008D,
// U+008F, U+0090 and U+009D, so no byte is lost.
std::string TextFromBytes(std::string_view Bytes);

// Whether Bytes are valid UTF-8 (RFC 3629: shortest forms only, no
// surrogates, nothing above U+10FFFF).
bool IsValidUtf8(std::string_view Bytes);

// Every line break (LF, CR LF or a lone CR) as CR LF: the text of a
// password file as it is handed to the cipher. Reserves room for the longest
// result first, so a secret text leaves no reallocated copy behind.
std::string WithCrLfBreaks(std::string_view Text);
// CR LF as LF, this platform's line break.
std::string WithLfBreaks(std::string_view Text);

// Code (a character: no surrogate, at most U+10FFFF) appended to Bytes in
// UTF-8. Bytes: a container of bytes with push_back (std::string, Qt's
// QByteArray).
template <typename TBytes> void AppendUtf8(TBytes& Bytes, char32_t Code) {
    const auto Put = [&](char32_t Byte) { Bytes.push_back(static_cast<char>(Byte)); };
    if (Code < 0x80) {
        Put(Code);
    } else if (Code < 0x800) {
        Put(0xC0 | (Code >> 6));
        Put(0x80 | (Code & 0x3F));
    } else if (Code < 0x10000) {
        Put(0xE0 | (Code >> 12));
        Put(0x80 | ((Code >> 6) & 0x3F));
        Put(0x80 | (Code & 0x3F));
    } else {
        Put(0xF0 | (Code >> 18));
        Put(0x80 | ((Code >> 12) & 0x3F));
        Put(0x80 | ((Code >> 6) & 0x3F));
        Put(0x80 | (Code & 0x3F));
    }
}

inline std::string TextBytesForFile(std::string_view Utf8) {
    std::string Bytes = PassPhraseBytes(Utf8);
    if (Bytes != Utf8 && IsValidUtf8(Bytes)) return std::string(Utf8);
    return Bytes;
}

} // namespace quorvath
