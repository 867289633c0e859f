// The hexadecimal string formats: TStringFormat_HEX (upper case, 16) and
// TStringFormat_HEXL (lower case, 1016).
#pragma once

#include "crypto/protection/string_format.h"

namespace quorvath {

// Two digits per byte, high half first, no separators. Decoding reads the
// digits in either case, pairs them into bytes and drops a final unpaired
// digit; the first prefix marker ("X", "x" or "$") discards everything decoded
// so far, later markers are skipped, and every other character is skipped.
// CheckInput of a text accepts exactly the characters of the whole Alphabet.
class TStringFormat_HEX : public TStringFormat {
  public:
    std::string DecodeText(const char* Value, int64_t Len) const override;
    std::string EncodeText(const void* Value, int64_t Len) const override;
    std::string FormatTitle() const override;
    int32_t FormatNumber() const override { return fmtHEX; }
    bool CheckInput(const void* Value, int64_t Len, uint8_t Direction) const override;
    const char* ClassName() const override { return "TStringFormat_HEX"; }
    // The zero-terminated character table: 16 digits, the two prefix markers,
    // then the further accepted characters (48 in all).
    virtual const char* Alphabet() const;

    static const TStringFormat_HEX& Class();

  protected:
    TStringFormat_HEX() = default;
    TStringFormat_HEX(const TStringFormat_HEX&) = delete;
    TStringFormat_HEX& operator=(const TStringFormat_HEX&) = delete;
};

// As TStringFormat_HEX with lower-case digits.
class TStringFormat_HEXL : public TStringFormat_HEX {
  public:
    std::string FormatTitle() const override;
    int32_t FormatNumber() const override { return fmtHEXL; }
    const char* ClassName() const override { return "TStringFormat_HEXL"; }
    const char* Alphabet() const override;

    static const TStringFormat_HEXL& Class();

  protected:
    TStringFormat_HEXL() = default;
};

} // namespace quorvath
