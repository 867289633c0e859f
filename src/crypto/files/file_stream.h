// A file opened one of three ways, read and written through caches, with
// the lock that keeps one coder per file.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <sys/stat.h>

#include "crypto/protection/stream.h"

namespace quorvath {

// A file opened one of three ways. Reads and writes go through caches larger
// than the drivers' pieces so that a file costs few system calls; a write is
// seen by every later read of the same stream.
class TFileStream final : public TStream {
  public:
    enum class OpenMode {
        ReadOnly,  // shared with every other reader and writer
        ReadWrite, // coding in place
        Create,    // a new file that must not exist yet, mode 0600
    };
    // Whether the opening takes the lock of the file's coders (see Lock):
    // shared when read only, exclusive when written.
    enum class Locking { None, Coder };
    // Opens FileName, and locks it when asked; throws EFileError "Cannot
    // open file ..." or "Cannot create file ..." with the system's reason,
    // or EFileBusy. Messages name DisplayName when it is given (a temporary
    // file stands for its final name).
    TFileStream(const std::string& FileName, OpenMode Mode, const std::string& DisplayName = {},
                Locking Held = Locking::None);
    // Takes over an open descriptor (closed with the stream); messages name
    // DisplayName.
    TFileStream(int Descriptor, const std::string& DisplayName);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    int64_t Read(void* Buffer, int64_t Count) override;
    void Write(const void* Buffer, int64_t Count) override;
    int64_t Position() const override { return Pos; }
    void SetPosition(int64_t Position) override { Pos = Position < 0 ? 0 : Position; }
    int64_t Size() const override;

    // Writes out what the write cache holds; throws on failure.
    void Flush();
    // Flushes, then wipes and frees both caches: for a stream kept open
    // after its last write, so that its memory serves the next file.
    void ReleaseCaches();
    // Flushes and forces the data (and the file's size and times) to the
    // disk; DataSync forces the data and what is needed to read it back.
    void Sync();
    void DataSync();
    // Takes a lock on the whole file that other coders of it respect (an
    // open file description lock, so two opens in one process exclude each
    // other too): exclusive for a file that is written, shared for one that
    // is only read. Held until the stream is closed. Throws EFileBusy "NAME
    // is being coded by another process" when another coder holds it.
    void Lock(bool Exclusive);
    // The file's status (device, inode, size, times) as the system has it now.
    struct stat Status() const;
    // Its status as it was opened: under the lock, when the opening took it.
    const struct stat& Opened() const { return OpenedStatus; }
    // Flushes and closes; throws when the last data cannot be written.
    void Close();

    // Bytes each of the two caches holds at most: a large default that
    // makes a file cost a few hundred system calls per 256 MiB; a small
    // file is better served by caches of its own size (allocating and
    // wiping a large one would cost more than the file).
    void SetCacheSize(int64_t Bytes) { CacheCapacity = std::max<int64_t>(Bytes, 4096); }

    int Handle() const { return Fd; }
    // The file system that holds the file.
    uint64_t Device() const { return OpenedStatus.st_dev; }
    const std::string& FileName() const { return Name; }
    // Bytes that reached the file so far (not counting the write cache).
    int64_t Written() const { return BytesWritten; }

  private:
    void FillReadCache(int64_t At);
    [[noreturn]] void Fail(const char* Message) const;

    std::string Name;
    int Fd = -1;
    int64_t Pos = 0;
    int64_t FileSize = 0; // as far as this stream knows: on disk plus written
    struct stat OpenedStatus {};
    std::string ReadCache;
    int64_t ReadStart = 0; // file offset of ReadCache[0]
    int64_t ReadLength = 0;
    std::string WriteCache;
    int64_t WriteStart = 0; // file offset of WriteCache[0]
    int64_t WriteLength = 0;
    int64_t BytesWritten = 0;
    int64_t CacheCapacity = int64_t{1} << 20;
};

} // namespace quorvath
