// Fuzzes the lines of a digest list (hash --check), which may come from
// anywhere. The input is taken twice:
// - as a line: ParseDigestLine may not crash, and a line it reads, written
//   back in its form, reads the same again;
// - as what hash writes a line from (a hash, a digest format, the digest,
//   the file's name): the line reads back as exactly that.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "cli/checksum_lines.h"
#include "crypto/protection/string_format.h"

namespace {

using namespace quorvath;
using cli::DigestLine;

bool Same(const DigestLine& A, const DigestLine& B) {
    return A.Digest == B.Digest && A.Name == B.Name && A.Tag == B.Tag;
}

std::string Written(const DigestLine& Line) {
    return Line.Tag.empty() ? cli::FormatDigestLine(Line.Digest, Line.Name)
                            : cli::FormatTaggedLine(Line.Tag, Line.Digest, Line.Name);
}

void ExpectReadBack(const DigestLine& Expected, const char* What) {
    const std::string Line = Written(Expected);
    const std::optional<DigestLine> Read = cli::ParseDigestLine(Line);
    if (!Read || !Same(*Read, Expected)) {
        std::fprintf(stderr, "%s: \"%s\" reads back otherwise\n", What, Line.c_str());
        std::abort();
    }
}

// Whether hash could have written this digest and tag. It never writes a
// field that begins with the escape mark, nor a digest text that names a
// hash ("MD5 *(x) = y" is a digest "MD5"; "MD5  (x) = y" is tagged).
bool AsHashWrites(const DigestLine& Line) {
    if (Line.Digest.front() == '\\' || (!Line.Tag.empty() && Line.Tag.front() == '\\'))
        return false;
    return !Line.Tag.empty() || !cli::HashOfTag(Line.Digest);
}

constexpr int32_t kDigestFormats[] = {fmtHEX, fmtHEXL, fmtMIME64, fmtUU, fmtXX};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string_view Input(reinterpret_cast<const char*>(Data), Size);
    if (const std::optional<DigestLine> Read = cli::ParseDigestLine(Input))
        if (AsHashWrites(*Read)) ExpectReadBack(*Read, "a line read");

    FuzzedDataProvider Provider(Data, Size);
    const int Hashes = HashRegistry().Count();
    const THashClass& Class =
        *HashRegistry().ClassAt(Provider.ConsumeIntegralInRange<int>(0, Hashes - 1));
    const bool Tagged = Provider.ConsumeBool();
    const int32_t Format = Provider.PickValueInArray(kDigestFormats);
    const std::string Digest = Provider.ConsumeBytesAsString(static_cast<size_t>(Class.DigestSize));
    const std::string Name = Provider.ConsumeRemainingBytesAsString();
    if (Name.empty() || Digest.size() != static_cast<size_t>(Class.DigestSize)) return 0;
    ExpectReadBack({BytesToText(Digest, Format), Name, Tagged ? cli::TagOfHash(Class).Tag : ""},
                   "a line written");
    return 0;
}
