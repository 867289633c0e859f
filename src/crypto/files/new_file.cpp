#include "crypto/files/new_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <random>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "crypto/files/file_io.h"
#include "crypto/files/path_parts.h"

namespace quorvath {

namespace {

// Path with every symbolic link of the last component followed, so that the
// new file replaces the link's target and the link stays. A link that leads
// nowhere yet names the file to create.
std::string ThroughLinks(std::string Path) {
    for (int Hops = 0; Hops < 40; ++Hops) {
        struct stat Info {};
        if (::lstat(Path.c_str(), &Info) != 0 || !S_ISLNK(Info.st_mode)) return Path;
        std::string Target(PATH_MAX, '\0');
        const ssize_t N = ::readlink(Path.c_str(), Target.data(), Target.size());
        if (N <= 0) return Path;
        Target.resize(static_cast<size_t>(N));
        const std::filesystem::path Next(Target);
        Path =
            Next.is_absolute() ? Target : (std::filesystem::path(FolderOf(Path)) / Next).string();
    }
    return Path; // a loop of links: creating the file reports it
}

constexpr std::string_view TemporaryPrefix = ".quorvath-new-";
constexpr size_t TemporaryLetters = 10;

// A short hidden name in Folder, free at the moment of the call; short so
// that a destination name of the system's full length still works.
std::string TemporaryName(const std::string& Folder) {
    static constexpr char Letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 Random{std::random_device{}()};
    std::string Name(TemporaryPrefix);
    for (size_t I = 0; I < TemporaryLetters; ++I)
        Name += Letters[Random() % (sizeof Letters - 1)];
    return (std::filesystem::path(Folder) / Name).string();
}

// Where unnamed files are missing, leftovers of killed runs may lie in the
// folder: the first new file made in a folder removes them.
void RemoveLeftoversOnce(const std::string& Folder) {
    static std::mutex Lock;
    static std::set<std::string> Seen;
    {
        std::lock_guard Guard(Lock);
        if (!Seen.insert(Folder).second) return;
    }
    RemoveLeftovers(Folder);
}

} // namespace

bool HoldWhileWritten(int Fd) {
    struct flock Region {};
    Region.l_type = F_WRLCK;
    Region.l_whence = SEEK_SET;
    return ::fcntl(Fd, F_OFD_SETLK, &Region) == 0;
}

int OpenTemporaryFile(const std::string& Folder, mode_t Mode, std::string& Path) {
    for (int Attempt = 0;; ++Attempt) {
        std::string Candidate = TemporaryName(Folder);
        const int Fd =
            ::open(Candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, Mode);
        if (Fd >= 0) {
            HoldWhileWritten(Fd);
            Path = std::move(Candidate);
            return Fd;
        }
        if (errno != EEXIST || Attempt == 100) return -1;
    }
}

bool IsTemporaryName(std::string_view Name) {
    return Name.size() == TemporaryPrefix.size() + TemporaryLetters &&
           Name.substr(0, TemporaryPrefix.size()) == TemporaryPrefix;
}

std::vector<std::string> Leftovers(const std::string& Folder) {
    std::vector<std::string> Found;
    const auto Names = file_io::NamesIn(Folder, IsTemporaryName);
    if (!Names) return Found;
    for (const std::string& Name : *Names) {
        const std::string Path = (std::filesystem::path(Folder) / Name).string();
        const int Fd = ::open(Path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (Fd < 0) continue;
        struct stat Info {};
        if (::fstat(Fd, &Info) == 0 && S_ISREG(Info.st_mode) && Info.st_uid == ::geteuid() &&
            HoldWhileWritten(Fd))
            Found.push_back(Path);
        ::close(Fd); // and the lock with it
    }
    std::sort(Found.begin(), Found.end());
    return Found;
}

void RemoveLeftovers(const std::string& Folder) {
    for (const std::string& Path : Leftovers(Folder))
        ::unlink(Path.c_str());
}

int LinkUnnamed(int Fd, int Folder, const std::string& Name) {
    const auto ThroughProc = [&] {
        const std::string Proc = "/proc/self/fd/" + std::to_string(Fd);
        return ::linkat(AT_FDCWD, Proc.c_str(), Folder, Name.c_str(), AT_SYMLINK_FOLLOW);
    };
    // Refused by older systems (ENOENT) to whoever lacks the capability to
    // look up any file: asked until refused once.
    static std::atomic<bool> ByDescriptor{true};
    if (!ByDescriptor.load(std::memory_order_relaxed)) return ThroughProc();
    if (::linkat(Fd, "", Folder, Name.c_str(), AT_EMPTY_PATH) == 0) return 0;
    if (errno != ENOENT) return -1;
    // Also what a missing folder gives: this way's refusal shows as the
    // /proc entry's success.
    const int Result = ThroughProc();
    if (Result == 0) ByDescriptor.store(false, std::memory_order_relaxed);
    return Result;
}

bool CanLinkUnnamedFiles() {
    static const bool Can = ::access("/proc/self/fd", X_OK) == 0;
    return Can;
}

TNewFile::TNewFile(std::string Path, mode_t CreateMode, bool Missing)
    : GivenPath(std::move(Path)), FinalPath(Missing ? GivenPath : ThroughLinks(GivenPath)),
      Folder(FolderOf(FinalPath)) {
    int Fd = -1;
    errno = EOPNOTSUPP;
    if (CanLinkUnnamedFiles()) Fd = file_io::OpenUnnamed(Folder, CreateMode);
    if (Fd < 0) {
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            Fail(messages::CannotCreateFile, errno);
        // No unnamed files here: a temporary name, removed again on failure.
        RemoveLeftoversOnce(Folder);
        Fd = OpenTemporaryFile(Folder, CreateMode, TempPath);
        if (Fd < 0) Fail(messages::CannotCreateFile, errno);
    }
    try {
        File = std::make_unique<TFileStream>(Fd, GivenPath);
    } catch (...) {
        ::close(Fd);
        if (!TempPath.empty()) ::unlink(TempPath.c_str());
        throw;
    }
}

TNewFile::~TNewFile() {
    File.reset();
    if (!Committed && !TempPath.empty()) ::unlink(TempPath.c_str());
}

void TNewFile::Fail(const char* Message, int Error) const {
    RaiseFileError(Message, GivenPath, Error);
}

void TNewFile::Write(std::string_view Bytes) {
    File->Write(Bytes.data(), static_cast<int64_t>(Bytes.size()));
}

void TNewFile::Commit(bool Replace, bool Synced) {
    struct stat Existing {};
    std::optional<mode_t> Permissions = NewPermissions;
    if (Replace && ::stat(FinalPath.c_str(), &Existing) == 0 && S_ISREG(Existing.st_mode))
        Permissions = Existing.st_mode & 0777;
    if (Permissions && ::fchmod(File->Handle(), *Permissions) != 0)
        Fail(messages::CannotCreateFile, errno);
    if (!Synced) File->Sync();
    PutInPlace(Replace);
    Committed = true;
    File->Close();
    if (Synced) return;
    // The new name reaches the disk too.
    if (const int Error = file_io::SyncFolder(Folder)) Fail(messages::CannotCreateFile, Error);
}

void TNewFile::PutInPlace(bool Replace) {
    const char* Final = FinalPath.c_str();
    if (TempPath.empty()) {
        // An unnamed file gets its name by a link, which never replaces:
        // without Replace that is the whole step; with it, the link gets a
        // hidden name first and a rename puts it over the old file.
        if (!Replace) {
            if (LinkUnnamed(File->Handle(), AT_FDCWD, FinalPath) == 0) return;
            if (errno == EEXIST) throw EFileExists(ShownName(GivenPath) + " exists");
            Fail(messages::CannotCreateFile, errno);
        }
        // Held while it has that name: if the process dies before the
        // rename, a later run knows the file as a leftover.
        HoldWhileWritten(File->Handle());
        for (int Attempt = 0;; ++Attempt) {
            TempPath = TemporaryName(Folder);
            if (LinkUnnamed(File->Handle(), AT_FDCWD, TempPath) == 0) break;
            const int Error = errno;
            TempPath.clear();
            if (Error != EEXIST || Attempt == 100) Fail(messages::CannotCreateFile, Error);
        }
    }
    if (Replace) {
        if (::rename(TempPath.c_str(), Final) != 0) {
            const int Error = errno;
            ::unlink(TempPath.c_str());
            Fail(messages::CannotCreateFile, Error);
        }
        return;
    }
    if (::renameat2(AT_FDCWD, TempPath.c_str(), AT_FDCWD, Final, RENAME_NOREPLACE) == 0) return;
    if (errno == EEXIST) throw EFileExists(ShownName(GivenPath) + " exists");
    if (errno != EINVAL && errno != ENOSYS) Fail(messages::CannotCreateFile, errno);
    // A file system without the no-replace rename: a hard link refuses an
    // existing name just the same.
    if (::link(TempPath.c_str(), Final) != 0) {
        if (errno == EEXIST) throw EFileExists(ShownName(GivenPath) + " exists");
        Fail(messages::CannotCreateFile, errno);
    }
    ::unlink(TempPath.c_str());
}

} // namespace quorvath
