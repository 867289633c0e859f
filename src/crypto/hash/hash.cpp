/*
 * Gives digests their part in coding runs and their link to a chained protection object.
 * BeginCoding starts the digest, CodeChunk feeds, overwrites or masks the buffer depending on the
 * action, and EndCoding finishes or restarts the digest. NotifyChain reports the start and end to
 * a listener, or passes the finished digest through any other chained object. Derived classes
 * bring the arithmetic and the digest bytes.
 */
#include "crypto/hash/hash.h"

#include <algorithm>

#include "crypto/protection/string_format.h"
#include "crypto/protection/utilities.h"

namespace quorvath {

namespace {
const THashClass kHashClass{"THash", 0, SelfTestInput, nullptr};
} // namespace

const THashClass& THash::Class() {
    return kHashClass;
}

THash::THash(const THashClass& Class, TProtection* Protection)
    : TProtection(Protection), ItsClass(&Class) {}

void THash::HashInit() {
    NotifyChain(true);
}

void THash::HashUpdate(const void*, int64_t) {}

void THash::HashFinal() {
    NotifyChain(false);
}

uint8_t* THash::DigestBytes() {
    return nullptr;
}

void THash::NotifyChain(bool Start) {
    TProtection* Chained = Protection();
    if (!Chained) return;
    if (auto* Listener = dynamic_cast<TDigestListener*>(Chained)) {
        if (Start)
            Listener->BeginDigest(*this);
        else
            Listener->EndDigest(*this);
    } else if (!Start) {
        Chained->ProcessBuffer(DigestBytes(), DigestSize(), actOneWay);
    }
}

void THash::BeginCoding(TAction Action) {
    HashInit();
    // Must follow HashInit, which would otherwise set the random state back to the fixed start.
    if (Action == actShred) RandomFill(TimeSeed(), DigestBytes(), DigestSize());
    TProtection::BeginCoding(Action);
}

void THash::EndCoding(TAction Action) {
    TProtection::EndCoding(Action);
    // Only a calculation leaves a finished digest to be read; after other actions the state is
    // restarted.
    if (Action == actCalculate)
        HashFinal();
    else
        HashInit();
}

void THash::CodeChunk(uint8_t* Buffer, int64_t Size, TAction Action) {
    // The chained coding runs before this hash's own step, but after it in a decoding, so that
    // decoding undoes the two layers in reverse order.
    if (Action != actDecode) TProtection::CodeChunk(Buffer, Size, Action);
    if (HasAction(Action) && Buffer) {
        const int64_t Digest = DigestSize();
        if (Action == actCalculate) {
            HashUpdate(Buffer, Size);
        } else if (Digest > 0) {
            const bool Replace = Action == actOneWay || Action == actShred;
            // With a digest of 4 bytes, a chunk of 10 is handled as 4, 4 and 2. A new chunk starts
            // with a new digest, so decoding must use the same chunk sizes as encoding.
            for (int64_t At = 0; At < Size; At += Digest) {
                const int64_t N = std::min(Digest, Size - At);
                if (Replace) {
                    // Each piece becomes the digest of everything fed so far.
                    HashUpdate(Buffer + At, N);
                    HashFinal();
                    std::copy_n(DigestBytes(), N, Buffer + At);
                } else {
                    // A mask that does not depend on the data: its own inverse.
                    HashUpdate(DigestBytes(), Digest);
                    HashFinal();
                    XorBytes(Buffer + At, DigestBytes(), N, Buffer + At);
                }
            }
        }
    }
    if (Action == actDecode) TProtection::CodeChunk(Buffer, Size, Action);
}

std::string HashText(const THashClass& Class, std::string_view Text, TProtection* Protection,
                     int32_t Format) {
    // Class must have a Create function, so the descriptors of abstract bases cannot be used here.
    const std::unique_ptr<THash> Hash = Class.Create(Protection);
    Hash->HashInit();
    Hash->HashUpdate(Text.data(), static_cast<int64_t>(Text.size()));
    Hash->HashFinal();
    return BytesToText(Hash->DigestBytes(), Hash->DigestSize(), Format);
}

} // namespace quorvath
