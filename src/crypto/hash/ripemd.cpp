#include "crypto/hash/ripemd.h"
#include "crypto/hash/ripemd_tables.h"

#include <cstring>
#include <utility>

#include "crypto/protection/bit_ops.h"

namespace quorvath {

namespace {

// The digests of SelfTestInput.
constexpr uint8_t RipeMD128KnownAnswer[16] = {
    0xCF, 0xA0, 0x32, 0xCF, 0xD0, 0x8F, 0x87, 0x3A, 0x78, 0xDF, 0x13, 0xE7, 0xEB, 0xCD, 0x98, 0x0F,
};
constexpr uint8_t RipeMD160KnownAnswer[20] = {
    0x19, 0x54, 0xDE, 0xBC, 0x1B, 0x55, 0x35, 0x30, 0x08, 0x1D,
    0x9B, 0x80, 0x70, 0xA0, 0xF2, 0x4A, 0x9D, 0xF7, 0x34, 0x04,
};
constexpr uint8_t RipeMD320KnownAnswer[40] = {
    0xB7, 0xBD, 0x2C, 0x75, 0xB7, 0x13, 0x50, 0x91, 0xE4, 0x67, 0x09, 0x46, 0xF1, 0x41,
    0x5A, 0x48, 0x45, 0xDF, 0x8E, 0x07, 0xBA, 0x67, 0x4E, 0xA9, 0xFD, 0x66, 0xED, 0x01,
    0xD9, 0x6F, 0x23, 0x20, 0xB5, 0x11, 0x12, 0xC5, 0xA7, 0x41, 0xA6, 0x5C,
};

template <class HashT> std::unique_ptr<THash> Create(TProtection* Protection) {
    return std::make_unique<HashT>(Protection);
}

using namespace ripemd_tables;

// Round constants; the right line of RIPEMD-128 has only four rounds, and
// its last constant is zero.
constexpr uint32_t ConstL[5] = {0x00000000, 0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xA953FD4E};
constexpr uint32_t ConstR160[5] = {0x50A28BE6, 0x5C4DD124, 0x6D703EF3, 0x7A6D76E9, 0x00000000};
constexpr uint32_t ConstR128[4] = {0x50A28BE6, 0x5C4DD124, 0x6D703EF3, 0x00000000};

// Sum + f(X, Y, Z) for the five round functions f1..f5 as 0..4. The left
// line uses them in order, the right line in reverse order. X is the word
// computed last, so each form keeps X's path to the sum short.
template <int Fn>
QUORVATH_INLINE uint32_t AddRoundFunction(uint32_t Sum, uint32_t X, uint32_t Y, uint32_t Z) {
    if constexpr (Fn == 0)
        return Sum + (X ^ (Y ^ Z));
    else if constexpr (Fn == 1)
        return Sum + (Z ^ (X & (Y ^ Z))); // (X & Y) | (~X & Z)
    else if constexpr (Fn == 2)
        return Sum + ((X | ~Y) ^ Z);
    else if constexpr (Fn == 3)
        // (X & Z) | (Y & ~Z): the terms share no bits, so they may be added,
        // and Y & ~Z does not wait for X.
        return (Sum + (Y & ~Z)) + (X & Z);
    else
        return Sum + (X ^ (Y | ~Z));
}

// A line's working words live in a small array; a step names its words by
// the step number (J) instead of moving them, so after inlining every index
// is a constant and the words stay in registers.

// RIPEMD-128 form (four words): A = rotl(A + f(B, C, D) + X + K, s).
template <int J, bool Left> QUORVATH_INLINE void Step128(uint32_t* V, const uint32_t* X) {
    constexpr int A = (64 - J) % 4, B = (A + 1) % 4, C = (A + 2) % 4, D = (A + 3) % 4;
    constexpr int Round = J / 16;
    constexpr int Fn = Left ? Round : 3 - Round;
    constexpr uint32_t K = Left ? ConstL[Round] : ConstR128[Round];
    constexpr int Word = Left ? WordL[J] : WordR[J];
    constexpr int Shift = Left ? ShiftL[J] : ShiftR[J];
    V[A] = bit_ops::Rotl(AddRoundFunction<Fn>(V[A] + (X[Word] + K), V[B], V[C], V[D]), Shift);
}

// RIPEMD-160 form (five words): A = rotl(A + f(B, C, D) + X + K, s) + E and
// C = rotl(C, 10).
template <int J, bool Left> QUORVATH_INLINE void Step160(uint32_t* V, const uint32_t* X) {
    constexpr int A = (80 - J) % 5, B = (A + 1) % 5, C = (A + 2) % 5, D = (A + 3) % 5,
                  E = (A + 4) % 5;
    constexpr int Round = J / 16;
    constexpr int Fn = Left ? Round : 4 - Round;
    constexpr uint32_t K = Left ? ConstL[Round] : ConstR160[Round];
    constexpr int Word = Left ? WordL[J] : WordR[J];
    constexpr int Shift = Left ? ShiftL[J] : ShiftR[J];
    V[A] =
        bit_ops::Rotl(AddRoundFunction<Fn>(V[A] + (X[Word] + K), V[B], V[C], V[D]), Shift) + V[E];
    V[C] = bit_ops::Rotl(V[C], 10);
}

// Sixteen steps of both lines, interleaved: the lines are independent within
// a round, so the processor overlaps their two dependency chains.
template <int Round, size_t... I>
QUORVATH_INLINE void Round128(uint32_t* L, uint32_t* R, const uint32_t* X,
                              std::index_sequence<I...>) {
    ((Step128<Round * 16 + static_cast<int>(I), true>(L, X),
      Step128<Round * 16 + static_cast<int>(I), false>(R, X)),
     ...);
}
template <int Round, size_t... I>
QUORVATH_INLINE void Round160(uint32_t* L, uint32_t* R, const uint32_t* X,
                              std::index_sequence<I...>) {
    ((Step160<Round * 16 + static_cast<int>(I), true>(L, X),
      Step160<Round * 16 + static_cast<int>(I), false>(R, X)),
     ...);
}
template <int Round> QUORVATH_INLINE void Round128(uint32_t* L, uint32_t* R, const uint32_t* X) {
    Round128<Round>(L, R, X, std::make_index_sequence<16>());
}
template <int Round> QUORVATH_INLINE void Round160(uint32_t* L, uint32_t* R, const uint32_t* X) {
    Round160<Round>(L, R, X, std::make_index_sequence<16>());
}

// One block into the chaining words H, which the callers keep in registers.
QUORVATH_INLINE void RipeMD128Block(uint32_t* H, const uint8_t* Block) {
    uint32_t X[16];
    bit_ops::LoadLittleWords(X, Block, 16);
    uint32_t L[4] = {H[0], H[1], H[2], H[3]};
    uint32_t R[4] = {H[0], H[1], H[2], H[3]};
    Round128<0>(L, R, X);
    Round128<1>(L, R, X);
    Round128<2>(L, R, X);
    Round128<3>(L, R, X);
    // After 64 steps every word is back under its own name.
    const uint32_t T = H[1] + L[2] + R[3];
    H[1] = H[2] + L[3] + R[0];
    H[2] = H[3] + L[0] + R[1];
    H[3] = H[0] + L[1] + R[2];
    H[0] = T;
}

QUORVATH_INLINE void RipeMD160Block(uint32_t* H, const uint8_t* Block) {
    uint32_t X[16];
    bit_ops::LoadLittleWords(X, Block, 16);
    uint32_t L[5] = {H[0], H[1], H[2], H[3], H[4]};
    uint32_t R[5] = {H[0], H[1], H[2], H[3], H[4]};
    Round160<0>(L, R, X);
    Round160<1>(L, R, X);
    Round160<2>(L, R, X);
    Round160<3>(L, R, X);
    Round160<4>(L, R, X);
    // After 80 steps every word is back under its own name.
    const uint32_t T = H[1] + L[2] + R[3];
    H[1] = H[2] + L[3] + R[4];
    H[2] = H[3] + L[4] + R[0];
    H[3] = H[4] + L[0] + R[1];
    H[4] = H[0] + L[1] + R[2];
    H[0] = T;
}

QUORVATH_INLINE void RipeMD320Block(uint32_t* H, const uint8_t* Block) {
    uint32_t X[16];
    bit_ops::LoadLittleWords(X, Block, 16);
    uint32_t L[5] = {H[0], H[1], H[2], H[3], H[4]};
    uint32_t R[5] = {H[5], H[6], H[7], H[8], H[9]};
    // The lines of RIPEMD-160 from two start values; after each round one
    // word trades places with its partner in the other line: the words that
    // are B, D, A, C and E at the ends of rounds 1 to 5, which are the
    // starting A, B, C, D and E.
    Round160<0>(L, R, X);
    std::swap(L[0], R[0]);
    Round160<1>(L, R, X);
    std::swap(L[1], R[1]);
    Round160<2>(L, R, X);
    std::swap(L[2], R[2]);
    Round160<3>(L, R, X);
    std::swap(L[3], R[3]);
    Round160<4>(L, R, X);
    std::swap(L[4], R[4]);
    for (int I = 0; I < 5; ++I) {
        H[I] += L[I];
        H[5 + I] += R[I];
    }
}

// Whole blocks with the chaining words in locals.
template <size_t Words, void (*Block)(uint32_t*, const uint8_t*)>
QUORVATH_INLINE void Blocks(uint32_t* State, const uint8_t* Data, size_t Count) {
    uint32_t H[Words];
    std::memcpy(H, State, sizeof(H));
    for (; Count > 0; --Count, Data += THash_MD4::BlockSize)
        Block(H, Data);
    std::memcpy(State, H, sizeof(H));
}

} // namespace

// RIPEMD-128

const THashClass& THash_RipeMD128::Class() {
    static const THashClass Descriptor{"THash_RipeMD128", 16, RipeMD128KnownAnswer,
                                       &Create<THash_RipeMD128>};
    return Descriptor;
}

THash_RipeMD128::THash_RipeMD128(TProtection* Protection) : THash_MD4(Class(), Protection) {}

void THash_RipeMD128::CompressBlock(const uint8_t* Block) {
    RipeMD128Block(State, Block);
}

void THash_RipeMD128::CompressBlocks(const uint8_t* Data, size_t Count) {
    Blocks<4, RipeMD128Block>(State, Data, Count);
}

// RIPEMD-160

const THashClass& THash_RipeMD160::Class() {
    static const THashClass Descriptor{"THash_RipeMD160", 20, RipeMD160KnownAnswer,
                                       &Create<THash_RipeMD160>};
    return Descriptor;
}

THash_RipeMD160::THash_RipeMD160(TProtection* Protection) : THash_MD4(Class(), Protection) {}

THash_RipeMD160::THash_RipeMD160(const THashClass& Class, TProtection* Protection)
    : THash_MD4(Class, Protection) {}

void THash_RipeMD160::CompressBlock(const uint8_t* Block) {
    RipeMD160Block(State, Block);
}

void THash_RipeMD160::CompressBlocks(const uint8_t* Data, size_t Count) {
    Blocks<5, RipeMD160Block>(State, Data, Count);
}

// RIPEMD-320

const THashClass& THash_RipeMD320::Class() {
    static const THashClass Descriptor{"THash_RipeMD320", 40, RipeMD320KnownAnswer,
                                       &Create<THash_RipeMD320>};
    return Descriptor;
}

THash_RipeMD320::THash_RipeMD320(TProtection* Protection) : THash_MD4(Class(), Protection) {}

void THash_RipeMD320::CompressBlock(const uint8_t* Block) {
    RipeMD320Block(State, Block);
}

void THash_RipeMD320::CompressBlocks(const uint8_t* Data, size_t Count) {
    Blocks<10, RipeMD320Block>(State, Data, Count);
}

} // namespace quorvath
