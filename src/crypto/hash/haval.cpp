/*
 * Computes HAVAL digests of 128 to 256 bits over 128-byte blocks, with one set of code for the
 * five lengths. HashInit picks a compression function built for 3, 4 or 5 passes and loads the
 * start words; HashUpdate feeds it whole blocks and keeps the remainder in Buffer; HashFinal pads,
 * compresses and folds the eight chaining words down to the digest length. The digest is left in
 * State, the same memory that DigestBytes hands out. HashInit has to come first, because Compress
 * is null until then.
 */
#include "crypto/hash/haval.h"

#include <cstring>
#include <utility>

#include "crypto/protection/bit_ops.h"
#include "crypto/protection/utilities.h"

namespace quorvath {

namespace {

// The digests of SelfTestInput, one per class.
constexpr uint8_t Haval256KnownAnswer[32] = {
    0xE9, 0x92, 0xC1, 0xFB, 0x79, 0xE9, 0xBA, 0xA8, 0x28, 0x5C, 0x7A, 0x73, 0x0B, 0xEB, 0x0C, 0x7C,
    0xAD, 0xF3, 0xF7, 0xAD, 0x26, 0xD7, 0xEF, 0xE2, 0x1F, 0xF4, 0xBF, 0x67, 0x57, 0x69, 0xD5, 0x9A};
constexpr uint8_t Haval224KnownAnswer[28] = {
    0x32, 0x3A, 0xDC, 0xB3, 0x75, 0xB5, 0x8F, 0x5A, 0x6A, 0xF1, 0x66, 0x89, 0x99, 0x5A,
    0x7A, 0x98, 0x71, 0x6E, 0x22, 0x77, 0xBC, 0x02, 0x29, 0x38, 0x67, 0xA5, 0xCC, 0xE1};
constexpr uint8_t Haval192KnownAnswer[24] = {0x30, 0xAE, 0xEC, 0x3F, 0xC1, 0x8E, 0x61, 0x18,
                                             0xA4, 0xF2, 0xA3, 0xE8, 0x06, 0x6C, 0x3B, 0x64,
                                             0xA6, 0xA9, 0x2E, 0x7D, 0xE2, 0x52, 0xA0, 0xB5};
constexpr uint8_t Haval160KnownAnswer[20] = {0x13, 0xDD, 0xBD, 0x32, 0x33, 0xBC, 0x04,
                                             0x8D, 0x6D, 0xF6, 0x63, 0x56, 0x37, 0xE2,
                                             0xA0, 0xD0, 0x53, 0x1B, 0x99, 0x03};
constexpr uint8_t Haval128KnownAnswer[16] = {0xD8, 0xCB, 0xCD, 0xEC, 0x7A, 0xFD, 0xC8, 0xA5,
                                             0xF2, 0x7B, 0xD2, 0x12, 0xB9, 0x33, 0x9A, 0xBD};

// The start words: the first eight words of the fraction of pi.
constexpr uint32_t HavalStart[THash_Haval256::StateWords] = {
    0x243F6A88, 0x85A308D3, 0x13198A2E, 0x03707344, 0xA4093822, 0x299F31D0, 0x082EFA98, 0xEC4E6C89,
};

// The constants of passes 2 to 5: the words of the fraction of pi that follow
// the start words, 32 per pass.
constexpr uint32_t PassConstant[4][32] = {
    {0x452821E6, 0x38D01377, 0xBE5466CF, 0x34E90C6C, 0xC0AC29B7, 0xC97C50DD, 0x3F84D5B5,
     0xB5470917, 0x9216D5D9, 0x8979FB1B, 0xD1310BA6, 0x98DFB5AC, 0x2FFD72DB, 0xD01ADFB7,
     0xB8E1AFED, 0x6A267E96, 0xBA7C9045, 0xF12C7F99, 0x24A19947, 0xB3916CF7, 0x0801F2E2,
     0x858EFC16, 0x636920D8, 0x71574E69, 0xA458FEA3, 0xF4933D7E, 0x0D95748F, 0x728EB658,
     0x718BCD58, 0x82154AEE, 0x7B54A41D, 0xC25A59B5},
    {0x9C30D539, 0x2AF26013, 0xC5D1B023, 0x286085F0, 0xCA417918, 0xB8DB38EF, 0x8E79DCB0,
     0x603A180E, 0x6C9E0E8B, 0xB01E8A3E, 0xD71577C1, 0xBD314B27, 0x78AF2FDA, 0x55605C60,
     0xE65525F3, 0xAA55AB94, 0x57489862, 0x63E81440, 0x55CA396A, 0x2AAB10B6, 0xB4CC5C34,
     0x1141E8CE, 0xA15486AF, 0x7C72E993, 0xB3EE1411, 0x636FBC2A, 0x2BA9C55D, 0x741831F6,
     0xCE5C3E16, 0x9B87931E, 0xAFD6BA33, 0x6C24CF5C},
    {0x7A325381, 0x28958677, 0x3B8F4898, 0x6B4BB9AF, 0xC4BFE81B, 0x66282193, 0x61D809CC,
     0xFB21A991, 0x487CAC60, 0x5DEC8032, 0xEF845D5D, 0xE98575B1, 0xDC262302, 0xEB651B88,
     0x23893E81, 0xD396ACC5, 0x0F6D6FF3, 0x83F44239, 0x2E0B4482, 0xA4842004, 0x69C8F04A,
     0x9E1F9B5E, 0x21C66842, 0xF6E96C9A, 0x670C9C61, 0xABD388F0, 0x6A51A0D2, 0xD8542F68,
     0x960FA728, 0xAB5133A3, 0x6EEF0B6C, 0x137A3BE4},
    {0xBA3BF050, 0x7EFB2A98, 0xA1F1651D, 0x39AF0176, 0x66CA593E, 0x82430E88, 0x8CEE8619,
     0x456F9FB4, 0x7D84A5C3, 0x3B8B5EBE, 0xE06F75D8, 0x85C12073, 0x401A449F, 0x56C16AA6,
     0x4ED3AA62, 0x363F7706, 0x1BFEDF72, 0x429B023D, 0x37D0D724, 0xD00A1248, 0xDB0FEAD3,
     0x49F1C09B, 0x075372C9, 0x80991B7B, 0x25D479D8, 0xF6E8DEF7, 0xE3FE501A, 0xB6794C3B,
     0x976CE0BD, 0x04C006BA, 0xC1A94FB6, 0x409F60C4},
};

// The message word of each step, per pass.
constexpr uint8_t WordOrder[5][32] = {
    {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
     16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31},
    {5,  14, 26, 18, 11, 28, 7,  16, 0,  23, 20, 22, 1, 10, 4,  8,
     30, 3,  21, 9,  17, 24, 29, 6,  19, 12, 15, 13, 2, 25, 31, 27},
    {19, 9,  4, 20, 28, 17, 8,  22, 29, 14, 25, 12, 24, 30, 16, 26,
     31, 15, 7, 3,  1,  0,  18, 27, 13, 6,  21, 10, 23, 11, 5,  2},
    {24, 4,  0,  14, 2, 7,  28, 23, 26, 6,  30, 20, 18, 25, 19, 3,
     22, 11, 31, 21, 8, 27, 12, 9,  1,  29, 5,  15, 17, 10, 16, 13},
    {27, 3, 21, 26, 17, 11, 20, 29, 19, 0,  12, 7,  13, 8, 31, 10,
     5,  9, 14, 30, 18, 6,  28, 24, 2,  23, 16, 22, 4,  1, 25, 15},
};

// Sets one bit per entry. Thirty-two entries fill all thirty-two bits just when none repeats, and
// an entry of 32 or more would be an undefined shift, which a constant expression rejects.
constexpr bool IsPermutation(const uint8_t (&Order)[32]) {
    uint32_t Seen = 0;
    for (uint8_t Word : Order)
        Seen |= uint32_t{1} << Word;
    return Seen == 0xFFFFFFFFu;
}
// A duplicated or dropped word index stops the build here; two swapped entries would still pass
// and show up just in the digest.
static_assert(IsPermutation(WordOrder[0]) && IsPermutation(WordOrder[1]) &&
              IsPermutation(WordOrder[2]) && IsPermutation(WordOrder[3]) &&
              IsPermutation(WordOrder[4]));

// The permutations phi of the pass functions, by pass count (3, 4, 5) and
// pass: entry j names the register x_k that becomes the j-th argument
// (x6 first, x0 last) of the pass's Boolean function.
constexpr uint8_t Phi[3][5][7] = {
    {{1, 0, 3, 5, 6, 2, 4}, {4, 2, 1, 0, 5, 3, 6}, {6, 1, 2, 3, 4, 5, 0}},
    {{2, 6, 1, 4, 5, 3, 0}, {3, 5, 2, 0, 1, 6, 4}, {1, 4, 3, 6, 0, 2, 5}, {6, 4, 0, 5, 2, 1, 3}},
    {{3, 4, 1, 0, 5, 2, 6},
     {6, 2, 1, 0, 3, 4, 5},
     {2, 6, 0, 4, 3, 1, 5},
     {1, 5, 3, 2, 0, 4, 6},
     {2, 5, 0, 6, 4, 3, 1}},
};

// The five Boolean functions of HAVAL, arguments x6 .. x0.
template <int Pass>
QUORVATH_INLINE uint32_t PassFunction(uint32_t X6, uint32_t X5, uint32_t X4, uint32_t X3,
                                      uint32_t X2, uint32_t X1, uint32_t X0) {
    // Pass counts from 0, so Pass == 0 is HAVAL's first pass. The choice is made at compile time,
    // which leaves no branch in the unrolled steps.
    if constexpr (Pass == 0)
        return (X1 & (X0 ^ X4)) ^ (X2 & X5) ^ (X3 & X6) ^ X0;
    else if constexpr (Pass == 1)
        return (X2 & ((X1 & ~X3) ^ (X4 & X5) ^ X6 ^ X0)) ^ (X4 & (X1 ^ X5)) ^ (X3 & X5) ^ X0;
    else if constexpr (Pass == 2)
        return (X3 & ((X1 & X2) ^ X6 ^ X0)) ^ (X1 & X4) ^ (X2 & X5) ^ X0;
    else if constexpr (Pass == 3)
        return (X4 & ((X5 & ~X2) ^ (X3 & ~X6) ^ X1 ^ X6 ^ X0)) ^ (X3 & ((X1 & X2) ^ X5 ^ X6)) ^
               (X2 & X6) ^ X0;
    else
        return (X0 & ((X1 & X2 & X3) ^ ~X5)) ^ (X1 & X4) ^ (X2 & X5) ^ (X3 & X6);
}

// Step J of the compression (pass J / 32, step J % 32 within it). The eight
// registers turn by one place per step: register x_k of step I is
// T[(k - I) mod 8], and x7 is the one that changes.
template <int Passes, int J> QUORVATH_INLINE void Step(uint32_t* T, const uint32_t* W) {
    constexpr int Pass = J / 32;
    constexpr int I = J % 32;
    // K + 8 - I % 8 lies between 1 and 15, so the remainder is never taken of a negative number.
    // At I = 1, x7 is T[(7 + 8 - 1) % 8] = T[6], while x0 is T[7], the word step 0 has just
    // written.
    constexpr auto R = [](int K) { return (K + 8 - I % 8) % 8; };
    // The 3-pass and 4-pass tables have zero-filled rows at their end. They are not reached, since
    // J stays below 32 * Passes.
    constexpr const uint8_t* P = Phi[Passes - 3][Pass];
    const uint32_t F = PassFunction<Pass>(T[R(P[0])], T[R(P[1])], T[R(P[2])], T[R(P[3])],
                                          T[R(P[4])], T[R(P[5])], T[R(P[6])]);
    // The entries of Phi run from 0 to 6, so F never reads the register that is overwritten here.
    uint32_t& X7 = T[R(7)];
    uint32_t Sum = bit_ops::Rotr(F, 7) + bit_ops::Rotr(X7, 11) + W[WordOrder[Pass][I]];
    // The first pass adds no constant, hence four rows for five passes and the index Pass - 1.
    if constexpr (Pass > 0) Sum += PassConstant[Pass - 1][I];
    X7 = Sum;
}

// The comma fold runs the steps strictly from left to right. That order matters, because each step
// reads registers that earlier ones have changed.
template <int Passes, size_t... J>
QUORVATH_INLINE void Steps(uint32_t* T, const uint32_t* W, std::index_sequence<J...>) {
    (Step<Passes, static_cast<int>(J)>(T, W), ...);
}

// Runs the steps on a copy of the chaining words and then adds the result to the old ones, modulo
// 2^32. The sequence holds 96, 128 or 160 steps for 3, 4 or 5 passes.
template <int Passes> void CompressBlock(uint32_t* State, const uint8_t* Block) {
    uint32_t W[32];
    bit_ops::LoadLittleWords(W, Block, 32);
    uint32_t T[8];
    std::memcpy(T, State, sizeof(T));
    Steps<Passes>(T, W, std::make_index_sequence<size_t{32} * Passes>());
    for (int I = 0; I < 8; ++I)
        State[I] += T[I];
}

// The factories give their class descriptors a way to make an object without naming its type; the
// caller owns the result.
std::unique_ptr<THash> CreateHaval256(TProtection* Protection) {
    return std::make_unique<THash_Haval256>(Protection);
}
std::unique_ptr<THash> CreateHaval224(TProtection* Protection) {
    return std::make_unique<THash_Haval224>(Protection);
}
std::unique_ptr<THash> CreateHaval192(TProtection* Protection) {
    return std::make_unique<THash_Haval192>(Protection);
}
std::unique_ptr<THash> CreateHaval160(TProtection* Protection) {
    return std::make_unique<THash_Haval160>(Protection);
}
std::unique_ptr<THash> CreateHaval128(TProtection* Protection) {
    return std::make_unique<THash_Haval128>(Protection);
}

} // namespace

// The descriptor is built on the first call and lives until the program ends, so the reference may
// be kept. The size is in bytes and must match the length of the known answer.
const THashClass& THash_Haval256::Class() {
    static const THashClass Descriptor{"THash_Haval256", 32, Haval256KnownAnswer, &CreateHaval256};
    return Descriptor;
}
// Hides the Class of the base. The size of 28 bytes is also what leads HashInit to 4 passes.
const THashClass& THash_Haval224::Class() {
    static const THashClass Descriptor{"THash_Haval224", 28, Haval224KnownAnswer, &CreateHaval224};
    return Descriptor;
}
const THashClass& THash_Haval192::Class() {
    static const THashClass Descriptor{"THash_Haval192", 24, Haval192KnownAnswer, &CreateHaval192};
    return Descriptor;
}
const THashClass& THash_Haval160::Class() {
    static const THashClass Descriptor{"THash_Haval160", 20, Haval160KnownAnswer, &CreateHaval160};
    return Descriptor;
}
const THashClass& THash_Haval128::Class() {
    static const THashClass Descriptor{"THash_Haval128", 16, Haval128KnownAnswer, &CreateHaval128};
    return Descriptor;
}

// Class() is static, so it can be called here before the base part of the object exists.
THash_Haval256::THash_Haval256(TProtection* Protection) : THash_Haval256(Class(), Protection) {}
THash_Haval256::THash_Haval256(const THashClass& Class, TProtection* Protection)
    : THash(Class, Protection) {}
// Inside this constructor Class() means THash_Haval224's own descriptor; the protected base
// constructor carries it on to THash. The three classes below work the same way.
THash_Haval224::THash_Haval224(TProtection* Protection) : THash_Haval256(Class(), Protection) {}
THash_Haval192::THash_Haval192(TProtection* Protection) : THash_Haval256(Class(), Protection) {}
THash_Haval160::THash_Haval160(TProtection* Protection) : THash_Haval256(Class(), Protection) {}
THash_Haval128::THash_Haval128(TProtection* Protection) : THash_Haval256(Class(), Protection) {}

// The shorter classes add no fields, so this destructor covers their data too.
THash_Haval256::~THash_Haval256() {
    WipeBytes(State, sizeof(State));
    WipeBytes(Buffer, sizeof(Buffer));
    WipeBytes(&Count, sizeof(Count));
}

void THash_Haval256::HashInit() {
    std::memset(Buffer, 0, sizeof(Buffer));
    // A count already between 3 and 5 is kept, so one set by an earlier HashInit survives a
    // restart of the same object.
    if (PassCount < 3 || PassCount > 5) {
        const int32_t Size = DigestSize();
        // Sizes 16 and 20 give 3 passes, 24 and 28 give 4, and 32 gives 5.
        PassCount = Size <= 20 ? 3 : Size <= 28 ? 4 : 5;
    }
    Compress = PassCount == 3   ? &CompressBlock<3>
               : PassCount == 4 ? &CompressBlock<4>
                                : &CompressBlock<5>;
    Count = 0;
    std::memcpy(State, HavalStart, sizeof(State));
    // Comes last because a chained TMAC XORs its key digest into State at this point; loading the
    // start words afterwards would erase the key.
    NotifyChain(true);
}

void THash_Haval256::HashUpdate(const void* Data, int64_t Size) {
    // Empty, negative or null input leaves the count and the buffer as they were.
    if (Size <= 0 || !Data) return;
    const uint8_t* Bytes = static_cast<const uint8_t*>(Data);
    uint64_t Left = static_cast<uint64_t>(Size);
    // Taken before Count grows: it is the number of bytes earlier calls left in Buffer.
    const size_t Filled = static_cast<size_t>(Count % BlockSize);
    Count += Left;
    if (Filled > 0) {
        const size_t Room = BlockSize - Filled;
        // With an exact fit the block is compressed at once, so Buffer never stays full between
        // calls and HashFinal has room for its pad byte.
        if (Left < Room) {
            std::memcpy(Buffer + Filled, Bytes, static_cast<size_t>(Left));
            return;
        }
        std::memcpy(Buffer + Filled, Bytes, Room);
        Compress(State, Buffer);
        Bytes += Room;
        Left -= Room;
    }
    // Whole blocks straight from the caller's memory.
    for (; Left >= BlockSize; Bytes += BlockSize, Left -= BlockSize)
        Compress(State, Bytes);
    // The tail goes to the start of Buffer. With 100 bytes waiting, an input of 50 fills the 28
    // free places and leaves 22 here; the next call finds 150 % 128 = 22.
    if (Left > 0) std::memcpy(Buffer, Bytes, static_cast<size_t>(Left));
}

void THash_Haval256::HashFinal() {
    size_t Pos = static_cast<size_t>(Count % BlockSize);
    Buffer[Pos++] = 0x01;
    // The last 10 bytes of the final block hold the parameters and the length. With 117 bytes
    // waiting, the pad byte ends at 118 and all fits; with 118 waiting, Pos is 119 and a further
    // block is needed.
    if (Pos > 118) {
        std::memset(Buffer + Pos, 0, BlockSize - Pos);
        Compress(State, Buffer);
        Pos = 0;
    }
    // Also clears message bytes that remain in Buffer from the block before.
    std::memset(Buffer + Pos, 0, 118 - Pos);
    // Version 1, the pass count, and the output length in bits / 4 (its two
    // low bits, kept in the top of byte 118, are 0 for every length here).
    Buffer[118] = static_cast<uint8_t>(1 + 8 * PassCount);
    // Bits / 4 equals bytes * 2: 64 for a 32-byte digest, 32 for a 16-byte one.
    Buffer[119] = static_cast<uint8_t>(DigestSize() * 2);
    const uint64_t Bits = Count << 3; // modulo 2^64, as the published length field
    for (int I = 0; I < 8; ++I)
        Buffer[120 + I] = static_cast<uint8_t>(Bits >> (8 * I));
    Compress(State, Buffer);
    WipeBytes(Buffer, sizeof(Buffer));
    // Must follow the last Compress and precede the notice, since a chained TMAC codes the
    // finished digest in place.
    Fold();
    NotifyChain(false);
}

// Spreads the words beyond the digest length over those that are kept, by addition modulo 2^32.
// The surplus words stay in State, past the end of the digest.
void THash_Haval256::Fold() {
    uint32_t* D = State;
    const uint32_t D4 = D[4], D5 = D[5], D6 = D[6], D7 = D[7];
    switch (DigestSize()) {
    case 28:
        // D7 is cut from the top into fields of 5, 5, 4, 5, 4, 5 and 4 bits, 32 in all, so each of
        // its bits is used once.
        D[0] += (D7 >> 27) & 0x1F;
        D[1] += (D7 >> 22) & 0x1F;
        D[2] += (D7 >> 18) & 0x0F;
        D[3] += (D7 >> 13) & 0x1F;
        D[4] += (D7 >> 9) & 0x0F;
        D[5] += (D7 >> 4) & 0x1F;
        D[6] += D7 & 0x0F;
        break;
    case 24:
        // Rotating right by 26 joins the two fields across the word's end: bits 26 to 31 of D6
        // land at 0 to 5, and bits 0 to 4 of D7 at 6 to 10.
        D[0] += RotateRight((D7 & 0x1F) | (D6 & 0xFC000000), 26);
        D[1] += (D7 & 0x3E0) | (D6 & 0x1F);
        D[2] += ((D7 & 0xFC00) | (D6 & 0x3E0)) >> 5;
        D[3] += ((D7 & 0x1F0000) | (D6 & 0xFC00)) >> 10;
        D[4] += ((D7 & 0x3E00000) | (D6 & 0x1F0000)) >> 16;
        D[5] += ((D7 & 0xFC000000) | (D6 & 0x3E00000)) >> 21;
        break;
    case 20:
        // After the rotation D5 supplies bits 0 to 5, D6 bits 6 to 12 and D7 bits 13 to 18.
        D[0] += RotateRight((D7 & 0x3F) | (D6 & 0xFE000000) | (D5 & 0x1F80000), 19);
        D[1] += RotateRight((D7 & 0xFC0) | (D6 & 0x3F) | (D5 & 0xFE000000), 25);
        D[2] += (D7 & 0x7F000) | (D6 & 0xFC0) | (D5 & 0x3F);
        D[3] += ((D7 & 0x1F80000) | (D6 & 0x7F000) | (D5 & 0xFC0)) >> 6;
        D[4] += ((D7 & 0xFE000000) | (D6 & 0x1F80000) | (D5 & 0x7F000)) >> 12;
        break;
    case 16:
        // Each kept word takes one byte from each of the four surplus words. The rotation puts
        // D4's byte lowest and D7's highest; D[3] needs none because its bytes already lie so.
        D[0] += RotateRight((D7 & 0xFF) | (D6 & 0xFF000000) | (D5 & 0xFF0000) | (D4 & 0xFF00), 8);
        D[1] += RotateRight((D7 & 0xFF00) | (D6 & 0xFF) | (D5 & 0xFF000000) | (D4 & 0xFF0000), 16);
        D[2] += RotateRight((D7 & 0xFF0000) | (D6 & 0xFF00) | (D5 & 0xFF) | (D4 & 0xFF000000), 24);
        D[3] += (D7 & 0xFF000000) | (D6 & 0xFF0000) | (D5 & 0xFF00) | (D4 & 0xFF);
        break;
    default: // 256 bits: nothing to fold
        break;
    }
}

// Gives the live chaining words, not a copy: writing through the pointer before HashFinal changes
// the running hash, which is how TMAC keys it.
uint8_t* THash_Haval256::DigestBytes() {
    return reinterpret_cast<uint8_t*>(State);
}

} // namespace quorvath
