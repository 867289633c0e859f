#include "crypto/managers/key_check.h"

#include <cstring>

#include "crypto/hash/ripemd256.h"
#include "crypto/protection/utilities.h"

namespace quorvath {

namespace {
constexpr int Rounds = 1 << 16;
}

TKeyCheck SlowKeyCheck(const char* ClassName, std::string_view Vector, const TKeySalt& Salt) {
    THash_RipeMD256 Hash;
    Hash.HashInit();
    Hash.HashUpdate(Salt.data(), static_cast<int64_t>(Salt.size()));
    Hash.HashUpdate(ClassName, static_cast<int64_t>(std::strlen(ClassName)));
    Hash.HashUpdate(Vector.data(), static_cast<int64_t>(Vector.size()));
    Hash.HashFinal();
    TKeyCheck Check;
    std::memcpy(Check.data(), Hash.DigestBytes(), Check.size());
    // Every later round hashes the check before it and the salt: one block,
    // padded once here, so that a round is one compression.
    constexpr size_t Fed = sizeof Check + sizeof Salt;
    static_assert(Fed + 1 + sizeof(uint64_t) <= THash_RipeMD256::BlockSize);
    alignas(8) uint8_t Block[THash_RipeMD256::BlockSize] = {};
    std::memcpy(Block + sizeof Check, Salt.data(), Salt.size());
    Block[Fed] = 0x80;
    const uint64_t Bits = uint64_t{Fed} * 8; // little-endian, as the frame appends it
    std::memcpy(Block + sizeof Block - sizeof Bits, &Bits, sizeof Bits);
    for (int Round = 1; Round < Rounds; ++Round) {
        std::memcpy(Block, Check.data(), Check.size());
        Hash.HashInit();
        Hash.CompressBlock(Block);
        std::memcpy(Check.data(), Hash.DigestBytes(), Check.size());
    }
    WipeBytes(Block, sizeof Block);
    return Check;
}

} // namespace quorvath
