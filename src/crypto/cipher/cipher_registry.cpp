// The cipher registry and the rows the library registers at start-up, in
// their fixed order.
#include "crypto/cipher/blowfish.h"
#include "crypto/cipher/cipher.h"

namespace quorvath {

namespace {

struct StartupRow {
    const TCipherClass& Class;
    const char* Name; // empty: derived from the class name
    const char* Description;
};

TClassRegistry<TCipherClass> MakeCipherRegistry() {
    const StartupRow Rows[] = {
        {TCipher_Blowfish::Class(), "", ""},
    };
    TClassRegistry<TCipherClass> Registry;
    for (const StartupRow& Row : Rows) Registry.AddClass(&Row.Class, Row.Name, Row.Description);
    return Registry;
}

} // namespace

TClassRegistry<TCipherClass>& CipherRegistry() {
    static TClassRegistry<TCipherClass> Registry = MakeCipherRegistry();
    return Registry;
}

const TCipherClass& FallbackCipherClass() { return TCipher_Blowfish::Class(); }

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
