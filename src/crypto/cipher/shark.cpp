// SHARK: 6 rounds over a 64-bit value V whose byte 0 is the most significant.
// A round adds its key, passes every byte through the S-box and multiplies
// the byte vector by the diffusion matrix G over GF(2^8) modulo
// x^8 + x^7 + x^6 + x^5 + x^4 + x^2 + 1; the last round has no matrix and
// ends with a seventh key. S-box and matrix are folded into eight tables of
// 64-bit words per direction, one look-up per byte and round.
#include "crypto/cipher/shark.h"

#include <array>
#include <bit>
#include <cstring>

#include "crypto/cipher/field_sbox.h"
#include "crypto/protection/bit_ops.h"
#include "crypto/protection/utilities.h"

namespace quorvath {

static_assert(std::endian::native == std::endian::little,
              "a block is read as one little-endian 64-bit number with a plain load");

namespace {

using namespace field_sbox;

// Output byte i = XOR over j of M[i][j] times input byte j.
using Matrix = std::array<std::array<uint8_t, 8>, 8>;

constexpr Matrix G = {{
    {0xCE, 0x95, 0x57, 0x82, 0x8A, 0x19, 0xB0, 0x01},
    {0xE7, 0xFE, 0x05, 0xD2, 0x52, 0xC1, 0x88, 0xF1},
    {0xB9, 0xDA, 0x4D, 0xD1, 0x9E, 0x17, 0x83, 0x86},
    {0xD0, 0x9D, 0x26, 0x2C, 0x5D, 0x9F, 0x6D, 0x75},
    {0x52, 0xA9, 0x07, 0x6C, 0xB9, 0x8F, 0x70, 0x17},
    {0x87, 0x28, 0x3A, 0x5A, 0xF4, 0x33, 0x0B, 0x6C},
    {0x74, 0x51, 0x15, 0xCF, 0x09, 0xA4, 0x62, 0x09},
    {0x0B, 0x31, 0x7F, 0x86, 0xBE, 0x05, 0x83, 0x34},
}};

// Gauss-Jordan elimination over the field.
constexpr Matrix Invert(Matrix A) {
    Matrix R{};
    for (int I = 0; I < 8; ++I)
        R[I][I] = 1;
    for (int Col = 0; Col < 8; ++Col) {
        int Pivot = Col;
        while (A[Pivot][Col] == 0)
            ++Pivot;
        std::swap(A[Col], A[Pivot]);
        std::swap(R[Col], R[Pivot]);
        const uint8_t Scale = Inverse(A[Col][Col]);
        for (int J = 0; J < 8; ++J) {
            A[Col][J] = Multiply(A[Col][J], Scale);
            R[Col][J] = Multiply(R[Col][J], Scale);
        }
        for (int Row = 0; Row < 8; ++Row) {
            if (Row == Col || A[Row][Col] == 0) continue;
            const uint8_t Factor = A[Row][Col];
            for (int J = 0; J < 8; ++J) {
                A[Row][J] ^= Multiply(Factor, A[Col][J]);
                R[Row][J] ^= Multiply(Factor, R[Col][J]);
            }
        }
    }
    return R;
}

constexpr Matrix GInverse = Invert(G);

constexpr int Shift(int Byte) {
    return 56 - 8 * Byte;
}
constexpr uint8_t ByteOf(uint64_t V, int Byte) {
    return static_cast<uint8_t>(V >> Shift(Byte));
}

// Column J of M times V, as a 64-bit value.
constexpr uint64_t ColumnTimes(const Matrix& M, int J, uint8_t V) {
    uint64_t Word = 0;
    for (int I = 0; I < 8; ++I)
        Word |= static_cast<uint64_t>(Multiply(M[I][J], V)) << Shift(I);
    return Word;
}

// Table[j][x]: what byte x at position j gives after the S-box and the matrix.
using Tables = std::array<std::array<uint64_t, 256>, 8>;

constexpr Tables MakeTables(const Matrix& M, const uint8_t* SBox) {
    Tables T{};
    for (int J = 0; J < 8; ++J)
        for (unsigned X = 0; X < 256; ++X)
            T[J][X] = ColumnTimes(M, J, SBox[X]);
    return T;
}

constexpr Tables Forward = MakeTables(G, Box.Forward);
constexpr Tables Backward = MakeTables(GInverse, Box.Backward);

// T(v) = G^-1 v, without S-box.
uint64_t Transform(uint64_t V) {
    uint64_t Result = 0;
    for (int J = 0; J < 8; ++J)
        Result ^= ColumnTimes(GInverse, J, ByteOf(V, J));
    return Result;
}

constexpr size_t BlockBytes = 8;
constexpr size_t MaxKeyBytes = 16;
constexpr int Rounds = TCipher_Shark::Rounds;
constexpr size_t KeyWords = TCipher_Shark::RoundKeyWords;
constexpr size_t ContextBytes = 2 * KeyWords * 8;
static_assert(ContextBytes == 112);

// The cmCTS encoding of SelfTestInput under the 13-byte key "TCipher_Shark",
// from the vector E(FF..FF).
const uint8_t SharkKnownAnswer[32] = {
    0xD9, 0x65, 0x21, 0xAA, 0xC0, 0xC3, 0x84, 0x60, 0x9D, 0xCE, 0x1F, 0x8B, 0xFB, 0xAB, 0x18, 0x3F,
    0xA1, 0x21, 0xAC, 0xF8, 0x53, 0x49, 0xC0, 0x6F, 0x27, 0x3A, 0x89, 0x15, 0xD3, 0x7A, 0xE9, 0x0B,
};

template <size_t Lanes>
QUORVATH_INLINE void CipherValues(const Tables& T, const uint8_t* SBox, const uint64_t* Keys,
                                  uint64_t (&V)[Lanes]) {
    for (size_t B = 0; B < Lanes; ++B)
        V[B] ^= Keys[0];
#pragma GCC unroll 5
    for (int R = 1; R < Rounds; ++R)
        for (size_t B = 0; B < Lanes; ++B) {
            const uint64_t X = V[B];
            V[B] = T[0][X >> 56] ^ T[1][(X >> 48) & 255] ^ T[2][(X >> 40) & 255] ^
                   T[3][(X >> 32) & 255] ^ T[4][(X >> 24) & 255] ^ T[5][(X >> 16) & 255] ^
                   T[6][(X >> 8) & 255] ^ T[7][X & 255] ^ Keys[R];
        }
    for (size_t B = 0; B < Lanes; ++B) {
        uint64_t Out = 0;
        for (int J = 0; J < 8; ++J)
            Out |= static_cast<uint64_t>(SBox[ByteOf(V[B], J)]) << Shift(J);
        V[B] = Out ^ Keys[Rounds];
    }
}

template <size_t Lanes>
QUORVATH_INLINE void CipherLanes(const Tables& T, const uint8_t* SBox, const uint64_t* Keys,
                                 uint8_t* Blocks) {
    uint64_t V[Lanes];
    bit_ops::LoadLittleWords(V, Blocks, Lanes);
    CipherValues(T, SBox, Keys, V);
    bit_ops::StoreLittleWords(Blocks, V, Lanes);
}

constexpr size_t Interleave = 4;

void CipherMany(const Tables& T, const uint8_t* SBox, const uint64_t* Keys, uint8_t* Blocks,
                size_t Count) {
    for (; Count >= Interleave; Count -= Interleave, Blocks += Interleave * BlockBytes)
        CipherLanes<Interleave>(T, SBox, Keys, Blocks);
    for (; Count > 0; --Count, Blocks += BlockBytes)
        CipherLanes<1>(T, SBox, Keys, Blocks);
}

uint64_t* KeysAt(uint8_t* Context, bool Decipher) {
    return reinterpret_cast<uint64_t*>(Context) + (Decipher ? KeyWords : 0);
}

std::unique_ptr<TCipher> CreateShark() {
    return std::make_unique<TCipher_Shark>();
}

} // namespace

TCipher_Shark::TCipher_Shark(TProtection* Protection) : TCipher(Class(), Protection) {}

const TCipherClass& TCipher_Shark::Class() {
    static const TCipherClass Descriptor{"TCipher_Shark", BlockBytes,       MaxKeyBytes,
                                         ContextBytes,    SharkKnownAnswer, &CreateShark};
    return Descriptor;
}

void TCipher_Shark::EncipherBlock(uint8_t* Block) {
    CipherLanes<1>(Forward, Box.Forward, KeysAt(Context(), false), Block);
}

void TCipher_Shark::DecipherBlock(uint8_t* Block) {
    CipherLanes<1>(Backward, Box.Backward, KeysAt(Context(), true), Block);
}

void TCipher_Shark::EncipherBlocks(uint8_t* Blocks, size_t Count) {
    CipherMany(Forward, Box.Forward, KeysAt(Context(), false), Blocks, Count);
}

void TCipher_Shark::DecipherBlocks(uint8_t* Blocks, size_t Count) {
    CipherMany(Backward, Box.Backward, KeysAt(Context(), true), Blocks, Count);
}

void TCipher_Shark::Init(const void* Key, int64_t Size, const uint8_t* Vector) {
    CheckKeySize(Size);
    uint8_t Padded[MaxKeyBytes] = {};
    std::memcpy(Padded, Key, static_cast<size_t>(Size));

    // The fixed keys of the schedule's own cipher: column 0 of G times S(r),
    // and S(6) alone in the top byte for the last.
    uint64_t Fixed[KeyWords];
    for (int R = 0; R < Rounds; ++R)
        Fixed[R] = Forward[0][R];
    Fixed[Rounds] = static_cast<uint64_t>(Box.Forward[Rounds]) << 56;

    // The key words run through the padded key cyclically from its second
    // byte, first byte most significant; the round keys are their cipher
    // feedback encryption from a zero register.
    uint64_t* Encryption = KeysAt(Context(), false);
    uint64_t* Decryption = KeysAt(Context(), true);
    uint64_t Register[1] = {0};
    size_t At = 1;
    for (size_t R = 0; R < KeyWords; ++R) {
        uint64_t Word = 0;
        for (int B = 0; B < 8; ++B, At = (At + 1) % MaxKeyBytes)
            Word = Word << 8 | Padded[At];
        CipherValues(Forward, Box.Forward, Fixed, Register);
        Register[0] ^= Word;
        Encryption[R] = Register[0];
    }
    Encryption[Rounds] = Transform(Encryption[Rounds]);

    Decryption[0] = Encryption[Rounds];
    for (int R = 1; R < Rounds; ++R)
        Decryption[R] = Transform(Encryption[Rounds - R]);
    Decryption[Rounds] = Encryption[0];

    WipeBytes(Padded, sizeof Padded);
    WipeBytes(Register, sizeof Register);

    SetVector(Vector);
}

} // namespace quorvath
