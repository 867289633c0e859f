// Helpers shared by the tests: hexadecimal text, random bytes, files in a
// private temporary folder.
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace quorvath::test {

std::string FromHex(std::string_view Hex); // blanks are skipped
std::string ToHex(const void* Data, size_t Size);
inline std::string ToHex(const std::string& Bytes) {
    return ToHex(Bytes.data(), Bytes.size());
}

std::string RandomBytes(std::mt19937_64& Random, size_t Size);
// Random words and lines: content with the structure of a text, for files
// that are decrypted with the content check on (random bytes are what a
// wrong pass phrase gives, and are refused).
std::string RandomText(std::mt19937_64& Random, size_t Size);

std::string ReadFile(const std::string& Path);
void WriteFile(const std::string& Path, const std::string& Bytes);

// The journals of in-place coding in Folder and the folders below it: those
// beside files, and those of a state folder there (see StateHome); sorted.
std::vector<std::string> JournalsIn(const std::string& Folder);

// Folders nested under Folder, 255-letter names one within the other, until
// the path is longer than the system takes: listing the deepest ones fails
// (ENAMETOOLONG), even for root. When the object goes they are moved back
// within reach, so that Folder can be removed.
class TooDeepFolders {
  public:
    explicit TooDeepFolders(const std::string& Folder);
    ~TooDeepFolders();
    TooDeepFolders(const TooDeepFolders&) = delete;
    TooDeepFolders& operator=(const TooDeepFolders&) = delete;

  private:
    std::string Folder;
};

// XDG_STATE_HOME names Folder (where in-place coding keeps its journals)
// for as long as the object lives; then it is put back as it was.
class StateHome {
  public:
    explicit StateHome(const std::string& Folder);
    ~StateHome();
    StateHome(const StateHome&) = delete;
    StateHome& operator=(const StateHome&) = delete;

  private:
    std::optional<std::string> Old;
};

// A fresh folder below $TMPDIR, removed with everything in it at the end.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return Root; }
    std::string File(const std::string& Name) const { return Root + "/" + Name; }

  private:
    std::string Root;
};

} // namespace quorvath::test
