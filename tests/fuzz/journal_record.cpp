// Fuzzes the decoding of a journal slot: a journal is read back after a
// crash, torn or overwritten, so no bytes may crash Decode, and a record it
// accepts must encode to bytes that decode to the same states.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/files/journal_record.h"
#include "crypto/protection/bit_ops.h"
#include "crypto/protection/utilities.h"

namespace {

using namespace quorvath;

bool SameLayer(const TJournalLayer& A, const TJournalLayer& B) {
    return A.Direction == B.Direction && A.Limit == B.Limit && A.Done == B.Done &&
           A.CodedCrc == B.CodedCrc;
}

bool SameState(const TJournalState& A, const TJournalState& B) {
    if (A.Layers.size() != B.Layers.size()) return false;
    for (size_t I = 0; I < A.Layers.size(); ++I)
        if (!SameLayer(A.Layers[I], B.Layers[I])) return false;
    return A.Path == B.Path && A.Device == B.Device && A.Inode == B.Inode &&
           A.Stamp.Size == B.Stamp.Size && A.Stamp.ModifiedAt.tv_sec == B.Stamp.ModifiedAt.tv_sec &&
           A.Stamp.ModifiedAt.tv_nsec == B.Stamp.ModifiedAt.tv_nsec &&
           A.Coder.Cipher == B.Coder.Cipher && A.Coder.Mode == B.Coder.Mode &&
           A.Coder.KeyHash == B.Coder.KeyHash && A.Coder.Salt == B.Coder.Salt &&
           A.Coder.Check == B.Coder.Check && A.NextCheck == B.NextCheck &&
           A.WindowOffset == B.WindowOffset && A.Window == B.Window;
}

[[noreturn]] void Mismatch(const char* What) {
    std::fprintf(stderr, "journal record round trip: %s\n", What);
    std::abort();
}

void CheckRoundTrip(const TJournalRecord& Record) {
    std::vector<const TJournalState*> States;
    for (const TJournalState& State : Record.States) {
        if (!journal_record::Unsound(State).empty()) Mismatch("an unsound state was accepted");
        States.push_back(&State);
    }
    // A record that was read fits its slot, so Encode may not refuse it.
    const journal_record::TEncoded Encoded = journal_record::Encode(Record.Sequence, States);
    std::string Bytes;
    for (const journal_record::TEncoded::TPiece& Piece : Encoded.Pieces)
        Bytes.append(Encoded.Bytes(Piece), Piece.Size);
    if (Bytes.size() != Encoded.Size) Mismatch("the pieces do not add up to the record's size");

    const journal_record::TSlot Again = journal_record::Decode(Bytes);
    if (Again.Kind != journal_record::TSlot::TKind::Record) Mismatch("the encoding is refused");
    if (Again.Record.Sequence != Record.Sequence) Mismatch("the sequence number differs");
    if (Again.Record.States.size() != Record.States.size()) Mismatch("the state count differs");
    for (size_t I = 0; I < Record.States.size(); ++I)
        if (!SameState(Again.Record.States[I], Record.States[I])) Mismatch("a state differs");
}

void DecodeAndCheck(std::string_view Bytes) {
    const journal_record::TSlot Slot = journal_record::Decode(Bytes);
    if (Slot.Kind == journal_record::TSlot::TKind::Record) CheckRoundTrip(Slot.Record);
    if (Slot.Kind == journal_record::TSlot::TKind::Damaged && Slot.Damage.empty())
        Mismatch("a damaged slot says nothing of its damage");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string_view Input(reinterpret_cast<const char*>(Data), Size);
    DecodeAndCheck(Input);

    // The same bytes as a record with its magic, length and CRC made right,
    // so that mutations reach the fields behind the CRC.
    if (Size >= 24 && Size <= static_cast<size_t>(journal_record::SlotSize)) {
        std::string Record(Input);
        auto* Bytes = reinterpret_cast<uint8_t*>(Record.data());
        bit_ops::StoreLittle<uint32_t>(Bytes, journal_record::Magic);
        bit_ops::StoreLittle<uint32_t>(Bytes + 4, static_cast<uint32_t>(Size));
        bit_ops::StoreLittle<uint32_t>(Bytes + Size - 4,
                                       ~Crc32(~0u, Bytes, static_cast<int64_t>(Size - 4)));
        DecodeAndCheck(Record);
    }
    return 0;
}
