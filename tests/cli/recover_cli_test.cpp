// quorvath-cli recover and the journal from the command line: names that
// would steer a terminal or a shell, journals found from another state
// folder or by the paths given, groups finished by several workers, and the
// destinations that are never replaced.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cli/cli_fixture.h"
#include "crypto/files/file_io.h"
#include "crypto/files/journal_place.h"
#include "crypto/managers/coding_group.h"

namespace quorvath::test {
namespace {

constexpr const char* PassPhrase = "recovered";

// What bash prints for the command line Line.
std::string BashOutput(const std::string& Line) {
    int Pipe[2];
    if (::pipe(Pipe) != 0) return {};
    const pid_t Child = ::fork();
    if (Child == 0) {
        ::dup2(Pipe[1], STDOUT_FILENO);
        ::close(Pipe[0]);
        ::execl("/bin/bash", "bash", "-c", Line.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(Pipe[1]);
    std::string Out;
    char Buffer[4096];
    for (ssize_t N; (N = ::read(Pipe[0], Buffer, sizeof Buffer)) > 0;)
        Out.append(Buffer, static_cast<size_t>(N));
    ::close(Pipe[0]);
    ::waitpid(Child, nullptr, 0);
    return Out;
}

class RecoverCli : public CliTest {
  protected:
    void SetUp() override { Write("pp", std::string(PassPhrase) + "\n"); }
    void TearDown() override { file_io::DisarmFault(); }

    // Encryption of Name in place that fails in its second window.
    void Interrupt(const std::string& Name) {
        file_io::TFault Fault;
        Fault.PathPart = Path(Name);
        Fault.AfterBytes = InPlaceWindowSize + 10;
        file_io::ArmFault(Fault);
        TCipherManager Manager;
        Manager.InitKey(PassPhrase);
        EXPECT_THROW(Manager.EncryptFile(Path(Name), ""), EFileError);
        file_io::DisarmFault();
    }
    std::vector<std::string> Coding(bool Encrypt, std::vector<std::string> More) const {
        std::vector<std::string> Args{Encrypt ? "encrypt" : "decrypt", "-q", "--passphrase-file",
                                      "pp"};
        Args.insert(Args.end(), More.begin(), More.end());
        return Args;
    }

    StateHome State{Path("state")};
    std::mt19937_64 Random{22};
};

// A name with an escape sequence, a bell, a line break and a C1 control (as
// UTF-8) is shown escaped, and the commands quote it for the shell so that
// it is one word, the same name.
TEST_F(RecoverCli, NamesThatWouldSteerATerminalOrAShellAreEscapedAndQuoted) {
    const std::string Name = "red\x1b[31m\a\nline\xc2\x9b"
                             "2J'quote";
    const std::string Plain = RandomBytes(Random, 2 * InPlaceWindowSize);
    Write(Name, Plain);
    Interrupt(Name);
    const CliResult Listed = Run({"recover"});
    EXPECT_EQ(Listed.Status, 0) << Listed.Err;
    for (const char Control : {'\x1b', '\a', '\x9b'})
        EXPECT_EQ(Listed.Out.find(Control), std::string::npos) << Listed.Out;
    EXPECT_EQ(std::count(Listed.Out.begin(), Listed.Out.end(), '\n'), 3) << Listed.Out;
    const std::string Word = "$'" + FolderPath() + "/red\\x1b[31m\\x07\\nline\\xc2\\x9b2J\\'quote'";
    EXPECT_NE(Listed.Out.find("to finish: quorvath-cli encrypt --in-place " + Word + "\n"),
              std::string::npos)
        << Listed.Out;
    // The word, given to a shell, is the name.
    EXPECT_EQ(BashOutput("printf %s " + Word), Path(Name));
}

// Another state folder has no index of this user's journals: recover given
// the folder or the file finds the journal beside it all the same.
TEST_F(RecoverCli, PathsGivenAreLookedAtWhateverTheStateFolder) {
    Write("file", RandomBytes(Random, 2 * InPlaceWindowSize));
    Interrupt("file");
    StateHome Other(Path("other-state"));
    EXPECT_EQ(Run({"recover"}).Out, "No coding in place was interrupted.\n");
    for (const std::string& Given : {FolderPath(), Path("file"), std::string("file")}) {
        const CliResult Listed = Run({"recover", Given});
        EXPECT_EQ(Listed.Status, 0);
        EXPECT_EQ(Listed.Out.rfind(Path("file") + ": encryption in place interrupted", 0), 0u)
            << Given << ": " << Listed.Out;
    }
    EXPECT_EQ(Run(Coding(true, {"--in-place", "file"})).Status, 0);
    EXPECT_EQ(Run({"recover", FolderPath()}).Out, "No coding in place was interrupted.\n");
}

// A journal that cannot be acted upon is listed with its reason, and the
// tool says what removing it costs.
TEST_F(RecoverCli, ADamagedJournalIsListedWithWhatRemovingItCosts) {
    Write("file", RandomBytes(Random, 2 * InPlaceWindowSize));
    Interrupt("file");
    std::filesystem::resize_file(Path(".file.quorvath-journal"), 10);
    const CliResult Listed = Run({"recover"});
    EXPECT_EQ(Listed.Status, 0);
    EXPECT_NE(Listed.Out.find("is damaged"), std::string::npos) << Listed.Out;
    EXPECT_NE(Listed.Out.find("removing it leaves the file as it is now"), std::string::npos)
        << Listed.Out;
    const CliResult Refused = Run(Coding(true, {"--in-place", "file"}));
    EXPECT_EQ(Refused.Status, 1);
    EXPECT_TRUE(IsOneFailureLine(Refused.Err));
}

// Small files coded as a group, the process killed while it wrote them,
// then finished by two workers at once: every file right, nothing left.
TEST_F(RecoverCli, AGroupFinishedByTwoWorkersLeavesEveryFileRightAndNothingListed) {
    std::filesystem::create_directory(Path("files"));
    std::vector<std::string> Names, Plains;
    int64_t Total = 0;
    for (int I = 0; I < 60; ++I) {
        Names.push_back("files/f" + std::to_string(I));
        Plains.push_back(RandomBytes(Random, 500 + 31 * I));
        Write(Names.back(), Plains.back());
        Total += static_cast<int64_t>(Plains.back().size());
    }
    const pid_t Child = ::fork();
    if (Child == 0) {
        file_io::TFault Fault;
        Fault.PathPart = Path("files/f");
        Fault.AfterBytes = Total / 2;
        Fault.Effect = file_io::TFaultEffect::Kill;
        file_io::ArmFault(Fault);
        TCipherManager Manager;
        Manager.InitKey(PassPhrase);
        TCodingGroup Group(Manager);
        for (const std::string& Name : Names)
            Group.Add(Path(Name), "", actEncode, true, nullptr);
        Group.Flush();
        ::_exit(0);
    }
    int Status = 0;
    ::waitpid(Child, &Status, 0);
    ASSERT_TRUE(WIFSIGNALED(Status));
    std::vector<std::string> Args = {"-j", "2", "--in-place"};
    Args.insert(Args.end(), Names.begin(), Names.end());
    const CliResult Done = Run(Coding(true, Args));
    ASSERT_EQ(Done.Status, 0) << Done.Err;
    for (size_t I = 0; I < Names.size(); ++I)
        EXPECT_TRUE(Read(Names[I]) == LibraryEncrypt(Plains[I], PassPhrase)) << Names[I];
    EXPECT_EQ(Run({"recover", Path("files")}).Out, "No coding in place was interrupted.\n");
    for (const auto& Entry : std::filesystem::directory_iterator(Path("files")))
        EXPECT_FALSE(journal_place::IsJournalName(Entry.path().filename().string()))
            << Entry.path();
}

// --force replaces a file, never a device, a pipe or a socket; a file of
// the system that says it is empty but is not is refused, not coded empty.
TEST_F(RecoverCli, ForceNeverReplacesWhatIsNoFileAndSizesThatLieAreRefused) {
    Write("plain", "plain text");
    ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0600), 0);
    const CliResult Pipe = Run(Coding(true, {"--force", "-o", "pipe", "plain"}));
    EXPECT_EQ(Pipe.Status, 1);
    EXPECT_NE(Pipe.Err.find("not a regular file"), std::string::npos) << Pipe.Err;
    struct stat Info {};
    ASSERT_EQ(::lstat(Path("pipe").c_str(), &Info), 0);
    EXPECT_TRUE(S_ISFIFO(Info.st_mode));

    const CliResult Proc = Run(Coding(true, {"-o", "status_enc", "/proc/self/status"}));
    EXPECT_EQ(Proc.Status, 1);
    EXPECT_NE(Proc.Err.find("holds more than the 0 bytes its size says"), std::string::npos)
        << Proc.Err;
    EXPECT_FALSE(Exists("status_enc"));
}

} // namespace
} // namespace quorvath::test
