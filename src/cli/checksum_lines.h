// The line forms checksum tools share, "DIGEST  NAME" and the tagged
// "HASH (NAME) = DIGEST", written and read back, and the tags that name
// hashes in them. The lines read come from any tool's lists: the unit
// builds on its own, for its fuzz target (tests/fuzz/checksum_line.cpp).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "crypto/hash/hash.h"

namespace quorvath::cli {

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
