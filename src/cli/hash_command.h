// hash: digests of files in the line forms checksum tools share, "DIGEST  NAME"
// and the tagged "HASH (NAME) = DIGEST", and --check, which reads either back.
// Files are read in pieces, so memory stays flat however large they are;
// several at once (-j), their lines written in the order of the files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// "DIGEST  NAME". A name holding a backslash, CR or LF is written escaped
// ("\\", "\r", "\n") and the line starts with a backslash.
std::string FormatDigestLine(std::string_view Digest, std::string_view Name);

// "TAG (NAME) = DIGEST", the name escaped as by FormatDigestLine.
std::string FormatTaggedLine(std::string_view Tag, std::string_view Digest, std::string_view Name);

struct DigestLine {
    std::string Digest;
    std::string Name;
    std::string Tag; // empty for "DIGEST  NAME"
};
// The reverse of FormatDigestLine and FormatTaggedLine; nothing for a line
// of neither form. A '*' before the name (binary mode of other tools) and
// blanks after the tag (rhash pads its tags) are accepted.
std::optional<DigestLine> ParseDigestLine(std::string_view Line);

// A hash under its tag. Other tools print a CRC-32 as a number, most
// significant byte first, where the library's digest holds it the other way
// round: ValueOrder says the digest bytes are reversed under the tag.
struct HashTag {
    std::string Tag;
    const THashClass* Class;
    bool ValueOrder;
};
// The tag --tag writes: the name other checksum tools give the same digest
// (MD4, MD5, SHA1, RMD160, TIGER, CRC32), else the short class name.
HashTag TagOfHash(const THashClass& Class);
// The hash a tag names, letter case ignored; nothing for a tag that names
// none of ours (other tools' SNEFRU-256 is another algorithm than Snefru).
std::optional<HashTag> HashOfTag(std::string_view Tag);

} // namespace quorvath::cli
