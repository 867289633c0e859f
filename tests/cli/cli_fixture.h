// What the tests of the built executable share: a private folder to run in,
// file helpers, and the library's own coding of a file as the reference.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "cli/run_cli.h"
#include "crypto/managers/cipher_manager.h"
#include "support/test_support.h"

namespace quorvath::test {

class CliTest : public ::testing::Test {
  protected:
    std::string Path(const std::string& Name) const { return Folder->File(Name); }
    const std::string& FolderPath() const { return Folder->Path(); }
    // An empty folder in place of the old one, for the next case of a table.
    void StartAfresh() { Folder.emplace(); }
    void Write(const std::string& Name, const std::string& Bytes) const {
        WriteFile(Path(Name), Bytes);
    }
    std::string Read(const std::string& Name) const { return ReadFile(Path(Name)); }
    // A sparse file far too long to be coded while a test waits: a run
    // interrupted in it is interrupted in the middle, however busy the
    // machine.
    void WriteEndless(const std::string& Name) const {
        Write(Name, "");
        std::filesystem::resize_file(Path(Name), uintmax_t{1} << 40);
    }
    bool Exists(const std::string& Name) const {
        return std::filesystem::exists(std::filesystem::symlink_status(Path(Name)));
    }
    // Names in the folder, temporary files included.
    std::vector<std::string> Listing() const {
        std::vector<std::string> Names;
        for (const auto& Entry : std::filesystem::directory_iterator(FolderPath()))
            Names.push_back(Entry.path().filename().string());
        std::sort(Names.begin(), Names.end());
        return Names;
    }

    // quorvath-cli started in the folder, its output thrown away.
    pid_t Start(const std::vector<std::string>& Args) const { return StartCli(Args, FolderPath()); }

    // quorvath-cli run in the folder, PassPhrase readable on descriptor 3.
    CliResult Run(const std::vector<std::string>& Args, const std::string& Stdin = {}) const {
        return RunCli(Args, {.WorkDir = FolderPath(), .Stdin = Stdin});
    }
    CliResult RunWithFd3(const std::vector<std::string>& Args, const std::string& Fd3,
                         const std::string& Stdin = {}) const {
        return RunCli(Args, {.WorkDir = FolderPath(), .Stdin = Stdin, .Fd3 = Fd3});
    }
    // Stderr's lines among stdout's in Out, in the order they were written.
    CliResult RunMerged(const std::vector<std::string>& Args, const std::string& Fd3,
                        const std::string& Stdin = {}) const {
        return RunCli(Args,
                      {.WorkDir = FolderPath(), .Stdin = Stdin, .Fd3 = Fd3, .ErrIntoOut = true});
    }

    // The bytes TCipherManager writes for Plain under PassPhrase.
    std::string LibraryEncrypt(const std::string& Plain, const std::string& PassPhrase,
                               TCipherMode Mode = cmCTS,
                               const TCipherClass* Cipher = nullptr) const {
        TempDir Scratch;
        WriteFile(Scratch.File("plain"), Plain);
        TCipherManager Manager;
        if (Cipher) Manager.SetActiveCipherClass(Cipher);
        Manager.SetMode(Mode);
        Manager.InitKey(PassPhrase);
        Manager.EncryptFile(Scratch.File("plain"), Scratch.File("coded"));
        return ReadFile(Scratch.File("coded"));
    }

    std::optional<TempDir> Folder{std::in_place};
    std::mt19937_64 Random{20261215};
};

// Whether Err is exactly one failure line "quorvath-cli: NAME: ...".
inline ::testing::AssertionResult IsOneFailureLine(const std::string& Err) {
    if (Err.rfind("quorvath-cli: ", 0) != 0 || Err.empty() || Err.back() != '\n' ||
        Err.find('\n') != Err.size() - 1)
        return ::testing::AssertionFailure() << "not one failure line: \"" << Err << '"';
    return ::testing::AssertionSuccess();
}

} // namespace quorvath::test
