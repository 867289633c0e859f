// Q128: 16 rounds of four quarter-rounds, each XORing a table word plus a
// subkey into the next block word and rotating the word it indexed by.
#include "crypto/cipher/q128.h"

#include <bit>
#include <cstring>

#include "crypto/protection/bit_ops.h"
#include "crypto/protection/utilities.h"

namespace quorvath {

static_assert(std::endian::native == std::endian::little,
              "block and key words are read with plain little-endian loads");

namespace {

// The table is any fixed table without evident structure; ours is generated
// by a fixed rule so that every build has the same one: word i is the upper
// half of the (i+1)-th output of SplitMix64 started from the state 0 (the
// state advances by 0x9E3779B97F4A7C15 per output; the output is the state
// through z ^= z >> 30, z *= 0xBF58476D1CE4E5B9, z ^= z >> 27,
// z *= 0x94D049BB133111EB, z ^= z >> 31).
constexpr std::array<uint32_t, Q128TableWords> MakeTable() {
    std::array<uint32_t, Q128TableWords> Table{};
    uint64_t State = 0;
    for (uint32_t& Word : Table) {
        State += 0x9E3779B97F4A7C15;
        uint64_t Z = State;
        Z = (Z ^ (Z >> 30)) * 0xBF58476D1CE4E5B9;
        Z = (Z ^ (Z >> 27)) * 0x94D049BB133111EB;
        Z ^= Z >> 31;
        Word = static_cast<uint32_t>(Z >> 32);
    }
    return Table;
}

constexpr size_t BlockBytes = 16;
constexpr size_t MaxKeyBytes = 16;
constexpr size_t ContextBytes = TCipher_Q128::SubkeyWords * 4;
static_assert(ContextBytes == 256);

// The cmCTS encoding of SelfTestInput under the 12-byte key "TCipher_Q128",
// from the vector E(FF..FF).
const uint8_t Q128KnownAnswer[32] = {
    0xC5, 0x15, 0xFA, 0x12, 0x0D, 0x07, 0xFA, 0xA2, 0x1F, 0x15, 0x4A, 0xEA, 0xD5, 0x70, 0xA6, 0x62,
    0x17, 0x1B, 0x51, 0xBE, 0x14, 0x15, 0x1C, 0xDF, 0xB0, 0xAA, 0xB8, 0x61, 0xDB, 0x11, 0x7F, 0xE8,
};

inline uint32_t Q(uint32_t X) {
    return Q128Table[X & 1023];
}

template <size_t Lanes> QUORVATH_INLINE void EncipherLanes(const uint32_t* K, uint8_t* Blocks) {
    uint32_t A[Lanes], B[Lanes], C[Lanes], D[Lanes];
    for (size_t L = 0; L < Lanes; ++L) {
        uint32_t W[4];
        bit_ops::LoadLittleWords(W, Blocks + L * BlockBytes, 4);
        A[L] = W[0], B[L] = W[1], C[L] = W[2], D[L] = W[3];
    }
#pragma GCC unroll 16
    for (int R = 0; R < TCipher_Q128::Rounds; ++R, K += 4)
        for (size_t L = 0; L < Lanes; ++L) {
            B[L] ^= Q(A[L]) + K[0];
            A[L] = bit_ops::Rotl(A[L], 10);
            C[L] ^= Q(B[L]) + K[1];
            B[L] = bit_ops::Rotl(B[L], 10);
            D[L] ^= Q(C[L]) + K[2];
            C[L] = bit_ops::Rotl(C[L], 10);
            A[L] ^= Q(D[L]) + K[3];
            D[L] = bit_ops::Rotl(D[L], 10);
        }
    for (size_t L = 0; L < Lanes; ++L) {
        const uint32_t W[4] = {A[L], B[L], C[L], D[L]};
        bit_ops::StoreLittleWords(Blocks + L * BlockBytes, W, 4);
    }
}

template <size_t Lanes>
QUORVATH_INLINE void DecipherLanes(const uint32_t* Subkeys, uint8_t* Blocks) {
    uint32_t A[Lanes], B[Lanes], C[Lanes], D[Lanes];
    for (size_t L = 0; L < Lanes; ++L) {
        uint32_t W[4];
        bit_ops::LoadLittleWords(W, Blocks + L * BlockBytes, 4);
        A[L] = W[0], B[L] = W[1], C[L] = W[2], D[L] = W[3];
    }
    const uint32_t* K = Subkeys + TCipher_Q128::SubkeyWords - 4;
#pragma GCC unroll 16
    for (int R = 0; R < TCipher_Q128::Rounds; ++R, K -= 4)
        for (size_t L = 0; L < Lanes; ++L) {
            D[L] = bit_ops::Rotr(D[L], 10);
            A[L] ^= Q(D[L]) + K[3];
            C[L] = bit_ops::Rotr(C[L], 10);
            D[L] ^= Q(C[L]) + K[2];
            B[L] = bit_ops::Rotr(B[L], 10);
            C[L] ^= Q(B[L]) + K[1];
            A[L] = bit_ops::Rotr(A[L], 10);
            B[L] ^= Q(A[L]) + K[0];
        }
    for (size_t L = 0; L < Lanes; ++L) {
        const uint32_t W[4] = {A[L], B[L], C[L], D[L]};
        bit_ops::StoreLittleWords(Blocks + L * BlockBytes, W, 4);
    }
}

// Blocks side by side per step. Enciphering is one serial chain of 64
// look-ups per block, deciphering two shorter ones per round, so enciphering
// gains from more lanes (measured: 6 and 4 are the best counts).
constexpr size_t EncipherLanesPerStep = 6;
constexpr size_t DecipherLanesPerStep = 4;

template <bool Decipher> void CipherMany(const uint32_t* K, uint8_t* Blocks, size_t Count) {
    constexpr size_t Lanes = Decipher ? DecipherLanesPerStep : EncipherLanesPerStep;
    for (; Count >= Lanes; Count -= Lanes, Blocks += Lanes * BlockBytes) {
        if constexpr (Decipher)
            DecipherLanes<Lanes>(K, Blocks);
        else
            EncipherLanes<Lanes>(K, Blocks);
    }
    for (; Count > 0; --Count, Blocks += BlockBytes) {
        if constexpr (Decipher)
            DecipherLanes<1>(K, Blocks);
        else
            EncipherLanes<1>(K, Blocks);
    }
}

const uint32_t* Subkeys(uint8_t* Context) {
    return reinterpret_cast<const uint32_t*>(Context);
}

std::unique_ptr<TCipher> CreateQ128() {
    return std::make_unique<TCipher_Q128>();
}

} // namespace

constexpr std::array<uint32_t, Q128TableWords> Q128Table = MakeTable();

TCipher_Q128::TCipher_Q128(TProtection* Protection) : TCipher(Class(), Protection) {}

const TCipherClass& TCipher_Q128::Class() {
    static const TCipherClass Descriptor{"TCipher_Q128", BlockBytes,      MaxKeyBytes,
                                         ContextBytes,   Q128KnownAnswer, &CreateQ128};
    return Descriptor;
}

void TCipher_Q128::EncipherBlock(uint8_t* Block) {
    EncipherLanes<1>(Subkeys(Context()), Block);
}

void TCipher_Q128::DecipherBlock(uint8_t* Block) {
    DecipherLanes<1>(Subkeys(Context()), Block);
}

void TCipher_Q128::EncipherBlocks(uint8_t* Blocks, size_t Count) {
    CipherMany<false>(Subkeys(Context()), Blocks, Count);
}

void TCipher_Q128::DecipherBlocks(uint8_t* Blocks, size_t Count) {
    CipherMany<true>(Subkeys(Context()), Blocks, Count);
}

void TCipher_Q128::Init(const void* Key, int64_t Size, const uint8_t* Vector) {
    CheckKeySize(Size);
    uint32_t X[4] = {};
    std::memcpy(X, Key, static_cast<size_t>(Size));

    // Nineteen passes; the last sixteen each give the four subkeys of a round.
    uint32_t* K = reinterpret_cast<uint32_t*>(Context());
    for (size_t Pass = 0; Pass < 19; ++Pass) {
        X[1] ^= Q(X[0]);
        X[0] = bit_ops::Rotr(X[0], 10);
        X[2] ^= Q(X[1]);
        X[1] = bit_ops::Rotr(X[1], 10);
        X[3] ^= Q(X[2]);
        X[2] = bit_ops::Rotr(X[2], 10);
        X[0] ^= Q(X[3]);
        X[3] = bit_ops::Rotr(X[3], 10);
        if (Pass >= 3) std::memcpy(K + 4 * (Pass - 3), X, sizeof X);
    }
    WipeBytes(X, sizeof X);

    SetVector(Vector);
}

} // namespace quorvath
