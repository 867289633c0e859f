/*
 * Computes five short check values, each held in the single register Sum. The class descriptors at
 * the top tie a name, digest size and known answer to a factory, and each constructor passes its
 * descriptor and start value to the base. HashInit has to run before the first HashUpdate, since a
 * new object holds 0 in Sum whatever its start value is. Each HashUpdate then carries Sum forward,
 * and an empty or null input leaves it alone.
 */
#include "crypto/hash/checksum.h"

#include "crypto/protection/bit_ops.h"
#include "crypto/protection/utilities.h"

namespace quorvath {

namespace {

// The digests of SelfTestInput, fed in one call.
constexpr uint8_t XOR16KnownAnswer[2] = {0x79, 0xE8};
constexpr uint8_t XOR32KnownAnswer[4] = {0x8D, 0xAD, 0x89, 0x7F};
constexpr uint8_t CRC32KnownAnswer[4] = {0x58, 0xEE, 0x1F, 0x31};
constexpr uint8_t CRC16CCITTKnownAnswer[2] = {0xB0, 0xD1};
constexpr uint8_t CRC16StandardKnownAnswer[2] = {0xED, 0x75};

// Entry i: the remainder of i * x^16 modulo x^16 + x^12 + x^5 + 1, most
// significant bit first.
struct CcittTable {
    uint16_t Entries[256];
    constexpr CcittTable() : Entries{} {
        // Each entry takes eight shifts, XORing in the polynomial whenever a set bit leaves
        // position 15. For I = 1, Value goes from 0x0100 to 0x8000 in seven steps, and the eighth
        // gives 0x11021. Bits above 15 are never tested and the cast drops them, leaving 0x1021.
        for (uint32_t I = 0; I < 256; ++I) {
            uint32_t Value = I << 8;
            for (int Bit = 0; Bit < 8; ++Bit)
                Value = (Value & 0x8000) ? (Value << 1) ^ 0x1021 : Value << 1;
            Entries[I] = static_cast<uint16_t>(Value);
        }
    }
};
constexpr CcittTable Ccitt;
static_assert(Ccitt.Entries[1] == 0x1021 && Ccitt.Entries[255] == 0x1EF0);

// Gives every class a plain function of the type that THashClass::Create expects, since a
// constructor's address cannot be taken.
template <class HashT> std::unique_ptr<THash> Create(TProtection* Protection) {
    return std::make_unique<HashT>(Protection);
}

constexpr THashClass XOR16Class{"THash_XOR16", 2, XOR16KnownAnswer, &Create<THash_XOR16>};
constexpr THashClass XOR32Class{"THash_XOR32", 4, XOR32KnownAnswer, &Create<THash_XOR32>};
constexpr THashClass CRC32Class{"THash_CRC32", 4, CRC32KnownAnswer, &Create<THash_CRC32>};
constexpr THashClass CRC16CCITTClass{"THash_CRC16_CCITT", 2, CRC16CCITTKnownAnswer,
                                     &Create<THash_CRC16_CCITT>};
constexpr THashClass CRC16StandardClass{"Thash_CRC16_Standard", 2, CRC16StandardKnownAnswer,
                                        &Create<Thash_CRC16_Standard>};

} // namespace

const THashClass& TChecksum::Class() {
    // With no digest bytes there is nothing to compare with KnownAnswer, and the null Create marks
    // a class that cannot be instantiated through its descriptor.
    static const THashClass Descriptor{"TChecksum", 0, SelfTestInput, nullptr};
    return Descriptor;
}

// THash_XOR16

const THashClass& THash_XOR16::Class() {
    return XOR16Class;
}

THash_XOR16::THash_XOR16(TProtection* Protection) : TChecksumOf(Class(), Protection, 0) {}

void THash_XOR16::HashUpdate(const void* Data, int64_t Size) {
    if (Size <= 0 || !Data) return;
    const uint8_t* Bytes = static_cast<const uint8_t*>(Data);
    size_t Left = static_cast<size_t>(Size);
    uint16_t Value = Sum;
    // Sixteen rotations by 5 make a whole turn of the 16-bit register, so
    // sixteen bytes leave Sum where it was and XOR in each byte rotated by
    // the turns of the bytes after it: independent terms, no long chain.
    for (; Left >= 16; Bytes += 16, Left -= 16) {
        uint16_t Mix = 0;
        // Byte 15 is not rotated, byte 14 is rotated by 5, byte 11 by 20 % 16 = 4 and byte 0 by 75
        // % 16 = 11.
        for (int K = 0; K < 16; ++K)
            Mix ^= bit_ops::Rotl<uint16_t>(Bytes[K], (5 * (15 - K)) % 16);
        Value ^= Mix;
    }
    // Handles the up to 15 bytes left over, one step each. With Value 0x8000 and byte 0x01, the
    // rotation gives 0x0010 and the XOR 0x0011. Both loops follow the same rule, so splitting the
    // input differently does not change the result.
    for (; Left > 0; ++Bytes, --Left)
        Value = bit_ops::Rotl<uint16_t>(Value, 5) ^ *Bytes;
    Sum = Value;
}

// THash_XOR32

const THashClass& THash_XOR32::Class() {
    return XOR32Class;
}

THash_XOR32::THash_XOR32(TProtection* Protection) : TChecksumOf(Class(), Protection, 0) {}

void THash_XOR32::HashUpdate(const void* Data, int64_t Size) {
    if (Size <= 0 || !Data) return;
    const uint8_t* Bytes = static_cast<const uint8_t*>(Data);
    size_t Left = static_cast<size_t>(Size);
    uint32_t Value = Sum;
    // The odd byte is taken first and without a rotation, which leaves whole pairs for the loop.
    // From 0, the bytes 01 02 03 give 1, then 0x20 XOR 0x0302 = 0x0322.
    if (Left % 2 == 1) {
        Value ^= *Bytes++;
        --Left;
    }
    for (; Left > 0; Bytes += 2, Left -= 2)
        Value = bit_ops::Rotl(Value, 5) ^ (uint32_t{Bytes[0]} | uint32_t{Bytes[1]} << 8);
    Sum = Value;
}

// THash_CRC32

const THashClass& THash_CRC32::Class() {
    return CRC32Class;
}

THash_CRC32::THash_CRC32(TProtection* Protection) : THash_XOR32(Class(), Protection, 0xFFFFFFFF) {}

void THash_CRC32::HashUpdate(const void* Data, int64_t Size) {
    if (Size <= 0 || !Data) return;
    Sum = Crc32(Sum, Data, Size);
}

void THash_CRC32::HashFinal() {
    // The complement must come before NotifyChain, because a chained object gets the bytes of Sum
    // itself. For empty input, Sum goes from 0xFFFFFFFF to 0.
    Sum = ~Sum;
    NotifyChain(false);
}

// THash_CRC16_CCITT

const THashClass& THash_CRC16_CCITT::Class() {
    return CRC16CCITTClass;
}

THash_CRC16_CCITT::THash_CRC16_CCITT(TProtection* Protection)
    : THash_XOR16(Class(), Protection, 0xFFFF) {}

void THash_CRC16_CCITT::HashUpdate(const void* Data, int64_t Size) {
    if (Size <= 0 || !Data) return;
    const uint8_t* Bytes = static_cast<const uint8_t*>(Data);
    uint32_t Value = Sum;
    // The high byte leaving the register selects the entry, and the mask keeps Value within 16
    // bits, so that the index stays below 256. From 0xFFFF, byte 0x31 gives 0xFF31 XOR 0x1EF0 =
    // 0xE1C1.
    for (int64_t I = 0; I < Size; ++I)
        Value = (((Value << 8) | Bytes[I]) ^ Ccitt.Entries[Value >> 8]) & 0xFFFF;
    Sum = static_cast<uint16_t>(Value);
}

// Thash_CRC16_Standard

const THashClass& Thash_CRC16_Standard::Class() {
    return CRC16StandardClass;
}

Thash_CRC16_Standard::Thash_CRC16_Standard(TProtection* Protection)
    : THash_XOR16(Class(), Protection, 0) {}

void Thash_CRC16_Standard::HashUpdate(const void* Data, int64_t Size) {
    if (Size <= 0 || !Data) return;
    Sum = static_cast<uint16_t>(Crc16(Sum, Data, Size));
}

} // namespace quorvath
