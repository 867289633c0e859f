// The record of in-place coding on the disk: what is written reads back
// field for field, and whatever else a slot may hold (nothing, a torn or
// flipped record, a crafted one) is told apart and refused with its reason.
#include <gtest/gtest.h>

#include <functional>

#include "crypto/files/journal_record.h"
#include "crypto/protection/bit_ops.h"
#include "crypto/protection/exceptions.h"
#include "crypto/protection/utilities.h"

namespace quorvath {
namespace {

using journal_record::TSlot;

// The fields agree with one another, so a test can break one of them and know which rule must
// answer. The default Window is 25 bytes long, a length that one of the crafted cases below counts
// on; other callers pass "" for a state without a window, or a full window to fill a slot.
TJournalState SampleState(std::string Window = "coded bytes of the window") {
    TJournalState State;
    State.Path = "/home/someone/report.pdf";
    State.Device = 0x803;
    State.Inode = 123456789;
    State.Stamp.Size = 3 * InPlaceWindowSize + 5;
    State.Stamp.ModifiedAt = {1765000000, 123456789};
    State.Coder = {"TCipher_Blowfish", "cmCTS", "THash_RipeMD256", {}, {}};
    // Salt runs 1, 8, 15 and so on, while Check below falls from 255: neighbouring bytes differ,
    // so a field read back shifted by a byte or swapped with the other does not compare equal.
    for (size_t I = 0; I < State.Coder.Salt.size(); ++I)
        State.Coder.Salt[I] = static_cast<uint8_t>(I * 7 + 1);
    for (size_t I = 0; I < State.Coder.Check.size(); ++I)
        State.Coder.Check[I] = static_cast<uint8_t>(255 - I);
    // The layer has done two windows of a file of three windows and 5 bytes, and WindowOffset
    // repeats that Done, since the window starts where the finished part ends. Its 25 bytes stop
    // short of Limit, so a piece still follows and NextCheck may be other than zero.
    State.Layers = {{actEncode, State.Stamp.Size, 2 * InPlaceWindowSize, 0xDEADBEEF}};
    State.WindowOffset = 2 * InPlaceWindowSize;
    State.Window = std::move(Window);
    State.NextCheck = 0x12345678;
    return State;
}

// The record's bytes as they go to the disk.
std::string Bytes(const journal_record::TEncoded& Record) {
    // Joins the pieces in the order the record lists them; Decode takes one contiguous string, so
    // a piece out of place would shift every field after it.
    std::string Out;
    for (const auto& Piece : Record.Pieces)
        Out.append(Record.Bytes(Piece), Piece.Size);
    return Out;
}

std::string Encoded(uint64_t Sequence, const std::vector<TJournalState>& States) {
    // Encode takes pointers, not states. They point into the caller's vector, which must stay
    // unchanged until the bytes have been copied out below.
    std::vector<const TJournalState*> Pointers;
    for (const TJournalState& State : States)
        Pointers.push_back(&State);
    const journal_record::TEncoded Record = journal_record::Encode(Sequence, Pointers);
    const std::string Out = Bytes(Record);
    // Holds the size the record states against the bytes its pieces really give, for each record
    // the tests encode. It is an EXPECT because an ASSERT cannot be used in a function that
    // returns a value.
    EXPECT_EQ(Out.size(), Record.Size);
    return Out;
}

// A record's CRC made right again after a field was changed by hand, as a
// crafted record would have it.
std::string WithCrc(std::string Record) {
    // The CRC covers everything but the last four bytes, which hold the CRC itself, little-endian.
    // It starts from all ones and is inverted at the end. Record must be at least four bytes long,
    // or the subtraction wraps around.
    const uint32_t Crc = ~Crc32(~0u, Record.data(), static_cast<int64_t>(Record.size() - 4));
    bit_ops::StoreLittle<uint32_t>(reinterpret_cast<uint8_t*>(Record.data()) + Record.size() - 4,
                                   Crc);
    return Record;
}

TEST(JournalRecord, WhatIsWrittenReadsBackFieldForField) {
    // The second state is an undo without a window: decoding had done 60 of 100 bytes, and the
    // encoding that takes it back has 60 as its Limit, of which 20 are done. Each layer thus
    // starts from the Done of the one before, in the opposite direction.
    TJournalState Undo = SampleState("");
    Undo.Path = "/a/b";
    Undo.Layers = {{actDecode, 100, 60, 1}, {actEncode, 60, 20, 2}};
    Undo.WindowOffset = 0;
    Undo.NextCheck = 3;
    const std::vector<TJournalState> States = {SampleState(), Undo};
    const TSlot Slot = journal_record::Decode(Encoded(7, States));
    // Must stop the test on failure: the fields read below mean something only for a slot that
    // decoded as a record.
    ASSERT_EQ(Slot.Kind, TSlot::TKind::Record) << Slot.Damage;
    EXPECT_EQ(Slot.Record.Sequence, 7u);
    ASSERT_EQ(Slot.Record.States.size(), 2u);
    for (size_t I = 0; I < States.size(); ++I) {
        const TJournalState& A = States[I];
        const TJournalState& B = Slot.Record.States[I];
        EXPECT_EQ(A.Path, B.Path);
        EXPECT_EQ(A.Device, B.Device);
        EXPECT_EQ(A.Inode, B.Inode);
        EXPECT_EQ(A.Stamp.Size, B.Stamp.Size);
        EXPECT_EQ(A.Stamp.ModifiedAt.tv_sec, B.Stamp.ModifiedAt.tv_sec);
        EXPECT_EQ(A.Stamp.ModifiedAt.tv_nsec, B.Stamp.ModifiedAt.tv_nsec);
        EXPECT_EQ(A.Coder.Cipher, B.Coder.Cipher);
        EXPECT_EQ(A.Coder.Mode, B.Coder.Mode);
        EXPECT_EQ(A.Coder.KeyHash, B.Coder.KeyHash);
        EXPECT_EQ(A.Coder.Salt, B.Coder.Salt);
        EXPECT_EQ(A.Coder.Check, B.Coder.Check);
        // The loop indexes both vectors by A's count, so a differing count has to end the test
        // before B is read past its end.
        ASSERT_EQ(A.Layers.size(), B.Layers.size());
        for (size_t L = 0; L < A.Layers.size(); ++L) {
            EXPECT_EQ(A.Layers[L].Direction, B.Layers[L].Direction);
            EXPECT_EQ(A.Layers[L].Limit, B.Layers[L].Limit);
            EXPECT_EQ(A.Layers[L].Done, B.Layers[L].Done);
            EXPECT_EQ(A.Layers[L].CodedCrc, B.Layers[L].CodedCrc);
        }
        EXPECT_EQ(A.NextCheck, B.NextCheck);
        EXPECT_EQ(A.WindowOffset, B.WindowOffset);
        EXPECT_EQ(A.Window, B.Window);
    }
    // A record of no states is still a record with a sequence number, and must not be confused
    // with a slot that was never written.
    const TSlot None = journal_record::Decode(Encoded(8, {}));
    ASSERT_EQ(None.Kind, TSlot::TKind::Record) << None.Damage;
    EXPECT_TRUE(None.Record.States.empty());
}

TEST(JournalRecord, ASlotNeverWrittenIsEmpty) {
    // Zero bytes count as empty at any of these lengths, even at 3, too short to hold the
    // four-byte magic.
    for (const size_t Size : {size_t{0}, size_t{3}, size_t{64}, size_t{4096}}) {
        const TSlot Slot = journal_record::Decode(std::string(Size, '\0'));
        EXPECT_EQ(Slot.Kind, TSlot::TKind::Empty) << Size;
    }
}

// Every way a slot can hold something that is not a sound record: each is
// refused with its reason, never taken for an empty slot.
TEST(JournalRecord, DamagedAndCraftedRecordsAreRefusedWithTheirReason) {
    const std::string Good = Encoded(5, {SampleState()});
    // Encode computes the CRC over the changed fields, so it is right, and only the checks of the
    // fields themselves can refuse the record.
    const auto Crafted = [](const std::function<void(TJournalState&)>& Change) {
        TJournalState State = SampleState();
        Change(State);
        // Unsound states are never written by the coder: encode them by hand.
        return Encoded(5, {State});
    };
    const auto Flip = [&](size_t At) {
        std::string Bytes = Good;
        // Changes exactly one bit, in a copy, so that Good stays sound for the other cases. The
        // CRC is left as it was.
        Bytes[At] = static_cast<char>(Bytes[At] ^ 0x10);
        return Bytes;
    };
    const struct {
        const char* Name;
        std::string Bytes;
        const char* Reason; // a part of the damage text
    } Cases[] = {
        {"torn: only its first half reached the disk", Good.substr(0, Good.size() / 2),
         "cut short"},
        {"torn: its header alone", Good.substr(0, 12), "cut short"},
        {"a bit flipped in its window", Flip(Good.size() - 10), "fails its CRC"},
        {"a bit flipped in its sequence", Flip(9), "fails its CRC"},
        {"a bit flipped in its magic", Flip(1), "does not begin as a record does"},
        {"its length beyond the slot",
         [&] {
             // The length is the four bytes after the magic. The CRC is not made right here,
             // because the bounds of the length are reported before any CRC is.
             std::string Bytes = Good;
             bit_ops::StoreLittle<uint32_t>(reinterpret_cast<uint8_t*>(Bytes.data()) + 4,
                                            0x7FFFFFFF);
             return Bytes;
         }(),
         "length is out of bounds"},
        {"garbage", std::string(200, 'x'), "does not begin as a record does"},
        {"no layers", Crafted([](TJournalState& S) { S.Layers.clear(); }), "layer count"},
        {"a direction of 7", Crafted([](TJournalState& S) { S.Layers[0].Direction = 7; }),
         "direction"},
        {"a window offset of 1 TiB",
         Crafted([](TJournalState& S) { S.WindowOffset = int64_t{1} << 40; }),
         "window lies outside"},
        {"a window past its layer",
         Crafted([](TJournalState& S) { S.Layers[0].Done = S.Layers[0].Limit - 3; }),
         "window lies outside"},
        {"done past the limit",
         Crafted([](TJournalState& S) { S.Layers[0].Done = S.Layers[0].Limit + 1; }),
         "out of order"},
        {"a layer past the file",
         Crafted([](TJournalState& S) { S.Layers[0].Limit = S.Stamp.Size + 4096; }), "beyond"},
        {"an undo that does not undo", Crafted([](TJournalState& S) {
             // The added layer is sound but for its direction: its Limit is the Done of the first,
             // and WindowOffset goes to 0 to match its own Done. Encoding on top of encoding is
             // then the one thing left to refuse.
             S.Layers.push_back({actEncode, S.Layers[0].Done, 0, 0});
             S.WindowOffset = 0;
         }),
         "does not undo"},
        {"a relative path", Crafted([](TJournalState& S) { S.Path = "report.pdf"; }),
         "not absolute"},
        {"no cipher name", Crafted([](TJournalState& S) { S.Coder.Cipher.clear(); }),
         "class name is missing"},
        {"a next check without a next piece",
         Crafted([](TJournalState& S) { S.Layers[0].Limit = S.Layers[0].Done + 25; }),
         "next check"},
        {"a negative size", Crafted([](TJournalState& S) { S.Stamp.Size = -1; }), "size"},
        {"sequence number 0", Encoded(0, {SampleState()}), "sequence number"},
        {"a state count beyond its bytes", WithCrc([&] {
             // The state count is at offset 16, after magic, length and an eight-byte sequence.
             // Claiming 2 where one state follows makes the decoder run out of bytes at the
             // second; without WithCrc the CRC would be the reason given instead.
             std::string Bytes = Good;
             bit_ops::StoreLittle<uint32_t>(reinterpret_cast<uint8_t*>(Bytes.data()) + 16, 2);
             return Bytes;
         }()),
         "cut short"},
        {"a text length beyond its bytes", WithCrc([&] {
             // The path's two-byte length is at offset 20, the first field of the first state.
             // 4000 is within the limit for a path but more than the record has left, so the
             // reason is the missing bytes.
             std::string Bytes = Good;
             bit_ops::StoreLittle<uint16_t>(reinterpret_cast<uint8_t*>(Bytes.data()) + 20, 4000);
             return Bytes;
         }()),
         "cut short"},
        {"a path over its limit", WithCrc([&] {
             // 60000 is past the record's end as well, yet the limit must be the reason given: it
             // is checked before the bytes are looked for.
             std::string Bytes = Good;
             bit_ops::StoreLittle<uint16_t>(reinterpret_cast<uint8_t*>(Bytes.data()) + 20, 60000);
             return Bytes;
         }()),
         "too long"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        const TSlot Slot = journal_record::Decode(C.Bytes);
        // Damaged is demanded, not just anything but Record: an Empty here would let a damaged
        // slot pass for an unused one. A wrong kind ends the whole test, while a wrong reason
        // below lets the remaining cases run.
        ASSERT_EQ(Slot.Kind, TSlot::TKind::Damaged);
        EXPECT_NE(Slot.Damage.find(C.Reason), std::string::npos) << Slot.Damage;
    }
}

TEST(JournalRecord, ARecordTooLargeForItsSlotIsNotWritten) {
    const TJournalState State = SampleState(std::string(InPlaceWindowSize, 'w'));
    // Three pointers to one state, each counted in full, make three whole windows plus their
    // fields, more than a slot holds. Encode must throw rather than return a record that would run
    // beyond its slot.
    std::vector<const TJournalState*> Many(3, &State);
    EXPECT_THROW(journal_record::Encode(1, Many), EFileError);
}

} // namespace
} // namespace quorvath
