// A new file appears under its name only when committed, complete; a name
// taken meanwhile is replaced only when asked.
#include "crypto/files/new_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "support/test_support.h"

namespace quorvath {
namespace {

// Sorted because directory_iterator promises no order. Each entry counts, so a leftover temporary
// file under whatever name breaks a comparison with the expected list.
std::vector<std::string> Names(const test::TempDir& Dir) {
    std::vector<std::string> Result;
    for (const auto& Entry : std::filesystem::directory_iterator(Dir.Path()))
        Result.push_back(Entry.path().filename().string());
    std::sort(Result.begin(), Result.end());
    return Result;
}

// Keeps only the nine permission bits, since st_mode also holds the file type. If stat fails, the
// test is marked failed and the zeroed Info gives 0.
mode_t PermissionsOf(const std::string& Path) {
    struct stat Info {};
    EXPECT_EQ(::stat(Path.c_str(), &Info), 0) << Path;
    return Info.st_mode & 0777;
}

TEST(NewFile, NothingIsLeftWhenItIsNeverCommitted) {
    test::TempDir Dir;
    {
        TNewFile File(Dir.File("out"));
        File.Write("half of it");
    }
    EXPECT_TRUE(Names(Dir).empty());
}

TEST(NewFile, CommitPutsTheWholeFileInPlaceWithTheChosenPermissions) {
    test::TempDir Dir;
    // File is still alive when the folder is listed below, so Commit itself, not the destructor,
    // must have put the name in place and left nothing beside it.
    TNewFile File(Dir.File("out"));
    File.Write("all of it");
    File.SetPermissions(0640);
    File.Commit(false);
    EXPECT_EQ(Names(Dir), std::vector<std::string>{"out"});
    EXPECT_EQ(test::ReadFile(Dir.File("out")), "all of it");
    EXPECT_EQ(PermissionsOf(Dir.File("out")), 0640u);
}

TEST(NewFile, ANameTakenMeanwhileIsReplacedOnlyWhenAsked) {
    for (const bool Replace : {false, true}) {
        test::TempDir Dir;
        {
            TNewFile File(Dir.File("out"));
            File.Write("new");
            File.SetPermissions(0644);
            // Written after TNewFile was constructed on a free name, so the clash can only be met
            // at Commit.
            test::WriteFile(Dir.File("out"), "old"); // another writer wins the name
            ::chmod(Dir.File("out").c_str(), 0604);
            if (Replace) {
                File.Commit(true);
                // 0604 differs from the 0644 given to SetPermissions, which shows whose
                // permissions win.
                EXPECT_EQ(PermissionsOf(Dir.File("out")), 0604u) << "a replaced file keeps its own";
            } else {
                EXPECT_THROW(File.Commit(false), EFileExists);
            }
        }
        // Read after the inner block, when the destructor has run: a refused Commit must leave the
        // other writer's "old" and no remains of "new".
        EXPECT_EQ(test::ReadFile(Dir.File("out")), Replace ? "new" : "old");
        EXPECT_EQ(Names(Dir), std::vector<std::string>{"out"}) << "Replace " << Replace;
    }
}

TEST(NewFile, AFolderThatTakesNoFilesFailsAtOnceNamingTheFile) {
    test::TempDir Dir;
    const std::string Missing = Dir.File("no such folder/out");
    try {
        // The constructor must throw by itself, before a Write or Commit, and with the name the
        // caller gave.
        TNewFile File(Missing);
        FAIL() << "created a file in a missing folder";
    } catch (const EFileError& Error) {
        EXPECT_EQ(std::string(Error.what()),
                  "Cannot create file " + Missing + ": No such file or directory");
    }
}

} // namespace
} // namespace quorvath
