// The SAFER family of 64-bit block ciphers: SAFER K-64, K-128, SK-64, SK-128,
// SK-40, and K40 (the SK-40 key extension with the plain schedule).
// TCipher_SAFER is their common base: it keeps the round count and the
// variant, holds the block functions, and, keyed itself, picks a
// strengthened variant by the length of the key.
#pragma once

#include <cstddef>
#include <cstdint>

#include "crypto/cipher/cipher.h"

namespace quorvath {

// The variant codes of the key schedule.
enum class TSaferVariant : uint8_t {
    None = 0,
    K40 = 1,
    K64 = 2,
    K128 = 3,
    SK40 = 5,
    SK64 = 6,
    SK128 = 7,
};

class TCipher_SAFER : public TCipher {
  public:
    explicit TCipher_SAFER(TProtection* Protection = nullptr);

    // Not registered and not made through the registry: Create is null.
    static const TCipherClass& Class();

    void EncipherBlock(uint8_t* Block) override;
    void DecipherBlock(uint8_t* Block) override;
    // CheckKeySize, the round count (a value outside MinRounds..MaxRounds
    // becomes the variant's default), the schedule, SetVector. The variant is
    // the class's; TCipher_SAFER itself takes SK-128 for keys longer than 8
    // bytes, SK-64 for 6 to 8, SK-40 below.
    void Init(const void* Key, int64_t Size, const uint8_t* Vector) override;

    int32_t Rounds() const { return RoundCount; }
    TSaferVariant Variant() const { return ItsVariant; }

    static constexpr int32_t MinRounds = 4;
    static constexpr int32_t MaxRounds = 13;
    // Context: the exponent table, the logarithm table, then the subkeys.
    static constexpr size_t ExpOffset = 0;
    static constexpr size_t LogOffset = 256;
    static constexpr size_t SubkeyOffset = 512;

  protected:
    // A class that keys the variant Keyed (None: chosen by key length).
    TCipher_SAFER(const TCipherClass& Class, TProtection* Protection,
                  TSaferVariant Keyed = TSaferVariant::None);

    // Four independent blocks at a time (ECB, cmCTS/CBC decoding), their bytes
    // side by side in the lanes of 64-bit words.
    void EncipherBlocks(uint8_t* Blocks, size_t Count) override;
    void DecipherBlocks(uint8_t* Blocks, size_t Count) override;

    // Kept from one keying to the next; 0 until the first.
    int32_t RoundCount = 0;
    TSaferVariant ItsVariant = TSaferVariant::None;

  private:
    TSaferVariant KeyedVariant;
};

// The six registered classes differ only in their descriptor and the variant
// they key; each strengthened class derives from its plain twin.
class TCipher_SAFER_K40 : public TCipher_SAFER {
  public:
    explicit TCipher_SAFER_K40(TProtection* Protection = nullptr);
    static const TCipherClass& Class();

  protected:
    using TCipher_SAFER::TCipher_SAFER;
};

class TCipher_SAFER_SK40 : public TCipher_SAFER_K40 {
  public:
    explicit TCipher_SAFER_SK40(TProtection* Protection = nullptr);
    static const TCipherClass& Class();
};

class TCipher_SAFER_K64 : public TCipher_SAFER {
  public:
    explicit TCipher_SAFER_K64(TProtection* Protection = nullptr);
    static const TCipherClass& Class();

  protected:
    using TCipher_SAFER::TCipher_SAFER;
};

class TCipher_SAFER_SK64 : public TCipher_SAFER_K64 {
  public:
    explicit TCipher_SAFER_SK64(TProtection* Protection = nullptr);
    static const TCipherClass& Class();
};

class TCipher_SAFER_K128 : public TCipher_SAFER {
  public:
    explicit TCipher_SAFER_K128(TProtection* Protection = nullptr);
    static const TCipherClass& Class();

  protected:
    using TCipher_SAFER::TCipher_SAFER;
};

class TCipher_SAFER_SK128 : public TCipher_SAFER_K128 {
  public:
    explicit TCipher_SAFER_SK128(TProtection* Protection = nullptr);
    static const TCipherClass& Class();
};

} // namespace quorvath
