#include "crypto/files/file_group.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "crypto/files/file_io.h"
#include "crypto/files/file_stream.h"
#include "crypto/files/journal_place.h"
#include "crypto/files/new_file.h"
#include "crypto/files/path_parts.h"
#include "crypto/protection/exceptions.h"
#include "crypto/protection/utilities.h"

namespace quorvath {

namespace {

// A group holds its files open (and locked) until it is flushed: at most
// a quarter of the descriptors the process may open, and no more than this.
constexpr size_t MostInAGroup = 4096;

size_t MostFiles() {
    static const size_t Most = [] {
        rlimit Limit{};
        if (::getrlimit(RLIMIT_NOFILE, &Limit) != 0 || Limit.rlim_cur == RLIM_INFINITY)
            return size_t{1024};
        const auto Share = static_cast<size_t>(Limit.rlim_cur) / 4;
        return std::clamp<size_t>(Share, 16, MostInAGroup);
    }();
    return Most;
}

// Desktops start programs with a soft limit of 1,024 open files, which
// would hold a group to 256 (and on a disk every flush waits for its
// syncs): the soft limit is raised as far as the largest groups need, where
// the hard limit lets it.
void RaiseOpenFilesLimit(rlimit& Limit) {
    constexpr rlim_t Roomy = 4 * MostInAGroup;
    if (Limit.rlim_cur == RLIM_INFINITY || Limit.rlim_cur >= Roomy) return;
    rlimit Raised = Limit;
    Raised.rlim_cur = Limit.rlim_max == RLIM_INFINITY ? Roomy : std::min(Roomy, Limit.rlim_max);
    if (Raised.rlim_cur > Limit.rlim_cur && ::setrlimit(RLIMIT_NOFILE, &Raised) == 0)
        Limit = Raised;
}

// The table of open files has room for descriptors below Count once a
// descriptor at Count - 1 has been opened; it does not shrink when that
// one is closed.
void GrowDescriptorTable(size_t Count) {
    const int Any = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Any < 0) return;
    const int High = ::fcntl(Any, F_DUPFD_CLOEXEC, static_cast<int>(Count - 1));
    if (High >= 0) ::close(High);
    ::close(Any);
}

std::exception_ptr FileError(const char* Message, const std::string& Name, int Error) {
    try {
        RaiseFileError(Message, Name, Error);
    } catch (...) {
        return std::current_exception();
    }
}

} // namespace

// The folders of a group, open once (for their names only) from the first
// name made in them until the flush ends, so that each name made or taken
// away in them is looked up from there rather than from the root.
class TFileGroup::TFolders {
  public:
    TFolders() = default;
    ~TFolders() {
        for (const auto& [Path, Fd] : Open)
            if (Fd >= 0) ::close(Fd);
    }
    TFolders(const TFolders&) = delete;
    TFolders& operator=(const TFolders&) = delete;

    // Folder open, or AT_FDCWD (a name is then given whole) where it cannot be.
    int Of(const std::string& Folder) {
        const auto [Known, New] = Open.try_emplace(Folder, -1);
        if (New) Known->second = ::open(Folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        return Known->second >= 0 ? Known->second : AT_FDCWD;
    }
    // Takes the name Path away from its folder; true once it is gone (or
    // was not there).
    bool Unlink(const std::string& Path) {
        const int Folder = Of(FolderOf(Path));
        return ::unlinkat(Folder, NameFrom(Folder, Path).c_str(), 0) == 0 || errno == ENOENT;
    }

  private:
    std::map<std::string, int> Open;
};

struct TFileGroup::TEntry {
    TDone Done;
    std::exception_ptr Failure; // set: the file failed (or never joined)
    bool Settled = false;       // told at once or in its turn, nothing to write
    // In place.
    std::unique_ptr<TFileStream> File;
    std::optional<TJournalState> State;
    std::shared_future<TKeyCheck> Check;
    // Empty: the window is what the file gets. A new file encoded later:
    // what it gets, written when encoded.
    std::string Output;
    // Set while the window (in place) or Output (a new file) is plain.
    std::shared_ptr<TLaterEncoder> Encoder;
    int64_t Written = 0;
    // Where a later run finds the file's record: a name of the flush's
    // journal beside it, or a journal of its own where that could not be.
    std::string JournalName;
    bool NamedEarly = false; // JournalName made as the file joined (NameBeside)
    std::unique_ptr<TCodingJournal> OwnJournal;
    // A new file.
    std::unique_ptr<TNewFile> NewFile;
    bool Replace = false;
    std::unique_ptr<TFileStream> Replaced;

