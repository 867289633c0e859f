// Many files through one coding group: small ones wait and reach the disk
// together, large ones are coded at once, every file is told in the order it
// came, and a group cut short (a failing disk, a kill) leaves each of its
// files finished, untouched, or recorded so that it can be finished or undone.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "crypto/files/file_io.h"
#include "crypto/files/journal_place.h"
#include "crypto/files/new_file.h"
#include "crypto/managers/coding_group.h"
#include "crypto/protection/exceptions.h"
#include "support/test_support.h"

namespace quorvath {
namespace {

using test::ReadFile;
using test::WriteFile;

constexpr const char* PassPhrase = "one group, many files";

class CodingGroupTest : public ::testing::Test {
  protected:
    void SetUp() override { std::filesystem::create_directory(Dir.File("files")); }
    void TearDown() override { file_io::DisarmFault(); }

    // Files of the given sizes with random contents; their names.
    std::vector<std::string> MakeFiles(const std::vector<size_t>& Sizes) {
        std::vector<std::string> Names;
        for (size_t I = 0; I < Sizes.size(); ++I) {
            Names.push_back(Dir.File("files/f" + std::to_string(I)));
            Plain.push_back(test::RandomBytes(Random, Sizes[I]));
            WriteFile(Names.back(), Plain.back());
        }
        return Names;
    }
    // What one EncryptFile of the same bytes writes.
    std::string Coded(const std::string& Bytes, const char* Key = PassPhrase) {
        WriteFile(Dir.File("reference"), Bytes);
        TCipherManager Manager;
        Manager.InitKey(Key);
        Manager.EncryptFile(Dir.File("reference"), "");
        return ReadFile(Dir.File("reference"));
    }
    bool HasJournal() const { return !test::JournalsIn(Dir.Path()).empty(); }

