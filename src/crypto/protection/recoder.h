// A coding that takes bytes from one coder to another: encoding decodes
// them under From and encodes the result under To, decoding goes back. The
// bytes in between (the plain text) exist only in the buffer being coded.
// Each coder sees the same pieces as when it codes the bytes alone, so the
// result is what decoding under From and encoding under To would give, and
// running the bytes one way leaves each coder's chaining where running them
// the other way would: an interrupted run can be taken up again.
#pragma once

#include "crypto/protection/protection.h"

namespace quorvath {

class TRecoder final : public TProtection {
  public:
    // Neither is owned; both outlive the recoder.
    TRecoder(TProtection& From, TProtection& To) : From(From), To(To) {}

    // actEncode and actDecode only.
    void BeginCoding(TAction Action) override;
    void EndCoding(TAction Action) override;
    void CodeChunk(uint8_t* Buffer, int64_t Size, TAction Action) override;

  private:
    TProtection& From;
    TProtection& To;
};

} // namespace quorvath
