/*
 * Builds a file under a random hidden name, then gives it its final one. The constructor creates
 * the temporary file, Write or the stream fills it, and Commit settles permissions, syncs, closes
 * and renames. TempPath ties these together: while it is not empty, the destructor still has a
 * file to remove. Commit closes the stream, so it comes after all writing.
 */
#include "crypto/protection/new_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvath {

namespace {

// A bare name such as "a.txt" has no parent path and gives ".", which can be opened as a folder.
std::string FolderOf(const std::string& Path) {
    const std::filesystem::path P(Path);
    return P.has_parent_path() ? P.parent_path().string() : ".";
}

// A hidden name beside Path that is free at the moment of the call: the
// caller creates it with O_EXCL and tries again if another process won.
std::string TemporaryName(const std::string& Path) {
    static constexpr char Letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 Random{std::random_device{}()};
    std::string Hidden = ".";
    Hidden += std::filesystem::path(Path).filename().string();
    Hidden += '.';
    for (int I = 0; I < 6; ++I)
        Hidden += Letters[Random() % (sizeof Letters - 1)];
    return (std::filesystem::path(FolderOf(Path)) / Hidden).string();
}

} // namespace

TNewFile::TNewFile(std::string Path, mode_t CreateMode) : FinalPath(std::move(Path)) {
    for (int Attempt = 0;; ++Attempt) {
        std::string Candidate = TemporaryName(FinalPath);
        const int Fd = ::open(Candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, CreateMode);
        if (Fd >= 0) {
            ::close(Fd);
            TempPath = std::move(Candidate);
            break;
        }
        // Only a taken name is worth another try; attempts count from 0, so the 101st collision is
        // reported.
        if (errno != EEXIST || Attempt == 100) Fail(messages::CannotCreateFile, errno);
    }
    // A constructor that throws gets no destructor call, so the file made above has to be removed
    // here.
    try {
        File = std::make_unique<TFileStream>(TempPath, TFileStream::OpenMode::ReadWrite, FinalPath);
    } catch (...) {
        ::unlink(TempPath.c_str());
        throw;
    }
}

TNewFile::~TNewFile() {
    File.reset();
    if (!TempPath.empty()) ::unlink(TempPath.c_str());
}

void TNewFile::Fail(const char* Message, int Error) const {
    throw EFileError(FormatMessage(Message, FinalPath.c_str()) + ": " + SystemReason(Error));
}

void TNewFile::Write(std::string_view Bytes) {
    File->Write(Bytes.data(), static_cast<int64_t>(Bytes.size()));
}

void TNewFile::Commit(bool Replace) {
    struct stat Existing {};
    // A regular file being replaced overrides SetPermissions: its mode 04755 gives 0755. With
    // neither, the file keeps its creation mode.
    std::optional<mode_t> Permissions = NewPermissions;
    if (Replace && ::stat(FinalPath.c_str(), &Existing) == 0 && S_ISREG(Existing.st_mode))
        Permissions = Existing.st_mode & 0777;
    if (Permissions && ::fchmod(File->Handle(), *Permissions) != 0)
        Fail(messages::CannotCreateFile, errno);
    // The data has to reach the disk before the rename, or a crash could leave the final name on
    // an incomplete file.
    File->Sync();
    File->Close();

    if (Replace) {
        if (::rename(TempPath.c_str(), FinalPath.c_str()) != 0)
            Fail(messages::CannotCreateFile, errno);
    } else if (::renameat2(AT_FDCWD, TempPath.c_str(), AT_FDCWD, FinalPath.c_str(),
                           RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST) throw EFileExists(FinalPath + " exists");
        if (errno != EINVAL && errno != ENOSYS) Fail(messages::CannotCreateFile, errno);
        // A file system without the no-replace rename: a hard link refuses
        // an existing name just the same.
        if (::link(TempPath.c_str(), FinalPath.c_str()) != 0) {
            if (errno == EEXIST) throw EFileExists(FinalPath + " exists");
            Fail(messages::CannotCreateFile, errno);
        }
        ::unlink(TempPath.c_str());
    }
    // A throw before this point leaves TempPath set, so the destructor cleans up.
    TempPath.clear();
    const int FolderFd = ::open(FolderOf(FinalPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (FolderFd >= 0) {
        ::fsync(FolderFd); // the new name reaches the disk too
        ::close(FolderFd);
    }
}

} // namespace quorvath
