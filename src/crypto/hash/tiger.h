// THash_Tiger: Tiger (three passes, 192-bit digest, padding byte 0x01), on
// the 64-byte block frame.
#pragma once

#include "crypto/hash/md4.h"

namespace quorvath {

class THash_Tiger : public THash_MD4 {
  public:
    explicit THash_Tiger(TProtection* Protection = nullptr);

    static const THashClass& Class();

    void HashInit() override;
    void HashFinal() override;
    void CompressBlock(const uint8_t* Block) override;
    void CompressBlocks(const uint8_t* Blocks, size_t Count) override;

  protected:
    int32_t Passes = 3; // always 3
};

} // namespace quorvath
