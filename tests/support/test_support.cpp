/*
 * Helpers for tests that work with bytes, files and folders. The conversions and random generators
 * are plain functions, while StateHome, TempDir and TooDeepFolders make a change in their
 * constructor and undo or clean up in their destructor. Their lifetimes must therefore nest: what
 * lies inside a temporary folder has to go before the folder does. Set-up failures of the folder
 * classes throw, whereas their destructors ignore file errors.
 */
#include "support/test_support.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <unistd.h>

#include "crypto/files/journal_place.h"

namespace quorvath::test {

// Characters that are not hex digits are skipped, even between the two digits of a byte: "4 1"
// gives the same byte as "41". A single digit left at the end is dropped.
std::string FromHex(std::string_view Hex) {
    auto Value = [](char C) -> int {
        if (C >= '0' && C <= '9') return C - '0';
        if (C >= 'a' && C <= 'f') return C - 'a' + 10;
        if (C >= 'A' && C <= 'F') return C - 'A' + 10;
        return -1;
    };
    std::string Bytes;
    int High = -1;
    for (char C : Hex) {
        const int V = Value(C);
        if (V < 0) continue;
        if (High < 0) {
            High = V;
        } else {
            Bytes.push_back(static_cast<char>(High * 16 + V));
            High = -1;
        }
    }
    return Bytes;
}

std::string ToHex(const void* Data, size_t Size) {
    static const char Digits[] = "0123456789abcdef";
    const auto* Bytes = static_cast<const uint8_t*>(Data);
    std::string Text;
    for (size_t I = 0; I < Size; ++I) {
        Text.push_back(Digits[Bytes[I] >> 4]);
        Text.push_back(Digits[Bytes[I] & 15]);
    }
    return Text;
}

// Takes one draw per byte and keeps its low 8 bits, so the generator advances by Size steps.
std::string RandomBytes(std::mt19937_64& Random, size_t Size) {
    std::string Bytes(Size, '\0');
    for (char& B : Bytes)
        B = static_cast<char>(Random());
    return Bytes;
}

std::string RandomText(std::mt19937_64& Random, size_t Size) {
    static constexpr char Letters[] = "etaoinshrdlucmfwypvbgkjqxz";
    std::string Text;
    Text.reserve(Size);
    while (Text.size() < Size) {
        const size_t Word = 1 + Random() % 9;
        // The smaller of two draws favours the front of Letters: 'e' comes up in 51 of 676 cases,
        // 'z' in 1. The size is checked here too, so that a word cannot run past Size.
        for (size_t I = 0; I < Word && Text.size() < Size; ++I)
            Text += Letters[std::min(Random() % 26, Random() % 26)]; // common letters first
        if (Text.size() < Size) Text += Random() % 12 == 0 ? '\n' : ' ';
    }
    return Text;
}

std::string ReadFile(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    if (!In) throw std::runtime_error("cannot read " + Path);
    return std::string(std::istreambuf_iterator<char>(In), {});
}

void WriteFile(const std::string& Path, const std::string& Bytes) {
    std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
    Out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
    // One check covers a failed open too, since the stream then stays in its failed state through
    // the write.
    if (!Out) throw std::runtime_error("cannot write " + Path);
}

StateHome::StateHome(const std::string& Folder) {
    // Copied before setenv, which may invalidate the pointer from getenv. A variable that was not
    // set leaves Old empty, and the destructor then unsets it instead of making it an empty
    // string.
    if (const char* Value = std::getenv("XDG_STATE_HOME")) Old = Value;
    ::setenv("XDG_STATE_HOME", Folder.c_str(), 1);
}

StateHome::~StateHome() {
    if (Old)
        ::setenv("XDG_STATE_HOME", Old->c_str(), 1);
    else
        ::unsetenv("XDG_STATE_HOME");
}

TempDir::TempDir() {
    std::string Pattern =
        (std::filesystem::temp_directory_path() / "quorvath-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable buffer, and Pattern then holds the
    // real name.
    if (!mkdtemp(Pattern.data())) throw std::runtime_error("mkdtemp failed");
    Root = Pattern;
}

std::vector<std::string> JournalsIn(const std::string& Folder) {
    std::vector<std::string> Found;
    std::error_code Missing;
    // With the error code, a folder that cannot be opened gives an empty list; an error met later
    // in the walk still throws.
    for (const auto& Entry : std::filesystem::recursive_directory_iterator(Folder, Missing)) {
        const std::string Name = Entry.path().filename().string();
        const bool InStateFolder = Entry.path().parent_path().filename() == "quorvath" &&
                                   Entry.path().extension() == ".journal";
        if (journal_place::IsJournalName(Name) || InStateFolder)
            Found.push_back(Entry.path().string());
    }
    // Directory order is unspecified; sorting lets tests compare the list directly.
    std::sort(Found.begin(), Found.end());
    return Found;
}

TempDir::~TempDir() {
    std::error_code Ignored;
    // A test may have taken away the owner's rights to Root, without which its entries could not
    // be removed.
    std::filesystem::permissions(Root, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, Ignored);
    std::filesystem::remove_all(Root, Ignored);
}

namespace {
const std::string kLongName(255, 'n');
constexpr int kLevels = 17; // 17 × 256 bytes: past PATH_MAX wherever Folder is
} // namespace

TooDeepFolders::TooDeepFolders(const std::string& Under) : Folder(Under) {
    // Each level is made and opened relative to the descriptor of the one above, because the full
    // path would exceed what a system call accepts. A failed open leaves Fd negative, which ends
    // the loop.
    int Fd = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY);
    for (int Level = 0; Level < kLevels && Fd >= 0; ++Level) {
        if (::mkdirat(Fd, kLongName.c_str(), 0700) != 0) break;
        const int Inner = ::openat(Fd, kLongName.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(Fd);
        Fd = Inner;
    }
    if (Fd < 0) throw std::runtime_error("cannot make the folders under " + Folder);
    ::close(Fd);
}

TooDeepFolders::~TooDeepFolders() {
    // Half way down, the path is short enough to move; from beside Folder
    // the rest is within reach.
    std::string Middle = Folder;
    // 17 / 2 gives 8 levels, about 2 KiB of path. The rename takes the eighth folder with the nine
    // below it; the seven above stay in Folder for its owner to remove.
    for (int Level = 0; Level < kLevels / 2; ++Level)
        Middle += '/' + kLongName;
    std::error_code Error;
    std::filesystem::rename(Middle, Folder + "-deep", Error);
    std::filesystem::remove_all(Folder + "-deep", Error);
}

} // namespace quorvath::test
