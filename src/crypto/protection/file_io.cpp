/*
 * Passes positioned writes and syncs on to the kernel, and lets one armed fault cut or fail them.
 * With nothing armed, a call costs one atomic load and goes straight to the system call. Otherwise
 * a write asks AllowedWrite how many bytes may pass, writes that many and reports the result to
 * CountWritten, while a sync asks SyncFails before it reaches the kernel. The fault and its
 * counters sit together in Armed, under ArmedLock.
 */
#include "crypto/protection/file_io.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <optional>
#include <unistd.h>
#include <vector>

namespace quorvath::file_io {

namespace {

struct TArmed {
    TFault Fault;
    int64_t Written = 0;
    int Syncs = 0;
    bool Tripped = false; // the short write happened: the next write fails
};

std::mutex ArmedLock;
std::optional<TArmed> Armed;       // empty in every run but a test's
std::atomic<bool> AnyArmed{false}; // lets the calls skip the lock when nothing is armed

// The path is read from the descriptor's link in /proc, so the callers need no file name. A link
// that can't be read matches nothing.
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
    // AnyArmed was read without the lock, so a disarm may have come in between: Armed has to be
    // checked again here.
    if (!Armed || Armed->Fault.Kind != TFaultKind::Write || !Matches(Armed->Fault, Fd))
        return static_cast<ssize_t>(Size);
    if (Armed->Tripped && Armed->Fault.Error != 0) {
        errno = Armed->Fault.Error;
        return -1;
    }
    // With AfterBytes 100, a write of 60 passes whole, the next 60 finds 40 left and is cut to 40,
    // and the one after fails with Error. With Error 0, writes pass whole again once nothing is
    // left.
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

void CountWritten(int Fd, ssize_t N) {
    std::lock_guard Guard(ArmedLock);
    if (Armed && Armed->Fault.Kind == TFaultKind::Write && N > 0 && Matches(Armed->Fault, Fd))
        Armed->Written += N;
}

bool SyncFails(int Fd) {
    std::lock_guard Guard(ArmedLock);
    if (!Armed || Armed->Fault.Kind != TFaultKind::Sync || !Matches(Armed->Fault, Fd)) return false;
    // The count covers all three sync calls together, and only an exact hit fails: with SyncCall 2
    // the first passes, the second fails and the third passes.
    if (++Armed->Syncs != Armed->Fault.SyncCall) return false;
    errno = Armed->Fault.Error;
    return true;
}

} // namespace

ssize_t WriteAt(int Fd, const void* Data, size_t Size, int64_t Offset) {
    if (!AnyArmed.load(std::memory_order_relaxed)) return ::pwrite(Fd, Data, Size, Offset);
    const ssize_t Allowed = AllowedWrite(Fd, Size);
    if (Allowed < 0) return -1;
    const ssize_t N = ::pwrite(Fd, Data, static_cast<size_t>(Allowed), Offset);
    CountWritten(Fd, N);
    return N;
}

ssize_t WriteAt(int Fd, const iovec* Pieces, int Count, int64_t Offset) {
    if (!AnyArmed.load(std::memory_order_relaxed)) return ::pwritev(Fd, Pieces, Count, Offset);
    size_t Size = 0;
    for (int I = 0; I < Count; ++I)
        Size += Pieces[I].iov_len;
    ssize_t Allowed = AllowedWrite(Fd, Size);
    if (Allowed < 0) return -1;
    // The caller's pieces are const, so the cut is made in a copy: pieces of 10 and 20 bytes with
    // 15 allowed become 10 and 5.
    std::vector<iovec> Taken;
    for (int I = 0; I < Count && Allowed > 0; ++I) {
        Taken.push_back(Pieces[I]);
        Taken.back().iov_len = std::min(Pieces[I].iov_len, static_cast<size_t>(Allowed));
        Allowed -= static_cast<ssize_t>(Taken.back().iov_len);
    }
    const ssize_t N = ::pwritev(Fd, Taken.data(), static_cast<int>(Taken.size()), Offset);
    CountWritten(Fd, N);
    return N;
}

int Sync(int Fd) {
    if (AnyArmed.load(std::memory_order_relaxed) && SyncFails(Fd)) return -1;
    return ::fsync(Fd);
}

int DataSync(int Fd) {
    if (AnyArmed.load(std::memory_order_relaxed) && SyncFails(Fd)) return -1;
    return ::fdatasync(Fd);
}

int SyncFileSystem(int Fd) {
    if (AnyArmed.load(std::memory_order_relaxed) && SyncFails(Fd)) return -1;
    return ::syncfs(Fd);
}

void ArmFault(const TFault& Fault) {
    std::lock_guard Guard(ArmedLock);
    // Replaces a fault armed before and starts its counters from zero.
    Armed = TArmed{Fault};
    AnyArmed = true;
}

void DisarmFault() {
    std::lock_guard Guard(ArmedLock);
    Armed.reset();
    AnyArmed = false;
}

} // namespace quorvath::file_io
