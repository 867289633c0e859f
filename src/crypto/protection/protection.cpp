/*
 * Drives data through a chain of use-counted coders. Each driver brackets its CodeChunk calls with
 * BeginCoding and EndCoding, and the base versions of these three only pass the call on to
 * ChainedObject. ProcessStream cuts its input into pieces, ProcessText runs it over a memory
 * stream, and ProcessBuffer codes the caller's memory in place as a single chunk without progress
 * reports.
 */
#include "crypto/protection/protection.h"

#include <utility>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "crypto/protection/exceptions.h"
#include "crypto/protection/string_format.h"
#include "crypto/protection/utilities.h"

namespace quorvath {

thread_local TProgressEvent ProgressHook;

TProtection::TProtection(TProtection* Protection) {
    SetProtection(Protection);
}

TProtection::~TProtection() {
    ReleaseUse(std::exchange(ChainedObject, nullptr));
}

int32_t TProtection::AddUse(TProtection* Object) {
    return Object ? ++Object->Uses : 0;
}

// An object starts with 0 uses, so releasing one that was never chained also deletes it and
// returns -1.
int32_t TProtection::ReleaseUse(TProtection* Object) {
    if (!Object) return 0;
    const int32_t Count = --Object->Uses;
    if (Count <= 0) delete Object;
    return Count;
}

// The ring check comes before any change, so a throw leaves the chain as it was. The new object
// gains its use before the old one loses its own: with A to B to C, setting C on A raises C to 2,
// and destroying B takes it back to 1 instead of deleting it.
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
    // Only Source is rewound; a separate Dest is written from wherever it stands.
    if (Size < 0) {
        Size = Source->Size();
        Source->SetPosition(0);
    }
    // Outside the try, so that EndCoding runs only for a run whose BeginCoding succeeded.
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
            // Source and Dest may be one stream with one position, so both places are kept here
            // and set before each use. In place, 10000 bytes go as 4096, 4096 and 1808, each piece
            // written back where it was read.
            int64_t ReadAt = Source->Position();
            int64_t WriteAt = Dest->Position();
            while (Size > 0) {
                Source->SetPosition(ReadAt);
                const int64_t N = Source->Read(Buffer, std::min(Size, ProcessPieceSize));
                ReadAt = Source->Position();
                // A source that ends early stops the loop without an error.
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

std::string TProtection::ProcessText(std::string_view Text, TAction Action, int32_t Format) {
    if (Text.empty()) return {};
    // Decoding undoes the text format before the run; the other actions apply it to the result.
    // actCalculate writes nothing back, so there the text itself comes out formatted.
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
