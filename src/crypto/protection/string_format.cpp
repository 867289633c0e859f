#include "crypto/protection/string_format.h"

#include <cstring>
#include <typeinfo>

#include "crypto/protection/exceptions.h"
#include "crypto/protection/hex_format.h"
#include "crypto/protection/mime64_format.h"
#include "crypto/protection/utilities.h"
#include "crypto/protection/uu_format.h"

namespace quorvath {

// The base is the copy format; it takes Len as a count of bytes, 0 or more
// (a negative Len, like a null Value, gives ""). BytesToText and TextToBytes
// settle Len before they call a format.
std::string TStringFormat::DecodeText(const char* Value, int64_t Len) const {
    if (!Value || Len <= 0) return {};
    return std::string(Value, static_cast<size_t>(Len));
}

std::string TStringFormat::EncodeText(const void* Value, int64_t Len) const {
    if (!Value || Len <= 0) return {};
    return std::string(static_cast<const char*>(Value), static_cast<size_t>(Len));
}

std::string TStringFormat::FormatTitle() const {
    if (typeid(*this) == typeid(TStringFormat)) return "copy Input to Output";
    return ShortClassName(ClassName());
}

bool TStringFormat::CheckInput(const void*, int64_t, uint8_t) const {
    return true;
}

const TStringFormat& TStringFormat::Class() {
    static const TStringFormat Instance;
    return Instance;
}

namespace {

void AddFormatsTo(std::vector<const TStringFormat*>& Registry,
                  std::initializer_list<const TStringFormat*> Formats) {
    for (const TStringFormat* Format : Formats) {
        if (!Format) continue;
        const int32_t Number = Format->FormatNumber();
        if (Number == fmtFallback) continue;
        bool Replaced = false;
        for (const TStringFormat*& Entry : Registry) {
            if (Entry->FormatNumber() == Number) {
                Entry = Format;
                Replaced = true;
                break;
            }
        }
        if (!Replaced) Registry.push_back(Format);
    }
}

// Made and filled with the six built-in formats on first use; lives until the
// end of the process.
std::vector<const TStringFormat*>& MutableRegistry() {
    static std::vector<const TStringFormat*> Registry = [] {
        std::vector<const TStringFormat*> Initial;
        AddFormatsTo(Initial, {&TStringFormat::Class(), &TStringFormat_HEX::Class(),
                               &TStringFormat_HEXL::Class(), &TStringFormat_MIME64::Class(),
                               &TStringFormat_UU::Class(), &TStringFormat_XX::Class()});
        return Initial;
    }();
    return Registry;
}

// Steps 1 to 3 shared by BytesToText and TextToBytes: null when the result is
// empty, else the format; Len becomes the counted length when negative.
const TStringFormat* SettleInput(const void* Value, int64_t& Len, int32_t Format) {
    if (!Value || Format == 0) return nullptr;
    if (Len < 0) Len = static_cast<int64_t>(std::strlen(static_cast<const char*>(Value)));
    if (Len == 0) return nullptr;
    const TStringFormat* Found = FindFormat(Format);
    if (!Found) throw EStringFormat(FormatMessage(messages::StringFormatNotExists, Format));
    return Found;
}

} // namespace

void AddFormats(std::initializer_list<const TStringFormat*> Formats) {
    AddFormatsTo(MutableRegistry(), Formats);
}

const TStringFormat* FindFormat(int32_t Number) {
    if (Number == fmtFallback) Number = FallbackFormat;
    for (const TStringFormat* Format : MutableRegistry())
        if (Format->FormatNumber() == Number) return Format;
    return nullptr;
}

const std::vector<const TStringFormat*>& FormatRegistry() {
    return MutableRegistry();
}

std::string BytesToText(const void* Value, int64_t Len, int32_t Format) {
    const TStringFormat* Found = SettleInput(Value, Len, Format);
    if (!Found) return {};
    if (!Found->CheckInput(Value, Len, 0))
        throw EStringFormat(
            FormatMessage(messages::InvalidStringFormatInput, Found->FormatTitle().c_str()));
    return Found->EncodeText(Value, Len);
}

std::string TextToBytes(const char* Value, int64_t Len, int32_t Format) {
    const TStringFormat* Found = SettleInput(Value, Len, Format);
    if (!Found) return {};
    if (!Found->CheckInput(Value, Len, 1))
        throw EStringFormat(
            FormatMessage(messages::InvalidStringFormat, Found->FormatTitle().c_str()));
    return Found->DecodeText(Value, Len);
}

} // namespace quorvath
