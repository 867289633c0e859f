// The hash registry and the rows the library registers at start-up, in
// their fixed order.
#include "crypto/hash/checksum.h"
#include "crypto/hash/hash.h"
#include "crypto/hash/haval.h"
#include "crypto/hash/md4.h"
#include "crypto/hash/md5.h"
#include "crypto/hash/ripemd.h"
#include "crypto/hash/ripemd256.h"
#include "crypto/hash/sapphire.h"
#include "crypto/hash/sha.h"
#include "crypto/hash/snefru.h"
#include "crypto/hash/square_hash.h"
#include "crypto/hash/tiger.h"

namespace quorvath {

namespace {

// Holds the descriptor by reference, so taking the address of Class gives the descriptor itself
// and not a part of the temporary row.
struct StartupRow {
    const THashClass& Class;
    const char* Name;
    const char* Description;
};

TClassRegistry<THashClass> MakeHashRegistry() {
    // The abstract bases THash and TChecksum have no row, as their descriptors have no Create
    // function. The last column separates the checksums from the hashes.
    const StartupRow Rows[] = {
        {THash_MD4::Class(), "Message Digest 4", "Hash"},
        {THash_MD5::Class(), "Message Digest 5", "Hash"},
        {THash_SHA::Class(), "Secure Hash Algorithm", "Hash"},
        {THash_SHA1::Class(), "Secure Hash Algorithm 1", "Hash"},
        {THash_RipeMD128::Class(), "Ripe Message Digest 128", "Hash"},
        {THash_RipeMD160::Class(), "Ripe Message Digest 160", "Hash"},
        {THash_RipeMD256::Class(), "Ripe Message Digest 256", "Hash"},
        {THash_RipeMD320::Class(), "Ripe Message Digest 320", "Hash"},
        {THash_Haval128::Class(), "Haval-128", "Hash"},
        {THash_Haval160::Class(), "Haval-160", "Hash"},
        {THash_Haval192::Class(), "Haval-192", "Hash"},
        {THash_Haval224::Class(), "Haval-224", "Hash"},
        {THash_Haval256::Class(), "Haval-256", "Hash"},
        {THash_Sapphire128::Class(), "Sapphire II-128", "Hash"},
        {THash_Sapphire160::Class(), "Sapphire II-160", "Hash"},
        {THash_Sapphire192::Class(), "Sapphire II-192", "Hash"},
        {THash_Sapphire224::Class(), "Sapphire II-224", "Hash"},
        {THash_Sapphire256::Class(), "Sapphire II-256", "Hash"},
        {THash_Sapphire288::Class(), "Sapphire II-288", "Hash"},
        {THash_Sapphire320::Class(), "Sapphire II-320", "Hash"},
        {THash_Snefru::Class(), "Snefru-256", "Hash"},
        {THash_Square::Class(), "Square", "Hash"},
        {THash_Tiger::Class(), "Tiger", "Hash"},
        {THash_XOR16::Class(), "XOR-16", "Checksum"},
        {THash_XOR32::Class(), "XOR-32", "Checksum"},
        {THash_CRC16_CCITT::Class(), "CRC-16 CCITT", "Checksum"},
        {Thash_CRC16_Standard::Class(), "CRC-16 Standard", "Checksum"},
        {THash_CRC32::Class(), "CRC-32", "Checksum"},
    };
    TClassRegistry<THashClass> Registry;
    // Rows are added in the order of the array, so moving a row changes the order of registration.
    // Rows itself ends with this function, but &Row.Class points to the object that Class()
    // returned and not into the array.
    for (const StartupRow& Row : Rows)
        Registry.AddClass(&Row.Class, Row.Name, Row.Description);
    return Registry;
}

} // namespace

TClassRegistry<THashClass>& HashRegistry() {
    // Built on the first call, exactly once even if several threads arrive together, and
    // independent of the order in which other files' globals are initialized. Later calls return
    // the same object, which callers can change; the language guards only its construction, not
    // later use.
    static TClassRegistry<THashClass> Registry = MakeHashRegistry();
    return Registry;
}

const THashClass& FallbackHashClass() {
    // Names the class directly instead of looking it up, so the fallback does not depend on what
    // the registry holds.
    return THash_RipeMD256::Class();
}

bool AddHashClass(const THashClass* Class, std::string_view Name, std::string_view Description) {
    // Going through HashRegistry() means that the library's own rows are already in place, even
    // when this is the first use of the registry. A class added here therefore comes after them.
    return HashRegistry().AddClass(Class, Name, Description);
}

const THashClass* FindHashClass(std::string_view Name) {
    return HashRegistry().FindClass(Name);
}

std::string RegisteredHashName(const THashClass* Class) {
    return HashRegistry().RegisteredName(Class);
}

} // namespace quorvath
