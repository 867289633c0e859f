// Attacks on the journal itself, as users and their systems behave: a file
// restored from a backup, a journal found from another state folder, records
// torn, flipped or crafted, bytes appended, links at a journal's name. A
// journal is applied only to the file whose bytes prove it; anything else is
// refused before a byte is written.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <linux/fs.h>
#include <random>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "crypto/files/coding_journal.h"
#include "crypto/files/file_io.h"
#include "crypto/files/journal_place.h"
#include "crypto/files/new_file.h"
#include "crypto/managers/cipher_manager.h"
#include "crypto/managers/coding_group.h"
#include "crypto/protection/exceptions.h"
#include "support/test_support.h"

namespace quorvath {
namespace {

using file_io::TFault;
using file_io::TFaultEffect;
using file_io::TFaultKind;
using test::ReadFile;
using test::WriteFile;

constexpr const char* PassPhrase = "proven by its bytes";
constexpr int64_t Window = InPlaceWindowSize;

void Code(bool Encrypt, const std::string& File, std::string_view Key = PassPhrase) {
    TCipherManager Manager;
    Manager.InitKey(Key);
    if (Encrypt)
        Manager.EncryptFile(File, "");
    else
        Manager.DecryptFile(File, "");
}

// The failure of coding File in place, "" when it succeeds.
std::string Failure(bool Encrypt, const std::string& File) {
    try {
        Code(Encrypt, File);
    } catch (const std::exception& Error) {
        return Error.what();
    }
    return "";
}

TFault Fault(TFaultKind Kind, const std::string& PathPart, int64_t AfterBytes, int SyncCall = 1,
             TFaultEffect Effect = TFaultEffect::Fail) {
    TFault F;
    F.Kind = Kind;
    F.PathPart = PathPart;
    F.AfterBytes = AfterBytes;
    F.SyncCall = SyncCall;
    F.Effect = Effect;
    return F;
}

class JournalSafety : public ::testing::Test {
  protected:
    void SetUp() override {
        Plain = test::RandomBytes(Random, 3 * Window + 999);
        WriteFile(File(), Plain);
        Coded = ReadFile(File());
        Code(true, File());
        Coded = ReadFile(File());
        WriteFile(File(), Plain);
    }
    void TearDown() override { file_io::DisarmFault(); }

    std::string File() const { return Dir.File("plain"); }
    std::string JournalName() const { return Dir.File(".plain.quorvath-journal"); }

    // Encryption in place fails where Fault says; the journal stays.
    void Interrupt(const TFault& F, bool Encrypt = true) {
        file_io::ArmFault(F);
        EXPECT_NE(Failure(Encrypt, File()), "");
        file_io::DisarmFault();
        ASSERT_TRUE(std::filesystem::exists(JournalName()));
    }
    // Encryption in place in a child process that the fault kills.
    void KillInChild(const TFault& F) {
        const pid_t Child = ::fork();
        if (Child == 0) {
            file_io::ArmFault(F);
            Failure(true, File());
            ::_exit(0);
        }
        int Status = 0;
        ::waitpid(Child, &Status, 0);
        ASSERT_TRUE(WIFSIGNALED(Status)) << "the place was never met";
    }
    // Coding File in place is refused with a message holding Part, and the
    // file is as it was.
    void ExpectRefused(bool Encrypt, const std::string& Part) {
        const std::string Before = ReadFile(File());
        const std::string Message = Failure(Encrypt, File());
        EXPECT_NE(Message.find(Part), std::string::npos) << Message;
        EXPECT_NE(Message.find("nothing was written"), std::string::npos) << Message;
        EXPECT_TRUE(ReadFile(File()) == Before) << "a byte was written";
    }

