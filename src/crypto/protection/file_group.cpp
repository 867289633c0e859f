#include "crypto/protection/file_group.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "crypto/protection/exceptions.h"
#include "crypto/protection/file_io.h"
#include "crypto/protection/new_file.h"
#include "crypto/protection/stream.h"
#include "crypto/protection/utilities.h"

namespace quorvath {

namespace {

// A group holds its files open (and locked) until it is flushed: at most
// a share of the descriptors the process may open.
size_t MostFiles() {
    static const size_t Most = [] {
        rlimit Limit{};
        if (::getrlimit(RLIMIT_NOFILE, &Limit) != 0 || Limit.rlim_cur == RLIM_INFINITY)
            return size_t{1024};
        const auto Share = static_cast<size_t>(Limit.rlim_cur) / 4;
        return std::clamp<size_t>(Share, 16, 4096);
    }();
    return Most;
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

struct TFileGroup::TEntry {
    TDone Done;
    std::exception_ptr Failure; // set: the file failed (or never joined)
    bool Settled = false;       // told at once or in its turn, nothing to write
    // In place.
    std::unique_ptr<TFileStream> File;
    std::optional<TJournalState> State;
    std::shared_future<TKeyCheck> Check;
    std::string Output; // empty: the window is what the file gets
    int64_t Written = 0;
    uint64_t Device = 0; // of the file system that holds it
    // A new file.
    std::unique_ptr<TNewFile> NewFile;
    bool Replace = false;
    std::unique_ptr<TFileStream> Replaced;

    int Handle() const;
    const std::string& Name() const;
    const std::string& ToWrite() const { return Output.empty() ? State->Window : Output; }
};

int TFileGroup::TEntry::Handle() const {
    return File ? File->Handle() : NewFile->Stream().Handle();
}

const std::string& TFileGroup::TEntry::Name() const {
    return File ? File->FileName() : NewFile->Path();
}

TFileGroup::TFileGroup() = default;

TFileGroup::~TFileGroup() {
    Flush();
    if (!Journal) return;
    TCodingJournal::Own(Journal->Path(), false);
    try {
        Journal->Remove();
    } catch (const Exception&) {
        // Its record is empty: a journal left behind names no file.
    }
}

void TFileGroup::MakeRoomFor(size_t Groups, size_t Files) {
    rlimit Limit{};
    if (::getrlimit(RLIMIT_NOFILE, &Limit) != 0) return;
    // Beside the groups' files: the standard streams, journals, folders.
    const size_t Wanted = std::min(MostFiles() * Groups, Files) + 64;
    GrowDescriptorTable(Limit.rlim_cur == RLIM_INFINITY
                            ? Wanted
                            : std::min(Wanted, static_cast<size_t>(Limit.rlim_cur)));
}

void TFileGroup::Expect(TDone Done) {
    Next = std::move(Done);
}

void TFileGroup::Settle(std::exception_ptr Failure) {
    if (!Next) return; // the file joined the group
    TDone Done = std::move(*Next);
    Next.reset();
    if (Entries.empty()) {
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
                            std::shared_future<TKeyCheck> Check, std::string Output) {
    TEntry Entry;
    Entry.File = std::move(File);
    Entry.State = std::move(State);
    Entry.Check = std::move(Check);
    Entry.Output = std::move(Output);
    Add(std::move(Entry));
}

void TFileGroup::AddNewFile(std::unique_ptr<TNewFile> File, bool Replace,
                            std::unique_ptr<TFileStream> Replaced) {
    TEntry Entry;
    Entry.NewFile = std::move(File);
    Entry.Replace = Replace;
    Entry.Replaced = std::move(Replaced);
    Add(std::move(Entry));
}

void TFileGroup::Add(TEntry Entry) {
    if (Next) {
        Entry.Done = std::move(*Next);
        Next.reset();
    }
    Bytes +=
        Entry.File ? static_cast<int64_t>(Entry.ToWrite().size()) : Entry.NewFile->Stream().Size();
    Entries.push_back(std::move(Entry));
    if (Bytes >= InPlaceWindowSize || Entries.size() >= MostFiles()) Flush();
}

void TFileGroup::Flush() {
    if (Entries.empty()) return;
    std::vector<TEntry> Group = std::move(Entries);
    Entries.clear();
    Bytes = 0;
    const auto Waiting = [](const TEntry& E) { return !E.Settled && !E.Failure; };

    // 1. The coded form of every file coded in place, in one record.
    std::vector<const TJournalState*> States;
    for (const TEntry& E : Group)
        if (Waiting(E) && E.State) States.push_back(&*E.State);
    bool Journaled = false;
    if (!States.empty()) {
        try {
            for (TEntry& E : Group)
                if (Waiting(E) && E.State) E.State->Coder.Check = E.Check.get();
            if (!Journal) {
                Journal = std::make_unique<TCodingJournal>(TCodingJournal::NewGroupPath());
                TCodingJournal::Own(Journal->Path(), true);
            }
            Journal->Save(States);
            Journaled = true;
        } catch (...) {
            const std::exception_ptr Failure = std::current_exception();
            for (TEntry& E : Group)
                if (Waiting(E) && E.State) E.Failure = Failure;
        }
    }

    // 2. The files coded in place, written over themselves, each as it was
    // when it was coded.
    for (TEntry& E : Group) {
        if (!Waiting(E) || !E.State) continue;
        const struct stat Now = E.File->Status();
        if (Now.st_size != E.State->Size || Now.st_mtim.tv_sec != E.State->ModifiedAt.tv_sec ||
            Now.st_mtim.tv_nsec != E.State->ModifiedAt.tv_nsec) {
            E.Failure = std::make_exception_ptr(EFileError(
                FormatMessage(messages::ChangedWhileCoded, ShownName(E.Name()).c_str())));
            continue;
        }
        const std::string& Output = E.ToWrite();
        while (E.Written < static_cast<int64_t>(Output.size())) {
            const ssize_t N =
                file_io::WriteAt(E.File->Handle(), Output.data() + E.Written,
                                 Output.size() - static_cast<size_t>(E.Written), E.Written);
            if (N < 0 && errno == EINTR) continue;
            if (N < 0) {
                E.Failure = FileError(messages::CannotWriteFile, E.Name(), errno);
                break;
            }
            E.Written += N;
        }
    }

    // 3. One sync per file system for every file of the group.
    for (TEntry& E : Group) {
        if (!Waiting(E)) continue;
        struct stat Info {};
        if (E.State)
            E.Device = E.State->Device;
        else if (::fstat(E.Handle(), &Info) == 0)
            E.Device = Info.st_dev;
    }
    std::map<uint64_t, int> FileSystems; // device, a descriptor on it
    for (const TEntry& E : Group)
        if (Waiting(E)) FileSystems.emplace(E.Device, E.Handle());
    std::map<uint64_t, int> SyncErrors;
    for (const auto& [Device, Fd] : FileSystems)
        if (file_io::SyncFileSystem(Fd) != 0) SyncErrors[Device] = errno;
    for (TEntry& E : Group)
        if (Waiting(E) && SyncErrors.count(E.Device))
            E.Failure = FileError(messages::CannotWriteFile, E.Name(), SyncErrors[E.Device]);

    // 4. The new files get their names; then their folders are synced.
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
        const int Fd = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int Result = Fd < 0 ? -1 : file_io::Sync(Fd);
        const int Error = errno;
        if (Fd >= 0) ::close(Fd);
        if (Result == 0) continue;
        for (TEntry& E : Group)
            if (Waiting(E) && E.NewFile && E.NewFile->FolderPath() == Folder)
                E.Failure = FileError(messages::CannotCreateFile, E.Name(), Error);
    }

    // 5. The journal keeps the files coded in place that failed after their
    // writing began (coding them in place again finishes or undoes them);
    // the others leave it. Their locks go after it.
    if (Journaled) {
        std::vector<const TJournalState*> Kept;
        for (TEntry& E : Group) {
            if (!E.State || !E.Failure || E.Written == 0) continue;
            Kept.push_back(&*E.State);
            try {
                std::rethrow_exception(E.Failure);
            } catch (Exception& Failure) {
                Failure.Message += "\n" +
                                   FormatMessage(messages::PartlyCoded, ShownName(E.Name()).c_str(),
                                                 static_cast<long long>(E.Written),
                                                 static_cast<long long>(E.State->Size)) +
                                   " " + messages::FinishOrUndo;
                E.Failure = std::current_exception();
            } catch (...) {
            }
        }
        try {
            Journal->Save(Kept);
        } catch (...) {
            // The record stays as it was: coding a file again still finds
            // it, and its coded form is what the file holds now.
        }
        if (!Kept.empty()) {
            // The record is for coding these files again, not for this group
            // to write over: the next flush takes a journal of its own.
            TCodingJournal::Own(Journal->Path(), false);
            Journal.reset();
        }
    }
    for (TEntry& E : Group) {
        E.File.reset();
        E.Replaced.reset();
        E.NewFile.reset();
        WipeBytes(E.Output.data(), E.Output.size());
        if (E.State) WipeBytes(E.State->Window.data(), E.State->Window.size());
    }

    // 6. Every file told, in the order they came.
    for (TEntry& E : Group)
        if (E.Done) E.Done(E.Failure);
}

} // namespace quorvath
