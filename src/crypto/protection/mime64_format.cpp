/*
 * Turns bytes into Base64 text and back, with one character table serving both directions.
 * Encoding makes four digits of three bytes and fills a short last group with the pad. Decoding
 * gathers digits and pads into groups of four, writes three bytes for each group, and takes off
 * the surplus only at the end, by the number of pads. Both directions rely on the table's order:
 * the digits at 0 to 63, the pad at 64.
 */
#include "crypto/protection/mime64_format.h"

#include <cstring>

namespace quorvath {

namespace {

// 64 digits, the pad "=", then the 20 skipped characters.
constexpr char kMimeAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
                                 "="
                                 " $()[]{},;:-_\\*\"'\t\n\r";
static_assert(sizeof(kMimeAlphabet) - 1 == 85);

// A null Value gives 0 whatever Len says, so both callers return an empty string. Data that may
// hold zero bytes needs an explicit Len, since a negative one stops at the first zero.
int64_t SettleLength(const void* Value, int64_t Len) {
    if (!Value) return 0;
    return Len < 0 ? static_cast<int64_t>(std::strlen(static_cast<const char*>(Value))) : Len;
}

} // namespace

std::string TStringFormat_MIME64::EncodeText(const void* Value, int64_t Len) const {
    Len = SettleLength(Value, Len);
    std::string Result;
    if (Len <= 0) return Result;
    const char* Digits = Alphabet();
    const char Pad = Digits[64];
    const auto* Bytes = static_cast<const unsigned char*>(Value);
    Result.reserve(static_cast<size_t>((Len + 2) / 3 * 4));
    int64_t I = 0;
    for (; I + 3 <= Len; I += 3) {
        // The bytes of "Man" form 0x4D616E, which splits into 19, 22, 5 and 46: "TWFu".
        const uint32_t V =
            (uint32_t(Bytes[I]) << 16) | (uint32_t(Bytes[I + 1]) << 8) | Bytes[I + 2];
        Result.push_back(Digits[(V >> 18) & 63]);
        Result.push_back(Digits[(V >> 12) & 63]);
        Result.push_back(Digits[(V >> 6) & 63]);
        Result.push_back(Digits[V & 63]);
    }
    const int64_t Rest = Len - I;
    if (Rest > 0) {
        // The missing bytes count as zero bits: "M" becomes "TQ==" and "Ma" becomes "TWE=".
        uint32_t V = uint32_t(Bytes[I]) << 16;
        if (Rest == 2) V |= uint32_t(Bytes[I + 1]) << 8;
        Result.push_back(Digits[(V >> 18) & 63]);
        Result.push_back(Digits[(V >> 12) & 63]);
        Result.push_back(Rest == 2 ? Digits[(V >> 6) & 63] : Pad);
        Result.push_back(Pad);
    }
    return Result;
}

std::string TStringFormat_MIME64::DecodeText(const char* Value, int64_t Len) const {
    Len = SettleLength(Value, Len);
    std::string Result;
    if (Len <= 0) return Result;

    // Position of each character among the 64 digits, 64 for the pad, -1 for
    // every character that is skipped.
    const char* Digits = Alphabet();
    int Position[256];
    for (int& P : Position)
        P = -1;
    // The bound includes 64 so that the pad gets a position too; the table's characters after it
    // stay at -1.
    for (int I = 0; I <= 64; ++I)
        Position[static_cast<unsigned char>(Digits[I])] = I;

    Result.reserve(static_cast<size_t>(Len / 4 * 3 + 3));
    const auto* Text = reinterpret_cast<const unsigned char*>(Value);
    uint32_t Group = 0;
    int InGroup = 0;    // characters read into the current group
    int64_t Groups = 0; // complete groups of 4 characters
    int64_t Pads = 0;   // every "=" read or appended
    auto FlushGroup = [&] {
        Result.push_back(static_cast<char>(Group >> 16));
        Result.push_back(static_cast<char>(Group >> 8));
        Result.push_back(static_cast<char>(Group));
        Group = 0;
        InGroup = 0;
        ++Groups;
    };
    for (int64_t I = 0; I < Len; ++I) {
        const int P = Position[Text[I]];
        if (P < 0) continue;
        if (P == 64) ++Pads;
        // The pad's 64 masks to 0, so it shifts in six zero bits and keeps the group aligned.
        Group = (Group << 6) | static_cast<uint32_t>(P & 63);
        if (++InGroup == 4) FlushGroup();
    }
    if (InGroup > 0) {
        // Append "=" until the count of read characters is a multiple of 4.
        Pads += 4 - InGroup;
        // Moves the digits to where they would stand in a full group: "TWE" without its pad is
        // shifted by 6 and decodes as "TWE=" does.
        Group <<= 6 * (4 - InGroup);
        FlushGroup();
    }
    // For "TWE=" this is 3 - 1 = 2 bytes. A lone digit gets three pads and yields nothing, and
    // "====" gives -1, which the next line turns into an empty result.
    const int64_t Length = 3 * Groups - Pads;
    Result.resize(Length > 0 ? static_cast<size_t>(Length) : 0);
    return Result;
}

std::string TStringFormat_MIME64::FormatTitle() const {
    return "MIME Base 64";
}

const char* TStringFormat_MIME64::Alphabet() const {
    return kMimeAlphabet;
}

const TStringFormat_MIME64& TStringFormat_MIME64::Class() {
    static const TStringFormat_MIME64 Instance;
    return Instance;
}

} // namespace quorvath
