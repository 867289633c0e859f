// A new file written under a temporary name in its final folder and put in
// place only when complete, so that a failure never leaves a half-written
// file where the finished one belongs. Every program that writes a whole new
// file (coding to a new name, saving a password file) goes through it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "crypto/protection/exceptions.h"
#include "crypto/protection/stream.h"

namespace quorvath {

// The final name was taken by another file while this one was written, and
// replacing was not allowed.
class EFileExists : public EFileError {
  public:
    using EFileError::EFileError;
};

class TNewFile {
  public:
    // Creates the temporary file at once, so that a folder that takes no
    // files is found before any work is done. It gets CreateMode less the
    // process's umask. Throws EFileError "Cannot create file PATH: reason".
    explicit TNewFile(std::string Path, mode_t CreateMode = 0600);
    // Removes the temporary file unless it was committed.
    ~TNewFile();
    TNewFile(const TNewFile&) = delete;
    TNewFile& operator=(const TNewFile&) = delete;

    // The temporary file; its messages name the final path.
    TFileStream& Stream() { return *File; }
    void Write(std::string_view Bytes);
    // Permission bits the file gets when it is put in place as a new file
    // (until then it keeps those it was created with).
    void SetPermissions(mode_t Permissions) { NewPermissions = Permissions; }

    // Forces the data to the disk and gives the file its final name. With
    // Replace an existing file of that name is replaced and its permission
    // bits carry over; without it an existing file stays and EFileExists is
    // thrown.
    void Commit(bool Replace);

    const std::string& Path() const { return FinalPath; }

  private:
    [[noreturn]] void Fail(const char* Message, int Error) const;

    std::string FinalPath;
    std::string TempPath;
    std::unique_ptr<TFileStream> File;
    std::optional<mode_t> NewPermissions;
};

} // namespace quorvath