    test::TempDir Dir;
    test::StateHome State{Dir.File("state")};
    std::mt19937_64 Random{5};
    std::vector<std::string> Plain;
};

// Codes every file with one group, the key set anew for each as the
// programs do (Keys: the pass phrase of each file in turn; DestMissing: what
// the caller tells of every destination); the Done calls in the order they
// came.
std::vector<std::pair<size_t, std::string>>
CodeAll(const std::vector<std::pair<std::string, std::string>>& Jobs, TAction Action,
        bool Replace = true, const std::vector<const char*>& Keys = {PassPhrase},
        bool DestMissing = false) {
    std::vector<std::pair<size_t, std::string>> Told; // index, failure text ("" for none)
    TCipherManager Manager;
    TCodingGroup Group(Manager);
    for (size_t I = 0; I < Jobs.size(); ++I) {
        Manager.InitKey(Keys[I % Keys.size()]);
        Group.Add(
            Jobs[I].first, Jobs[I].second, Action, Replace,
            [&Told, I](std::exception_ptr F) {
                std::string Text;
                try {
                    if (F) std::rethrow_exception(F);
                } catch (const std::exception& E) {
                    Text = E.what();
                }
                Told.emplace_back(I, Text);
            },
            DestMissing);
    }
    Group.Flush();
    return Told;
}

TEST_F(CodingGroupTest, SmallAndLargeFilesInPlaceAndToNewNamesAreToldInOrder) {
    const std::vector<size_t> Sizes = {0, 1, 4095, 4096, 70000, 3 << 20, 17, 1 << 20, 5, 999};
    const std::vector<std::string> Names = MakeFiles(Sizes);
    for (const bool InPlace : {true, false}) {
        SCOPED_TRACE(InPlace ? "in place" : "to new names");
        std::vector<std::pair<std::string, std::string>> Jobs;
        for (const std::string& Name : Names)
            Jobs.emplace_back(Name, InPlace ? "" : Name + ".coded");
        const auto Told = CodeAll(Jobs, actEncode);
        ASSERT_EQ(Told.size(), Names.size());
        for (size_t I = 0; I < Names.size(); ++I) {
            EXPECT_EQ(Told[I], std::make_pair(I, std::string())) << Names[I];
            EXPECT_TRUE(ReadFile(InPlace ? Names[I] : Names[I] + ".coded") == Coded(Plain[I]))
                << Names[I];
        }
        EXPECT_FALSE(HasJournal());
        if (InPlace) { // and back
            for (auto& Job : Jobs)
                Job.second = "";
            CodeAll(Jobs, actDecode);
            for (size_t I = 0; I < Names.size(); ++I)
                EXPECT_TRUE(ReadFile(Names[I]) == Plain[I]) << Names[I];
        }
    }
}

// An empty file coded in place stays empty: it neither gets a journal nor
// puts the small files waiting before it on the disk ahead of the group.
TEST_F(CodingGroupTest, AnEmptyFileInPlaceLeavesTheGroupWaiting) {
    const std::vector<std::string> Names = MakeFiles({100, 0, 4000});
    for (const TAction Action : {actEncode, actDecode}) {
        SCOPED_TRACE(Action == actEncode ? "encode" : "decode");
        std::vector<size_t> Told;
        TCipherManager Manager;
        Manager.InitKey(PassPhrase);
        TCodingGroup Group(Manager);
        for (size_t I = 0; I < Names.size(); ++I) {
            Group.Add(Names[I], "", Action, true, [&Told, I](std::exception_ptr Failure) {
                EXPECT_FALSE(Failure);
                Told.push_back(I);
            });
            if (I == 1) {
                EXPECT_TRUE(Told.empty()); // the first file still waits
            }
        }
        Group.Flush();
        EXPECT_EQ(Told, (std::vector<size_t>{0, 1, 2}));
        EXPECT_FALSE(HasJournal());
        for (size_t I = 0; I < Names.size(); ++I)
            EXPECT_TRUE(ReadFile(Names[I]) == (Action == actEncode ? Coded(Plain[I]) : Plain[I]))
                << Names[I];
    }
}

TEST_F(CodingGroupTest, FilesKeyedAnewWithinAGroupAreEachEncodedUnderTheirOwnKey) {
    // The desktop batch keys its manager for each pass phrase without a
    // flush: the files waiting to be encoded together keep the key they came
    // with. Lengths around the block and the piece.
    const std::vector<size_t> Sizes = {0, 1, 7, 8, 9, 15, 16, 17, 4095, 4096, 4097, 8192, 70001, 3};
    const std::vector<std::string> Names = MakeFiles(Sizes);
    const std::vector<const char*> Keys = {"the first key", "the first key", "a second key",
                                           "the first key", "a third"};
    for (const bool InPlace : {true, false}) {
        SCOPED_TRACE(InPlace ? "in place" : "to new names");
        for (size_t I = 0; I < Names.size(); ++I)
            WriteFile(Names[I], Plain[I]);
        std::vector<std::pair<std::string, std::string>> Jobs;
        for (const std::string& Name : Names)
            Jobs.emplace_back(Name, InPlace ? "" : Name + ".coded");
        const auto Told = CodeAll(Jobs, actEncode, true, Keys);
        ASSERT_EQ(Told.size(), Names.size());
        for (size_t I = 0; I < Names.size(); ++I) {
            EXPECT_EQ(Told[I], std::make_pair(I, std::string())) << Names[I];
            EXPECT_TRUE(ReadFile(InPlace ? Names[I] : Names[I] + ".coded") ==
                        Coded(Plain[I], Keys[I % Keys.size()]))
                << Names[I] << " of " << Sizes[I] << " bytes";
        }
    }
}

TEST_F(CodingGroupTest, NewFilesWhoseWritesFailAreToldAndNeverNamed) {
    // Encoded together at the flush, the new files are written there: the
    // disk fails within the second one's bytes, and every write after.
    const std::vector<std::string> Names = MakeFiles({3000, 4000, 5000});
    std::vector<std::pair<std::string, std::string>> Jobs;
    for (const std::string& Name : Names)
        Jobs.emplace_back(Name, Name + ".coded");
    file_io::TFault Fault;
    Fault.PathPart = Dir.File("files/#"); // the new files, unnamed as they are written
    Fault.AfterBytes = 3000 + 100;
    file_io::ArmFault(Fault);
    const auto Told = CodeAll(Jobs, actEncode);
    file_io::DisarmFault();
    ASSERT_EQ(Told.size(), 3u);
    EXPECT_EQ(Told[0].second, "");
    EXPECT_TRUE(ReadFile(Names[0] + ".coded") == Coded(Plain[0]));
    for (const size_t I : {1, 2}) {
        EXPECT_NE(Told[I].second.find("Cannot write file " + Names[I] + ".coded"),
                  std::string::npos)
            << Told[I].second;
        EXPECT_FALSE(std::filesystem::exists(Names[I] + ".coded"));
    }
    for (size_t I = 0; I < Names.size(); ++I)
        EXPECT_TRUE(ReadFile(Names[I]) == Plain[I]) << Names[I];
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir.File("files")),
                            std::filesystem::directory_iterator{}),
              4); // the three sources and the one new file
}

