// ProcessFile: in place or into a separate destination, decided by the
// files' identity; a separate destination appears only once complete.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "crypto/protection/exceptions.h"
#include "support/coding_objects.h"
#include "support/test_support.h"

namespace quorvath {
namespace {

using test::ReadFile;
using test::Recorder;
using test::WriteFile;

// XOR with one fixed byte keeps the length and undoes itself, so the expected result is worked out
// here without running the coder under test.
std::string Masked(std::string Bytes) {
    for (char& C : Bytes)
        C = static_cast<char>(C ^ Recorder::Mask);
    return Bytes;
}

class ProcessFileTest : public ::testing::Test {
  protected:
    test::TempDir Dir;
    Recorder Coder;
    // 10003 bytes, which must be long enough for the tests that set FailOnPiece to 2 to reach a
    // second piece. The different ending makes a lost or misplaced tail visible among the equal
    // bytes.
    const std::string Plain = std::string(10000, 'p') + "end";

    std::vector<std::string> Entries() const {
        std::vector<std::string> Names;
        for (const auto& E : std::filesystem::directory_iterator(Dir.Path()))
            Names.push_back(E.path().filename().string());
        std::sort(Names.begin(), Names.end());
        return Names;
    }
};

TEST_F(ProcessFileTest, ASeparateDestinationGetsTheCodedBytesAndTheSourceStays) {
    WriteFile(Dir.File("plain"), Plain);
    Coder.ProcessFile(Dir.File("plain"), Dir.File("coded"), actEncode);
    EXPECT_EQ(ReadFile(Dir.File("plain")), Plain);
    EXPECT_EQ(ReadFile(Dir.File("coded")), Masked(Plain));
    // The exact list also proves that no temporary file stays beside the two.
    EXPECT_EQ(Entries(), (std::vector<std::string>{"coded", "plain"}));
}

TEST_F(ProcessFileTest, AnExistingDestinationIsReplacedAndKeepsItsPermissions) {
    WriteFile(Dir.File("plain"), Plain);
    // Longer than the 10003 new bytes on purpose: writing over it without cutting it would leave
    // 39997 old bytes at the end and fail the comparison.
    WriteFile(Dir.File("coded"), std::string(50000, 'o'));
    ::chmod(Dir.File("coded").c_str(), 0640);
    Coder.ProcessFile(Dir.File("plain"), Dir.File("coded"), actEncode);
    EXPECT_EQ(ReadFile(Dir.File("coded")), Masked(Plain));
    struct stat Info {};
    ::stat(Dir.File("coded").c_str(), &Info);
    EXPECT_EQ(Info.st_mode & 0777, 0640u);
}

TEST_F(ProcessFileTest, ANewDestinationTakesTheSourcesPermissions) {
    WriteFile(Dir.File("plain"), Plain);
    ::chmod(Dir.File("plain").c_str(), 0600);
    Coder.ProcessFile(Dir.File("plain"), Dir.File("coded"), actEncode);
    struct stat Info {};
    ::stat(Dir.File("coded").c_str(), &Info);
    EXPECT_EQ(Info.st_mode & 0777, 0600u);
}

// Every other name of the source must lead to coding in place: creating the
// destination first would empty the source.
struct SameFileCase {
    // Becomes the end of the test's name, where GoogleTest accepts only letters, digits and
    // underscores, and each label must be unique.
    const char* Label;
    // A plain function pointer, so the lambdas in the table can't capture. They get the folder as
    // an argument because it exists only once the test runs.
    std::string (*MakeDest)(const test::TempDir& Dir);
};

class ProcessFileSameFile : public ProcessFileTest,
                            public ::testing::WithParamInterface<SameFileCase> {};

TEST_P(ProcessFileSameFile, CodesInPlace) {
    WriteFile(Dir.File("plain"), Plain);
    // Must follow the WriteFile above: the hard link case calls link on "plain", which fails while
    // that file doesn't exist.
    const std::string Dest = GetParam().MakeDest(Dir);
    Coder.ProcessFile(Dir.File("plain"), Dest, actEncode);
    EXPECT_EQ(ReadFile(Dir.File("plain")), Masked(Plain));
    // substr(0, 1) of an empty record is an empty string, so a coder that was never called fails
    // this check instead of throwing.
    EXPECT_EQ(Coder.Calls.substr(0, 1), "B");
}

INSTANTIATE_TEST_SUITE_P(
    OtherNames, ProcessFileSameFile,
    ::testing::Values(
        SameFileCase{"SameName", [](const test::TempDir& D) { return D.File("plain"); }},
        SameFileCase{"Blank", [](const test::TempDir&) { return std::string(" \t "); }},
        SameFileCase{"Empty", [](const test::TempDir&) { return std::string(); }},
        SameFileCase{"DotSlash", [](const test::TempDir& D) { return D.Path() + "/./plain"; }},
        SameFileCase{"HardLink",
                     [](const test::TempDir& D) {
                         ::link(D.File("plain").c_str(), D.File("hard").c_str());
                         // A hard link has a path of its own and nothing to resolve, so comparing
                         // names, even canonical ones, can't reveal it; only the device and inode
                         // numbers show that it is the same file.
                         return D.File("hard");
                     }},
        SameFileCase{"SymbolicLink",
                     [](const test::TempDir& D) {
                         ::symlink("plain", D.File("soft").c_str());
                         // The target "plain" is relative and resolves from the folder holding the
                         // link, not from the working directory.
                         return D.File("soft");
                     }}),
    [](const auto& Info) { return std::string(Info.param.Label); });

// Needs a file system that tells letter case apart; elsewhere the second WriteFile would overwrite
// the first and the check on "A.txt" would fail.
TEST_F(ProcessFileTest, NamesThatDifferOnlyInLetterCaseAreTwoFiles) {
    WriteFile(Dir.File("A.txt"), Plain);
    WriteFile(Dir.File("a.txt"), "other");
    Coder.ProcessFile(Dir.File("A.txt"), Dir.File("a.txt"), actEncode);
    EXPECT_EQ(ReadFile(Dir.File("A.txt")), Plain);
    EXPECT_EQ(ReadFile(Dir.File("a.txt")), Masked(Plain));
}

TEST_F(ProcessFileTest, AFailureMidFileLeavesNoDestinationBehind) {
    WriteFile(Dir.File("plain"), Plain);
    // The first piece passes and the second fails, so the failure comes when coding is under way;
    // even then the folder must list only the source.
    Coder.FailOnPiece = 2;
    EXPECT_THROW(Coder.ProcessFile(Dir.File("plain"), Dir.File("coded"), actEncode), Exception);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"plain"}));
}

