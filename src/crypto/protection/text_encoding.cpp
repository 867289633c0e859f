#include "crypto/protection/text_encoding.h"

#include <cstdint>

namespace quorvath {

namespace {

// The characters of the Windows-1252 bytes 0x80 to 0x9F, the only positions
// where that code page differs from Latin-1. The five bytes it leaves
// undefined map to the C1 control characters of the same value.
constexpr char32_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98-9F
};

// Reads the code point at Index and advances past it; false for a byte
// sequence that is not valid UTF-8.
bool NextCodePoint(std::string_view Text, size_t& Index, char32_t& CodePoint) {
    const auto Byte = [&](size_t I) { return static_cast<uint8_t>(Text[I]); };
    const uint8_t Lead = Byte(Index);
    size_t Extra;
    char32_t Minimum;
    if (Lead < 0x80) {
        CodePoint = Lead;
        ++Index;
        return true;
    } else if (Lead >= 0xC2 && Lead <= 0xDF) {
        Extra = 1;
        CodePoint = Lead & 0x1F;
        Minimum = 0x80;
    } else if (Lead >= 0xE0 && Lead <= 0xEF) {
        Extra = 2;
        CodePoint = Lead & 0x0F;
        Minimum = 0x800;
    } else if (Lead >= 0xF0 && Lead <= 0xF4) {
        Extra = 3;
        CodePoint = Lead & 0x07;
        Minimum = 0x10000;
    } else {
        return false; // a continuation byte, C0, C1 or F5-FF
    }
    if (Text.size() - Index <= Extra) return false;
    for (size_t I = 1; I <= Extra; ++I) {
        const uint8_t Next = Byte(Index + I);
        if ((Next & 0xC0) != 0x80) return false;
        CodePoint = (CodePoint << 6) | (Next & 0x3F);
    }
    if (CodePoint < Minimum || CodePoint > 0x10FFFF) return false;
    if (CodePoint >= 0xD800 && CodePoint <= 0xDFFF) return false;
    Index += Extra + 1;
    return true;
}

// The Windows-1252 byte of a character, or -1 when it has none.
int Cp1252Byte(char32_t CodePoint) {
    if (CodePoint < 0x80 || (CodePoint >= 0xA0 && CodePoint <= 0xFF)) return int(CodePoint);
    for (int I = 0; I < 32; ++I)
        if (kCp1252High[I] == CodePoint) return 0x80 + I;
    return -1;
}

} // namespace

bool IsValidUtf8(std::string_view Bytes) {
    size_t Index = 0;
    char32_t CodePoint;
    while (Index < Bytes.size())
        if (!NextCodePoint(Bytes, Index, CodePoint)) return false;
    return true;
}

std::string PassPhraseBytes(std::string_view Utf8) {
    std::string Result;
    Result.reserve(Utf8.size());
    size_t Index = 0;
    char32_t CodePoint;
    while (Index < Utf8.size()) {
        if (!NextCodePoint(Utf8, Index, CodePoint)) return std::string(Utf8);
        const int Byte = Cp1252Byte(CodePoint);
        // A character without a Windows-1252 byte: the UTF-8 bytes as they
        // are (whether or not the rest is valid UTF-8, the answer is the same).
        if (Byte < 0) return std::string(Utf8);
        Result.push_back(static_cast<char>(Byte));
    }
    return Result;
}

std::string TextFromBytes(std::string_view Bytes) {
    if (IsValidUtf8(Bytes)) return std::string(Bytes);
    std::string Result;
    Result.reserve(Bytes.size() * 2);
    for (const char C : Bytes) {
        const auto Byte = static_cast<uint8_t>(C);
        AppendUtf8(Result,
                   Byte >= 0x80 && Byte <= 0x9F ? kCp1252High[Byte - 0x80] : char32_t(Byte));
    }
    return Result;
}

std::string WithCrLfBreaks(std::string_view Text) {
    std::string Result;
    Result.reserve(2 * Text.size()); // never grows, so no unwiped copy is left
    for (size_t I = 0; I < Text.size(); ++I) {
        if (Text[I] == '\r') {
            if (I + 1 < Text.size() && Text[I + 1] == '\n') ++I;
            Result += "\r\n";
        } else if (Text[I] == '\n') {
            Result += "\r\n";
        } else {
            Result += Text[I];
        }
    }
    return Result;
}

std::string WithLfBreaks(std::string_view Text) {
    std::string Result;
    Result.reserve(Text.size());
    for (size_t I = 0; I < Text.size(); ++I)
        if (!(Text[I] == '\r' && I + 1 < Text.size() && Text[I + 1] == '\n')) Result += Text[I];
    return Result;
}

} // namespace quorvath