    int Handle() const;
    uint64_t Device() const; // of the file system that holds it
    const std::string& Name() const;
    const std::string& ToWrite() const { return Output.empty() && State ? State->Window : Output; }
    std::string& ToWrite() { return Output.empty() && State ? State->Window : Output; }
};

int TFileGroup::TEntry::Handle() const {
    return File ? File->Handle() : NewFile->Stream().Handle();
}

uint64_t TFileGroup::TEntry::Device() const {
    return File ? File->Device() : NewFile->Stream().Device();
}

const std::string& TFileGroup::TEntry::Name() const {
    return File ? File->FileName() : NewFile->Path();
}

TFileGroup::TFileGroup() = default;

TFileGroup::~TFileGroup() {
    Flush();
}

void TFileGroup::MakeRoomFor(size_t Groups, size_t Files) {
    rlimit Limit{};
    if (::getrlimit(RLIMIT_NOFILE, &Limit) != 0) return;
    RaiseOpenFilesLimit(Limit); // before the groups' size is reckoned from it
    // Beside the groups' files: the standard streams, journals, folders.
    const size_t Wanted = std::min(MostFiles() * Groups, Files) + 64;
    GrowDescriptorTable(Limit.rlim_cur == RLIM_INFINITY
                            ? Wanted
                            : std::min(Wanted, static_cast<size_t>(Limit.rlim_cur)));
}

void TFileGroup::Expect(TDone Done) {
    Next = std::move(Done);
}

void TFileGroup::Settle(const std::exception_ptr& Failure) {
    if (!Next) return; // the file joined the group
    TDone Done = std::move(*Next);
    Next.reset();
    // A file that failed before it joined (it could not be opened, or its
    // new file not made) is told at once, after the files before it: the
    // caller then knows of the failure before it adds any file after it.
    if (Failure) Flush();
    if (Entries.empty()) {
        if (BeforeTelling) BeforeTelling();
        if (Done) Done(Failure);
        return;
    }
    TEntry Entry;
    Entry.Done = std::move(Done);
    Entry.Failure = Failure;
    Entry.Settled = true;
    Entries.push_back(std::move(Entry));
}

void TFileGroup::AddInPlace(std::unique_ptr<TFileStream> File, TJournalState State,
                            std::shared_future<TKeyCheck> Check, std::string Output,
                            std::shared_ptr<TLaterEncoder> Encoder, bool Named) {
    TEntry Entry;
    if (Named) {
        Entry.JournalName = journal_place::BesideName(State.Path);
        Entry.NamedEarly = true;
    }
    Entry.File = std::move(File);
    Entry.State = std::move(State);
    Entry.Check = std::move(Check);
    Entry.Output = std::move(Output);
    Entry.Encoder = std::move(Encoder);
    Add(std::move(Entry));
}

bool TFileGroup::NameBeside(const std::string& Full, uint64_t Device) {
    const std::string Beside = journal_place::BesideName(Full);
    if (Beside.empty()) return false;
    const auto [At, New] = Journals.try_emplace(Device);
    if (New) {
        // A record naming no file comes first, so that a name found before
        // the record of the files leads to a sound journal. Unheld, such a
        // journal's names would be anybody's to take away.
        try {
            At->second = TCodingJournal::Create(FolderOf(Full));
            if (!At->second->HoldForNames()) throw EFileError("the journal cannot be held");
            At->second->Save(std::vector<const TJournalState*>{}, false);
        } catch (const EFileError&) {
            At->second.reset(); // none on this file system, this flush
        }
    }
    if (!At->second) return false;
    if (!OpenFolders) OpenFolders = std::make_unique<TFolders>();
    try {
        At->second->Name(Beside, OpenFolders->Of(FolderOf(Beside)));
    } catch (const EFileError&) {
        return false;
    }
    return true;
}

void TFileGroup::UnnameBeside(const std::string& Full, uint64_t Device) {
    const auto At = Journals.find(Device);
    if (At == Journals.end() || !At->second || !OpenFolders) return;
    const std::string Beside = journal_place::BesideName(Full);
    // Where it cannot go, it stays while the journal is held; then whoever
    // codes the file or lists its folder takes it away as left behind.
    if (!OpenFolders->Unlink(Beside)) return;
    // Its first name, which the others are linked from, was the only one:
    // names are made one file at a time, each file done with before the
    // next. The next file makes a journal again.
    if (At->second->Path() == Beside) Journals.erase(At);
}

void TFileGroup::AddNewFile(std::unique_ptr<TNewFile> File, bool Replace,
                            std::unique_ptr<TFileStream> Replaced, std::string Plain,
                            std::shared_ptr<TLaterEncoder> Encoder) {
    TEntry Entry;
    Entry.NewFile = std::move(File);
    Entry.Replace = Replace;
    Entry.Replaced = std::move(Replaced);
    Entry.Output = std::move(Plain);
    Entry.Encoder = std::move(Encoder);
    Add(std::move(Entry));
}

void TFileGroup::Add(TEntry Entry) {
    if (Next) {
        Entry.Done = std::move(*Next);
        Next.reset();
    }
    Bytes += Entry.File || Entry.Encoder ? static_cast<int64_t>(Entry.ToWrite().size())
                                         : Entry.NewFile->Stream().Size();
    Entries.push_back(std::move(Entry));
    if (Bytes >= InPlaceWindowSize || Entries.size() >= MostFiles()) Flush();
}

void TFileGroup::EncodeWaiting(std::vector<TEntry>& Group) {
    for (size_t First = 0; First < Group.size(); ++First) {
        const std::shared_ptr<TLaterEncoder> Encoder = Group[First].Encoder;
        if (!Encoder) continue;
        std::vector<TEntry*> Members;
        std::vector<TLaterEncoder::TWindow> Windows;
        for (size_t I = First; I < Group.size(); ++I) {
            TEntry& E = Group[I];
            if (E.Encoder != Encoder) continue;
            E.Encoder.reset();
            if (!Waiting(E)) continue;
            std::string& Plain = E.ToWrite();
            Members.push_back(&E);
            Windows.push_back(
                {reinterpret_cast<uint8_t*>(Plain.data()), static_cast<int64_t>(Plain.size())});
        }
        try {
            Encoder->Encode(Windows);
        } catch (...) {
            for (TEntry* E : Members)
                E->Failure = std::current_exception();
            continue;
        }
        for (TEntry* E : Members) {
            if (!E->NewFile) continue;
            try {
                file_io::WriteAllAt(E->Handle(), E->Output.data(), E->Output.size(), 0, E->Name());
            } catch (...) {
                E->Failure = std::current_exception();
            }
        }
    }
}

void TFileGroup::PutInJournals(std::vector<TEntry>& Group, TJournals& Named, TFolders& Handles) {
    const auto Waiting = [](const TEntry& E) { return TFileGroup::Waiting(E) && E.State; };
    // The checks of the keys, each made once per run on a thread of its own.
    for (TEntry& E : Group) {
        if (!Waiting(E)) continue;
        try {
            E.State->Coder.Check = E.Check.get();
        } catch (...) {
            E.Failure = std::current_exception();
        }
    }
    // One journal per file system: a name of it must lie beside each file.
    std::map<uint64_t, std::vector<TEntry*>> FileSystems;
    for (TEntry& E : Group)
        if (Waiting(E)) FileSystems[E.State->Device].push_back(&E);
    std::set<std::string> Folders;
    for (auto& [Device, Members] : FileSystems) {
        std::vector<const TJournalState*> States;
        for (const TEntry* E : Members)
            States.push_back(&*E->State);
        std::unique_ptr<TCodingJournal> Journal;
        if (const auto Early = Named.find(Device); Early != Named.end())
            Journal = std::move(Early->second);
        std::exception_ptr Failure;
        try {
            if (!Journal) Journal = TCodingJournal::Create(FolderOf(Members.front()->State->Path));
            Journal->Save(States);
        } catch (...) {
            // A record that may not be on the disk protects nothing.
            Failure = std::current_exception();
            Journal.reset();
        }
        for (TEntry* E : Members) {
            const std::string Beside = journal_place::BesideName(E->State->Path);
            if (E->NamedEarly) {
                if (Journal) {
                    Folders.insert(FolderOf(E->State->Path));
                    continue;
                }
                // Its name leads to a journal without a record: it goes
                // before a journal of its own is made there.
                if (Handles.Unlink(Beside)) E->JournalName.clear();
                E->NamedEarly = false;
            }
            try {
                if (!Journal || Beside.empty()) throw EFileError("no name beside the file");
                Journal->Name(Beside, Handles.Of(FolderOf(Beside)));
                E->JournalName = Beside;
                Folders.insert(FolderOf(E->State->Path));
            } catch (const EFileError&) {
                // No name of the group's journal here (a file system without
                // links, a folder that takes none): a journal of its own.
                try {
                    E->OwnJournal = journal_place::Begin(E->State->Path, *E->State);
                    E->JournalName = E->OwnJournal->Path();
                } catch (...) {
                    E->Failure = Failure ? Failure : std::current_exception();
                }
            }
        }
    }
    for (const std::string& Folder : Folders) {
        if (const int Error = file_io::SyncFolder(Folder)) {
            for (TEntry& E : Group)
                if (Waiting(E) && !E.OwnJournal && FolderOf(E.State->Path) == Folder)
                    E.Failure = FileError(messages::CannotWriteFile, Folder, Error);
            continue;
        }
        journal_place::Remember(Folder);
    }
}

void TFileGroup::Flush() {
    if (Entries.empty()) return;
    if (BeforeTelling) BeforeTelling();
    std::vector<TEntry> Group = std::move(Entries);
    Entries.clear();
    TJournals Named = std::move(Journals);
    Journals.clear();
    const std::unique_ptr<TFolders> Folders =
        OpenFolders ? std::move(OpenFolders) : std::make_unique<TFolders>();
    Bytes = 0;
    EncodeWaiting(Group);
    PutInJournals(Group, Named, *Folders);
    WriteInPlace(Group);
    SyncFileSystems(Group);
    NameNewFiles(Group);
    LetGo(Group, *Folders);
    // Every file told, in the order they came.
    for (TEntry& E : Group)
        if (E.Done) E.Done(E.Failure);
}

size_t TFileGroup::Size() const {
    return Entries.size();
}

bool TFileGroup::Waiting(const TEntry& E) {
    return !E.Settled && !E.Failure;
}

void TFileGroup::WriteInPlace(std::vector<TEntry>& Group) {
    for (TEntry& E : Group) {
        if (!Waiting(E) || !E.State) continue;
        // Each as it was when it was coded.
        if (!E.State->Stamp.Unchanged(E.File->Status())) {
            E.Failure = std::make_exception_ptr(EFileError(
                FormatMessage(messages::ChangedWhileCoded, ShownName(E.Name()).c_str())));
            continue;
        }
        const std::string& Output = E.ToWrite();
        try {
            file_io::WriteAllAt(E.File->Handle(), Output.data(), Output.size(), 0, E.Name(),
                                &E.Written);
        } catch (...) {
            E.Failure = std::current_exception();
        }
    }
}

void TFileGroup::SyncFileSystems(std::vector<TEntry>& Group) {
    std::map<uint64_t, int> FileSystems; // device, a descriptor on it
    for (const TEntry& E : Group)
        if (Waiting(E)) FileSystems.emplace(E.Device(), E.Handle());
    std::map<uint64_t, int> SyncErrors;
    for (const auto& [Device, Fd] : FileSystems)
        if (file_io::SyncFileSystem(Fd) != 0) SyncErrors[Device] = errno;
    for (TEntry& E : Group)
        if (Waiting(E) && SyncErrors.count(E.Device()))
            E.Failure = FileError(messages::CannotWriteFile, E.Name(), SyncErrors[E.Device()]);
}

void TFileGroup::NameNewFiles(std::vector<TEntry>& Group) {
    std::set<std::string> Folders;
    for (TEntry& E : Group) {
        if (!Waiting(E) || !E.NewFile) continue;
        try {
            E.NewFile->Commit(E.Replace, true);
            Folders.insert(E.NewFile->FolderPath());
        } catch (...) {
            E.Failure = std::current_exception();
        }
    }
    for (const std::string& Folder : Folders) {
        const int Error = file_io::SyncFolder(Folder);
        if (Error == 0) continue;
        for (TEntry& E : Group)
            if (Waiting(E) && E.NewFile && E.NewFile->FolderPath() == Folder)
                E.Failure = FileError(messages::CannotCreateFile, E.Name(), Error);
    }
}

void TFileGroup::LetGo(std::vector<TEntry>& Group, TFolders& Handles) {
    for (TEntry& E : Group) {
        if (!E.State || E.JournalName.empty()) continue;
        if (E.Failure && E.Written > 0) {
            // Coding it in place again finishes or undoes it: the journal's
            // name stays.
            try {
                std::rethrow_exception(E.Failure);
            } catch (Exception& Failure) {
                Failure.TellPartlyCoded({E.Name(), E.Written, E.State->Stamp.Size, true});
                E.Failure = std::current_exception();
            } catch (...) {
            }
            continue;
        }
        // A name left behind is harmless: the next run proves the journal
        // against the file, finds the work done and removes it.
        Handles.Unlink(E.JournalName);
    }
    // The locks go after the names.
    for (TEntry& E : Group) {
        E.File.reset();
        E.OwnJournal.reset();
        E.Replaced.reset();
        E.NewFile.reset();
        WipeBytes(E.Output.data(), E.Output.size());
        if (E.State) WipeBytes(E.State->Window.data(), E.State->Window.size());
    }
}

} // namespace quorvath
