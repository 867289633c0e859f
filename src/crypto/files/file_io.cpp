/*
 * Makes the positioned writes, syncs, unnamed files and folder listings that file code needs, and
 * lets a test make some of these calls fail, or interrupt the process, at a chosen place. One
 * armed fault is shared by the threads under ArmedLock; while none is armed, a flag check sends
 * the call straight to the system. With one armed, a write asks AllowedWrite how much it may take,
 * reports what was written to CountWritten and ends in Interrupt, while a sync goes through
 * SyncFails and Interrupt. The WriteAllAt loops build on WriteAt and carry on after short writes
 * until everything is written or an error is raised.
 */
#include "crypto/files/file_io.h"

#include "crypto/protection/exceptions.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/vfs.h>
#include <unistd.h>
#include <vector>

namespace quorvath::file_io {

namespace {

// The armed fault with its progress. ArmFault replaces it whole, so the counts start at zero with
// each arming. For effects other than Fail, Tripped means that the place is reached and Interrupt
// is due.
struct TArmed {
    TFault Fault;
    int64_t Written = 0;
    int Syncs = 0;
    bool Tripped = false; // the short write happened: the next write fails
    // Set once the interruption is taken, so that it happens once per arming and later writes pass
    // whole.
    bool Signalled = false;
};

std::mutex ArmedLock;
std::condition_variable Disarmed;  // a held thread waits for the next arming
uint64_t Arming = 0;               // counts every arming and disarming
std::optional<TArmed> Armed;       // empty in every run but a test's
std::atomic<bool> AnyArmed{false}; // lets the calls skip the lock when nothing is armed

// The path is found through the descriptor's link in /proc, and PathPart may stand anywhere in it.
// An empty PathPart matches every file; a link that cannot be read matches none.
bool Matches(const TFault& Fault, int Fd) {
    if (Fault.PathPart.empty()) return true;
    char Link[4096];
    const std::string Proc = "/proc/self/fd/" + std::to_string(Fd);
    const ssize_t N = ::readlink(Proc.c_str(), Link, sizeof Link);
    return N > 0 &&
           std::string(Link, static_cast<size_t>(N)).find(Fault.PathPart) != std::string::npos;
}

// How many bytes of Size the write may take; -1 with errno set: it fails.
ssize_t AllowedWrite(int Fd, size_t Size) {
    std::lock_guard Guard(ArmedLock);
    if (!Armed || Armed->Fault.Kind != TFaultKind::Write || !Matches(Armed->Fault, Fd))
        return static_cast<ssize_t>(Size);
    if (Armed->Fault.Effect != TFaultEffect::Fail) {
        // Cut where the process is to be interrupted; the signal follows the
        // write (see Interrupt).
        if (Armed->Signalled) return static_cast<ssize_t>(Size);
        // With AfterBytes 100 and 60 written, a write of 50 is cut to 40, so the interruption
        // finds exactly 100 bytes written.
        const int64_t Left = std::max<int64_t>(Armed->Fault.AfterBytes - Armed->Written, 0);
        if (static_cast<int64_t>(Size) >= Left) Armed->Tripped = true;
        return static_cast<ssize_t>(std::min<int64_t>(static_cast<int64_t>(Size), Left));
    }
    if (Armed->Tripped && Armed->Fault.Error != 0) {
        errno = Armed->Fault.Error;
        return -1;
    }
    // With AfterBytes 100 and nothing written, a write of 150 is cut to 100 and the next one
    // fails. With Error 0 nothing fails: the short write is the whole fault.
    const int64_t Left = Armed->Fault.AfterBytes - Armed->Written;
    if (Left <= 0 && Armed->Fault.Error != 0) {
        errno = Armed->Fault.Error;
        return -1;
    }
    if (Left > 0 && static_cast<int64_t>(Size) > Left) {
        Armed->Tripped = true;
        return static_cast<ssize_t>(Left);
    }
    return static_cast<ssize_t>(Size);
}

// Counts what the system really wrote, which may be less than AllowedWrite granted; a failed write
// adds nothing.
void CountWritten(int Fd, ssize_t N) {
    std::lock_guard Guard(ArmedLock);
    if (Armed && Armed->Fault.Kind == TFaultKind::Write && N > 0 && Matches(Armed->Fault, Fd))
        Armed->Written += N;
}

bool SyncFails(int Fd) {
    std::lock_guard Guard(ArmedLock);
    if (!Armed || Armed->Fault.Kind != TFaultKind::Sync || !Matches(Armed->Fault, Fd)) return false;
    // Counted from 1 over every kind of sync on matching files: with SyncCall 2 the first passes,
    // the second is hit and later ones pass.
    if (++Armed->Syncs != Armed->Fault.SyncCall) return false;
    if (Armed->Fault.Effect != TFaultEffect::Fail) {
        Armed->Tripped = true; // the sync is made, then the process interrupted
        return false;
    }
    errno = Armed->Fault.Error;
    return true;
}

// Kills, stops or holds the process once the armed place has been reached:
// called after each write and sync, outside the lock.
void Interrupt() {
    int Signal = 0;
    {
        std::unique_lock Guard(ArmedLock);
        if (!Armed || !Armed->Tripped || Armed->Signalled ||
            Armed->Fault.Effect == TFaultEffect::Fail)
            return;
        // Set before waiting or signalling, since the wait gives up the lock and other threads may
        // come here meanwhile.
        Armed->Signalled = true;
        if (Armed->Fault.Effect == TFaultEffect::Hold) {
            // Waits for the counter to change rather than for Armed to be empty, so that arming
            // another fault frees the thread too.
            const uint64_t Holding = Arming;
            Disarmed.wait(Guard, [&] { return Arming != Holding; });
            return;
        }
        Signal = Armed->Fault.Effect == TFaultEffect::Kill ? SIGKILL : SIGSTOP;
    }
    ::raise(Signal);
}

} // namespace

ssize_t WriteAt(int Fd, const void* Data, size_t Size, int64_t Offset) {
    if (!AnyArmed.load(std::memory_order_relaxed)) return ::pwrite(Fd, Data, Size, Offset);
    const ssize_t Allowed = AllowedWrite(Fd, Size);
    if (Allowed < 0) return -1;
    const ssize_t N = ::pwrite(Fd, Data, static_cast<size_t>(Allowed), Offset);
    CountWritten(Fd, N);
    Interrupt();
    return N;
}

ssize_t WriteAt(int Fd, const iovec* Pieces, int Count, int64_t Offset) {
    if (!AnyArmed.load(std::memory_order_relaxed)) return ::pwritev(Fd, Pieces, Count, Offset);
    size_t Size = 0;
    for (int I = 0; I < Count; ++I)
        Size += Pieces[I].iov_len;
    ssize_t Allowed = AllowedWrite(Fd, Size);
    if (Allowed < 0) return -1;
    // The pieces are copied so that the caller's stay as they are: with pieces of 10 and 10 and 15
    // allowed, 10 and 5 are written.
    std::vector<iovec> Taken;
    for (int I = 0; I < Count && Allowed > 0; ++I) {
        Taken.push_back(Pieces[I]);
        Taken.back().iov_len = std::min(Pieces[I].iov_len, static_cast<size_t>(Allowed));
        Allowed -= static_cast<ssize_t>(Taken.back().iov_len);
    }
    const ssize_t N = ::pwritev(Fd, Taken.data(), static_cast<int>(Taken.size()), Offset);
    CountWritten(Fd, N);
    Interrupt();
    return N;
}

namespace {

int SyncWith(int (*Call)(int), int Fd) {
    if (!AnyArmed.load(std::memory_order_relaxed)) return Call(Fd);
    if (SyncFails(Fd)) return -1;
    const int Result = Call(Fd);
    Interrupt();
    return Result;
}

} // namespace

int Sync(int Fd) {
    return SyncWith(::fsync, Fd);
}

int DataSync(int Fd) {
    return SyncWith(::fdatasync, Fd);
}

int SyncFileSystem(int Fd) {
    return SyncWith(::syncfs, Fd);
}

int OpenUnnamed(const std::string& Folder, mode_t Mode) {
    if (AnyArmed.load(std::memory_order_relaxed)) {
        std::lock_guard Guard(ArmedLock);
        if (Armed && Armed->Fault.Kind == TFaultKind::NoUnnamedFiles &&
            Folder.find(Armed->Fault.PathPart) != std::string::npos) {
            // The error a file system without unnamed files gives, so the caller meets the same
            // case.
            errno = EOPNOTSUPP;
            return -1;
        }
    }
    return ::open(Folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, Mode);
}

int SyncFolder(const std::string& Folder) {
    const int Fd = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Fd < 0) return errno;
    const int Result = Sync(Fd);
    // Kept before close, which may change errno.
    const int Error = errno;
    ::close(Fd);
    return Result == 0 ? 0 : Error;
}

