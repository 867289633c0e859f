/*
 * Computes MD5 by supplying a compression function to the 64-byte block frame of THash_MD4. The
 * inherited HashInit, HashUpdate and HashFinal do the start words, buffering and padding, and
 * reach the code here through the virtual CompressBlock and CompressBlocks. Both run MD5Block, the
 * first directly on State for a single block, the second on a local copy for a run of blocks.
 */
#include "crypto/hash/md5.h"

#include <cstring>

#include "crypto/protection/bit_ops.h"

namespace quorvath {

namespace {

// MD5 of SelfTestInput.
constexpr uint8_t MD5KnownAnswer[16] = {
    0x3E, 0xD8, 0x34, 0x8C, 0xD2, 0xA4, 0x45, 0xD6, 0x75, 0x5D, 0x4B, 0xC9, 0xFE, 0xDC, 0xC2, 0xC6,
};

// Stored in the descriptor, so that an MD5 object can be made from it; the caller owns the result.
std::unique_ptr<THash> CreateMD5(TProtection* Protection) {
    return std::make_unique<THash_MD5>(Protection);
}

// The four rounds. Each step: A = B + rotl(A + f(B, C, D) + X[k] + T, s), the
// message word and the sine constant added first so that sum does not wait
// for the previous step.
template <int S>
QUORVATH_INLINE void StepF(uint32_t& A, uint32_t B, uint32_t C, uint32_t D, uint32_t XT) {
    // D ^ (B & (C ^ D)) takes the bit of C where B has a 1 and the bit of D where B has a 0,
    // without needing ~B.
    A = B + bit_ops::Rotl(A + XT + (D ^ (B & (C ^ D))), S);
}
template <int S>
QUORVATH_INLINE void StepG(uint32_t& A, uint32_t B, uint32_t C, uint32_t D, uint32_t XT) {
    // (B & D) | (C & ~D): the two terms share no bits, so they may be added,
    // and the second one does not depend on B.
    A = B + bit_ops::Rotl(A + XT + (C & ~D) + (B & D), S);
}
template <int S>
QUORVATH_INLINE void StepH(uint32_t& A, uint32_t B, uint32_t C, uint32_t D, uint32_t XT) {
    // Parity: a result bit is 1 when one or three of the inputs have it set.
    A = B + bit_ops::Rotl(A + XT + (B ^ C ^ D), S);
}
template <int S>
QUORVATH_INLINE void StepI(uint32_t& A, uint32_t B, uint32_t C, uint32_t D, uint32_t XT) {
    // Where D has a 1 this gives C ^ B; where D has a 0, the OR is 1 and the result is ~C.
    A = B + bit_ops::Rotl(A + XT + (C ^ (B | ~D)), S);
}

// One block into the chaining words H, which the callers keep in registers.
QUORVATH_INLINE void MD5Block(uint32_t* H, const uint8_t* Block) {
    uint32_t X[16];
    bit_ops::LoadLittleWords(X, Block, 16);
    // Working copies; the old chaining words are needed again for the additions at the end.
    uint32_t A = H[0], B = H[1], C = H[2], D = H[3];

    // The constants are the integer parts of 2^32 * |sin(i)|, i = 1..64.
    StepF<7>(A, B, C, D, X[0] + 0xD76AA478);
    // The register roles turn by one place per step: A is written first, then D, C and B, and each
    // step takes the word just written as its second argument. The steps can't be reordered.
    StepF<12>(D, A, B, C, X[1] + 0xE8C7B756);
    StepF<17>(C, D, A, B, X[2] + 0x242070DB);
    StepF<22>(B, C, D, A, X[3] + 0xC1BDCEEE);
    StepF<7>(A, B, C, D, X[4] + 0xF57C0FAF);
    StepF<12>(D, A, B, C, X[5] + 0x4787C62A);
    StepF<17>(C, D, A, B, X[6] + 0xA8304613);
    StepF<22>(B, C, D, A, X[7] + 0xFD469501);
    StepF<7>(A, B, C, D, X[8] + 0x698098D8);
    StepF<12>(D, A, B, C, X[9] + 0x8B44F7AF);
    StepF<17>(C, D, A, B, X[10] + 0xFFFF5BB1);
    StepF<22>(B, C, D, A, X[11] + 0x895CD7BE);
    StepF<7>(A, B, C, D, X[12] + 0x6B901122);
    StepF<12>(D, A, B, C, X[13] + 0xFD987193);
    StepF<17>(C, D, A, B, X[14] + 0xA679438E);
    StepF<22>(B, C, D, A, X[15] + 0x49B40821);

    // Round 2 advances the word index by 5 modulo 16 from 1: 1, 6, 11, 0, 5 and so on, so each
    // word is used once.
    StepG<5>(A, B, C, D, X[1] + 0xF61E2562);
    StepG<9>(D, A, B, C, X[6] + 0xC040B340);
    StepG<14>(C, D, A, B, X[11] + 0x265E5A51);
    StepG<20>(B, C, D, A, X[0] + 0xE9B6C7AA);
    StepG<5>(A, B, C, D, X[5] + 0xD62F105D);
    StepG<9>(D, A, B, C, X[10] + 0x02441453);
    StepG<14>(C, D, A, B, X[15] + 0xD8A1E681);
    StepG<20>(B, C, D, A, X[4] + 0xE7D3FBC8);
    StepG<5>(A, B, C, D, X[9] + 0x21E1CDE6);
    StepG<9>(D, A, B, C, X[14] + 0xC33707D6);
    StepG<14>(C, D, A, B, X[3] + 0xF4D50D87);
    StepG<20>(B, C, D, A, X[8] + 0x455A14ED);
    StepG<5>(A, B, C, D, X[13] + 0xA9E3E905);
    StepG<9>(D, A, B, C, X[2] + 0xFCEFA3F8);
    StepG<14>(C, D, A, B, X[7] + 0x676F02D9);
    StepG<20>(B, C, D, A, X[12] + 0x8D2A4C8A);

    // Round 3 starts at word 5 and advances by 3 modulo 16: 5, 8, 11, 14, 1.
    StepH<4>(A, B, C, D, X[5] + 0xFFFA3942);
    StepH<11>(D, A, B, C, X[8] + 0x8771F681);
    StepH<16>(C, D, A, B, X[11] + 0x6D9D6122);
    StepH<23>(B, C, D, A, X[14] + 0xFDE5380C);
    StepH<4>(A, B, C, D, X[1] + 0xA4BEEA44);
    StepH<11>(D, A, B, C, X[4] + 0x4BDECFA9);
    StepH<16>(C, D, A, B, X[7] + 0xF6BB4B60);
    StepH<23>(B, C, D, A, X[10] + 0xBEBFBC70);
    StepH<4>(A, B, C, D, X[13] + 0x289B7EC6);
    StepH<11>(D, A, B, C, X[0] + 0xEAA127FA);
    StepH<16>(C, D, A, B, X[3] + 0xD4EF3085);
    StepH<23>(B, C, D, A, X[6] + 0x04881D05);
    StepH<4>(A, B, C, D, X[9] + 0xD9D4D039);
    StepH<11>(D, A, B, C, X[12] + 0xE6DB99E5);
    StepH<16>(C, D, A, B, X[15] + 0x1FA27CF8);
    StepH<23>(B, C, D, A, X[2] + 0xC4AC5665);

    // Round 4 starts at word 0 and advances by 7 modulo 16: 0, 7, 14, 5, 12.
    StepI<6>(A, B, C, D, X[0] + 0xF4292244);
    StepI<10>(D, A, B, C, X[7] + 0x432AFF97);
    StepI<15>(C, D, A, B, X[14] + 0xAB9423A7);
    StepI<21>(B, C, D, A, X[5] + 0xFC93A039);
    StepI<6>(A, B, C, D, X[12] + 0x655B59C3);
    StepI<10>(D, A, B, C, X[3] + 0x8F0CCC92);
    StepI<15>(C, D, A, B, X[10] + 0xFFEFF47D);
    StepI<21>(B, C, D, A, X[1] + 0x85845DD1);
    StepI<6>(A, B, C, D, X[8] + 0x6FA87E4F);
    StepI<10>(D, A, B, C, X[15] + 0xFE2CE6E0);
    StepI<15>(C, D, A, B, X[6] + 0xA3014314);
    StepI<21>(B, C, D, A, X[13] + 0x4E0811A1);
    StepI<6>(A, B, C, D, X[4] + 0xF7537E82);
    StepI<10>(D, A, B, C, X[11] + 0xBD3AF235);
    StepI<15>(C, D, A, B, X[2] + 0x2AD7D2BB);
    StepI<21>(B, C, D, A, X[9] + 0xEB86D391);

    // Adding the old chaining words modulo 2^32 makes the result depend on all blocks before this
    // one.
    H[0] += A;
    H[1] += B;
    H[2] += C;
    H[3] += D;
}

} // namespace

const THashClass& THash_MD5::Class() {
    static const THashClass Descriptor{"THash_MD5", 16, MD5KnownAnswer, &CreateMD5};
    return Descriptor;
}

// Hands MD5's descriptor to the frame's protected constructor; the public one would register the
// object as MD4.
THash_MD5::THash_MD5(TProtection* Protection) : THash_MD4(Class(), Protection) {}

// Serves the blocks assembled in Buffer: one completed by HashUpdate, and the padded ones at the
// end.
void THash_MD5::CompressBlock(const uint8_t* Block) {
    MD5Block(State, Block);
}

// The parameter Count hides the frame's byte count of the same name, so counting it down leaves
// the message length alone.
void THash_MD5::CompressBlocks(const uint8_t* Blocks, size_t Count) {
    // MD5 uses the first four of the frame's ten words. They stay in this local array from block
    // to block, and State is stale until the copy after the loop.
    uint32_t H[4] = {State[0], State[1], State[2], State[3]};
    for (; Count > 0; --Count, Blocks += BlockSize)
        MD5Block(H, Blocks);
    std::memcpy(State, H, sizeof(H));
}

} // namespace quorvath
