// The journal of in-place coding. Coding a file in place overwrites it one
// window at a time; before a window is written, its coded bytes and all that
// is needed to go on are put in a journal and forced to the disk. After a
// crash or a kill the journal lets the next coder of the file finish the
// work or undo it, so that no file is left half coded without a record of
// where.
//
// A journal never holds the pass phrase, the key, a register or keystream,
// or plain text: the window it keeps is always in coded form (the output
// while encoding, the input while decoding), and a salted, slow check of the
// key tells a wrong pass phrase from the right one.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "crypto/protection/protection.h"

namespace quorvath {

// One pass of in-place coding over the bytes [0, Limit) of the file:
// [0, Done) hold its output, [Done, Limit) its input. An undo is a pass in
// the other direction over the coded part of the pass below it.
struct TJournalLayer {
    TAction Direction = actEncode; // actEncode or actDecode
    int64_t Limit = 0;
    int64_t Done = 0;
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
    // The file, as the coder last saw it after its own last write.
    uint64_t Device = 0;
    uint64_t Inode = 0;
    int64_t Size = 0;
    timespec ModifiedAt{};
    std::string Path; // absolute, for listing
    TCodingIdentity Coder;
    std::vector<TJournalLayer> Layers; // the bottom one first
    // The window about to be written, in coded form; empty when none is.
    int64_t WindowOffset = 0;
    std::string Window;
};

// Whether the file a state names is still the one it was coding: the same
// file at its path, not shorter than the coder left it.
bool StillThere(const TJournalState& State);

class TFileGroup;

// What a coder tells the file driver so that its in-place coding keeps a
// journal: its identity, and how to check a key against a journal's salt.
struct TJournalSettings {
    std::string Cipher;
    std::string Mode;
    std::string KeyHash;
    TKeySalt NewSalt{}; // the salt of a journal begun now
    // The check is slow: it may still be in the making when handed over, so
    // that a group of small files waits for it only when it writes its record.
    std::function<std::shared_future<TKeyCheck>(const TKeySalt& Salt)> KeyCheck;
};

// The options of ProcessFile beyond its three arguments.
struct TFileCoding {
    // Without it, a destination that exists when the new file is put in
    // place is left alone and EFileExists thrown.
    bool ReplaceExisting = true;
    // Without it, in-place coding keeps no journal, and refuses a file that
    // has one (its interrupted coding must be finished or undone first).
    const TJournalSettings* Journal = nullptr;
    // With it, a small file is coded in memory and waits in the group to be
    // put on the disk with the others (see file_group.h); a large one is
    // coded at once, the group flushed first.
    TFileGroup* Group = nullptr;
};

class TCodingJournal {
  public:
    // $XDG_STATE_HOME/quorvath, else ~/.local/state/quorvath. Throws
    // EFileError when neither can be named.
    static std::string Folder();
    // The journal of the file with this identity (whether it exists or not).
    static std::string PathFor(uint64_t Device, uint64_t Inode);
    // A journal for a group of small files coded together, under a name no
    // other journal has.
    static std::string NewGroupPath();
    // The states of the journal's last complete record: one for a file's
    // journal, one per file for a group's; none when there is no journal or
    // no complete record in it.
    static std::vector<TJournalState> LoadStates(const std::string& JournalPath);
    // Every state of every journal in the folder, with its journal.
    static std::vector<std::pair<std::string, TJournalState>> LoadAll();
    // The state of the file with this identity and the journal it stands
    // in: its own, or a group's.
    static std::optional<std::pair<std::string, TJournalState>> Find(uint64_t Device,
                                                                     uint64_t Inode);
    // Takes the file with this identity out of a group's journal (which goes
    // when no file is left in it).
    static void Forget(const std::string& GroupPath, uint64_t Device, uint64_t Inode);
    // The group journals of this process, which Find passes over: the files
    // they name are locked by this process until their group is done.
    static void Own(const std::string& GroupPath, bool Owned);

    // Opens the journal at JournalPath, creating it (and its folder) when
    // needed. Throws EFileError naming the journal.
    explicit TCodingJournal(std::string JournalPath);
    ~TCodingJournal();
    TCodingJournal(const TCodingJournal&) = delete;
    TCodingJournal& operator=(const TCodingJournal&) = delete;

    // Writes the state(s) as the newest record and forces it to the disk; a
    // record torn by a crash leaves the one before it in force.
    void Save(const TJournalState& State);
    void Save(const std::vector<TJournalState>& States);
    void Save(const std::vector<const TJournalState*>& States);
    // Removes the journal: the coding it recorded is over.
    void Remove();

    const std::string& Path() const { return JournalPath; }

  private:
    std::string JournalPath;
    int Fd = -1;
    uint64_t Sequence = 0;
};

} // namespace quorvath
