#include "crypto/hash/snefru.h"

#include <cstring>
#include <utility>

#include "crypto/protection/bit_ops.h"
#include "crypto/protection/utilities.h"

namespace quorvath {

namespace {

// The digest of SelfTestInput.
constexpr uint8_t SnefruKnownAnswer[32] = {
    0xD6, 0x90, 0xEE, 0x67, 0x28, 0xD9, 0xBA, 0x02, 0xA3, 0xC7, 0x90, 0xEE, 0x50, 0x73, 0x19, 0x74,
    0x1F, 0xBF, 0x6B, 0x83, 0xEB, 0x9A, 0x6B, 0xDF, 0xF5, 0x7A, 0xD8, 0xC3, 0x07, 0x8D, 0xA4, 0x34};

// Step I of a round: the low byte of word I picks an entry of the pass's
// first S-box (steps 0, 1, 4, 5, ...) or second (2, 3, 6, 7, ...), which is
// mixed into both neighbours of word I.
template <int I>
QUORVATH_INLINE void Step(uint32_t* B, const uint32_t* Box0, const uint32_t* Box1) {
    const uint32_t* Box = (I / 2) % 2 == 0 ? Box0 : Box1;
    const uint32_t X = Box[B[I] & 0xFF];
    B[(I + 1) % 16] ^= X;
    B[(I + 15) % 16] ^= X;
}

// Sixteen steps, then every word rotated right by the round's rotation.
template <int Rotation, size_t... I>
QUORVATH_INLINE void Round(uint32_t* B, const uint32_t* Box0, const uint32_t* Box1,
                           std::index_sequence<I...>) {
    (Step<static_cast<int>(I)>(B, Box0, Box1), ...);
    ((B[I] = bit_ops::Rotr(B[I], Rotation)), ...);
}

std::unique_ptr<THash> CreateSnefru(TProtection* Protection) {
    return std::make_unique<THash_Snefru>(Protection);
}

} // namespace

const THashClass& THash_Snefru::Class() {
    static const THashClass Descriptor{"THash_Snefru", 32, SnefruKnownAnswer, &CreateSnefru};
    return Descriptor;
}

THash_Snefru::THash_Snefru(TProtection* Protection) : THash(Class(), Protection) {}

THash_Snefru::~THash_Snefru() {
    WipeBytes(Block, sizeof(Block));
    WipeBytes(Buffer, sizeof(Buffer));
    WipeBytes(&Count, sizeof(Count));
}

void THash_Snefru::HashInit() {
    std::memset(Block, 0, sizeof(Block));
    std::memset(Buffer, 0, sizeof(Buffer));
    Passes = 8;
    Count = 0;
    NotifyChain(true);
}

void THash_Snefru::Compress(const uint8_t* Message) {
    uint32_t B[16];
    std::memcpy(B, Block, 32);
    bit_ops::LoadLittleWords(B + 8, Message, 8);
    constexpr auto Steps = std::make_index_sequence<16>();
    for (size_t K = 0; K < static_cast<size_t>(Passes); ++K) {
        const uint32_t* Box0 = SnefruSBoxes[2 * K];
        const uint32_t* Box1 = SnefruSBoxes[2 * K + 1];
        Round<16>(B, Box0, Box1, Steps);
        Round<8>(B, Box0, Box1, Steps);
        Round<16>(B, Box0, Box1, Steps);
        Round<24>(B, Box0, Box1, Steps);
    }
    // The new chaining value; the words that entered as the old one are not
    // mixed in again.
    for (int I = 0; I < 8; ++I)
        B[I] ^= B[15 - I];
    std::memcpy(Block, B, sizeof(Block));
}

void THash_Snefru::HashUpdate(const void* Data, int64_t Size) {
    if (Size <= 0 || !Data) return;
    const uint8_t* Bytes = static_cast<const uint8_t*>(Data);
    uint64_t Left = static_cast<uint64_t>(Size);
    const size_t Filled = Count % BlockSize;
    Count += static_cast<uint32_t>(Left); // modulo 2^32
    if (Filled > 0) {
        const size_t Room = BlockSize - Filled;
        if (Left < Room) {
            std::memcpy(Buffer + Filled, Bytes, static_cast<size_t>(Left));
            return;
        }
        std::memcpy(Buffer + Filled, Bytes, Room);
        Compress(Buffer);
        Bytes += Room;
        Left -= Room;
    }
    // Whole blocks straight from the caller's memory.
    for (; Left >= BlockSize; Bytes += BlockSize, Left -= BlockSize)
        Compress(Bytes);
    if (Left > 0) std::memcpy(Buffer, Bytes, static_cast<size_t>(Left));
}

void THash_Snefru::HashFinal() {
    // No padding marker: the data is followed by zeros, and the bit count
    // takes the last eight bytes of the last block.
    const size_t Pos = Count % BlockSize;
    std::memset(Buffer + Pos, 0, BlockSize - Pos);
    if (Pos >= BlockSize - 8) {
        Compress(Buffer);
        std::memset(Buffer, 0, sizeof(Buffer));
    }
    const uint64_t Bits = uint64_t{Count} * 8;
    for (int I = 0; I < 8; ++I)
        Buffer[24 + I] = static_cast<uint8_t>(Bits >> (8 * I));
    Compress(Buffer);
    WipeBytes(Buffer, sizeof(Buffer));
    NotifyChain(false);
}

uint8_t* THash_Snefru::DigestBytes() {
    return reinterpret_cast<uint8_t*>(Block);
}

} // namespace quorvath
