/*
 * Each registered class is run over one shared input and its output compared with the answer kept
 * in the class record itself, so a newly registered class is tested without a change here. A
 * mismatch is only recorded and the run goes on, but an exception from a class ends it.
 */
#include "crypto/managers/self_test.h"

#include <cstring>

#include "crypto/cipher/cipher.h"
#include "crypto/hash/hash.h"
#include "crypto/protection/utilities.h"

namespace quorvath {

namespace {

bool CipherPasses(const TCipherClass& Class) {
    const std::unique_ptr<TCipher> Cipher = Class.Create();
    // Set before coding because the known answer holds for this mode only.
    Cipher->Mode = cmCTS;
    Cipher->Init(Class.ClassName, static_cast<int64_t>(std::strlen(Class.ClassName)), nullptr);
    uint8_t Coded[SelfTestInputSize];
    Cipher->EncipherBytes(SelfTestInput, Coded, SelfTestInputSize);
    return CompareBytes(Coded, Class.KnownAnswer, SelfTestInputSize) == 0;
}

bool HashPasses(const THashClass& Class) {
    const std::unique_ptr<THash> Hash = Class.Create(nullptr);
    Hash->HashInit();
    Hash->HashUpdate(SelfTestInput, SelfTestInputSize);
    Hash->HashFinal();
    // The length compared is the class's own, as digests differ in size.
    return CompareBytes(Hash->DigestBytes(), Class.KnownAnswer, Class.DigestSize) == 0;
}

} // namespace

std::vector<TSelfTestResult> RunSelfTest() {
    std::vector<TSelfTestResult> Results;
    for (int I = 0; I < CipherRegistry().Count(); ++I) {
        const TCipherClass& Class = *CipherRegistry().ClassAt(I);
        Results.push_back({"cipher", Class.ClassName, CipherPasses(Class)});
    }
    for (int I = 0; I < HashRegistry().Count(); ++I) {
        const THashClass& Class = *HashRegistry().ClassAt(I);
        Results.push_back({"hash", Class.ClassName, HashPasses(Class)});
    }
    return Results;
}

} // namespace quorvath
