// The system calls through which the library writes and syncs files. Tests
// arm a fault here to make them fail as a full or failing disk does: a write
// that stops short, then an error; an fsync that reports an error. A fault
// may instead kill or stop the process at that very place, so that a test
// interrupts the coding exactly where it wants, however busy the machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <sys/uio.h>
#include <vector>

namespace quorvath::file_io {

// As pwrite, pwritev, fsync and fdatasync, with the armed fault applied (to
// the bytes of a vectored write's pieces together).
ssize_t WriteAt(int Fd, const void* Data, size_t Size, int64_t Offset);
ssize_t WriteAt(int Fd, const iovec* Pieces, int Count, int64_t Offset);
int Sync(int Fd);
int DataSync(int Fd);
// As syncfs: everything written to the file system that holds Fd.
int SyncFileSystem(int Fd);
// As open(Folder, O_TMPFILE | O_RDWR): an unnamed file in Folder.
int OpenUnnamed(const std::string& Folder, mode_t Mode);
// Forces the names in Folder to the disk (a name made or replaced there
// survives a crash only after this); 0, or the error number of the failure.
int SyncFolder(const std::string& Folder);
// Whether the file system that holds Path keeps its files in memory only
// (tmpfs, ramfs): a sync there writes nothing and costs no wait.
bool InMemory(const std::string& Path);
// The names in Folder ("." and ".." left out) that Keep accepts, in the
// order the folder gives them; nothing when it cannot be read.
std::optional<std::vector<std::string>> NamesIn(const std::string& Folder,
                                                const std::function<bool(std::string_view)>& Keep);

// The whole of Data at Offset, going on after short writes and
// interruptions; throws EFileError "Cannot write file NAME: reason". Bytes
// counts what reached the file as it goes, also when it throws.
void WriteAllAt(int Fd, const void* Data, size_t Size, int64_t Offset, const std::string& Name,
                int64_t* Bytes = nullptr);
void WriteAllAt(int Fd, std::vector<iovec> Pieces, int64_t Offset, const std::string& Name);

enum class TFaultKind {
    Write,          // the write that crosses AfterBytes stops there; the next one fails with Error
    Sync,           // the SyncCall-th fsync, fdatasync or syncfs fails with Error
    NoUnnamedFiles, // OpenUnnamed fails with EOPNOTSUPP, as on a file system without them
};

enum class TFaultEffect {
    Fail, // as the kind says
    Kill, // Write: the bytes up to AfterBytes reach the file, then SIGKILL;
          // Sync: the SyncCall-th sync is made, then SIGKILL
    Stop, // as Kill, with SIGSTOP: the process waits there until continued
    Hold, // as Kill, but only the thread that got there waits, until the
          // fault is disarmed: for tests that act on other threads meanwhile
};

struct TFault {
    TFaultKind Kind = TFaultKind::Write;
    int64_t AfterBytes = 0; // bytes written (by every write that matches) before the fault
    int SyncCall = 1;
    int Error = 5;        // EIO; 0 with Write: a short write only, no error after it
    std::string PathPart; // only files whose path contains this text ("" for all)
    TFaultEffect Effect = TFaultEffect::Fail;
};

// One fault at a time, process-wide, for tests. Disarming lets a thread
// held by the fault go on.
void ArmFault(const TFault& Fault);
void DisarmFault();

} // namespace quorvath::file_io
