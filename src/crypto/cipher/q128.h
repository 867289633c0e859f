// TCipher_Q128: a 128-bit block cipher of 16 rounds driven by one fixed table
// of 1024 words, with keys of up to 16 bytes (zero-padded); block and key are
// read as little-endian words.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "crypto/cipher/cipher.h"

namespace quorvath {

class TCipher_Q128 : public TCipher {
  public:
    explicit TCipher_Q128(TProtection* Protection = nullptr);

    static const TCipherClass& Class();

    void EncipherBlock(uint8_t* Block) override;
    void DecipherBlock(uint8_t* Block) override;
    void Init(const void* Key, int64_t Size, const uint8_t* Vector) override;

    static constexpr int Rounds = 16;
    // Context layout: 64 subkey words, four per round, round 0 first.
    static constexpr size_t SubkeyWords = size_t{4} * Rounds;

  protected:
    // Several blocks side by side: each quarter-round waits on the one before.
    void EncipherBlocks(uint8_t* Blocks, size_t Count) override;
    void DecipherBlocks(uint8_t* Blocks, size_t Count) override;
};

// The fixed table, indexed by the low 10 bits of a word (see q128.cpp for the
// rule that generates it).
inline constexpr size_t Q128TableWords = 1024;
extern const std::array<uint32_t, Q128TableWords> Q128Table;

} // namespace quorvath