TEST_F(CodingGroupTest, AFailingFileIsToldInItsTurnAndTheOthersAreCoded) {
    const std::vector<std::string> Names = MakeFiles({100, 200, 300});
    WriteFile(Dir.File("files/taken"), "someone else's");
    const std::vector<std::pair<std::string, std::string>> Jobs = {
        {Names[0], Names[0] + ".coded"},
        {Dir.File("files/missing"), ""},
        {Names[1], Dir.File("files/taken")}, // not replaced without leave
        {Names[2], ""},
    };
    const auto Told = CodeAll(Jobs, actEncode, false);
    ASSERT_EQ(Told.size(), 4u);
    for (size_t I = 0; I < 4; ++I)
        EXPECT_EQ(Told[I].first, I);
    EXPECT_EQ(Told[0].second, "");
    EXPECT_NE(Told[1].second.find("Cannot open file"), std::string::npos) << Told[1].second;
    EXPECT_EQ(Told[2].second, Dir.File("files/taken") + " exists");
    EXPECT_EQ(Told[3].second, "");
    EXPECT_EQ(ReadFile(Dir.File("files/taken")), "someone else's");
    EXPECT_TRUE(ReadFile(Names[2]) == Coded(Plain[2]));
}

TEST_F(CodingGroupTest, ADestinationFoundMissingButTakenSinceIsLeftOrReplacedAsAsked) {
    // The caller found nothing at the destinations; someone made them since.
    // Without leave to replace, they are not looked up again, and each is
    // still left as it is: the new file never takes a name in use.
    const std::vector<std::string> Names = MakeFiles({300, (1 << 20) + 5});
    std::vector<std::pair<std::string, std::string>> Jobs;
    for (const std::string& Name : Names)
        Jobs.emplace_back(Name, Name + ".coded");
    for (const bool Replace : {false, true}) {
        SCOPED_TRACE(Replace ? "replacing" : "not replacing");
        for (const auto& Job : Jobs)
            WriteFile(Job.second, "made since");
        const auto Told = CodeAll(Jobs, actEncode, Replace, {PassPhrase}, true);
        ASSERT_EQ(Told.size(), Names.size());
        for (size_t I = 0; I < Names.size(); ++I) {
            if (Replace) {
                EXPECT_EQ(Told[I].second, "") << Names[I];
                EXPECT_TRUE(ReadFile(Jobs[I].second) == Coded(Plain[I])) << Names[I];
            } else {
                EXPECT_EQ(Told[I].second, Jobs[I].second + " exists");
                EXPECT_EQ(ReadFile(Jobs[I].second), "made since");
            }
            EXPECT_TRUE(ReadFile(Names[I]) == Plain[I]) << Names[I];
        }
    }
    // Nothing else was left in the folder: no unnamed file took a name.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir.File("files")),
                            std::filesystem::directory_iterator{}),
              4);
}

