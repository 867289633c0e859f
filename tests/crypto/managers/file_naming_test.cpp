// The destination names of encrypt and decrypt.
#include <gtest/gtest.h>

#include "crypto/managers/file_naming.h"

namespace quorvath {
namespace {

struct NamingCase {
    const char* Plain;
    const char* Coded;
};

// Each pair goes both ways: AddSuffix(Plain) is Coded, RemoveSuffix(Coded)
// is Plain.
const NamingCase kPairs[] = {
    {"report.txt", "report_enc.txt"},
    {"x.tar.gz", "x.tar_enc.gz"},
    {"README", "README_enc"},
    {"dir.d/README", "dir.d/README_enc"}, // a '.' in a folder is not the extension's
    {"/a.b/c.d/file.txt", "/a.b/c.d/file_enc.txt"},
    {"./notes", "./notes_enc"},
    {".bashrc", "_enc.bashrc"}, // the last '.' of the name, even its first character
    {"trailing.", "trailing_enc."},
    {"a_enc.txt", "a_enc_enc.txt"}, // coding twice, undone one layer at a time
};

TEST(Naming, AddSuffixAndRemoveSuffixAreInverse) {
    for (const NamingCase& Case : kPairs) {
        EXPECT_EQ(AddSuffix(Case.Plain), Case.Coded) << Case.Plain;
        EXPECT_EQ(RemoveSuffix(Case.Coded), std::optional<std::string>(Case.Plain)) << Case.Coded;
    }
}

TEST(Naming, RemoveSuffixTakesItAtTheEndWhenNotBeforeTheExtension) {
    EXPECT_EQ(RemoveSuffix("report.txt_enc"), std::optional<std::string>("report.txt"));
    EXPECT_EQ(RemoveSuffix("dir_enc.d/file_enc"), std::optional<std::string>("dir_enc.d/file"));
}

TEST(Naming, RemoveSuffixRefusesNamesWithoutIt) {
    const char* const Names[] = {
        "report.txt",     // nowhere
        "report_en.txt",  // part of it
        "dir_enc/report", // only in a folder name
        "rep_enc_x.txt",  // inside the name, not before the extension
        "_enc",           // nothing would be left
        "dir/_enc",       // nothing of the file name would be left
        "",
    };
    for (const char* Name : Names)
        EXPECT_EQ(RemoveSuffix(Name), std::nullopt) << Name;
}

TEST(Naming, AnotherSuffixReplacesTheDefault) {
    EXPECT_EQ(AddSuffix("report.txt", ".locked"), "report.locked.txt");
    EXPECT_EQ(RemoveSuffix("report.locked.txt", ".locked"),
              std::optional<std::string>("report.txt"));
    EXPECT_EQ(RemoveSuffix("report_enc.txt", "-q"), std::nullopt);
    EXPECT_EQ(RemoveSuffix("report.txt", ""), std::nullopt);
}

} // namespace
} // namespace quorvath
