// Coding a file to a new name: the source read as it is, the result written
// to a file that gets its name only when complete (see new_file.h); a small
// one waits in its group to reach the disk with the others.
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "crypto/files/file_coding.h"
#include "crypto/files/file_group.h"
#include "crypto/files/file_stamp.h"
#include "crypto/files/file_stream.h"
#include "crypto/files/journal_place.h"
#include "crypto/files/new_file.h"
#include "crypto/protection/exceptions.h"
#include "crypto/protection/utilities.h"

namespace quorvath {

namespace {

// Whether the source holds bytes beyond the size it reports: a file the
// system makes as it is read, as under /proc, says 0 and holds more.
bool HoldsMore(TFileStream& Source, int64_t Size) {
    char Byte;
    ssize_t N;
    do
        N = ::pread(Source.Handle(), &Byte, 1, Size);
    while (N < 0 && errno == EINTR);
    return N > 0;
}

// The destination of a coding to a new file, watched: a stop asked for
// abandons it at the next window, and the first window of a decryption is
// held back until the decryption has been judged, so that nothing is
// written before; from then on it passes every write on.
class TWatchedStream final : public TStream {
  public:
    TWatchedStream(TStream& Inner, TFileStream& Source, TAction Action, const TFileCoding& Options)
        : Inner(Inner), Source(Source), Options(Options),
          Judged(!(Action == actDecode && Options.JudgeDecoding)) {}
    ~TWatchedStream() override { WipeBytes(Held.data(), Held.size()); }

    int64_t Read(void*, int64_t) override { return 0; }
    void Write(const void* Buffer, int64_t Count) override {
        if (Options.Stop && Options.Stop->load(std::memory_order_relaxed))
            throw ECancelled(messages::Interrupted);
        if (Judged) {
            Inner.Write(Buffer, Count);
        } else {
            Held.append(static_cast<const char*>(Buffer), static_cast<size_t>(Count));
            if (static_cast<int64_t>(Held.size()) >= InPlaceWindowSize) Judge();
        }
        Pos += Count;
    }
    int64_t Position() const override { return Pos; }
    void SetPosition(int64_t Position) override {
        Pos = Position;
        if (Judged) Inner.SetPosition(Position);
    }
    int64_t Size() const override { return Judged ? Inner.Size() : Pos; }

    // Judges what is held (the whole of a file shorter than a window) and
    // writes it.
    void Judge() {
        if (Judged) return;
        std::string Input(Held.size(), '\0');
        for (size_t Done = 0; Done < Input.size();) {
            const ssize_t N = ::pread(Source.Handle(), Input.data() + Done, Input.size() - Done,
                                      static_cast<off_t>(Done));
            if (N < 0 && errno == EINTR) continue;
            if (N <= 0) RaiseFileError(messages::CannotReadFile, Source.FileName(), errno);
            Done += static_cast<size_t>(N);
        }
        Options.JudgeDecoding(Source.FileName(), Input, Held);
        Judged = true;
        Inner.SetPosition(0);
        Inner.Write(Held.data(), static_cast<int64_t>(Held.size()));
        WipeBytes(Held.data(), Held.size());
        Held.clear();
    }

