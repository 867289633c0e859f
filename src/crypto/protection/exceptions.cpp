#include "crypto/protection/exceptions.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace quorvath {

std::string FormatMessage(const char* Format, ...) {
    va_list Args;
    va_start(Args, Format);
    va_list Copy;
    va_copy(Copy, Args);
    const int Length = std::vsnprintf(nullptr, 0, Format, Copy);
    va_end(Copy);
    std::string Result(Length > 0 ? static_cast<size_t>(Length) : 0, '\0');
    if (Length > 0) std::vsnprintf(Result.data(), Result.size() + 1, Format, Args);
    va_end(Args);
    return Result;
}

void RaiseCipherError(int32_t Code, const std::string& Message) {
    throw ECipherException(Message, Code);
}

std::string ShownName(std::string_view Name) {
    std::string Shown;
    Shown.reserve(Name.size());
    for (const char C : Name) {
        const auto Byte = static_cast<unsigned char>(C);
        if (Byte >= 0x20 && Byte != 0x7F) {
            Shown += C;
        } else if (C == '\n') {
            Shown += "\\n";
        } else if (C == '\r') {
            Shown += "\\r";
        } else if (C == '\t') {
            Shown += "\\t";
        } else {
            char Escape[5];
            std::snprintf(Escape, sizeof Escape, "\\x%02x", Byte);
            Shown += Escape;
        }
    }
    return Shown;
}

void RaiseFileError(const char* Message, std::string_view Name, int Error) {
    throw EFileError(FormatMessage(Message, ShownName(Name).c_str()) + ": " + std::strerror(Error));
}

} // namespace quorvath
