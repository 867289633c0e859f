// hash: digests of files in the line form "DIGEST  NAME" that checksum tools
// share, and --check, which reads such lines back. Files are read in pieces,
// so memory stays flat however large they are.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/console.h"
#include "crypto/hash/hash.h"

namespace quorvath::cli {

struct HashOptions {
    std::string Algorithm;          // empty: THash_RipeMD256
    std::string Format;             // empty: lower-case hexadecimal
    std::vector<std::string> Files; // empty: standard input
    std::string CheckList;          // --check LISTFILE ("-": standard input)
};

int RunHash(const HashOptions& Options, Console& Io);

// The digest bytes of a file, "-" being standard input; throws the
// library's file errors.
std::string DigestOfFile(const THashClass& Class, const std::string& Name);

// "DIGEST  NAME". A name holding a backslash, CR or LF is written escaped
// ("\\", "\r", "\n") and the line starts with a backslash.
std::string FormatDigestLine(std::string_view Digest, std::string_view Name);

struct DigestLine {
    std::string Digest;
    std::string Name;
};
// The reverse of FormatDigestLine; nothing for a line not of that form. A
// '*' before the name (binary mode of other tools) is accepted.
std::optional<DigestLine> ParseDigestLine(std::string_view Line);

} // namespace quorvath::cli
