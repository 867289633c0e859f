#include "crypto/hash/mac.h"

#include "crypto/protection/string_format.h"
#include "crypto/protection/utilities.h"

namespace quorvath {

namespace {

// Key material is overwritten three times before it is released.
void Shred(void* Bytes, size_t Size) {
    WipeBytes(Bytes, Size, 0xAA);
    WipeBytes(Bytes, Size, 0x55);
    WipeBytes(Bytes, Size, 0x00);
}

} // namespace

TMAC::TMAC(std::string_view Key, TProtection* Protection) : TProtection(Protection), KeyText(Key) {}

TMAC::~TMAC() {
    WipeKey();
}

void TMAC::WipeKey() {
    if (!KeyText.empty()) Shred(KeyText.data(), KeyText.size());
    KeyText.clear();
}

void TMAC::SetKey(std::string_view Key) {
    WipeKey();
    KeyText.assign(Key);
}

void TMAC::BeginDigest(THash& Hash) {
    // A hash without a digest of its own (the bare bases) has nothing to key.
    if (KeyText.empty() || Hash.DigestSize() <= 0) return;
    std::string KeyDigest = HashText(Hash.ClassType(), KeyText, Protection(), fmtCopy);
    XorBytes(Hash.DigestBytes(), KeyDigest.data(), static_cast<int64_t>(KeyDigest.size()),
             Hash.DigestBytes());
    Shred(KeyDigest.data(), KeyDigest.size());
}

void TMAC::EndDigest(THash& Hash) {
    if (TProtection* Chained = Protection())
        Chained->ProcessBuffer(Hash.DigestBytes(), Hash.DigestSize(), actOneWay);
}

} // namespace quorvath
