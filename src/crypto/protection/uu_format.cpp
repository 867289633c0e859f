#include "crypto/protection/uu_format.h"

#include <algorithm>
#include <cstring>

#include "crypto/protection/exceptions.h"

namespace quorvath {

namespace {

// UU: "`" for 0, the characters 33 to 95 for 1 to 63, then the skipped
// characters. XX: its 64 digits, then its skipped characters.
constexpr char kUUAlphabet[] = "`!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"
                               " \t\n\r";
constexpr char kXXAlphabet[] = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                               " \"()[]'\t\n\r";
static_assert(sizeof(kUUAlphabet) - 1 == 68 && sizeof(kXXAlphabet) - 1 == 74);

constexpr int64_t kLineBytes = 45;

int64_t SettleLength(const void* Value, int64_t Len) {
    if (!Value) return 0;
    return Len < 0 ? static_cast<int64_t>(std::strlen(static_cast<const char*>(Value))) : Len;
}

// Position of every character among the first Count characters of Table
// (FindChar), -1 where it does not occur.
struct PositionTable {
    int Position[256];
    PositionTable(const char* Table, size_t Count) {
        std::fill(std::begin(Position), std::end(Position), -1);
        for (size_t I = Count; I-- > 0;)
            Position[static_cast<unsigned char>(Table[I])] = int(I);
    }
    int operator[](unsigned char C) const { return Position[C]; }
};

} // namespace

std::string TStringFormat_UU::EncodeText(const void* Value, int64_t Len) const {
    Len = SettleLength(Value, Len);
    std::string Result;
    if (Len <= 0) return Result;
    const char* Digits = Alphabet();
    const auto* Bytes = static_cast<const unsigned char*>(Value);
    Result.reserve(static_cast<size_t>((Len + 2) / 3 * 4 + Len / kLineBytes + 1));
    for (int64_t Line = 0; Line < Len; Line += kLineBytes) {
        const int64_t Count = std::min(kLineBytes, Len - Line);
        Result.push_back(Digits[Count]);
        for (int64_t I = 0; I < Count; I += 3) {
            const unsigned char* G = Bytes + Line + I;
            const uint32_t V = (uint32_t(G[0]) << 16) | (I + 1 < Count ? uint32_t(G[1]) << 8 : 0) |
                               (I + 2 < Count ? uint32_t(G[2]) : 0);
            Result.push_back(Digits[(V >> 18) & 63]);
            Result.push_back(Digits[(V >> 12) & 63]);
            Result.push_back(Digits[(V >> 6) & 63]);
            Result.push_back(Digits[V & 63]);
        }
    }
    return Result;
}

std::string TStringFormat_UU::DecodeText(const char* Value, int64_t Len) const {
    Len = SettleLength(Value, Len);
    std::string Result;
    if (Len <= 0) return Result;
    const PositionTable Digit(Alphabet(), 64);
    const auto* Text = reinterpret_cast<const unsigned char*>(Value);
    Result.reserve(static_cast<size_t>(Len / 4 * 3 + 3));
    int64_t I = 0;
    while (I < Len) {
        int Count = Digit[Text[I++]];
        if (Count < 0 || Count > kLineBytes)
            throw EStringFormat(
                FormatMessage(messages::InvalidStringFormat, FormatTitle().c_str()));
        while (Count > 0) {
            // Four digits; non-digits are skipped. When the text ends first,
            // the digits read so far are the group's low-order digits.
            uint32_t V = 0;
            for (int Read = 0; Read < 4 && I < Len;) {
                const int D = Digit[Text[I++]];
                if (D < 0) continue;
                V = (V << 6) | uint32_t(D);
                ++Read;
            }
            const char Group[3] = {static_cast<char>(V >> 16), static_cast<char>(V >> 8),
                                   static_cast<char>(V)};
            Result.append(Group, static_cast<size_t>(std::min(Count, 3)));
            Count -= 3;
        }
    }
    return Result;
}

std::string TStringFormat_UU::FormatTitle() const {
    return "UU Coding";
}

// Direction 1: a walk with a counter R of the digits still due on the current
// line. Every character must be in the whole Alphabet; where R is 0 it is a
// count character (position at most 45, R = (position * 4 + 2) div 3); else a
// digit lowers R and a skipped character is passed over. Accepted when R ends
// at 0. Direction 0: always true.
bool TStringFormat_UU::CheckInput(const void* Value, int64_t Len, uint8_t Direction) const {
    if (Direction != 1) return true;
    Len = SettleLength(Value, Len);
    const char* Table = Alphabet();
    const PositionTable Position(Table, std::strlen(Table));
    const auto* Text = static_cast<const unsigned char*>(Value);
    int64_t R = 0;
    for (int64_t I = 0; I < Len; ++I) {
        const int P = Position[Text[I]];
        if (P < 0) return false;
        if (R == 0) {
            if (P > kLineBytes) return false;
            R = (P * 4 + 2) / 3;
        } else if (P < 64) {
            --R;
        }
    }
    return R == 0;
}

const char* TStringFormat_UU::Alphabet() const {
    return kUUAlphabet;
}

const TStringFormat_UU& TStringFormat_UU::Class() {
    static const TStringFormat_UU Instance;
    return Instance;
}

std::string TStringFormat_XX::FormatTitle() const {
    return "XX Coding";
}

const char* TStringFormat_XX::Alphabet() const {
    return kXXAlphabet;
}

const TStringFormat_XX& TStringFormat_XX::Class() {
    static const TStringFormat_XX Instance;
    return Instance;
}

} // namespace quorvath
