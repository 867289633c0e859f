// TCipher_Shark: the 64-bit block cipher SHARK with 6 rounds and a key of up
// to 16 bytes (zero-padded). The block is one little-endian 64-bit number
// whose most significant byte is the algorithm's byte 0, so a block's bytes
// are the published ones in reverse order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "crypto/cipher/cipher.h"

namespace quorvath {

class TCipher_Shark : public TCipher {
  public:
    explicit TCipher_Shark(TProtection* Protection = nullptr);

    static const TCipherClass& Class();

    void EncipherBlock(uint8_t* Block) override;
    void DecipherBlock(uint8_t* Block) override;
    void Init(const void* Key, int64_t Size, const uint8_t* Vector) override;

    static constexpr int Rounds = 6;
    // Context layout: the 7 encryption round keys, then the 7 decryption
    // round keys, each a 64-bit word in machine order.
    static constexpr size_t RoundKeyWords = Rounds + 1;

  protected:
    // Four blocks side by side: a block is one register, and one block's
    // rounds leave most of the load units idle.
    void EncipherBlocks(uint8_t* Blocks, size_t Count) override;
    void DecipherBlocks(uint8_t* Blocks, size_t Count) override;
};

} // namespace quorvath
