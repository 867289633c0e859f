/*
 * Hashes input byte by byte with a 256-card permutation and five one-byte indices: each byte moves
 * up to four cards and yields a cipher byte that steers the next step. HashInit sets the start
 * state, HashUpdate may then be called repeatedly, and HashFinal feeds closing bytes through
 * HashUpdate and gathers cipher bytes into the digest. The seven classes share this code and
 * differ in the descriptor they pass up: name, size, known answer and factory. A new message needs
 * HashInit again, because HashFinal leaves the state advanced.
 */
#include "crypto/hash/sapphire.h"

#include <cstring>

#include "crypto/protection/utilities.h"

namespace quorvath {

namespace {

// The digests of SelfTestInput, one per class.
constexpr uint8_t Sapphire320KnownAnswer[40] = {
    0xD8, 0xED, 0xA5, 0x74, 0x99, 0x48, 0xAC, 0x0B, 0x00, 0x90, 0xCD, 0x87, 0x61, 0xF2,
    0x18, 0xDB, 0xA4, 0x1D, 0xCB, 0x73, 0xE4, 0x33, 0x99, 0xDD, 0x37, 0x12, 0x06, 0x93,
    0x97, 0x33, 0x95, 0x00, 0x4A, 0xCF, 0x86, 0xDB, 0x23, 0x6D, 0xE7, 0x6B};
constexpr uint8_t Sapphire288KnownAnswer[36] = {
    0x40, 0xF6, 0x5A, 0x37, 0xD8, 0xCB, 0x11, 0x65, 0xDC, 0xFB, 0xDE, 0x63,
    0x2B, 0x2C, 0xBE, 0x9C, 0x2B, 0xB7, 0xF3, 0xED, 0x22, 0xD1, 0xEB, 0xEF,
    0x0F, 0xA1, 0x88, 0xED, 0x23, 0xF0, 0x7F, 0x9C, 0x7E, 0x61, 0x37, 0x40};
constexpr uint8_t Sapphire256KnownAnswer[32] = {
    0xE7, 0xC8, 0x2B, 0x6D, 0x25, 0x8A, 0xFD, 0xE0, 0x34, 0x42, 0x93, 0xA3, 0xE2, 0xE5, 0x28, 0x96,
    0xA5, 0x46, 0x50, 0x6B, 0x13, 0x93, 0x86, 0x1B, 0x40, 0xC6, 0x93, 0x4B, 0x51, 0xFA, 0x66, 0xDD};
constexpr uint8_t Sapphire224KnownAnswer[28] = {
    0x8F, 0x3E, 0xC5, 0x57, 0x92, 0x31, 0x6C, 0xDF, 0xCA, 0x40, 0x18, 0x3A, 0x86, 0x08,
    0x08, 0x99, 0x34, 0xFD, 0xEB, 0x21, 0xAB, 0xA4, 0x52, 0x0F, 0x40, 0x17, 0xD3, 0xD0};
constexpr uint8_t Sapphire192KnownAnswer[24] = {0x95, 0x41, 0x3F, 0xE0, 0x2B, 0x52, 0x7E, 0x50,
                                                0xB5, 0xFF, 0x57, 0xEB, 0x76, 0x3D, 0x32, 0x51,
                                                0x29, 0xEB, 0x79, 0x6F, 0x4A, 0x64, 0xFB, 0x17};
constexpr uint8_t Sapphire160KnownAnswer[20] = {0x73, 0xD9, 0x1A, 0xCE, 0xB1, 0x75, 0xFD,
                                                0x04, 0x90, 0x7A, 0x97, 0x41, 0x3C, 0x20,
                                                0x0F, 0x53, 0x2C, 0x22, 0xB3, 0x8C};
constexpr uint8_t Sapphire128KnownAnswer[16] = {0x47, 0xAE, 0x16, 0x13, 0xC9, 0x3A, 0x94, 0x2D,
                                                0x26, 0x74, 0x8D, 0x62, 0x43, 0x26, 0x88, 0xD8};

template <class HashT> std::unique_ptr<THash> Create(TProtection* Protection) {
    return std::make_unique<HashT>(Protection);
}

} // namespace

// The descriptor is built on the first call and lives until the program ends, so references to it
// stay valid.
const THashClass& THash_Sapphire320::Class() {
    static const THashClass Descriptor{"THash_Sapphire320", 40, Sapphire320KnownAnswer,
                                       &Create<THash_Sapphire320>};
    return Descriptor;
}
const THashClass& THash_Sapphire288::Class() {
    static const THashClass Descriptor{"THash_Sapphire288", 36, Sapphire288KnownAnswer,
                                       &Create<THash_Sapphire288>};
    return Descriptor;
}
const THashClass& THash_Sapphire256::Class() {
    static const THashClass Descriptor{"THash_Sapphire256", 32, Sapphire256KnownAnswer,
                                       &Create<THash_Sapphire256>};
    return Descriptor;
}
const THashClass& THash_Sapphire224::Class() {
    static const THashClass Descriptor{"THash_Sapphire224", 28, Sapphire224KnownAnswer,
                                       &Create<THash_Sapphire224>};
    return Descriptor;
}
const THashClass& THash_Sapphire192::Class() {
    static const THashClass Descriptor{"THash_Sapphire192", 24, Sapphire192KnownAnswer,
                                       &Create<THash_Sapphire192>};
    return Descriptor;
}
const THashClass& THash_Sapphire160::Class() {
    static const THashClass Descriptor{"THash_Sapphire160", 20, Sapphire160KnownAnswer,
                                       &Create<THash_Sapphire160>};
    return Descriptor;
}
const THashClass& THash_Sapphire128::Class() {
    static const THashClass Descriptor{"THash_Sapphire128", 16, Sapphire128KnownAnswer,
                                       &Create<THash_Sapphire128>};
    return Descriptor;
}

THash_Sapphire320::THash_Sapphire320(TProtection* Protection)
    : THash_Sapphire320(Class(), Protection) {}
THash_Sapphire320::THash_Sapphire320(const THashClass& Class, TProtection* Protection)
    : THash(Class, Protection) {}
// Class() here is this class's own static function, which hides the parent's; without it the
// object would carry the 40-byte descriptor.
THash_Sapphire288::THash_Sapphire288(TProtection* Protection)
    : THash_Sapphire320(Class(), Protection) {}
THash_Sapphire256::THash_Sapphire256(TProtection* Protection)
    : THash_Sapphire320(Class(), Protection) {}
THash_Sapphire224::THash_Sapphire224(TProtection* Protection)
    : THash_Sapphire320(Class(), Protection) {}
THash_Sapphire192::THash_Sapphire192(TProtection* Protection)
    : THash_Sapphire320(Class(), Protection) {}
THash_Sapphire160::THash_Sapphire160(TProtection* Protection)
    : THash_Sapphire320(Class(), Protection) {}
THash_Sapphire128::THash_Sapphire128(TProtection* Protection)
    : THash_Sapphire320(Class(), Protection) {}

// The shorter classes add no fields, so this destructor covers them too.
THash_Sapphire320::~THash_Sapphire320() {
    WipeBytes(Cards, sizeof(Cards));
    WipeBytes(Digest, sizeof(Digest));
    Rotor = Ratchet = Avalanche = LastPlain = LastCipher = 0;
    WipeBytes(&Count, sizeof(Count));
}

void THash_Sapphire320::HashInit() {
    // The published Sapphire II hash start.
    std::memset(Digest, 0, sizeof(Digest));
    Count = 0;
    Rotor = 1;
    Ratchet = 3;
    Avalanche = 5;
    LastPlain = 7;
    LastCipher = 11;
    // Cards run from Cards[0] = 255 down to Cards[255] = 0. In a new object they are all zero, so
    // HashInit must come before any input.
    for (int I = 0; I < 256; ++I)
        Cards[I] = static_cast<uint8_t>(255 - I);
    NotifyChain(true);
}

void THash_Sapphire320::HashUpdate(const void* Data, int64_t Size) {
    // Empty, negative or null input changes nothing, not even Count.
    if (Size <= 0 || !Data) return;
    const uint8_t* Bytes = static_cast<const uint8_t*>(Data);
    Count += static_cast<uint32_t>(Size); // modulo 2^32
    // The state in locals: the byte indices wrap by their type, and the
    // compiler need not assume that a card store changes them.
    uint8_t Ro = Rotor, Ra = Ratchet, Av = Avalanche, Plain = LastPlain, Cipher = LastCipher;
    uint8_t* C = Cards;
    for (int64_t I = 0; I < Size; ++I) {
        const uint8_t B = Bytes[I];
        // First byte after HashInit: Ra = 3 + C[1] = 257, which wraps to 1, and Ro becomes 2.
        Ra = static_cast<uint8_t>(Ra + C[Ro]);
        Ro = static_cast<uint8_t>(Ro + 1);
        // The four cards move round in a cycle through T, so Cards stays a permutation even when
        // indices coincide. In the example T = 244, and cards 11, 1, 7 and 2 become 254, 248, 253
        // and 244.
        const uint8_t T = C[Cipher];
        C[Cipher] = C[Ra];
        C[Ra] = C[Plain];
        C[Plain] = C[Ro];
        C[Ro] = T;
        Av = static_cast<uint8_t>(Av + C[T]);
        // The right side still uses the old Cipher as an index. In the example Av is 16, the two
        // lookups give 19 and 234, and the new Cipher is B ^ 249.
        Cipher = B ^ C[static_cast<uint8_t>(C[Ra] + C[Ro])] ^
                 C[C[static_cast<uint8_t>(C[Plain] + C[Cipher] + C[Av])]];
        Plain = B;
    }
    // Storing the state back makes split input hash like one call, and lets HashFinal read
    // LastCipher after each byte.
    Rotor = Ro;
    Ratchet = Ra;
    Avalanche = Av;
    LastPlain = Plain;
    LastCipher = Cipher;
}

void THash_Sapphire320::HashFinal() {
    // Size must not exceed MaxDigestSize, the length of both Trailer and Digest.
    const int32_t Size = DigestSize();
    // 256 bytes that run through every value and depend on the digest size:
    // the running value is not reset between them.
    uint8_t Value = static_cast<uint8_t>(Size);
    // For a 40-byte digest the first bytes fed are 215, 41, 212 and 40.
    for (int I = 255; I >= 0; --I) {
        Value ^= static_cast<uint8_t>(I);
        HashUpdate(&Value, 1);
    }
    uint8_t Trailer[MaxDigestSize] = {0x80, 0x02, 0x00, static_cast<uint8_t>(Size), 1, 3, 5, 7, 11};
    // Count already includes the 256 bytes above: a 3-byte message gives 259 * 8 = 2072, stored
    // low byte first as 0x18, 0x08. Widening first keeps the product from overflowing.
    const uint64_t Bits = uint64_t{Count} * 8;
    for (int I = 0; I < 8; ++I)
        Trailer[9 + I] = static_cast<uint8_t>(Bits >> (8 * I));
    // Only the first Size trailer bytes are fed, one at a time, since each digest byte needs the
    // cipher byte of its own step.
    for (int32_t I = 0; I < Size; ++I) {
        HashUpdate(&Trailer[I], 1);
        Digest[I] ^= LastCipher;
    }
    NotifyChain(false);
}

// Points into the object itself, so it is valid only during its lifetime; bytes past the digest
// size stay zero.
uint8_t* THash_Sapphire320::DigestBytes() {
    return Digest;
}

} // namespace quorvath
