// THash_Sapphire320 and its shorter forms: the Sapphire II stream-cipher
// state machine run over the input, with this library's own closing
// sequence in which the digest size takes part, so the seven classes give
// unrelated digests of the same input. They differ only in their digest
// size (40, 36, 32, 28, 24, 20 or 16 bytes).
#pragma once

#include <cstdint>

#include "crypto/hash/hash.h"

namespace quorvath {

class THash_Sapphire320 : public THash {
  public:
    static constexpr int32_t MaxDigestSize = 40;

    explicit THash_Sapphire320(TProtection* Protection = nullptr);
    // Wipes the cards, the indices, the last bytes and the output area.
    ~THash_Sapphire320() override;

    static const THashClass& Class();

    void HashInit() override;
    void HashUpdate(const void* Data, int64_t Size) override;
    // Digest is cleared only by HashInit: a second HashFinal XORs new bytes
    // into it.
    void HashFinal() override;
    uint8_t* DigestBytes() override;

  protected:
    THash_Sapphire320(const THashClass& Class, TProtection* Protection);

    uint32_t Count = 0; // bytes fed since HashInit, modulo 2^32
    uint8_t Rotor = 0;
    uint8_t Ratchet = 0;
    uint8_t Avalanche = 0;
    uint8_t LastPlain = 0;
    uint8_t LastCipher = 0;
    uint8_t Cards[256] = {}; // a permutation of 0 .. 255
    uint8_t Digest[MaxDigestSize] = {};
};

class THash_Sapphire288 : public THash_Sapphire320 {
  public:
    explicit THash_Sapphire288(TProtection* Protection = nullptr);
    static const THashClass& Class();
};

class THash_Sapphire256 : public THash_Sapphire320 {
  public:
    explicit THash_Sapphire256(TProtection* Protection = nullptr);
    static const THashClass& Class();
};

class THash_Sapphire224 : public THash_Sapphire320 {
  public:
    explicit THash_Sapphire224(TProtection* Protection = nullptr);
    static const THashClass& Class();
};

class THash_Sapphire192 : public THash_Sapphire320 {
  public:
    explicit THash_Sapphire192(TProtection* Protection = nullptr);
    static const THashClass& Class();
};

class THash_Sapphire160 : public THash_Sapphire320 {
  public:
    explicit THash_Sapphire160(TProtection* Protection = nullptr);
    static const THashClass& Class();
};

class THash_Sapphire128 : public THash_Sapphire320 {
  public:
    explicit THash_Sapphire128(TProtection* Protection = nullptr);
    static const THashClass& Class();
};

} // namespace quorvath
