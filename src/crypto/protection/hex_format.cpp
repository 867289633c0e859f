#include "crypto/protection/hex_format.h"

#include <cstring>

namespace quorvath {

namespace {

// The tables: digits, the prefix markers "X" and "$", then the
// further accepted characters.
constexpr char kHexAlphabet[] = "0123456789ABCDEF"
                                "X$"
                                " abcdefhHx()[]{},;:-_/\\*+\"'\t\n\r";
constexpr char kHexLAlphabet[] = "0123456789abcdef"
                                 "X$"
                                 " ABCDEFhHx()[]{},;:-_/\\*+\"'\t\n\r";
static_assert(sizeof(kHexAlphabet) - 1 == 48 && sizeof(kHexLAlphabet) - 1 == 48);

// A negative Len counts a zero-terminated Value; a null Value has no length.
int64_t SettleLength(const void* Value, int64_t Len) {
    if (!Value) return 0;
    return Len < 0 ? static_cast<int64_t>(std::strlen(static_cast<const char*>(Value))) : Len;
}

int HexDigitValue(unsigned char C) {
    if (C >= '0' && C <= '9') return C - '0';
    if (C >= 'A' && C <= 'F') return C - 'A' + 10;
    if (C >= 'a' && C <= 'f') return C - 'a' + 10;
    return -1;
}

} // namespace

std::string TStringFormat_HEX::DecodeText(const char* Value, int64_t Len) const {
    Len = SettleLength(Value, Len);
    std::string Result;
    if (Len <= 0) return Result;
    Result.reserve(static_cast<size_t>(Len / 2 + 1));
    const auto* Text = reinterpret_cast<const unsigned char*>(Value);
    bool HadMarker = false;
    int High = -1; // the pending first digit of a pair
    for (int64_t I = 0; I < Len; ++I) {
        const unsigned char C = Text[I];
        const int Digit = HexDigitValue(C);
        if (Digit >= 0) {
            if (High < 0) {
                High = Digit;
            } else {
                Result.push_back(static_cast<char>((High << 4) | Digit));
                High = -1;
            }
        } else if (C == 'X' || C == 'x' || C == '$') {
            // The first marker starts afresh; later ones are skipped.
            if (!HadMarker) {
                HadMarker = true;
                Result.clear();
                High = -1;
            }
        }
        // Every other character is skipped.
    }
    return Result;
}

std::string TStringFormat_HEX::EncodeText(const void* Value, int64_t Len) const {
    Len = SettleLength(Value, Len);
    std::string Result;
    if (Len <= 0) return Result;
    const char* Digits = Alphabet();
    const auto* Bytes = static_cast<const unsigned char*>(Value);
    Result.resize(static_cast<size_t>(Len) * 2);
    for (int64_t I = 0; I < Len; ++I) {
        Result[static_cast<size_t>(2 * I)] = Digits[Bytes[I] >> 4];
        Result[static_cast<size_t>(2 * I + 1)] = Digits[Bytes[I] & 15];
    }
    return Result;
}

std::string TStringFormat_HEX::FormatTitle() const {
    return "Hexadecimal";
}

// Direction 1: every character must occur in the whole Alphabet of the class
// this is called on (HEX, HEXL or MIME64). Direction 0: always true.
bool TStringFormat_HEX::CheckInput(const void* Value, int64_t Len, uint8_t Direction) const {
    if (Direction != 1) return true;
    Len = SettleLength(Value, Len);
    bool Accepted[256] = {};
    for (const char* A = Alphabet(); *A; ++A)
        Accepted[static_cast<unsigned char>(*A)] = true;
    const auto* Text = static_cast<const unsigned char*>(Value);
    for (int64_t I = 0; I < Len; ++I)
        if (!Accepted[Text[I]]) return false;
    return true;
}

const char* TStringFormat_HEX::Alphabet() const {
    return kHexAlphabet;
}

const TStringFormat_HEX& TStringFormat_HEX::Class() {
    static const TStringFormat_HEX Instance;
    return Instance;
}

std::string TStringFormat_HEXL::FormatTitle() const {
    return "Hexadecimal lowercase";
}

const char* TStringFormat_HEXL::Alphabet() const {
    return kHexLAlphabet;
}

const TStringFormat_HEXL& TStringFormat_HEXL::Class() {
    static const TStringFormat_HEXL Instance;
    return Instance;
}

} // namespace quorvath
