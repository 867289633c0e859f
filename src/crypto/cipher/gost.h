// TCipher_Gost: the 64-bit block cipher of GOST 28147-89 with a 256-bit key,
// 32 rounds, the block and the key read as little-endian 32-bit words.
#pragma once

#include <cstddef>
#include <cstdint>

#include "crypto/cipher/cipher.h"

namespace quorvath {

class TCipher_Gost : public TCipher {
  public:
    explicit TCipher_Gost(TProtection* Protection = nullptr);

    static const TCipherClass& Class();

    void EncipherBlock(uint8_t* Block) override;
    void DecipherBlock(uint8_t* Block) override;
    // Context: the key, zero-padded to 32 bytes, as eight words K0..K7.
    void Init(const void* Key, int64_t Size, const uint8_t* Vector) override;

  protected:
    // Blocks are independent in ECB and in cmCTS/CBC decoding: several run
    // side by side, since one block's rounds form a single dependency chain.
    void EncipherBlocks(uint8_t* Blocks, size_t Count) override;
    void DecipherBlocks(uint8_t* Blocks, size_t Count) override;
};

// The eight S-boxes S1..S8 (outputs for inputs 0..15).
inline constexpr uint8_t GostSBoxes[8][16] = {
    {4, 10, 9, 2, 13, 8, 0, 14, 6, 11, 1, 12, 7, 15, 5, 3},
    {14, 11, 4, 12, 6, 13, 15, 10, 2, 3, 8, 1, 0, 7, 5, 9},
    {5, 8, 1, 13, 10, 3, 4, 2, 14, 15, 12, 7, 6, 0, 9, 11},
    {7, 13, 10, 1, 0, 8, 9, 15, 14, 4, 6, 12, 11, 2, 5, 3},
    {6, 12, 7, 1, 5, 15, 13, 8, 4, 10, 9, 14, 0, 3, 11, 2},
    {4, 11, 10, 0, 7, 2, 1, 13, 3, 6, 8, 5, 9, 12, 15, 14},
    {13, 11, 4, 1, 3, 15, 5, 9, 0, 10, 14, 7, 6, 8, 2, 12},
    {1, 15, 13, 0, 5, 7, 10, 4, 9, 2, 3, 14, 6, 11, 8, 12},
};

} // namespace quorvath