TEST_F(CodingGroupTest, AFailingDiskFailsTheGroupTruthfullyAndLeavesEveryFileRecoverable) {
    const std::vector<std::string> Names = MakeFiles({5000, 6000, 7000, 8000});
    std::vector<std::pair<std::string, std::string>> Jobs;
    for (const std::string& Name : Names)
        Jobs.emplace_back(Name, "");
    struct Case {
        const char* What;
        file_io::TFault Fault;
    };
    std::vector<Case> Cases(3);
    Cases[0] = {"the third file's write", {}};
    Cases[0].Fault.PathPart = "/files/f2";
    Cases[0].Fault.AfterBytes = 1000;
    Cases[1] = {"the sync of the file system", {}};
    Cases[1].Fault.Kind = file_io::TFaultKind::Sync;
    Cases[1].Fault.PathPart = "/files/f";
    Cases[2] = {"the group's journal", {}};
    Cases[2].Fault.PathPart = "/files/#"; // unnamed, in the files' folder
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        for (size_t I = 0; I < Names.size(); ++I)
            WriteFile(Names[I], Plain[I]);
        file_io::ArmFault(C.Fault);
        const auto Told = CodeAll(Jobs, actEncode);
        file_io::DisarmFault();
        ASSERT_EQ(Told.size(), Names.size());
        for (size_t I = 0; I < Names.size(); ++I) {
            const std::string Now = ReadFile(Names[I]);
            if (Told[I].second.empty()) {
                EXPECT_TRUE(Now == Coded(Plain[I])) << Names[I];
                continue;
            }
            if (Now == Plain[I]) continue; // failed before its bytes were written
            // Partly or wholly written: said so, and coding it again the same
            // way finishes it.
            EXPECT_NE(Told[I].second.find("is partly coded"), std::string::npos) << Told[I].second;
            TCipherManager Manager;
            Manager.InitKey(PassPhrase);
            Manager.EncryptFile(Names[I], "");
            EXPECT_TRUE(ReadFile(Names[I]) == Coded(Plain[I])) << Names[I];
        }
        EXPECT_FALSE(HasJournal());
    }
}

// The name of the group's journal that a small file gets beside it as it
// joins goes again with a file that does not join after all (here: refused
// on decryption), so that no name outlives the file's lock; the files after
// it get theirs as ever, whether the refused file's name was the journal's
// first or not.
TEST_F(CodingGroupTest, ANameMadeForAFileThatDoesNotJoinGoesWithIt) {
    const std::vector<std::string> Names = MakeFiles({300, 400, 500, 600, 700, 800});
    std::vector<std::pair<std::string, std::string>> Jobs;
    for (const std::string& Name : Names)
        Jobs.emplace_back(Name, "");
    CodeAll(Jobs, actEncode);
    std::vector<std::string> Encrypted;
    for (const std::string& Name : Names)
        Encrypted.push_back(ReadFile(Name));
    const std::set<size_t> Refused = {0, 2, 3, 5};
    TCipherManager Manager;
    Manager.InitKey(PassPhrase);
    Manager.JudgeDecoding = [&](const std::string& File, std::string_view, std::string_view) {
        const size_t I =
            static_cast<size_t>(std::find(Names.begin(), Names.end(), File) - Names.begin());
        if (Refused.count(I)) throw EFileError("refused by the test");
    };
    std::vector<std::string> Told(Names.size(), "untold");
    {
        TCodingGroup Group(Manager);
        for (size_t I = 0; I < Names.size(); ++I) {
            Group.Add(Names[I], "", actDecode, true, [&Told, I](std::exception_ptr Failure) {
                Told[I] = Failure ? "failed" : "";
            });
            const bool Waiting = !Refused.count(I);
            EXPECT_EQ(std::filesystem::exists(journal_place::BesideName(Names[I])), Waiting)
                << Names[I];
        }
    }
    for (size_t I = 0; I < Names.size(); ++I) {
        EXPECT_EQ(Told[I], Refused.count(I) ? "failed" : "") << Names[I];
        EXPECT_TRUE(ReadFile(Names[I]) == (Refused.count(I) ? Encrypted[I] : Plain[I])) << Names[I];
    }
    EXPECT_FALSE(HasJournal());
}

