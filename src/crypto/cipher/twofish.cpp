// Twofish: the published key schedule (RS code, h function over q0/q1 and the
// MDS matrix) and the 16-round block function. The key-dependent S-boxes are
// folded with the MDS columns into four word tables in Context, so the g
// function of a round is four look-ups.
#include "crypto/cipher/twofish.h"

#include <array>
#include <bit>
#include <cstring>

#include "crypto/protection/bit_ops.h"
#include "crypto/protection/utilities.h"

namespace quorvath {

static_assert(std::endian::native == std::endian::little,
              "blocks and key words are read with plain little-endian loads");

namespace {

// The published 4-bit permutations t0..t3 from which q0 and q1 are built.
constexpr uint8_t QNibbles[2][4][16] = {
    {{0x8, 0x1, 0x7, 0xD, 0x6, 0xF, 0x3, 0x2, 0x0, 0xB, 0x5, 0x9, 0xE, 0xC, 0xA, 0x4},
     {0xE, 0xC, 0xB, 0x8, 0x1, 0x2, 0x3, 0x5, 0xF, 0x4, 0xA, 0x6, 0x7, 0x0, 0x9, 0xD},
     {0xB, 0xA, 0x5, 0xE, 0x6, 0xD, 0x9, 0x0, 0xC, 0x8, 0xF, 0x3, 0x2, 0x4, 0x7, 0x1},
     {0xD, 0x7, 0xF, 0x4, 0x1, 0x2, 0x6, 0xE, 0x9, 0xB, 0x3, 0x0, 0x8, 0x5, 0xC, 0xA}},
    {{0x2, 0x8, 0xB, 0xD, 0xF, 0x7, 0x6, 0xE, 0x3, 0x1, 0x9, 0x4, 0x0, 0xA, 0xC, 0x5},
     {0x1, 0xE, 0x2, 0xB, 0x4, 0xC, 0x3, 0x7, 0x6, 0xD, 0xA, 0x5, 0xF, 0x9, 0x0, 0x8},
     {0x4, 0xC, 0x7, 0x5, 0x1, 0x6, 0x9, 0xA, 0x0, 0xE, 0xD, 0x8, 0x2, 0xB, 0x3, 0xF},
     {0xB, 0x9, 0x5, 0x1, 0xC, 0x3, 0xD, 0xE, 0x6, 0x4, 0x7, 0xF, 0x2, 0x0, 0x8, 0xA}},
};

constexpr uint8_t Ror4(uint8_t X) {
    return static_cast<uint8_t>(((X >> 1) | (X << 3)) & 15);
}

// The published construction of q from its four nibble permutations.
constexpr uint8_t QOf(int Which, uint8_t X) {
    const auto& T = QNibbles[Which];
    uint8_t A = X >> 4, B = X & 15;
    uint8_t A1 = A ^ B, B1 = (A ^ Ror4(B) ^ (A << 3)) & 15;
    uint8_t A2 = T[0][A1], B2 = T[1][B1];
    uint8_t A3 = A2 ^ B2, B3 = (A2 ^ Ror4(B2) ^ (A2 << 3)) & 15;
    return static_cast<uint8_t>((T[3][B3] << 4) | T[2][A3]);
}

constexpr std::array<std::array<uint8_t, 256>, 2> MakeQ() {
    std::array<std::array<uint8_t, 256>, 2> Q{};
    for (int Which = 0; Which < 2; ++Which)
        for (unsigned X = 0; X < 256; ++X)
            Q[Which][X] = QOf(Which, static_cast<uint8_t>(X));
    return Q;
}

constexpr auto Q = MakeQ();

// Multiplication in GF(2^8) modulo the polynomial Poly (with its x^8 bit).
constexpr uint8_t Multiply(uint8_t A, uint8_t B, unsigned Poly) {
    unsigned Product = 0, Shifted = A;
    for (; B; B >>= 1) {
        if (B & 1) Product ^= Shifted;
        Shifted <<= 1;
        if (Shifted & 0x100) Shifted ^= Poly;
    }
    return static_cast<uint8_t>(Product);
}

constexpr unsigned MdsPoly = 0x169; // x^8 + x^6 + x^5 + x^3 + 1
constexpr unsigned RsPoly = 0x14D;  // x^8 + x^6 + x^3 + x^2 + 1

constexpr uint8_t Mds[4][4] = {
    {0x01, 0xEF, 0x5B, 0x5B},
    {0x5B, 0xEF, 0xEF, 0x01},
    {0xEF, 0x5B, 0x01, 0xEF},
    {0xEF, 0x01, 0xEF, 0x5B},
};

constexpr uint8_t Rs[4][8] = {
    {0x01, 0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E},
    {0xA4, 0x56, 0x82, 0xF3, 0x1E, 0xC6, 0x68, 0xE5},
    {0x02, 0xA1, 0xFC, 0xC1, 0x47, 0xAE, 0x3D, 0x19},
    {0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E, 0x03},
};

// MdsTables[j][v]: column j of the MDS matrix times v, as a little-endian word.
constexpr std::array<std::array<uint32_t, 256>, 4> MakeMdsTables() {
    std::array<std::array<uint32_t, 256>, 4> Tables{};
    for (int J = 0; J < 4; ++J)
        for (unsigned V = 0; V < 256; ++V) {
            uint32_t Word = 0;
            for (int I = 0; I < 4; ++I)
                Word |= static_cast<uint32_t>(Multiply(Mds[I][J], static_cast<uint8_t>(V), MdsPoly))
                        << (8 * I);
            Tables[J][V] = Word;
        }
    return Tables;
}

constexpr auto MdsTables = MakeMdsTables();

// Which q each byte passes through at each stage of h, outermost last: the
// stage of L3 (256-bit keys), of L2 (192 and 256), of L1, of L0, and the last
// q before the MDS matrix.
constexpr uint8_t StageQ[5][4] = {
    {1, 0, 0, 1}, {1, 1, 0, 0}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 0, 1, 0},
};

inline uint8_t ByteOf(uint32_t Word, int I) {
    return static_cast<uint8_t>(Word >> (8 * I));
}

// Byte J of h(X, L) before the MDS matrix, for a list L of Words words.
uint8_t HByte(int J, uint8_t Y, const uint32_t* L, int Words) {
    if (Words == 4) Y = Q[StageQ[0][J]][Y] ^ ByteOf(L[3], J);
    if (Words >= 3) Y = Q[StageQ[1][J]][Y] ^ ByteOf(L[2], J);
    Y = Q[StageQ[2][J]][Y] ^ ByteOf(L[1], J);
    Y = Q[StageQ[3][J]][Y] ^ ByteOf(L[0], J);
    return Q[StageQ[4][J]][Y];
}

uint32_t H(uint32_t X, const uint32_t* L, int Words) {
    uint32_t Z = 0;
    for (int J = 0; J < 4; ++J)
        Z ^= MdsTables[J][HByte(J, ByteOf(X, J), L, Words)];
    return Z;
}

// RS times the eight key bytes Bytes[0..7], as a little-endian word.
uint32_t RsWord(const uint8_t* Bytes) {
    uint32_t Word = 0;
    for (int I = 0; I < 4; ++I) {
        uint8_t Sum = 0;
        for (int J = 0; J < 8; ++J)
            Sum ^= Multiply(Rs[I][J], Bytes[J], RsPoly);
        Word |= static_cast<uint32_t>(Sum) << (8 * I);
    }
    return Word;
}

constexpr size_t BlockBytes = 16;
constexpr size_t MaxKeyBytes = 32;
constexpr size_t ContextBytes = TCipher_Twofish::TableOffset + size_t{4} * 256 * 4;
static_assert(ContextBytes == 4256);

// The cmCTS encoding of SelfTestInput under the 15-byte key "TCipher_Twofish",
// from the vector E(FF..FF).
const uint8_t TwofishKnownAnswer[32] = {
    0xE8, 0x16, 0x74, 0xF9, 0xBC, 0x69, 0x44, 0x21, 0x88, 0xC9, 0x49, 0xBB, 0x52, 0xE1, 0xE4, 0x78,
    0x74, 0x17, 0x11, 0x77, 0xE9, 0x9D, 0xBB, 0xE9, 0x88, 0x08, 0x75, 0x09, 0x4F, 0x8D, 0xFE, 0x21,
};

// The keyed tables and subkeys as the block function sees them.
struct Schedule {
    const uint32_t* K;
    const uint32_t (*S)[256]; // the four S-boxes
};

inline Schedule TablesOf(uint8_t* Context) {
    return {reinterpret_cast<const uint32_t*>(Context),
            reinterpret_cast<const uint32_t(*)[256]>(Context + TCipher_Twofish::TableOffset)};
}

// g(X) and g(rol(X, 8)): four look-ups each. The byte indices are widened
// before the table offset is added, so that the offset becomes an address
// displacement instead of an extra addition.
inline size_t Byte(uint32_t X, int I) {
    return (X >> (8 * I)) & 255;
}

using SBoxes = const uint32_t (*)[256];

QUORVATH_INLINE uint32_t G0(SBoxes S, uint32_t X) {
    return S[0][Byte(X, 0)] ^ S[1][Byte(X, 1)] ^ S[2][Byte(X, 2)] ^ S[3][Byte(X, 3)];
}
QUORVATH_INLINE uint32_t G1(SBoxes S, uint32_t X) {
    return S[0][Byte(X, 3)] ^ S[1][Byte(X, 0)] ^ S[2][Byte(X, 1)] ^ S[3][Byte(X, 2)];
}

// Lanes blocks at once. Each pair of rounds runs without exchanging halves.
template <size_t Lanes> QUORVATH_INLINE void EncipherLanes(const Schedule& T, uint8_t* Blocks) {
    uint32_t X[Lanes][4];
    for (size_t B = 0; B < Lanes; ++B) {
        bit_ops::LoadLittleWords(X[B], Blocks + B * BlockBytes, 4);
        for (int I = 0; I < 4; ++I)
            X[B][I] ^= T.K[I];
    }
    const uint32_t* K = T.K + 8;
#pragma GCC unroll 8
    for (int R = 0; R < 8; ++R, K += 4) {
        for (size_t B = 0; B < Lanes; ++B) {
            const uint32_t T0 = G0(T.S, X[B][0]), T1 = G1(T.S, X[B][1]);
            X[B][2] = bit_ops::Rotr(X[B][2] ^ (T0 + T1 + K[0]), 1);
            X[B][3] = bit_ops::Rotl(X[B][3], 1) ^ (T0 + 2 * T1 + K[1]);
        }
        for (size_t B = 0; B < Lanes; ++B) {
            const uint32_t T0 = G0(T.S, X[B][2]), T1 = G1(T.S, X[B][3]);
            X[B][0] = bit_ops::Rotr(X[B][0] ^ (T0 + T1 + K[2]), 1);
            X[B][1] = bit_ops::Rotl(X[B][1], 1) ^ (T0 + 2 * T1 + K[3]);
        }
    }
    for (size_t B = 0; B < Lanes; ++B) {
        const uint32_t Out[4] = {X[B][2] ^ T.K[4], X[B][3] ^ T.K[5], X[B][0] ^ T.K[6],
                                 X[B][1] ^ T.K[7]};
        bit_ops::StoreLittleWords(Blocks + B * BlockBytes, Out, 4);
    }
}

template <size_t Lanes> QUORVATH_INLINE void DecipherLanes(const Schedule& T, uint8_t* Blocks) {
    uint32_t X[Lanes][4];
    for (size_t B = 0; B < Lanes; ++B) {
        uint32_t In[4];
        bit_ops::LoadLittleWords(In, Blocks + B * BlockBytes, 4);
        X[B][2] = In[0] ^ T.K[4];
        X[B][3] = In[1] ^ T.K[5];
        X[B][0] = In[2] ^ T.K[6];
        X[B][1] = In[3] ^ T.K[7];
    }
    const uint32_t* K = T.K + 36;
#pragma GCC unroll 8
    for (int R = 0; R < 8; ++R, K -= 4) {
        for (size_t B = 0; B < Lanes; ++B) {
            const uint32_t T0 = G0(T.S, X[B][2]), T1 = G1(T.S, X[B][3]);
            X[B][0] = bit_ops::Rotl(X[B][0], 1) ^ (T0 + T1 + K[2]);
            X[B][1] = bit_ops::Rotr(X[B][1] ^ (T0 + 2 * T1 + K[3]), 1);
        }
        for (size_t B = 0; B < Lanes; ++B) {
            const uint32_t T0 = G0(T.S, X[B][0]), T1 = G1(T.S, X[B][1]);
            X[B][2] = bit_ops::Rotl(X[B][2], 1) ^ (T0 + T1 + K[0]);
            X[B][3] = bit_ops::Rotr(X[B][3] ^ (T0 + 2 * T1 + K[1]), 1);
        }
    }
    for (size_t B = 0; B < Lanes; ++B) {
        for (int I = 0; I < 4; ++I)
            X[B][I] ^= T.K[I];
        bit_ops::StoreLittleWords(Blocks + B * BlockBytes, X[B], 4);
    }
}

// Measured: four lanes beat two (which stay bound by the round's latency)
// and more (which spill too much).
constexpr size_t Interleave = 4;

template <bool Decipher> void CipherMany(const Schedule& T, uint8_t* Blocks, size_t Count) {
    for (; Count >= Interleave; Count -= Interleave, Blocks += Interleave * BlockBytes) {
        if constexpr (Decipher)
            DecipherLanes<Interleave>(T, Blocks);
        else
            EncipherLanes<Interleave>(T, Blocks);
    }
    for (; Count > 0; --Count, Blocks += BlockBytes) {
        if constexpr (Decipher)
            DecipherLanes<1>(T, Blocks);
        else
            EncipherLanes<1>(T, Blocks);
    }
}

std::unique_ptr<TCipher> CreateTwofish() {
    return std::make_unique<TCipher_Twofish>();
}

} // namespace

