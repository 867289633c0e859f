// hash: digests of files in the line forms checksum tools share, "DIGEST  NAME"
// and the tagged "HASH (NAME) = DIGEST", and --check, which reads either back.
// Files are read in pieces, so memory stays flat however large they are;
// several at once (-j), their lines written in the order of the files.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/checksum_lines.h"
#include "cli/console.h"
#include "cli/file_tree.h"
#include "crypto/hash/hash.h"

namespace quorvath::cli {

struct HashOptions {
    std::string Algorithm;          // empty: THash_RipeMD256
    std::string Format;             // empty: lower-case hexadecimal
    std::vector<std::string> Files; // empty: standard input
    std::string CheckList;          // --check LISTFILE ("-": standard input)
    bool Tag = false;               // write "HASH (NAME) = DIGEST"
    std::optional<int> Jobs;        // -j: files read at once; none: one per processor
    TreeOptions Tree;               // -r, --follow
};

int RunHash(const HashOptions& Options, Console& Io);

// The digest bytes of a file, "-" being standard input; throws the
// library's file errors.
std::string DigestOfFile(const THashClass& Class, const std::string& Name);

} // namespace quorvath::cli