// A path that cannot be examined counts as not in memory.
bool InMemory(const std::string& Path) {
    constexpr decltype(statfs::f_type) TmpFs = 0x01021994, RamFs = 0x858458F6;
    struct statfs Info {};
    return ::statfs(Path.c_str(), &Info) == 0 && (Info.f_type == TmpFs || Info.f_type == RamFs);
}

void WriteAllAt(int Fd, const void* Data, size_t Size, int64_t Offset, const std::string& Name,
                int64_t* Bytes) {
    const auto* From = static_cast<const char*>(Data);
    for (size_t Done = 0; Done < Size;) {
        const ssize_t N = WriteAt(Fd, From + Done, Size - Done, Offset + int64_t(Done));
        if (N < 0 && errno == EINTR) continue;
        if (N < 0) RaiseFileError(messages::CannotWriteFile, Name, errno);
        Done += static_cast<size_t>(N);
        // Added part by part, so after a failure the caller's count still holds what was written
        // before it.
        if (Bytes) *Bytes += N;
    }
}

void WriteAllAt(int Fd, std::vector<iovec> Pieces, int64_t Offset, const std::string& Name) {
    // Pieces are passed over as they reach the file.
    for (size_t Next = 0; Next < Pieces.size();) {
        // Needed for progress: a batch of empty pieces alone would write 0 bytes, and Next would
        // never move on.
        if (Pieces[Next].iov_len == 0) {
            ++Next;
            continue;
        }
        const int Count = static_cast<int>(std::min<size_t>(IOV_MAX, Pieces.size() - Next));
        const ssize_t N = WriteAt(Fd, &Pieces[Next], Count, Offset);
        if (N < 0 && errno == EINTR) continue;
        if (N < 0) RaiseFileError(messages::CannotWriteFile, Name, errno);
        Offset += N;
        // With pieces of 10, 0 and 20 and 15 bytes written, the first two are passed and the third
        // keeps its last 15.
        for (size_t Left = static_cast<size_t>(N); Left > 0;) {
            const size_t Taken = std::min(Left, Pieces[Next].iov_len);
            Pieces[Next].iov_base = static_cast<char*>(Pieces[Next].iov_base) + Taken;
            Pieces[Next].iov_len -= Taken;
            Left -= Taken;
            if (Pieces[Next].iov_len == 0) ++Next;
        }
    }
}

void ArmFault(const TFault& Fault) {
    {
        std::lock_guard Guard(ArmedLock);
        Armed = TArmed{Fault};
        AnyArmed = true;
        ++Arming;
    }
    Disarmed.notify_all();
}

void DisarmFault() {
    {
        std::lock_guard Guard(ArmedLock);
        Armed.reset();
        AnyArmed = false;
        ++Arming;
    }
    Disarmed.notify_all();
}

// Gives nullopt when the folder cannot be opened, an empty list when no name is kept. Names come
// in the order of the listing, unsorted.
std::optional<std::vector<std::string>> NamesIn(const std::string& Folder,
                                                const std::function<bool(std::string_view)>& Keep) {
    DIR* Listing = ::opendir(Folder.c_str());
    if (!Listing) return std::nullopt;
    std::vector<std::string> Names;
    // Each listing reads a stream of its own, which readdir allows on any thread.
    while (const dirent* Entry = ::readdir(Listing)) { // NOLINT(concurrency-mt-unsafe)
        const std::string_view Name = Entry->d_name;
        if (Name != "." && Name != ".." && Keep(Name)) Names.emplace_back(Name);
    }
    ::closedir(Listing);
    return Names;
}

} // namespace quorvath::file_io
