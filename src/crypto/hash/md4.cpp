#include "crypto/hash/md4.h"

#include <cstring>
#include <typeinfo>

#include "crypto/protection/bit_ops.h"
#include "crypto/protection/utilities.h"

namespace quorvath {

namespace {

// MD4 of SelfTestInput.
constexpr uint8_t MD4KnownAnswer[16] = {
    0x25, 0xEA, 0xBF, 0xCC, 0x8C, 0xC9, 0x6F, 0xD9, 0x2D, 0xCF, 0x7E, 0xBD, 0x7F, 0x87, 0x7C, 0x7C,
};

// The frame's start words; the first five are MD4's, MD5's and SHA's, all ten
// are RIPEMD-320's.
constexpr uint32_t FrameStart[THash_MD4::StateWords] = {
    0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0,
    0x76543210, 0xFEDCBA98, 0x89ABCDEF, 0x01234567, 0x3C2D1E0F,
};

std::unique_ptr<THash> CreateMD4(TProtection* Protection) {
    return std::make_unique<THash_MD4>(Protection);
}

inline uint32_t F(uint32_t X, uint32_t Y, uint32_t Z) {
    return Z ^ (X & (Y ^ Z));
}
inline uint32_t G(uint32_t X, uint32_t Y, uint32_t Z) {
    // Majority. X is the word computed last: (Y & Z) does not wait for it,
    // and the two terms share no bits, so they may be added.
    return (Y & Z) + (X & (Y ^ Z));
}
inline uint32_t H(uint32_t X, uint32_t Y, uint32_t Z) {
    return X ^ Y ^ Z;
}

// One block into the chaining words Words, which the callers keep in
// registers.
QUORVATH_INLINE void MD4Block(uint32_t* Words, const uint8_t* Block) {
    uint32_t X[16];
    bit_ops::LoadLittleWords(X, Block, 16);
    uint32_t A = Words[0], B = Words[1], C = Words[2], D = Words[3];

    // Round 1: words in order, shifts 3, 7, 11, 19.
    for (int I = 0; I < 16; I += 4) {
        A = bit_ops::Rotl(A + F(B, C, D) + X[I + 0], 3);
        D = bit_ops::Rotl(D + F(A, B, C) + X[I + 1], 7);
        C = bit_ops::Rotl(C + F(D, A, B) + X[I + 2], 11);
        B = bit_ops::Rotl(B + F(C, D, A) + X[I + 3], 19);
    }
    // Round 2: words by column, shifts 3, 5, 9, 13.
    constexpr uint32_t K2 = 0x5A827999;
    for (int I = 0; I < 4; ++I) {
        A = bit_ops::Rotl(A + G(B, C, D) + X[I + 0] + K2, 3);
        D = bit_ops::Rotl(D + G(A, B, C) + X[I + 4] + K2, 5);
        C = bit_ops::Rotl(C + G(D, A, B) + X[I + 8] + K2, 9);
        B = bit_ops::Rotl(B + G(C, D, A) + X[I + 12] + K2, 13);
    }
    // Round 3: words in bit-reversed order, shifts 3, 9, 11, 15.
    constexpr uint32_t K3 = 0x6ED9EBA1;
    constexpr int Order3[4] = {0, 2, 1, 3};
    for (int I : Order3) {
        A = bit_ops::Rotl(A + H(B, C, D) + X[I + 0] + K3, 3);
        D = bit_ops::Rotl(D + H(A, B, C) + X[I + 8] + K3, 9);
        C = bit_ops::Rotl(C + H(D, A, B) + X[I + 4] + K3, 11);
        B = bit_ops::Rotl(B + H(C, D, A) + X[I + 12] + K3, 15);
    }

    Words[0] += A;
    Words[1] += B;
    Words[2] += C;
    Words[3] += D;
}

} // namespace

const THashClass& THash_MD4::Class() {
    static const THashClass Descriptor{"THash_MD4", 16, MD4KnownAnswer, &CreateMD4};
    return Descriptor;
}

THash_MD4::THash_MD4(TProtection* Protection) : THash_MD4(Class(), Protection) {}

THash_MD4::THash_MD4(const THashClass& Class, TProtection* Protection) : THash(Class, Protection) {}

THash_MD4::~THash_MD4() {
    WipeBytes(State, sizeof(State));
    WipeBytes(Buffer, sizeof(Buffer));
    WipeBytes(&Count, sizeof(Count));
}

void THash_MD4::ResetFrame() {
    std::memset(Buffer, 0, sizeof(Buffer));
    std::memcpy(State, FrameStart, sizeof(State));
    Count = 0;
}

void THash_MD4::HashInit() {
    ResetFrame();
    NotifyChain(true);
}

void THash_MD4::HashUpdate(const void* Data, int64_t Size) {
    if (Size <= 0 || !Data) return;
    const uint8_t* Bytes = static_cast<const uint8_t*>(Data);
    uint64_t Left = static_cast<uint64_t>(Size);
    const size_t Filled = static_cast<size_t>(Count % BlockSize);
    Count += Left;
    if (Filled > 0) {
        const size_t Room = BlockSize - Filled;
        if (Left < Room) {
            std::memcpy(Buffer + Filled, Bytes, static_cast<size_t>(Left));
            return;
        }
        std::memcpy(Buffer + Filled, Bytes, Room);
        CompressBlock(Buffer);
        Bytes += Room;
        Left -= Room;
    }
    // Whole blocks straight from the caller's memory.
    if (Left >= BlockSize) {
        const size_t Blocks = static_cast<size_t>(Left / BlockSize);
        CompressBlocks(Bytes, Blocks);
        Bytes += Blocks * BlockSize;
        Left -= Blocks * BlockSize;
    }
    if (Left > 0) std::memcpy(Buffer, Bytes, static_cast<size_t>(Left));
}

void THash_MD4::PadAndCompress(uint8_t PadByte, bool BigEndianLength) {
    size_t Pos = static_cast<size_t>(Count % BlockSize);
    Buffer[Pos++] = PadByte;
    if (Pos > BlockSize - 8) {
        std::memset(Buffer + Pos, 0, BlockSize - Pos);
        CompressBlock(Buffer);
        Pos = 0;
    }
    std::memset(Buffer + Pos, 0, BlockSize - Pos);
    const uint64_t Bits = Count << 3; // modulo 2^64, as the published length field
    for (int I = 0; I < 8; ++I) {
        const uint8_t Byte = static_cast<uint8_t>(Bits >> (8 * I));
        Buffer[BigEndianLength ? BlockSize - 1 - I : BlockSize - 8 + I] = Byte;
    }
    CompressBlock(Buffer);
    WipeBytes(Buffer, sizeof(Buffer));
}

void THash_MD4::HashFinal() {
    PadAndCompress(0x80, false);
    NotifyChain(false);
}

uint8_t* THash_MD4::DigestBytes() {
    return reinterpret_cast<uint8_t*>(State);
}

void THash_MD4::CompressBlock(const uint8_t* Block) {
    MD4Block(State, Block);
}

void THash_MD4::CompressBlocks(const uint8_t* Blocks, size_t Count) {
    if (typeid(*this) != typeid(THash_MD4)) {
        // A class below that has not overridden this: its CompressBlock
        // may be another function, so every block goes through it.
        for (; Count > 0; --Count, Blocks += BlockSize)
            CompressBlock(Blocks);
        return;
    }
    uint32_t Words[4];
    std::memcpy(Words, State, sizeof(Words));
    for (; Count > 0; --Count, Blocks += BlockSize)
        MD4Block(Words, Blocks);
    std::memcpy(State, Words, sizeof(Words));
}

} // namespace quorvath
