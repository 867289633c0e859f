// The RIPEMD hashes on the 64-byte block frame: THash_RipeMD128,
// THash_RipeMD160 and THash_RipeMD320 (RIPEMD-256 has a file of its own: it
// is the key hash). THash_RipeMD160 is also the parent of the SHA classes.
#pragma once

#include "crypto/hash/md4.h"

namespace quorvath {

class THash_RipeMD128 : public THash_MD4 {
  public:
    explicit THash_RipeMD128(TProtection* Protection = nullptr);

    static const THashClass& Class();

    void CompressBlock(const uint8_t* Block) override;
    void CompressBlocks(const uint8_t* Blocks, size_t Count) override;
};

class THash_RipeMD160 : public THash_MD4 {
  public:
    explicit THash_RipeMD160(TProtection* Protection = nullptr);

    static const THashClass& Class();

    void CompressBlock(const uint8_t* Block) override;
    void CompressBlocks(const uint8_t* Blocks, size_t Count) override;

  protected:
    THash_RipeMD160(const THashClass& Class, TProtection* Protection);
};

class THash_RipeMD320 : public THash_MD4 {
  public:
    explicit THash_RipeMD320(TProtection* Protection = nullptr);

    static const THashClass& Class();

    void CompressBlock(const uint8_t* Block) override;
    void CompressBlocks(const uint8_t* Blocks, size_t Count) override;
};

} // namespace quorvath
