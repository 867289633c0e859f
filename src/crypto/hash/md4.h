// THash_MD4: the MD4 hash, and the 64-byte block frame that the MD5, RipeMD,
// SHA and Tiger classes build on (byte count, block buffer, chaining words,
// buffering of HashUpdate, padding of HashFinal, the CompressBlock slot).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "crypto/hash/hash.h"

namespace quorvath {

// The digest is the chaining words as they lie in memory, and the block words
// are read with plain loads: both need a little-endian machine.
static_assert(std::endian::native == std::endian::little,
              "the hash frame keeps its digest words in little-endian order");

class THash_MD4 : public THash {
  public:
    static constexpr int32_t BlockSize = 64;
    static constexpr int32_t StateWords = 10;

    explicit THash_MD4(TProtection* Protection = nullptr);
    // Wipes the chaining words, the block buffer (it may hold pass-phrase
    // bytes) and the count.
    ~THash_MD4() override;

    static const THashClass& Class();

    void HashInit() override;
    void HashUpdate(const void* Data, int64_t Size) override;
    void HashFinal() override;
    uint8_t* DigestBytes() override;

    // Folds one 64-byte block into State. Block need not be aligned.
    virtual void CompressBlock(const uint8_t* Block);

    // Folds Count blocks that lie one after the other, the whole blocks that
    // HashUpdate reads in the caller's memory. For a class below THash_MD4
    // this one calls CompressBlock for each block; a class may override it
    // to keep its chaining words in registers from block to block, and a
    // class below such a class that changes CompressBlock must then override
    // this one as well.
    virtual void CompressBlocks(const uint8_t* Blocks, size_t Count);

  protected:
    // For the classes built on the frame: they pass their own descriptor.
    THash_MD4(const THashClass& Class, TProtection* Protection);

    // HashInit without the chain notice: Buffer zeroed, State set to the
    // frame's ten start words, Count zeroed. A subclass adjusts State after
    // it and then calls NotifyChain(true).
    void ResetFrame();

    // HashFinal without the chain notice: appends PadByte, zeros and the bit
    // count (little- or big-endian) and compresses the last block or two;
    // Buffer is left all zeros, Count and State keep their values.
    void PadAndCompress(uint8_t PadByte, bool BigEndianLength);

    uint64_t Count = 0; // bytes fed since HashInit (64 bits: inputs of 4 GiB and more)
    alignas(8) uint8_t Buffer[BlockSize] = {};
    alignas(8) uint32_t State[StateWords] = {};
};

} // namespace quorvath
