// THash_SHA and THash_SHA1: the Secure Hash Algorithm of FIPS 180 (1993,
// without the rotation in the message schedule) and SHA-1 (FIPS 180-1), on
// the 64-byte block frame. Both read the block words big-endian and write the
// digest words in big-endian order.
#pragma once

#include "crypto/hash/ripemd.h"

namespace quorvath {

class THash_SHA : public THash_RipeMD160 {
  public:
    explicit THash_SHA(TProtection* Protection = nullptr);

    static const THashClass& Class();

    void HashFinal() override;
    void CompressBlock(const uint8_t* Block) override;
    void CompressBlocks(const uint8_t* Blocks, size_t Count) override;

    // The block routine shared by both classes, chosen once by processor:
    // the SHA instructions of x86 where the processor has them, portable code
    // otherwise. Both give the same words.
    enum class TBlockRoutine { Portable, ShaInstructions };
    static TBlockRoutine BlockRoutine();
    // Makes Routine the one in use (tests run both on the same inputs);
    // false, and nothing changes, when the processor lacks it.
    static bool SelectBlockRoutine(TBlockRoutine Routine);

  protected:
    THash_SHA(const THashClass& Class, TProtection* Protection);

    // The message-schedule rotation switch: 0 for SHA, 1 for SHA-1.
    uint8_t RotateSchedule = 0;
};

class THash_SHA1 : public THash_SHA {
  public:
    explicit THash_SHA1(TProtection* Protection = nullptr);

    static const THashClass& Class();

    void HashInit() override;
};

} // namespace quorvath
