// Fuzzes every registered string format. A password file and digest lists
// are such text from outside: decoding any text either gives bytes or
// throws EStringFormat, and any bytes encoded decode back to themselves.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "crypto/protection/exceptions.h"
#include "crypto/protection/string_format.h"

namespace {

using namespace quorvath;

[[noreturn]] void Fail(const TStringFormat& Format, const char* What) {
    std::fprintf(stderr, "%s: %s\n", Format.FormatTitle().c_str(), What);
    std::abort();
}

// Nothing for text the format refuses; any other exception escapes and
// counts as a crash.
std::optional<std::string> Decoded(const char* Text, int64_t Len, int32_t Number) {
    try {
        return TextToBytes(Text, Len, Number);
    } catch (const EStringFormat&) {
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    // A std::string ends in a zero, so it also serves a negative length.
    const std::string Input(reinterpret_cast<const char*>(Data), Size);
    const int64_t Len = static_cast<int64_t>(Size);
    const int64_t Counted = static_cast<int64_t>(std::strlen(Input.c_str()));
    for (const TStringFormat* Format : FormatRegistry()) {
        const int32_t Number = Format->FormatNumber();

        Decoded(Input.data(), Len, Number);
        if (Decoded(Input.c_str(), -1, Number) != Decoded(Input.c_str(), Counted, Number))
            Fail(*Format, "a zero-terminated text decodes unlike its counted length");

        const std::string Text = BytesToText(Input.data(), Len, Number);
        const std::optional<std::string> Back =
            Decoded(Text.data(), static_cast<int64_t>(Text.size()), Number);
        if (!Back) Fail(*Format, "refuses its own encoding");
        if (*Back != Input) Fail(*Format, "its encoding decodes to other bytes");
    }
    return 0;
}
