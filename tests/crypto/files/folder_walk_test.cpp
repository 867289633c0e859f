// The walk of a folder tree: names in byte order, links passed over or
// followed without looping, other kinds and unreadable folders told apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "crypto/files/folder_walk.h"
#include "support/test_support.h"

namespace quorvath {
namespace {

namespace fs = std::filesystem;
using Kind = TWalkEntry::TKind;

// What a walk found, one "KIND PATH" line each, the paths under Root cut to
// what follows it.
std::vector<std::string> Walked(const std::string& Root, const std::string& Folder, bool Follow) {
    std::vector<std::string> Lines;
    WalkFolder(Folder, Follow, [&](const TWalkEntry& Entry) {
        static const char* const Kinds[] = {"file", "other", "loop", "unreadable"};
        Lines.push_back(std::string(Kinds[static_cast<int>(Entry.Kind)]) + ' ' +
                        Entry.Path.substr(Root.size()));
    });
    return Lines;
}

class FolderWalk : public ::testing::Test {
  protected:
    FolderWalk() {
        // t/ with files in an order readdir does not give, a subfolder, a
        // FIFO, links to a file, to the tree's root, to a folder beside it,
        // and one that leads nowhere.
        for (const char* Folder : {"t", "t/b", "t/b/deep", "outside"})
            fs::create_directory(Path(Folder));
        for (const char* File : {"t/c", "t/a", "t/B", "t/b/x", "t/b/deep/y", "outside/o"})
            test::WriteFile(Path(File), File);
        ::mkfifo(Path("t/fifo").c_str(), 0600);
        fs::create_symlink("a", Path("t/link-file"));
        fs::create_symlink("..", Path("t/b/link-up"));
        fs::create_symlink("../outside", Path("t/link-out"));
        fs::create_symlink("nowhere", Path("t/link-none"));
    }
    std::string Path(const std::string& Name) const { return Dir.File(Name); }
    test::TempDir Dir;
};

TEST_F(FolderWalk, FindsFilesInNameOrderAndPassesOverLinks) {
    const std::vector<std::string> Expected = {
        "file /t/B", "file /t/a", "file /t/b/deep/y", "file /t/b/x", "file /t/c", "other /t/fifo",
    };
    EXPECT_EQ(Walked(Dir.Path(), Path("t"), false), Expected);
    // A folder named with its trailing slash gives no double slash.
    EXPECT_EQ(Walked(Dir.Path(), Path("t") + "/", false).front(), "file /t/B");
}

TEST_F(FolderWalk, FollowingLinksEndsEveryLoopAndWalksAFolderOnce) {
    const std::vector<std::string> Expected = {
        "file /t/B",         "file /t/a",          "file /t/b/deep/y", "loop /t/b/link-up",
        "file /t/b/x",       "file /t/c",          "other /t/fifo",    "file /t/link-file",
        "file /t/link-none", "file /t/link-out/o",
    };
    EXPECT_EQ(Walked(Dir.Path(), Path("t"), true), Expected);
    // A second link to a folder walked already adds nothing.
    fs::create_symlink("b", Path("t/link-b"));
    EXPECT_EQ(Walked(Dir.Path(), Path("t"), true), Expected);
}

TEST_F(FolderWalk, AFolderThatCannotBeListedIsToldAndTheRestWalked) {
    const test::TooDeepFolders Deep(Path("t/b"));
    const std::vector<std::string> Lines = Walked(Dir.Path(), Path("t"), false);
    EXPECT_EQ(std::count_if(Lines.begin(), Lines.end(),
                            [](const std::string& Line) {
                                return Line.rfind("unreadable /t/b/nnn", 0) == 0;
                            }),
              1);
    EXPECT_NE(std::find(Lines.begin(), Lines.end(), "file /t/c"), Lines.end());
}

} // namespace
} // namespace quorvath
