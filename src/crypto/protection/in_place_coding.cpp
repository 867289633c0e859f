// Coding a file in place, window by window under a journal (see
// coding_journal.h): the part of TProtection::ProcessFile that overwrites
// its source.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <unistd.h>

#include "crypto/protection/coding_journal.h"
#include "crypto/protection/exceptions.h"
#include "crypto/protection/file_group.h"
#include "crypto/protection/file_io.h"
#include "crypto/protection/protection.h"
#include "crypto/protection/stream.h"
#include "crypto/protection/utilities.h"

namespace quorvath {

struct TInPlaceRun {
    TFileStream& File;
    const TJournalSettings* Settings; // null: no journal is kept
    std::string JournalPath;
    std::unique_ptr<TCodingJournal> Journal;
    TJournalState State;
    bool Resumed = false;      // the run goes on from a journal found at the start
    bool Wrote = false;        // this run changed the file
    int64_t WindowWritten = 0; // bytes of the current window that reached the file
};

namespace {

TAction Inverse(TAction Action) {
    return Action == actEncode ? actDecode : actEncode;
}

bool SameTime(const timespec& A, const timespec& B) {
    return A.tv_sec == B.tv_sec && A.tv_nsec == B.tv_nsec;
}

[[noreturn]] void FailChanged(const std::string& Name) {
    throw EFileError(FormatMessage(messages::ChangedWhileCoded, ShownName(Name).c_str()));
}

// Size bytes at Offset, all of them: a file that ends early has changed.
void ReadAt(TFileStream& File, uint8_t* Into, int64_t Size, int64_t Offset) {
    for (int64_t Done = 0; Done < Size;) {
        const ssize_t N =
            ::pread(File.Handle(), Into + Done, static_cast<size_t>(Size - Done), Offset + Done);
        if (N < 0 && errno == EINTR) continue;
        if (N < 0) RaiseFileError(messages::CannotReadFile, File.FileName(), errno);
        if (N == 0) FailChanged(File.FileName());
        Done += N;
    }
}

// The name a journal lists the file under, whatever folder a later program
// starts in. Not resolved through links: that costs a system call per folder
// of the path, for every small file of a group.
std::string FullPath(const std::string& Name) {
    std::error_code Ignored;
    return std::filesystem::absolute(Name, Ignored).lexically_normal().string();
}

} // namespace

void TProtection::CodeInPlace(std::unique_ptr<TFileStream>& FileHeld, TAction Action,
                              const TFileCoding& Options) {
    TFileStream& File = *FileHeld;
    const struct stat Info = File.Status();
    const bool Journaled = Options.Journal && (Action == actEncode || Action == actDecode);
    TInPlaceRun Run{File, Journaled ? Options.Journal : nullptr, {}, {}, {}, false, false, 0};
    const std::string& Name = File.FileName();

    std::optional<std::pair<std::string, TJournalState>> Found;
    try {
        Run.JournalPath = TCodingJournal::PathFor(Info.st_dev, Info.st_ino);
        Found = TCodingJournal::Find(Info.st_dev, Info.st_ino);
    } catch (const EFileError&) {
        if (Journaled) throw; // a journal is needed and has no place
    }
    if (Found && !Journaled)
        throw EFileError(FormatMessage(messages::HasInterruptedCoding, ShownName(Name).c_str()));
    if (!Found && Journaled && Options.Group && Info.st_size > 0 &&
        Info.st_size <= TFileGroup::SmallFile) {
        CodeSmallFileInGroup(FileHeld, Action, Options, Info);
        return;
    }
    if (Options.Group) Options.Group->Flush();

    TJournalState& State = Run.State;
    if (Found) {
        // Going on from an interrupted run: only with the same file, the same
        // settings and the same key.
        State = std::move(Found->second);
        const TJournalSettings& Mine = *Run.Settings;
        // Bytes added at the end since are left as they are; a file that lost
        // bytes can no longer be put right.
        if (Info.st_size < State.Size || State.Layers.empty())
            throw EFileError(FormatMessage(messages::ChangedSinceInterrupted,
                                           ShownName(Name).c_str(), Run.JournalPath.c_str()));
        State.Size = Info.st_size;
        if (State.Coder.Cipher != Mine.Cipher || State.Coder.Mode != Mine.Mode ||
            State.Coder.KeyHash != Mine.KeyHash)
            throw EFileError(FormatMessage(messages::OtherSettings, ShownName(Name).c_str(),
                                           State.Coder.Cipher.c_str(), State.Coder.Mode.c_str(),
                                           State.Coder.KeyHash.c_str()));
        if (Mine.KeyCheck(State.Coder.Salt).get() != State.Coder.Check)
            throw EFileError(FormatMessage(messages::OtherPassPhrase, ShownName(Name).c_str()));
        Run.Resumed = true;
        Run.Journal = std::make_unique<TCodingJournal>(Run.JournalPath);
        if (Found->first != Run.JournalPath) {
            // The file was coded in a group: it takes its state into a
            // journal of its own before the group lets it go.
            Run.Journal->Save(State);
            TCodingJournal::Forget(Found->first, Info.st_dev, Info.st_ino);
        }
        if (!State.Window.empty()) {
            // The window that was being written: put it in whole again. Its
            // bytes are the coded form, the pass's output when encoding and
            // its input when decoding.
            for (size_t Done = 0; Done < State.Window.size();) {
                const ssize_t N = file_io::WriteAt(File.Handle(), State.Window.data() + Done,
                                                   State.Window.size() - Done,
                                                   State.WindowOffset + static_cast<int64_t>(Done));
                if (N < 0 && errno == EINTR) continue;
                if (N < 0) RaiseFileError(messages::CannotWriteFile, Name, errno);
                Done += static_cast<size_t>(N);
            }
            File.DataSync();
            TJournalLayer& Top = State.Layers.back();
            Top.Done = State.WindowOffset +
                       (Top.Direction == actEncode ? static_cast<int64_t>(State.Window.size()) : 0);
            State.Window.clear();
            State.ModifiedAt = File.Status().st_mtim;
            Run.Journal->Save(State);
        }
        State.ModifiedAt = File.Status().st_mtim;
    } else {
        State.Device = Info.st_dev;
        State.Inode = Info.st_ino;
        State.Size = Info.st_size;
        State.ModifiedAt = Info.st_mtim;
        State.Path = FullPath(Name);
        if (Journaled) {
            // The check itself is made with the journal (see CodeLayer).
            State.Coder = {Run.Settings->Cipher,
                           Run.Settings->Mode,
                           Run.Settings->KeyHash,
                           Run.Settings->NewSalt,
                           {}};
        }
        State.Layers.push_back({Action, Info.st_size, 0});
    }

    try {
        // Passes in the other direction are undone first (each undo ends its
        // pass and itself); a pass in this direction is finished.
        while (!State.Layers.empty()) {
            const TJournalLayer Top = State.Layers.back();
            if (Top.Direction != Action) State.Layers.push_back({Action, Top.Done, 0});
            CodeLayer(Run);
            State.Layers.pop_back();
            if (!State.Layers.empty()) State.Layers.pop_back();
            if (Run.Journal && !State.Layers.empty()) Run.Journal->Save(State);
        }
        // The journal goes while the lock is held: no other coder may find
        // it after the work is done.
        File.Sync();
        if (Run.Journal) Run.Journal->Remove();
        File.Close();
    } catch (Exception& Failure) {
        if (!Run.Wrote && !Run.Resumed && Run.Journal) {
            // Nothing of the file was touched: no record is needed.
            try {
                Run.Journal->Remove();
            } catch (const Exception&) {
            }
            throw;
        }
        if (!State.Layers.empty()) {
            const TJournalLayer& Top = State.Layers.back();
            const int64_t Coded = Top.Done + Run.WindowWritten;
            if (Coded > 0 || Run.Resumed) {
                Failure.Message +=
                    "\n" + FormatMessage(messages::PartlyCoded, ShownName(Name).c_str(),
                                         static_cast<long long>(Coded),
                                         static_cast<long long>(Top.Limit));
                if (Run.Journal) Failure.Message += std::string(" ") + messages::FinishOrUndo;
            }
        }
        throw;
    }
}

namespace {

// The second half of a window's work, on a thread of its own so that the
// next window is coded while this one reaches the disk: its coded form into
// the journal, synced; then the window over the file, synced. Only this
// thread touches Run while it works.
void WriteWindow(TInPlaceRun& Run, int64_t At, int64_t Size, const uint8_t* Output,
                 const uint8_t* Coded) {
    TJournalState& State = Run.State;
    TFileStream& File = Run.File;
    // Nobody else may have written to the file meanwhile.
    const struct stat Now = File.Status();
    if (Now.st_size != State.Size || !SameTime(Now.st_mtim, State.ModifiedAt))
        FailChanged(File.FileName());
    if (Run.Journal) {
        State.WindowOffset = At;
        State.Window.assign(reinterpret_cast<const char*>(Coded), static_cast<size_t>(Size));
        Run.Journal->Save(State);
        State.Window.clear();
    }
    Run.WindowWritten = 0;
    while (Run.WindowWritten < Size) {
        const ssize_t N =
            file_io::WriteAt(File.Handle(), Output + Run.WindowWritten,
                             static_cast<size_t>(Size - Run.WindowWritten), At + Run.WindowWritten);
        if (N < 0 && errno == EINTR) continue;
        if (N < 0) RaiseFileError(messages::CannotWriteFile, File.FileName(), errno);
        Run.Wrote = true;
        Run.WindowWritten += N;
    }
    File.DataSync();
    State.Layers.back().Done = At + Size;
    Run.WindowWritten = 0;
    State.ModifiedAt = File.Status().st_mtim;
}

} // namespace

void TProtection::CodeLayer(TInPlaceRun& Run) {
    TJournalState& State = Run.State;
    const TJournalLayer Layer = State.Layers.back(); // its Done moves on in WriteWindow
    TFileStream& File = Run.File;
    const TAction Action = Layer.Direction;
    const bool KeepsInput = Action == actDecode; // the journal keeps the coded form

    BeginCoding(Action);
    // Two of each: one window is coded while the other is written.
    const size_t BufferSize = static_cast<size_t>(std::min(InPlaceWindowSize, Layer.Limit));
    std::string Windows[2] = {std::string(BufferSize, '\0'), std::string(BufferSize, '\0')};
    std::string Inputs[2] = {std::string(KeepsInput ? BufferSize : 0, '\0'),
                             std::string(KeepsInput ? BufferSize : 0, '\0')};
    std::future<void> Writing;
    const auto Finish = [&] {
        if (Writing.valid()) Writing.wait(); // its failure, if any, is already in Run
        ReportProgress(0, 0);
        for (int I = 0; I < 2; ++I) {
            WipeBytes(Windows[I].data(), Windows[I].size());
            WipeBytes(Inputs[I].data(), Inputs[I].size());
        }
        EndCoding(Action);
    };
    try {
        ReportProgress(Layer.Done, Layer.Limit);
        auto* Bytes = reinterpret_cast<uint8_t*>(Windows[0].data());
        // The chaining register where the pass stopped: the coded part run
        // through the other direction leaves the register as coding it did.
        for (int64_t At = 0; Layer.Done < Layer.Limit && At < Layer.Done;) {
            const int64_t Size =
                std::min<int64_t>(static_cast<int64_t>(BufferSize), Layer.Done - At);
            ReadAt(File, Bytes, Size, At);
            for (int64_t Piece = 0; Piece < Size; Piece += ProcessPieceSize)
                CodeChunk(Bytes + Piece, std::min(ProcessPieceSize, Size - Piece), Inverse(Action));
            At += Size;
        }
        int Slot = 0;
        for (int64_t At = Layer.Done; At < Layer.Limit; Slot ^= 1) {
            const int64_t Size =
                std::min<int64_t>(static_cast<int64_t>(BufferSize), Layer.Limit - At);
            Bytes = reinterpret_cast<uint8_t*>(Windows[Slot].data());
            ReadAt(File, Bytes, Size, At);
            if (KeepsInput) std::memcpy(Inputs[Slot].data(), Bytes, static_cast<size_t>(Size));
            for (int64_t Piece = 0; Piece < Size; Piece += ProcessPieceSize) {
                CodeChunk(Bytes + Piece, std::min(ProcessPieceSize, Size - Piece), Action);
                ReportProgress(At + std::min(Piece + ProcessPieceSize, Size), Layer.Limit);
            }
            if (Writing.valid()) Writing.get(); // the window before is on the disk
            if (Run.Settings && !Run.Journal) {
                // The key's check is made with the journal, once the key has
                // shown itself usable (a cipher without a key fails to begin).
                State.Coder.Check = Run.Settings->KeyCheck(State.Coder.Salt).get();
                Run.Journal = std::make_unique<TCodingJournal>(Run.JournalPath);
            }
            const auto* Coded = reinterpret_cast<const uint8_t*>(KeepsInput ? Inputs[Slot].data()
                                                                            : Windows[Slot].data());
            Writing = std::async(std::launch::async, WriteWindow, std::ref(Run), At, Size,
                                 static_cast<const uint8_t*>(Bytes), Coded);
            At += Size;
        }
        if (Writing.valid()) Writing.get();
    } catch (...) {
        Finish();
        throw;
    }
    Finish();
}

void TProtection::CodeSmallFileInGroup(std::unique_ptr<TFileStream>& File, TAction Action,
                                       const TFileCoding& Options, const struct stat& Info) {
    // The whole file in one window, coded in memory; the group writes it.
    const int64_t Size = Info.st_size;
    std::string Output(static_cast<size_t>(Size), '\0');
    auto* Bytes = reinterpret_cast<uint8_t*>(Output.data());
    TJournalState State;
    BeginCoding(Action);
    try {
        ReportProgress(0, Size);
        ReadAt(*File, Bytes, Size, 0);
        // The journal keeps the coded form: the output while encoding, the
        // input while decoding.
        if (Action == actDecode) State.Window = Output;
        for (int64_t Piece = 0; Piece < Size; Piece += ProcessPieceSize) {
            CodeChunk(Bytes + Piece, std::min(ProcessPieceSize, Size - Piece), Action);
            ReportProgress(std::min(Piece + ProcessPieceSize, Size), Size);
        }
        // Encoding, the window is the output itself: the group writes the
        // file from the window.
        if (Action == actEncode) State.Window = std::move(Output);
    } catch (...) {
        ReportProgress(0, 0);
        WipeBytes(Output.data(), Output.size());
        WipeBytes(State.Window.data(), State.Window.size());
        EndCoding(Action);
        throw;
    }
    ReportProgress(0, 0);
    EndCoding(Action);
    State.Device = Info.st_dev;
    State.Inode = Info.st_ino;
    State.Size = Size;
    State.ModifiedAt = Info.st_mtim;
    State.Path = FullPath(File->FileName());
    const TJournalSettings& Settings = *Options.Journal;
    State.Coder = {Settings.Cipher, Settings.Mode, Settings.KeyHash, Settings.NewSalt, {}};
    State.Layers.push_back({Action, Size, 0});
    Options.Group->AddInPlace(std::move(File), std::move(State),
                              Settings.KeyCheck(Settings.NewSalt), std::move(Output));
}

} // namespace quorvath
