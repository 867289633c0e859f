#include "crypto/protection/protection.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "crypto/protection/exceptions.h"
#include "crypto/protection/file_coding.h"
#include "crypto/protection/file_group.h"
#include "crypto/protection/journal_place.h"
#include "crypto/protection/new_file.h"
#include "crypto/protection/string_format.h"
#include "crypto/protection/utilities.h"

namespace quorvath {

thread_local TProgressEvent ProgressHook;

TProtection::TProtection(TProtection* Protection) {
    SetProtection(Protection);
}

TProtection::~TProtection() {
    SetProtection(nullptr);
}

int32_t TProtection::AddUse(TProtection* Object) {
    return Object ? ++Object->Uses : 0;
}

int32_t TProtection::ReleaseUse(TProtection* Object) {
    if (!Object) return 0;
    const int32_t Count = --Object->Uses;
    if (Count <= 0) delete Object;
    return Count;
}

void TProtection::SetProtection(TProtection* Value) {
    if (Value == ChainedObject) return;
    for (const TProtection* Link = Value; Link; Link = Link->ChainedObject)
        if (Link == this) throw EProtection(messages::CircularProtection);
    TProtection* Old = ChainedObject;
    ChainedObject = Value;
    AddUse(Value);
    ReleaseUse(Old);
}

void TProtection::BeginCoding(TAction Action) {
    if (ChainedObject) ChainedObject->BeginCoding(Action);
}

void TProtection::EndCoding(TAction Action) {
    if (ChainedObject) ChainedObject->EndCoding(Action);
}

void TProtection::CodeChunk(uint8_t* Buffer, int64_t Size, TAction Action) {
    if (ChainedObject) ChainedObject->CodeChunk(Buffer, Size, Action);
}

void TProtection::ReportProgress(int64_t Current, int64_t Maximal) {
    if (!ProgressHook.Routine) return;
    if (ProgressHook.HasObject && ProgressHook.Object.expired()) return;
    ProgressHook.Routine(*this, Current, Maximal);
}

void TProtection::ProcessStream(TStream* Source, TStream* Dest, int64_t Size, TAction Action) {
    if (!Source) return;
    if (!Dest) Dest = Source;
    if (Size < 0) {
        Size = Source->Size();
        Source->SetPosition(0);
    }
    BeginCoding(Action);
    const int64_t Total = Size;
    uint8_t Buffer[ProcessPieceSize] = {};
    try {
        ReportProgress(0, Total);
        if (Action == actCalculate) {
            while (Size > 0) {
                const int64_t N = Source->Read(Buffer, std::min(Size, ProcessPieceSize));
                if (N <= 0) break;
                CodeChunk(Buffer, N, actCalculate);
                Size -= N;
                ReportProgress(Total - Size, Total);
            }
        } else {
            int64_t ReadAt = Source->Position();
            int64_t WriteAt = Dest->Position();
            while (Size > 0) {
                Source->SetPosition(ReadAt);
                const int64_t N = Source->Read(Buffer, std::min(Size, ProcessPieceSize));
                ReadAt = Source->Position();
                if (N <= 0) break;
                CodeChunk(Buffer, N, Action);
                Dest->SetPosition(WriteAt);
                Dest->Write(Buffer, N);
                WriteAt = Dest->Position();
                Size -= N;
                ReportProgress(Total - Size, Total);
            }
        }
    } catch (...) {
        ReportProgress(0, 0);
        WipeBytes(Buffer, sizeof Buffer);
        EndCoding(Action);
        throw;
    }
    ReportProgress(0, 0);
    WipeBytes(Buffer, sizeof Buffer);
    EndCoding(Action);
}

namespace {

// Coding from a file whose coding in place was interrupted would code a mix
// of coded and plain bytes.
void RefuseInterruptedCoding(const struct stat& Info, const std::string& Name) {
    if (journal_place::Find(Name, Info))
        throw EFileError(FormatMessage(messages::HasInterruptedCoding, ShownName(Name).c_str()));
}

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

// The destination of a decryption to a new file, holding back the first
// window written to it until the decryption has been judged, so that
// nothing is written before; from then on it passes every write on.
class TJudgedStream final : public TStream {
  public:
    TJudgedStream(TStream& Inner, TFileStream& Source, const TFileCoding& Options)
        : Inner(Inner), Source(Source), Options(Options) {}
    ~TJudgedStream() override { WipeBytes(Held.data(), Held.size()); }

