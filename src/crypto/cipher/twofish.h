// TCipher_Twofish: the published 128-bit block cipher Twofish with 16
// rounds and keys of up to 32 bytes (zero-padded to 16, 24 or 32 bytes),
// block and key read little-endian as published.
#pragma once

#include <cstddef>
#include <cstdint>

#include "crypto/cipher/cipher.h"

namespace quorvath {

class TCipher_Twofish : public TCipher {
  public:
    explicit TCipher_Twofish(TProtection* Protection = nullptr);

    static const TCipherClass& Class();

    void EncipherBlock(uint8_t* Block) override;
    void DecipherBlock(uint8_t* Block) override;
    void Init(const void* Key, int64_t Size, const uint8_t* Vector) override;

    // Context layout: the 40 subkey words K0..K39, then the four key-dependent
    // S-boxes already multiplied by the MDS columns (256 words each).
    static constexpr size_t SubkeyWords = 40;
    static constexpr size_t TableOffset = SubkeyWords * 4; // in bytes

  protected:
    // Four blocks side by side: one block's rounds are a serial chain of
    // look-ups that leaves most of the load units idle.
    void EncipherBlocks(uint8_t* Blocks, size_t Count) override;
    void DecipherBlocks(uint8_t* Blocks, size_t Count) override;
};

} // namespace quorvath
