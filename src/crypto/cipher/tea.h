// TCipher_TEA and TCipher_TEAN: the 64-bit block ciphers TEA and XTEA with a
// 128-bit key, block and key read as little-endian 32-bit words, 16 cycles of
// two Feistel rounds each.
#pragma once

#include <cstddef>
#include <cstdint>

#include "crypto/cipher/cipher.h"

namespace quorvath {

class TCipher_TEA : public TCipher {
  public:
    explicit TCipher_TEA(TProtection* Protection = nullptr);

    static const TCipherClass& Class();

    void EncipherBlock(uint8_t* Block) override;
    void DecipherBlock(uint8_t* Block) override;
    // Context: the key, zero-padded to 16 bytes, as words k0..k3, then 16
    // spare bytes. The cycle count is clamped into MinCycles..MaxCycles.
    void Init(const void* Key, int64_t Size, const uint8_t* Vector) override;

    int32_t Cycles() const { return CycleCount; }

    static constexpr int32_t MinCycles = 16;
    static constexpr int32_t MaxCycles = 32;

  protected:
    TCipher_TEA(const TCipherClass& Class, TProtection* Protection);

    // Independent blocks run side by side (ECB, cmCTS/CBC decoding).
    void EncipherBlocks(uint8_t* Blocks, size_t Count) override;
    void DecipherBlocks(uint8_t* Blocks, size_t Count) override;

    // Kept from one keying to the next; 0 until the first.
    int32_t CycleCount = 0;
};

// XTEA: the same sizes, key and cycle count; other rounds.
class TCipher_TEAN : public TCipher_TEA {
  public:
    explicit TCipher_TEAN(TProtection* Protection = nullptr);

    static const TCipherClass& Class();

    void EncipherBlock(uint8_t* Block) override;
    void DecipherBlock(uint8_t* Block) override;

  protected:
    void EncipherBlocks(uint8_t* Blocks, size_t Count) override;
    void DecipherBlocks(uint8_t* Blocks, size_t Count) override;
};

} // namespace quorvath
