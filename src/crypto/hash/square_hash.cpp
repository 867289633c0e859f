/*
 * Feeds a message to the Square cipher in 16-byte blocks and keeps the result as a running
 * chaining value. HashInit must come first, since it sets the start words; HashUpdate may then be
 * called repeatedly with pieces of any size, and HashFinal pads and closes the message. Buffer
 * carries a partial block between calls, and Count gives both its fill level and the final length.
 */
#include "crypto/hash/square_hash.h"

#include <cstring>

#include "crypto/cipher/square.h"
#include "crypto/protection/utilities.h"

namespace quorvath {

namespace {

// The Square hash of SelfTestInput.
constexpr uint8_t SquareHashKnownAnswer[16] = {
    0xDF, 0xC4, 0xAC, 0x23, 0x09, 0xC5, 0xA4, 0x77, 0x72, 0x42, 0x8E, 0xA0, 0x9E, 0xEC, 0xE3, 0x57,
};

constexpr uint32_t Start[4] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};

std::unique_ptr<THash> CreateSquareHash(TProtection* Protection) {
    return std::make_unique<THash_Square>(Protection);
}

} // namespace

const THashClass& THash_Square::Class() {
    static const THashClass Descriptor{"THash_Square", 16, SquareHashKnownAnswer,
                                       &CreateSquareHash};
    return Descriptor;
}

THash_Square::THash_Square(TProtection* Protection) : THash(Class(), Protection) {}

THash_Square::~THash_Square() {
    WipeBytes(State, sizeof State);
    WipeBytes(Buffer, sizeof Buffer);
    WipeBytes(&Count, sizeof Count);
}

void THash_Square::HashInit() {
    std::memset(Buffer, 0, sizeof Buffer);
    std::memcpy(State, Start, sizeof State);
    Count = 0;
    NotifyChain(true);
}

// The chaining value, in memory order, keys Square; the block is enciphered
// under it. Only the low byte of each new chaining word takes a message byte
// (bytes 0..3 of the block).
void THash_Square::Compress(const uint8_t* Block) {
    TCipher_Square::RoundKeys Keys;
    TCipher_Square::EncryptionKeys(reinterpret_cast<const uint8_t*>(State), Keys);
    uint8_t Coded[BlockSize];
    // Encipher works in place, so the block is copied to leave the caller's data unchanged.
    std::memcpy(Coded, Block, BlockSize);
    TCipher_Square::Encipher(Keys, Coded);
    std::memcpy(State, Coded, BlockSize);
    for (int J = 0; J < 4; ++J)
        State[J] ^= Block[J];
    WipeBytes(Keys, sizeof Keys);
    WipeBytes(Coded, sizeof Coded);
}

void THash_Square::HashUpdate(const void* Data, int64_t Size) {
    if (Size <= 0 || !Data) return;
    const uint8_t* Bytes = static_cast<const uint8_t*>(Data);
    uint64_t Left = static_cast<uint64_t>(Size);
    // Read before Count moves on. The wrap of Count does no harm here, as 16 divides 2^32.
    const size_t Filled = Count % BlockSize;
    Count += static_cast<uint32_t>(Left);
    if (Filled > 0) {
        const size_t Room = BlockSize - Filled;
        // A block that is exactly filled is compressed at once, so Buffer holds at most 15 bytes
        // between calls.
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

void THash_Square::HashFinal() {
    size_t Pos = Count % BlockSize;
    Buffer[Pos] = 0x80;
    std::memset(Buffer + Pos + 1, 0, BlockSize - Pos - 1);
    // The marker or data already reaches the length field in bytes 8 to 15, so the length needs a
    // block of its own. With Pos 5 one block is enough: marker at byte 5, then 40 bits stored as
    // 0x28 in byte 8.
    if (Pos >= 8) {
        Compress(Buffer);
        std::memset(Buffer, 0, BlockSize);
    }
    // Widened before multiplying, so the product cannot overflow 32 bits.
    const uint64_t Bits = static_cast<uint64_t>(Count) * 8;
    for (int I = 0; I < 8; ++I)
        Buffer[8 + I] = static_cast<uint8_t>(Bits >> (8 * I));
    Compress(Buffer);
    WipeBytes(Buffer, sizeof Buffer);
    NotifyChain(false);
}

// Points into the object: it is the digest only after HashFinal, and the next HashInit or the
// destructor overwrites it.
uint8_t* THash_Square::DigestBytes() {
    return reinterpret_cast<uint8_t*>(State);
}

} // namespace quorvath