  private:
    TStream& Inner;
    TFileStream& Source;
    const TFileCoding& Options;
    bool Judged;
    std::string Held;
    int64_t Pos = 0;
};

// The source read a window at a time, each window coded whole (CodeWindow)
// and written to To.
void CodeByWindows(TProtection& Coder, TFileStream& From, TStream& To, int64_t Size, TAction Action,
                   const TFileCoding& Options) {
    std::string Window(static_cast<size_t>(std::clamp<int64_t>(Size, 1, InPlaceWindowSize)), '\0');
    auto* Bytes = reinterpret_cast<uint8_t*>(Window.data());
    const auto Finish = [&] {
        Coder.ReportProgress(0, 0);
        WipeBytes(Window.data(), Window.size());
        Coder.EndCoding(Action);
    };
    Coder.BeginCoding(Action);
    try {
        Coder.ReportProgress(0, Size);
        for (int64_t At = 0; At < Size;) {
            const int64_t N =
                From.Read(Bytes, std::min(static_cast<int64_t>(Window.size()), Size - At));
            if (N <= 0) break;
            CodeWindow(Coder, Bytes, N, Action, Options, At, Size);
            To.Write(Bytes, N);
            At += N;
        }
    } catch (...) {
        Finish();
        throw;
    }
    Finish();
}

// A small file read whole and handed to its group plain, with the new file
// to write it to: the group encodes it with its other files when flushed.
void EncodeInGroup(TProtection& Coder, TFileStream& From, std::unique_ptr<TNewFile> To,
                   std::unique_ptr<TFileStream> Replaced, const struct stat& Before,
                   const TFileCoding& Options) {
    const int64_t Size = Before.st_size;
    std::string Plain(static_cast<size_t>(Size), '\0');
    Coder.BeginCoding(actEncode); // refuses a cipher without a key, as coding at once would
    Coder.ReportProgress(0, Size);
    int64_t Read = 0;
    try {
        if (Options.Stop && Options.Stop->load(std::memory_order_relaxed))
            throw ECancelled(messages::Interrupted);
        From.SetCacheSize(Size); // read in one call
        Read = From.Read(Plain.data(), Size);
    } catch (...) {
        WipeBytes(Plain.data(), Plain.size());
        Coder.ReportProgress(0, 0);
        Coder.EndCoding(actEncode);
        throw;
    }
    Coder.ReportProgress(Read, Size);
    Coder.ReportProgress(0, 0);
    Coder.EndCoding(actEncode);
    // What is coded must be the whole source as it was at the start.
    if (Read != Size || !TFileStamp::Of(Before).Unchanged(From.Status())) {
        WipeBytes(Plain.data(), Plain.size());
        throw EFileError(
            FormatMessage(messages::ChangedWhileCoded, ShownName(From.FileName()).c_str()) + "; " +
            messages::NothingWritten + ".");
    }
    Options.Group->AddNewFile(std::move(To), Options.ReplaceExisting, std::move(Replaced),
                              std::move(Plain), Options.EncodeLater);
}

} // namespace

void RefuseInterruptedCoding(const struct stat& Info, const std::string& Name) {
    if (journal_place::Find(Name, journal_place::Absolute(Name), Info))
        throw EFileError(FormatMessage(messages::HasInterruptedCoding, ShownName(Name).c_str()));
}

std::unique_ptr<TFileStream> HoldDestination(const std::string& Dest, const struct stat& Existing) {
    if (S_ISDIR(Existing.st_mode)) RaiseFileError(messages::CannotCreateFile, Dest, EISDIR);
    // A device, a pipe or a socket is never replaced by a file.
    if (!S_ISREG(Existing.st_mode))
        throw EFileError(FormatMessage(messages::CannotCreateFile, ShownName(Dest).c_str()) +
                         ": it exists and is not a regular file");
    if (::access(Dest.c_str(), W_OK) != 0) RaiseFileError(messages::CannotCreateFile, Dest, errno);
    const int Fd = ::open(Dest.c_str(), O_WRONLY | O_CLOEXEC);
    if (Fd < 0) RaiseFileError(messages::CannotCreateFile, Dest, errno);
    auto Replaced = std::make_unique<TFileStream>(Fd, Dest);
    Replaced->Lock(true);
    return Replaced;
}

void CodeToNewFile(TProtection& Coder, const std::string& Source, const std::string& Dest,
                   const TDestination& Destination, TAction Action, const TFileCoding& Options) {
    TFileStream From(Source, TFileStream::OpenMode::ReadOnly, {}, TFileStream::Locking::Coder);
    const struct stat& Before = From.Opened();
    RefuseInterruptedCoding(Before, Source);
    std::unique_ptr<TFileStream> Replaced;
    if (Destination.HasStatus) Replaced = HoldDestination(Dest, Destination.Status);

    const bool Grouped = Options.Group && Before.st_size <= TFileGroup::SmallFile;
    if (Options.Group && !Grouped) Options.Group->Flush();
    auto To = std::make_unique<TNewFile>(Dest, 0600, !Destination.Taken);
    // A new file takes the source's permissions; a replaced one keeps its own.
    To->SetPermissions(Before.st_mode & 0777);
    if (Grouped && Action == actEncode && Options.EncodeLater && Before.st_size > 0) {
        EncodeInGroup(Coder, From, std::move(To), std::move(Replaced), Before, Options);
        return;
    }
    if (Grouped) {
        From.SetCacheSize(Before.st_size);
        To->Stream().SetCacheSize(Before.st_size);
    }
    TWatchedStream Watched(To->Stream(), From, Action, Options);
    CodeByWindows(Coder, From, Watched, Before.st_size, Action, Options);
    Watched.Judge();

    // What was coded must be the whole source as it was at the start.
    if (To->Stream().Size() != Before.st_size || !TFileStamp::Of(Before).Unchanged(From.Status()))
        throw EFileError(FormatMessage(messages::ChangedWhileCoded, ShownName(Source).c_str()) +
                         "; " + messages::NothingWritten + ".");
    if (Before.st_size == 0 && HoldsMore(From, 0))
        throw EFileError(FormatMessage(messages::HoldsMoreThanItsSize, ShownName(Source).c_str(),
                                       static_cast<long long>(Before.st_size)));
    if (Grouped) {
        To->Stream().ReleaseCaches();
        Options.Group->AddNewFile(std::move(To), Options.ReplaceExisting, std::move(Replaced));
        return;
    }
    To->Commit(Options.ReplaceExisting);
}

} // namespace quorvath
