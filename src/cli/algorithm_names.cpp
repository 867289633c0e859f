/*
 * Translates between the words typed on the command line and the library's cipher classes, hash
 * classes, modes and format numbers. Classes are found by the registries' lookup, while modes and
 * formats are matched against two constant tables that serve both directions. A word that resolves
 * to nothing ends in a UsageError carrying the option's name, so a caller that gets a result need
 * not test it.
 */
#include "cli/algorithm_names.h"

#include <charconv>

#include "cli/failure.h"
#include "crypto/protection/string_format.h"
#include "crypto/protection/utilities.h"

namespace quorvath::cli {

namespace {

template <class ClassT>
std::string KnownNames(const TClassRegistry<ClassT>& Registry,
                       std::string (*NameOf)(const ClassT*)) {
    std::string Names;
    for (int I = 0; I < Registry.Count(); ++I) {
        if (!Names.empty()) Names += ", ";
        // NameOf returns a std::string, so the leading quote is joined as text; added to a const
        // char* it would be pointer arithmetic.
        Names += '"' + NameOf(Registry.ClassAt(I)) + '"';
    }
    return Names;
}

struct ModeName {
    const char* Name;
    TCipherMode Mode;
};
constexpr ModeName kModes[] = {
    {"cts", cmCTS}, {"cbc", cmCBC}, {"cfb", cmCFB}, {"ofb", cmOFB}, {"ecb", cmECB},
};

struct FormatName {
    const char* Name;
    int32_t Number;
};
// Copy is left out: raw digest bytes would break the one-line output.
constexpr FormatName kDigestFormats[] = {
    {"hex", fmtHEX}, {"hexl", fmtHEXL}, {"base64", fmtMIME64}, {"uu", fmtUU}, {"xx", fmtXX},
};

} // namespace

const TCipherClass& CipherByName(std::string_view Name, const std::string& Subject) {
    const TCipherClass* Class = FindCipherClass(Name);
    // A class registered without a Create function is refused like an unknown name, so callers can
    // create an object from the result unchecked.
    if (!Class || !Class->Create)
        throw UsageError(Subject, "unknown cipher \"" + std::string(Name) + "\"; known: " +
                                      KnownNames(CipherRegistry(), &RegisteredCipherName));
    return *Class;
}

const THashClass& HashByName(std::string_view Name, const std::string& Subject) {
    const THashClass* Class = FindHashClass(Name);
    if (!Class || !Class->Create)
        throw UsageError(Subject, "unknown hash \"" + std::string(Name) + "\"; known: " +
                                      KnownNames(HashRegistry(), &RegisteredHashName));
    return *Class;
}

TCipherMode ModeByName(std::string_view Name) {
    for (const ModeName& Mode : kModes)
        if (SameTextIgnoringCase(Name, Mode.Name)) return Mode.Mode;
    // This list is written by hand and must follow kModes.
    throw UsageError("--mode",
                     "unknown mode \"" + std::string(Name) + "\"; known: cts, cbc, cfb, ofb, ecb");
}

std::string ModeShortName(TCipherMode Mode) {
    for (const ModeName& Entry : kModes)
        if (Entry.Mode == Mode) return Entry.Name;
    return CipherModeName(Mode);
}

int32_t DigestFormatByName(std::string_view NameOrNumber) {
    for (const FormatName& Format : kDigestFormats)
        if (SameTextIgnoringCase(NameOrNumber, Format.Name)) return Format.Number;
    int32_t Number = 0;
    const char* End = NameOrNumber.data() + NameOrNumber.size();
    const auto [Stop, Error] = std::from_chars(NameOrNumber.data(), End, Number);
    // The whole word must be a number: "16x" stops at the x and is refused, as are an empty word
    // and one too large for int32_t. The number must then be in the table, so 1 (copy) is refused
    // although it parses.
    if (Error == std::errc() && Stop == End)
        for (const FormatName& Format : kDigestFormats)
            if (Format.Number == Number && FindFormat(Number)) return Number;
    throw UsageError("--format", "unknown format \"" + std::string(NameOrNumber) +
                                     "\"; known: hex (16), hexl (1016), base64 (4196), uu "
                                     "(21845), xx (22616)");
}

std::string FormatShortName(int32_t Number) {
    // Tested apart because the table has no entry for it.
    if (Number == fmtCopy) return "copy";
    for (const FormatName& Format : kDigestFormats)
        if (Format.Number == Number) return Format.Name;
    return {};
}

} // namespace quorvath::cli