TCipher_Twofish::TCipher_Twofish(TProtection* Protection) : TCipher(Class(), Protection) {}

const TCipherClass& TCipher_Twofish::Class() {
    static const TCipherClass Descriptor{"TCipher_Twofish", BlockBytes,         MaxKeyBytes,
                                         ContextBytes,      TwofishKnownAnswer, &CreateTwofish};
    return Descriptor;
}

void TCipher_Twofish::EncipherBlock(uint8_t* Block) {
    EncipherLanes<1>(TablesOf(Context()), Block);
}

void TCipher_Twofish::DecipherBlock(uint8_t* Block) {
    DecipherLanes<1>(TablesOf(Context()), Block);
}

void TCipher_Twofish::EncipherBlocks(uint8_t* Blocks, size_t Count) {
    CipherMany<false>(TablesOf(Context()), Blocks, Count);
}

void TCipher_Twofish::DecipherBlocks(uint8_t* Blocks, size_t Count) {
    CipherMany<true>(TablesOf(Context()), Blocks, Count);
}

void TCipher_Twofish::Init(const void* Key, int64_t Size, const uint8_t* Vector) {
    CheckKeySize(Size);
    // The key zero-padded to the next of the three published lengths.
    const size_t Length = static_cast<size_t>(Size);
    const int Words = Length <= 16 ? 2 : Length <= 24 ? 3 : 4; // 64-bit words of the key
    uint8_t Padded[MaxKeyBytes] = {};
    std::memcpy(Padded, Key, Length);

    uint32_t Even[4], Odd[4], SBoxKey[4];
    for (int I = 0; I < Words; ++I) {
        const uint8_t* Word = Padded + size_t{8} * I;
        Even[I] = bit_ops::LoadLittle<uint32_t>(Word);
        Odd[I] = bit_ops::LoadLittle<uint32_t>(Word + 4);
        SBoxKey[Words - 1 - I] = RsWord(Word);
    }

    uint32_t* K = reinterpret_cast<uint32_t*>(Context());
    constexpr uint32_t Rho = 0x01010101;
    for (uint32_t I = 0; I < SubkeyWords / 2; ++I) {
        const uint32_t A = H(2 * I * Rho, Even, Words);
        const uint32_t B = bit_ops::Rotl(H((2 * I + 1) * Rho, Odd, Words), 8);
        uint32_t* Pair = K + size_t{2} * I;
        Pair[0] = A + B;
        Pair[1] = bit_ops::Rotl(A + 2 * B, 9);
    }

    uint32_t* S = reinterpret_cast<uint32_t*>(Context() + TableOffset);
    for (int J = 0; J < 4; ++J)
        for (unsigned X = 0; X < 256; ++X)
            S[256 * J + X] = MdsTables[J][HByte(J, static_cast<uint8_t>(X), SBoxKey, Words)];

    WipeBytes(Padded, sizeof Padded);
    WipeBytes(Even, sizeof Even);
    WipeBytes(Odd, sizeof Odd);
    WipeBytes(SBoxKey, sizeof SBoxKey);

    SetVector(Vector);
}

} // namespace quorvath
