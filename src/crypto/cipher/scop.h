// TCipher_SCOP: a keystream generator presented as a cipher with 128-byte
// blocks and keys of up to 48 bytes. Every block advances the keystream, so
// the state is saved after keying and restored by every chain reset.
#pragma once

#include <cstddef>
#include <cstdint>

#include "crypto/cipher/cipher.h"

namespace quorvath {

class TCipher_SCOP : public TCipher {
  public:
    explicit TCipher_SCOP(TProtection* Protection = nullptr);

    static const TCipherClass& Class();

    // Adds the next 32 keystream words to the block's 32 little-endian words
    // (Decipher subtracts them).
    void EncipherBlock(uint8_t* Block) override;
    void DecipherBlock(uint8_t* Block) override;
    // Ends by saving the keystream state as SetVector left it.
    void Init(const void* Key, int64_t Size, const uint8_t* Vector) override;
    // Also starts the keystream again from the saved state.
    void ResetChain() override;

    // Context layout: the working state (388 words), then its saved copy.
    // State words: 0 and 1 hold the start indices i0 and j0 in their low
    // byte, 3 the start value t0; the tables T[k] = word 4 + k and
    // V[k] = word 132 + k (k = 0..255) overlap by 128 words.
    static constexpr size_t StateWords = 388;
    static constexpr size_t StateBytes = StateWords * 4;
};

} // namespace quorvath
