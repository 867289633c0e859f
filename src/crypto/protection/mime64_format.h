// The MIME Base 64 string format, TStringFormat_MIME64 (4196), the
// FallbackFormat.
#pragma once

#include "crypto/protection/hex_format.h"

namespace quorvath {

// Encoding is the standard Base 64 of RFC 4648 without line breaks. Decoding
// reads only the 64 digits and "="; every other character is skipped. Text
// whose count of read characters is not a multiple of 4 is padded with "=";
// every "=" (also one inside the text) counts as 0 in its group and shortens
// the result by one byte at its end. CheckInput is that of TStringFormat_HEX
// over this class's 85-character Alphabet.
class TStringFormat_MIME64 : public TStringFormat_HEX {
  public:
    std::string DecodeText(const char* Value, int64_t Len) const override;
    std::string EncodeText(const void* Value, int64_t Len) const override;
    std::string FormatTitle() const override;
    int32_t FormatNumber() const override { return fmtMIME64; }
    const char* ClassName() const override { return "TStringFormat_MIME64"; }
    // 64 digits, the pad "=", then 20 skipped characters (85 in all).
    const char* Alphabet() const override;

    static const TStringFormat_MIME64& Class();

  protected:
    TStringFormat_MIME64() = default;
};

} // namespace quorvath
