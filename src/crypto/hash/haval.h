// HAVAL with 128-byte blocks: THash_Haval256 (5 passes) and its shorter
// forms THash_Haval224 (4 passes), THash_Haval192 (4), THash_Haval160 (3)
// and THash_Haval128 (3), which fold the eight chaining words to their
// length as HAVAL publishes it. The classes differ only in their digest
// size; the pass count follows from it.
#pragma once

#include <bit>
#include <cstdint>

#include "crypto/hash/hash.h"

namespace quorvath {

static_assert(std::endian::native == std::endian::little,
              "the HAVAL digest is its chaining words as they lie in memory");

class THash_Haval256 : public THash {
  public:
    static constexpr int32_t BlockSize = 128;
    static constexpr int32_t StateWords = 8;

    explicit THash_Haval256(TProtection* Protection = nullptr);
    // Wipes the chaining words, the block buffer and the count.
    ~THash_Haval256() override;

    static const THashClass& Class();

    void HashInit() override;
    void HashUpdate(const void* Data, int64_t Size) override;
    void HashFinal() override;
    uint8_t* DigestBytes() override;

    int32_t Passes() const { return PassCount; }

  protected:
    THash_Haval256(const THashClass& Class, TProtection* Protection);

    // Folds one 128-byte block (need not be aligned) into State.
    using TCompress = void (*)(uint32_t* State, const uint8_t* Block);

    uint64_t Count = 0; // bytes fed since HashInit (64 bits: inputs of 4 GiB and more)
    alignas(8) uint8_t Buffer[BlockSize] = {};
    uint32_t State[StateWords] = {};
    // 3, 4 or 5; any other value is replaced by the one the digest size
    // calls for at HashInit.
    int32_t PassCount = 0;
    TCompress Compress = nullptr; // chosen by HashInit from PassCount

  private:
    void Fold();
};

class THash_Haval224 : public THash_Haval256 {
  public:
    explicit THash_Haval224(TProtection* Protection = nullptr);
    static const THashClass& Class();
};

class THash_Haval192 : public THash_Haval256 {
  public:
    explicit THash_Haval192(TProtection* Protection = nullptr);
    static const THashClass& Class();
};

class THash_Haval160 : public THash_Haval256 {
  public:
    explicit THash_Haval160(TProtection* Protection = nullptr);
    static const THashClass& Class();
};

class THash_Haval128 : public THash_Haval256 {
  public:
    explicit THash_Haval128(TProtection* Protection = nullptr);
    static const THashClass& Class();
};

} // namespace quorvath
