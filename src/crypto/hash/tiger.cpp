#include "crypto/hash/tiger.h"

#include <cstring>

#include "crypto/hash/tiger_sboxes.h"
#include "crypto/protection/bit_ops.h"

namespace quorvath {

namespace {

// Tiger of SelfTestInput.
constexpr uint8_t TigerKnownAnswer[24] = {
    0x58, 0x78, 0x75, 0x23, 0xE0, 0x9A, 0x90, 0x84, 0xD8, 0xE3, 0x62, 0x96,
    0x68, 0x95, 0xE0, 0xEF, 0x9E, 0x62, 0x1B, 0x4F, 0xBC, 0x4A, 0x44, 0xCA,
};

// The published start words a, b, c.
constexpr uint64_t TigerStart[3] = {0x0123456789ABCDEF, 0xFEDCBA9876543210, 0xF096A5B4C3B2E187};

std::unique_ptr<THash> CreateTiger(TProtection* Protection) {
    return std::make_unique<THash_Tiger>(Protection);
}

inline uint8_t ByteOf(uint64_t X, int N) {
    return static_cast<uint8_t>(X >> (8 * N));
}

// The word of S-box Box picked by byte N of X, addressed by a byte offset
// taken straight from the shifted bits of X (one shift and one mask, no
// scaling of the index).
template <int Box, int N> QUORVATH_INLINE uint64_t BoxWord(uint64_t X) {
    const uint64_t Offset = (N == 0 ? X << 3 : X >> (8 * N - 3)) & 0x7F8;
    uint64_t Word;
    std::memcpy(&Word, reinterpret_cast<const uint8_t*>(TigerSBoxes[Box]) + Offset, sizeof(Word));
    return Word;
}

// One round: C takes the message word; A and B take S-box words picked by
// the even and the odd bytes of C; B is multiplied by the pass's multiplier.
template <uint64_t Mul>
QUORVATH_INLINE void Round(uint64_t& A, uint64_t& B, uint64_t& C, uint64_t X) {
    C ^= X;
    // A is the next round's C, so its sum is the critical path. XOR the four
    // loads in pairs, two levels instead of a chain of three; the empty asm
    // keeps the compiler from folding the pairs back into a chain (about 4%).
    uint64_t Low = BoxWord<0, 0>(C) ^ BoxWord<1, 2>(C);
    uint64_t High = BoxWord<2, 4>(C) ^ BoxWord<3, 6>(C);
    asm("" : "+r"(Low), "+r"(High));
    A -= Low ^ High;
    B += TigerSBoxes[3][ByteOf(C, 1)] ^ TigerSBoxes[2][ByteOf(C, 3)] ^
         TigerSBoxes[1][ByteOf(C, 5)] ^ TigerSBoxes[0][ByteOf(C, 7)];
    B *= Mul;
}

template <uint64_t Mul>
QUORVATH_INLINE void Pass(uint64_t& A, uint64_t& B, uint64_t& C, const uint64_t* X) {
    Round<Mul>(A, B, C, X[0]);
    Round<Mul>(B, C, A, X[1]);
    Round<Mul>(C, A, B, X[2]);
    Round<Mul>(A, B, C, X[3]);
    Round<Mul>(B, C, A, X[4]);
    Round<Mul>(C, A, B, X[5]);
    Round<Mul>(A, B, C, X[6]);
    Round<Mul>(B, C, A, X[7]);
}

// The key schedule between passes; every shift is logical.
QUORVATH_INLINE void KeySchedule(uint64_t* X) {
    X[0] -= X[7] ^ 0xA5A5A5A5A5A5A5A5;
    X[1] ^= X[0];
    X[2] += X[1];
    X[3] -= X[2] ^ (~X[1] << 19);
    X[4] ^= X[3];
    X[5] += X[4];
    X[6] -= X[5] ^ (~X[4] >> 23);
    X[7] ^= X[6];
    X[0] += X[7];
    X[1] -= X[0] ^ (~X[7] << 19);
    X[2] ^= X[1];
    X[3] += X[2];
    X[4] -= X[3] ^ (~X[2] >> 23);
    X[5] ^= X[4];
    X[6] += X[5];
    X[7] -= X[6] ^ 0x0123456789ABCDEF;
}

// One block into the chaining words H, which the callers keep in registers.
QUORVATH_INLINE void TigerBlock(uint64_t* H, int32_t Passes, const uint8_t* Block) {
    uint64_t X[8];
    bit_ops::LoadLittleWords(X, Block, 8);
    uint64_t A = H[0], B = H[1], C = H[2];

    // After each pass the words move on one place: (A, B, C) becomes (C, A, B).
    Pass<5>(A, B, C, X);
    KeySchedule(X);
    Pass<7>(C, A, B, X);
    KeySchedule(X);
    Pass<9>(B, C, A, X);
    for (int32_t Extra = 3; Extra < Passes; ++Extra) {
        KeySchedule(X);
        Pass<9>(A, B, C, X);
        const uint64_t T = A;
        A = C;
        C = B;
        B = T;
    }

    H[0] ^= A;
    H[1] = B - H[1];
    H[2] += C;
}

} // namespace

const THashClass& THash_Tiger::Class() {
    static const THashClass Descriptor{"THash_Tiger", 24, TigerKnownAnswer, &CreateTiger};
    return Descriptor;
}

THash_Tiger::THash_Tiger(TProtection* Protection) : THash_MD4(Class(), Protection) {}

void THash_Tiger::HashInit() {
    ResetFrame();
    Passes = 3;
    // a, b, c as pairs of 32-bit words, low half first: the digest is then
    // a, b, c little-endian.
    std::memcpy(State, TigerStart, sizeof(TigerStart));
    NotifyChain(true);
}

void THash_Tiger::HashFinal() {
    PadAndCompress(0x01, false);
    NotifyChain(false);
}

// State holds a, b, c as pairs of 32-bit words, low half first.
void THash_Tiger::CompressBlock(const uint8_t* Block) {
    THash_Tiger::CompressBlocks(Block, 1);
}

void THash_Tiger::CompressBlocks(const uint8_t* Blocks, size_t Count) {
    uint64_t H[3];
    std::memcpy(H, State, sizeof(H));
    for (; Count > 0; --Count, Blocks += BlockSize)
        TigerBlock(H, Passes, Blocks);
    std::memcpy(State, H, sizeof(H));
}

} // namespace quorvath
