/*
 * Moves bytes between the caller and a descriptor through two buffers, one for reads and one for
 * writes, each tied to an absolute file offset, so the kernel's own file position plays no part. A
 * read that misses its buffer refills it, after pushing pending writes out; a write gathers with
 * its neighbours and also patches whatever the read buffer holds of the same range. Flush is the
 * one way from the write buffer to the file, so syncing, releasing and closing all begin with it.
 */
#include "crypto/files/file_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "crypto/files/file_io.h"
#include "crypto/protection/exceptions.h"
#include "crypto/protection/utilities.h"

namespace quorvath {

TFileStream::TFileStream(const std::string& FileName, OpenMode Mode, const std::string& DisplayName,
                         Locking Held)
    : Name(DisplayName.empty() ? FileName : DisplayName) {
    int Flags = O_CLOEXEC;
    const char* FailureText = messages::CannotOpenFile;
    switch (Mode) {
    case OpenMode::ReadOnly:
        Flags |= O_RDONLY;
        break;
    case OpenMode::ReadWrite:
        Flags |= O_RDWR;
        break;
    case OpenMode::Create:
        Flags |= O_RDWR | O_CREAT | O_EXCL;
        FailureText = messages::CannotCreateFile;
        break;
    }
    Fd = ::open(FileName.c_str(), Flags, 0600);
    if (Fd < 0) Fail(FailureText);
    // No destructor runs for a stream not made: its descriptor goes here.
    const auto Abandon = [this](int Error) {
        ::close(Fd);
        Fd = -1;
        // close may overwrite errno, and Fail reads it afterwards for the reason in the message.
        errno = Error;
    };
    try {
        if (Held == Locking::Coder) Lock(Mode != OpenMode::ReadOnly);
    } catch (...) {
        Abandon(errno);
        throw;
    }
    // Taken under the lock, the status is the one the coding goes by.
    if (::fstat(Fd, &OpenedStatus) != 0) {
        Abandon(errno);
        Fail(FailureText);
    }
    // A folder opens without error when read only, so it is turned away here rather than at the
    // first read.
    if (S_ISDIR(OpenedStatus.st_mode)) {
        Abandon(EISDIR);
        Fail(FailureText);
    }
    FileSize = OpenedStatus.st_size;
}

TFileStream::TFileStream(int Descriptor, const std::string& DisplayName)
    : Name(DisplayName), Fd(Descriptor) {
    if (::fstat(Fd, &OpenedStatus) != 0) Fail(messages::CannotOpenFile);
    FileSize = OpenedStatus.st_size;
}

TFileStream::~TFileStream() {
    if (Fd >= 0) {
        try {
            Flush();
        } catch (const Exception&) {
            // The owner closes explicitly when it cares about the outcome.
        }
        ::close(Fd);
    }
    WipeBytes(ReadCache.data(), ReadCache.size());
    WipeBytes(WriteCache.data(), WriteCache.size());
}

void TFileStream::Fail(const char* Message) const {
    const int Error = errno;
    RaiseFileError(Message, Name, Error);
}

void TFileStream::FillReadCache(int64_t At) {
    Flush(); // what the disk returns must include our own writes
    if (ReadCache.empty()) ReadCache.resize(CacheCapacity);
    // Set before the first pread, so that a throw leaves the range covering just the bytes that
    // arrived.
    ReadStart = At;
    ReadLength = 0;
    while (ReadLength < CacheCapacity) {
        const ssize_t N = ::pread(Fd, ReadCache.data() + ReadLength,
                                  static_cast<size_t>(CacheCapacity - ReadLength), At + ReadLength);
        if (N < 0) {
            if (errno == EINTR) continue;
            Fail(messages::CannotReadFile);
        }
        if (N == 0) break;
        ReadLength += N;
        // The end as far as known: no call more to learn that nothing follows.
        if (At + ReadLength >= FileSize) break;
    }
}

int64_t TFileStream::Read(void* Buffer, int64_t Count) {
    auto* Out = static_cast<uint8_t*>(Buffer);
    int64_t Done = 0;
    while (Done < Count) {
        if (Pos < ReadStart || Pos >= ReadStart + ReadLength) {
            FillReadCache(Pos);
            if (ReadLength == 0) break;
        }
        // With 4096 bytes cached from 0, reading 5000 at 1000 copies 3096, refills at 4096, then
        // copies 1904. A short count means the file ended.
        const int64_t N = std::min(Count - Done, ReadStart + ReadLength - Pos);
        std::memcpy(Out + Done, ReadCache.data() + (Pos - ReadStart), static_cast<size_t>(N));
        Done += N;
        Pos += N;
    }
    return Done;
}

void TFileStream::Write(const void* Buffer, int64_t Count) {
    if (Count <= 0) return;
    const auto* In = static_cast<const uint8_t*>(Buffer);
    // The cache holds one contiguous run. With a capacity of 4096 and 4000 bytes pending, 96 more
    // at the run's end fit, while 97 flush it first.
    if (WriteLength > 0 && (Pos != WriteStart + WriteLength || WriteLength + Count > CacheCapacity))
        Flush();
    if (WriteCache.empty()) WriteCache.resize(CacheCapacity);
    if (WriteLength == 0) WriteStart = Pos;
    if (Count > CacheCapacity) {
        // Too large to cache: write it through at once.
        file_io::WriteAllAt(Fd, In, static_cast<size_t>(Count), Pos, Name, &BytesWritten);
    } else {
        std::memcpy(WriteCache.data() + WriteLength, In, static_cast<size_t>(Count));
        WriteLength += Count;
    }
    // Keep the read cache in step with what was just written.
    const int64_t From = std::max(Pos, ReadStart);
    // Only the overlap is patched: with 0 to 4096 cached, 200 bytes written at 4000 update the
    // last 96.
    const int64_t To = std::min(Pos + Count, ReadStart + ReadLength);
    if (From < To)
        std::memcpy(ReadCache.data() + (From - ReadStart), In + (From - Pos),
                    static_cast<size_t>(To - From));
    Pos += Count;
    FileSize = std::max(FileSize, Pos);
}

void TFileStream::Flush() {
    if (WriteLength == 0) return;
    file_io::WriteAllAt(Fd, WriteCache.data(), static_cast<size_t>(WriteLength), WriteStart, Name,
                        &BytesWritten);
    // Reached only on success: after a failure the run stays cached, and the next flush writes it
    // again from its start.
    WriteLength = 0;
}

void TFileStream::ReleaseCaches() {
    Flush();
    WipeBytes(ReadCache.data(), ReadCache.size());
    WipeBytes(WriteCache.data(), WriteCache.size());
    // Swapping with an empty string gives the memory back, which clear() would not. The next read
    // or write allocates anew.
    std::string().swap(ReadCache);
    std::string().swap(WriteCache);
    ReadStart = 0;
    ReadLength = 0;
}

void TFileStream::Sync() {
    Flush();
    if (file_io::Sync(Fd) != 0) Fail(messages::CannotWriteFile);
}

void TFileStream::DataSync() {
    Flush();
    if (file_io::DataSync(Fd) != 0) Fail(messages::CannotWriteFile);
}

void TFileStream::Lock(bool Exclusive) {
    // Zeroed throughout, since this kind of lock also requires l_pid to be 0.
    struct flock Region {};
    Region.l_type = Exclusive ? F_WRLCK : F_RDLCK;
    Region.l_whence = SEEK_SET; // start 0, length 0: the whole file, however it grows
    if (::fcntl(Fd, F_OFD_SETLK, &Region) == 0) return;
    if (errno == EAGAIN || errno == EACCES)
        throw EFileBusy(FormatMessage(messages::BeingCoded, ShownName(Name).c_str()));
    // A file system without these locks (some network and FUSE ones): the
    // coding goes on unguarded rather than not at all.
}

// Does not flush, so st_size can lag behind Size() by what the write cache holds.
struct stat TFileStream::Status() const {
    struct stat Info {};
    if (::fstat(Fd, &Info) != 0) Fail(messages::CannotReadFile);
    return Info;
}

void TFileStream::Close() {
    if (Fd < 0) return;
    Flush();
    const int Result = ::close(Fd);
    // Forgotten before any throw: Linux releases the descriptor even when close reports an error,
    // and a second close could hit another file given the same number.
    Fd = -1;
    if (Result != 0 && errno != EINTR) Fail(messages::CannotWriteFile);
}

int64_t TFileStream::Size() const {
    return FileSize;
}

} // namespace quorvath
