/*
 * Turns coding states into the bytes of one journal slot and back again. Encode gathers the fixed
 * fields in one string, refers to the windows where they stand, and fills in the length and the
 * CRC once the layout is final. Decode goes the other way in stages: zeros, magic, length, CRC,
 * and only then the fields, read through a TReader whose first failure sticks. PutFields and
 * GetState must name the same fields in the same order and widths, since nothing in the bytes
 * labels them. Unsound judges a state once it is read; Encode does not call it, so its callers
 * answer for what they pass.
 */
#include "crypto/files/journal_record.h"

#include <algorithm>

#include "crypto/protection/bit_ops.h"
#include "crypto/protection/exceptions.h"
#include "crypto/protection/utilities.h"

namespace quorvath::journal_record {

using bit_ops::LoadLittle;
using bit_ops::StoreLittle;

namespace {

// 4 + 4 + 8 + 4 bytes; with the CRC behind it, the shortest record, one of no states, takes 24.
constexpr size_t HeaderSize = 20; // magic, length, sequence, state count

template <class Word> void Put(std::string& Out, Word Value) {
    uint8_t Bytes[sizeof(Word)];
    StoreLittle<Word>(Bytes, Value);
    Out.append(reinterpret_cast<const char*>(Bytes), sizeof Bytes);
}

// The length has 16 bits, so Text must stay below 65536 bytes; GetState takes far less, at most
// MaxPath or MaxName.
void PutText(std::string& Out, const std::string& Text) {
    Put<uint16_t>(Out, static_cast<uint16_t>(Text.size()));
    Out += Text;
}

template <size_t N> void PutBytes(std::string& Out, const std::array<uint8_t, N>& Bytes) {
    Out.append(reinterpret_cast<const char*>(Bytes.data()), N);
}

// Reads what Put wrote. The first field that does not fit, or is out of its
// bounds, names the damage; every read after it gives zeros.
class TReader {
  public:
    explicit TReader(std::string_view In) : In(In) {}

    template <class Word> Word Get(const char* What) {
        if (!Take(sizeof(Word), What)) return 0;
        // Take has already moved At past the word, so the word starts sizeof(Word) before it.
        return LoadLittle<Word>(reinterpret_cast<const uint8_t*>(In.data() + At - sizeof(Word)));
    }
    std::string GetText(size_t Most, const char* What) {
        const size_t Size = Get<uint16_t>(What);
        // Judged before the bytes are taken, so that an absurd length is reported as such and not
        // as a short record. After an earlier failure Size is 0 and passes.
        if (Size > Most) return Fail(std::string(What) + " is too long"), std::string();
        if (!Take(Size, What)) return {};
        return std::string(In.substr(At - Size, Size));
    }
    std::string GetBytes(size_t Size, const char* What) {
        if (!Take(Size, What)) return {};
        return std::string(In.substr(At - Size, Size));
    }
    template <size_t N> void GetArray(std::array<uint8_t, N>& Bytes, const char* What) {
        // On failure Bytes keeps what it held.
        if (Take(N, What)) std::copy_n(In.data() + At - N, N, Bytes.begin());
    }
    void Fail(const std::string& Clause) {
        // Later failures mostly follow from the first, so the first one is kept.
        if (Damage.empty()) Damage = Clause;
    }
    bool Broken() const { return !Damage.empty(); }
    size_t Position() const { return At; }

    std::string Damage;

