#include "crypto/files/journal_place.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <set>
#include <unistd.h>

#include "crypto/files/file_io.h"
#include "crypto/files/new_file.h"
#include "crypto/files/path_parts.h"
#include "crypto/protection/exceptions.h"

namespace quorvath::journal_place {

namespace {

constexpr std::string_view BesideSuffix = ".quorvath-journal";
constexpr std::string_view StateSuffix = ".journal";
constexpr const char* IndexFolder = "index";

// The length test comes first because the sizes are unsigned: with a Text shorter than End the
// subtraction would wrap and substr would throw.
bool EndsWith(std::string_view Text, std::string_view End) {
    return Text.size() >= End.size() && Text.substr(Text.size() - End.size()) == End;
}

// A name of 16 hexadecimal digits for a path: FNV-1a, 64 bits.
std::string HashName(std::string_view Path) {
    // The result names files that outlive the process, so the constants and the order of the two
    // steps must stay: another hash would no longer lead to the journals already in the state
    // folder.
    uint64_t Hash = 0xCBF29CE484222325ull;
    for (const char C : Path) {
        // The cast keeps a byte of 128 or more from being sign-extended where char is signed: 0xC3
        // must change the low eight bits only, not the upper 56 as well.
        Hash ^= static_cast<unsigned char>(C);
        Hash *= 0x100000001B3ull;
    }
    char Name[17];
    std::snprintf(Name, sizeof Name, "%016llx", static_cast<unsigned long long>(Hash));
    return Name;
}

// The state folder's path, nothing made or checked.
std::string StateFolderPath() {
    // Only a value that begins with a slash counts, so an unset, empty or relative XDG_STATE_HOME
    // passes on to HOME. A relative one would mean another state folder for each working folder.
    const char* State = std::getenv("XDG_STATE_HOME");
    if (State && State[0] == '/') return std::string(State) + "/quorvath";
    const char* Home = std::getenv("HOME");
    if (Home && Home[0] == '/') return std::string(Home) + "/.local/state/quorvath";
    throw EFileError("No folder for the journal of in-place coding: neither XDG_STATE_HOME nor "
                     "HOME names one");
}

// A link at Path is not followed, so one that leads nowhere still counts as existing. An error,
// such as a folder that may not be searched, reads as absent.
bool Exists(const std::string& Path) {
    return ::faccessat(AT_FDCWD, Path.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) == 0;
}

// Creates Folder and the folders above it that are missing, private to the
// user as state folders should be.
void MakeFolders(const std::string& Folder) {
    // mkdir makes only the last part of a path, so the folders are made from the top down: for
    // /home/u/.local the parts are /home, /home/u and /home/u/.local. At the last part find gives
    // npos, substr takes the whole path and the loop ends after that turn.
    for (size_t At = 1; At != std::string::npos;) {
        At = Folder.find('/', At + 1);
        const std::string Part = Folder.substr(0, At);
        // A folder already there keeps the mode it has; 0700 applies to new ones only, which is
        // why StateFolder calls CheckPrivate afterwards.
        if (::mkdir(Part.c_str(), 0700) != 0 && errno != EEXIST)
            RaiseFileError(messages::CannotCreateFile, Part, errno);
    }
}

// Refuses a state folder that is not the user's alone.
void CheckPrivate(const std::string& Folder) {
    // Owner and mode are read through this descriptor and not by path, so they belong to the very
    // folder that was opened. A link or a plain file in its place fails here.
    const int Fd = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (Fd < 0) RaiseFileError(messages::CannotOpenFile, Folder, errno);
    struct stat Info {};
    const int Result = ::fstat(Fd, &Info);
    ::close(Fd);
    if (Result != 0) RaiseFileError(messages::CannotReadFile, Folder, errno);
    // The mask 077 covers the rights of group and others: mode 0700 passes, while 0750 leaves 050
    // and is refused.
    if (Info.st_uid != ::geteuid() || (Info.st_mode & 077) != 0)
        throw EFileError("The state folder " + ShownName(Folder) +
                         " is not private to you (another owner, or open to others): no journal "
                         "is kept there");
}

// The state of File among a record's: the one with its name (a group may
// hold several of one name in different folders: then the one with its
// whole path, or its inode).
const TJournalState* StateOf(const std::vector<TJournalState>& States, const std::string& File,
                             const struct stat* Info) {
    // An equal path, or an equal inode and device, decides at once. Failing that, a lone namesake
    // is taken, so a journal still fits its file after the folder was moved or the disk got
    // another device number. Two or more namesakes are ambiguous and give null.
    const TJournalState* Found = nullptr;
    int Count = 0;
    for (const TJournalState& State : States) {
        if (BaseOf(State.Path) != BaseOf(File)) continue;
        if (State.Path == File) return &State;
        if (Info && State.Inode == Info->st_ino && State.Device == Info->st_dev) return &State;
        Found = &State;
        ++Count;
    }
    return Count == 1 ? Found : nullptr;
}

// Guards Remembered, the folders this process has already tried to index. Remember adds to it, and
// List takes out those whose link it removes.
std::mutex RememberedLock;
std::set<std::string> Remembered;

} // namespace

std::string BesideName(const std::string& File) {
    const std::string Base = BaseOf(File);
    // The dot and the 17 bytes of the suffix leave 237 for the file's name where NAME_MAX is 255.
    // A longer name gives "", which sends Begin to the state folder.
    if (Base.size() + 1 + BesideSuffix.size() > NAME_MAX) return {};
    const std::string Folder = FolderOf(File);
    // The root is left out because its own slash would be doubled: /a gives /.a.quorvath-journal.
    return (Folder == "/" ? "" : Folder) + "/." + Base + std::string(BesideSuffix);
}

bool IsJournalName(std::string_view Name) {
    // Strictly longer than dot and suffix, so that a file name of at least one character remains
    // when ListFolder cuts both away.
    return Name.size() > 1 + BesideSuffix.size() && Name.front() == '.' &&
           EndsWith(Name, BesideSuffix);
}

bool IsCodingFileName(std::string_view Name) {
    return IsJournalName(Name) || IsTemporaryName(Name);
}

std::string StateFolder() {
    std::string Folder = StateFolderPath();
    MakeFolders(Folder);
    CheckPrivate(Folder);
    return Folder;
}

std::string StateFolderName(const std::string& File) {
    return HashName(File) + std::string(StateSuffix);
}

namespace {

// Whether lexical normalization leaves Name as it is: no "." or ".."
// component, no empty one but the root's. The working folder is such a name.
bool IsNormal(std::string_view Name) {
    if (Name.empty()) return false;
    for (size_t At = Name.front() == '/' ? 1 : 0; At <= Name.size();) {
        const size_t End = std::min(Name.find('/', At), Name.size());
        const std::string_view Part = Name.substr(At, End - At);
        if (Part == "." || Part == ".." || (Part.empty() && End < Name.size())) return false;
        At = End + 1;
    }
    return true;
}

} // namespace

std::string Absolute(const std::string& Name) {
    // Most names are normal already: they need no path object, and an
    // absolute one no working folder either.
    if (!Name.empty() && Name.front() == '/')
        return IsNormal(Name) ? Name : std::filesystem::path(Name).lexically_normal().string();
    if (IsNormal(Name)) {
        char Folder[PATH_MAX];
        if (::getcwd(Folder, sizeof Folder) && Folder[0] == '/')
            return std::string(Folder) + (Folder[1] ? "/" : "") + Name;
    }
    std::error_code Ignored;
    return std::filesystem::absolute(Name, Ignored).lexically_normal().string();
}

std::optional<TFound> Find(const std::string& File, const std::string& Full,
                           const struct stat& Info, bool Beside) {
    std::string Candidates[2] = {Beside ? BesideName(Full) : std::string(), {}};
    try {
        Candidates[1] = StateFolderPath() + "/" + StateFolderName(Full);
    } catch (const EFileError&) {
        // No state folder: the file's folder is the only place.
    }
    for (int I = 0; I < 2; ++I) {
        const std::string& Path = Candidates[I];
        if (Path.empty() || !Exists(Path)) continue;
        if (I == 1) CheckPrivate(FolderOf(Path));
        TFound Found;
        Found.Journal = TCodingJournal::Open(Path, File, Info.st_uid);
        TCodingJournal::TContents Contents = Found.Journal->Read();
        const auto Damaged = [&] {
            return EJournalRefused(FormatMessage(messages::JournalDamaged, ShownName(File).c_str(),
                                                 ShownName(Path).c_str(), Contents.Doubt.c_str()));
        };
        if (!Contents.Newest) throw Damaged();
        const TJournalState* State = StateOf(Contents.Newest->States, Full, &Info);
        if (!State) {
            // A newer record might name the file: nothing can be told.
            if (!Contents.Doubt.empty()) throw Damaged();
            // A name a finished coding left behind, or one that a coding
            // going on made before the record of its files (see
            // coding_journal.h): that one stays.
            if (Found.Journal->Held()) continue;
            try {
                Found.Journal->Unname(Path);
            } catch (const EFileError&) {
            }
            continue;
        }
        Found.State = *State;
        Found.Doubt = Contents.Doubt;
        Found.States = Contents.Newest->States.size();
        return Found;
    }
    return std::nullopt;
}

std::unique_ptr<TCodingJournal> Begin(const std::string& File, const TJournalState& State) {
    const std::string Full = Absolute(File);
    const std::string Beside = BesideName(Full);
    std::exception_ptr BesideFailure;
    if (!Beside.empty()) {
        std::unique_ptr<TCodingJournal> Journal;
        try {
            Journal = TCodingJournal::Create(FolderOf(Full));
            // Saved before it is named, so that whoever finds the name also finds a record. The
            // folder is synced after the naming because the name is an entry of the folder, not of
            // the journal.
            Journal->Save(State);
            Journal->Name(Beside);
        } catch (const EFileExists&) {
            // A taken name does not mean that the folder refuses journals: falling back to the
            // state folder here would leave the file with two.
            throw; // another journal took the name meanwhile
        } catch (const EFileError&) {
            // The failed journal is dropped, and the null pointer then sends control on to the
            // state folder.
            BesideFailure = std::current_exception();
            Journal.reset();
        }
        if (Journal) {
            if (const int Error = file_io::SyncFolder(FolderOf(Full)))
                RaiseFileError(messages::CannotWriteFile, FolderOf(Full), Error);
            // A journal in the state folder needs no such entry, since List reads that folder
            // itself.
            Remember(FolderOf(Full));
            return Journal;
        }
    }
    // The file's folder takes no journal: the state folder does.
    try {
        const std::string Folder = StateFolder();
        auto Journal = TCodingJournal::Create(Folder);
        Journal->Save(State);
        Journal->Name(Folder + "/" + StateFolderName(Full));
        if (const int Error = file_io::SyncFolder(Folder))
            RaiseFileError(messages::CannotWriteFile, Folder, Error);
        return Journal;
    } catch (const EFileError&) {
        // When both places fail, the caller learns why the first one did. If the name was too long
        // nothing was tried there, and the second failure stands.
        if (BesideFailure) std::rethrow_exception(BesideFailure);
        throw;
    }
}

void Remember(const std::string& Folder) {
    // Held until the entry is made: a thread that finds the folder noted
    // goes on to write files, and a kill then must find the entry there.
    std::lock_guard Guard(RememberedLock);
    if (!Remembered.insert(Folder).second) return;
    try {
        const std::string Index = StateFolder() + "/" + IndexFolder;
        if (::mkdir(Index.c_str(), 0700) != 0 && errno != EEXIST) return;
        const std::string Entry = Index + "/" + HashName(Folder);
        if (::symlink(Folder.c_str(), Entry.c_str()) != 0) return; // there already: as well
    } catch (const EFileError&) {
        // No index: recover finds fewer files, coding finds them all.
    }
}

namespace {

// Whether another process holds a lock on the file: it is being coded.
bool Held(const std::string& File) {
    // O_NONBLOCK keeps the open from waiting if the name is a pipe. A file that cannot be opened
    // counts as not held.
    const int Fd = ::open(File.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (Fd < 0) return false;
    struct flock Region {};
    // Asks about a write lock because that conflicts with read and write locks alike; asking takes
    // no lock. The zeroed length reaches to the end of the file, and F_OFD_GETLK requires the
    // zeroed l_pid.
    Region.l_type = F_WRLCK;
    Region.l_whence = SEEK_SET;
    const bool Locked = ::fcntl(Fd, F_OFD_GETLK, &Region) == 0 && Region.l_type != F_UNLCK;
    ::close(Fd);
    return Locked;
}

// The listing of one journal name: the state of File in it, or why not.
TListed ListJournal(const std::string& Journal, const std::string& File) {
    TListed Listed;
    Listed.File = File;
    Listed.Journal = Journal;
    Listed.BeingCoded = Held(File);
    struct stat Info {};
    const bool There = ::stat(File.c_str(), &Info) == 0;
    try {
        if (!There) throw EFileError("the file is gone");
        std::optional<TFound> Found = Find(File, Absolute(File), Info);
        if (!Found) return {}; // a name left behind, now removed
        if (Found->Journal->Path() != Journal) return {};
        Listed.State = std::move(Found->State);
        if (!Found->Doubt.empty())
            Listed.Problem = "its journal " + ShownName(Journal) + " is damaged (" + Found->Doubt +
                             "): the record before the damaged one is used only where the "
                             "file's bytes prove it";
    } catch (const EJournalRefused& Refused) {
        Listed.Problem = Refused.what();
    } catch (const std::exception& Failure) {
        Listed.Problem = Failure.what();
    }
    return Listed;
}

// Appends the interrupted codings found in Folder; whether there was any.
bool ListFolder(const std::string& Folder, std::vector<TListed>& Out) {
    const auto Names = file_io::NamesIn(Folder, IsJournalName);
    if (!Names) return false;
    // Out may already hold entries from other folders, so the answer comes from its growth. List
    // removes the index link of a folder that added nothing.
    const size_t Before = Out.size();
    for (const std::string& Name : *Names) {
        // Undoes BesideName: .a.txt.quorvath-journal has 23 characters, and 23 - 1 - 17 leaves the
        // 5 of a.txt.
        const std::string File = (Folder == "/" ? "" : Folder) + "/" +
                                 Name.substr(1, Name.size() - 1 - BesideSuffix.size());
        TListed Listed = ListJournal((Folder == "/" ? "" : Folder) + "/" + Name, File);
        if (!Listed.File.empty()) Out.push_back(std::move(Listed));
    }
    for (const std::string& Leftover : Leftovers(Folder)) {
        TListed Listed;
        Listed.File = Leftover;
        Listed.Leftover = true;
        Out.push_back(std::move(Listed));
    }
    return Out.size() > Before;
}

// The journals of the state folder: each holds the state of one file.
void ListStateFolder(const std::string& Folder, std::vector<TListed>& Out) {
    const auto Names =
        file_io::NamesIn(Folder, [](std::string_view Name) { return EndsWith(Name, StateSuffix); });
    if (!Names) return;
    for (const std::string& Name : *Names) {
        const std::string Journal = (std::filesystem::path(Folder) / Name).string();
        TListed Listed;
        Listed.Journal = Journal;
        try {
            // The hash in the name cannot be turned back into a path, so the record is read to
            // learn the file. ListJournal then goes through Find, as for a journal beside its
            // file.
            auto Open = TCodingJournal::Open(Journal, Journal, ::geteuid());
            TCodingJournal::TContents Contents = Open->Read();
            if (!Contents.Newest) throw EJournalRefused(Contents.Doubt);
            if (Contents.Newest->States.empty()) continue;
            const TJournalState& State = Contents.Newest->States.front();
            // A journal that was renamed would not be found from its file, so it is listed as a
            // problem instead of as that file's coding.
            if (StateFolderName(State.Path) != Name)
                throw EJournalRefused("its name is not its file's");
            Listed = ListJournal(Journal, State.Path);
            if (Listed.File.empty()) continue;
        } catch (const std::exception& Failure) {
            // With no file to name, the entry goes under the journal's own path.
            Listed.File = Journal;
            Listed.Problem = Failure.what();
        }
        Out.push_back(std::move(Listed));
    }
}

} // namespace

std::vector<TListed> List(const std::vector<std::string>& Paths) {
    std::vector<TListed> Out;
    if (Paths.empty()) {
        std::string State;
        try {
            State = StateFolder();
        } catch (const EFileError&) {
            return Out;
        }
        const std::string Index = State + "/" + IndexFolder;
        if (const auto Entries =
                file_io::NamesIn(Index, [](std::string_view Name) { return Name[0] != '.'; })) {
            for (const std::string& Entry : *Entries) {
                const std::string Link = (std::filesystem::path(Index) / Entry).string();
                char Target[PATH_MAX];
                // readlink adds no closing zero, so the string is built from the length. An entry
                // that is not a link gives -1 and is skipped.
                const ssize_t N = ::readlink(Link.c_str(), Target, sizeof Target);
                if (N <= 0) continue;
                const std::string Folder(Target, static_cast<size_t>(N));
                if (!ListFolder(Folder, Out)) {
                    ::unlink(Link.c_str());
                    // Without this, Remember would take the folder for indexed and not put the
                    // link back when a later journal is made there.
                    std::lock_guard Guard(RememberedLock);
                    Remembered.erase(Folder);
                }
            }
        }
        ListStateFolder(State, Out);
    } else {
        for (const std::string& Path : Paths) {
            const std::string Full = Absolute(Path);
            struct stat Info {};
            if (::stat(Full.c_str(), &Info) == 0 && S_ISDIR(Info.st_mode)) {
                ListFolder(Full, Out);
                continue;
            }
            const std::string Beside = BesideName(Full);
            if (!Beside.empty() && Exists(Beside)) Out.push_back(ListJournal(Beside, Full));
            try {
                const std::string InState = StateFolderPath() + "/" + StateFolderName(Full);
                if (Exists(InState)) Out.push_back(ListJournal(InState, Full));
            } catch (const EFileError&) {
            }
        }
        // The single files above were added without a look at ListJournal's empty answers; they go
        // here.
        std::erase_if(Out, [](const TListed& Listed) { return Listed.File.empty(); });
    }
    std::sort(Out.begin(), Out.end(),
              [](const TListed& A, const TListed& B) { return A.File < B.File; });
    return Out;
}

} // namespace quorvath::journal_place