    int64_t Read(void*, int64_t) override { return 0; }
    void Write(const void* Buffer, int64_t Count) override {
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
    std::string Held;
    bool Judged = false;
    int64_t Pos = 0;
};

} // namespace

void TProtection::ProcessFile(const std::string& SourceName, const std::string& DestName,
                              TAction Action) {
    ProcessFile(SourceName, DestName, Action, TFileCoding{});
}

void TProtection::ProcessFile(const std::string& SourceName, const std::string& DestName,
                              TAction Action, const TFileCoding& Options) {
    if (Action == actCalculate) {
        // A read-only pass: nothing is written, whatever DestName says.
        TFileStream Source(SourceName, TFileStream::OpenMode::ReadOnly);
        Source.Lock(false);
        ProcessStream(&Source, &Source, Source.Size(), Action);
        return;
    }

    // "Same file" is a question of identity: another name for the source (a
    // hard or symbolic link, "./x" for "x") must be coded in place, never
    // created afresh over the source.
    const bool NoDest = TrimBlanks(DestName).empty();
    struct stat DestInfo {};
    const bool DestExists = !NoDest && ::stat(DestName.c_str(), &DestInfo) == 0;
    const bool InPlace = NoDest || [&] {
        struct stat SourceInfo {};
        return DestExists && ::stat(SourceName.c_str(), &SourceInfo) == 0 &&
               DestInfo.st_dev == SourceInfo.st_dev && DestInfo.st_ino == SourceInfo.st_ino;
    }();
    if (InPlace) {
        auto File = std::make_unique<TFileStream>(SourceName, TFileStream::OpenMode::ReadWrite);
        File->Lock(true);
        CodeInPlace(File, Action, Options);
        return;
    }
    CodeToNewFile(SourceName, DestName, DestExists ? &DestInfo : nullptr, Action, Options);
}

void TProtection::CodeToNewFile(const std::string& SourceName, const std::string& DestName,
                                const struct stat* Existing, TAction Action,
                                const TFileCoding& Options) {
    TFileStream Source(SourceName, TFileStream::OpenMode::ReadOnly);
    Source.Lock(false);
    const struct stat Before = Source.Status();
    RefuseInterruptedCoding(Before, SourceName);

    // An existing destination is refused before any work if it cannot be
    // replaced, and held against other coders until it is.
    std::unique_ptr<TFileStream> Replaced;
    if (Existing) {
        if (S_ISDIR(Existing->st_mode))
            RaiseFileError(messages::CannotCreateFile, DestName, EISDIR);
        // A device, a pipe or a socket is never replaced by a file.
        if (!S_ISREG(Existing->st_mode))
            throw EFileError(
                FormatMessage(messages::CannotCreateFile, ShownName(DestName).c_str()) +
                ": it exists and is not a regular file");
        if (::access(DestName.c_str(), W_OK) != 0)
            RaiseFileError(messages::CannotCreateFile, DestName, errno);
        if (S_ISREG(Existing->st_mode)) {
            const int Fd = ::open(DestName.c_str(), O_WRONLY | O_CLOEXEC);
            if (Fd < 0) RaiseFileError(messages::CannotCreateFile, DestName, errno);
            Replaced = std::make_unique<TFileStream>(Fd, DestName);
            Replaced->Lock(true);
        }
    }
    const bool Grouped = Options.Group && Before.st_size <= TFileGroup::SmallFile;
    if (Options.Group && !Grouped) Options.Group->Flush();
    auto Dest = std::make_unique<TNewFile>(DestName);
    // A new file takes the source's permissions; a replaced one keeps its own.
    Dest->SetPermissions(Before.st_mode & 0777);
    if (Grouped) {
        Source.SetCacheSize(Before.st_size);
        Dest->Stream().SetCacheSize(Before.st_size);
    }
    if (Action == actDecode && Options.JudgeDecoding) {
        TJudgedStream Judged(Dest->Stream(), Source, Options);
        ProcessStream(&Source, &Judged, Before.st_size, Action);
        Judged.Judge();
    } else {
        ProcessStream(&Source, &Dest->Stream(), Before.st_size, Action);
    }

    // What was coded must be the whole source as it was at the start.
    const struct stat After = Source.Status();
    if (Dest->Stream().Size() != Before.st_size || After.st_size != Before.st_size ||
        After.st_mtim.tv_sec != Before.st_mtim.tv_sec ||
        After.st_mtim.tv_nsec != Before.st_mtim.tv_nsec)
        throw EFileError(FormatMessage(messages::ChangedWhileCoded, ShownName(SourceName).c_str()) +
                         "; " + messages::NothingWritten + ".");
    if (Before.st_size == 0 && HoldsMore(Source, 0))
        throw EFileError(FormatMessage(messages::HoldsMoreThanItsSize,
                                       ShownName(SourceName).c_str(),
                                       static_cast<long long>(Before.st_size)));
    if (Grouped) {
        Dest->Stream().ReleaseCaches();
        Options.Group->AddNewFile(std::move(Dest), Options.ReplaceExisting, std::move(Replaced));
        return;
    }
    Dest->Commit(Options.ReplaceExisting);
}

std::string TProtection::ProcessText(std::string_view Text, TAction Action, int32_t Format) {
    if (Text.empty()) return {};
    TMemoryStream Stream(Action == actDecode
                             ? TextToBytes(Text.data(), static_cast<int64_t>(Text.size()), Format)
                             : std::string(Text));
    ProcessStream(&Stream, &Stream, Stream.Size(), Action);
    if (Action == actDecode) return Stream.Bytes();
    return BytesToText(Stream.Bytes(), Format);
}

int64_t TProtection::ProcessBuffer(void* Buffer, int64_t Size, TAction Action) {
    BeginCoding(Action);
    try {
        CodeChunk(static_cast<uint8_t*>(Buffer), Size, Action);
    } catch (...) {
        EndCoding(Action);
        throw;
    }
    EndCoding(Action);
    return Size;
}

} // namespace quorvath
