// SAFER: r rounds of key mixing, the exponent / logarithm layer, a second key
// mixing and three layers of the two-point transform, then a final key
// mixing. The key schedule spreads the key over 2r+1 subkeys, in the
// strengthened variants with a rotating choice of key bytes.
#include "crypto/cipher/safer.h"

#include <array>
#include <cstring>

#include "crypto/protection/bit_ops.h"
#include "crypto/protection/utilities.h"

namespace quorvath {

namespace {

constexpr size_t BlockBytes = 8;
constexpr size_t ContextBytes = 768;
static_assert(TCipher_SAFER::SubkeyOffset + (2 * TCipher_SAFER::MaxRounds + 1) * BlockBytes <=
              ContextBytes);

// The cmCTS encodings of SelfTestInput under each class name as key, from the
// vector E(FF..FF).
const uint8_t SaferKnownAnswer[32] = {
    0x00, 0x3D, 0x49, 0x20, 0x73, 0x63, 0x85, 0xAA, 0xD9, 0xC2, 0x0A, 0xDE, 0x7E, 0x9E, 0xE9, 0xAB,
    0x24, 0xD0, 0x74, 0x34, 0x47, 0x7E, 0x21, 0x1D, 0x55, 0xF9, 0x35, 0x28, 0x98, 0x84, 0xA8, 0x75,
};
const uint8_t SaferK40KnownAnswer[32] = {
    0x05, 0xB4, 0x19, 0x57, 0x26, 0x5C, 0x13, 0x60, 0xA0, 0x82, 0x94, 0x45, 0xD6, 0xA5, 0x46, 0xD8,
    0x73, 0x50, 0x96, 0x80, 0x4F, 0x6D, 0xF7, 0xE5, 0xC8, 0x1A, 0xEF, 0x44, 0x4C, 0xB4, 0x59, 0x13,
};
const uint8_t SaferSK40KnownAnswer[32] = {
    0xD9, 0x03, 0x03, 0x6D, 0x18, 0x38, 0xD1, 0xC1, 0x89, 0xE8, 0x38, 0x12, 0x7F, 0x28, 0xFC, 0xC7,
    0xC5, 0x0B, 0xB7, 0xC4, 0xDB, 0x21, 0xA4, 0x31, 0x20, 0x08, 0x8A, 0x77, 0xF7, 0xDF, 0x26, 0xFF,
};
const uint8_t SaferK64KnownAnswer[32] = {
    0x8C, 0xB2, 0x32, 0xF0, 0x0E, 0xC2, 0xDA, 0xCB, 0x39, 0x08, 0x2D, 0x5C, 0x93, 0xFF, 0xCE, 0xF3,
    0x8F, 0x1F, 0xB7, 0x2C, 0xC5, 0xC7, 0xA7, 0xE9, 0x89, 0xBE, 0x61, 0x8B, 0x00, 0xE6, 0x9F, 0x0E,
};
const uint8_t SaferSK64KnownAnswer[32] = {
    0xDD, 0x9C, 0x1A, 0xD6, 0x29, 0x0C, 0xEE, 0x4F, 0xE5, 0x4B, 0xC0, 0x55, 0xBF, 0x22, 0x0E, 0xBC,
    0x19, 0x41, 0x78, 0xCF, 0x94, 0xDB, 0x2F, 0x39, 0x6B, 0x1E, 0xA7, 0xCA, 0x4B, 0x5F, 0x77, 0xE0,
};
const uint8_t SaferK128KnownAnswer[32] = {
    0x0C, 0xA9, 0x70, 0xB9, 0xF3, 0x14, 0x87, 0xD9, 0x9E, 0x5E, 0x78, 0x31, 0x74, 0xDF, 0xA8, 0xBB,
    0x3D, 0x40, 0xA5, 0xD9, 0x8C, 0x7C, 0x04, 0xB7, 0x9C, 0x01, 0xDA, 0x63, 0xAB, 0x26, 0x35, 0xBC,
};
const uint8_t SaferSK128KnownAnswer[32] = {
    0xC8, 0xA6, 0x70, 0x33, 0x29, 0x38, 0x38, 0x2B, 0x69, 0xAC, 0x61, 0x72, 0x8F, 0xDC, 0x9F, 0xA4,
    0x9E, 0x6F, 0xC4, 0x53, 0xD8, 0x89, 0xFF, 0x42, 0x72, 0x09, 0x7D, 0xCD, 0xD0, 0xEA, 0x7E, 0x28,
};

// exp[i] = 45^i mod 257 (256 written as 0), log its inverse.
struct ExpLogTables {
    std::array<uint8_t, 256> Exp{}, Log{};
};

constexpr ExpLogTables MakeExpLog() {
    ExpLogTables T;
    uint32_t Power = 1;
    for (uint32_t I = 0; I < 256; ++I) {
        T.Exp[I] = static_cast<uint8_t>(Power & 255);
        T.Log[Power & 255] = static_cast<uint8_t>(I);
        Power = Power * 45 % 257;
    }
    return T;
}

constexpr ExpLogTables ExpLog = MakeExpLog();
static_assert(ExpLog.Exp[128] == 0 && ExpLog.Log[0] == 128);

bool Strengthened(TSaferVariant Variant) {
    return static_cast<uint8_t>(Variant) >= 5;
}

int32_t DefaultRounds(TSaferVariant Variant) {
    switch (Variant) {
    case TSaferVariant::K40:
    case TSaferVariant::SK40:
        return 5;
    case TSaferVariant::K64:
    case TSaferVariant::SK64:
        return 6;
    default:
        return 10;
    }
}

// The tables and the 2 * Rounds + 1 subkeys into Context.
void Schedule(uint8_t* Context, const uint8_t* Key, size_t Size, TSaferVariant Variant,
              int32_t Rounds) {
    const uint8_t* Exp = ExpLog.Exp.data();
    std::memcpy(Context + TCipher_SAFER::ExpOffset, Exp, 256);
    std::memcpy(Context + TCipher_SAFER::LogOffset, ExpLog.Log.data(), 256);

    uint8_t Ka[9], Kb[9];
    if (Variant == TSaferVariant::K40 || Variant == TSaferVariant::SK40) {
        uint8_t B[9] = {};
        std::memcpy(B, Key, Size < 5 ? Size : 5);
        B[5] = B[0] ^ B[2] ^ 0x81;
        B[6] = B[0] ^ B[3] ^ B[4] ^ 0x42;
        B[7] = B[1] ^ B[2] ^ B[4] ^ 0x24;
        B[8] = B[1] ^ B[3] ^ 0x18;
        std::memcpy(Ka, B, 9);
        std::memcpy(Kb, B, 9);
        WipeBytes(B, sizeof B);
    } else {
        uint8_t Padded[16] = {};
        std::memcpy(Padded, Key, Size < 16 ? Size : 16);
        std::memcpy(Ka, Padded, 8);
        std::memcpy(Kb, Size > 8 ? Padded + 8 : Padded, 8);
        Ka[8] = Kb[8] = 0;
        for (size_t J = 0; J < 8; ++J) {
            Ka[8] ^= Ka[J];
            Kb[8] ^= Kb[J];
        }
        WipeBytes(Padded, sizeof Padded);
    }

    const bool Strong = Strengthened(Variant);
    uint8_t* K = Context + TCipher_SAFER::SubkeyOffset;
    std::memcpy(K, Kb, 8);
    K += 8;
    for (uint8_t& Byte : Ka)
        Byte = bit_ops::Rotl<uint8_t>(Byte, 5);
    for (size_t I = 1; I <= static_cast<size_t>(Rounds); ++I) {
        for (size_t J = 0; J < 9; ++J) {
            Ka[J] = bit_ops::Rotl<uint8_t>(Ka[J], 6);
            Kb[J] = bit_ops::Rotl<uint8_t>(Kb[J], 6);
        }
        for (size_t J = 0; J < 8; ++J)
            K[J] = static_cast<uint8_t>(Ka[Strong ? (J + 2 * I - 1) % 9 : J] +
                                        Exp[Exp[18 * I + J + 1]]);
        for (size_t J = 0; J < 8; ++J)
            K[8 + J] =
                static_cast<uint8_t>(Kb[Strong ? (J + 2 * I) % 9 : J] + Exp[Exp[18 * I + J + 10]]);
        K += 16;
    }
    WipeBytes(Ka, sizeof Ka);
    WipeBytes(Kb, sizeof Kb);
}

// What the block functions read from Context: the tables at one base (the
// logarithms 256 bytes after the exponents) and the subkeys from First to
// Last, the final one. One base and an end pointer rather than a count keep
// every byte of the block in a register.
struct Keyed {
    const uint8_t* Tables;
    const uint8_t* First;
    const uint8_t* Last;
};

Keyed KeyedOf(const uint8_t* Context, int32_t Rounds) {
    const uint8_t* Subkeys = Context + TCipher_SAFER::SubkeyOffset;
    return {Context + TCipher_SAFER::ExpOffset, Subkeys,
            Subkeys + 16 * static_cast<size_t>(Rounds)};
}

static_assert(TCipher_SAFER::LogOffset == TCipher_SAFER::ExpOffset + 256);

QUORVATH_INLINE uint32_t Exp(const uint8_t* Tables, uint32_t X) {
    return Tables[X & 255];
}
QUORVATH_INLINE uint32_t Log(const uint8_t* Tables, uint32_t X) {
    return Tables[256 + (X & 255)];
}

// The two-point transform (x, y) -> (2x + y, x + y) and its inverse. The
// bytes are kept in wider words: only the low eight bits of each take part,
// and they are masked where they index a table and when they are written.
template <class Word> QUORVATH_INLINE void Pht(Word& X, Word& Y) {
    Y += X;
    X += Y;
}
QUORVATH_INLINE void InversePht(uint32_t& X, uint32_t& Y) {
    X -= Y;
    Y -= X;
}

// One block: for the chaining modes, whose blocks depend on each other, and
// for the last few blocks of a run.
QUORVATH_INLINE void EncipherOne(const Keyed& T, uint8_t* Block) {
    uint32_t A = Block[0], B = Block[1], C = Block[2], D = Block[3];
    uint32_t E = Block[4], F = Block[5], G = Block[6], H = Block[7];
    const uint8_t* X = T.Tables;
    const uint8_t* K = T.First;
    for (; K != T.Last; K += 16) {
        A = Exp(X, A ^ K[0]) + K[8], B = Log(X, B + K[1]) ^ K[9];
        C = Log(X, C + K[2]) ^ K[10], D = Exp(X, D ^ K[3]) + K[11];
        E = Exp(X, E ^ K[4]) + K[12], F = Log(X, F + K[5]) ^ K[13];
        G = Log(X, G + K[6]) ^ K[14], H = Exp(X, H ^ K[7]) + K[15];
        Pht(A, B), Pht(C, D), Pht(E, F), Pht(G, H);
        Pht(A, C), Pht(E, G), Pht(B, D), Pht(F, H);
        Pht(A, E), Pht(B, F), Pht(C, G), Pht(D, H);
        // The bytes move to their places for the next round.
        const uint32_t OldB = B, OldD = D;
        B = E, E = C, C = OldB, D = F, F = G, G = OldD;
    }
    A ^= K[0], B += K[1], C += K[2], D ^= K[3];
    E ^= K[4], F += K[5], G += K[6], H ^= K[7];
    const uint32_t Out[8] = {A, B, C, D, E, F, G, H};
    for (size_t I = 0; I < 8; ++I)
        Block[I] = static_cast<uint8_t>(Out[I]);
}

QUORVATH_INLINE void DecipherOne(const Keyed& T, uint8_t* Block) {
    uint32_t A = Block[0], B = Block[1], C = Block[2], D = Block[3];
    uint32_t E = Block[4], F = Block[5], G = Block[6], H = Block[7];
    const uint8_t* X = T.Tables;
    const uint8_t* K = T.Last;
    A ^= K[0], B -= K[1], C -= K[2], D ^= K[3];
    E ^= K[4], F -= K[5], G -= K[6], H ^= K[7];
    while (K != T.First) {
        K -= 16;
        // The bytes back to the places of the transform's output.
        const uint32_t OldE = E, OldG = G;
        E = B, B = C, C = OldE, G = F, F = D, D = OldG;
        InversePht(A, E), InversePht(B, F), InversePht(C, G), InversePht(D, H);
        InversePht(A, C), InversePht(E, G), InversePht(B, D), InversePht(F, H);
        InversePht(A, B), InversePht(C, D), InversePht(E, F), InversePht(G, H);
        A = Log(X, A - K[8]) ^ K[0], B = Exp(X, B ^ K[9]) - K[1];
        C = Exp(X, C ^ K[10]) - K[2], D = Log(X, D - K[11]) ^ K[3];
        E = Log(X, E - K[12]) ^ K[4], F = Exp(X, F ^ K[13]) - K[5];
        G = Exp(X, G ^ K[14]) - K[6], H = Log(X, H - K[15]) ^ K[7];
    }
    const uint32_t Out[8] = {A, B, C, D, E, F, G, H};
    for (size_t I = 0; I < 8; ++I)
        Block[I] = static_cast<uint8_t>(Out[I]);
}

// Four blocks at once in 64-bit words: byte J of block L sits in the 16-bit
// lane L of word J, so one addition serves four blocks and only the look-ups
// go lane by lane. Only the low eight bits of a lane matter, and no lane ever
// carries into the next: enciphering, a lane holds at most 510 after the
// look-up and the key, the three transform layers at most triple that each
// (13,770), and the next key adds at most 255; deciphering subtracts by
// adding a multiple of 256 first (see below).
constexpr uint64_t Spread = 0x0001000100010001;
constexpr size_t WideBlocks = 4;

// The subkey bytes spread over the four lanes; for deciphering, the bytes the
// block subtracts are stored as 256 - k.
struct WideKeys {
    uint64_t Bytes[(2 * TCipher_SAFER::MaxRounds + 1) * 8];
    size_t Count; // of Bytes in use
    const uint8_t* Tables;
    size_t Rounds;

