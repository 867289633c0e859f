// The checksums: short non-cryptographic check values through the hash
// interface. Each keeps one register, Sum, whose little-endian bytes are the
// digest. Only THash_CRC32 changes Sum in HashFinal (its final complement);
// the others leave it as it stands.
#pragma once

#include <bit>
#include <cstdint>

#include "crypto/hash/hash.h"
#include "crypto/protection/utilities.h"

namespace quorvath {

static_assert(std::endian::native == std::endian::little,
              "a checksum's digest is its register as it lies in memory");

// The common base of the checksums; no digest of its own.
class TChecksum : public THash {
  public:
    static const THashClass& Class();

  protected:
    TChecksum(const THashClass& Class, TProtection* Protection) : THash(Class, Protection) {}
};

// A checksum whose register is a Word, Sum, set to Start by HashInit and
// wiped by the destructor.
template <class Word> class TChecksumOf : public TChecksum {
  public:
    ~TChecksumOf() override { WipeBytes(&Sum, sizeof(Sum)); }

    void HashInit() override {
        Sum = Start;
        NotifyChain(true);
    }
    uint8_t* DigestBytes() override { return reinterpret_cast<uint8_t*>(&Sum); }

  protected:
    TChecksumOf(const THashClass& Class, TProtection* Protection, Word Start)
        : TChecksum(Class, Protection), Start(Start) {}
    Word Sum = 0;

  private:
    Word Start;
};

// Per byte: Sum rotated left by 5 within 16 bits, then XOR the byte. Starts
// from 0.
class THash_XOR16 : public TChecksumOf<uint16_t> {
  public:
    explicit THash_XOR16(TProtection* Protection = nullptr);
    static const THashClass& Class();
    void HashUpdate(const void* Data, int64_t Size) override;

  protected:
    using TChecksumOf::TChecksumOf;
};

// Per little-endian 16-bit word: Sum rotated left by 5, then XOR the word.
// Starts from 0. Nothing but Sum carries from one call to the next: a call
// of odd length XORs its first byte alone, so the value depends on how the
// input is split.
class THash_XOR32 : public TChecksumOf<uint32_t> {
  public:
    explicit THash_XOR32(TProtection* Protection = nullptr);
    static const THashClass& Class();
    void HashUpdate(const void* Data, int64_t Size) override;

  protected:
    using TChecksumOf::TChecksumOf;
};

// The common CRC-32 (reflected polynomial 0xEDB88320, start and final XOR
// all ones). A second HashFinal complements Sum back.
class THash_CRC32 : public THash_XOR32 {
  public:
    explicit THash_CRC32(TProtection* Protection = nullptr);
    static const THashClass& Class();
    void HashUpdate(const void* Data, int64_t Size) override;
    void HashFinal() override; // Sum = NOT Sum
};

// A shift-in CRC over x^16 + x^12 + x^5 + 1 from 0xFFFF: the bytes enter
// at the low end of the register and no zero bytes follow them, so this is
// not the common CRC-16/CCITT-FALSE value.
class THash_CRC16_CCITT : public THash_XOR16 {
  public:
    explicit THash_CRC16_CCITT(TProtection* Protection = nullptr);
    static const THashClass& Class();
    void HashUpdate(const void* Data, int64_t Size) override;
};

// CRC-16/ARC: reflected polynomial 0xA001 from 0.
class Thash_CRC16_Standard : public THash_XOR16 {
  public:
    explicit Thash_CRC16_Standard(TProtection* Protection = nullptr);
    static const THashClass& Class();
    void HashUpdate(const void* Data, int64_t Size) override;
};

} // namespace quorvath
