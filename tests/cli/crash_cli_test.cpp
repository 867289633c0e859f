// Coding killed (kill -9) while it works: at chosen places (a child process
// that kills itself through the fault seam, so that every place is met
// however busy the machine) and at random moments (quorvath-cli itself). A
// file coded in place is always put right by finishing or undoing the work,
// a new destination never leaves a half-written file or a leftover, and a
// second coder of a file is refused while the first works.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "cli/cli_fixture.h"
#include "crypto/files/file_io.h"
#include "crypto/files/file_stream.h"
#include "crypto/managers/cipher_manager.h"
#include "crypto/managers/side_by_side.h"
#include "crypto/protection/exceptions.h"

namespace quorvath::test {
namespace {

using Clock = std::chrono::steady_clock;

class KilledCoding : public CliTest {
  protected:
    void SetUp() override { Write("pp", "killed at random\n"); }

    // Kills the child after Delay unless it ended before; true if it was
    // killed, false if it had ended with status 0.
    bool KillAfter(pid_t Child, Clock::duration Delay) const {
        const auto Deadline = Clock::now() + Delay;
        int Status = 0;
        while (Clock::now() < Deadline) {
            if (::waitpid(Child, &Status, WNOHANG) == Child) {
                EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << Status;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ::kill(Child, SIGKILL);
        ::waitpid(Child, &Status, 0);
        if (WIFEXITED(Status)) {
            EXPECT_EQ(WEXITSTATUS(Status), 0);
            return false;
        }
        return true;
    }
    // A journal beside the file: it has a name only once its first record
    // is whole.
    bool HasJournal() const { return Exists(".file.quorvath-journal"); }

    std::vector<std::string> Coding(bool Encrypt, std::vector<std::string> More) const {
        std::vector<std::string> Args{Encrypt ? "encrypt" : "decrypt", "-q", "--passphrase-file",
                                      "pp"};
        Args.insert(Args.end(), More.begin(), More.end());
        return Args;
    }

    // Codes Path in place in a child process with Fault armed, whose effect
    // kills or stops it; returns the child, killed or stopped there.
    pid_t InterruptInChild(const file_io::TFault& Fault, bool Encrypt,
                           const std::string& Name) const {
        const pid_t Child = ::fork();
        if (Child == 0) {
            file_io::ArmFault(Fault);
            try {
                TCipherManager Manager;
                Manager.InitKey("killed at random");
                if (Encrypt)
                    Manager.EncryptFile(Path(Name), "");
                else
                    Manager.DecryptFile(Path(Name), "");
            } catch (...) {
                ::_exit(2);
            }
            ::_exit(0); // the place was never met
        }
        int Status = 0;
        EXPECT_EQ(::waitpid(Child, &Status, WUNTRACED), Child);
        const bool Interrupted = Fault.Effect == file_io::TFaultEffect::Kill
                                     ? WIFSIGNALED(Status) && WTERMSIG(Status) == SIGKILL
                                     : WIFSTOPPED(Status);
        EXPECT_TRUE(Interrupted) << "the child ended with status " << Status;
        return Child;
    }

    // After an interruption with a journal: recover names the file, and
    // finishing or undoing with quorvath-cli gives the file as an
    // uninterrupted run would.
    void ExpectPutRight(bool Finish, const std::string& Plain, const std::string& Coded) {
        const CliResult Listed = Run({"recover"});
        EXPECT_NE(Listed.Out.find("file: encryption in place interrupted"), std::string::npos)
            << Listed.Out;
        const CliResult Done = Run(Coding(Finish, {"--in-place", "file"}));
        ASSERT_EQ(Done.Status, 0) << Done.Err;
        ASSERT_TRUE(Read("file") == (Finish ? Coded : Plain)) << (Finish ? "finished" : "undone");
        EXPECT_FALSE(HasJournal());
    }

    // Kills in-place encryption of a file of Size bytes at random moments,
    // Trials times; after each, finishing or undoing must give the file as an
    // uninterrupted run would. Whether a trial meets the journal depends on
    // the machine's pace: the places that matter are met for certain by
    // KilledCoding.AtEveryPlaceOfAWindow.
    void KillInPlace(size_t Size, int Trials) {
        const std::string Plain = RandomBytes(Random, Size);
        const std::string Coded = LibraryEncrypt(Plain, "killed at random");
        Write("file", Plain);
        auto Began = Clock::now();
        ASSERT_FALSE(KillAfter(Start(Coding(true, {"--in-place", "file"})), std::chrono::hours(1)));
        const auto Whole = Clock::now() - Began;
        ASSERT_TRUE(Read("file") == Coded);

        int Interrupted = 0;
        for (int Trial = 0; Trial < Trials; ++Trial) {
            SCOPED_TRACE("trial " + std::to_string(Trial));
            Write("file", Plain);
            const pid_t Child = Start(Coding(true, {"--in-place", "file"}));
            // Every other trial waits for the journal before its random moment,
            // so that a loaded machine (slow to start a program) still gives
            // kills in the middle of the work; the others may fall anywhere.
            if (Trial % 2 == 1) {
                const auto Deadline = Clock::now() + std::chrono::seconds(30);
                siginfo_t Ended{};
                while (!HasJournal() && Clock::now() < Deadline &&
                       ::waitid(P_PID, static_cast<id_t>(Child), &Ended,
                                WEXITED | WNOHANG | WNOWAIT) == 0 &&
                       Ended.si_pid == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            const auto Delay = std::chrono::duration_cast<Clock::duration>(
                Whole * (static_cast<double>(Random() % 1000) / (Trial % 2 == 1 ? 3000.0 : 900.0)));
            KillAfter(Child, Delay);
            const bool Finish = Trial / 2 % 2 == 0;
            if (!HasJournal()) {
                // Killed before the first window was written or after the last.
                const std::string Now = Read("file");
                EXPECT_TRUE(Now == Plain || Now == Coded) << "no journal, yet a mixed file";
                continue;
            }
            ++Interrupted;
            ASSERT_NO_FATAL_FAILURE(ExpectPutRight(Finish, Plain, Coded));
        }
        RecordProperty("trials", Trials);
        RecordProperty("interrupted_with_journal", Interrupted);
    }

    StateHome State{Path("state")};
};

// Every place of a window's work where a kill leaves the file half coded:
// the record written but not the window, the window torn, the window
// written and synced but not the next record; in the first window, a middle
// one and the last. (For a file of 3 windows and 777 bytes.)
struct WindowPlace {
    const char* Place;
    file_io::TFault Fault;
};

std::vector<WindowPlace> PlacesOfAWindow(const std::string& File) {
    constexpr int64_t Window = InPlaceWindowSize;
    const auto OnWrite = [&](int64_t AfterBytes) {
        file_io::TFault Fault;
        Fault.Kind = file_io::TFaultKind::Write;
        Fault.Effect = file_io::TFaultEffect::Kill;
        Fault.PathPart = File;
        Fault.AfterBytes = AfterBytes;
        return Fault;
    };
    const auto AfterSync = [&](int Call) {
        file_io::TFault Fault;
        Fault.Kind = file_io::TFaultKind::Sync;
        Fault.Effect = file_io::TFaultEffect::Kill;
        Fault.PathPart = File;
        Fault.SyncCall = Call;
        return Fault;
    };
    return {
        {"first record written, nothing of the file", OnWrite(0)},
        {"first window torn", OnWrite(Window / 2 + 3)},
        {"first window synced, second record not yet", AfterSync(1)},
        {"third record written, third window not begun", OnWrite(2 * Window)},
        {"second window torn", OnWrite(Window + 4096 * 7 + 1)},
        {"last window torn", OnWrite(3 * Window + 100)},
        {"last window synced, the journal not yet removed", AfterSync(4)},
    };
}

TEST_F(KilledCoding, AtEveryPlaceOfAWindowIsFinishedOrUndoneByteForByte) {
    const std::string Plain = RandomBytes(Random, 3 * InPlaceWindowSize + 777);
    const std::string Coded = LibraryEncrypt(Plain, "killed at random");
    for (const WindowPlace& P : PlacesOfAWindow(Path("file"))) {
        for (const bool Finish : {true, false}) {
            SCOPED_TRACE(std::string(P.Place) + (Finish ? ", finished" : ", undone"));
            Write("file", Plain);
            InterruptInChild(P.Fault, true, "file");
            ASSERT_TRUE(HasJournal());
            ASSERT_NO_FATAL_FAILURE(ExpectPutRight(Finish, Plain, Coded));
        }
    }
}

// The same places met while the file's windows are encoded side by side with
// three other files' (four threads, one coder, as quorvath-cli works on large
// files): the file is put right as before, and so is every other file,
// wherever the kill left it. (Undoing reads the journal as it does for a file
// coded alone: the journals do not depend on how the windows were coded.)
TEST_F(KilledCoding, AtEveryPlaceOfAWindowCodedSideBySideEveryFileIsPutRight) {
    const std::string Plain = RandomBytes(Random, 3 * InPlaceWindowSize + 777);
    const std::string Coded = LibraryEncrypt(Plain, "killed at random");
    const std::vector<std::string> Others{"other1", "other2", "other3"};
    for (const WindowPlace& P : PlacesOfAWindow(Path("file"))) {
        {
            SCOPED_TRACE(P.Place);
            Write("file", Plain);
            for (const std::string& Other : Others)
                Write(Other, Plain);
            const pid_t Child = ::fork();
            if (Child == 0) {
                file_io::ArmFault(P.Fault);
                TSideBySide Shared(1, 4);
                std::vector<std::thread> Threads;
                for (const char* Name : {"file", "other1", "other2", "other3"})
                    Threads.emplace_back([this, &Shared, Name] {
                        try {
                            TCipherManager Manager;
                            Manager.InitKey("killed at random");
                            Manager.SideBySide = &Shared;
                            Manager.EncryptFile(Path(Name), "");
                        } catch (...) {
                            ::_exit(2);
                        }
                    });
                for (std::thread& Thread : Threads)
                    Thread.join();
                ::_exit(0); // the place was never met
            }
            int Status = 0;
            ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
            ASSERT_TRUE(WIFSIGNALED(Status) && WTERMSIG(Status) == SIGKILL) << Status;
            ASSERT_TRUE(HasJournal());
            ASSERT_NO_FATAL_FAILURE(ExpectPutRight(true, Plain, Coded));
            // The others, wherever the kill left them: whole, untouched, or
            // finished by the same command.
            for (const std::string& Other : Others) {
                if (Exists("." + Other + ".quorvath-journal")) {
                    const CliResult Done = Run(Coding(true, {"--in-place", Other}));
                    ASSERT_EQ(Done.Status, 0) << Done.Err;
                    EXPECT_TRUE(Read(Other) == Coded) << Other << " finished";
                } else {
                    const std::string Now = Read(Other);
                    EXPECT_TRUE(Now == Plain || Now == Coded) << Other << " without a journal";
                }
            }
            EXPECT_EQ(Run({"recover"}).Out.find("in place interrupted"), std::string::npos);
        }
    }
}

TEST_F(KilledCoding, InPlaceAtRandomMomentsIsFinishedOrUndoneByteForByte) {
    KillInPlace(3 * 4 * 1024 * 1024 + 777, 6);
}

TEST_F(KilledCoding, ANewDestinationAppearsWholeOrNotAtAllAndLeavesNothingBehind) {
    const std::string Plain = RandomBytes(Random, 3 * 1024 * 1024 + 5);
    const std::string Coded = LibraryEncrypt(Plain, "killed at random");
    Write("file", Plain);
    for (int Trial = 0; Trial < 8; ++Trial) {
        SCOPED_TRACE("trial " + std::to_string(Trial));
        std::filesystem::remove(Path("out"));
        KillAfter(Start(Coding(true, {"-o", "out", "file"})),
                  std::chrono::milliseconds(Random() % 60));
        const std::vector<std::string> Names = Listing();
        if (Exists("out")) {
            EXPECT_TRUE(Read("out") == Coded);
            EXPECT_EQ(Names, (std::vector<std::string>{"file", "out", "pp"}));
        } else {
            EXPECT_EQ(Names, (std::vector<std::string>{"file", "pp"}));
        }
    }
}

TEST_F(KilledCoding, ASecondCoderOfTheSameFileIsRefusedWhileTheFirstWorks) {
    const std::string Plain = RandomBytes(Random, 3 * InPlaceWindowSize);
    Write("file", Plain);
    // The first coder stops in the middle of its second window, holding the
    // file, until the second has been refused.
    file_io::TFault Fault;
    Fault.Kind = file_io::TFaultKind::Write;
    Fault.Effect = file_io::TFaultEffect::Stop;
    Fault.PathPart = Path("file");
    Fault.AfterBytes = InPlaceWindowSize + 5000;
    const pid_t First = InterruptInChild(Fault, true, "file");
    const CliResult Second = Run(Coding(true, {"--in-place", "file"}));
    ::kill(First, SIGCONT);
    int Status = 0;
    ::waitpid(First, &Status, 0);
    ASSERT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << Status;
    EXPECT_EQ(Second.Status, 1);
    EXPECT_EQ(Second.Err, "quorvath-cli: file: file is being coded by another process\n");
    EXPECT_TRUE(Read("file") == LibraryEncrypt(Plain, "killed at random")) << "coded once";
}

TEST_F(KilledCoding, ALockHeldByAnotherProgramStopsEveryCommandThatWritesTheFile) {
    Write("file", "held");
    TFileStream Holder(Path("file"), TFileStream::OpenMode::ReadWrite);
    Holder.Lock(true);
    for (const auto& Args : {Coding(true, {"--in-place", "file"}), Coding(true, {"file"}),
                             Coding(false, {"-o", "plain", "file"})}) {
        const CliResult Result = Run(Args);
        EXPECT_EQ(Result.Status, 1);
        EXPECT_EQ(Result.Err, "quorvath-cli: file: file is being coded by another process\n");
    }
    EXPECT_EQ(Read("file"), "held");
    EXPECT_EQ(Listing(), (std::vector<std::string>{"file", "pp"}));
}

TEST_F(KilledCoding, RecoverNamesTheFileHowFarItGotAndTheCommandsThatFinishOrUndoIt) {
    EXPECT_EQ(Run({"recover"}).Out, "No coding in place was interrupted.\n");
    const std::string Plain = RandomBytes(Random, 5 * 1024 * 1024);
    Write("file", Plain);
    {
        // Interrupted in its second window by a failing disk, in cbc.
        file_io::TFault Fault;
        Fault.PathPart = "/file";
        Fault.AfterBytes = 4 * 1024 * 1024 + 10;
        file_io::ArmFault(Fault);
        TCipherManager Manager;
        Manager.SetMode(cmCBC);
        Manager.InitKey("killed at random");
        EXPECT_THROW(Manager.EncryptFile(Path("file"), ""), EFileError);
        file_io::DisarmFault();
    }
    const std::string Full = std::filesystem::canonical(Path("file")).string();
    const CliResult Listed = Run({"recover"});
    EXPECT_EQ(Listed.Status, 0);
    EXPECT_EQ(Listed.Out, Full +
                              ": encryption in place interrupted (4194304 of 5242880 bytes coded)\n"
                              "  to finish: quorvath-cli encrypt --in-place --mode cbc '" +
                              Full +
                              "'\n  to undo:   quorvath-cli decrypt --in-place --mode cbc '" +
                              Full + "'\n");
    const CliResult Undone = Run(Coding(false, {"--in-place", "--mode", "cbc", "file"}));
    EXPECT_EQ(Undone.Status, 0) << Undone.Err;
    EXPECT_TRUE(Read("file") == Plain);
    EXPECT_EQ(Run({"recover"}).Out, "No coding in place was interrupted.\n");
}

class SlowKilledCoding : public KilledCoding {};

TEST_F(SlowKilledCoding, InPlaceFiftyTrialsOnSixtyFourMiB) {
    KillInPlace(64 * 1024 * 1024, 50);
}

} // namespace
} // namespace quorvath::test
