/*
 * One hash over the salt, class name and vector starts a chain in which each round hashes the
 * result of the round before, so the rounds cannot be run in parallel.
 */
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
    // Counts from 1 because the hash above was the first round: 65535 more make 65536.
    for (int Round = 1; Round < Rounds; ++Round) {
        Hash.HashInit();
        Hash.HashUpdate(Check.data(), static_cast<int64_t>(Check.size()));
        Hash.HashUpdate(Salt.data(), static_cast<int64_t>(Salt.size()));
        Hash.HashFinal();
        std::memcpy(Check.data(), Hash.DigestBytes(), Check.size());
    }
    return Check;
}

} // namespace quorvath
