// TCipher_3Way: the 96-bit block cipher 3-Way with a 96-bit key and 11
// rounds; block and key read as three little-endian 32-bit words.
#pragma once

#include <cstddef>
#include <cstdint>

#include "crypto/cipher/cipher.h"

namespace quorvath {

class TCipher_3Way : public TCipher {
  public:
    explicit TCipher_3Way(TProtection* Protection = nullptr);

    static const TCipherClass& Class();

    void EncipherBlock(uint8_t* Block) override;
    void DecipherBlock(uint8_t* Block) override;
    // Context, as 32-bit words in machine order: the encryption key (3), its
    // 12 round constants, the decryption key mu(theta(key)) (3), its 12 round
    // constants.
    void Init(const void* Key, int64_t Size, const uint8_t* Vector) override;

    static constexpr size_t Rounds = 11;

  protected:
    // Independent blocks run side by side (ECB, cmCTS/CBC decoding).
    void EncipherBlocks(uint8_t* Blocks, size_t Count) override;
    void DecipherBlocks(uint8_t* Blocks, size_t Count) override;
};

} // namespace quorvath
