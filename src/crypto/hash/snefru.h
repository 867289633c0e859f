// THash_Snefru: the Snefru compression with its sixteen published S-boxes,
// eight passes, over 32-byte blocks, with this library's own byte order,
// output step and length block: it reads little-endian words, does not mix
// the incoming chaining words into the output, and writes the bit count
// little-endian, so its digests are not those of the published Snefru-256.
#pragma once

#include <bit>
#include <cstdint>

#include "crypto/hash/hash.h"

namespace quorvath {

static_assert(std::endian::native == std::endian::little,
              "the Snefru digest is its chaining words as they lie in memory");

class THash_Snefru : public THash {
  public:
    static constexpr int32_t BlockSize = 32;

    explicit THash_Snefru(TProtection* Protection = nullptr);
    // Wipes the chaining words, the block buffer and the count.
    ~THash_Snefru() override;

    static const THashClass& Class();

    void HashInit() override;
    void HashUpdate(const void* Data, int64_t Size) override;
    void HashFinal() override;
    uint8_t* DigestBytes() override;

  protected:
    // Folds one 32-byte block (need not be aligned) into Block[0..7].
    void Compress(const uint8_t* Message);

    int32_t Passes = 0;
    uint32_t Count = 0; // bytes fed since HashInit, modulo 2^32
    // Block[0..7]: the chaining value, after HashFinal the digest;
    // Block[8..15]: the words of the block being compressed.
    uint32_t Block[16] = {};
    alignas(8) uint8_t Buffer[BlockSize] = {};
};

// The sixteen published Snefru S-boxes; pass k uses boxes 2k and 2k + 1.
extern const uint32_t SnefruSBoxes[16][256];

} // namespace quorvath