  private:
    bool Take(size_t Size, const char* What) {
        if (Broken()) return false;
        // At never passes the end of In, so this difference cannot wrap, whereas At + Size could
        // for a huge Size.
        if (In.size() - At < Size) {
            Fail(std::string(What) + " is cut short");
            return false;
        }
        At += Size;
        return true;
    }
    std::string_view In;
    size_t At = 0;
};

void PutFields(std::string& Out, const TJournalState& State) {
    PutText(Out, State.Path);
    Put<uint64_t>(Out, State.Device);
    Put<uint64_t>(Out, State.Inode);
    Put<uint64_t>(Out, static_cast<uint64_t>(State.Stamp.Size));
    // Signed values travel as their 64-bit two's complement: -1 is written as eight 0xFF bytes,
    // and the cast in GetState gives -1 back.
    Put<uint64_t>(Out, static_cast<uint64_t>(State.Stamp.ModifiedAt.tv_sec));
    Put<uint32_t>(Out, static_cast<uint32_t>(State.Stamp.ModifiedAt.tv_nsec));
    PutText(Out, State.Coder.Cipher);
    PutText(Out, State.Coder.Mode);
    PutText(Out, State.Coder.KeyHash);
    PutBytes(Out, State.Coder.Salt);
    PutBytes(Out, State.Coder.Check);
    Put<uint16_t>(Out, static_cast<uint16_t>(State.Layers.size()));
    for (const TJournalLayer& Layer : State.Layers) {
        Out += static_cast<char>(Layer.Direction);
        Put<uint64_t>(Out, static_cast<uint64_t>(Layer.Limit));
        Put<uint64_t>(Out, static_cast<uint64_t>(Layer.Done));
        Put<uint32_t>(Out, Layer.CodedCrc);
    }
    // Zero is a possible CRC, so a flag tells it from no check at all. Both fields are always
    // written, which keeps the layout fixed.
    Out += static_cast<char>(State.NextCheck ? 1 : 0);
    Put<uint32_t>(Out, State.NextCheck.value_or(0));
    Put<uint64_t>(Out, static_cast<uint64_t>(State.WindowOffset));
    // Only the window's length: Encode puts its bytes right behind as a piece of their own, so
    // this must stay the last field.
    Put<uint32_t>(Out, static_cast<uint32_t>(State.Window.size()));
}

// After a failure the state is only partly filled, so the caller must ask Broken before using it.
TJournalState GetState(TReader& In) {
    TJournalState State;
    State.Path = In.GetText(MaxPath, "the path");
    State.Device = In.Get<uint64_t>("the device");
    State.Inode = In.Get<uint64_t>("the inode");
    State.Stamp.Size = static_cast<int64_t>(In.Get<uint64_t>("the size"));
    State.Stamp.ModifiedAt.tv_sec = static_cast<time_t>(In.Get<uint64_t>("the time"));
    State.Stamp.ModifiedAt.tv_nsec = static_cast<long>(In.Get<uint32_t>("the time"));
    State.Coder.Cipher = In.GetText(MaxName, "the cipher name");
    State.Coder.Mode = In.GetText(MaxName, "the mode name");
    State.Coder.KeyHash = In.GetText(MaxName, "the key hash name");
    In.GetArray(State.Coder.Salt, "the salt");
    In.GetArray(State.Coder.Check, "the key check");
    const size_t Layers = In.Get<uint16_t>("the layer count");
    // Failing here also keeps the loop below from running on a wild count.
    if (Layers == 0 || Layers > MaxLayers) In.Fail("the layer count is out of bounds");
    for (size_t I = 0; I < Layers && !In.Broken(); ++I) {
        TJournalLayer Layer;
        Layer.Direction = In.Get<uint8_t>("a layer");
        Layer.Limit = static_cast<int64_t>(In.Get<uint64_t>("a layer"));
        Layer.Done = static_cast<int64_t>(In.Get<uint64_t>("a layer"));
        Layer.CodedCrc = In.Get<uint32_t>("a layer");
        State.Layers.push_back(Layer);
    }
    const uint8_t HasNext = In.Get<uint8_t>("the next check");
    const uint32_t Next = In.Get<uint32_t>("the next check");
    if (HasNext > 1) In.Fail("the next check is out of bounds");
    if (HasNext == 1) State.NextCheck = Next;
    State.WindowOffset = static_cast<int64_t>(In.Get<uint64_t>("the window"));
    const size_t Window = In.Get<uint32_t>("the window");
    if (Window > static_cast<size_t>(InPlaceWindowSize)) In.Fail("the window is too long");
    State.Window = In.GetBytes(Window, "the window");
    // A broken read leaves zeros and empty texts, which Unsound would blame on the wrong field.
    if (!In.Broken()) {
        const std::string Why = Unsound(State);
        if (!Why.empty()) In.Fail("a file's state is unsound: " + Why);
    }
    return State;
}

// True for no bytes at all, so a slot beyond the journal's end counts as empty.
bool AllZero(std::string_view Bytes) {
    return std::all_of(Bytes.begin(), Bytes.end(), [](char C) { return C == 0; });
}

} // namespace

std::string Unsound(const TJournalState& State) {
    // Each limit is bounded by the size, directly or through the layers below, so offsets stay far
    // from the end of int64_t.
    constexpr int64_t Most = int64_t{1} << 62;
    if (State.Path.empty() || State.Path.front() != '/') return "its path is not absolute";
    if (State.Stamp.Size < 0 || State.Stamp.Size > Most) return "its size is out of bounds";
    if (State.Coder.Cipher.empty() || State.Coder.Mode.empty() || State.Coder.KeyHash.empty())
        return "a class name is missing";
    // The checks below rely on this one: back() needs at least one layer.
    if (State.Layers.empty() || State.Layers.size() > MaxLayers)
        return "its number of layers is out of bounds";
    for (size_t I = 0; I < State.Layers.size(); ++I) {
        const TJournalLayer& Layer = State.Layers[I];
        if (Layer.Direction != actEncode && Layer.Direction != actDecode)
            return "a layer's direction is neither encoding nor decoding";
        if (Layer.Limit < 0 || Layer.Done < 0 || Layer.Done > Layer.Limit)
            return "a layer's bounds are out of order";
        // For a file of 1000 bytes, layer 0 may have limit 1000 and done 600; layer 1 must then
        // have limit 600. Only the bottom layer may stop short of what it lies on.
        if (I == 0 ? Layer.Limit > State.Stamp.Size : Layer.Limit != State.Layers[I - 1].Done)
            return "a layer reaches beyond the one below it";
        if (I > 0 && Layer.Direction == State.Layers[I - 1].Direction)
            return "a layer does not undo the one below it";
    }
    const TJournalLayer& Top = State.Layers.back();
    if (!State.Window.empty() && (State.WindowOffset != Top.Done ||
                                  static_cast<int64_t>(State.Window.size()) > Top.Limit - Top.Done))
        return "its window lies outside its layer";
    // The first byte after the window. With limit 600 and done 200, a window of 100 gives 300, so
    // a next check must be there; a window of 400 gives 600, so there must be none.
    const int64_t After = State.Window.empty() ? Top.Done : Top.Done + int64_t(State.Window.size());
    if (State.NextCheck.has_value() != (After < Top.Limit))
        return "its next check does not fit its window";
    return {};
}

// The result points into the windows of States, which must stay alive and unchanged until the
// pieces are written.
TEncoded Encode(uint64_t Sequence, const std::vector<const TJournalState*>& States) {
    TEncoded Result;
    std::string& Fields = Result.Fields;
    // A state with one layer takes 132 bytes besides its texts, which leaves 124 for the path, the
    // names and further layers.
    Fields.reserve(HeaderSize + 4 + 256 * States.size()); // a longer path grows it
    Put<uint32_t>(Fields, Magic);
    Put<uint32_t>(Fields, 0); // the record's length, filled in below
    Put<uint64_t>(Fields, Sequence);
    Put<uint32_t>(Fields, static_cast<uint32_t>(States.size()));
    size_t From = 0;
    for (const TJournalState* State : States) {
        PutFields(Fields, *State);
        // An offset and not a pointer, since Fields may move as it grows. One state with 150 bytes
        // of fields and a window of 1000 gives pieces of 170 (header included), 1000 and 4 bytes,
        // 1174 in all.
        Result.Pieces.push_back({nullptr, From, Fields.size() - From});
        Result.Pieces.push_back({State->Window.data(), 0, State->Window.size()});
        Result.Size += State->Window.size();
        From = Fields.size();
    }
    Put<uint32_t>(Fields, 0); // the CRC, filled in below
    Result.Pieces.push_back({nullptr, From, Fields.size() - From});
    Result.Size += Fields.size();
    if (Result.Size > static_cast<size_t>(SlotSize) || States.size() > MaxStates)
        throw EFileError("A record of in-place coding is larger than its journal takes");
    // Taken only after the last append, which could have moved the bytes.
    auto* Writable = reinterpret_cast<uint8_t*>(Fields.data());
    // Stored before the CRC is computed, because the CRC covers it.
    StoreLittle<uint32_t>(Writable + 4, static_cast<uint32_t>(Result.Size));
    uint32_t Running = ~0u;
    for (size_t I = 0; I < Result.Pieces.size(); ++I) {
        const TEncoded::TPiece& Piece = Result.Pieces[I];
        // The last piece ends in the CRC's own four bytes, which it cannot cover.
        const size_t Size = I + 1 == Result.Pieces.size() ? Piece.Size - 4 : Piece.Size;
        // Running carries over from piece to piece, so the result equals the single pass Decode
        // makes over the joined bytes.
        Running = Crc32(Running, Result.Bytes(Piece), static_cast<int64_t>(Size));
    }
    StoreLittle<uint32_t>(Writable + Fields.size() - 4, ~Running);
    // Drops empty windows; the last piece holds the CRC and so always stays.
    std::erase_if(Result.Pieces, [](const TEncoded::TPiece& Piece) { return Piece.Size == 0; });
    return Result;
}

TSlot Decode(std::string_view Bytes) {
    TSlot Slot;
    // Too short for the magic and the length.
    if (Bytes.size() < 8) {
        if (!AllZero(Bytes)) {
            Slot.Kind = TSlot::TKind::Damaged;
            Slot.Damage = "its newest record is cut short";
        }
        return Slot;
    }
    TReader Peek(Bytes.substr(0, 16));
    const uint32_t Found = Peek.Get<uint32_t>("the magic number");
    const size_t Length = Peek.Get<uint32_t>("the length");
    // Only the head is examined: zeros there mean an unwritten slot, whatever follows.
    if (Found == 0 && Length == 0 &&
        AllZero(Bytes.substr(0, std::min<size_t>(Bytes.size(), HeadSize))))
        return Slot; // never written
    // Every return from here on reports damage until the whole record has proved valid.
    Slot.Kind = TSlot::TKind::Damaged;
    if (Found != Magic) {
        Slot.Damage = "a record does not begin as a record does";
        return Slot;
    }
    // Read before the CRC is checked, so in a damaged slot this number may itself be wrong.
    if (Bytes.size() >= 16)
        Slot.Sequence = LoadLittle<uint64_t>(reinterpret_cast<const uint8_t*>(Bytes.data()) + 8);
    // The lower bound also keeps Length - 4 below from wrapping.
    if (Length < HeaderSize + 4 || Length > static_cast<size_t>(SlotSize)) {
        Slot.Damage = "a record's length is out of bounds";
        return Slot;
    }
    // More bytes than Length are fine: what lies behind the record is ignored.
    if (Bytes.size() < Length) {
        Slot.Damage = "a record is cut short";
        return Slot;
    }
    const std::string_view Body = Bytes.substr(0, Length - 4);
    const uint32_t Stored =
        LoadLittle<uint32_t>(reinterpret_cast<const uint8_t*>(Bytes.data()) + Length - 4);
    if (Stored != ~Crc32(~0u, Body.data(), static_cast<int64_t>(Body.size()))) {
        Slot.Damage = "a record fails its CRC";
        return Slot;
    }
    // Starts over at the first byte, so that Position can be compared with the size of Body at the
    // end.
    TReader In(Body);
    In.Get<uint32_t>("the magic number");
    In.Get<uint32_t>("the length");
    TJournalRecord Record;
    Record.Sequence = In.Get<uint64_t>("the sequence number");
    const size_t Count = In.Get<uint32_t>("the number of states");
    if (Count > MaxStates) In.Fail("the number of states is out of bounds");
    for (size_t I = 0; I < Count && !In.Broken(); ++I)
        Record.States.push_back(GetState(In));
    // A matching CRC does not prove that the count and the length agree; bytes left over show that
    // they do not.
    if (!In.Broken() && In.Position() != Body.size()) In.Fail("it holds more than its states");
    // Numbering starts at 1. If an earlier failure left this zero, its message stands.
    if (Record.Sequence == 0) In.Fail("the sequence number is out of bounds");
    if (In.Broken()) {
        Slot.Damage = "in a record, " + In.Damage;
        return Slot;
    }
    Slot.Kind = TSlot::TKind::Record;
    Slot.Record = std::move(Record);
    return Slot;
}

} // namespace quorvath::journal_record
