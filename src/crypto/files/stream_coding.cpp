/*
 * Codes data whose length is unknown until it ends, between two descriptors or between a
 * descriptor and a file. CodeStream picks the route by which end has a descriptor, and every route
 * runs through CodeStreamToEnd, which fills a window, codes it in place and writes it out before
 * reading the next. The file routes add their own checks around that loop: a source must be
 * unchanged afterwards, and a destination is committed only once the loop has returned.
 */
#include "crypto/files/stream_coding.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "crypto/files/file_stamp.h"
#include "crypto/files/file_stream.h"
#include "crypto/files/new_file.h"
#include "crypto/protection/exceptions.h"
#include "crypto/protection/utilities.h"

namespace quorvath {

int64_t TPipeStream::Read(void* Buffer, int64_t Count) {
    ssize_t N;
    // A signal that arrives before any byte has been read gives EINTR, which is no failure, so the
    // read is repeated.
    do
        N = ::read(Fd, Buffer, static_cast<size_t>(Count));
    while (N < 0 && errno == EINTR);
    if (N < 0) RaiseFileError(messages::CannotReadFile, Name, errno);
    Passed += N;
    return N;
}

void TPipeStream::Write(const void* Buffer, int64_t Count) {
    const auto* Bytes = static_cast<const char*>(Buffer);
    // A write may take only part: of 10 bytes, 4 may go first and the other 6 on the next round.
    // Passed moves only when all are out, so a failed call leaves it unchanged.
    for (int64_t Done = 0; Done < Count;) {
        const ssize_t N = ::write(Fd, Bytes + Done, static_cast<size_t>(Count - Done));
        if (N < 0 && errno == EINTR) continue;
        if (N < 0) RaiseFileError(messages::CannotWriteFile, Name, errno);
        Done += N;
    }
    Passed += Count;
}

void TPipeStream::SetPosition(int64_t Position) {
    if (Position != Passed) RaiseFileError(messages::CannotReadFile, Name, ESPIPE);
}

namespace {

// Reads until Count bytes or the end, over the short reads of a pipe.
int64_t ReadFully(TStream& Source, uint8_t* Bytes, int64_t Count) {
    // A result below Count means that the source has ended, not that a pipe was slow.
    // CodeStreamToEnd relies on this to find its last window.
    int64_t Done = 0;
    while (Done < Count) {
        const int64_t N = Source.Read(Bytes + Done, Count - Done);
        if (N <= 0) break;
        Done += N;
    }
    return Done;
}

} // namespace

int64_t CodeStreamToEnd(TProtection& Coder, TStream& Source, const std::string& SourceName,
                        TStream& Dest, TAction Action, const TFileCoding& Options) {
    std::string Window(static_cast<size_t>(InPlaceWindowSize), '\0');
    auto* Bytes = reinterpret_cast<uint8_t*>(Window.data());
    std::string Input; // the first window as read, for the judge
    int64_t Total = 0;
    // Outside the try block, so EndCoding runs only for a coding that has begun.
    Coder.BeginCoding(Action);
    try {
        for (bool First = true;; First = false) {
            if (Options.Stop && Options.Stop->load(std::memory_order_relaxed))
                throw ECancelled(messages::Interrupted);
            const int64_t Size = ReadFully(Source, Bytes, InPlaceWindowSize);
            const bool Judged = First && Action == actDecode && Options.JudgeDecoding;
            // The window is coded in place, so the input must be copied now for the judge to see
            // both forms.
            if (Judged) Input.assign(Window, 0, static_cast<size_t>(Size));
            for (int64_t Piece = 0; Piece < Size; Piece += ProcessPieceSize)
                Coder.CodeChunk(Bytes + Piece, std::min(ProcessPieceSize, Size - Piece), Action);
            // The judge stops a coding by throwing. It must run before the Write below, since
            // bytes sent to a pipe cannot be taken back.
            if (Judged)
                Options.JudgeDecoding(SourceName, Input,
                                      std::string_view(Window.data(), static_cast<size_t>(Size)));
            Dest.Write(Bytes, Size);
            Total += Size;
            // A source of exactly two windows takes a third round with Size 0, which writes
            // nothing and ends the loop. An empty source ends in its first round.
            if (Size < InPlaceWindowSize) break;
        }
    } catch (...) {
        WipeBytes(Window.data(), Window.size());
        Coder.EndCoding(Action);
        throw;
    }
    WipeBytes(Window.data(), Window.size());
    Coder.EndCoding(Action);
    return Total;
}

namespace {

// Source, a file read to its end as it was when opened.
void CodeFileToStream(TProtection& Coder, const std::string& Source, TStream& Dest, TAction Action,
                      const TFileCoding& Options) {
    TFileStream From(Source, TFileStream::OpenMode::ReadOnly, {}, TFileStream::Locking::Coder);
    const struct stat& Before = From.Opened();
    RefuseInterruptedCoding(Before, Source);
    // The check below comes after the bytes have gone to Dest, so its error can only tell the
    // caller that the output is not to be relied on.
    const int64_t Coded = CodeStreamToEnd(Coder, From, Source, Dest, Action, Options);
    // A regular file must not change under the coding; a pipe named as a
    // file (/dev/fd/N) has no size to keep.
    if (S_ISREG(Before.st_mode) &&
        (Coded != Before.st_size || !TFileStamp::Of(Before).Unchanged(From.Status())))
        throw EFileError(FormatMessage(messages::ChangedWhileCoded, ShownName(Source).c_str()));
}

// Dest, a new file that takes its name only when complete.
void CodeStreamToNewFile(TProtection& Coder, TStream& Source, const std::string& SourceName,
                         const std::string& Dest, TAction Action, const TFileCoding& Options) {
    // Declared before To, so it outlives To and keeps the existing file locked until after the
    // commit.
    std::unique_ptr<TFileStream> Replaced;
    struct stat Existing {};
    if (::stat(Dest.c_str(), &Existing) == 0) Replaced = HoldDestination(Dest, Existing);
    TNewFile To(Dest);
    // An exception here skips Commit, so Dest does not get an incomplete file.
    CodeStreamToEnd(Coder, Source, SourceName, To.Stream(), Action, Options);
    To.Commit(Options.ReplaceExisting);
}

} // namespace

void CodeStream(TProtection& Coder, const TStreamEnd& Source, const TStreamEnd& Dest,
                TAction Action, const TFileCoding& Options) {
    // With a file as the source, Dest must be a descriptor; its Path is not looked at.
    if (Source.Descriptor < 0) {
        TPipeStream To(Dest.Descriptor, Dest.Name);
        CodeFileToStream(Coder, Source.Path, To, Action, Options);
        return;
    }
    TPipeStream From(Source.Descriptor, Source.Name);
    if (Dest.Descriptor < 0) {
        CodeStreamToNewFile(Coder, From, Source.Name, Dest.Path, Action, Options);
        return;
    }
    TPipeStream To(Dest.Descriptor, Dest.Name);
    CodeStreamToEnd(Coder, From, Source.Name, To, Action, Options);
}

} // namespace quorvath
