// TProtection::ProcessFile, the one entry through which the library's
// callers code files: a thin call into this layer.
#include <memory>
#include <sys/stat.h>

#include "crypto/files/file_coding.h"
#include "crypto/files/file_stream.h"
#include "crypto/files/in_place_coding.h"
#include "crypto/protection/utilities.h"

namespace quorvath {

void TProtection::ProcessFile(const std::string& SourceName, const std::string& DestName,
                              TAction Action) {
    CodeFile(*this, SourceName, DestName, Action, TFileCoding{});
}

void TProtection::ProcessFile(const std::string& SourceName, const std::string& DestName,
                              TAction Action, const TFileCoding& Options) {
    CodeFile(*this, SourceName, DestName, Action, Options);
}

bool IsInPlace(const struct stat& SourceInfo, const std::string& Dest) {
    if (TrimBlanks(Dest).empty()) return true;
    struct stat DestInfo {};
    return ::stat(Dest.c_str(), &DestInfo) == 0 && SameFile(SourceInfo, DestInfo);
}

bool IsInPlace(const std::string& Source, const std::string& Dest) {
    if (TrimBlanks(Dest).empty()) return true;
    struct stat SourceInfo {};
    return ::stat(Source.c_str(), &SourceInfo) == 0 && IsInPlace(SourceInfo, Dest);
}

void CodeFile(TProtection& Coder, const std::string& Source, const std::string& Dest,
              TAction Action, const TFileCoding& Options) {
    if (Action == actCalculate) {
        // A read-only pass: nothing is written, whatever Dest says.
        TFileStream File(Source, TFileStream::OpenMode::ReadOnly);
        File.Lock(false);
        Coder.ProcessStream(&File, &File, File.Size(), Action);
        return;
    }
    // IsInPlace, with the destination looked up once for both questions.
    const bool NoDest = TrimBlanks(Dest).empty();
    struct stat Existing {};
    const bool Exists = !NoDest && ::stat(Dest.c_str(), &Existing) == 0;
    struct stat SourceInfo {};
    if (NoDest ||
        (Exists && ::stat(Source.c_str(), &SourceInfo) == 0 && SameFile(SourceInfo, Existing))) {
        auto File = std::make_unique<TFileStream>(Source, TFileStream::OpenMode::ReadWrite);
        File->Lock(true);
        CodeInPlace(Coder, File, Action, Options);
        return;
    }
    CodeToNewFile(Coder, Source, Dest, Exists ? &Existing : nullptr, Action, Options);
}

} // namespace quorvath
