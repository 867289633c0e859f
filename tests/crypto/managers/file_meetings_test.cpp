// Which codings meet: a name one reads or writes that another reads or
// writes, however it is spelled (a folder through a link, a hard link).
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "crypto/managers/file_meetings.h"
#include "support/test_support.h"

namespace quorvath {
namespace {

TEST(FileMeetings, AFileMeetsAnEarlierOneThroughAnySpellingOfAName) {
    test::TempDir Dir;
    const auto P = [&](const std::string& Name) { return Dir.File(Name); };
    std::filesystem::create_directory(P("d"));
    std::filesystem::create_directory_symlink("d", P("alias"));
    for (const char* Name : {"a", "b", "d/c"})
        test::WriteFile(P(Name), Name);
    std::filesystem::create_hard_link(P("a"), P("hard"));
    struct Case {
        const char* What;
        std::string EarlierSource, EarlierDest, Source, Dest;
        bool Meets;
    };
    const Case Cases[] = {
        {"unrelated files", P("a"), "", P("b"), "", false},
        {"the same file in place twice", P("a"), "", P("a"), "", true},
        {"a hard link to a file coded before", P("a"), "", P("hard"), "", true},
        {"the destination of the one before", P("a"), P("x"), P("x"), "", true},
        {"the source of the one before as destination", P("a"), P("x"), P("b"), P("a"), true},
        {"a folder named through a link", P("d/c"), "", P("alias/c"), "", true},
        {"one destination for two files", P("a"), P("y"), P("b"), P("y"), true},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        TFileMeetings Meetings;
        EXPECT_FALSE(Meetings.Join(C.EarlierSource, C.EarlierDest));
        EXPECT_EQ(Meetings.Meets(C.Source, C.Dest), C.Meets);
        EXPECT_EQ(Meetings.Join(C.Source, C.Dest), C.Meets);
        // Noted now: meeting it again is certain.
        EXPECT_TRUE(Meetings.Meets(C.Source, C.Dest));
    }
}

} // namespace
} // namespace quorvath
