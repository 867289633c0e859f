// THash_Square: a 128-bit hash that runs the Square block cipher as its
// compression function, the chaining value as key and the message block as
// plain text. Its own construction: its digests match no outside hash.
#pragma once

#include <cstdint>

#include "crypto/hash/hash.h"

namespace quorvath {

class THash_Square : public THash {
  public:
    static constexpr int32_t BlockSize = 16;

    explicit THash_Square(TProtection* Protection = nullptr);
    // Wipes the chaining value, the block buffer and the count.
    ~THash_Square() override;

    static const THashClass& Class();

    void HashInit() override;
    void HashUpdate(const void* Data, int64_t Size) override;
    void HashFinal() override;
    // The four chaining words, each little-endian.
    uint8_t* DigestBytes() override;

  private:
    void Compress(const uint8_t* Block);

    uint32_t Count = 0; // bytes fed since HashInit, modulo 2^32
    alignas(8) uint8_t Buffer[BlockSize] = {};
    alignas(8) uint32_t State[4] = {};
};

} // namespace quorvath
