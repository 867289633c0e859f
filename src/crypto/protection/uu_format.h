// The UU and XX string formats: TStringFormat_UU (21845) and TStringFormat_XX
// (22616).
#pragma once

#include "crypto/protection/string_format.h"

namespace quorvath {

// Lines of up to 45 bytes, each written as a count character followed by 4
// digits per group of 3 bytes (a short last group is filled with zero bytes);
// the lines follow one another with no separator. Decoding raises
// EStringFormat ("Input is not an valid %s Format.") for a count character
// outside 0..45, blanks and line breaks included; inside a line, characters
// that are not digits are skipped.
class TStringFormat_UU : public TStringFormat {
  public:
    std::string DecodeText(const char* Value, int64_t Len) const override;
    std::string EncodeText(const void* Value, int64_t Len) const override;
    std::string FormatTitle() const override;
    int32_t FormatNumber() const override { return fmtUU; }
    bool CheckInput(const void* Value, int64_t Len, uint8_t Direction) const override;
    const char* ClassName() const override { return "TStringFormat_UU"; }
    // 64 digits (positions 0-63) followed by the skipped characters.
    virtual const char* Alphabet() const;

    static const TStringFormat_UU& Class();

  protected:
    TStringFormat_UU() = default;
    TStringFormat_UU(const TStringFormat_UU&) = delete;
    TStringFormat_UU& operator=(const TStringFormat_UU&) = delete;
};

// The same rules over the XX alphabet.
class TStringFormat_XX : public TStringFormat_UU {
  public:
    std::string FormatTitle() const override;
    int32_t FormatNumber() const override { return fmtXX; }
    const char* ClassName() const override { return "TStringFormat_XX"; }
    const char* Alphabet() const override;

    static const TStringFormat_XX& Class();

  protected:
    TStringFormat_XX() = default;
};

} // namespace quorvath
