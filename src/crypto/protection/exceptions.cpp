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

void Exception::TellPartlyCoded(TPartlyCoded Part) {
    Message += '\n';
    Message += FormatMessage(messages::PartlyCoded, ShownName(Part.File).c_str(),
                             static_cast<long long>(Part.Coded), static_cast<long long>(Part.Size));
    if (Part.Journaled) {
        Message += ' ';
        Message += messages::FinishOrUndo;
    }
    PartlyCoded = std::move(Part);
}

void RaiseCipherError(int32_t Code, const std::string& Message) {
    throw ECipherException(Message, Code);
}

namespace {

// The length of the UTF-8 sequence that begins at Bytes (at most Left
// bytes), or 0 when none does.
size_t Utf8Length(const unsigned char* Bytes, size_t Left) {
    const unsigned char Lead = Bytes[0];
    const size_t Length = Lead < 0x80                    ? 1
                          : Lead >= 0xC2 && Lead <= 0xDF ? 2
                          : Lead >= 0xE0 && Lead <= 0xEF ? 3
                          : Lead >= 0xF0 && Lead <= 0xF4 ? 4
                                                         : 0;
    if (Length == 0 || Length > Left) return 0;
    for (size_t I = 1; I < Length; ++I)
        if ((Bytes[I] & 0xC0) != 0x80) return 0;
    // Overlong forms, surrogates and code points past U+10FFFF.
    if (Lead == 0xE0 && Bytes[1] < 0xA0) return 0;
    if (Lead == 0xED && Bytes[1] > 0x9F) return 0;
    if (Lead == 0xF0 && Bytes[1] < 0x90) return 0;
    if (Lead == 0xF4 && Bytes[1] > 0x8F) return 0;
    return Length;
}

void Escape(std::string& Shown, unsigned char Byte) {
    switch (Byte) {
    case '\n':
        Shown += "\\n";
        return;
    case '\r':
        Shown += "\\r";
        return;
    case '\t':
        Shown += "\\t";
        return;
    default:
        break;
    }
    char Text[5];
    std::snprintf(Text, sizeof Text, "\\x%02x", Byte);
    Shown += Text;
}

} // namespace

std::string ShownName(std::string_view Name) {
    std::string Shown;
    Shown.reserve(Name.size());
    const auto* Bytes = reinterpret_cast<const unsigned char*>(Name.data());
    for (size_t At = 0; At < Name.size();) {
        const size_t Length = Utf8Length(Bytes + At, Name.size() - At);
        // C0 controls and DEL; C1 controls written as UTF-8 (U+0080 to
        // U+009F), which a terminal obeys just the same; bytes that are no
        // UTF-8 at all, which an 8-bit terminal may take for C1 controls.
        const bool Control = Length == 1 ? Bytes[At] < 0x20 || Bytes[At] == 0x7F
                                         : Length == 2 && Bytes[At] == 0xC2 && Bytes[At + 1] < 0xA0;
        if (Length == 0) {
            Escape(Shown, Bytes[At++]);
        } else if (Control) {
            for (size_t I = 0; I < Length; ++I)
                Escape(Shown, Bytes[At + I]);
            At += Length;
        } else {
            Shown.append(Name.substr(At, Length));
            At += Length;
        }
    }
    return Shown;
}

std::string SystemReason(int ErrorNumber) {
    char Buffer[256];
    // The GNU strerror_r: returns the text, in Buffer or a constant string.
    return ::strerror_r(ErrorNumber, Buffer, sizeof Buffer);
}

void RaiseFileError(const char* Message, std::string_view Name, int Error) {
    throw EFileError(FormatMessage(Message, ShownName(Name).c_str()) + ": " + SystemReason(Error));
}

} // namespace quorvath
