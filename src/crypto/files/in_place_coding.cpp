#include "crypto/files/in_place_coding.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <future>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "crypto/files/file_group.h"
#include "crypto/files/file_io.h"
#include "crypto/files/file_stream.h"
#include "crypto/files/journal_place.h"
#include "crypto/protection/exceptions.h"
#include "crypto/protection/utilities.h"

namespace quorvath {

namespace {

TAction Inverse(TAction Action) {
    return Action == actEncode ? actDecode : actEncode;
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

uint32_t AddCrc(uint32_t Crc, const void* Bytes, int64_t Size) {
    return ~Crc32(~Crc, Bytes, Size);
}

// A buffer of coded or plain bytes, wiped when it goes.
struct TWipedBuffer {
    explicit TWipedBuffer(size_t Size) : Bytes(Size, '\0') {}
    ~TWipedBuffer() { WipeBytes(Bytes.data(), Bytes.size()); }
    TWipedBuffer(const TWipedBuffer&) = delete;
    TWipedBuffer& operator=(const TWipedBuffer&) = delete;
    uint8_t* Data() { return reinterpret_cast<uint8_t*>(Bytes.data()); }
    std::string Bytes;
};

// One coding of a file in place: the state its journal records, the layers
// coded one after the other, and what is said when it fails.
class TInPlaceCoding {
  public:
    TInPlaceCoding(TProtection& Coder, TFileStream& File, TAction Action,
                   const TFileCoding& Options)
        : Coder(Coder), File(File), Action(Action), Options(Options),
          Settings(Options.Journal && (Action == actEncode || Action == actDecode) ? Options.Journal
                                                                                   : nullptr) {}

    // Goes on from the journal found (true: nothing is left to do), or
    // begins afresh; then codes the layers and ends the journal.
    void Run(std::optional<journal_place::TFound> Found, const struct stat& Info);

  private:
    void Begin(const struct stat& Info);
    bool Resume(journal_place::TFound& Found, const struct stat& Info);
    // Proves that the file holds what State records, writing nothing;
    // returns the window decoded (each byte of the window in the file must
    // be the window's or this one's). Throws EJournalRefused otherwise.
    std::string Prove(const std::string& JournalPath);
    // Passes in the other direction are undone first (each undo ends its
    // pass and itself); a pass in this direction is finished.
    void CodeLayers();
    void CodeLayer();
    // The second half of a window's work, on a thread of its own so that the
    // next window is coded while this one reaches the disk: its coded form
    // into the journal, synced; then the window over the file, synced. Only
    // that thread touches the state while it works.
    void WriteWindow(int64_t At, int64_t Size, const uint8_t* Output, const uint8_t* Coded,
                     std::optional<uint32_t> Next);
    // The journal goes while the lock is held: no other coder may find it
    // after the work is done. A journal that cannot go is told, the coding
    // being done all the same.
    void EndJournal();
    void TellFailure(Exception& Failure);

    TProtection& Coder;
    TFileStream& File;
    const TAction Action;
    const TFileCoding& Options;
    const TJournalSettings* const Settings; // null: no journal is kept
    std::unique_ptr<TCodingJournal> Journal;
    TJournalState State;
    bool Resumed = false;      // the coding goes on from a journal found at the start
    bool Wrote = false;        // this coding changed the file
    int64_t WindowWritten = 0; // bytes of the current window that reached the file
};

void TInPlaceCoding::Run(std::optional<journal_place::TFound> Found, const struct stat& Info) {
    if (Found) {
        if (Resume(*Found, Info)) return;
    } else {
        Begin(Info);
    }
    try {
        CodeLayers();
        File.Sync();
        // Coded: its name must still be this file's, or what was coded is
        // no longer where the user looks for it.
        struct stat Now {};
        const bool Replaced = ::stat(File.FileName().c_str(), &Now) != 0 ||
                              Now.st_dev != Info.st_dev || Now.st_ino != Info.st_ino;
        if (Journal) EndJournal();
        File.Close();
        if (Replaced)
            throw EFileError(
                FormatMessage(messages::ReplacedWhileCoded, ShownName(File.FileName()).c_str()));
    } catch (Exception& Failure) {
        TellFailure(Failure);
        throw;
    }
}

void TInPlaceCoding::Begin(const struct stat& Info) {
    State.Device = Info.st_dev;
    State.Inode = Info.st_ino;
    State.Stamp = TFileStamp::Of(Info);
    State.Path = journal_place::Absolute(File.FileName());
    // The check of the key is made with the journal (see CodeLayer).
    if (Settings)
        State.Coder = {Settings->Cipher, Settings->Mode, Settings->KeyHash, Settings->NewSalt, {}};
    State.Layers.push_back({Action, Info.st_size, 0, 0});
}

bool TInPlaceCoding::Resume(journal_place::TFound& Found, const struct stat& Info) {
    const std::string& Name = File.FileName();
    const std::string JournalPath = Found.Journal->Path();
    State = std::move(Found.State);
    // Going on only with the same settings and the same key.
    if (State.Coder.Cipher != Settings->Cipher || State.Coder.Mode != Settings->Mode ||
        State.Coder.KeyHash != Settings->KeyHash)
        throw EFileError(FormatMessage(messages::OtherSettings, ShownName(Name).c_str(),
                                       State.Coder.Cipher.c_str(), State.Coder.Mode.c_str(),
                                       State.Coder.KeyHash.c_str()));
    if (Settings->KeyCheck(State.Coder.Salt).get() != State.Coder.Check)
        throw EFileError(FormatMessage(messages::OtherPassPhrase, ShownName(Name).c_str()));
    // A file that lost bytes can no longer be put right; bytes added at the
    // end since are kept by an undo, but finishing would leave them as they
    // are.
    if (Info.st_size < State.Stamp.Size)
        throw EFileError(FormatMessage(messages::ChangedSinceInterrupted, ShownName(Name).c_str(),
                                       JournalPath.c_str()));
    if (Info.st_size > State.Stamp.Size && Action == State.Layers.front().Direction)
        throw EFileError(FormatMessage(messages::GrewSinceInterrupted, ShownName(Name).c_str(),
                                       static_cast<long long>(Info.st_size - State.Stamp.Size)));
    const auto Damaged = [&](const std::string& Why) {
        return EJournalRefused(FormatMessage(messages::JournalDamaged, ShownName(Name).c_str(),
                                             ShownName(JournalPath).c_str(), Why.c_str()));
    };
    // A record that may not be the newest is trusted only where the file
    // proves it: by the piece after its window, or as the whole coding.
    const bool OneWindow = State.IsOneWindow();
    if (!Found.Doubt.empty() && !State.NextCheck && !OneWindow) throw Damaged(Found.Doubt);
    // Records of several files are of small files, each its one window;
    // any other state is written in a journal of its own.
    if (Found.States > 1 && !OneWindow)
        throw Damaged("it names several files, not each in one window");
    std::string Decoded;
    try {
        Decoded = Prove(JournalPath);
    } catch (const EJournalRefused&) {
        // The record did not prove itself: a newer one, damaged, is why.
        if (Found.Doubt.empty()) throw;
        throw Damaged(Found.Doubt);
    }
    Resumed = true;
    Journal = std::move(Found.Journal);

    if (OneWindow) {
        // The whole coding is the window: finishing writes its coded form
        // when encoding and its decoding when decoding; undoing writes the
        // other. Again from the start if this coding is cut short too.
        const std::string& Target = Action == actEncode ? State.Window : Decoded;
        Wrote = true;
        file_io::WriteAllAt(File.Handle(), Target.data(), Target.size(), 0, Name);
        WipeBytes(Decoded.data(), Decoded.size());
        File.Sync();
        EndJournal();
        File.Close();
        return true;
    }
    WipeBytes(Decoded.data(), Decoded.size());
    if (!State.Window.empty()) {
        // The window that was being written: put it in whole again. Its
        // bytes are the coded form, the pass's output when encoding and its
        // input when decoding.
        Wrote = true;
        file_io::WriteAllAt(File.Handle(), State.Window.data(), State.Window.size(),
                            State.WindowOffset, Name);
        File.DataSync();
        TJournalLayer& Top = State.Layers.back();
        if (Top.Direction == actEncode) {
            Top.Done += static_cast<int64_t>(State.Window.size());
            Top.CodedCrc = AddCrc(Top.CodedCrc, State.Window.data(),
                                  static_cast<int64_t>(State.Window.size()));
        }
        State.Window.clear();
    }
    State.Stamp = TFileStamp::Of(File.Status());
    return false;
}

std::string TInPlaceCoding::Prove(const std::string& JournalPath) {
    const TJournalLayer& Top = State.Layers.back();
    const auto Refuse = [&](const char* Why) {
        throw EJournalRefused(FormatMessage(messages::NotThisFile,
                                            ShownName(File.FileName()).c_str(),
                                            ShownName(JournalPath).c_str(), Why));
    };
    const bool Encoded = Top.Direction == actEncode; // the file holds coded output before Done
    const int64_t WindowSize = static_cast<int64_t>(State.Window.size());
    TWipedBuffer Buffer(
        static_cast<size_t>(std::clamp<int64_t>(Top.Done, ProcessPieceSize, InPlaceWindowSize)));
    std::string Decoded = State.Window;
    auto* Window = reinterpret_cast<uint8_t*>(Decoded.data());

    Coder.BeginCoding(Top.Direction);
    try {
        // The bytes before the window, run through the other direction as
        // when going on: their coded form is the output while encoding, the
        // input of the encoding of plain bytes while decoding.
        uint32_t Crc = 0;
        for (int64_t At = 0; At < Top.Done;) {
            const int64_t Size = std::min<int64_t>(InPlaceWindowSize, Top.Done - At);
            uint8_t* Bytes = Buffer.Data();
            ReadAt(File, Bytes, Size, At);
            if (Encoded) Crc = AddCrc(Crc, Bytes, Size);
            for (int64_t Piece = 0; Piece < Size; Piece += ProcessPieceSize)
                Coder.CodeChunk(Bytes + Piece, std::min(ProcessPieceSize, Size - Piece),
                                Inverse(Top.Direction));
            if (!Encoded) Crc = AddCrc(Crc, Bytes, Size);
            At += Size;
        }
        if (Crc != Top.CodedCrc) Refuse("the bytes it coded before the window are not there");

        // The window: its coded form is in the record, its plain form is
        // that decoded. Each byte of the file must be one or the other.
        for (int64_t Piece = 0; Piece < WindowSize; Piece += ProcessPieceSize)
            Coder.CodeChunk(Window + Piece, std::min(ProcessPieceSize, WindowSize - Piece),
                            actDecode);
        TWipedBuffer Now(State.Window.size());
        ReadAt(File, Now.Data(), WindowSize, State.WindowOffset);
        for (size_t I = 0; I < State.Window.size(); ++I)
            if (Now.Bytes[I] != State.Window[I] && Now.Bytes[I] != Decoded[I])
                Refuse("its window holds neither its old bytes nor its new ones");

        // The first piece after the window, as the coder left it: no newer
        // record moved the work on past this one.
        if (State.NextCheck) {
            const int64_t After = Top.Done + WindowSize;
            const int64_t Size = std::min(ProcessPieceSize, Top.Limit - After);
            uint8_t* Bytes = Buffer.Data();
            ReadAt(File, Bytes, Size, After);
            if (Encoded) Coder.CodeChunk(Bytes, Size, actEncode);
            if (AddCrc(0, Bytes, Size) != *State.NextCheck)
                Refuse("the bytes after its window were changed: a newer record is missing");
        }
    } catch (...) {
        Coder.EndCoding(Top.Direction);
        WipeBytes(Decoded.data(), Decoded.size());
        throw;
    }
    Coder.EndCoding(Top.Direction);
    return Decoded;
}

void TInPlaceCoding::CodeLayers() {
    while (!State.Layers.empty()) {
        const TJournalLayer Top = State.Layers.back();
        if (Top.Direction != Action) State.Layers.push_back({Action, Top.Done, 0, 0});
        CodeLayer();
        State.Layers.pop_back();
        if (!State.Layers.empty()) State.Layers.pop_back();
    }
}

void TInPlaceCoding::WriteWindow(int64_t At, int64_t Size, const uint8_t* Output,
                                 const uint8_t* Coded, std::optional<uint32_t> Next) {
    // Nobody else may have written to the file meanwhile.
    if (!State.Stamp.Unchanged(File.Status())) FailChanged(File.FileName());
    if (Settings) {
        State.WindowOffset = At;
        State.Window.assign(reinterpret_cast<const char*>(Coded), static_cast<size_t>(Size));
        State.NextCheck = Next;
        if (Journal)
            Journal->Save(State);
        else
            Journal = journal_place::Begin(File.FileName(), State);
        State.Window.clear();
    }
    WindowWritten = 0;
    file_io::WriteAllAt(File.Handle(), Output, static_cast<size_t>(Size), At, File.FileName(),
                        &WindowWritten);
    Wrote = true;
    File.DataSync();
    TJournalLayer& Top = State.Layers.back();
    Top.Done = At + Size;
    Top.CodedCrc = AddCrc(Top.CodedCrc, Coded, Size);
    WindowWritten = 0;
    State.Stamp = TFileStamp::Of(File.Status());
}

void TInPlaceCoding::CodeLayer() {
    const TJournalLayer Layer = State.Layers.back(); // its Done moves on in WriteWindow
    const TAction Direction = Layer.Direction;
    const bool KeepsInput = Direction == actDecode; // the journal keeps the coded form

    Coder.BeginCoding(Direction);
    // Two of each: one window is coded while the other is written.
    const size_t BufferSize =
        static_cast<size_t>(std::max<int64_t>(std::min(InPlaceWindowSize, Layer.Limit), 1));
    std::string Windows[2] = {std::string(BufferSize, '\0'), std::string(BufferSize, '\0')};
    std::string Inputs[2] = {std::string(KeepsInput ? BufferSize : 0, '\0'),
                             std::string(KeepsInput ? BufferSize : 0, '\0')};
    std::future<void> Writing;
    const auto Finish = [&] {
        if (Writing.valid()) Writing.wait(); // its failure, if any, is already in the state
        Coder.ReportProgress(0, 0);
        for (int I = 0; I < 2; ++I) {
            WipeBytes(Windows[I].data(), Windows[I].size());
            WipeBytes(Inputs[I].data(), Inputs[I].size());
        }
        Coder.EndCoding(Direction);
    };
    // Reads the bytes [From, To) of the window that begins at Start into
    // the window's buffer at once and codes them piece by piece; the coded
    // form of those bytes.
    const auto CodeWindowPart = [&](int Slot, int64_t Start, int64_t From, int64_t To) {
        auto* Bytes = reinterpret_cast<uint8_t*>(Windows[Slot].data()) + From;
        ReadAt(File, Bytes, To - From, Start + From);
        uint8_t* Input = nullptr;
        if (KeepsInput) {
            Input = reinterpret_cast<uint8_t*>(Inputs[Slot].data()) + From;
            std::memcpy(Input, Bytes, static_cast<size_t>(To - From));
        }
        CodeWindow(Coder, Bytes, To - From, Direction, Options, Start + From, Layer.Limit);
        return static_cast<const uint8_t*>(KeepsInput ? Input : Bytes);
    };
    const auto WindowSize = [&](int64_t Start) {
        return std::min<int64_t>(static_cast<int64_t>(BufferSize), Layer.Limit - Start);
    };
    try {
        Coder.ReportProgress(Layer.Done, Layer.Limit);
        auto* Bytes = reinterpret_cast<uint8_t*>(Windows[0].data());
        // The chaining register where the pass stopped: the coded part run
        // through the other direction leaves the register as coding it did.
        for (int64_t At = 0; Layer.Done < Layer.Limit && At < Layer.Done;) {
            const int64_t Size =
                std::min<int64_t>(static_cast<int64_t>(BufferSize), Layer.Done - At);
            ReadAt(File, Bytes, Size, At);
            for (int64_t Piece = 0; Piece < Size; Piece += ProcessPieceSize)
                Coder.CodeChunk(Bytes + Piece, std::min(ProcessPieceSize, Size - Piece),
                                Inverse(Direction));
            At += Size;
        }
        // A decryption begun now is judged on its first window before
        // anything is written, the journal included.
        const bool Judged = Direction == actDecode && Options.JudgeDecoding && !Resumed &&
                            State.Layers.size() == 1 && Layer.Done == 0;
        int Slot = 0;
        int64_t FirstPieces = 0; // bytes of the window at hand coded already
        for (int64_t At = Layer.Done; At < Layer.Limit; Slot ^= 1) {
            const int64_t Size = WindowSize(At);
            if (FirstPieces < Size) CodeWindowPart(Slot, At, FirstPieces, Size);
            if (Judged && At == 0)
                Options.JudgeDecoding(File.FileName(),
                                      std::string_view(Inputs[Slot]).substr(0, size_t(Size)),
                                      std::string_view(Windows[Slot]).substr(0, size_t(Size)));
            if (Writing.valid()) Writing.get(); // the window before is on the disk
            // The first piece of the next window, into the other buffer: the
            // record of this one holds the check of its coded form.
            std::optional<uint32_t> Next;
            FirstPieces = 0;
            if (Settings && At + Size < Layer.Limit) {
                const int64_t Length = std::min(ProcessPieceSize, WindowSize(At + Size));
                Next = AddCrc(0, CodeWindowPart(Slot ^ 1, At + Size, 0, Length), Length);
                FirstPieces = Length;
            }
            // The key's check is made with the journal, once the key has
            // shown itself usable (a cipher without a key fails to begin).
            if (Settings && !Journal)
                State.Coder.Check = Settings->KeyCheck(State.Coder.Salt).get();
            const auto* Output = reinterpret_cast<const uint8_t*>(Windows[Slot].data());
            const auto* Coded =
                KeepsInput ? reinterpret_cast<const uint8_t*>(Inputs[Slot].data()) : Output;
            Writing = std::async(std::launch::async, &TInPlaceCoding::WriteWindow, this, At, Size,
                                 Output, Coded, Next);
            At += Size;
        }
        if (Writing.valid()) Writing.get();
    } catch (...) {
        Finish();
        throw;
    }
    Finish();
}

void TInPlaceCoding::EndJournal() {
    try {
        Journal->Unname(Journal->Path());
    } catch (const Exception& Failure) {
        // A later run proves the journal against the file and finds
        // nothing left to do.
        if (Options.Notice)
            Options.Notice(FormatMessage(messages::JournalLeft, ShownName(File.FileName()).c_str(),
                                         Failure.what()));
    }
}

void TInPlaceCoding::TellFailure(Exception& Failure) {
    if (!Wrote && WindowWritten == 0 && !Resumed && Journal) {
        // Nothing of the file was touched: no record is needed.
        try {
            Journal->Unname(Journal->Path());
        } catch (const Exception&) {
        }
        return;
    }
    if (State.Layers.empty()) return;
    const TJournalLayer& Top = State.Layers.back();
    const int64_t Coded = Top.Done + WindowWritten;
    if (Coded > 0 || Resumed)
        Failure.TellPartlyCoded({File.FileName(), Coded, Top.Limit, Journal != nullptr});
}

// A small file coded in memory, in one window; it joins the group, which
// writes it with the others. Named: the group made its name of the journal
// beside it (NameBeside); the group has it once the file joins.
void CodeSmallFileInGroup(TProtection& Coder, std::unique_ptr<TFileStream>& File, TAction Action,
                          const TFileCoding& Options, const struct stat& Info,
                          const std::string& Full, bool& Named) {
    const int64_t Size = Info.st_size;
    std::string Output(static_cast<size_t>(Size), '\0');
    auto* Bytes = reinterpret_cast<uint8_t*>(Output.data());
    TJournalState State;
    // Encoded later, with the group's other files.
    std::shared_ptr<TLaterEncoder> Later = Action == actEncode ? Options.EncodeLater : nullptr;
    Coder.BeginCoding(Action);
    try {
        Coder.ReportProgress(0, Size);
        ReadAt(*File, Bytes, Size, 0);
        // The journal keeps the coded form: the output while encoding, the
        // input while decoding.
        if (Action == actDecode) State.Window = Output;
        if (Later)
            Coder.ReportProgress(Size, Size);
        else
            CodeWindow(Coder, Bytes, Size, Action, Options, 0, Size);
        if (Action == actDecode && Options.JudgeDecoding)
            Options.JudgeDecoding(File->FileName(), State.Window, Output);
    } catch (...) {
        Coder.ReportProgress(0, 0);
        WipeBytes(Output.data(), Output.size());
        WipeBytes(State.Window.data(), State.Window.size());
        Coder.EndCoding(Action);
        throw;
    }
    Coder.ReportProgress(0, 0);
    Coder.EndCoding(Action);
    State.Device = Info.st_dev;
    State.Inode = Info.st_ino;
    State.Stamp = TFileStamp::Of(Info);
    State.Path = Full;
    const TJournalSettings& Settings = *Options.Journal;
    State.Coder = {Settings.Cipher, Settings.Mode, Settings.KeyHash, Settings.NewSalt, {}};
    State.Layers.push_back({Action, Size, 0, 0});
    // Encoding, the window is the output itself, and the group writes the
    // file from it; decoding, the output is what the group writes.
    std::string ToWrite;
    if (Action == actEncode)
        State.Window = std::move(Output);
    else
        ToWrite = std::move(Output);
    Options.Group->AddInPlace(std::move(File), std::move(State),
                              Settings.KeyCheck(Settings.NewSalt), std::move(ToWrite),
                              std::move(Later), std::exchange(Named, false));
}

} // namespace

void CodeInPlace(TProtection& Coder, std::unique_ptr<TFileStream>& File, TAction Action,
                 const TFileCoding& Options) {
    const struct stat Info = File->Opened();
    const bool Journaled = Options.Journal && (Action == actEncode || Action == actDecode);
    const std::string Full = journal_place::Absolute(File->FileName());
    // A small file joins the group, and gets its name of the group's
    // journal now: made, it shows that no journal lies beside the file.
    const bool Small =
        Journaled && Options.Group && Info.st_size > 0 && Info.st_size <= TFileGroup::SmallFile;
    bool Named = Small && Options.Group->NameBeside(Full, Info.st_dev);
    std::optional<journal_place::TFound> Found;
    try {
        Found = journal_place::Find(File->FileName(), Full, Info, !Named);
        if (!Found && Small) {
            CodeSmallFileInGroup(Coder, File, Action, Options, Info, Full, Named);
            return;
        }
    } catch (...) {
        if (Named) Options.Group->UnnameBeside(Full, Info.st_dev);
        throw;
    }
    // Its journal lies in the state folder: the name goes again.
    if (Named) Options.Group->UnnameBeside(Full, Info.st_dev);
    if (Found && !Journaled)
        throw EFileError(
            FormatMessage(messages::HasInterruptedCoding, ShownName(File->FileName()).c_str()));
    // Coded, an empty file is empty still: nothing to write, and no journal
    // or flush of the group it comes with is needed for it.
    if (!Found && Info.st_size == 0) return;
    if (Options.Group) Options.Group->Flush();
    TInPlaceCoding(Coder, *File, Action, Options).Run(std::move(Found), Info);
}

} // namespace quorvath
