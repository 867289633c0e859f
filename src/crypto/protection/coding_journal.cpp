#include "crypto/protection/coding_journal.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "crypto/protection/exceptions.h"
#include "crypto/protection/file_io.h"
#include "crypto/protection/stream.h"
#include "crypto/protection/utilities.h"

namespace quorvath {

namespace {

constexpr uint32_t Magic = 0x314A5651; // "QVJ1" as it lies on disk
constexpr int64_t HeaderRoom = 64 * 1024;
// Two records, the newer one written over the older: a record torn by a
// crash leaves the other one whole. Room for a window and the states of a
// group of files (at most InPlaceWindowSize coded bytes in all).
constexpr int64_t SlotSize = 2 * InPlaceWindowSize;
constexpr const char* Suffix = ".journal";
constexpr const char* GroupPrefix = "group-";

// The file names of the journals in Folder; none when it cannot be read.
std::set<std::string> ReadJournalNames(const std::string& Folder) {
    std::set<std::string> Names;
    DIR* Listing = ::opendir(Folder.c_str());
    if (!Listing) return Names;
    const size_t SuffixSize = std::strlen(Suffix);
    while (const dirent* Entry = ::readdir(Listing)) {
        const std::string_view Name = Entry->d_name;
        if (Name.size() > SuffixSize && Name.substr(Name.size() - SuffixSize) == Suffix)
            Names.emplace(Name);
    }
    ::closedir(Listing);
    return Names;
}

bool IsGroupName(std::string_view Name) {
    return Name.rfind(GroupPrefix, 0) == 0;
}

void Put(std::string& Out, uint64_t Value, int Bytes) {
    char Little[8];
    for (int I = 0; I < Bytes; ++I)
        Little[I] = static_cast<char>((Value >> (8 * I)) & 0xFF);
    Out.append(Little, static_cast<size_t>(Bytes));
}
void PutText(std::string& Out, const std::string& Text) {
    Put(Out, Text.size(), 4);
    Out += Text;
}
template <size_t N> void PutBytes(std::string& Out, const std::array<uint8_t, N>& Bytes) {
    Out.append(reinterpret_cast<const char*>(Bytes.data()), N);
}

// Reads what Put wrote; any read past the end marks the record as broken.
struct TReader {
    const std::string& In;
    size_t At = 0;
    bool Broken = false;

