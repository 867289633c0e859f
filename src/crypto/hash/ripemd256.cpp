#include "crypto/hash/ripemd256.h"
#include "crypto/hash/ripemd_tables.h"

#include <cstring>
#include <utility>

#include "crypto/protection/bit_ops.h"

namespace quorvath {

namespace {

// RIPEMD-256 of SelfTestInput.
constexpr uint8_t RipeMD256KnownAnswer[32] = {
    0xC3, 0xB1, 0xD7, 0xAC, 0xA8, 0x9A, 0x47, 0x7A, 0x38, 0xD3, 0x6D, 0x39, 0xEF, 0x00, 0xFB, 0x45,
    0xFC, 0x4E, 0xC3, 0x1A, 0x71, 0x21, 0xDB, 0x9E, 0x1C, 0x76, 0xC5, 0xDE, 0x99, 0x88, 0x18, 0xC2,
};

// The right line's start words; the left line starts as MD4 does.
constexpr uint32_t RightStart[4] = {0x76543210, 0xFEDCBA98, 0x89ABCDEF, 0x01234567};

std::unique_ptr<THash> CreateRipeMD256(TProtection* Protection) {
    return std::make_unique<THash_RipeMD256>(Protection);
}

using namespace ripemd_tables;

constexpr uint32_t ConstL[4] = {0x00000000, 0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC};
constexpr uint32_t ConstR[4] = {0x50A28BE6, 0x5C4DD124, 0x6D703EF3, 0x00000000};

// Sum + f(X, Y, Z) for the four round functions; the left line uses them in
// order 0..3, the right line in order 3..0. X is the word computed last, so
// each form keeps X's path to the sum short.
template <int Fn>
QUORVATH_INLINE uint32_t AddRoundFunction(uint32_t Sum, uint32_t X, uint32_t Y, uint32_t Z) {
    if constexpr (Fn == 0)
        return Sum + (X ^ (Y ^ Z));
    else if constexpr (Fn == 1)
        return Sum + (Z ^ (X & (Y ^ Z))); // (X & Y) | (~X & Z)
    else if constexpr (Fn == 2)
        return Sum + ((X | ~Y) ^ Z);
    else
        // (X & Z) | (Y & ~Z): the terms share no bits, so they may be added,
        // and Y & ~Z does not wait for X.
        return (Sum + (Y & ~Z)) + (X & Z);
}

// One step of each line; the callers rotate the names of the four words
// instead of moving them.
template <int J>
QUORVATH_INLINE void StepL(uint32_t& A, uint32_t B, uint32_t C, uint32_t D, const uint32_t* X) {
    constexpr int Round = J / 16;
    A = bit_ops::Rotl(AddRoundFunction<Round>(A + (X[WordL[J]] + ConstL[Round]), B, C, D),
                      ShiftL[J]);
}
template <int J>
QUORVATH_INLINE void StepR(uint32_t& A, uint32_t B, uint32_t C, uint32_t D, const uint32_t* X) {
    constexpr int Round = J / 16;
    A = bit_ops::Rotl(AddRoundFunction<3 - Round>(A + (X[WordR[J]] + ConstR[Round]), B, C, D),
                      ShiftR[J]);
}

// Four steps of both lines, interleaved: the two lines are independent within
// a round, which gives the processor two chains to overlap.
template <int J>
QUORVATH_INLINE void FourSteps(uint32_t& A, uint32_t& B, uint32_t& C, uint32_t& D, uint32_t& AR,
                               uint32_t& BR, uint32_t& CR, uint32_t& DR, const uint32_t* X) {
    StepL<J + 0>(A, B, C, D, X);
    StepR<J + 0>(AR, BR, CR, DR, X);
    StepL<J + 1>(D, A, B, C, X);
    StepR<J + 1>(DR, AR, BR, CR, X);
    StepL<J + 2>(C, D, A, B, X);
    StepR<J + 2>(CR, DR, AR, BR, X);
    StepL<J + 3>(B, C, D, A, X);
    StepR<J + 3>(BR, CR, DR, AR, X);
}

template <int Round>
QUORVATH_INLINE void SixteenSteps(uint32_t& A, uint32_t& B, uint32_t& C, uint32_t& D, uint32_t& AR,
                                  uint32_t& BR, uint32_t& CR, uint32_t& DR, const uint32_t* X) {
    FourSteps<Round * 16 + 0>(A, B, C, D, AR, BR, CR, DR, X);
    FourSteps<Round * 16 + 4>(A, B, C, D, AR, BR, CR, DR, X);
    FourSteps<Round * 16 + 8>(A, B, C, D, AR, BR, CR, DR, X);
    FourSteps<Round * 16 + 12>(A, B, C, D, AR, BR, CR, DR, X);
}

// One block into the chaining words H, which the callers keep in registers.
QUORVATH_INLINE void RipeMD256Block(uint32_t* H, const uint8_t* Block) {
    uint32_t X[16];
    bit_ops::LoadLittleWords(X, Block, 16);
    uint32_t A = H[0], B = H[1], C = H[2], D = H[3];
    uint32_t AR = H[4], BR = H[5], CR = H[6], DR = H[7];

    // After each round one word trades places with its partner of the other
    // line: A, then B, then C, then D.
    SixteenSteps<0>(A, B, C, D, AR, BR, CR, DR, X);
    std::swap(A, AR);
    SixteenSteps<1>(A, B, C, D, AR, BR, CR, DR, X);
    std::swap(B, BR);
    SixteenSteps<2>(A, B, C, D, AR, BR, CR, DR, X);
    std::swap(C, CR);
    SixteenSteps<3>(A, B, C, D, AR, BR, CR, DR, X);
    std::swap(D, DR);

    H[0] += A;
    H[1] += B;
    H[2] += C;
    H[3] += D;
    H[4] += AR;
    H[5] += BR;
    H[6] += CR;
    H[7] += DR;
}

} // namespace

const THashClass& THash_RipeMD256::Class() {
    static const THashClass Descriptor{"THash_RipeMD256", 32, RipeMD256KnownAnswer,
                                       &CreateRipeMD256};
    return Descriptor;
}

THash_RipeMD256::THash_RipeMD256(TProtection* Protection) : THash_MD4(Class(), Protection) {}

void THash_RipeMD256::HashInit() {
    ResetFrame();
    std::memcpy(State + 4, RightStart, sizeof(RightStart));
    NotifyChain(true);
}

void THash_RipeMD256::CompressBlock(const uint8_t* Block) {
    RipeMD256Block(State, Block);
}

void THash_RipeMD256::CompressBlocks(const uint8_t* Blocks, size_t Count) {
    uint32_t H[8];
    std::memcpy(H, State, sizeof(H));
    for (; Count > 0; --Count, Blocks += BlockSize)
        RipeMD256Block(H, Blocks);
    std::memcpy(State, H, sizeof(H));
}

} // namespace quorvath
