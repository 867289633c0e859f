// quorvath-cli killed (kill -9) at random moments while it codes: a file
// coded in place is always put right by finishing or undoing the work, a new
// destination never leaves a half-written file or a leftover, and a second
// coder of a file is refused while the first works.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "cli/cli_fixture.h"
#include "crypto/protection/coding_journal.h"
#include "crypto/protection/exceptions.h"
#include "crypto/protection/file_io.h"
#include "crypto/protection/stream.h"

namespace quorvath::test {
namespace {

using Clock = std::chrono::steady_clock;

class KilledCoding : public CliTest {
  protected:
    void SetUp() override { Write("pp", "killed at random\n"); }

    // quorvath-cli started in the folder, its output thrown away.
    pid_t Start(const std::vector<std::string>& Args) const {
        std::vector<std::string> Words{QUORVATH_CLI_PATH};
        Words.insert(Words.end(), Args.begin(), Args.end());
        const pid_t Child = ::fork();
        if (Child == 0) {
            ::setsid();
            if (::chdir(FolderPath().c_str()) != 0) ::_exit(126);
            const int Null = ::open("/dev/null", O_RDWR);
            ::dup2(Null, STDIN_FILENO);
            ::dup2(Null, STDOUT_FILENO);
            ::dup2(Null, STDERR_FILENO);
            std::vector<char*> Argv;
            for (std::string& Word : Words)
                Argv.push_back(Word.data());
            Argv.push_back(nullptr);
            ::execv(Argv[0], Argv.data());
            ::_exit(127);
        }
        return Child;
    }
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
    // A journal with a complete record: one killed before its first record
    // is whole holds nothing, and the file was not touched yet.
    bool HasJournal() const { return !TCodingJournal::LoadAll().empty(); }

    std::vector<std::string> Coding(bool Encrypt, std::vector<std::string> More) const {
        std::vector<std::string> Args{Encrypt ? "encrypt" : "decrypt", "-q", "--passphrase-file",
                                      "pp"};
        Args.insert(Args.end(), More.begin(), More.end());
        return Args;
    }

    // Kills in-place encryption of a file of Size bytes at random moments,
    // Trials times; after each, finishing or undoing must give the file as an
    // uninterrupted run would.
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
            const CliResult Listed = Run({"recover"});
            EXPECT_NE(Listed.Out.find("file: encryption in place interrupted"), std::string::npos)
                << Listed.Out;
            const CliResult Done = Run(Coding(Finish, {"--in-place", "file"}));
            ASSERT_EQ(Done.Status, 0) << Done.Err;
            ASSERT_TRUE(Read("file") == (Finish ? Coded : Plain))
                << (Finish ? "finished" : "undone");
            EXPECT_FALSE(HasJournal());
        }
        // A run of trials that never met the journal tests nothing.
        EXPECT_GT(Interrupted, 0);
        RecordProperty("trials", Trials);
        RecordProperty("interrupted_with_journal", Interrupted);
    }

    StateHome State{Path("state")};
};

TEST_F(KilledCoding, InPlaceIsFinishedOrUndoneByteForByte) {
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
    const std::string Plain = RandomBytes(Random, 48 * 1024 * 1024);
    Write("file", Plain);
    const pid_t First = Start(Coding(true, {"--in-place", "file"}));
    // The first is coding once its journal exists.
    const auto Deadline = Clock::now() + std::chrono::seconds(60);
    while (!HasJournal() && Clock::now() < Deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    const CliResult Second = Run(Coding(true, {"--in-place", "file"}));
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