    uint64_t Get(int Bytes) {
        if (At + static_cast<size_t>(Bytes) > In.size()) {
            Broken = true;
            return 0;
        }
        uint64_t Value = 0;
        for (int I = 0; I < Bytes; ++I)
            Value |= uint64_t(static_cast<uint8_t>(In[At + static_cast<size_t>(I)])) << (8 * I);
        At += static_cast<size_t>(Bytes);
        return Value;
    }
    std::string GetText(size_t Max) {
        const size_t Size = static_cast<size_t>(Get(4));
        if (Broken || Size > Max || At + Size > In.size()) {
            Broken = true;
            return {};
        }
        std::string Text = In.substr(At, Size);
        At += Size;
        return Text;
    }
    template <size_t N> void GetBytes(std::array<uint8_t, N>& Bytes) {
        if (At + N > In.size()) {
            Broken = true;
            return;
        }
        std::memcpy(Bytes.data(), In.data() + At, N);
        At += N;
    }
};

// One state as it stands in a record, but for its window's bytes, which
// follow it.
void PutFields(std::string& Out, const TJournalState& State) {
    Put(Out, State.Device, 8);
    Put(Out, State.Inode, 8);
    Put(Out, static_cast<uint64_t>(State.Size), 8);
    Put(Out, static_cast<uint64_t>(State.ModifiedAt.tv_sec), 8);
    Put(Out, static_cast<uint64_t>(State.ModifiedAt.tv_nsec), 8);
    PutText(Out, State.Path);
    PutText(Out, State.Coder.Cipher);
    PutText(Out, State.Coder.Mode);
    PutText(Out, State.Coder.KeyHash);
    PutBytes(Out, State.Coder.Salt);
    PutBytes(Out, State.Coder.Check);
    Put(Out, State.Layers.size(), 4);
    for (const TJournalLayer& Layer : State.Layers) {
        Put(Out, Layer.Direction, 1);
        Put(Out, static_cast<uint64_t>(Layer.Limit), 8);
        Put(Out, static_cast<uint64_t>(Layer.Done), 8);
    }
    Put(Out, static_cast<uint64_t>(State.WindowOffset), 8);
    Put(Out, State.Window.size(), 4);
}

bool GetState(TReader& In, TJournalState& State) {
    State.Device = In.Get(8);
    State.Inode = In.Get(8);
    State.Size = static_cast<int64_t>(In.Get(8));
    State.ModifiedAt.tv_sec = static_cast<time_t>(In.Get(8));
    State.ModifiedAt.tv_nsec = static_cast<long>(In.Get(8));
    State.Path = In.GetText(HeaderRoom);
    State.Coder.Cipher = In.GetText(256);
    State.Coder.Mode = In.GetText(256);
    State.Coder.KeyHash = In.GetText(256);
    In.GetBytes(State.Coder.Salt);
    In.GetBytes(State.Coder.Check);
    const uint64_t Layers = In.Get(4);
    if (Layers > 1024) return false;
    for (uint64_t I = 0; I < Layers && !In.Broken; ++I) {
        TJournalLayer Layer;
        Layer.Direction = static_cast<TAction>(In.Get(1));
        Layer.Limit = static_cast<int64_t>(In.Get(8));
        Layer.Done = static_cast<int64_t>(In.Get(8));
        State.Layers.push_back(Layer);
    }
    State.WindowOffset = static_cast<int64_t>(In.Get(8));
    State.Window = In.GetText(static_cast<size_t>(SlotSize));
    return !In.Broken;
}

uint32_t Crc(uint32_t Running, const std::string& Bytes) {
    return Crc32(Running, Bytes.data(), static_cast<int64_t>(Bytes.size()));
}

bool ReadFully(int Fd, std::string& Into, int64_t Offset) {
    size_t Done = 0;
    while (Done < Into.size()) {
        const ssize_t N = ::pread(Fd, Into.data() + Done, Into.size() - Done,
                                  Offset + static_cast<int64_t>(Done));
        if (N < 0 && errno == EINTR) continue;
        if (N <= 0) return false;
        Done += static_cast<size_t>(N);
    }
    return true;
}

using TRecord = std::pair<uint64_t, std::vector<TJournalState>>; // sequence, states

// The record in one slot; nothing if it is torn.
std::optional<TRecord> ReadSlot(int Fd, int Slot) {
    std::string Start(8, '\0');
    if (!ReadFully(Fd, Start, Slot * SlotSize)) return std::nullopt;
    TReader Peek{Start};
    if (Peek.Get(4) != Magic) return std::nullopt;
    const uint64_t Length = Peek.Get(4);
    if (Length < 24 || Length > static_cast<uint64_t>(SlotSize)) return std::nullopt;
    std::string Record(Length, '\0');
    if (!ReadFully(Fd, Record, Slot * SlotSize)) return std::nullopt;
    const std::string Body = Record.substr(0, Length - 4);
    TReader Tail{Record, Length - 4};
    if (static_cast<uint32_t>(Tail.Get(4)) != ~Crc(~0u, Body)) return std::nullopt;

    TReader In{Body, 8};
    TRecord Result;
    Result.first = In.Get(8);
    const uint64_t Count = In.Get(4);
    if (Count > 65536) return std::nullopt;
    for (uint64_t I = 0; I < Count; ++I) {
        TJournalState State;
        if (!GetState(In, State)) return std::nullopt;
        Result.second.push_back(std::move(State));
    }
    if (In.At != Body.size()) return std::nullopt;
    return Result;
}

std::optional<TRecord> Newest(int Fd) {
    auto First = ReadSlot(Fd, 0);
    auto Second = ReadSlot(Fd, 1);
    if (First && Second) return First->first > Second->first ? First : Second;
    return First ? First : Second;
}

void SyncFolderOf(const std::string& Path) {
    const std::string Folder = Path.substr(0, Path.rfind('/'));
    const int Fd = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Fd < 0) RaiseFileError(messages::CannotWriteFile, Folder, errno);
    const int Synced = file_io::Sync(Fd);
    const int Error = errno;
    ::close(Fd);
    if (Synced != 0) RaiseFileError(messages::CannotWriteFile, Folder, Error);
}

// Creates Folder and the folders above it that are missing, private to the
// user as state folders should be.
void MakeFolders(const std::string& Folder) {
    for (size_t At = 1; At != std::string::npos;) {
        At = Folder.find('/', At + 1);
        const std::string Part = Folder.substr(0, At);
        if (::mkdir(Part.c_str(), 0700) != 0 && errno != EEXIST)
            RaiseFileError(messages::CannotCreateFile, Part, errno);
    }
}

} // namespace