TEST_F(ProcessFileTest, AFailureLeavesAnExistingDestinationAsItWas) {
    WriteFile(Dir.File("plain"), Plain);
    WriteFile(Dir.File("coded"), "previous");
    Coder.FailOnBegin = true;
    EXPECT_THROW(Coder.ProcessFile(Dir.File("plain"), Dir.File("coded"), actEncode), Exception);
    EXPECT_EQ(ReadFile(Dir.File("coded")), "previous");
    EXPECT_EQ(Entries(), (std::vector<std::string>{"coded", "plain"}));
}

TEST_F(ProcessFileTest, AnInPlaceFailureWhileAWindowIsCodedLeavesTheFileAsItWas) {
    // A window is written only once it is coded whole: a failure before that
    // has changed nothing (failures while writing are in the fault table of
    // in_place_coding_test.cpp).
    WriteFile(Dir.File("plain"), Plain);
    Coder.FailOnPiece = 2;
    try {
        Coder.ProcessFile(Dir.File("plain"), "", actEncode);
        FAIL() << "no failure";
    } catch (const Exception& E) {
        EXPECT_EQ(std::string(E.what()), "failed on a piece");
    }
    EXPECT_EQ(ReadFile(Dir.File("plain")), Plain);
}

TEST_F(ProcessFileTest, ARefusalBeforeCodingInPlaceKeepsTheMessageAndTheFile) {
    WriteFile(Dir.File("plain"), Plain);
    Coder.FailOnBegin = true;
    try {
        Coder.ProcessFile(Dir.File("plain"), "", actEncode);
        FAIL() << "no failure";
    } catch (const Exception& E) {
        EXPECT_STREQ(E.what(), "refused to begin");
    }
    EXPECT_EQ(ReadFile(Dir.File("plain")), Plain);
}

