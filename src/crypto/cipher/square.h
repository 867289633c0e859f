// TCipher_Square: the published 128-bit block cipher Square with 8 rounds and
// a key of up to 16 bytes (zero-padded). Its key schedule and block function
// are also the compression function of THash_Square.
#pragma once

#include <cstddef>
#include <cstdint>

#include "crypto/cipher/cipher.h"

namespace quorvath {

class TCipher_Square : public TCipher {
  public:
    explicit TCipher_Square(TProtection* Protection = nullptr);

    static const TCipherClass& Class();

    void EncipherBlock(uint8_t* Block) override;
    void DecipherBlock(uint8_t* Block) override;
    void Init(const void* Key, int64_t Size, const uint8_t* Vector) override;

    static constexpr int Rounds = 8;
    // One round key: the four rows of the state, each a little-endian word of
    // its four bytes. Context holds the 9 encryption round keys, then the 9
    // decryption round keys.
    using RoundKeys = uint32_t[Rounds + 1][4];

    // The encryption round keys of a 16-byte key.
    static void EncryptionKeys(const uint8_t* Key, RoundKeys& Keys);
    // Enciphers one 16-byte block in place under encryption round keys.
    static void Encipher(const RoundKeys& Keys, uint8_t* Block);

  protected:
    // Two blocks side by side: one block's rounds are a serial chain of
    // look-ups that leaves most of the load units idle.
    void EncipherBlocks(uint8_t* Blocks, size_t Count) override;
    void DecipherBlocks(uint8_t* Blocks, size_t Count) override;
};

} // namespace quorvath
