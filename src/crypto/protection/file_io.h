// The system calls through which the library writes and syncs files. Tests
// arm a fault here to make them fail as a full or failing disk does: a write
// that stops short, then an error; an fsync that reports an error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <sys/uio.h>

namespace quorvath::file_io {

// As pwrite, pwritev, fsync and fdatasync, with the armed fault applied (to
// the bytes of a vectored write's pieces together).
ssize_t WriteAt(int Fd, const void* Data, size_t Size, int64_t Offset);
ssize_t WriteAt(int Fd, const iovec* Pieces, int Count, int64_t Offset);
int Sync(int Fd);
int DataSync(int Fd);
// As syncfs: everything written to the file system that holds Fd.
int SyncFileSystem(int Fd);

enum class TFaultKind {
    Write, // the write that crosses AfterBytes stops there; the next one fails with Error
    Sync,  // the SyncCall-th fsync, fdatasync or syncfs fails with Error
};

struct TFault {
    TFaultKind Kind = TFaultKind::Write;
    int64_t AfterBytes = 0; // bytes written (by every write that matches) before the fault
    int SyncCall = 1;
    int Error = 5;        // EIO; 0 with Write: a short write only, no error after it
    std::string PathPart; // only files whose path contains this text ("" for all)
};

// One fault at a time, process-wide, for tests.
void ArmFault(const TFault& Fault);
void DisarmFault();

} // namespace quorvath::file_io
