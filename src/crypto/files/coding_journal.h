// One journal of in-place coding, open: its two record slots read and
// written (see journal_record.h for the record), and the names under which
// the files it protects find it (see journal_place.h for where they are).
//
// Life of a journal: Create makes it on the file system of the files, with
// no name; Save writes its first record and forces it to the disk; then Name
// gives it a name beside each file it protects (a hard link each), and the
// caller forces those folders to the disk. Only then are the files written,
// so that a journal found under a file's name held a whole record naming the
// file before anything of the file was written. As each file is done, its
// name goes (Unname); a journal without names is gone once it is closed. A
// later run opens it by a file's name (Open), reads its newest record and
// goes on writing records in it.
//
// A group's journal may get its names before the record of its files, each
// as its file is read (see file_group.h). It then holds a record naming no
// file first, and its maker holds it (HoldForNames) until it closes it. A
// journal found under a file's name whose record does not name the file is
// then one of a coding that goes on where it is held (Held), and of one
// that ended where it is not.
#pragma once

#include <fcntl.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "crypto/files/journal_record.h"
#include "crypto/protection/exceptions.h"

namespace quorvath {

// A journal that cannot be trusted or read: coding its file in place is
// refused, and nothing is written.
class EJournalRefused : public EFileError {
  public:
    using EFileError::EFileError;
};

class TCodingJournal {
  public:
    // Opens the journal named Path of the file File, without following a
    // link at that name. It is trusted only as a regular file that belongs
    // to this user or to Owner (the owner of the file) and that nobody else
    // may write; else EJournalRefused says why. Other failures: EFileError.
    static std::unique_ptr<TCodingJournal> Open(const std::string& Path, const std::string& File,
                                                uid_t Owner);
    // A new journal with no name yet, on the file system of Folder: an
    // unnamed file where the file system has them, else one under a
    // temporary name (see new_file.h) that the first Name renames. Throws
    // EFileError with the system's reason when Folder takes no file.
    static std::unique_ptr<TCodingJournal> Create(const std::string& Folder);
    ~TCodingJournal();
    TCodingJournal(const TCodingJournal&) = delete;
    TCodingJournal& operator=(const TCodingJournal&) = delete;

    struct TContents {
        // The newest whole record; none when the journal holds none.
        std::optional<TJournalRecord> Newest;
        // What is wrong with a slot that may hold a newer record than
        // Newest (a record torn by a crash, or damaged since); "" if none.
        std::string Doubt;
    };
    // Reads both slots; the next Save follows the newest record there.
    TContents Read();

    // Writes the states as the next record, over the record before the
    // newest one, and forces it to the disk unless Sync is false (the
    // caller then syncs the file system).
    void Save(const std::vector<const TJournalState*>& States, bool Sync = true);
    void Save(const TJournalState& State, bool Sync = true) { Save({&State}, Sync); }

    // Gives the journal the name Path (beside a file it protects). Never
    // replaces: a name taken already throws EFileExists. The folder is not
    // synced here. Other failures: EFileError with the system's reason.
    // Folder: Path's folder open, where the caller holds it, so that the
    // name is made there rather than looked up from the root.
    void Name(const std::string& Path, int Folder = AT_FDCWD);
    // Takes the name Path away (its file is done). Throws EFileError.
    void Unname(const std::string& Path);

    // Readies the journal to be named before the record of its files: held
    // (a lock of its open file) until it is closed, so that others see it
    // being made, and each record it saves on the disk before that
    // record's head (see journal_record.h). False where the file system
    // takes no such lock.
    bool HoldForNames();
    // Whether another open file holds it (see HoldForNames).
    bool Held() const;

    // The name it was opened by, or its first name; "" while it has none.
    const std::string& Path() const { return ItsPath; }
    int Handle() const { return Fd; }

  private:
    TCodingJournal(int Fd, std::string Path, std::string TempPath);

    int Fd = -1;
    std::string ItsPath;
    std::string TempPath; // a journal made under a temporary name, until named
    uint64_t Sequence = 0;
    bool NamesAhead = false; // see HoldForNames
};

} // namespace quorvath
