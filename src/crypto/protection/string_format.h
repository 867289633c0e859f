// String formats: bytes to printable text and back. Each format is a
// stateless class object found by its number in a process-wide registry;
// -1 stands for the fallback format, MIME Base 64.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorvath {

// Format numbers of the built-in formats.
inline constexpr int32_t fmtCopy = 1;
inline constexpr int32_t fmtHEX = 16;
inline constexpr int32_t fmtHEXL = 1016;
inline constexpr int32_t fmtMIME64 = 4196;
inline constexpr int32_t fmtUU = 21845;
inline constexpr int32_t fmtXX = 22616;
inline constexpr int32_t FallbackFormat = fmtMIME64;
inline constexpr int32_t fmtFallback = -1; // stands for FallbackFormat

// The plain copy format and the base of the others. Only one object of each
// format class exists; it stands for the class (see Class()).
class TStringFormat {
  public:
    virtual ~TStringFormat() = default;
    // Text to bytes and bytes to text. In the subclasses a negative Len means
    // Value is zero-terminated; null or Len 0 gives "".
    virtual std::string DecodeText(const char* Value, int64_t Len) const;
    virtual std::string EncodeText(const void* Value, int64_t Len) const;
    virtual std::string FormatTitle() const;
    virtual int32_t FormatNumber() const { return fmtCopy; }
    // Direction 0: bytes about to be encoded; 1: text about to be decoded.
    virtual bool CheckInput(const void* Value, int64_t Len, uint8_t Direction) const;
    virtual const char* ClassName() const { return "TStringFormat"; }

    static const TStringFormat& Class();
};

// The registry. AddFormats replaces a format of the same number in place and
// appends the others; null entries and number -1 are skipped.
void AddFormats(std::initializer_list<const TStringFormat*> Formats);
const TStringFormat* FindFormat(int32_t Number);
const std::vector<const TStringFormat*>& FormatRegistry();

// Convert with the format of number Format after its CheckInput; throw
// EStringFormat for an unknown number or refused input. Format 0 gives "".
std::string BytesToText(const void* Value, int64_t Len, int32_t Format);
std::string TextToBytes(const char* Value, int64_t Len, int32_t Format);

inline std::string BytesToText(const std::string& Bytes, int32_t Format) {
    return BytesToText(Bytes.data(), static_cast<int64_t>(Bytes.size()), Format);
}
inline std::string TextToBytes(const std::string& Text, int32_t Format) {
    return TextToBytes(Text.data(), static_cast<int64_t>(Text.size()), Format);
}

} // namespace quorvath
