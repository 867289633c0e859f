// TEA and XTEA: Feistel rounds of shifts, additions and XOR on two 32-bit
// halves, with the multiples of delta = 0x9E3779B9 as round constants.
// Deciphering runs the cycles backwards from sum = delta * cycles.
#include "crypto/cipher/tea.h"

#include <cstring>

#include "crypto/protection/bit_ops.h"
#include "crypto/protection/utilities.h"

namespace quorvath {

namespace {

using namespace bit_ops;

// The cmCTS encodings of SelfTestInput under the class name as key, from the
// vector E(FF..FF).
const uint8_t TeaKnownAnswer[32] = {
    0x1D, 0x28, 0xDA, 0x09, 0x24, 0x19, 0x65, 0x80, 0xBA, 0x76, 0x9E, 0x12, 0xCE, 0xF3, 0x1C, 0xC5,
    0xF7, 0xFA, 0x5B, 0xEC, 0x99, 0xFC, 0xE3, 0xC6, 0xD1, 0x30, 0x66, 0x6E, 0x7C, 0x85, 0x4B, 0x23,
};
const uint8_t TeanKnownAnswer[32] = {
    0x4B, 0x26, 0xD2, 0x20, 0xDA, 0x0E, 0x58, 0x91, 0xE2, 0x41, 0xFE, 0xD2, 0x9D, 0x15, 0xC1, 0x34,
    0x08, 0x9E, 0x0C, 0x80, 0x52, 0x0F, 0xBF, 0xA5, 0x15, 0xB0, 0x74, 0x0F, 0xFA, 0x21, 0x5B, 0xA3,
};

constexpr size_t BlockBytes = 8;
constexpr size_t KeyWords = 4;
constexpr size_t MaxKeyBytes = 4 * KeyWords;
constexpr size_t ContextBytes = 32;
constexpr uint32_t Delta = 0x9E3779B9;

// Everything a run of rounds needs, gathered once, so the lane functions take neither the cipher
// object nor its context.
struct Keyed {
    uint32_t K[KeyWords];
    uint32_t Cycles;
};

// Init stores the words in machine order, so a plain memcpy brings them back without asking for
// any alignment of Context. The cast keeps the value, as the count is 0 before keying and 16 to 32
// afterwards; with 0 the round loops do not run at all.
Keyed KeyOf(const uint8_t* Context, int32_t Cycles) {
    Keyed T;
    std::memcpy(T.K, Context, sizeof T.K);
    T.Cycles = static_cast<uint32_t>(Cycles);
    return T;
}

// Lanes blocks as their halves y (bytes 0-3) and z (bytes 4-7).
template <size_t Lanes> struct Halves {
    uint32_t Y[Lanes], Z[Lanes];

    explicit Halves(const uint8_t* Blocks) {
        for (size_t L = 0; L < Lanes; ++L) {
            // One 64-bit load serves both halves: read as little-endian, bytes 0-3 fall in the low
            // 32 bits and bytes 4-7 in the high ones. Store joins them the same way round.
            const uint64_t Block = LoadLittle<uint64_t>(Blocks + L * BlockBytes);
            Y[L] = static_cast<uint32_t>(Block);
            Z[L] = static_cast<uint32_t>(Block >> 32);
        }
    }
    void Store(uint8_t* Blocks) const {
        for (size_t L = 0; L < Lanes; ++L)
            StoreLittle(Blocks + L * BlockBytes, static_cast<uint64_t>(Z[L]) << 32 | Y[L]);
    }
};

template <bool Decipher, size_t Lanes>
QUORVATH_INLINE void TeaLanes(const Keyed& T, uint8_t* Blocks) {
    Halves<Lanes> H(Blocks);
    const uint32_t K0 = T.K[0], K1 = T.K[1], K2 = T.K[2], K3 = T.K[3];
    // The change to y is computed from z with K0 and K1, the change to z from y with K2 and K3.
    // All sums wrap modulo 2^32, which the subtractions in deciphering rely on.
    auto Left = [&](uint32_t Z, uint32_t Sum) {
        return ((Z << 4) + K0) ^ (Z + Sum) ^ ((Z >> 5) + K1);
    };
    auto Right = [&](uint32_t Y, uint32_t Sum) {
        return ((Y << 4) + K2) ^ (Y + Sum) ^ ((Y >> 5) + K3);
    };
    if (!Decipher) {
        uint32_t Sum = 0;
        for (uint32_t Cycle = 0; Cycle < T.Cycles; ++Cycle) {
            // Sum grows before its first use, so the cycles see delta, 2 * delta and so on up to
            // delta * cycles.
            Sum += Delta;
            for (size_t L = 0; L < Lanes; ++L) {
                H.Y[L] += Left(H.Z[L], Sum);
                H.Z[L] += Right(H.Y[L], Sum);
            }
        }
    } else {
        // The product wraps just as the repeated additions do: 16 cycles give 0xE3779B90, the sum
        // used by the last enciphering cycle.
        uint32_t Sum = Delta * T.Cycles;
        for (uint32_t Cycle = 0; Cycle < T.Cycles; ++Cycle, Sum -= Delta) {
            for (size_t L = 0; L < Lanes; ++L) {
                // z is undone first, because its change was computed from the y that the block
                // still holds; only then is the old z there to undo y.
                H.Z[L] -= Right(H.Y[L], Sum);
                H.Y[L] -= Left(H.Z[L], Sum);
            }
        }
    }
    H.Store(Blocks);
}

template <bool Decipher, size_t Lanes>
QUORVATH_INLINE void XteaLanes(const Keyed& T, uint8_t* Blocks) {
    Halves<Lanes> H(Blocks);
    auto Mix = [](uint32_t X) { return ((X << 4) ^ (X >> 5)) + X; };
    if (!Decipher) {
        uint32_t Sum = 0;
        for (uint32_t Cycle = 0; Cycle < T.Cycles; ++Cycle) {
            // Key word and sum do not depend on the block, so they are combined once per cycle for
            // all lanes. First takes the sum before delta is added and Second the one after: in
            // cycle 0, sum 0 picks K[0], then 0x9E3779B9 has bits 11 and 12 set and picks K[3].
            const uint32_t First = Sum + T.K[Sum & 3];
            Sum += Delta;
            const uint32_t Second = Sum + T.K[(Sum >> 11) & 3];
            for (size_t L = 0; L < Lanes; ++L) {
                H.Y[L] += Mix(H.Z[L]) ^ First;
                H.Z[L] += Mix(H.Y[L]) ^ Second;
            }
        }
    } else {
        uint32_t Sum = Delta * T.Cycles;
        for (uint32_t Cycle = 0; Cycle < T.Cycles; ++Cycle) {
            // The mirror image of enciphering: Second needs the sum before the subtraction, First
            // the one after it. The last cycle thus brings Sum back to 0 and picks K[0] again.
            const uint32_t Second = Sum + T.K[(Sum >> 11) & 3];
            Sum -= Delta;
            const uint32_t First = Sum + T.K[Sum & 3];
            for (size_t L = 0; L < Lanes; ++L) {
                H.Z[L] -= Mix(H.Y[L]) ^ Second;
                H.Y[L] -= Mix(H.Z[L]) ^ First;
            }
        }
    }
    H.Store(Blocks);
}

// Blocks side by side, 32 at a time and then 8: the lane loops are plain
// enough for the compiler to run them as vector operations, four blocks to a
// register, and 32 lanes keep all vector registers busy.
template <bool Extended, bool Decipher, size_t Lanes>
QUORVATH_INLINE void CipherLanes(const Keyed& T, uint8_t* Blocks) {
    // Extended is a template constant, so the choice costs nothing per block.
    if (Extended)
        XteaLanes<Decipher, Lanes>(T, Blocks);
    else
        TeaLanes<Decipher, Lanes>(T, Blocks);
}

template <bool Extended, bool Decipher>
void CipherMany(const Keyed& T, uint8_t* Blocks, size_t Count) {
    // Each loop takes what the wider one left: 45 blocks run as one group of 32, one of 8 and five
    // single blocks. A count of 0 touches nothing.
    for (; Count >= 32; Count -= 32, Blocks += 32 * BlockBytes)
        CipherLanes<Extended, Decipher, 32>(T, Blocks);
    for (; Count >= 8; Count -= 8, Blocks += 8 * BlockBytes)
        CipherLanes<Extended, Decipher, 8>(T, Blocks);
    for (; Count > 0; --Count, Blocks += BlockBytes)
        CipherLanes<Extended, Decipher, 1>(T, Blocks);
}

template <class Cipher> std::unique_ptr<TCipher> Make() {
    return std::make_unique<Cipher>();
}

} // namespace

// TCipher_TEA

TCipher_TEA::TCipher_TEA(TProtection* Protection) : TCipher(Class(), Protection) {}
// Lets a derived cipher hand its own descriptor to the base class while sharing the keying and the
// cycle count.
TCipher_TEA::TCipher_TEA(const TCipherClass& Class, TProtection* Protection)
    : TCipher(Class, Protection) {}

const TCipherClass& TCipher_TEA::Class() {
    // Built on the first call, so a constructor can use it however early it runs, and the returned
    // reference stays valid afterwards.
    static const TCipherClass Descriptor{"TCipher_TEA", BlockBytes,     MaxKeyBytes,
                                         ContextBytes,  TeaKnownAnswer, &Make<TCipher_TEA>};
    return Descriptor;
}

void TCipher_TEA::EncipherBlock(uint8_t* Block) {
    TeaLanes<false, 1>(KeyOf(Context(), CycleCount), Block);
}

void TCipher_TEA::DecipherBlock(uint8_t* Block) {
    TeaLanes<true, 1>(KeyOf(Context(), CycleCount), Block);
}

void TCipher_TEA::EncipherBlocks(uint8_t* Blocks, size_t Count) {
    CipherMany<false, false>(KeyOf(Context(), CycleCount), Blocks, Count);
}

void TCipher_TEA::DecipherBlocks(uint8_t* Blocks, size_t Count) {
    CipherMany<false, true>(KeyOf(Context(), CycleCount), Blocks, Count);
}

void TCipher_TEA::Init(const void* Key, int64_t Size, const uint8_t* Vector) {
    // Must come before the copy, which relies on Size fitting the 16 bytes of Padded.
    CheckKeySize(Size);
    // The first keying turns the initial 0 into 16; later ones keep a count that is already in
    // range.
    CycleCount = CycleCount < MinCycles   ? MinCycles
                 : CycleCount > MaxCycles ? MaxCycles
                                          : CycleCount;
    uint8_t Padded[MaxKeyBytes] = {};
    std::memcpy(Padded, Key, static_cast<size_t>(Size));
    uint32_t K[KeyWords];
    // A 3-byte key 61 62 63 (hex) gives K[0] = 0x00636261 and zero for the other three words.
    for (size_t I = 0; I < KeyWords; ++I)
        K[I] = LoadLittle<uint32_t>(Padded + 4 * I);
    std::memcpy(Context(), K, sizeof K);
    WipeBytes(Padded, sizeof Padded);
    WipeBytes(K, sizeof K);
    // Comes last, so that enciphering done for the vector finds the key words and the cycle count
    // in place.
    SetVector(Vector);
}

// TCipher_TEAN

TCipher_TEAN::TCipher_TEAN(TProtection* Protection) : TCipher_TEA(Class(), Protection) {}

const TCipherClass& TCipher_TEAN::Class() {
    static const TCipherClass Descriptor{"TCipher_TEAN", BlockBytes,      MaxKeyBytes,
                                         ContextBytes,   TeanKnownAnswer, &Make<TCipher_TEAN>};
    return Descriptor;
}

void TCipher_TEAN::EncipherBlock(uint8_t* Block) {
    XteaLanes<false, 1>(KeyOf(Context(), CycleCount), Block);
}

void TCipher_TEAN::DecipherBlock(uint8_t* Block) {
    XteaLanes<true, 1>(KeyOf(Context(), CycleCount), Block);
}

// The bulk methods need their own overrides beside the single-block ones: the inherited versions
// would run the TEA rounds on the same key words, and the two paths would disagree.
void TCipher_TEAN::EncipherBlocks(uint8_t* Blocks, size_t Count) {
    CipherMany<true, false>(KeyOf(Context(), CycleCount), Blocks, Count);
}

void TCipher_TEAN::DecipherBlocks(uint8_t* Blocks, size_t Count) {
    CipherMany<true, true>(KeyOf(Context(), CycleCount), Blocks, Count);
}

} // namespace quorvath
