// How journals name the files they protect: a file's name made absolute is
// the lexical normal form of its absolute name, however it was spelled, so
// that a journal made under one spelling is found under any other.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "crypto/files/journal_place.h"
#include "support/test_support.h"

namespace quorvath {
namespace {

TEST(JournalPlaceNames, AFileNamedAnyWayIsNamedByItsNormalAbsoluteName) {
    const test::TempDir Dir;
    const std::filesystem::path Was = std::filesystem::current_path();
    for (const std::string& Folder : {Dir.Path(), std::string("/")}) {
        SCOPED_TRACE("working in " + Folder);
        ASSERT_EQ(::chdir(Folder.c_str()), 0);
        for (const std::string Name :
             {"/a/b",      "/a//b",   "//a", "/a/./b", "/a/../b", "/a/b/",   "/",    "/..",
              "/a/.b/..c", "a",       "a/b", "a/b/",   "./a",     "../a",    "a/..", "a//b",
              ".hidden",   "a/.../b", "..",  ".",      "a/./",    "x\xe9y/z"}) {
            const std::string Expected =
                std::filesystem::absolute(Name).lexically_normal().string();
            EXPECT_EQ(journal_place::Absolute(Name), Expected) << Name;
        }
    }
    std::filesystem::current_path(Was);
}

} // namespace
} // namespace quorvath