std::string TCodingJournal::Folder() {
    const char* State = std::getenv("XDG_STATE_HOME");
    if (State && State[0] == '/') return std::string(State) + "/quorvath";
    const char* Home = std::getenv("HOME");
    if (Home && Home[0] == '/') return std::string(Home) + "/.local/state/quorvath";
    throw EFileError("No folder for the journal of in-place coding: neither XDG_STATE_HOME nor "
                     "HOME names one");
}

std::string TCodingJournal::PathFor(uint64_t Device, uint64_t Inode) {
    char Name[64];
    std::snprintf(Name, sizeof Name, "/%llx-%llx%s", static_cast<unsigned long long>(Device),
                  static_cast<unsigned long long>(Inode), Suffix);
    return Folder() + Name;
}

bool StillThere(const TJournalState& State) {
    struct stat Info {};
    return ::stat(State.Path.c_str(), &Info) == 0 && Info.st_dev == State.Device &&
           Info.st_ino == State.Inode && Info.st_size >= State.Size;
}

std::string TCodingJournal::NewGroupPath() {
    thread_local std::mt19937_64 Random{std::random_device{}()};
    char Name[64];
    std::snprintf(Name, sizeof Name, "/%s%d-%016llx%s", GroupPrefix, static_cast<int>(::getpid()),
                  static_cast<unsigned long long>(Random()), Suffix);
    return Folder() + Name;
}

