// TCipher_IDEA: the 64-bit block cipher IDEA with a 128-bit key, 8 rounds and
// the output step; block and key read as big-endian 16-bit words.
#pragma once

#include <cstddef>
#include <cstdint>

#include "crypto/cipher/cipher.h"

namespace quorvath {

class TCipher_IDEA : public TCipher {
  public:
    explicit TCipher_IDEA(TProtection* Protection = nullptr);

    static const TCipherClass& Class();

    void EncipherBlock(uint8_t* Block) override;
    void DecipherBlock(uint8_t* Block) override;
    // Context: the 52 encryption subkeys, then the 52 decryption subkeys, as
    // 16-bit words in machine order.
    void Init(const void* Key, int64_t Size, const uint8_t* Vector) override;

    static constexpr size_t SubkeyCount = 52;

  protected:
    // Several blocks side by side: each block's rounds are one long chain of
    // multiplications.
    void EncipherBlocks(uint8_t* Blocks, size_t Count) override;
    void DecipherBlocks(uint8_t* Blocks, size_t Count) override;
};

} // namespace quorvath
