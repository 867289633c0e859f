// THash_RipeMD256: RIPEMD-256, the key hash of the system: every pass phrase
// becomes a cipher key through it.
#pragma once

#include "crypto/hash/md4.h"

namespace quorvath {

class THash_RipeMD256 : public THash_MD4 {
  public:
    explicit THash_RipeMD256(TProtection* Protection = nullptr);

    static const THashClass& Class();

    void HashInit() override;
    void CompressBlock(const uint8_t* Block) override;
    void CompressBlocks(const uint8_t* Blocks, size_t Count) override;
};

} // namespace quorvath
