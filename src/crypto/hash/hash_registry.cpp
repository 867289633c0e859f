// The hash registry and the rows the library registers at start-up, in
// their fixed order.
#include "crypto/hash/hash.h"
#include "crypto/hash/ripemd256.h"

namespace quorvath {

namespace {

struct StartupRow {
    const THashClass& Class;
    const char* Name;
    const char* Description;
};

TClassRegistry<THashClass> MakeHashRegistry() {
    const StartupRow Rows[] = {
        {THash_RipeMD256::Class(), "Ripe Message Digest 256", "Hash"},
    };
    TClassRegistry<THashClass> Registry;
    for (const StartupRow& Row : Rows) Registry.AddClass(&Row.Class, Row.Name, Row.Description);
    return Registry;
}

} // namespace

TClassRegistry<THashClass>& HashRegistry() {
    static TClassRegistry<THashClass> Registry = MakeHashRegistry();
    return Registry;
}

const THashClass& FallbackHashClass() { return THash_RipeMD256::Class(); }

bool AddHashClass(const THashClass* Class, std::string_view Name, std::string_view Description) {
    return HashRegistry().AddClass(Class, Name, Description);
}

const THashClass* FindHashClass(std::string_view Name) { return HashRegistry().FindClass(Name); }

std::string RegisteredHashName(const THashClass* Class) {
    return HashRegistry().RegisteredName(Class);
}

} // namespace quorvath
