// The record of in-place coding as a journal keeps it on the disk: what a
// coder writes before each window it puts over a file, and how that is read
// back and judged. Pure encoding and decoding; no files.
//
// A journal file holds two slots of SlotSize bytes; record number N (the
// first is 1) goes into slot N mod 2, over the record before the one before
// it, so that a record torn by a crash leaves the one before it whole. A
// slot that was never written reads as zeros.
//
// A record, all numbers little-endian:
//
//   | bytes | field                                                        |
//   |-------|--------------------------------------------------------------|
//   | 4     | magic "QVJ2"                                                 |
//   | 4     | length of the record, its CRC included                       |
//   | 8     | sequence number N                                            |
//   | 4     | number of states S (0: no coding in progress)                |
//   | ...   | S states, as below                                           |
//   | 4     | CRC-32 of every byte before it                               |
//
// A state, the coding of one file:
//
//   | bytes | field                                                        |
//   |-------|--------------------------------------------------------------|
//   | 2+n   | the file's absolute path as the coder named it (length, bytes)|
//   | 8, 8  | its device and inode numbers then (hints only: both change)  |
//   | 8     | its size as the coder last saw it                            |
//   | 8, 4  | its modification time then (seconds, nanoseconds)            |
//   | 2+n   | cipher class name; then mode name; then key hash class name  |
//   | 16    | salt of the key check                                        |
//   | 32    | the slow check of the key (see key_check.h)                  |
//   | 2     | number of layers L (1 to MaxLayers)                          |
//   | L×21  | each layer, the bottom one first: direction (1: 0 encode, 1  |
//   |       | decode), limit (8), done (8), CRC-32 of the coded form of    |
//   |       | the bytes [0, done) (4)                                      |
//   | 1+4   | whether a next check follows (0 or 1), the check             |
//   | 8     | offset of the window in flight (the top layer's done)        |
//   | 4+n   | the window in flight in coded form (length, bytes)           |
//
// Layer i+1 undoes layer i: its direction is the other one and its limit is
// layer i's done. The window in flight lies within the top layer; the next
// check is the CRC-32 of the coded form of the first piece after the window
// (at most ProcessPieceSize bytes), present when the layer goes on after
// it: a later run proves with it that the window's successor was never
// begun.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "crypto/files/file_stamp.h"
#include "crypto/protection/protection.h"

namespace quorvath {

// One pass of in-place coding over the bytes [0, Limit) of the file:
// [0, Done) hold its output, [Done, Limit) its input.
struct TJournalLayer {
    TAction Direction = actEncode; // actEncode or actDecode
    int64_t Limit = 0;
    int64_t Done = 0;
    // The CRC-32 of the coded form of [0, Done): the output of an encoding
    // pass, the input of a decoding one. Every pass of one coding sees the
    // same coded bytes, so a later run recomputes it from the file.
    uint32_t CodedCrc = 0;
};

using TKeySalt = std::array<uint8_t, 16>;
using TKeyCheck = std::array<uint8_t, 32>;

// What the coder was: its classes by name and the check of its key.
struct TCodingIdentity {
    std::string Cipher;
    std::string Mode;
    std::string KeyHash;
    TKeySalt Salt{};
    TKeyCheck Check{};
};

struct TJournalState {
    std::string Path; // absolute
    uint64_t Device = 0;
    uint64_t Inode = 0;
    TFileStamp Stamp; // the file as the coder last saw it
    TCodingIdentity Coder;
    std::vector<TJournalLayer> Layers; // the bottom one first; never empty
    std::optional<uint32_t> NextCheck;
    // The window about to be written at the top layer's Done, in coded
    // form; empty when none is.
    int64_t WindowOffset = 0;
    std::string Window;

    // Whether the whole coding is the one window in flight: a small file
    // coded in memory, nothing of it counted as done.
    bool IsOneWindow() const {
        return Layers.size() == 1 && Layers[0].Done == 0 &&
               static_cast<int64_t>(Window.size()) == Layers[0].Limit;
    }
};

struct TJournalRecord {
    uint64_t Sequence = 0;
    std::vector<TJournalState> States;
};

namespace journal_record {

inline constexpr uint32_t Magic = 0x324A5651; // "QVJ2" as it lies on the disk
// Room for a window and the states of a group of small files (at most
// InPlaceWindowSize coded bytes in all).
inline constexpr int64_t SlotSize = 2 * InPlaceWindowSize;
// The first bytes of a slot: all zeros where it was never written. A record
// is written with these last, so that a write cut short (a kill) leaves them
// as they were: never written still, or the start of the older record,
// whose CRC then fails the new bytes behind it.
inline constexpr size_t HeadSize = 64;
inline constexpr size_t MaxLayers = 64;
inline constexpr size_t MaxStates = 65536;
inline constexpr size_t MaxPath = 4096;
inline constexpr size_t MaxName = 256;

// A record ready to be written: every byte but the windows in Fields, and
// the pieces in the order they go to the disk, the windows referred to
// where they stand rather than copied.
struct TEncoded {
    struct TPiece {
        const char* Window; // null: the bytes of Fields from Offset
        size_t Offset;
        size_t Size;
    };
    std::string Fields;
    std::vector<TPiece> Pieces;
    size_t Size = 0; // of the whole record

    const char* Bytes(const TPiece& Piece) const {
        return Piece.Window ? Piece.Window : Fields.data() + Piece.Offset;
    }
};
// Throws EFileError when the record would not fit its slot.
TEncoded Encode(uint64_t Sequence, const std::vector<const TJournalState*>& States);

// What a slot holds. A slot is empty when it was never written (zeros, or
// beyond the end of the journal); damaged when it holds anything that is
// not a whole, valid record.
struct TSlot {
    enum class TKind { Empty, Record, Damaged };
    TKind Kind = TKind::Empty;
    TJournalRecord Record;            // Record
    std::string Damage;               // Damaged: what is wrong, for messages
    std::optional<uint64_t> Sequence; // Damaged: its number, where it could be read
};
// Bytes: the slot as read from the journal (shorter where the journal ends).
TSlot Decode(std::string_view Bytes);

// Why a state cannot be acted upon, or "" when it is sound: every field
// within its bounds and consistent with the others.
std::string Unsound(const TJournalState& State);

} // namespace journal_record

} // namespace quorvath
