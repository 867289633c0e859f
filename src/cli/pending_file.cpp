/*
 * Writes a file under a hidden temporary name and gives it its final name only in Commit, so
 * half-written content does not appear at the path. The order is construct, Write as often as
 * needed, then Commit once. Fd and TempPath record what is left to undo: if Commit is not reached
 * or fails early, the destructor closes and removes the temporary file.
 */
#include "cli/pending_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/failure.h"
#include "crypto/protection/exceptions.h"
#include "crypto/protection/stream.h"

namespace quorvath::cli {

namespace {

// "a/b" gives "a"; a bare "b" has no parent path and gives ".".
std::string FolderOf(const std::string& Path) {
    const std::filesystem::path P(Path);
    return P.has_parent_path() ? P.parent_path().string() : ".";
}

} // namespace

PendingFile::PendingFile(std::string FinalPath) : Path(std::move(FinalPath)) {
    // Built piece by piece: "." + name + ".XXXXXX" in one expression trips
    // a false -Wrestrict of GCC 12.
    std::string Hidden = ".";
    Hidden += std::filesystem::path(Path).filename().string();
    Hidden += ".XXXXXX";
    // The folder is the target's own, because a rename cannot cross file systems. For "a/b" the
    // pattern is "a/.b.XXXXXX", and mkostemp writes the name it chose into it.
    std::string Pattern = (std::filesystem::path(FolderOf(Path)) / Hidden).string();
    Fd = ::mkostemp(Pattern.data(), O_CLOEXEC);
    if (Fd < 0) Fail(messages::CannotCreateFile, errno);
    TempPath = Pattern;
}

PendingFile::~PendingFile() {
    if (Fd >= 0) ::close(Fd);
    if (!TempPath.empty()) ::unlink(TempPath.c_str());
}

void PendingFile::Fail(const char* Message, int Error) const {
    throw EFileError(FormatMessage(Message, Path.c_str()) + ": " + SystemReason(Error));
}

void PendingFile::Write(std::string_view Bytes) {
    while (!Bytes.empty()) {
        const ssize_t N = ::write(Fd, Bytes.data(), Bytes.size());
        if (N < 0) {
            if (errno == EINTR) continue;
            Fail(messages::CannotWriteFile, errno);
        }
        Bytes.remove_prefix(static_cast<size_t>(N));
    }
}

void PendingFile::Commit(bool Replace) {
    struct stat Existing {};
    // A regular file that is replaced passes on its permission bits; otherwise the owner-only mode
    // from mkostemp stays.
    if (Replace && ::stat(Path.c_str(), &Existing) == 0 && S_ISREG(Existing.st_mode))
        if (::fchmod(Fd, Existing.st_mode & 07777) != 0) Fail(messages::CannotWriteFile, errno);
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    if (::fsync(Fd) != 0) Fail(messages::CannotWriteFile, errno);
    const int Closed = ::close(Fd);
    // Reset before the result is checked, so that the destructor does not close the same number
    // again.
    Fd = -1;
    if (Closed != 0) Fail(messages::CannotWriteFile, errno);

    if (Replace) {
        if (::rename(TempPath.c_str(), Path.c_str()) != 0) Fail(messages::CannotCreateFile, errno);
    } else if (::renameat2(AT_FDCWD, TempPath.c_str(), AT_FDCWD, Path.c_str(), RENAME_NOREPLACE) !=
               0) {
        if (errno == EEXIST) throw Failure("exists; not replaced without --force");
        if (errno != EINVAL && errno != ENOSYS) Fail(messages::CannotCreateFile, errno);
        // A file system without the no-replace rename: a hard link refuses
        // an existing name just the same.
        if (::link(TempPath.c_str(), Path.c_str()) != 0) {
            if (errno == EEXIST) throw Failure("exists; not replaced without --force");
            Fail(messages::CannotCreateFile, errno);
        }
        ::unlink(TempPath.c_str());
    }
    // The temporary name is used up; clearing it keeps the destructor from unlinking anything.
    TempPath.clear();
    const int FolderFd = ::open(FolderOf(Path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (FolderFd >= 0) {
        ::fsync(FolderFd); // the new name reaches the disk too
        ::close(FolderFd);
    }
}

} // namespace quorvath::cli