// The names a group's files get as they join lead to a journal whose record
// names none of them until the flush: a listing of interrupted codings (the
// desktop program's at its start, recover) meanwhile leaves them, since the
// group holds its journal; once the group's process is gone, the listing
// takes them away.
TEST_F(CodingGroupTest, NamesMadeAheadOfTheRecordStayWhileTheGroupLives) {
    const std::vector<std::string> Names = MakeFiles({1000, 2000, 3000});
    const auto AllNamed = [&] {
        for (const std::string& Name : Names)
            if (!std::filesystem::exists(journal_place::BesideName(Name))) return false;
        return true;
    };
    {
        TCipherManager Manager;
        Manager.InitKey(PassPhrase);
        TCodingGroup Group(Manager);
        for (const std::string& Name : Names)
            Group.Add(Name, "", actEncode, true, [](std::exception_ptr) {});
        ASSERT_TRUE(AllNamed());
        EXPECT_TRUE(journal_place::List({Dir.File("files")}).empty());
        EXPECT_TRUE(AllNamed());
    }
    for (size_t I = 0; I < Names.size(); ++I)
        EXPECT_TRUE(ReadFile(Names[I]) == Coded(Plain[I])) << Names[I];
    EXPECT_FALSE(HasJournal());

    // A process that ends with its files in a group (as a kill ends it).
    for (size_t I = 0; I < Names.size(); ++I)
        WriteFile(Names[I], Plain[I]);
    const pid_t Child = ::fork();
    if (Child == 0) {
        TCipherManager Manager;
        Manager.InitKey(PassPhrase);
        auto* Group = new TCodingGroup(Manager); // never flushed
        for (const std::string& Name : Names)
            Group->Add(Name, "", actEncode, true, [](std::exception_ptr) {});
        ::_exit(AllNamed() ? 0 : 1);
    }
    int Status = 0;
    ::waitpid(Child, &Status, 0);
    ASSERT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0);
    EXPECT_TRUE(journal_place::List({Dir.File("files")}).empty());
    EXPECT_FALSE(HasJournal());
    for (size_t I = 0; I < Names.size(); ++I)
        EXPECT_TRUE(ReadFile(Names[I]) == Plain[I]) << Names[I];
}

// Killed while it writes the record of its files, a group whose files got
// their names of its journal as they joined leaves no name that leads to a
// torn record (which would refuse those files as damaged): nothing of the
// files was written, and the names are taken away as left behind.
TEST_F(CodingGroupTest, AKillAsTheGroupsRecordIsWrittenLeavesNoTornRecordNamed) {
    const std::vector<std::string> Names = MakeFiles({5000, 6000, 7000});
    std::vector<std::pair<std::string, std::string>> Jobs;
    for (const std::string& Name : Names)
        Jobs.emplace_back(Name, "");
    const pid_t Child = ::fork();
    if (Child == 0) {
        file_io::TFault Fault; // the journal, unnamed in the files' folder
        Fault.Kind = file_io::TFaultKind::Write;
        Fault.Effect = file_io::TFaultEffect::Kill;
        Fault.PathPart = "/files/#";
        Fault.AfterBytes = 2000; // its first record is a few bytes long
        file_io::ArmFault(Fault);
        CodeAll(Jobs, actEncode);
        ::_exit(0);
    }
    int Status = 0;
    ::waitpid(Child, &Status, 0);
    ASSERT_TRUE(WIFSIGNALED(Status)) << "the place was never met";
    for (const journal_place::TListed& Listed : journal_place::List({Dir.File("files")}))
        ADD_FAILURE() << Listed.File << ": " << Listed.Problem;
    EXPECT_FALSE(HasJournal());
    for (size_t I = 0; I < Names.size(); ++I)
        EXPECT_TRUE(ReadFile(Names[I]) == Plain[I]) << Names[I];
}

