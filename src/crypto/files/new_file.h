// A new file written where nobody sees it and put in place under its name
// only when complete, so that a failure or a killed process never leaves a
// half-written file where the finished one belongs, nor a leftover beside
// it. Every program that writes a whole new file (coding to a new name,
// saving a password file) goes through it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "crypto/files/file_stream.h"
#include "crypto/protection/exceptions.h"

namespace quorvath {

// The final name was taken by another file while this one was written, and
// replacing was not allowed.
class EFileExists : public EFileError {
  public:
    using EFileError::EFileError;
};

// Temporary files where a file system has no unnamed ones: hidden names of
// their own (".quorvath-new-" and ten letters), locked by the process that
// writes them for as long as it does, so that a later run can tell a file
// left by a killed one from one in use.
//
// Creates such a file in Folder with Mode (less the umask), locked; its
// descriptor, and its path in Path; -1 with errno set when Folder takes none.
int OpenTemporaryFile(const std::string& Folder, mode_t Mode, std::string& Path);
// Takes the lock that marks a file as being written; false when another
// process holds it.
bool HoldWhileWritten(int Fd);
bool IsTemporaryName(std::string_view Name);
// The temporary files in Folder that nobody writes any more: each is what
// was left by a coding that was killed (a new file cut short, perhaps of
// plain text). RemoveLeftovers removes them.
std::vector<std::string> Leftovers(const std::string& Folder);
void RemoveLeftovers(const std::string& Folder);

// Whether unnamed files can be given a name through their /proc entry,
// asked once per process.
bool CanLinkUnnamedFiles();
// Gives the unnamed file open as Fd the name Name in the folder open as
// Folder (AT_FDCWD: Name is a path), never replacing one: as its maker where
// the system allows that (Linux 6.10 on), else through its /proc entry, a
// lookup of three more names. 0, or -1 with errno set.
int LinkUnnamed(int Fd, int Folder, const std::string& Name);

class TNewFile {
  public:
    // Creates the file at once in the destination's folder, so that a folder
    // that takes no files is found before any work is done: an unnamed file
    // where the file system has them, else one under a short hidden name. It
    // gets CreateMode less the process's umask. A Path that is a symbolic
    // link is written through: the file takes the link's target's place and
    // the link stays. Missing: Path was just looked up and named nothing, so
    // it leads through no link. Throws EFileError "Cannot create file PATH:
    // reason".
    explicit TNewFile(std::string Path, mode_t CreateMode = 0600, bool Missing = false);
    // Removes the unfinished file unless it was committed.
    ~TNewFile();
    TNewFile(const TNewFile&) = delete;
    TNewFile& operator=(const TNewFile&) = delete;

    // The file being written; its messages name the final path.
    TFileStream& Stream() { return *File; }
    void Write(std::string_view Bytes);
    // Permission bits the file gets when it is put in place as a new file
    // (until then it keeps those it was created with).
    void SetPermissions(mode_t Permissions) { NewPermissions = Permissions; }

    // Forces the data to the disk and gives the file its name. With Replace
    // an existing file of that name is replaced and its permission bits
    // carry over; without it an existing file stays and EFileExists is
    // thrown ("PATH exists"). Synced: the caller has forced the data to the
    // disk already and forces the folder afterwards (many files at once).
    void Commit(bool Replace, bool Synced = false);

    // The name as given, and where the file goes (the name through links).
    const std::string& Path() const { return GivenPath; }
    const std::string& Target() const { return FinalPath; }
    const std::string& FolderPath() const { return Folder; }

  private:
    [[noreturn]] void Fail(const char* Message, int Error) const;
    void PutInPlace(bool Replace);

    std::string GivenPath;
    std::string FinalPath;
    std::string Folder;
    std::string TempPath; // empty for an unnamed file
    std::unique_ptr<TFileStream> File;
    std::optional<mode_t> NewPermissions;
    bool Committed = false;
};

} // namespace quorvath
