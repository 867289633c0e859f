// THash_MD5: the MD5 hash (RFC 1321) on the 64-byte block frame.
#pragma once

#include "crypto/hash/md4.h"

namespace quorvath {

class THash_MD5 : public THash_MD4 {
  public:
    explicit THash_MD5(TProtection* Protection = nullptr);

    static const THashClass& Class();

    void CompressBlock(const uint8_t* Block) override;
    void CompressBlocks(const uint8_t* Blocks, size_t Count) override;
};

} // namespace quorvath