// Where the group's journal cannot be written, no file is written on the
// strength of it: each gets a journal of its own, and where none can be made
// either (no state folder here), the files fail unwritten.
TEST_F(CodingGroupTest, NoFileIsWrittenWhenItsJournalCannotBe) {
    const std::vector<std::string> Names = MakeFiles({5000, 6000, 7000});
    WriteFile(Dir.File("a file"), "");
    const test::StateHome NoStateFolder(Dir.File("a file/state"));
    std::vector<std::pair<std::string, std::string>> Jobs;
    for (const std::string& Name : Names)
        Jobs.emplace_back(Name, "");
    file_io::TFault Fault; // every journal made beside the files
    Fault.PathPart = "/files/#";
    file_io::ArmFault(Fault);
    const auto Told = CodeAll(Jobs, actEncode);
    file_io::DisarmFault();
    ASSERT_EQ(Told.size(), Names.size());
    for (size_t I = 0; I < Names.size(); ++I) {
        EXPECT_FALSE(Told[I].second.empty()) << Names[I];
        EXPECT_TRUE(ReadFile(Names[I]) == Plain[I]) << Names[I];
    }
    EXPECT_FALSE(HasJournal());
}

TEST_F(CodingGroupTest, AGroupKilledAtRandomLeavesEveryFileWholeOrRecorded) {
    std::vector<size_t> Sizes;
    for (int I = 0; I < 300; ++I)
        Sizes.push_back(Random() % 4097);
    const std::vector<size_t> Middles = {100, 200}; // files cut in the middle
    for (const size_t Middle : Middles)
        Sizes[Middle] = std::max<size_t>(Sizes[Middle], 2);
    const std::vector<std::string> Names = MakeFiles(Sizes);
    std::vector<std::string> Expected;
    for (const std::string& Bytes : Plain)
        Expected.push_back(Coded(Bytes));
    std::vector<std::pair<std::string, std::string>> Jobs;
    for (const std::string& Name : Names)
        Jobs.emplace_back(Name, "");
    // The first trials kill the child inside a file's bytes as the group
    // writes them (so that a file is certainly left half written), the others
    // at a random moment.
    std::vector<int64_t> Places;
    for (const size_t Middle : Middles) {
        int64_t Before = 0;
        for (size_t I = 0; I < Middle; ++I)
            Before += static_cast<int64_t>(Sizes[I]);
        Places.push_back(Before + static_cast<int64_t>(Sizes[Middle]) / 2);
    }
    int Recorded = 0;
    for (int Trial = 0; Trial < 6; ++Trial) {
        SCOPED_TRACE("trial " + std::to_string(Trial));
        for (size_t I = 0; I < Names.size(); ++I)
            WriteFile(Names[I], Plain[I]);
        const bool AtAPlace = Trial < static_cast<int>(Places.size());
        const int RecordedBefore = Recorded;
        const pid_t Child = ::fork();
        if (Child == 0) {
            if (AtAPlace) {
                file_io::TFault Fault;
                Fault.Kind = file_io::TFaultKind::Write;
                Fault.Effect = file_io::TFaultEffect::Kill;
                Fault.PathPart = Dir.File("files/f"); // not the journal, "files/#..."
                Fault.AfterBytes = Places[static_cast<size_t>(Trial)];
                file_io::ArmFault(Fault);
            }
            CodeAll(Jobs, actEncode);
            ::_exit(0);
        }
        if (!AtAPlace) {
            ::usleep(static_cast<useconds_t>(Random() % 60000));
            ::kill(Child, SIGKILL);
        }
        int Status = 0;
        ::waitpid(Child, &Status, 0);
        if (AtAPlace) {
            ASSERT_TRUE(WIFSIGNALED(Status)) << "the place was never met";
        }
        for (size_t I = 0; I < Names.size(); ++I) {
            const std::string Now = ReadFile(Names[I]);
            if (Now == Plain[I] || Now == Expected[I]) continue;
            // Neither: the group's journal holds it, and finishing puts it right.
            ++Recorded;
            TCipherManager Manager;
            Manager.InitKey(PassPhrase);
            Manager.EncryptFile(Names[I], "");
            ASSERT_TRUE(ReadFile(Names[I]) == Expected[I]) << Names[I];
        }
        // A record of a file that is whole is harmless but must not linger
        // for ever: finishing each recorded file (whole or not) removes it.
        for (const journal_place::TListed& Listed : journal_place::List({Dir.File("files")})) {
            ASSERT_TRUE(Listed.State) << Listed.File << ": " << Listed.Problem;
            TCipherManager Manager;
            Manager.InitKey(PassPhrase);
            Manager.EncryptFile(Listed.File, "");
            const size_t I = static_cast<size_t>(
                std::find(Names.begin(), Names.end(), Listed.File) - Names.begin());
            ASSERT_LT(I, Names.size()) << Listed.File;
            EXPECT_TRUE(ReadFile(Names[I]) == Expected[I]) << Names[I];
        }
        EXPECT_FALSE(HasJournal());
        if (AtAPlace) {
            EXPECT_GT(Recorded, RecordedBefore) << "no file was cut in the middle";
        }
    }
    RecordProperty("files_recorded_mid_write", Recorded);
}