TEST_F(ProcessFileTest, CalculateOnlyReads) {
    WriteFile(Dir.File("plain"), Plain);
    Coder.ProcessFile(Dir.File("plain"), "", actCalculate);
    // Even with a destination named, calculating must not create it: the listing below has no
    // "other".
    Coder.ProcessFile(Dir.File("plain"), Dir.File("other"), actCalculate);
    EXPECT_EQ(ReadFile(Dir.File("plain")), Plain);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"plain"}));
}

TEST_F(ProcessFileTest, FileErrorsNameTheFileAndTheCause) {
    WriteFile(Dir.File("plain"), Plain);
    std::filesystem::create_directory(Dir.File("folder"));
    // In turn: a missing source, a destination in a missing folder, a destination that is itself a
    // folder, and a folder to be coded in place. The message starts with "open" or "create"
    // according to which side failed.
    struct Case {
        std::string Source, Dest, Message;
    } Cases[] = {
        {Dir.File("missing"), Dir.File("x"),
         "Cannot open file " + Dir.File("missing") + ": No such file or directory"},
        {Dir.File("plain"), Dir.File("nofolder/x"),
         "Cannot create file " + Dir.File("nofolder/x") + ": No such file or directory"},
        {Dir.File("plain"), Dir.File("folder"),
         "Cannot create file " + Dir.File("folder") + ": Is a directory"},
        {Dir.File("folder"), "", "Cannot open file " + Dir.File("folder") + ": Is a directory"},
    };
    for (const Case& C : Cases) {
        try {
            Coder.ProcessFile(C.Source, C.Dest, actEncode);
            // ADD_FAILURE lets the loop go on to the remaining cases, where FAIL would return from
            // the test.
            ADD_FAILURE() << "no failure for " << C.Dest;
        } catch (const EFileError& E) {
            EXPECT_EQ(E.what(), C.Message);
        }
    }
    EXPECT_EQ(ReadFile(Dir.File("plain")), Plain);
}

// A sparse file just over 4 GiB: sizes and positions must not wrap at 32
// bits. The last bytes are coded, and coding again restores them.
TEST(SlowProcessFile, CodesAFileOver4GiBThroughItsLastByte) {
    test::TempDir Dir;
    const std::string Name = Dir.File("large");
    // 4294967299 bytes; cut to 32 bits this would be 3. The cast comes before the shift because
    // shifting a 32-bit int by 32 is undefined.
    const int64_t Size = (int64_t(1) << 32) + 3;
    WriteFile(Name, "");
    // Extending the empty file leaves a hole that reads as zeros, so creating it is quick. Coding
    // then writes nonzero bytes throughout, and the disk needs room for them.
    std::filesystem::resize_file(Name, static_cast<uintmax_t>(Size));
    test::XorWith Coder(0x5A);
    int64_t LastReport = 0;
    ProgressHook.Routine = [&](TProtection&, int64_t Current, int64_t) {
        // A report of 0 is skipped so that it can't wipe out the last real position, which must
        // equal Size.
        if (Current) LastReport = Current;
    };
    Coder.ProcessFile(Name, "", actEncode);
    // ProgressHook is shared beyond this test and its routine refers to the local LastReport, so
    // it is cleared before that variable goes away.
    ProgressHook = {};
    EXPECT_EQ(LastReport, Size);
    EXPECT_EQ(static_cast<int64_t>(std::filesystem::file_size(Name)), Size);
    FILE* File = std::fopen(Name.c_str(), "rb");
    ASSERT_NE(File, nullptr);
    // The last four bytes start at offset 4294967295, so they span the 4 GiB boundary: one byte
    // before it and three after.
    std::fseek(File, -4, SEEK_END);
    char Tail[4];
    ASSERT_EQ(std::fread(Tail, 1, 4, File), 4u);
    std::fclose(File);
    // The hole reads as 0, and 0 XOR 0x5A is 0x5A. A byte left uncoded would still be 0, and one
    // coded twice would be 0 again.
    EXPECT_EQ(std::string(Tail, 4), std::string(4, '\x5A'));
}

} // namespace
} // namespace quorvath