    test::TempDir Dir;
    test::StateHome State{Dir.File("state")};
    std::mt19937_64 Random{18};
    std::string Plain, Coded;
};

// The user deletes the half-coded file and restores it from a backup (ext4
// may give the copy the old inode number): the journal beside it is not its.
TEST_F(JournalSafety, AFileRestoredOrReplacedSinceIsNotCodedByTheOldJournal) {
    const struct {
        const char* Name;
        TFault Where;
    } Interruptions[] = {
        {"in the third window", Fault(TFaultKind::Write, "/plain", 2 * Window + 77)},
        {"in the first window", Fault(TFaultKind::Write, "/plain", 1)},
    };
    for (const auto& I : Interruptions) {
        for (const bool Restored : {true, false}) {
            SCOPED_TRACE(std::string(I.Name) + (Restored ? ", restored" : ", another file"));
            WriteFile(File(), Plain);
            Interrupt(I.Where);
            std::filesystem::remove(File());
            std::string Other = Plain;
            if (!Restored)
                for (size_t At = 100; At < 116; ++At)
                    Other[At] = static_cast<char>(Other[At] ^ 0x5A);
            WriteFile(File(), Other);
            // Nothing coded before the window and the same bytes restored:
            // the journal is true of the file, and finishing codes it right.
            if (Restored && I.Where.AfterBytes == 1) {
                Code(true, File());
                EXPECT_TRUE(ReadFile(File()) == Coded);
                continue;
            }
            ExpectRefused(true, "does not hold what its journal");
            ExpectRefused(false, "does not hold what its journal");
            // Its way out, as the message says: the journal removed, the
            // file is coded afresh.
            std::filesystem::remove(JournalName());
            Code(true, File());
            Code(false, File());
            EXPECT_TRUE(ReadFile(File()) == Other);
        }
    }
}

// Whatever the state folder (sudo, another login), the journal is beside
// the file: found, listed and finished.
TEST_F(JournalSafety, AnotherStateFolderFindsTheJournalBesideTheFile) {
    Interrupt(Fault(TFaultKind::Write, "/plain", Window + 5));
    test::StateHome Other(Dir.File("other-state"));
    const auto Listed = journal_place::List({Dir.Path()});
    ASSERT_EQ(Listed.size(), 1u);
    EXPECT_EQ(Listed[0].File, File());
    ASSERT_TRUE(Listed[0].State);
    EXPECT_EQ(Listed[0].State->Layers.back().Done, Window);
    Code(true, File());
    EXPECT_TRUE(ReadFile(File()) == Coded);
    EXPECT_FALSE(std::filesystem::exists(JournalName()));
}

// A journal that cannot be read whole is never passed over: coding the file
// in place either way is refused, and nothing is written.
TEST_F(JournalSafety, ADamagedJournalBlocksCodingInPlace) {
    const auto Truncate = [&](int64_t Size) {
        return [this, Size] { std::filesystem::resize_file(JournalName(), uintmax_t(Size)); };
    };
    // Flips a bit at Offset of the slot that holds record Sequence.
    const auto FlipIn = [&](int Sequence, int64_t Offset) {
        return [this, Sequence, Offset] {
            std::fstream Journal(JournalName(), std::ios::in | std::ios::out | std::ios::binary);
            Journal.seekg((Sequence % 2) * journal_record::SlotSize + Offset);
            const char Byte = static_cast<char>(Journal.get());
            Journal.seekp((Sequence % 2) * journal_record::SlotSize + Offset);
            Journal.put(static_cast<char>(Byte ^ 4));
        };
    };
    const struct {
        const char* Name;
        std::function<void()> Damage;
    } Cases[] = {
        {"emptied", Truncate(0)},
        {"cut in its newest record", Truncate(journal_record::SlotSize + Window / 2)},
        {"both records fail their CRC",
         [&] {
             FlipIn(2, 100)();
             FlipIn(3, 100)();
         }},
        // The third window reached the disk: the record before it would code
        // the third window twice.
        {"a bit flipped in the newest record", FlipIn(3, Window / 3)},
        {"a bit flipped in the newest record's header", FlipIn(3, 9)},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        WriteFile(File(), Plain);
        // The third window written, its sync failed: record 3 is the newest.
        Interrupt(Fault(TFaultKind::Sync, "/plain", 0, 3));
        C.Damage();
        ExpectRefused(true, "is damaged");
        ExpectRefused(false, "is damaged");
        const auto Listed = journal_place::List({Dir.Path()});
        ASSERT_EQ(Listed.size(), 1u);
        EXPECT_NE(Listed[0].Problem.find("is damaged"), std::string::npos) << Listed[0].Problem;
        std::filesystem::remove(JournalName());
    }
}

// A record torn by a kill while it was written: the window it was for was
// never begun, and the record before it, proven against the file, finishes
// or undoes the work.
TEST_F(JournalSafety, ARecordTornByAKillFallsBackToTheOneBeforeIt) {
    for (const bool Finish : {true, false}) {
        SCOPED_TRACE(Finish ? "finished" : "undone");
        WriteFile(File(), Plain);
        // The journal's third record, half written (the journal is an unnamed
        // file under /proc, "#" and its inode).
        KillInChild(Fault(TFaultKind::Write, Dir.Path() + "/#", 2 * Window + Window / 2, 1,
                          TFaultEffect::Kill));
        ASSERT_TRUE(std::filesystem::exists(JournalName()));
        Code(Finish, File());
        EXPECT_TRUE(ReadFile(File()) == (Finish ? Coded : Plain));
        EXPECT_FALSE(std::filesystem::exists(JournalName()));
    }
}

TEST_F(JournalSafety, BytesAppendedSinceAreNeverLeftPlainUnderEncrypted) {
    Interrupt(Fault(TFaultKind::Write, "/plain", Window + 100));
    {
        std::ofstream Append(File(), std::ios::app | std::ios::binary);
        Append << "appended later";
    }
    ExpectRefused(true, "grew by 14 bytes");
    Code(false, File()); // undone: the appended bytes stay as they are
    EXPECT_TRUE(ReadFile(File()) == Plain + "appended later");
    EXPECT_FALSE(std::filesystem::exists(JournalName()));
}

// Only a journal that is a regular file of the file's owner (or this user),
// written by nobody else, is trusted: a link at its name is never followed.
TEST_F(JournalSafety, AJournalThatCannotBeTrustedIsRefused) {
    WriteFile(Dir.File("victim"), "someone else's file");
    std::filesystem::create_symlink(Dir.File("victim"), JournalName());
    ExpectRefused(true, "is a symbolic link");
    ExpectRefused(false, "is a symbolic link");
    EXPECT_EQ(ReadFile(Dir.File("victim")), "someone else's file");
    std::filesystem::remove(JournalName());

    Interrupt(Fault(TFaultKind::Write, "/plain", Window + 100));
    ASSERT_EQ(::chmod(JournalName().c_str(), 0620), 0);
    ExpectRefused(true, "others may write it");
    ASSERT_EQ(::chmod(JournalName().c_str(), 0600), 0);
    if (::geteuid() == 0) { // only root can give a file away
        ASSERT_EQ(::chown(JournalName().c_str(), 65534, 65534), 0);
        ExpectRefused(true, "belongs to another user");
        ASSERT_EQ(::chown(JournalName().c_str(), 0, 0), 0);
    }
    Code(true, File());
    EXPECT_TRUE(ReadFile(File()) == Coded);
}

// A record whose CRC is right but whose fields are not: refused as damaged,
// listed with its reason, nothing written; one naming settings this program
// does not have is refused by them.
TEST_F(JournalSafety, CraftedRecordsAreRefusedBeforeAnythingIsWritten) {
    const auto Journal = [&](TJournalState State) {
        std::filesystem::remove(JournalName());
        auto Made = TCodingJournal::Create(Dir.Path());
        Made->Save(State);
        Made->Name(JournalName());
    };
    TJournalState Base;
    Base.Path = File();
    Base.Stamp.Size = static_cast<int64_t>(Plain.size());
    Base.Coder = {"TCipher_Blowfish", "cmCTS", "THash_RipeMD256", {}, {}};
    Base.Layers = {{actEncode, Base.Stamp.Size, 0, 0}};
    Base.NextCheck = 0;
    const std::function<void(TJournalState&)> Crafts[] = {
        [](TJournalState& S) { S.Layers.clear(); },
        [](TJournalState& S) { S.Layers[0].Direction = 7; },
        [](TJournalState& S) {
            S.WindowOffset = int64_t{1} << 40;
            S.Window = "x";
        },
        [](TJournalState& S) { S.Layers[0].Done = S.Layers[0].Limit * 2; },
    };
    for (const auto& Craft : Crafts) {
        TJournalState State = Base;
        Craft(State);
        Journal(State);
        ExpectRefused(true, "is damaged");
        const auto Listed = journal_place::List({Dir.Path()});
        ASSERT_EQ(Listed.size(), 1u);
        EXPECT_NE(Listed[0].Problem.find("is damaged (in a record"), std::string::npos)
            << Listed[0].Problem;
    }
    TJournalState Unknown = Base;
    Unknown.Coder.Cipher = "TCipher_Nothing";
    Journal(Unknown);
    const std::string Message = Failure(true, File());
    EXPECT_NE(Message.find("TCipher_Nothing"), std::string::npos) << Message;
    EXPECT_TRUE(ReadFile(File()) == Plain);
}

// Small files coded in one group, the process killed while the group wrote
// them: each is finished, untouched, or found by its own name; a folder
// removed and written anew is coded afresh, and a file replaced since is
// refused, not overwritten with the old file's coding.
TEST_F(JournalSafety, AGroupKilledThenItsFilesReplacedIsNeverMixedUp) {
    std::filesystem::create_directory(Dir.File("files"));
    std::vector<std::string> Names, Olds;
    int64_t Total = 0;
    for (int I = 0; I < 40; ++I) {
        Names.push_back(Dir.File("files/f" + std::to_string(I)));
        Olds.push_back(test::RandomBytes(Random, 1000 + 37 * I));
        Total += static_cast<int64_t>(Olds.back().size());
    }
    const auto Write = [&](const std::vector<std::string>& Contents) {
        for (size_t I = 0; I < Names.size(); ++I)
            WriteFile(Names[I], Contents[I]);
    };
    const auto KillGroup = [&] {
        const pid_t Child = ::fork();
        if (Child == 0) {
            file_io::ArmFault(
                Fault(TFaultKind::Write, Dir.File("files/f"), Total / 2, 1, TFaultEffect::Kill));
            TCipherManager Manager;
            Manager.InitKey(PassPhrase);
            TCodingGroup Group(Manager);
            for (const std::string& Name : Names)
                Group.Add(Name, "", actEncode, true, nullptr);
            Group.Flush();
            ::_exit(0);
        }
        int Status = 0;
        ::waitpid(Child, &Status, 0);
        ASSERT_TRUE(WIFSIGNALED(Status));
    };
    std::vector<std::string> News; // of the same sizes: a longer file is refused as grown
    for (const std::string& Old : Olds)
        News.push_back(test::RandomBytes(Random, Old.size()));
    const auto Expected = [&](const std::string& Bytes) {
        WriteFile(Dir.File("reference"), Bytes);
        Code(true, Dir.File("reference"));
        return ReadFile(Dir.File("reference"));
    };

    // The folder removed and written anew: its journals went with it.
    Write(Olds);
    KillGroup();
    std::filesystem::remove_all(Dir.File("files"));
    std::filesystem::create_directory(Dir.File("files"));
    Write(News);
    for (size_t I = 0; I < Names.size(); ++I) {
        Code(true, Names[I]);
        EXPECT_TRUE(ReadFile(Names[I]) == Expected(News[I])) << Names[I];
    }

    // The files written over in place: the journal of each is not its.
    Write(Olds);
    KillGroup();
    Write(News);
    int Refused = 0;
    for (size_t I = 0; I < Names.size(); ++I) {
        const std::string Message = Failure(true, Names[I]);
        if (Message.empty()) {
            EXPECT_TRUE(ReadFile(Names[I]) == Expected(News[I])) << Names[I];
            continue;
        }
        ++Refused;
        EXPECT_NE(Message.find("does not hold what its journal"), std::string::npos) << Message;
        EXPECT_TRUE(ReadFile(Names[I]) == News[I]) << Names[I];
    }
    EXPECT_EQ(Refused, static_cast<int>(Names.size())) << "every file had a journal's name";
}

// Where the file system has no unnamed files, a new file is written under a
// temporary name: one left by a killed run is listed, and removed by the
// next run that writes a new file in that folder; one in use is left alone.
TEST_F(JournalSafety, TemporaryFilesOfAKilledRunAreListedAndRemoved) {
    const auto Temporaries = [&] {
        std::vector<std::string> Found;
        for (const auto& Entry : std::filesystem::directory_iterator(Dir.Path()))
            if (IsTemporaryName(Entry.path().filename().string()))
                Found.push_back(Entry.path().string());
        return Found;
    };
    const pid_t Child = ::fork();
    if (Child == 0) {
        file_io::ArmFault(Fault(TFaultKind::NoUnnamedFiles, Dir.Path(), 0));
        TNewFile Held(Dir.File("held")); // under a temporary name, in use
        ::raise(SIGSTOP);
        ::_exit(0);
    }
    int Status = 0;
    ::waitpid(Child, &Status, WUNTRACED);
    ASSERT_TRUE(WIFSTOPPED(Status));
    const std::vector<std::string> InUse = Temporaries();
    ASSERT_EQ(InUse.size(), 1u);

    const pid_t Killed = ::fork();
    if (Killed == 0) {
        file_io::ArmFault(Fault(TFaultKind::NoUnnamedFiles, Dir.Path(), 0));
        try {
            TNewFile Cut(Dir.File("cut"));
            Cut.Write(std::string(1000, 'p'));
            Cut.Stream().Flush();
            ::raise(SIGKILL);
        } catch (...) {
        }
        ::_exit(0);
    }
    ::waitpid(Killed, &Status, 0);
    ASSERT_TRUE(WIFSIGNALED(Status));
    ASSERT_EQ(Temporaries().size(), 2u);

    const auto Listed = journal_place::List({Dir.Path()});
    ASSERT_EQ(Listed.size(), 1u) << "the one in use is not listed";
    EXPECT_TRUE(Listed[0].Leftover);
    EXPECT_NE(Listed[0].File, InUse[0]);

    file_io::ArmFault(Fault(TFaultKind::NoUnnamedFiles, Dir.Path(), 0));
    {
        TNewFile Next(Dir.File("next"));
        Next.Write("the next run");
        Next.Commit(false);
    }
    file_io::DisarmFault();
    EXPECT_EQ(Temporaries(), InUse);
    ::kill(Child, SIGKILL);
    ::waitpid(Child, nullptr, 0);
}

// A file renamed over the one being coded: the coding is not reported done,
// since what was coded is no longer under the name.
TEST_F(JournalSafety, AFileRenamedOverTheOneBeingCodedIsNoticed) {
    WriteFile(Dir.File("other"), "another file");
    TCipherManager Manager;
    Manager.InitKey(PassPhrase);
    Manager.OnProgress.Routine = [&, Done = false](TProtection&, int64_t Current, int64_t) mutable {
        if (Done || Current < Window) return;
        Done = true;
        std::filesystem::rename(Dir.File("other"), File());
    };
    try {
        Manager.EncryptFile(File(), "");
        FAIL() << "reported done";
    } catch (const EFileError& Error) {
        EXPECT_NE(std::string(Error.what()).find("was replaced by another file"), std::string::npos)
            << Error.what();
    }
    EXPECT_EQ(ReadFile(File()), "another file");
    EXPECT_FALSE(std::filesystem::exists(JournalName()));
}

// A run that coded everything but cannot remove its journal's name says so,
// without calling the coding failed; the next run removes it.
TEST_F(JournalSafety, AJournalThatCannotBeRemovedIsToldNotAFailure) {
    const int Folder = ::open(Dir.Path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(Folder, 0);
    int Flags = 0;
    if (::ioctl(Folder, FS_IOC_GETFLAGS, &Flags) != 0) {
        ::close(Folder);
        GTEST_SKIP() << "this file system keeps no attributes: " << std::strerror(errno);
    }
    std::vector<std::string> Notices;
    TCipherManager Manager;
    Manager.InitKey(PassPhrase);
    Manager.OnNotice = [&](const std::string& Notice) { Notices.push_back(Notice); };
    bool Immutable = false;
    // Once the journal has its name (the writer of the first window gives
    // it, on its own thread): no name in the folder may go from then on.
    Manager.OnProgress.Routine = [&](TProtection&, int64_t, int64_t) {
        if (Immutable || !std::filesystem::exists(JournalName())) return;
        int Set = Flags | FS_IMMUTABLE_FL;
        Immutable = ::ioctl(Folder, FS_IOC_SETFLAGS, &Set) == 0;
    };
    Manager.EncryptFile(File(), "");
    ::ioctl(Folder, FS_IOC_SETFLAGS, &Flags);
    ::close(Folder);
    if (!Immutable) GTEST_SKIP() << "the folder cannot be made immutable here";
    EXPECT_TRUE(ReadFile(File()) == Coded);
    ASSERT_EQ(Notices.size(), 1u);
    EXPECT_NE(Notices[0].find("is coded, but its journal could not be removed"), std::string::npos)
        << Notices[0];
    ASSERT_TRUE(std::filesystem::exists(JournalName()));
    Code(false, File()); // the journal is proven true of the file, then goes
    EXPECT_TRUE(ReadFile(File()) == Plain);
    EXPECT_FALSE(std::filesystem::exists(JournalName()));
}

} // namespace
} // namespace quorvath