std::vector<TJournalState> TCodingJournal::LoadStates(const std::string& JournalPath) {
    const int Fd = ::open(JournalPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (Fd < 0) return {};
    auto Found = Newest(Fd);
    ::close(Fd);
    if (!Found) return {};
    return std::move(Found->second);
}

namespace {

// Whether the process that made the group journal of this name has ended.
// The name holds the process's number ("group-PID-...").
bool OwnerEnded(const std::string& GroupName) {
    int Owner = 0;
    if (std::sscanf(GroupName.c_str(), "group-%d-", &Owner) != 1 || Owner <= 0) return false;
    return ::kill(Owner, 0) != 0 && errno == ESRCH;
}

} // namespace

std::vector<std::pair<std::string, TJournalState>> TCodingJournal::LoadAll() {
    std::vector<std::pair<std::string, TJournalState>> Result;
    const std::string Where = Folder();
    for (const std::string& Name : ReadJournalNames(Where)) {
        const std::string Path = Where + "/" + Name;
        std::vector<TJournalState> States = LoadStates(Path);
        // A group's journal is emptied after each flush and removed at the
        // group's end: one left empty by a process that is gone names no
        // file and goes.
        if (States.empty() && IsGroupName(Name) && OwnerEnded(Name)) ::unlink(Path.c_str());
        for (TJournalState& State : States)
            Result.emplace_back(Path, std::move(State));
    }
    std::sort(Result.begin(), Result.end(),
              [](const auto& A, const auto& B) { return A.second.Path < B.second.Path; });
    return Result;
}

namespace {

std::mutex OwnedLock;
std::set<std::string> OwnedGroups;

bool IsOwned(const std::string& GroupPath) {
    std::lock_guard Guard(OwnedLock);
    return OwnedGroups.count(GroupPath) != 0;
}

} // namespace

void TCodingJournal::Own(const std::string& GroupPath, bool Owned) {
    std::lock_guard Guard(OwnedLock);
    if (Owned)
        OwnedGroups.insert(GroupPath);
    else
        OwnedGroups.erase(GroupPath);
}

namespace {

// The names in the journal folder as last read, and the folder's time of
// change then. Coding many small files asks for journals before every file:
// one look at the folder's time answers while nothing changed. The lock is
// held only to look at the cache or to replace it, never across a call to
// the system, so that threads coding side by side do not queue here.
using TNames = std::shared_ptr<const std::set<std::string>>;

struct TFolderNames {
    std::mutex Lock;
    std::string Folder;
    timespec ChangedAt{};
    bool Trusted = false;
    TNames Names;
};

TFolderNames& FolderNames() {
    static TFolderNames Names;
    return Names;
}

// The file names of the journals in Folder.
TNames JournalNames(const std::string& Folder) {
    TFolderNames& Cache = FolderNames();
    struct stat Info {};
    if (::stat(Folder.c_str(), &Info) != 0) return std::make_shared<std::set<std::string>>();
    {
        std::lock_guard Guard(Cache.Lock);
        if (Cache.Trusted && Cache.Folder == Folder &&
            Info.st_mtim.tv_sec == Cache.ChangedAt.tv_sec &&
            Info.st_mtim.tv_nsec == Cache.ChangedAt.tv_nsec)
            return Cache.Names;
    }
    timespec Now{};
    ::clock_gettime(CLOCK_REALTIME, &Now);
    auto Names = std::make_shared<const std::set<std::string>>(ReadJournalNames(Folder));
    std::lock_guard Guard(Cache.Lock);
    Cache.Folder = Folder;
    Cache.ChangedAt = Info.st_mtim;
    // A change in the same tick of the clock as the last one would leave the
    // folder's time as it is: the names are trusted only once that time lies
    // clearly in the past.
    const int64_t Age =
        (Now.tv_sec - Info.st_mtim.tv_sec) * 1000000000LL + (Now.tv_nsec - Info.st_mtim.tv_nsec);
    Cache.Trusted = Age > 50000000LL;
    Cache.Names = Names;
    return Names;
}

} // namespace

std::optional<std::pair<std::string, TJournalState>> TCodingJournal::Find(uint64_t Device,
                                                                          uint64_t Inode) {
    const std::string Where = Folder();
    const TNames Listed = JournalNames(Where);
    const std::set<std::string>& Names = *Listed;
    const std::string FilesOwn = PathFor(Device, Inode);
    if (Names.count(FilesOwn.substr(Where.size() + 1))) {
        std::vector<TJournalState> States = LoadStates(FilesOwn);
        if (!States.empty()) return std::make_pair(FilesOwn, std::move(States.front()));
    }
    for (const std::string& Name : Names) {
        const std::string Group = Where + "/" + Name;
        if (!IsGroupName(Name) || IsOwned(Group)) continue;
        for (TJournalState& State : LoadStates(Group))
            if (State.Device == Device && State.Inode == Inode)
                return std::make_pair(Group, std::move(State));
    }
    return std::nullopt;
}

void TCodingJournal::Forget(const std::string& GroupPath, uint64_t Device, uint64_t Inode) {
    std::vector<TJournalState> States = LoadStates(GroupPath);
    std::erase_if(States, [&](const TJournalState& State) {
        return State.Device == Device && State.Inode == Inode;
    });
    TCodingJournal Group(GroupPath);
    if (States.empty())
        Group.Remove();
    else
        Group.Save(States);
}

TCodingJournal::TCodingJournal(std::string Path) : JournalPath(std::move(Path)) {
    MakeFolders(JournalPath.substr(0, JournalPath.rfind('/')));
    Fd = ::open(JournalPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (Fd < 0) RaiseFileError(messages::CannotCreateFile, JournalPath, errno);
    if (auto Found = Newest(Fd)) Sequence = Found->first;
}

TCodingJournal::~TCodingJournal() {
    if (Fd >= 0) ::close(Fd);
}

void TCodingJournal::Save(const TJournalState& State) {
    if (State.Window.size() > static_cast<size_t>(InPlaceWindowSize))
        throw EFileError("A window of in-place coding is larger than its journal takes");
    Save(std::vector<const TJournalState*>{&State});
}

void TCodingJournal::Save(const std::vector<TJournalState>& States) {
    std::vector<const TJournalState*> All;
    for (const TJournalState& State : States)
        All.push_back(&State);
    Save(All);
}

void TCodingJournal::Save(const std::vector<const TJournalState*>& States) {
    const bool First = Sequence == 0;
    ++Sequence;
    // The record is a header, each state's fields followed by its window,
    // and a CRC. The windows are written from where they stand, not copied.
    std::string Fields;
    Fields.reserve(64 + 256 * States.size()); // a path's length beyond that grows it
    std::vector<size_t> Ends;                 // where each state's fields end in Fields
    Put(Fields, Magic, 4);
    Put(Fields, 0, 4); // the record's length, filled in below
    Put(Fields, Sequence, 8);
    Put(Fields, States.size(), 4);
    uint64_t Length = 4;
    for (const TJournalState* State : States) {
        PutFields(Fields, *State);
        Ends.push_back(Fields.size());
        Length += State->Window.size();
    }
    Length += Fields.size();
    if (Length > static_cast<uint64_t>(SlotSize))
        throw EFileError("A record of in-place coding is larger than its journal takes");
    for (int I = 0; I < 4; ++I)
        Fields[4 + static_cast<size_t>(I)] = static_cast<char>((Length >> (8 * I)) & 0xFF);

    std::vector<iovec> Pieces;
    uint32_t Running = ~0u;
    const auto Add = [&](const char* Bytes, size_t Size) {
        Running = Crc32(Running, Bytes, static_cast<int64_t>(Size));
        Pieces.push_back({const_cast<char*>(Bytes), Size});
    };
    for (size_t I = 0, From = 0; I < States.size(); From = Ends[I], ++I) {
        Add(Fields.data() + From, Ends[I] - From);
        Add(States[I]->Window.data(), States[I]->Window.size());
    }
    if (States.empty()) Add(Fields.data(), Fields.size());
    std::string Tail;
    Put(Tail, ~Running, 4);
    Pieces.push_back({Tail.data(), Tail.size()});

    // Pieces are passed over as they reach the file.
    int64_t At = static_cast<int64_t>(Sequence % 2) * SlotSize;
    for (size_t Next = 0; Next < Pieces.size();) {
        if (Pieces[Next].iov_len == 0) {
            ++Next;
            continue;
        }
        const int Count = static_cast<int>(std::min<size_t>(IOV_MAX, Pieces.size() - Next));
        const ssize_t N = file_io::WriteAt(Fd, &Pieces[Next], Count, At);
        if (N < 0 && errno == EINTR) continue;
        if (N < 0) RaiseFileError(messages::CannotWriteFile, JournalPath, errno);
        At += N;
        for (size_t Left = static_cast<size_t>(N); Left > 0;) {
            const size_t Taken = std::min(Left, Pieces[Next].iov_len);
            Pieces[Next].iov_base = static_cast<char*>(Pieces[Next].iov_base) + Taken;
            Pieces[Next].iov_len -= Taken;
            Left -= Taken;
            if (Pieces[Next].iov_len == 0) ++Next;
        }
    }
    if (file_io::DataSync(Fd) != 0) RaiseFileError(messages::CannotWriteFile, JournalPath, errno);
    if (First) SyncFolderOf(JournalPath); // the journal's name must survive a crash too
}

void TCodingJournal::Remove() {
    if (Fd >= 0) ::close(Fd);
    Fd = -1;
    if (::unlink(JournalPath.c_str()) != 0 && errno != ENOENT)
        RaiseFileError(messages::CannotWriteFile, JournalPath, errno);
    SyncFolderOf(JournalPath);
}

} // namespace quorvath
