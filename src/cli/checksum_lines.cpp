#include "cli/checksum_lines.h"

#include "crypto/protection/utilities.h"

namespace quorvath::cli {

namespace {

// The tags GNU's *sum --tag, rhash --bsd and the BSD tools write for digests
// the library computes alike, by short class name.
struct ForeignTag {
    const char* Tag;
    const char* ShortName;
    bool ValueOrder;
};
constexpr ForeignTag kForeignTags[] = {
    {"MD4", "MD4", false},          {"MD5", "MD5", false},     {"SHA1", "SHA1", false},
    {"RMD160", "RipeMD160", false}, {"TIGER", "Tiger", false}, {"CRC32", "CRC32", true},
};

// Backslash, CR and LF as two-character escapes; Escaped tells whether any was.
std::string EscapeName(std::string_view Name, bool& Escaped) {
    std::string Result;
    Escaped = false;
    for (const char C : Name) {
        switch (C) {
        case '\\':
            Result += "\\\\";
            break;
        case '\n':
            Result += "\\n";
            break;
        case '\r':
            Result += "\\r";
            break;
        default:
            Result += C;
            continue;
        }
        Escaped = true;
    }
    return Result;
}

std::optional<std::string> UnescapeName(std::string_view Name) {
    std::string Result;
    for (size_t I = 0; I < Name.size(); ++I) {
        if (Name[I] != '\\') {
            Result += Name[I];
            continue;
        }
        if (++I == Name.size()) return std::nullopt;
        switch (Name[I]) {
        case '\\':
            Result += '\\';
            break;
        case 'n':
            Result += '\n';
            break;
        case 'r':
            Result += '\r';
            break;
        default:
            return std::nullopt;
        }
    }
    return Result;
}

// "DIGEST  NAME" or "DIGEST *NAME", Line without the escape mark.
std::optional<DigestLine> ParsePlainLine(std::string_view Line, bool Escaped) {
    const size_t Blank = Line.find(' ');
    if (Blank == 0 || Blank == std::string_view::npos || Blank + 2 > Line.size())
        return std::nullopt;
    const char Mode = Line[Blank + 1];
    if (Mode != ' ' && Mode != '*') return std::nullopt;
    const std::string_view Name = Line.substr(Blank + 2);
    if (Name.empty()) return std::nullopt;
    std::optional<std::string> Unescaped =
        Escaped ? UnescapeName(Name) : std::optional<std::string>(Name);
    if (!Unescaped) return std::nullopt;
    return DigestLine{std::string(Line.substr(0, Blank)), std::move(*Unescaped), {}};
}

// "TAG (NAME) = DIGEST", Line without the escape mark. The name ends at the
// last ") = ", since names may hold that text and digests never do.
std::optional<DigestLine> ParseTaggedLine(std::string_view Line, bool Escaped) {
    const size_t Open = Line.find('(');
    const size_t Close = Line.rfind(") = ");
    if (Open == std::string_view::npos || Open < 2 || Line[Open - 1] != ' ' ||
        Close == std::string_view::npos || Close <= Open + 1)
        return std::nullopt;
    std::string_view Tag = Line.substr(0, Open);
    while (!Tag.empty() && Tag.back() == ' ')
        Tag.remove_suffix(1);
    const std::string_view Digest = Line.substr(Close + 4);
    if (Tag.empty() || Tag.find(' ') != std::string_view::npos || Digest.empty() ||
        Digest.find(' ') != std::string_view::npos)
        return std::nullopt;
    const std::string_view Name = Line.substr(Open + 1, Close - Open - 1);
    std::optional<std::string> Unescaped =
        Escaped ? UnescapeName(Name) : std::optional<std::string>(Name);
    if (!Unescaped) return std::nullopt;
    return DigestLine{std::string(Digest), std::move(*Unescaped), std::string(Tag)};
}

} // namespace

std::string FormatDigestLine(std::string_view Digest, std::string_view Name) {
    bool Escaped;
    const std::string Shown = EscapeName(Name, Escaped);
    std::string Line = Escaped ? "\\" : "";
    Line.append(Digest).append("  ").append(Shown);
    return Line;
}

std::string FormatTaggedLine(std::string_view Tag, std::string_view Digest, std::string_view Name) {
    bool Escaped;
    const std::string Shown = EscapeName(Name, Escaped);
    std::string Line = Escaped ? "\\" : "";
    Line.append(Tag).append(" (").append(Shown).append(") = ").append(Digest);
    return Line;
}

std::optional<DigestLine> ParseDigestLine(std::string_view Line) {
    const bool Escaped = !Line.empty() && Line.front() == '\\';
    if (Escaped) Line.remove_prefix(1);
    std::optional<DigestLine> Tagged = ParseTaggedLine(Line, Escaped);
    std::optional<DigestLine> Plain = ParsePlainLine(Line, Escaped);
    // "D  (x) = y" fits both forms; a tag that names a hash decides.
    if (Tagged && Plain) return HashOfTag(Tagged->Tag) ? Tagged : Plain;
    return Tagged ? Tagged : Plain;
}

HashTag TagOfHash(const THashClass& Class) {
    for (const ForeignTag& Foreign : kForeignTags)
        if (FindHashClass(Foreign.ShortName) == &Class)
            return {Foreign.Tag, &Class, Foreign.ValueOrder};
    return {ShortClassName(&Class), &Class, false};
}

std::optional<HashTag> HashOfTag(std::string_view Tag) {
    for (const ForeignTag& Foreign : kForeignTags)
        if (SameTextIgnoringCase(Tag, Foreign.Tag))
            return HashTag{Foreign.Tag, FindHashClass(Foreign.ShortName), Foreign.ValueOrder};
    // Our own tags are short class names; the registry's row names are not
    // tags, since other tools use some of them for other algorithms.
    for (int I = 0; I < HashRegistry().Count(); ++I) {
        const THashClass* Class = HashRegistry().ClassAt(I);
        if (Class->Create && SameTextIgnoringCase(Tag, ShortClassName(Class)))
            return HashTag{ShortClassName(Class), Class, false};
    }
    return std::nullopt;
}

} // namespace quorvath::cli
