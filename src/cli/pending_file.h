// A file written under a temporary name in its final folder and put in
// place only when complete, so that a failure never leaves a half-written
// file where the finished one belongs.
#pragma once

#include <string>
#include <string_view>

namespace quorvath::cli {

class PendingFile {
  public:
    // Creates the temporary file at once (mode 0600), so that a folder that
    // takes no files is found before anything is typed. Throws EFileError
    // "Cannot create file PATH: reason".
    explicit PendingFile(std::string Path);
    // Removes the temporary file unless it was committed.
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    void Write(std::string_view Bytes);
    // Forces the data to the disk and gives the file its final name. Without
    // Replace an existing file of that name is left alone and Failure is
    // thrown; with it the file is replaced and keeps its permissions.
    void Commit(bool Replace);

  private:
    [[noreturn]] void Fail(const char* Message, int Error) const;

    std::string Path;
    std::string TempPath;
    int Fd = -1;
};

} // namespace quorvath::cli
