// THash: the base of every digest class (hashes and checksums). A hash
// digests bytes fed in any number of pieces (HashInit, HashUpdate,
// HashFinal) and, being a TProtection, takes part in coding runs: it
// digests with actCalculate, overwrites with actOneWay/actShred and masks
// with actEncode/actDecode.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "crypto/protection/class_registry.h"
#include "crypto/protection/protection.h"

namespace quorvath {

class THash;

// A protection object that a hash tells when a digest begins and ends,
// instead of handing it the finished digest (the MAC).
class TDigestListener {
  public:
    virtual ~TDigestListener() = default;
    virtual void BeginDigest(THash& Hash) = 0;
    virtual void EndDigest(THash& Hash) = 0;
};

// What a hash class tells without an instance.
struct THashClass {
    const char* ClassName;
    int32_t DigestSize;
    const uint8_t* KnownAnswer; // DigestSize bytes: the digest of SelfTestInput
    // Makes an instance; null for classes that have none of their own.
    std::unique_ptr<THash> (*Create)(TProtection* Protection);
};

class THash : public TProtection {
  public:
    explicit THash(const THashClass& Class, TProtection* Protection = nullptr);
    // Every class zeroes its digest and buffered input in its own destructor:
    // the base cannot reach them once the class's part is gone.
    ~THash() override = default;

    static const THashClass& Class(); // the abstract base: digest size 0
    const THashClass& ClassType() const { return *ItsClass; }
    int32_t DigestSize() const { return ItsClass->DigestSize; }

    void BeginCoding(TAction Action) override;
    void EndCoding(TAction Action) override;
    void CodeChunk(uint8_t* Buffer, int64_t Size, TAction Action) override;

    // Every HashInit ends with NotifyChain(true), every HashFinal with
    // NotifyChain(false). HashFinal does not restart the digest: more
    // HashUpdate calls go on from the finished state.
    virtual void HashInit();
    virtual void HashUpdate(const void* Data, int64_t Size);
    virtual void HashFinal();
    // DigestSize bytes inside the object, valid from HashFinal until the next
    // HashInit or HashUpdate.
    virtual uint8_t* DigestBytes();

  protected:
    // Start: a chained MAC is told that a digest begins. End: a chained MAC
    // is told it ended; any other chained object codes the digest in place
    // with actOneWay.
    void NotifyChain(bool Start);

  private:
    const THashClass* ItsClass;
};

// Digests Text with a new instance of Class and gives the digest as text in
// the string format Format (-1: MIME Base 64, 1: raw bytes).
std::string HashText(const THashClass& Class, std::string_view Text, TProtection* Protection,
                     int32_t Format);

const THashClass& FallbackHashClass(); // THash_RipeMD256

// The registry of hash classes, filled with the library's rows on first use.
TClassRegistry<THashClass>& HashRegistry();
bool AddHashClass(const THashClass* Class, std::string_view Name, std::string_view Description);
const THashClass* FindHashClass(std::string_view Name);
std::string RegisteredHashName(const THashClass* Class);

} // namespace quorvath
