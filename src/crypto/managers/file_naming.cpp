/*
 * Both directions find the place for the suffix with the same two helpers, so that a name made by
 * AddSuffix is taken back to its original by RemoveSuffix.
 */
#include "crypto/managers/file_naming.h"

namespace quorvath {

namespace {

// Where the file name begins: after the last '/'.
size_t NameStart(std::string_view Path) {
    const size_t Slash = Path.rfind('/');
    return Slash == std::string_view::npos ? 0 : Slash + 1;
}

// Where the name's extension begins (its last '.'), or the path's end.
size_t ExtensionStart(std::string_view Path) {
    const size_t Dot = Path.rfind('.');
    // A dot in a folder does not count: in "dir.d/README" it stands at 3, before the name's start
    // at 6.
    return Dot == std::string_view::npos || Dot < NameStart(Path) ? Path.size() : Dot;
}

} // namespace

std::string AddSuffix(std::string_view Path, std::string_view Suffix) {
    const size_t At = ExtensionStart(Path);
    std::string Result(Path.substr(0, At));
    Result += Suffix;
    Result += Path.substr(At);
    return Result;
}

std::optional<std::string> RemoveSuffix(std::string_view Path, std::string_view Suffix) {
    if (Suffix.empty()) return std::nullopt;
    const size_t Name = NameStart(Path);
    const auto RemoveBefore = [&](size_t End) -> std::optional<std::string> {
        // Keeps the match within the file name, and the unsigned subtraction below from wrapping.
        if (End - Name < Suffix.size()) return std::nullopt;
        const size_t From = End - Suffix.size();
        if (Path.substr(From, Suffix.size()) != Suffix) return std::nullopt;
        std::string Result(Path.substr(0, From));
        Result += Path.substr(End);
        if (Result.size() == Name) return std::nullopt; // no name left
        return Result;
    };
    // "report_enc.txt" loses its suffix here (End 10, From 6); "a.b_enc" fails here and loses it
    // at the end.
    if (const size_t Dot = ExtensionStart(Path); Dot != Path.size())
        if (auto Result = RemoveBefore(Dot)) return Result;
    return RemoveBefore(Path.size());
}

} // namespace quorvath
