// Where the journals of in-place coding lie, and how the journal of a file
// is found.
//
// A journal lies beside the file it protects, under a hidden name made from
// the file's (".NAME.quorvath-journal"), so that whoever codes the file next
// finds it: another user, another state folder, the same disk under another
// device number. A group of small files has one journal with one such name
// per file. Where the folder takes no journal (not writable, the name too
// long) it lies in the state folder instead ($XDG_STATE_HOME/quorvath, else
// ~/.local/state/quorvath; private to the user), under a name made from the
// file's absolute path, found there by the same user only.
//
// The state folder also holds an index of the folders in which journals or
// temporary files were made (symbolic links in its "index" folder), so that
// `recover` and the desktop program can list interrupted codings without
// searching the disk. It is a hint, not a record: a file's journal is found
// from the file whether the index names its folder or not.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include "crypto/files/coding_journal.h"

namespace quorvath::journal_place {

// The name of File's journal beside it; "" when that name would be too
// long for the folder.
std::string BesideName(const std::string& File);
// Whether a name in a folder is a journal's.
bool IsJournalName(std::string_view Name);
// Whether a name in a folder is one of the files that coding keeps beside
// the user's (a journal, a new file being written): whatever walks a
// folder for files to code passes over them.
bool IsCodingFileName(std::string_view Name);

// The state folder, made private to the user when missing. Throws
// EFileError when it cannot be named or made, or is not the user's own
// (another owner, a link, open to others): nothing is kept there then.
std::string StateFolder();
// The name of File's journal in the state folder (File absolute).
std::string StateFolderName(const std::string& File);

// A file's name made absolute (not resolved through links): how journals
// name files, whatever folder a later program starts in.
std::string Absolute(const std::string& Name);

// The journal of a file and the file's state in its newest record.
struct TFound {
    std::unique_ptr<TCodingJournal> Journal;
    TJournalState State;
    std::string Doubt; // see TCodingJournal::TContents
    size_t States = 0; // in the record
};
// Looks for File's journal (Info: the file's status) beside it, then in the
// state folder. None when there is none, or when the journal's newest record
// shows no coding of the file in progress: the name was left behind by a
// coding that ended, and is removed, or made by one that goes on (see
// coding_journal.h), and stays. Throws EJournalRefused for a journal that
// cannot be trusted, holds no whole record, or names the file with a state
// that is not sound; EFileError when it cannot be read. Full: File made Absolute. Beside: false
// where the caller has just made the name beside the file itself (nothing
// was there): the state folder is looked in alone.
std::optional<TFound> Find(const std::string& File, const std::string& Full,
                           const struct stat& Info, bool Beside = true);

// Begins the journal of File's coding: a new journal with State as its
// first record, forced to the disk, then named beside the file (in the state
// folder where the file's folder takes no journal) and that folder forced
// to the disk: from then on a later run finds the coding. Throws EFileError.
std::unique_ptr<TCodingJournal> Begin(const std::string& File, const TJournalState& State);

// Adds Folder to the index (once per process; failures are ignored: the
// index is a hint).
void Remember(const std::string& Folder);

// An interrupted coding, as recover and the desktop program list them.
struct TListed {
    std::string File;    // absolute
    std::string Journal; // where its record is; "" for a temporary file
    std::optional<TJournalState> State;
    std::string Problem;     // why the journal cannot be acted upon, if it cannot
    bool BeingCoded = false; // another process holds the file: its coding goes on
    bool Leftover = false;   // File is a temporary file that a killed coding left
};
// The interrupted codings found in Paths (files, and folders whose files
// are looked at), or, when Paths is empty, in the folders of the index and
// in the state folder. Folders the index names in vain leave it.
std::vector<TListed> List(const std::vector<std::string>& Paths);

} // namespace quorvath::journal_place
