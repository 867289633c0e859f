// TCipher_Blowfish: the 64-bit block cipher Blowfish with keys of 1 to 56
// bytes, blocks read as two big-endian words. The cipher of every file and
// password file the program codes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "crypto/cipher/cipher.h"

namespace quorvath {

class TCipher_Blowfish : public TCipher {
  public:
    explicit TCipher_Blowfish(TProtection* Protection = nullptr);

    static const TCipherClass& Class();

    void EncipherBlock(uint8_t* Block) override;
    void DecipherBlock(uint8_t* Block) override;
    // Refuses an empty key (errKeySize): the schedule takes key bytes modulo
    // the length.
    void Init(const void* Key, int64_t Size, const uint8_t* Vector) override;
    size_t SideBySideLanes() override;

    // Context layout: S0..S3 (256 words each), then P[0..17], in machine order.
    static constexpr size_t SBoxWords = size_t{4} * 256;
    static constexpr size_t PArrayWords = 18;
    static constexpr size_t PArrayOffset = SBoxWords * 4; // in bytes

  protected:
    // Several blocks side by side per step: the blocks are independent, and one
    // block's rounds leave most of the load and ALU units idle.
    void EncipherBlocks(uint8_t* Blocks, size_t Count) override;
    void DecipherBlocks(uint8_t* Blocks, size_t Count) override;
    void EncipherChained(const uint8_t* Source, uint8_t* Dest, size_t Count, bool Cts) override;
    void EncipherChains(TChain* Chains, size_t Count, bool Cts) override;
};

// How many blocks at once are coded where the processor has 512-bit gathers:
// by the gathers or in general registers, whichever was faster when timed at
// first use (Measured), or as set (for tests and benchmarks of each path).
enum class TBlowfishPath { Measured, Gathers, Registers };
void ChooseBlowfishPath(TBlowfishPath Path);

// The published initial values: the hexadecimal digits of the fraction of pi,
// eight to a word; words 0..17 are the initial P-array, then S0, S1, S2, S3.
inline constexpr size_t BlowfishInitialWords = 18 + 4 * 256;
extern const uint32_t BlowfishInitialTables[BlowfishInitialWords];

} // namespace quorvath
