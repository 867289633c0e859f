// 3-Way: eleven rounds of key addition and rho (theta, pi-1, gamma, pi-2),
// then a last key addition and theta. Deciphering runs the same rounds under
// the key mu(theta(key)) and the decryption constants, between two mu steps.
#include "crypto/cipher/threeway.h"

#include <cstring>

#include "crypto/protection/bit_ops.h"
#include "crypto/protection/utilities.h"

namespace quorvath {

namespace {

using namespace bit_ops;

// The cmCTS encoding of SelfTestInput under the 12-byte key "TCipher_3Way",
// from the vector E(FF..FF).
const uint8_t ThreeWayKnownAnswer[32] = {
    0x77, 0xFC, 0x77, 0x94, 0x7C, 0x8F, 0xDE, 0x21, 0xE9, 0x81, 0xDF, 0x2A, 0xB1, 0xBC, 0x7E, 0xF8,
    0xA3, 0xB6, 0x44, 0x4B, 0xB6, 0xFC, 0x79, 0xC4, 0x9B, 0x68, 0x4F, 0x09, 0xC7, 0xBF, 0x0E, 0x05,
};

constexpr size_t BlockBytes = 12;
constexpr size_t MaxKeyBytes = 12;
constexpr size_t Rounds = TCipher_3Way::Rounds;
constexpr size_t Constants = Rounds + 1;
// Key (3 words) and constants (12 words), once for each direction.
constexpr size_t DirectionWords = 3 + Constants;
constexpr size_t ContextBytes = 2 * DirectionWords * 4;
static_assert(ContextBytes == 120);

constexpr uint32_t EncryptionStart = 0x0B0B;
constexpr uint32_t DecryptionStart = 0xB1B1;

// The linear step. Per word i, with p the word before it and n the one after
// (cyclically), theta adds the rotation by 16 of all three words, and
// a_i << 8, a_i << 24, a_p << 8, a_p >> 8, a_p >> 24, a_n >> 24; the terms
// are gathered here to share work.
QUORVATH_INLINE void Theta(uint32_t& A0, uint32_t& A1, uint32_t& A2) {
    const uint32_t C = A0 ^ A1 ^ A2;
    const uint32_t C16 = Rotl(C, 16);
    const uint32_t B0 = A0 ^ C16 ^ ((A0 ^ A2) << 8) ^ (A0 << 24) ^ (A2 >> 8) ^ ((C ^ A0) >> 24);
    const uint32_t B1 = A1 ^ C16 ^ ((A1 ^ A0) << 8) ^ (A1 << 24) ^ (A0 >> 8) ^ ((C ^ A1) >> 24);
    const uint32_t B2 = A2 ^ C16 ^ ((A2 ^ A1) << 8) ^ (A2 << 24) ^ (A1 >> 8) ^ ((C ^ A2) >> 24);
    A0 = B0, A1 = B1, A2 = B2;
}

inline uint32_t Reverse(uint32_t X) {
    X = Swap(X);
    X = ((X >> 4) & 0x0F0F0F0F) | ((X & 0x0F0F0F0F) << 4);
    X = ((X >> 2) & 0x33333333) | ((X & 0x33333333) << 2);
    return ((X >> 1) & 0x55555555) | ((X & 0x55555555) << 1);
}

// The 96 bits in reverse order.
QUORVATH_INLINE void Mu(uint32_t& A0, uint32_t& A1, uint32_t& A2) {
    const uint32_t B0 = Reverse(A2);
    A1 = Reverse(A1);
    A2 = Reverse(A0);
    A0 = B0;
}

// Key addition then rho, or (Last) the final key addition then theta.
template <size_t Lanes>
QUORVATH_INLINE void Round(const uint32_t* RoundKey, uint32_t (&A0)[Lanes], uint32_t (&A1)[Lanes],
                           uint32_t (&A2)[Lanes], bool Last) {
    for (size_t L = 0; L < Lanes; ++L) {
        uint32_t X = A0[L] ^ RoundKey[0], Y = A1[L] ^ RoundKey[1], Z = A2[L] ^ RoundKey[2];
        Theta(X, Y, Z);
        if (!Last) {
            X = Rotl(X, 22), Z = Rotl(Z, 1);                                        // pi-1
            const uint32_t G0 = X ^ (Y | ~Z), G1 = Y ^ (Z | ~X), G2 = Z ^ (X | ~Y); // gamma
            X = Rotl(G0, 1), Y = G1, Z = Rotl(G2, 22);                              // pi-2
        }
        A0[L] = X, A1[L] = Y, A2[L] = Z;
    }
}

// The words added in each round: the key with the round's constant shifted
// into word 0 and, unshifted, into word 2.
struct RoundKeys {
    uint32_t Words[Constants][3];
};

RoundKeys RoundKeysOf(const uint8_t* Context, bool Decipher) {
    uint32_t Direction[DirectionWords];
    std::memcpy(Direction, Context + (Decipher ? DirectionWords * 4 : 0), sizeof Direction);
    RoundKeys R;
    for (size_t I = 0; I < Constants; ++I) {
        const uint32_t Constant = Direction[3 + I];
        R.Words[I][0] = Direction[0] ^ (Constant << 16);
        R.Words[I][1] = Direction[1];
        R.Words[I][2] = Direction[2] ^ Constant;
    }
    return R;
}

template <bool Decipher, size_t Lanes>
QUORVATH_INLINE void CipherBlocks(const RoundKeys& R, uint8_t* Blocks) {
    uint32_t A0[Lanes], A1[Lanes], A2[Lanes];
    for (size_t L = 0; L < Lanes; ++L) {
        const uint8_t* Block = Blocks + L * BlockBytes;
        A0[L] = LoadLittle<uint32_t>(Block);
        A1[L] = LoadLittle<uint32_t>(Block + 4);
        A2[L] = LoadLittle<uint32_t>(Block + 8);
        if (Decipher) Mu(A0[L], A1[L], A2[L]);
    }
    for (size_t I = 0; I < Rounds; ++I)
        Round<Lanes>(R.Words[I], A0, A1, A2, false);
    Round<Lanes>(R.Words[Rounds], A0, A1, A2, true);
    for (size_t L = 0; L < Lanes; ++L) {
        if (Decipher) Mu(A0[L], A1[L], A2[L]);
        uint8_t* Block = Blocks + L * BlockBytes;
        StoreLittle(Block, A0[L]);
        StoreLittle(Block + 4, A1[L]);
        StoreLittle(Block + 8, A2[L]);
    }
}

// Eight blocks side by side: the rounds are shifts, rotations and logic on
// 32-bit words without look-ups, so the compiler runs the lane loops as
// vector operations.
constexpr size_t Interleave = 8;

template <bool Decipher> void CipherMany(const uint8_t* Context, uint8_t* Blocks, size_t Count) {
    const RoundKeys R = RoundKeysOf(Context, Decipher);
    for (; Count >= Interleave; Count -= Interleave, Blocks += Interleave * BlockBytes)
        CipherBlocks<Decipher, Interleave>(R, Blocks);
    for (; Count > 0; --Count, Blocks += BlockBytes)
        CipherBlocks<Decipher, 1>(R, Blocks);
}

// Twelve constants from Start: each the previous one shifted left, reduced by
// 0x11011 when bit 16 becomes set.
void MakeConstants(uint32_t Start, uint32_t* Out) {
    for (size_t I = 0; I < Constants; ++I) {
        Out[I] = Start;
        Start <<= 1;
        if (Start & 0x10000) Start ^= 0x11011;
    }
}

std::unique_ptr<TCipher> CreateThreeWay() {
    return std::make_unique<TCipher_3Way>();
}

} // namespace

TCipher_3Way::TCipher_3Way(TProtection* Protection) : TCipher(Class(), Protection) {}

const TCipherClass& TCipher_3Way::Class() {
    static const TCipherClass Descriptor{"TCipher_3Way", BlockBytes,          MaxKeyBytes,
                                         ContextBytes,   ThreeWayKnownAnswer, &CreateThreeWay};
    return Descriptor;
}

void TCipher_3Way::EncipherBlock(uint8_t* Block) {
    CipherMany<false>(Context(), Block, 1);
}
void TCipher_3Way::DecipherBlock(uint8_t* Block) {
    CipherMany<true>(Context(), Block, 1);
}

void TCipher_3Way::EncipherBlocks(uint8_t* Blocks, size_t Count) {
    CipherMany<false>(Context(), Blocks, Count);
}

void TCipher_3Way::DecipherBlocks(uint8_t* Blocks, size_t Count) {
    CipherMany<true>(Context(), Blocks, Count);
}

void TCipher_3Way::Init(const void* Key, int64_t Size, const uint8_t* Vector) {
    CheckKeySize(Size);
    uint8_t Padded[MaxKeyBytes] = {};
    std::memcpy(Padded, Key, static_cast<size_t>(Size));
    uint32_t Words[2 * DirectionWords];
    uint32_t* Encryption = Words;
    uint32_t* Decryption = Words + DirectionWords;
    for (size_t I = 0; I < 3; ++I)
        Encryption[I] = LoadLittle<uint32_t>(Padded + 4 * I);
    MakeConstants(EncryptionStart, Encryption + 3);
    uint32_t K0 = Encryption[0], K1 = Encryption[1], K2 = Encryption[2];
    Theta(K0, K1, K2);
    Mu(K0, K1, K2);
    Decryption[0] = K0, Decryption[1] = K1, Decryption[2] = K2;
    MakeConstants(DecryptionStart, Decryption + 3);
    std::memcpy(Context(), Words, sizeof Words);
    WipeBytes(Padded, sizeof Padded);
    WipeBytes(Words, sizeof Words);
    SetVector(Vector);
}

} // namespace quorvath