// The size of this process's table of open files, and how many are open.
std::pair<long, long> DescriptorTable() {
    std::ifstream Status("/proc/self/status");
    long Size = 0;
    for (std::string Line; std::getline(Status, Line);)
        if (Line.rfind("FDSize:", 0) == 0) Size = std::stol(Line.substr(7));
    long Open = 0;
    for ([[maybe_unused]] const auto& Entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++Open;
    return {Size, Open};
}

TEST(FileGroupRoom, TheTableGrowsForTheGroupsFilesAndNothingStaysOpen) {
    // A fresh process has room for 64; two groups of 100 files need more.
    const auto [SizeBefore, OpenBefore] = DescriptorTable();
    TFileGroup::MakeRoomFor(2, 200);
    const auto [SizeAfter, OpenAfter] = DescriptorTable();
    EXPECT_GE(SizeAfter, 200);
    EXPECT_GE(SizeAfter, SizeBefore);
    EXPECT_EQ(OpenAfter, OpenBefore);
}

// Started with the soft limit of open files most desktops give (1,024),
// which would hold a group to 256 files, a program has it raised as far as
// the largest groups need, within its hard limit; a higher one is left.
TEST(FileGroupRoom, TheSoftLimitOfOpenFilesIsRaisedForLargeGroups) {
    rlimit Before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &Before), 0);
    if (Before.rlim_max != RLIM_INFINITY && Before.rlim_max <= 1024)
        GTEST_SKIP() << "the hard limit is " << Before.rlim_max;
    constexpr rlim_t Roomy = 4 * 4096;
    const rlim_t Expected =
        Before.rlim_max == RLIM_INFINITY ? Roomy : std::min(Roomy, Before.rlim_max);
    rlimit Low = Before;
    Low.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &Low), 0);
    TFileGroup::MakeRoomFor(2, 200);
    rlimit After{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &After), 0);
    EXPECT_EQ(After.rlim_cur, Expected);
    EXPECT_EQ(After.rlim_max, Before.rlim_max);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &Before), 0);
    if (Before.rlim_cur > Roomy) {
        TFileGroup::MakeRoomFor(2, 200);
        ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &After), 0);
        EXPECT_EQ(After.rlim_cur, Before.rlim_cur);
    }
}

} // namespace
} // namespace quorvath
