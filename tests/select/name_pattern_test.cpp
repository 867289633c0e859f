// File name patterns of the search: wildcards, letter case, completion.
#include <gtest/gtest.h>

#include "select/name_pattern.h"

namespace quorvath {
namespace {

TEST(NamePatternTest, MatchesAsTheSearchPromises) {
    const struct {
        const char* Pattern;
        const char* Name;
        bool Matches;
    } Cases[] = {
        {"*.*", "report.txt", true},
        {"*.*", "README", true}, // "*.*" finds every file
        {"", "README", true},    // empty means "*.*"
        {"*.txt", "report.txt", true},
        {"*.txt", "REPORT.TXT", true}, // letter case ignored
        {"*.txt", "report.txt.bak", false},
        {"*.txt", "txt", false},
        {"report", "report.txt", true}, // no '.': ".*" appended
        {"report", "report", true},
        {"report", "reports.txt", false},
        {"rep*", "report.doc", true},
        {"r?port.*", "rEport.doc", true},
        {"r?port.*", "rport.doc", false},
        {"*a*b*", "xxaxxbxx", true},
        {"*a*b*", "xxbxxaxx", false},
        {"*.tar.gz", "x.tar.gz", true},
        {"*.tar.gz", "x.gz", false},
        {"??", "ab", true},
        {"??", "abc", false},
        {"ä*", "Äpfel.txt", true}, // case folding beyond ASCII
        {"*a", "*ba", true},       // a '*' in the name is no reason to stop
        {"*a*", "*x*", false},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(NameMatches(QString::fromUtf8(C.Pattern), QString::fromUtf8(C.Name)), C.Matches)
            << C.Pattern << " / " << C.Name;
}

TEST(NamePatternTest, Completion) {
    EXPECT_EQ(CompletePattern(""), QStringLiteral("*.*"));
    EXPECT_EQ(CompletePattern("abc"), QStringLiteral("abc.*"));
    EXPECT_EQ(CompletePattern("a.c"), QStringLiteral("a.c"));
}

} // namespace
} // namespace quorvath
