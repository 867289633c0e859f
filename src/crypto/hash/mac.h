// TMAC: turns any hash chained to it into a keyed one. When the hash
// starts a digest, the digest of the key (made by the same hash class,
// coded by this MAC's own chained object) is XORed into the hash's digest
// bytes, which for the block hashes are its starting chaining words; when
// the hash finishes, this MAC's chained object codes the digest in place
// (a keyed cipher enciphers it).
#pragma once

#include <string>
#include <string_view>

#include "crypto/hash/hash.h"
#include "crypto/protection/protection.h"

namespace quorvath {

class TMAC : public TProtection, public TDigestListener {
  public:
    // Protection, when given, is owned by the chain (as for every
    // TProtection).
    explicit TMAC(std::string_view Key = {}, TProtection* Protection = nullptr);
    // Overwrites the key before releasing it.
    ~TMAC() override;

    const std::string& Key() const { return KeyText; }
    // Overwrites the old key before taking the new one.
    void SetKey(std::string_view Key);

    void BeginDigest(THash& Hash) override;
    void EndDigest(THash& Hash) override;

  private:
    void WipeKey();

    std::string KeyText;
};

} // namespace quorvath
