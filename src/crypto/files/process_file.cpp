// TProtection::ProcessFile, the one entry through which the library's
// callers code files: a thin call into this layer.
#include <algorithm>
#include <functional>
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

namespace {

// Dest's own status (lstat) and, through a link, what it leads to.
TDestination LookUp(const std::string& Dest, const std::function<bool(struct stat&)>& Source) {
    TDestination Result;
    // A Dest of nothing but blanks asks for coding in place, and is settled before the disk is
    // looked at.
    if (TrimBlanks(Dest).empty()) {
        Result.InPlace = true;
        return Result;
    }
    struct stat Status {};
    // Any failure of lstat, not only a missing name, returns Result as it was made, with no field
    // set here.
    if (::lstat(Dest.c_str(), &Status) != 0) return Result;
    // For a link, stat overwrites Status with what the link leads to. Leads is false only for a
    // link that cannot be followed; Status is then not used.
    const bool Leads = !S_ISLNK(Status.st_mode) || ::stat(Dest.c_str(), &Status) == 0;
    struct stat SourceInfo {};
    // Source is asked only once Dest is known to lead somewhere. A source whose status cannot be
    // had counts as a different file, and opening it later reports the error.
    if (Leads && Source(SourceInfo) && SameFile(SourceInfo, Status)) {
        Result.InPlace = true;
        return Result;
    }
    // A link that leads nowhere is Taken without HasStatus: the name is in use, but there is no
    // file for CodeToNewFile to hold.
    Result.Taken = true;
    Result.HasStatus = Leads;
    if (Leads) Result.Status = Status;
    return Result;
}

} // namespace

TDestination LookUpDestination(const struct stat& SourceInfo, const std::string& Dest) {
    // The caller already has the source's status, so it is copied instead of being looked up
    // again, and this step cannot fail.
    return LookUp(Dest, [&](struct stat& Info) {
        Info = SourceInfo;
        return true;
    });
}

TDestination LookUpDestination(const std::string& Source, const std::string& Dest) {
    return LookUp(Dest, [&](struct stat& Info) { return ::stat(Source.c_str(), &Info) == 0; });
}

void CodeWindow(TProtection& Coder, uint8_t* Bytes, int64_t Size, TAction Action,
                const TFileCoding& Options, int64_t At, int64_t Total) {
    // EncodeWindow replaces the Coder for a whole window, so progress moves once per window.
    // Decoding goes through the pieces below even when EncodeWindow is set.
    if (Action == actEncode && Options.EncodeWindow) {
        Options.EncodeWindow(Bytes, Size);
        Coder.ReportProgress(At + Size, Total);
        return;
    }
    // The last piece may be short: a window of two and a half pieces is coded as two full ones and
    // a half, and progress ends at At + Size.
    for (int64_t Piece = 0; Piece < Size; Piece += ProcessPieceSize) {
        const int64_t Length = std::min(ProcessPieceSize, Size - Piece);
        Coder.CodeChunk(Bytes + Piece, Length, Action);
        Coder.ReportProgress(At + Piece + Length, Total);
    }
}

void CodeFile(TProtection& Coder, const std::string& Source, const std::string& Dest,
              TAction Action, const TFileCoding& Options) {
    if (Action == actCalculate) {
        // A read-only pass: nothing is written, whatever Dest says.
        TFileStream File(Source, TFileStream::OpenMode::ReadOnly, {}, TFileStream::Locking::Coder);
        Coder.ProcessStream(&File, &File, File.Size(), Action);
        return;
    }
    // The lookup is skipped only when the caller says Dest is missing. With ReplaceExisting a file
    // there must still be found and held, and a blank Dest must still reach LookUp to be taken as
    // coding in place.
    const bool Known = Options.DestMissing && !Options.ReplaceExisting && !TrimBlanks(Dest).empty();
    const TDestination Destination = Known ? TDestination{} : LookUpDestination(Source, Dest);
    if (Destination.InPlace) {
        auto File = std::make_unique<TFileStream>(Source, TFileStream::OpenMode::ReadWrite,
                                                  std::string(), TFileStream::Locking::Coder);
        CodeInPlace(Coder, File, Action, Options);
        return;
    }
    CodeToNewFile(Coder, Source, Dest, Destination, Action, Options);
}

} // namespace quorvath
