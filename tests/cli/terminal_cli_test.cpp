// What a person types at the terminal, through a pseudo-terminal: pass
// phrases with echo off, the second asking of encrypt, per-file pass
// phrases, a password text, the progress line, and the terminal's echo
// after an interrupt.
#include <csignal>
#include <termios.h>

#include "cli/cli_fixture.h"
#include "crypto/protection/text_encoding.h"

namespace quorvath::test {
namespace {

using TerminalCli = CliTest;

TEST_F(TerminalCli, EncryptRefusesTwoDifferentPassPhrasesAndEchoesNeither) {
    Write("a.txt", "plain");
    PtySession Session({"encrypt", "a.txt"}, FolderPath());
    ASSERT_TRUE(Session.Expect("Pass phrase: ")) << Session.Transcript();
    Session.Type("first secret\n");
    ASSERT_TRUE(Session.Expect("Pass phrase again: ")) << Session.Transcript();
    Session.Type("second secret\n");
    EXPECT_EQ(Session.Wait(), 1);
    EXPECT_NE(Session.Transcript().find("quorvath-cli: pass phrase: the two pass phrases differ"),
              std::string::npos)
        << Session.Transcript();
    EXPECT_EQ(Session.Transcript().find("secret"), std::string::npos) << Session.Transcript();
    EXPECT_FALSE(Exists("a_enc.txt"));
    EXPECT_EQ(Read("a.txt"), "plain");
}

TEST_F(TerminalCli, ATypedPassPhraseBecomesBytesByTheLibrarysRule) {
    const std::string Plain = RandomText(Random, 1000);
    Write("a.bin", Plain);
    const std::string Typed = "p\xC3\xA4ss w\xC3\xB6rd \xE2\x82\xAC"; // "päss wörd €" in UTF-8
    {
        PtySession Session({"encrypt", "a.bin"}, FolderPath());
        ASSERT_TRUE(Session.Expect("Pass phrase: "));
        Session.Type(Typed + "\n");
        ASSERT_TRUE(Session.Expect("Pass phrase again: "));
        Session.Type(Typed + "\n");
        EXPECT_EQ(Session.Wait(), 0) << Session.Transcript();
        EXPECT_EQ(Session.Transcript().find("w\xC3\xB6rd"), std::string::npos);
    }
    // Windows-1252 bytes, as the old program hashed them.
    ASSERT_EQ(PassPhraseBytes(Typed), "p\xE4ss w\xF6rd \x80");
    EXPECT_EQ(Read("a_enc.bin"), LibraryEncrypt(Plain, "p\xE4ss w\xF6rd \x80"));

    std::filesystem::remove(Path("a.bin"));
    PtySession Back({"decrypt", "a_enc.bin"}, FolderPath());
    ASSERT_TRUE(Back.Expect("Pass phrase: "));
    Back.Type(Typed + "\n");
    EXPECT_EQ(Back.Wait(), 0) << Back.Transcript();
    EXPECT_EQ(Back.Transcript().find("again"), std::string::npos); // decrypt asks once
    EXPECT_EQ(Read("a.bin"), Plain);
}

TEST_F(TerminalCli, PerFileAsksForEachFileAndAMismatchFailsOnlyThatFile) {
    Write("one", "first file");
    Write("two", "second file");
    Write("three", "third file");
    // One file after another whatever -j says: each file's line comes before
    // the next file's question.
    PtySession Session({"encrypt", "--per-file", "-j", "3", "one", "two", "three"}, FolderPath());
    struct Answer {
        const char* Name;
        const char* Lines;
        const char* Outcome;
    };
    const Answer Answers[] = {
        {"one", "alpha\nalpha\n", "encrypted one -> one_enc"},
        {"two", "beta\ngamma\n", "quorvath-cli: two: the two pass phrases differ"},
        {"three", "delta\ndelta\n", "encrypted three -> three_enc"}};
    for (const Answer& A : Answers) {
        ASSERT_TRUE(Session.Expect(std::string("Pass phrase for ") + A.Name + ": "))
            << Session.Transcript();
        const std::string Both = A.Lines;
        const size_t Break = Both.find('\n') + 1;
        Session.Type(Both.substr(0, Break));
        ASSERT_TRUE(Session.Expect("Pass phrase again: "));
        Session.Type(Both.substr(Break));
        ASSERT_TRUE(Session.Expect(A.Outcome)) << Session.Transcript();
    }
    EXPECT_EQ(Session.Wait(), 1);
    EXPECT_EQ(Read("one_enc"), LibraryEncrypt("first file", "alpha"));
    EXPECT_FALSE(Exists("two_enc"));
    EXPECT_EQ(Read("three_enc"), LibraryEncrypt("third file", "delta"));
}

TEST_F(TerminalCli, PassFileTextAndPassPhraseTypedAtTheTerminal) {
    {
        PtySession Create({"passfile", "create", "typed.psw"}, FolderPath());
        ASSERT_TRUE(Create.Expect("Ctrl-D")) << Create.Transcript();
        Create.Type("user: me\npassword: 1234\n");
        Create.Type("\x04"); // Ctrl-D at the start of a line ends the text
        ASSERT_TRUE(Create.Expect("Pass phrase: ")) << Create.Transcript();
        Create.Type("vault\n");
        ASSERT_TRUE(Create.Expect("Pass phrase again: "));
        Create.Type("vault\n");
        EXPECT_EQ(Create.Wait(), 0) << Create.Transcript();
    }
    TCipherManager Manager;
    Manager.InitKey("vault");
    EXPECT_EQ(Manager.DecryptText(Read("typed.psw")), "user: me\r\npassword: 1234\r\n");

    PtySession Show({"passfile", "show", "typed.psw"}, FolderPath());
    ASSERT_TRUE(Show.Expect("Pass phrase: "));
    Show.Type("vault\n");
    EXPECT_EQ(Show.Wait(), 0);
    // The terminal turns the printed LF line breaks into CR LF.
    EXPECT_NE(Show.Transcript().find("user: me\r\npassword: 1234\r\n"), std::string::npos)
        << Show.Transcript();
}

TEST_F(TerminalCli, ProgressIsDrawnOnATerminalUnlessQuiet) {
    Write("big.bin", std::string(3 << 20, 'x'));
    Write("pass", "p\n");
    {
        PtySession Session({"encrypt", "--passphrase-file", "pass", "big.bin"}, FolderPath());
        EXPECT_EQ(Session.Wait(), 0) << Session.Transcript();
        EXPECT_NE(Session.Transcript().find("big.bin  100%  3.1 MB"), std::string::npos)
            << Session.Transcript();
        EXPECT_NE(Session.Transcript().find("encrypted big.bin -> big_enc.bin"), std::string::npos);
    }
    PtySession Quiet(
        {"decrypt", "-q", "--passphrase-file", "pass", "-o", "back.bin", "big_enc.bin"},
        FolderPath());
    EXPECT_EQ(Quiet.Wait(), 0);
    EXPECT_EQ(Quiet.Transcript(), "");
    EXPECT_EQ(Read("back.bin"), Read("big.bin"));

    // Several files, side by side or not: one line for the run, its bytes
    // over those of all files, no file's own.
    for (const char* Jobs : {"1", "2"}) {
        PtySession Run(
            {"encrypt", "--force", "-j", Jobs, "--passphrase-file", "pass", "big.bin", "back.bin"},
            FolderPath());
        EXPECT_EQ(Run.Wait(), 0) << Run.Transcript();
        EXPECT_NE(Run.Transcript().find("/2 files  "), std::string::npos) << Run.Transcript();
        EXPECT_EQ(Run.Transcript().find("big.bin  "), std::string::npos) << Run.Transcript();
        EXPECT_NE(Run.Transcript().find("encrypted back.bin -> back_enc.bin"), std::string::npos);
    }
}

TEST_F(TerminalCli, AnInterruptAtThePromptGivesTheTerminalItsEchoBack) {
    Write("a.txt", "plain");
    PtySession Session({"encrypt", "a.txt"}, FolderPath());
    ASSERT_TRUE(Session.Expect("Pass phrase: "));
    Session.Type("half typed\x03"); // Ctrl-C
    EXPECT_EQ(Session.Wait(), -SIGINT);
    termios Modes{};
    ASSERT_EQ(tcgetattr(Session.MasterFd(), &Modes), 0);
    EXPECT_TRUE(Modes.c_lflag & ECHO);
    EXPECT_FALSE(Exists("a_enc.txt"));
}

// The progress line's first report comes before the first piece is coded,
// and the file is far too long to be coded meanwhile: the interrupt arrives
// while it is being coded.
TEST_F(TerminalCli, AnInterruptAbandonsANewDestinationWithoutATrace) {
    WriteEndless("big.bin");
    Write("pass", "p\n");
    const std::vector<std::string> Before = Listing();
    PtySession Session({"encrypt", "--passphrase-file", "pass", "big.bin", "other.bin"},
                       FolderPath());
    ASSERT_TRUE(Session.Expect("big.bin    0%")) << Session.Transcript();
    Session.Signal(SIGINT);
    EXPECT_EQ(Session.Wait(), 1);
    EXPECT_NE(Session.Transcript().find("quorvath-cli: big.bin: interrupted; nothing was written"),
              std::string::npos)
        << Session.Transcript();
    EXPECT_EQ(Listing(), Before); // neither the destination nor a temporary file
}

// A file coded in place is finished, so it must be one that ends: the
// interrupt has to come while it is coded. Each try checks what happened;
// a try whose file was done before the interrupt arrived (a busy machine)
// is made again with a file four times as long.
TEST_F(TerminalCli, AnInterruptFinishesAFileCodedInPlaceAndLeavesTheRest) {
    bool Met = false;
    for (size_t Size = 16 << 20; !Met && Size <= size_t{1} << 30; Size *= 4) {
        SCOPED_TRACE(std::to_string(Size >> 20) + " MiB");
        StartAfresh();
        const std::string Plain(Size, 'p');
        Write("big.bin", Plain);
        Write("next.bin", "next");
        Write("pass", "p\n");
        PtySession Session({"encrypt", "-j", "1", "--in-place", "--passphrase-file", "pass",
                            "big.bin", "next.bin"},
                           FolderPath());
        ASSERT_TRUE(Session.Expect("0/2 files    0%")) << Session.Transcript();
        Session.Signal(SIGINT);
        const int Status = Session.Wait();
        EXPECT_NE(Session.Transcript().find("encrypted big.bin in place"), std::string::npos);
        EXPECT_TRUE(Read("big.bin") == LibraryEncrypt(Plain, "p")); // whole, not half coded
        Met = Read("next.bin") == "next";
        if (!Met) continue; // the interrupt came after big.bin: every file coded
        EXPECT_EQ(Status, 1);
        EXPECT_NE(
            Session.Transcript().find("quorvath-cli: interrupted: 1 file(s) left as they were"),
            std::string::npos)
            << Session.Transcript();
    }
    EXPECT_TRUE(Met) << "no interrupt arrived while the file was coded";
}

} // namespace
} // namespace quorvath::test
