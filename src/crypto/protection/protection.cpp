#include "crypto/protection/protection.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "crypto/protection/exceptions.h"
#include "crypto/protection/new_file.h"
#include "crypto/protection/string_format.h"
#include "crypto/protection/utilities.h"

namespace quorvath {

TProgressEvent ProgressHook;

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

struct stat FileIdentity(const std::string& Name, bool& Exists) {
    struct stat Info {};
    Exists = ::stat(Name.c_str(), &Info) == 0;
    return Info;
}

[[noreturn]] void FailOnFile(const char* Message, const std::string& Name, int Error) {
    throw EFileError(FormatMessage(Message, Name.c_str()) + ": " + SystemReason(Error));
}

} // namespace

void TProtection::ProcessFile(const std::string& SourceName, const std::string& DestName,
                              TAction Action) {
    if (Action == actCalculate) {
        // A read-only pass: nothing is written, whatever DestName says.
        TFileStream Source(SourceName, TFileStream::OpenMode::ReadOnly);
        ProcessStream(&Source, &Source, Source.Size(), Action);
        return;
    }

    // "Same file" is a question of identity: another name for the source (a
    // hard or symbolic link, "./x" for "x") must be coded in place, never
    // created afresh over the source.
    bool SourceExists = false, DestExists = false;
    const struct stat SourceInfo = FileIdentity(SourceName, SourceExists);
    const bool InPlace = TrimBlanks(DestName).empty() || (SourceExists && [&] {
                             const struct stat DestInfo = FileIdentity(DestName, DestExists);
                             return DestExists && DestInfo.st_dev == SourceInfo.st_dev &&
                                    DestInfo.st_ino == SourceInfo.st_ino;
                         }());

    if (InPlace) {
        TFileStream Stream(SourceName, TFileStream::OpenMode::ReadWrite);
        const int64_t Total = Stream.Size();
        try {
            ProcessStream(&Stream, &Stream, Total, Action);
            Stream.Close();
        } catch (Exception& Failure) {
            try {
                Stream.Flush(); // what was coded goes to the file, so the count below holds
            } catch (const Exception&) {
            }
            if (Stream.Written() > 0)
                Failure.Message += "\n" + FormatMessage(messages::PartlyCoded, SourceName.c_str(),
                                                        static_cast<long long>(Stream.Written()),
                                                        static_cast<long long>(Total));
            throw;
        }
        return;
    }

    TFileStream Source(SourceName, TFileStream::OpenMode::ReadOnly);
    struct stat DestInfo {};
    if (::stat(DestName.c_str(), &DestInfo) == 0) {
        if (S_ISDIR(DestInfo.st_mode)) FailOnFile(messages::CannotCreateFile, DestName, EISDIR);
        if (::access(DestName.c_str(), W_OK) != 0)
            FailOnFile(messages::CannotCreateFile, DestName, errno);
    }
    // A new file takes the source's permissions; a replaced one keeps its own.
    const mode_t Permissions = SourceInfo.st_mode & 0777;
    // Written under a temporary name and put in place only when complete,
    // so a failure never leaves a truncated file that could pass for a
    // finished one.
    TNewFile Dest(DestName);
    Dest.SetPermissions(Permissions);
    ProcessStream(&Source, &Dest.Stream(), Source.Size(), Action);
    Dest.Commit(true);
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
