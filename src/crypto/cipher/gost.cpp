// GOST 28147-89: 32 rounds N2 ^= f(N1 + K), the halves exchanged after each,
// keys K0..K7 three times forward and once backward. f is four look-ups in
// tables that combine a pair of S-boxes with the rotation by 11.
#include "crypto/cipher/gost.h"

#include <array>
#include <cstring>

#include "crypto/protection/bit_ops.h"
#include "crypto/protection/utilities.h"

namespace quorvath {

namespace {

using namespace bit_ops;

// The cmCTS encoding of SelfTestInput under the 12-byte key "TCipher_Gost",
// from the vector E(FF..FF).
const uint8_t GostKnownAnswer[32] = {
    0xB3, 0x03, 0xA0, 0x3F, 0xB5, 0x7B, 0x91, 0x4D, 0x97, 0x51, 0x24, 0x40, 0xBD, 0xCF, 0x25, 0x15,
    0x34, 0x05, 0x9C, 0xF8, 0xAB, 0x10, 0x86, 0x9F, 0xF2, 0x80, 0x47, 0x84, 0x47, 0x9B, 0x1A, 0xD1,
};

constexpr size_t BlockBytes = 8;
constexpr size_t KeyWords = 8;
constexpr size_t MaxKeyBytes = 4 * KeyWords;
constexpr size_t ContextBytes = 4 * KeyWords;

using RoundTable = std::array<uint32_t, 256>;

// Table J maps byte J of x to the contribution of S-boxes 2J+1 (low nibble)
// and 2J+2 (high nibble), rotated left by 11 as f rotates the whole word.
constexpr std::array<RoundTable, 4> MakeRoundTables() {
    const auto& S = GostSBoxes;
    std::array<RoundTable, 4> Tables{};
    for (size_t J = 0; J < 4; ++J)
        for (uint32_t X = 0; X < 256; ++X) {
            const uint32_t Byte =
                static_cast<uint32_t>(S[2 * J + 1][X >> 4] << 4 | S[2 * J][X & 15]);
            const uint32_t Placed = Byte << (8 * J);
            Tables[J][X] = (Placed << 11) | (Placed >> 21);
        }
    return Tables;
}

constexpr std::array<RoundTable, 4> RoundTables = MakeRoundTables();

QUORVATH_INLINE uint32_t F(uint32_t X) {
    return RoundTables[0][X & 255] ^ RoundTables[1][(X >> 8) & 255] ^
           RoundTables[2][(X >> 16) & 255] ^ RoundTables[3][X >> 24];
}

// Lanes blocks at once. The rounds alternate between the two halves instead
// of exchanging them; after the 32nd round N1 and N2 are back in place.
template <bool Decipher, size_t Lanes>
QUORVATH_INLINE void CipherBlocks(const uint32_t (&K)[KeyWords], uint8_t* Blocks) {
    uint32_t N1[Lanes], N2[Lanes];
    for (size_t B = 0; B < Lanes; ++B) {
        const uint64_t Block = LoadLittle<uint64_t>(Blocks + B * BlockBytes);
        N1[B] = static_cast<uint32_t>(Block);
        N2[B] = static_cast<uint32_t>(Block >> 32);
    }
    auto Pair = [&](uint32_t First, uint32_t Second) {
        for (size_t B = 0; B < Lanes; ++B)
            N2[B] ^= F(N1[B] + First);
        for (size_t B = 0; B < Lanes; ++B)
            N1[B] ^= F(N2[B] + Second);
    };
    auto Forward = [&] {
        Pair(K[0], K[1]);
        Pair(K[2], K[3]);
        Pair(K[4], K[5]);
        Pair(K[6], K[7]);
    };
    auto Backward = [&] {
        Pair(K[7], K[6]);
        Pair(K[5], K[4]);
        Pair(K[3], K[2]);
        Pair(K[1], K[0]);
    };
    Forward();
    if (Decipher) {
        Backward();
        Backward();
    } else {
        Forward();
        Forward();
    }
    Backward();
    // N2 goes out first.
    for (size_t B = 0; B < Lanes; ++B) {
        StoreLittle(Blocks + B * BlockBytes, static_cast<uint64_t>(N1[B]) << 32 | N2[B]);
    }
}

constexpr size_t Interleave = 4;

template <bool Decipher> void CipherMany(const uint8_t* Context, uint8_t* Blocks, size_t Count) {
    uint32_t K[KeyWords];
    std::memcpy(K, Context, sizeof K);
    for (; Count >= Interleave; Count -= Interleave, Blocks += Interleave * BlockBytes)
        CipherBlocks<Decipher, Interleave>(K, Blocks);
    for (; Count > 0; --Count, Blocks += BlockBytes)
        CipherBlocks<Decipher, 1>(K, Blocks);
}

std::unique_ptr<TCipher> CreateGost() {
    return std::make_unique<TCipher_Gost>();
}

} // namespace

TCipher_Gost::TCipher_Gost(TProtection* Protection) : TCipher(Class(), Protection) {}

const TCipherClass& TCipher_Gost::Class() {
    static const TCipherClass Descriptor{"TCipher_Gost", BlockBytes,      MaxKeyBytes,
                                         ContextBytes,   GostKnownAnswer, &CreateGost};
    return Descriptor;
}

void TCipher_Gost::EncipherBlock(uint8_t* Block) {
    CipherMany<false>(Context(), Block, 1);
}
void TCipher_Gost::DecipherBlock(uint8_t* Block) {
    CipherMany<true>(Context(), Block, 1);
}

void TCipher_Gost::EncipherBlocks(uint8_t* Blocks, size_t Count) {
    CipherMany<false>(Context(), Blocks, Count);
}

void TCipher_Gost::DecipherBlocks(uint8_t* Blocks, size_t Count) {
    CipherMany<true>(Context(), Blocks, Count);
}

void TCipher_Gost::Init(const void* Key, int64_t Size, const uint8_t* Vector) {
    CheckKeySize(Size);
    uint8_t Padded[MaxKeyBytes] = {};
    std::memcpy(Padded, Key, static_cast<size_t>(Size));
    uint32_t K[KeyWords];
    for (size_t I = 0; I < KeyWords; ++I)
        K[I] = LoadLittle<uint32_t>(Padded + 4 * I);
    std::memcpy(Context(), K, sizeof K);
    WipeBytes(Padded, sizeof Padded);
    WipeBytes(K, sizeof K);
    SetVector(Vector);
}

} // namespace quorvath
