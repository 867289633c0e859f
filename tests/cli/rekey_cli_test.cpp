// rekey: encrypted files changed in place from one pass phrase to another,
// ending as encrypting under the new one would have made them; a wrong
// current pass phrase changes nothing; killed anywhere, the same command
// finishes the change, and no plain byte reaches the file or its journal.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "cli/cli_fixture.h"
#include "crypto/files/file_io.h"
#include "crypto/managers/cipher_manager.h"

namespace quorvath::test {
namespace {

const std::string kOld = "the old pass phrase";
const std::string kNew = "the new pass phrase";
const std::string kMark = "PLAINMARK";

class RekeyCli : public CliTest {
  protected:
    // Text with kMark every 4,000 bytes: a plain byte on the disk is found
    // by looking for it.
    std::string MarkedText(size_t Size) {
        std::string Text = RandomText(Random, Size);
        for (size_t At = 100; At + kMark.size() <= Size; At += 4000)
            Text.replace(At, kMark.size(), kMark);
        return Text;
    }
    CliResult Rekey(std::vector<std::string> More,
                    const std::string& Lines = kOld + "\n" + kNew + "\n") const {
        std::vector<std::string> Args{"rekey", "--passphrase-fd", "3", "--new-passphrase-fd", "3"};
        Args.insert(Args.end(), More.begin(), More.end());
        return RunWithFd3(Args, Lines);
    }
    std::string Journal() const {
        return Exists(".file.quorvath-journal") ? Read(".file.quorvath-journal") : std::string();
    }
    // Neither the file nor its journal holds a plain byte of it.
    void ExpectNoPlainText() const {
        EXPECT_EQ(Read("file").find(kMark), std::string::npos) << "plain text in the file";
        EXPECT_EQ(Journal().find(kMark), std::string::npos) << "plain text in the journal";
    }

