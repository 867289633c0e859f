#include "crypto/protection/exceptions.h"

#include <cstdarg>
#include <cstdio>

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

} // namespace quorvath
