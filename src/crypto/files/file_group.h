// Small files coded one after the other and put on the disk together, so
// that durability is paid per group rather than per file: the coded bytes
// of every small file coded in place go into one journal record (one
// journal per file system and flush), synced once, and the journal gets a
// name beside each of those files, their folders synced once each; then
// the files are written, and one sync of the file system puts them and
// every small new file of the group on the disk, after which the new files
// get their names and their folders are synced once each, and the files
// coded in place lose their journal's names.
//
// A small file coded in place gets its name of the journal as it joins,
// before the journal holds the record of the files (NameBeside): making the
// name proves in one call that no journal lay beside the file, where a
// lookup and the link at the flush took two. Nothing of the file is written
// before the record naming it is on the disk, and the journal is held until
// then (see coding_journal.h).
//
// A file in a group is done only when the group is flushed: its Done is
// told then, in the order the files came, after the Done of every file
// before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "crypto/files/file_coding.h"

namespace quorvath {

class TCodingJournal;
class TFileStream;
class TNewFile;

class TFileGroup {
  public:
    // Null when the file is on the disk; its failure otherwise.
    using TDone = std::function<void(std::exception_ptr Failure)>;
    // Files of at most this many bytes wait in a group.
    static constexpr int64_t SmallFile = int64_t{1} << 20;

    TFileGroup();
    // Flushes what is still waiting.
    ~TFileGroup();
    TFileGroup(const TFileGroup&) = delete;
    TFileGroup& operator=(const TFileGroup&) = delete;

    // Around each file: Expect before ProcessFile codes it with this group,
    // Settle after (with ProcessFile's failure, if any). A file that did not
    // join the group has its Done told then: a large one in its turn, after
    // the files waiting before it; a failed one at once, the files before it
    // flushed first, so that the caller knows of the failure before it adds
    // the files after it.
    void Expect(TDone Done);
    void Settle(const std::exception_ptr& Failure);

    // For ProcessFile: a small file coded in memory joins the group. In
    // place: the file, open and locked; its journal state, whose window is
    // the whole file in coded form, and the check of its key (which the
    // state takes when the record is written); the bytes to write (none: the
    // window's). A new file: written, not yet synced nor named, with the
    // existing destination it replaces held locked. With an Encoder, the
    // window (in place) or Plain (a new file, then not written yet) is still
    // plain: the flush encodes it with the others of that encoder.
    // Named: NameBeside made the file's name of the journal.
    void AddInPlace(std::unique_ptr<TFileStream> File, TJournalState State,
                    std::shared_future<TKeyCheck> Check, std::string Output,
                    std::shared_ptr<TLaterEncoder> Encoder, bool Named);
    void AddNewFile(std::unique_ptr<TNewFile> File, bool Replace,
                    std::unique_ptr<TFileStream> Replaced, std::string Plain = {},
                    std::shared_ptr<TLaterEncoder> Encoder = nullptr);

    // For ProcessFile, before a small file to be coded in place is read,
    // while it is locked: gives the journal of the next flush on its file
    // system (Device) its name beside the file (Full: absolute). True when
    // the name was made, so that none was there. False where it was not (a
    // name there, a folder or file system that takes none): the file's
    // journal is then looked for, and the name made at the flush, as for
    // any file.
    bool NameBeside(const std::string& Full, uint64_t Device);
    // Takes that name away again, for a file that does not join the group
    // after all: before its lock goes.
    void UnnameBeside(const std::string& Full, uint64_t Device);

    // Puts every waiting file on the disk and tells every Done.
    void Flush();
    // The files waiting: those that joined and those told in their turn.
    size_t Size() const;
    // Called before the group tells any file, on the thread that tells it:
    // as a flush of waiting files begins (before anything of it is
    // written), and before a file that did not join is told at once. A
    // caller that has another group flushed on another thread waits there
    // for that one, so that the files of both are told in their order.
    std::function<void()> BeforeTelling;

    // Makes room in the process's table of open files for Groups groups
    // holding their files at once, Files of them in all at most: first the
    // process's soft limit of open files is raised toward its hard limit,
    // as far as the largest groups need (called before any group). The table
    // grows by doubling, and while several threads run, each growth waits
    // until every processor has passed a quiet point, milliseconds apiece,
    // the other threads held up too; grown once, before the threads start,
    // it costs nothing.
    static void MakeRoomFor(size_t Groups, size_t Files);

  private:
    struct TEntry;
    class TFolders;
    void Add(TEntry Entry);

    // The steps of a flush, in their order.
    // 0. The windows still plain encoded, those of one encoder side by
    // side; the new files among them written.
    void EncodeWaiting(std::vector<TEntry>& Group);
    // 1. The coded form of every file coded in place into a journal named
    // beside it; a file that gets none fails unwritten.
    // Named: the journals the files got their names of as they joined, by
    // file system.
    using TJournals = std::map<uint64_t, std::unique_ptr<TCodingJournal>>;
    void PutInJournals(std::vector<TEntry>& Group, TJournals& Named, TFolders& Handles);
    // 2. The files coded in place written over themselves.
    void WriteInPlace(std::vector<TEntry>& Group);
    // 3. One sync per file system for every file of the group.
    void SyncFileSystems(std::vector<TEntry>& Group);
    // 4. The new files get their names; then their folders are synced.
    void NameNewFiles(std::vector<TEntry>& Group);
    // 5. The files done lose their journal's names (a file coded in place
    // that failed after its writing began keeps it); their locks go.
    void LetGo(std::vector<TEntry>& Group, TFolders& Handles);
    // Whether a file is still to reach the disk: it neither failed nor was
    // told already.
    static bool Waiting(const TEntry& E);

    std::vector<TEntry> Entries;
    TJournals Journals;                    // of the next flush, named beside files as they joined
    std::unique_ptr<TFolders> OpenFolders; // where those names were made
    std::optional<TDone> Next;
    int64_t Bytes = 0;
};

} // namespace quorvath
