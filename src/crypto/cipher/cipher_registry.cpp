// The cipher registry and the rows the library registers at start-up, in
// their fixed order.
#include "crypto/cipher/blowfish.h"
#include "crypto/cipher/cipher.h"
#include "crypto/cipher/gost.h"
#include "crypto/cipher/idea.h"
#include "crypto/cipher/q128.h"
#include "crypto/cipher/safer.h"
#include "crypto/cipher/scop.h"
#include "crypto/cipher/shark.h"
#include "crypto/cipher/square.h"
#include "crypto/cipher/tea.h"
#include "crypto/cipher/threeway.h"
#include "crypto/cipher/twofish.h"

namespace quorvath {

namespace {

// Builds one program-wide table of cipher classes on first use and passes additions and queries to
// it. MakeCipherRegistry adds the start-up rows in array order, and CipherRegistry keeps the
// result that the functions below share.
struct StartupRow {
    // A reference, so that &Row.Class gives the address of the class's own descriptor. With a copy
    // here, that address would die with the local array.
    const TCipherClass& Class;
    const char* Name; // empty: derived from the class name
    const char* Description;
};

TClassRegistry<TCipherClass> MakeCipherRegistry() {
    const StartupRow Rows[] = {
        {TCipher_3Way::Class(), "", ""},
        {TCipher_Blowfish::Class(), "", ""},
        {TCipher_Gost::Class(), "", ""},
        {TCipher_IDEA::Class(), "", "free for non-commercial"},
        {TCipher_Q128::Class(), "", ""},
        {TCipher_SAFER_K40::Class(), "SAFER-K40", ""},
        {TCipher_SAFER_SK40::Class(), "SAFER-SK40", "Keyscheduling"},
        {TCipher_SAFER_K64::Class(), "SAFER-K64", ""},
        {TCipher_SAFER_SK64::Class(), "SAFER-SK64", "Keyscheduling"},
        {TCipher_SAFER_K128::Class(), "SAFER-K128", ""},
        {TCipher_SAFER_SK128::Class(), "SAFER-SK128", "Keyscheduling"},
        {TCipher_SCOP::Class(), "", ""},
        {TCipher_Shark::Class(), "", ""},
        {TCipher_Square::Class(), "", ""},
        {TCipher_TEA::Class(), "TEA", ""},
        {TCipher_TEAN::Class(), "TEA extended", ""},
        {TCipher_Twofish::Class(), "", ""},
    };
    TClassRegistry<TCipherClass> Registry;
    for (const StartupRow& Row : Rows)
        Registry.AddClass(&Row.Class, Row.Name, Row.Description);
    return Registry;
}

} // namespace

TClassRegistry<TCipherClass>& CipherRegistry() {
    // Built once, on the first call, even when threads race to it. A call from another file's
    // static initialiser therefore finds the start-up rows in place.
    static TClassRegistry<TCipherClass> Registry = MakeCipherRegistry();
    return Registry;
}

// Bypasses the registry, so the answer does not depend on what has been registered.
const TCipherClass& FallbackCipherClass() {
    return TCipher_Blowfish::Class();
}

// The start-up rows go in before Class, even when this is the first use of the registry.
bool AddCipherClass(const TCipherClass* Class, std::string_view Name,
                    std::string_view Description) {
    return CipherRegistry().AddClass(Class, Name, Description);
}

const TCipherClass* FindCipherClass(std::string_view Name) {
    return CipherRegistry().FindClass(Name);
}

std::string RegisteredCipherName(const TCipherClass* Class) {
    return CipherRegistry().RegisteredName(Class);
}

} // namespace quorvath