    ~WideKeys() { WipeBytes(Bytes, Count * sizeof Bytes[0]); }
};

void Widen(const Keyed& T, bool Decipher, WideKeys& W) {
    const size_t Count = static_cast<size_t>(T.Last - T.First) + 8;
    for (size_t I = 0; I < Count; ++I) {
        const size_t Subkey = I / 8, Position = I % 8;
        // Odd subkeys (K1, K3, ...) are subtracted on bytes 1, 2, 5, 6, even
        // ones on bytes 0, 3, 4, 7.
        const bool Outer = Position == 0 || Position == 3 || Position == 4 || Position == 7;
        const bool Subtracted = Decipher && (Subkey % 2 == 0 ? !Outer : Outer);
        const uint64_t K = T.First[I];
        W.Bytes[I] = (Subtracted ? 256 - K : K) * Spread;
    }
    W.Count = Count;
    W.Tables = T.Tables;
    W.Rounds = (Count - 8) / 16;
}

QUORVATH_INLINE uint64_t Lookup(const uint8_t* Table, uint64_t X) {
    return uint64_t{Table[X & 255]} | uint64_t{Table[(X >> 16) & 255]} << 16 |
           uint64_t{Table[(X >> 32) & 255]} << 32 | uint64_t{Table[(X >> 48) & 255]} << 48;
}

QUORVATH_INLINE void LoadWide(const uint8_t* Blocks, uint64_t (&R)[8]) {
    for (uint64_t& Word : R)
        Word = 0;
    for (size_t L = 0; L < WideBlocks; ++L)
        for (size_t J = 0; J < 8; ++J)
            R[J] |= uint64_t{Blocks[8 * L + J]} << (16 * L);
}

QUORVATH_INLINE void StoreWide(uint8_t* Blocks, const uint64_t (&R)[8]) {
    for (size_t L = 0; L < WideBlocks; ++L)
        for (size_t J = 0; J < 8; ++J)
            Blocks[8 * L + J] = static_cast<uint8_t>(R[J] >> (16 * L));
}

void EncipherFour(const WideKeys& W, uint8_t* Blocks) {
    uint64_t R[8];
    LoadWide(Blocks, R);
    uint64_t A = R[0], B = R[1], C = R[2], D = R[3], E = R[4], F = R[5], G = R[6], H = R[7];
    const uint8_t* Exp = W.Tables;
    const uint8_t* Log = W.Tables + 256;
    const uint64_t* K = W.Bytes;
    for (size_t Round = 0; Round < W.Rounds; ++Round, K += 16) {
        A = Lookup(Exp, A ^ K[0]) + K[8], B = Lookup(Log, B + K[1]) ^ K[9];
        C = Lookup(Log, C + K[2]) ^ K[10], D = Lookup(Exp, D ^ K[3]) + K[11];
        E = Lookup(Exp, E ^ K[4]) + K[12], F = Lookup(Log, F + K[5]) ^ K[13];
        G = Lookup(Log, G + K[6]) ^ K[14], H = Lookup(Exp, H ^ K[7]) + K[15];
        Pht(A, B), Pht(C, D), Pht(E, F), Pht(G, H);
        Pht(A, C), Pht(E, G), Pht(B, D), Pht(F, H);
        Pht(A, E), Pht(B, F), Pht(C, G), Pht(D, H);
        const uint64_t OldB = B, OldD = D;
        B = E, E = C, C = OldB, D = F, F = G, G = OldD;
    }
    R[0] = A ^ K[0], R[1] = B + K[1], R[2] = C + K[2], R[3] = D ^ K[3];
    R[4] = E ^ K[4], R[5] = F + K[5], R[6] = G + K[6], R[7] = H ^ K[7];
    StoreWide(Blocks, R);
}

// The inverse transform (x, y) -> (x - y, y - x') on every lane, each
// subtraction done as adding a multiple of 256 no smaller than any lane being
// subtracted, so no lane goes below zero. Lanes hold at most 511 at the start
// of a round; the three inverse layers then need 512 and 1024 (leaving lanes
// of at most 1535), 1536 and 3072 (4607), 4608 and 9216 (13823).
template <uint64_t First, uint64_t Second>
QUORVATH_INLINE void InversePhtWide(uint64_t& X, uint64_t& Y) {
    X = X + First * Spread - Y;
    Y = Y + Second * Spread - X;
}

void DecipherFour(const WideKeys& W, uint8_t* Blocks) {
    uint64_t R[8];
    LoadWide(Blocks, R);
    uint64_t A = R[0], B = R[1], C = R[2], D = R[3], E = R[4], F = R[5], G = R[6], H = R[7];
    const uint8_t* Exp = W.Tables;
    const uint8_t* Log = W.Tables + 256;
    const uint64_t* K = W.Bytes + 16 * W.Rounds;
    A ^= K[0], B += K[1], C += K[2], D ^= K[3], E ^= K[4], F += K[5], G += K[6], H ^= K[7];
    for (size_t Round = 0; Round < W.Rounds; ++Round) {
        K -= 16;
        const uint64_t OldE = E, OldG = G;
        E = B, B = C, C = OldE, G = F, F = D, D = OldG;
        InversePhtWide<512, 1024>(A, E), InversePhtWide<512, 1024>(B, F);
        InversePhtWide<512, 1024>(C, G), InversePhtWide<512, 1024>(D, H);
        InversePhtWide<1536, 3072>(A, C), InversePhtWide<1536, 3072>(E, G);
        InversePhtWide<1536, 3072>(B, D), InversePhtWide<1536, 3072>(F, H);
        InversePhtWide<4608, 9216>(A, B), InversePhtWide<4608, 9216>(C, D);
        InversePhtWide<4608, 9216>(E, F), InversePhtWide<4608, 9216>(G, H);
        A = Lookup(Log, A + K[8]) ^ K[0], B = Lookup(Exp, B ^ K[9]) + K[1];
        C = Lookup(Exp, C ^ K[10]) + K[2], D = Lookup(Log, D + K[11]) ^ K[3];
        E = Lookup(Log, E + K[12]) ^ K[4], F = Lookup(Exp, F ^ K[13]) + K[5];
        G = Lookup(Exp, G ^ K[14]) + K[6], H = Lookup(Log, H + K[15]) ^ K[7];
    }
    R[0] = A, R[1] = B, R[2] = C, R[3] = D, R[4] = E, R[5] = F, R[6] = G, R[7] = H;
    StoreWide(Blocks, R);
}

template <class Cipher> std::unique_ptr<TCipher> Make() {
    return std::make_unique<Cipher>();
}

constexpr TCipherClass Registered(const char* Name, int32_t MaxKeySize, const uint8_t* KnownAnswer,
                                  std::unique_ptr<TCipher> (*Create)()) {
    return {Name, BlockBytes, MaxKeySize, ContextBytes, KnownAnswer, Create};
}

// The registered classes.
constexpr TCipherClass K40Class =
    Registered("TCipher_SAFER_K40", 5, SaferK40KnownAnswer, &Make<TCipher_SAFER_K40>);
constexpr TCipherClass SK40Class =
    Registered("TCipher_SAFER_SK40", 5, SaferSK40KnownAnswer, &Make<TCipher_SAFER_SK40>);
constexpr TCipherClass K64Class =
    Registered("TCipher_SAFER_K64", 8, SaferK64KnownAnswer, &Make<TCipher_SAFER_K64>);
constexpr TCipherClass SK64Class =
    Registered("TCipher_SAFER_SK64", 8, SaferSK64KnownAnswer, &Make<TCipher_SAFER_SK64>);
constexpr TCipherClass K128Class =
    Registered("TCipher_SAFER_K128", 16, SaferK128KnownAnswer, &Make<TCipher_SAFER_K128>);
constexpr TCipherClass SK128Class =
    Registered("TCipher_SAFER_SK128", 16, SaferSK128KnownAnswer, &Make<TCipher_SAFER_SK128>);

} // namespace

// TCipher_SAFER

TCipher_SAFER::TCipher_SAFER(TProtection* Protection) : TCipher_SAFER(Class(), Protection) {}
TCipher_SAFER::TCipher_SAFER(const TCipherClass& Class, TProtection* Protection,
                             TSaferVariant Keyed)
    : TCipher(Class, Protection), KeyedVariant(Keyed) {}

const TCipherClass& TCipher_SAFER::Class() {
    static const TCipherClass Descriptor{"TCipher_SAFER", BlockBytes,       16,
                                         ContextBytes,    SaferKnownAnswer, nullptr};
    return Descriptor;
}

void TCipher_SAFER::EncipherBlock(uint8_t* Block) {
    EncipherOne(KeyedOf(Context(), RoundCount), Block);
}
void TCipher_SAFER::DecipherBlock(uint8_t* Block) {
    DecipherOne(KeyedOf(Context(), RoundCount), Block);
}

void TCipher_SAFER::EncipherBlocks(uint8_t* Blocks, size_t Count) {
    const Keyed T = KeyedOf(Context(), RoundCount);
    if (Count >= WideBlocks) {
        WideKeys W;
        Widen(T, false, W);
        for (; Count >= WideBlocks; Count -= WideBlocks, Blocks += WideBlocks * BlockBytes)
            EncipherFour(W, Blocks);
    }
    for (size_t I = 0; I < Count; ++I)
        EncipherOne(T, Blocks + I * BlockBytes);
}

void TCipher_SAFER::DecipherBlocks(uint8_t* Blocks, size_t Count) {
    const Keyed T = KeyedOf(Context(), RoundCount);
    if (Count >= WideBlocks) {
        WideKeys W;
        Widen(T, true, W);
        for (; Count >= WideBlocks; Count -= WideBlocks, Blocks += WideBlocks * BlockBytes)
            DecipherFour(W, Blocks);
    }
    for (size_t I = 0; I < Count; ++I)
        DecipherOne(T, Blocks + I * BlockBytes);
}

void TCipher_SAFER::Init(const void* Key, int64_t Size, const uint8_t* Vector) {
    CheckKeySize(Size);
    TSaferVariant Variant = KeyedVariant;
    if (Variant == TSaferVariant::None)
        Variant = Size > 8   ? TSaferVariant::SK128
                  : Size > 5 ? TSaferVariant::SK64
                             : TSaferVariant::SK40;
    ItsVariant = Variant;
    if (RoundCount < MinRounds || RoundCount > MaxRounds) RoundCount = DefaultRounds(Variant);
    Schedule(Context(), static_cast<const uint8_t*>(Key), static_cast<size_t>(Size), Variant,
             RoundCount);
    SetVector(Vector);
}

// The six registered classes.

TCipher_SAFER_K40::TCipher_SAFER_K40(TProtection* Protection)
    : TCipher_SAFER(Class(), Protection, TSaferVariant::K40) {}
const TCipherClass& TCipher_SAFER_K40::Class() {
    return K40Class;
}

TCipher_SAFER_SK40::TCipher_SAFER_SK40(TProtection* Protection)
    : TCipher_SAFER_K40(Class(), Protection, TSaferVariant::SK40) {}
const TCipherClass& TCipher_SAFER_SK40::Class() {
    return SK40Class;
}

TCipher_SAFER_K64::TCipher_SAFER_K64(TProtection* Protection)
    : TCipher_SAFER(Class(), Protection, TSaferVariant::K64) {}
const TCipherClass& TCipher_SAFER_K64::Class() {
    return K64Class;
}

TCipher_SAFER_SK64::TCipher_SAFER_SK64(TProtection* Protection)
    : TCipher_SAFER_K64(Class(), Protection, TSaferVariant::SK64) {}
const TCipherClass& TCipher_SAFER_SK64::Class() {
    return SK64Class;
}

TCipher_SAFER_K128::TCipher_SAFER_K128(TProtection* Protection)
    : TCipher_SAFER(Class(), Protection, TSaferVariant::K128) {}
const TCipherClass& TCipher_SAFER_K128::Class() {
    return K128Class;
}

TCipher_SAFER_SK128::TCipher_SAFER_SK128(TProtection* Protection)
    : TCipher_SAFER_K128(Class(), Protection, TSaferVariant::SK128) {}
const TCipherClass& TCipher_SAFER_SK128::Class() {
    return SK128Class;
}

} // namespace quorvath