    StateHome State{Path("state")};
};

TEST_F(RekeyCli, EveryLengthEndsEncryptedUnderTheNewPassPhrase) {
    const int64_t Window = InPlaceWindowSize;
    const struct {
        const char* Name;
        int64_t Length;
    } Files[] = {{"f0", 0},
                 {"dir/f1", 1},
                 {"f9", 9},
                 {"dir/f4097", 4097},
                 {"f70000", 70000},
                 {"dir/w1", Window + 1},
                 {"w2", 2 * Window + 5}};
    std::filesystem::create_directory(Path("dir"));
    std::vector<std::string> Plains;
    for (const auto& F : Files) {
        Plains.push_back(RandomText(Random, static_cast<size_t>(F.Length)));
        Write(F.Name, LibraryEncrypt(Plains.back(), kOld));
    }
    // f9 is not named.
    const CliResult Result = Rekey({"-j", "2", "-r", "dir", "f0", "f70000", "w2"});
    ASSERT_EQ(Result.Status, 0) << Result.Err;
    EXPECT_EQ(Result.Err, "");
    EXPECT_EQ(Result.Out, "rekeyed dir/f1 in place\nrekeyed dir/f4097 in place\n"
                          "rekeyed dir/w1 in place\nrekeyed f0 in place\n"
                          "rekeyed f70000 in place\nrekeyed w2 in place\n");
    for (size_t I = 0; I < std::size(Files); ++I)
        EXPECT_TRUE(Read(Files[I].Name) ==
                    LibraryEncrypt(Plains[I], std::string(Files[I].Name) == "f9" ? kOld : kNew))
            << Files[I].Name;
    EXPECT_TRUE(JournalsIn(FolderPath()).empty());
}

TEST_F(RekeyCli, AWrongCurrentPassPhraseOrNoNewOneChangesNothing) {
    const std::string Coded = LibraryEncrypt(RandomText(Random, 100000), kOld);
    Write("file", Coded);
    const CliResult Wrong = Rekey({"file"}, "not the old one\n" + kNew + "\n");
    EXPECT_EQ(Wrong.Status, 1);
    EXPECT_TRUE(IsOneFailureLine(Wrong.Err));
    EXPECT_NE(Wrong.Err.find("probably wrong"), std::string::npos) << Wrong.Err;
    const CliResult Same = Rekey({"file"}, kOld + "\n" + kOld + "\n");
    EXPECT_EQ(Same.Status, 1);
    EXPECT_EQ(Same.Err, "quorvath-cli: pass phrase: the new pass phrase is the current one\n");
    const CliResult Stream = Rekey({"-"});
    EXPECT_EQ(Stream.Status, 2);
    EXPECT_TRUE(Read("file") == Coded);
    EXPECT_EQ(Listing(), std::vector<std::string>{"file"});
}

TEST_F(RekeyCli, TypedTheCurrentPassPhraseIsAskedOnceAndTheNewOneTwice) {
    const std::string Plain = RandomText(Random, 10000);
    Write("file", LibraryEncrypt(Plain, kOld));
    PtySession Session({"rekey", "file"}, FolderPath());
    ASSERT_TRUE(Session.Expect("Pass phrase: "));
    Session.Type(kOld + "\n");
    ASSERT_TRUE(Session.Expect("New pass phrase: "));
    Session.Type(kNew + "\n");
    ASSERT_TRUE(Session.Expect("New pass phrase again: "));
    Session.Type(kNew + "\n");
    EXPECT_EQ(Session.Wait(), 0) << Session.Transcript();
    EXPECT_TRUE(Read("file") == LibraryEncrypt(Plain, kNew));
}

// Killed at every place of a window's work (through the fault seam, in a
// child that changes the key as the command does): the journal never holds
// plain text, recover names the change and its command, and that command
// finishes it byte for byte.
TEST_F(RekeyCli, KilledAnywhereTheSameCommandFinishesItWithoutPlainTextOnTheDisk) {
    constexpr int64_t Window = InPlaceWindowSize;
    const std::string Plain = MarkedText(3 * Window + 777);
    const std::string Old = LibraryEncrypt(Plain, kOld);
    const std::string New = LibraryEncrypt(Plain, kNew);
    const auto Fault = [&](file_io::TFaultKind Kind, int64_t AfterBytes, int SyncCall) {
        file_io::TFault Fault;
        Fault.Kind = Kind;
        Fault.Effect = file_io::TFaultEffect::Kill;
        Fault.PathPart = Path("file");
        Fault.AfterBytes = AfterBytes;
        Fault.SyncCall = SyncCall;
        return Fault;
    };
    using Kind = file_io::TFaultKind;
    const struct {
        const char* Place;
        file_io::TFault Fault;
    } Places[] = {
        {"first record written, nothing of the file", Fault(Kind::Write, 0, 1)},
        {"first window torn", Fault(Kind::Write, Window / 2 + 3, 1)},
        {"first window synced, second record not yet", Fault(Kind::Sync, 0, 1)},
        {"second window torn", Fault(Kind::Write, Window + 4096 * 7 + 1, 1)},
        {"last window torn", Fault(Kind::Write, 3 * Window + 100, 1)},
        {"last window synced, the journal not yet removed", Fault(Kind::Sync, 0, 4)},
    };
    const std::string Full = std::filesystem::canonical(FolderPath()).string() + "/file";
    for (const auto& P : Places) {
        SCOPED_TRACE(P.Place);
        Write("file", Old);
        const pid_t Child = ::fork();
        if (Child == 0) {
            file_io::ArmFault(P.Fault);
            try {
                TCipherManager Current, Next;
                Current.InitKey(kOld);
                Next.InitKey(kNew);
                Current.RekeyFile(Path("file"), Next);
            } catch (...) {
                ::_exit(2);
            }
            ::_exit(0); // the place was never met
        }
        int Status = 0;
        ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
        ASSERT_TRUE(WIFSIGNALED(Status) && WTERMSIG(Status) == SIGKILL) << Status;
        ASSERT_FALSE(Journal().empty());
        ExpectNoPlainText();

        const CliResult Listed = Run({"recover"});
        EXPECT_NE(Listed.Out.find(Full + ": change of pass phrase in place interrupted"),
                  std::string::npos)
            << Listed.Out;
        EXPECT_NE(Listed.Out.find("  to finish: quorvath-cli rekey '" + Full + "'\n"),
                  std::string::npos)
            << Listed.Out;
        if (&P == &Places[1]) {
            // Under one key, or two others, the half-changed file is not
            // touched: the journal's settings and check refuse them.
            const std::string Half = Read("file");
            const CliResult OneKey =
                RunWithFd3({"encrypt", "--passphrase-fd", "3", "--in-place", "file"}, kOld + "\n");
            EXPECT_EQ(OneKey.Status, 1);
            EXPECT_EQ(Rekey({"file"}, kOld + "\nsomething else\n").Status, 1);
            EXPECT_TRUE(Read("file") == Half);
        }
        const CliResult Done = Rekey({"file"});
        ASSERT_EQ(Done.Status, 0) << Done.Err;
        EXPECT_TRUE(Read("file") == New);
        EXPECT_TRUE(Journal().empty());
    }
}

// quorvath-cli rekey itself killed at random moments: each time the file is
// old, new, or finished by the same command; never plain on the disk.
TEST_F(RekeyCli, KilledAtRandomMomentsEndsNewByteForByte) {
    const std::string Plain = MarkedText(3 * InPlaceWindowSize + 5);
    const std::string Old = LibraryEncrypt(Plain, kOld);
    const std::string New = LibraryEncrypt(Plain, kNew);
    Write("pass", kOld + "\n");
    Write("newpass", kNew + "\n");
    for (int Trial = 0; Trial < 6; ++Trial) {
        SCOPED_TRACE("trial " + std::to_string(Trial));
        Write("file", Old);
        const pid_t Child = Start({"rekey", "-q", "--passphrase-file", "pass",
                                   "--new-passphrase-file", "newpass", "file"});
        std::this_thread::sleep_for(std::chrono::milliseconds(Random() % 400));
        ::kill(Child, SIGKILL);
        ::waitpid(Child, nullptr, 0);
        ExpectNoPlainText();
        const std::string Now = Read("file");
        if (Journal().empty()) {
            EXPECT_TRUE(Now == Old || Now == New) << "no journal, yet a mixed file";
            if (Now == New) continue;
        }
        const CliResult Done = Rekey({"file"});
        ASSERT_EQ(Done.Status, 0) << Done.Err;
        EXPECT_TRUE(Read("file") == New);
    }
}

} // namespace
} // namespace quorvath::test
