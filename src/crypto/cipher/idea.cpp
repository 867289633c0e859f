// IDEA: eight rounds of multiplication modulo 2^16+1 (0 standing for 2^16),
// addition modulo 2^16 and XOR, then the output step. Deciphering is the same
// walk over the inverse subkeys.
#include "crypto/cipher/idea.h"

#include <cstring>

#include "crypto/protection/bit_ops.h"
#include "crypto/protection/utilities.h"

namespace quorvath {

namespace {

using namespace bit_ops;

// The cmCTS encoding of SelfTestInput under the 12-byte key "TCipher_IDEA",
// from the vector E(FF..FF).
const uint8_t IdeaKnownAnswer[32] = {
    0x8C, 0x65, 0xCA, 0xD8, 0x43, 0xE7, 0x99, 0x93, 0xED, 0x41, 0xEA, 0x48, 0xFD, 0x66, 0x50, 0x94,
    0xA2, 0x25, 0x6D, 0xD7, 0xB1, 0xD0, 0x9A, 0x23, 0x3D, 0xD2, 0xE8, 0xEC, 0xC9, 0x45, 0x7F, 0x7E,
};

constexpr size_t BlockBytes = 8;
constexpr size_t MaxKeyBytes = 16;
constexpr size_t Subkeys = TCipher_IDEA::SubkeyCount;
constexpr size_t ContextBytes = 2 * Subkeys * 2;

// A * B modulo 2^16+1 on 16-bit values, 0 standing for 2^16. Without a
// branch, so that the lane loops below run as vector operations: both
// results are formed and one is picked.
QUORVATH_INLINE uint16_t Mul(uint16_t A, uint16_t B) {
    const uint32_t Product = static_cast<uint32_t>(A) * B;
    const uint16_t Low = static_cast<uint16_t>(Product);
    const uint16_t High = static_cast<uint16_t>(Product >> 16);
    // 2^16 = -1: the product is Low - High, plus 2^16+1 when that is negative.
    const uint16_t Folded = static_cast<uint16_t>(Low - High + (Low < High));
    // A factor 2^16 (written 0) negates the other: 1 - A - B covers both.
    const uint16_t WithZero = static_cast<uint16_t>(1 - A - B);
    return (Low | High) == 0 ? WithZero : Folded;
}

uint16_t MulInverse(uint16_t X) {
    // X^(2^16 - 1) = X^-1 modulo the prime 2^16 + 1; 0 (2^16 = -1) is its own.
    uint16_t Result = 1, Power = X;
    for (uint32_t E = 0xFFFF; E; E >>= 1) {
        if (E & 1) Result = Mul(Result, Power);
        Power = Mul(Power, Power);
    }
    return Result;
}

uint16_t AddInverse(uint16_t X) {
    return static_cast<uint16_t>(0x10000 - X);
}

// Lanes blocks through the rounds under the subkeys K (encryption or
// decryption set), each block as its four words.
template <size_t Lanes> QUORVATH_INLINE void CipherBlocks(const uint16_t* K, uint8_t* Blocks) {
    uint16_t X1[Lanes], X2[Lanes], X3[Lanes], X4[Lanes];
    for (size_t B = 0; B < Lanes; ++B) {
        X1[B] = LoadBig<uint16_t>(Blocks + B * BlockBytes);
        X2[B] = LoadBig<uint16_t>(Blocks + B * BlockBytes + 2);
        X3[B] = LoadBig<uint16_t>(Blocks + B * BlockBytes + 4);
        X4[B] = LoadBig<uint16_t>(Blocks + B * BlockBytes + 6);
    }
    for (size_t Round = 0; Round < 8; ++Round, K += 6) {
        for (size_t B = 0; B < Lanes; ++B) {
            const uint16_t A = Mul(X1[B], K[0]);
            const uint16_t C = static_cast<uint16_t>(X2[B] + K[1]);
            const uint16_t D = static_cast<uint16_t>(X3[B] + K[2]);
            const uint16_t E = Mul(X4[B], K[3]);
            const uint16_t T0 = Mul(A ^ D, K[4]);
            const uint16_t T1 = Mul(static_cast<uint16_t>((C ^ E) + T0), K[5]);
            const uint16_t T2 = static_cast<uint16_t>(T0 + T1);
            // The two middle words change places.
            X1[B] = A ^ T1;
            X2[B] = D ^ T1;
            X3[B] = C ^ T2;
            X4[B] = E ^ T2;
        }
    }
    // The output step undoes the last exchange.
    for (size_t B = 0; B < Lanes; ++B) {
        StoreBig(Blocks + B * BlockBytes, Mul(X1[B], K[0]));
        StoreBig(Blocks + B * BlockBytes + 2, static_cast<uint16_t>(X3[B] + K[1]));
        StoreBig(Blocks + B * BlockBytes + 4, static_cast<uint16_t>(X2[B] + K[2]));
        StoreBig(Blocks + B * BlockBytes + 6, Mul(X4[B], K[3]));
    }
}

// Blocks side by side, 64 at a time and then 8: with 16-bit words in plain
// lane loops the compiler runs the rounds as vector operations, eight blocks
// to a register, and the longer loops keep more of them in flight.
void CipherMany(const uint16_t* K, uint8_t* Blocks, size_t Count) {
    for (; Count >= 64; Count -= 64, Blocks += 64 * BlockBytes)
        CipherBlocks<64>(K, Blocks);
    for (; Count >= 8; Count -= 8, Blocks += 8 * BlockBytes)
        CipherBlocks<8>(K, Blocks);
    for (; Count > 0; --Count, Blocks += BlockBytes)
        CipherBlocks<1>(K, Blocks);
}

const uint16_t* EncryptionKeys(uint8_t* Context) {
    return reinterpret_cast<uint16_t*>(Context);
}
const uint16_t* DecryptionKeys(uint8_t* Context) {
    return reinterpret_cast<uint16_t*>(Context) + Subkeys;
}

std::unique_ptr<TCipher> CreateIdea() {
    return std::make_unique<TCipher_IDEA>();
}

} // namespace

TCipher_IDEA::TCipher_IDEA(TProtection* Protection) : TCipher(Class(), Protection) {}

const TCipherClass& TCipher_IDEA::Class() {
    static const TCipherClass Descriptor{"TCipher_IDEA", BlockBytes,      MaxKeyBytes,
                                         ContextBytes,   IdeaKnownAnswer, &CreateIdea};
    return Descriptor;
}

void TCipher_IDEA::EncipherBlock(uint8_t* Block) {
    CipherBlocks<1>(EncryptionKeys(Context()), Block);
}

void TCipher_IDEA::DecipherBlock(uint8_t* Block) {
    CipherBlocks<1>(DecryptionKeys(Context()), Block);
}

void TCipher_IDEA::EncipherBlocks(uint8_t* Blocks, size_t Count) {
    CipherMany(EncryptionKeys(Context()), Blocks, Count);
}

void TCipher_IDEA::DecipherBlocks(uint8_t* Blocks, size_t Count) {
    CipherMany(DecryptionKeys(Context()), Blocks, Count);
}

void TCipher_IDEA::Init(const void* Key, int64_t Size, const uint8_t* Vector) {
    CheckKeySize(Size);
    uint8_t Padded[MaxKeyBytes] = {};
    std::memcpy(Padded, Key, static_cast<size_t>(Size));

    // The 128-bit key as one big-endian number; each set of eight subkeys is
    // taken from it, then it is rotated left by 25 bits.
    uint64_t High = LoadBig<uint64_t>(Padded), Low = LoadBig<uint64_t>(Padded + 8);
    uint16_t* E = reinterpret_cast<uint16_t*>(Context());
    for (size_t I = 0; I < Subkeys; ++I) {
        const size_t Word = I % 8;
        E[I] =
            static_cast<uint16_t>(Word < 4 ? High >> (48 - 16 * Word) : Low >> (112 - 16 * Word));
        if (Word == 7) {
            const uint64_t NewHigh = High << 25 | Low >> 39;
            Low = Low << 25 | High >> 39;
            High = NewHigh;
        }
    }

    // Decryption walks the rounds backwards with the inverse subkeys; the two
    // additive keys change places except in the first and the last step.
    uint16_t* D = E + Subkeys;
    for (size_t Round = 0; Round <= 8; ++Round) {
        const size_t From = 48 - 6 * Round, To = 6 * Round;
        const bool Swapped = Round != 0 && Round != 8;
        D[To] = MulInverse(E[From]);
        D[To + 1] = AddInverse(E[From + (Swapped ? 2 : 1)]);
        D[To + 2] = AddInverse(E[From + (Swapped ? 1 : 2)]);
        D[To + 3] = MulInverse(E[From + 3]);
        if (Round < 8) {
            D[To + 4] = E[From - 2];
            D[To + 5] = E[From - 1];
        }
    }
    WipeBytes(Padded, sizeof Padded);
    SetVector(Vector);
}

} // namespace quorvath
