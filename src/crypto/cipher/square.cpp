// Square: the published key evolution (round constants 1, 2, 4, ... 128) and
// 8-round block function. A round is gamma (the S-box), pi (transposition)
// and theta (each row times the polynomial 2 + x + x^2 + 3x^3 over GF(2^8)
// modulo x^8 + x^7 + x^6 + x^5 + x^4 + x^2 + 1), then the round key; the
// encryption round keys 0..7 carry theta, so no separate theta^-1 is needed
// before the first round. The state is four rows, each a little-endian word.
#include "crypto/cipher/square.h"

#include <array>
#include <bit>
#include <cstring>

#include "crypto/cipher/field_sbox.h"
#include "crypto/protection/bit_ops.h"
#include "crypto/protection/utilities.h"

namespace quorvath {

static_assert(std::endian::native == std::endian::little,
              "the rows of a block are read with plain little-endian loads");

namespace {

using namespace field_sbox;

// theta: output byte j of a row = XOR over k of input byte k times Theta[k][j].
using Matrix = std::array<std::array<uint8_t, 4>, 4>;
constexpr Matrix Theta = {{{2, 1, 1, 3}, {3, 2, 1, 1}, {1, 3, 2, 1}, {1, 1, 3, 2}}};

// The inverse matrix, by Gauss-Jordan elimination over the field.
constexpr Matrix Invert(Matrix A) {
    Matrix R{};
    for (int I = 0; I < 4; ++I)
        R[I][I] = 1;
    for (int Col = 0; Col < 4; ++Col) {
        int Pivot = Col;
        while (A[Pivot][Col] == 0)
            ++Pivot;
        std::swap(A[Col], A[Pivot]);
        std::swap(R[Col], R[Pivot]);
        const uint8_t Scale = Inverse(A[Col][Col]);
        for (int J = 0; J < 4; ++J) {
            A[Col][J] = Multiply(A[Col][J], Scale);
            R[Col][J] = Multiply(R[Col][J], Scale);
        }
        for (int Row = 0; Row < 4; ++Row) {
            if (Row == Col || A[Row][Col] == 0) continue;
            const uint8_t Factor = A[Row][Col];
            for (int J = 0; J < 4; ++J) {
                A[Row][J] ^= Multiply(Factor, A[Col][J]);
                R[Row][J] ^= Multiply(Factor, R[Col][J]);
            }
        }
    }
    return R;
}

constexpr Matrix ThetaInverse = Invert(Theta);

// Row K of M times V, as a little-endian word: what input byte K of a row
// adds to the row's output.
constexpr uint32_t RowTimes(const Matrix& M, int K, uint8_t V) {
    uint32_t Word = 0;
    for (int J = 0; J < 4; ++J)
        Word |= static_cast<uint32_t>(Multiply(V, M[K][J])) << (8 * J);
    return Word;
}

// Table[k][x]: what byte x in column k contributes to a row after gamma, pi
// and theta (forward) or their inverses (backward).
using Tables = std::array<std::array<uint32_t, 256>, 4>;

constexpr Tables MakeTables(const Matrix& M, const uint8_t* SBox) {
    Tables T{};
    for (int K = 0; K < 4; ++K)
        for (unsigned X = 0; X < 256; ++X)
            T[K][X] = RowTimes(M, K, SBox[X]);
    return T;
}

constexpr Tables Forward = MakeTables(Theta, Box.Forward);
constexpr Tables Backward = MakeTables(ThetaInverse, Box.Backward);

// theta of one row of a round key: the forward tables hold theta of S(x), so
// they give theta of x at the index S^-1(x).
uint32_t ThetaOf(uint32_t Row) {
    uint32_t Result = 0;
    for (int K = 0; K < 4; ++K)
        Result ^= Forward[K][Box.Backward[static_cast<uint8_t>(Row >> (8 * K))]];
    return Result;
}

constexpr size_t BlockBytes = 16;
constexpr size_t MaxKeyBytes = 16;
constexpr int Rounds = TCipher_Square::Rounds;
constexpr size_t RoundKeyBytes = sizeof(TCipher_Square::RoundKeys);
constexpr size_t ContextBytes = 2 * RoundKeyBytes;
static_assert(ContextBytes == 288);

// The cmCTS encoding of SelfTestInput under the 14-byte key "TCipher_Square",
// from the vector E(FF..FF).
const uint8_t SquareKnownAnswer[32] = {
    0x43, 0x9C, 0xA6, 0xC4, 0x67, 0xE8, 0x2E, 0x47, 0x22, 0x95, 0x66, 0x85, 0x06, 0x39, 0x6A, 0xC9,
    0x18, 0x21, 0x20, 0xF7, 0x44, 0x36, 0xF1, 0x61, 0x7D, 0x14, 0x90, 0xB1, 0xA9, 0x68, 0x56, 0xC7,
};

inline uint8_t ByteOf(uint32_t Word, int I) {
    return static_cast<uint8_t>(Word >> (8 * I));
}

// One full round on Lanes blocks: output row R takes byte R of every row.
template <size_t Lanes>
QUORVATH_INLINE void Round(const Tables& T, uint32_t (&X)[Lanes][4], const uint32_t* Key) {
    for (size_t B = 0; B < Lanes; ++B) {
        uint32_t Y[4];
        for (int R = 0; R < 4; ++R)
            Y[R] = T[0][ByteOf(X[B][0], R)] ^ T[1][ByteOf(X[B][1], R)] ^ T[2][ByteOf(X[B][2], R)] ^
                   T[3][ByteOf(X[B][3], R)] ^ Key[R];
        for (int R = 0; R < 4; ++R)
            X[B][R] = Y[R];
    }
}

// The last round: gamma and pi only, then the key.
template <size_t Lanes>
QUORVATH_INLINE void LastRound(const uint8_t* SBox, uint32_t (&X)[Lanes][4], const uint32_t* Key) {
    for (size_t B = 0; B < Lanes; ++B) {
        uint32_t Y[4];
        for (int R = 0; R < 4; ++R)
            Y[R] = (static_cast<uint32_t>(SBox[ByteOf(X[B][0], R)]) |
                    static_cast<uint32_t>(SBox[ByteOf(X[B][1], R)]) << 8 |
                    static_cast<uint32_t>(SBox[ByteOf(X[B][2], R)]) << 16 |
                    static_cast<uint32_t>(SBox[ByteOf(X[B][3], R)]) << 24) ^
                   Key[R];
        for (int R = 0; R < 4; ++R)
            X[B][R] = Y[R];
    }
}

// Encryption and decryption have the same shape over their own tables and
// round keys.
template <size_t Lanes>
QUORVATH_INLINE void CipherLanes(const Tables& T, const uint8_t* SBox,
                                 const TCipher_Square::RoundKeys& Keys, uint8_t* Blocks) {
    uint32_t X[Lanes][4];
    for (size_t B = 0; B < Lanes; ++B) {
        bit_ops::LoadLittleWords(X[B], Blocks + B * BlockBytes, 4);
        for (int R = 0; R < 4; ++R)
            X[B][R] ^= Keys[0][R];
    }
#pragma GCC unroll 7
    for (int Step = 1; Step < Rounds; ++Step)
        Round(T, X, Keys[Step]);
    LastRound(SBox, X, Keys[Rounds]);
    for (size_t B = 0; B < Lanes; ++B)
        bit_ops::StoreLittleWords(Blocks + B * BlockBytes, X[B], 4);
}

constexpr size_t Interleave = 2;

void CipherMany(const Tables& T, const uint8_t* SBox, const TCipher_Square::RoundKeys& Keys,
                uint8_t* Blocks, size_t Count) {
    for (; Count >= Interleave; Count -= Interleave, Blocks += Interleave * BlockBytes)
        CipherLanes<Interleave>(T, SBox, Keys, Blocks);
    for (; Count > 0; --Count, Blocks += BlockBytes)
        CipherLanes<1>(T, SBox, Keys, Blocks);
}

// The published key evolution: row 0 takes the previous row 3 rotated by one
// byte and the round constant, each further row the row before it.
void EvolveKey(const uint8_t* Key, TCipher_Square::RoundKeys& Keys) {
    bit_ops::LoadLittleWords(Keys[0], Key, 4);
    for (int T = 1; T <= Rounds; ++T) {
        Keys[T][0] = Keys[T - 1][0] ^ bit_ops::Rotr(Keys[T - 1][3], 8) ^ (1u << (T - 1));
        for (int R = 1; R < 4; ++R)
            Keys[T][R] = Keys[T - 1][R] ^ Keys[T][R - 1];
    }
}

TCipher_Square::RoundKeys& KeysAt(uint8_t* Context, bool Decipher) {
    return *reinterpret_cast<TCipher_Square::RoundKeys*>(Context + (Decipher ? RoundKeyBytes : 0));
}

std::unique_ptr<TCipher> CreateSquare() {
    return std::make_unique<TCipher_Square>();
}

} // namespace

TCipher_Square::TCipher_Square(TProtection* Protection) : TCipher(Class(), Protection) {}

const TCipherClass& TCipher_Square::Class() {
    static const TCipherClass Descriptor{"TCipher_Square", BlockBytes,        MaxKeyBytes,
                                         ContextBytes,     SquareKnownAnswer, &CreateSquare};
    return Descriptor;
}

void TCipher_Square::EncryptionKeys(const uint8_t* Key, RoundKeys& Keys) {
    EvolveKey(Key, Keys);
    for (int T = 0; T < Rounds; ++T)
        for (int R = 0; R < 4; ++R)
            Keys[T][R] = ThetaOf(Keys[T][R]);
}

void TCipher_Square::Encipher(const RoundKeys& Keys, uint8_t* Block) {
    CipherLanes<1>(Forward, Box.Forward, Keys, Block);
}

void TCipher_Square::EncipherBlock(uint8_t* Block) {
    CipherLanes<1>(Forward, Box.Forward, KeysAt(Context(), false), Block);
}

void TCipher_Square::DecipherBlock(uint8_t* Block) {
    CipherLanes<1>(Backward, Box.Backward, KeysAt(Context(), true), Block);
}

void TCipher_Square::EncipherBlocks(uint8_t* Blocks, size_t Count) {
    CipherMany(Forward, Box.Forward, KeysAt(Context(), false), Blocks, Count);
}

void TCipher_Square::DecipherBlocks(uint8_t* Blocks, size_t Count) {
    CipherMany(Backward, Box.Backward, KeysAt(Context(), true), Blocks, Count);
}

void TCipher_Square::Init(const void* Key, int64_t Size, const uint8_t* Vector) {
    CheckKeySize(Size);
    uint8_t Padded[MaxKeyBytes] = {};
    std::memcpy(Padded, Key, static_cast<size_t>(Size));

    // Decryption runs the same walk backwards: the untransformed keys 8..1 in
    // reverse order, and theta of key 0 last.
    RoundKeys& Encryption = KeysAt(Context(), false);
    RoundKeys& Decryption = KeysAt(Context(), true);
    EvolveKey(Padded, Decryption);
    for (int T = 0; T <= Rounds; ++T)
        for (int R = 0; R < 4; ++R)
            Encryption[T][R] = T < Rounds ? ThetaOf(Decryption[T][R]) : Decryption[T][R];
    for (int T = 0; T < (Rounds + 1) / 2; ++T)
        for (int R = 0; R < 4; ++R)
            std::swap(Decryption[T][R], Decryption[Rounds - T][R]);
    for (int R = 0; R < 4; ++R)
        Decryption[Rounds][R] = Encryption[0][R];
    WipeBytes(Padded, sizeof Padded);

    SetVector(Vector);
}

} // namespace quorvath
