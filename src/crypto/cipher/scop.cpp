// SCOP: a key schedule that expands the key into a 48-byte buffer and runs a
// polynomial generator over its last 16 bytes to fill the tables, and a
// keystream of one word per block word from two overlapping tables.
#include "crypto/cipher/scop.h"

#include <bit>
#include <cstring>

#include "crypto/protection/bit_ops.h"
#include "crypto/protection/utilities.h"

namespace quorvath {

static_assert(std::endian::native == std::endian::little,
              "block and generator words are read with plain little-endian loads");

namespace {

constexpr size_t BlockBytes = 128;
constexpr size_t BlockWords = BlockBytes / 4;
constexpr size_t MaxKeyBytes = 48;
constexpr size_t ContextBytes = 2 * TCipher_SCOP::StateBytes;
static_assert(ContextBytes == 3104);

// Word indices of the state.
constexpr size_t StartI = 0, StartJ = 1, StartT = 3, TableT = 4, TableV = 132;

// The cmCTS encoding of SelfTestInput under the 12-byte key "TCipher_SCOP",
// from the vector E(FF..FF).
const uint8_t ScopKnownAnswer[32] = {
    0x14, 0xC0, 0x09, 0xE8, 0x73, 0xB6, 0x53, 0x92, 0x8B, 0x13, 0x69, 0xA9, 0xF2, 0x99, 0xFE, 0x5E,
    0xEE, 0x3B, 0xFD, 0xC1, 0x50, 0x59, 0x0E, 0x94, 0x62, 0x17, 0x08, 0x1E, 0xA4, 0x1A, 0x4D, 0x8F,
};

// The key buffer: 32 coefficient bytes, then the generator's 16 state bytes.
struct Generator {
    uint8_t B[MaxKeyBytes];

    // One step: four output words from the state as it stands; then the new
    // state. Coefficients of words 2 and 3 reach into the state bytes, so all
    // four are computed before the state is written.
    void Step(uint32_t (&Out)[4]) {
        uint32_t W[4], L[4];
        bit_ops::LoadLittleWords(W, B + 32, 4);
        for (size_t K = 0; K < 4; ++K) {
            const uint32_t H = W[K] >> 16, Low = W[K] & 0xFFFF;
            const uint8_t* C = B + 8 * K;
            const uint32_t P = (((C[0] * H + C[1]) * H + C[2]) * H + C[3]) * H + 1;
            const uint32_t R = (((C[4] * Low + C[9]) * Low + C[14]) * Low + C[19]) * Low + 1;
            Out[K] = (P << 16) | (R & 0xFFFF);
            L[K] = (P & 0xFFFF0000) | (R >> 16);
        }
        W[0] = (L[0] >> 16) | (L[3] << 16);
        W[1] = (L[0] << 16) | (L[1] >> 16);
        W[2] = (L[1] << 16) | (L[2] >> 16);
        W[3] = (L[2] << 16) | (L[3] >> 16);
        bit_ops::StoreLittleWords(B + 32, W, 4);
    }
};

// The keystream added to (or subtracted from) the 32 words of a block. The
// start indices and value are read afresh for every block; only V changes.
template <bool Subtract> void CodeBlock(uint32_t* State, uint8_t* Block) {
    uint32_t* T = State + TableT;
    uint32_t* V = State + TableV;
    uint32_t I = State[StartI] & 255, J = State[StartJ] & 255, Sum = State[StartT];
    uint32_t X[BlockWords];
    bit_ops::LoadLittleWords(X, Block, BlockWords);
    for (uint32_t& Word : X) {
        const uint32_t Y = V[J];
        J = (J + Sum) & 255;
        const uint32_t A = T[I];
        const uint32_t Z = V[J];
        I = (I + 1) & 255;
        Sum = A + Z;
        V[J] = Sum;
        J = (J + Z) & 255;
        Word = Subtract ? Word - (Y + Z) : Word + Y + Z;
    }
    bit_ops::StoreLittleWords(Block, X, BlockWords);
}

std::unique_ptr<TCipher> CreateScop() {
    return std::make_unique<TCipher_SCOP>();
}

} // namespace

TCipher_SCOP::TCipher_SCOP(TProtection* Protection) : TCipher(Class(), Protection) {}

const TCipherClass& TCipher_SCOP::Class() {
    static const TCipherClass Descriptor{"TCipher_SCOP", BlockBytes,      MaxKeyBytes,
                                         ContextBytes,   ScopKnownAnswer, &CreateScop};
    return Descriptor;
}

void TCipher_SCOP::EncipherBlock(uint8_t* Block) {
    CodeBlock<false>(reinterpret_cast<uint32_t*>(Context()), Block);
}

void TCipher_SCOP::DecipherBlock(uint8_t* Block) {
    CodeBlock<true>(reinterpret_cast<uint32_t*>(Context()), Block);
}

void TCipher_SCOP::ResetChain() {
    TCipher::ResetChain();
    std::memcpy(Context(), Context() + StateBytes, StateBytes);
}

void TCipher_SCOP::Init(const void* Key, int64_t Size, const uint8_t* Vector) {
    CheckKeySize(Size); // refuses an empty key, which the extension below could not use
    const size_t Length = static_cast<size_t>(Size);

    // Extend the key to 48 bytes, each new byte the sum of two before it,
    // then give the zero bytes of the first 32 the values 1, 2, 3, ...
    Generator Gen{};
    std::memcpy(Gen.B, Key, Length);
    for (size_t I = Length; I < MaxKeyBytes; ++I)
        Gen.B[I] = static_cast<uint8_t>(Gen.B[I - Length] + Gen.B[I - Length + 1]);
    uint8_t Counter = 0;
    for (size_t I = 0; I < 32; ++I)
        if (Gen.B[I] == 0) Gen.B[I] = ++Counter;

    uint32_t Out[4];
    for (int I = 0; I < 8; ++I)
        Gen.Step(Out);
    // Twelve groups of 32 words fill words 3..386; word 387 keeps its zero.
    uint32_t* State = reinterpret_cast<uint32_t*>(Context());
    uint32_t* Fill = State + StartT;
    for (int Group = 0; Group < 12; ++Group) {
        for (int I = 0; I < 8; ++I, Fill += 4) {
            Gen.Step(Out);
            std::memcpy(Fill, Out, sizeof Out);
        }
        Gen.Step(Out);
    }
    Gen.Step(Out);
    const uint32_t Last = Out[3];
    State[StartT + (Last & 127)] |= 1;
    State[StartI] = Last >> 24;
    State[StartJ] = (Last >> 16) & 255;
    WipeBytes(&Gen, sizeof Gen);
    WipeBytes(Out, sizeof Out);

    SetVector(Vector);
    // The state as SetVector left it is where every chain reset starts again.
    std::memcpy(Context() + StateBytes, Context(), StateBytes);
}

} // namespace quorvath
