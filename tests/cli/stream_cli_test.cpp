// encrypt and decrypt of a stream: "-" as FILE reads standard input, "-o -"
// writes standard output. The bytes are those of coding a file of the same
// content, whatever the length and however the pipe splits it; a wrong pass
// phrase writes nothing; a reader that goes away is a failure.
#include "cli/cli_fixture.h"
#include "crypto/protection/protection.h"

namespace quorvath::test {
namespace {

// The phrase without its line end is what LibraryEncrypt takes; kPassLine below is the same phrase
// as the program reads it from descriptor 3, one line with its LF. kPassLine is built from kPass,
// so kPass has to be initialised first.
const std::string kPass = "correct horse";
const std::string kPassLine = kPass + "\n";

// RunPiped feeds the program through a pipe, and the tests hold what it writes against
// LibraryEncrypt, which codes the same bytes without the command line tool.
class StreamCli : public CliTest {
  protected:
    // quorvath-cli with the pass phrase on descriptor 3 and Stdin coming
    // through a pipe in pieces of these sizes.
    CliResult RunPiped(const std::vector<std::string>& Args, const std::string& Stdin,
                       std::vector<size_t> Pieces = {1, 7, 4095, 65537, 3, 1 << 20},
                       const std::string& PassLine = kPassLine) const {
        // Designated initialisers have to follow the order of the members in CliInput. Those left
        // out keep their defaults: stderr stays apart from Out, and standard output has a reader.
        // With the default Pieces, an input of 9 bytes arrives as 1, 7 and 1.
        return RunCli(Args, {.WorkDir = FolderPath(),
                             .Stdin = Stdin,
                             .Fd3 = PassLine,
                             .StdinPieces = std::move(Pieces)});
    }
};

TEST_F(StreamCli, EveryLengthCodesAsAFileDoesHoweverThePipeSplitsIt) {
    const int64_t Window = InPlaceWindowSize;
    // The lengths lie on both sides of each boundary: 7, 8 and 9 around Blowfish's block of 8
    // bytes, 4095 to 4097 around 4096, and one byte either side of the window. The last one gives
    // two whole windows and a rest of 4097 bytes; 0 is the empty stream.
    const int64_t Lengths[] = {0,    1,    7,          8,      9,          4095,
                               4096, 4097, Window - 1, Window, Window + 1, 2 * Window + 4097};
    for (const int64_t Length : Lengths) {
        SCOPED_TRACE(Length);
        // Each length needs a folder without the last one's "new": encrypt refuses a destination
        // that exists unless --force is given.
        StartAfresh();
        const std::string Plain = RandomText(Random, static_cast<size_t>(Length));
        const std::string Coded = LibraryEncrypt(Plain, kPass);

        // No -o here: the coded form of "-" goes to standard output by default. The decrypt below
        // asks for the same with "-o -", so both spellings are run.
        const CliResult Encrypted = RunPiped({"encrypt", "--passphrase-fd", "3", "-"}, Plain);
        EXPECT_EQ(Encrypted.Status, 0) << Encrypted.Err;
        EXPECT_EQ(Encrypted.Err, "");
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing two long byte strings, as
        // EXPECT_EQ would.
        EXPECT_TRUE(Encrypted.Out == Coded);

        const CliResult Decrypted =
            RunPiped({"decrypt", "--passphrase-fd", "3", "-", "-o", "-"}, Coded);
        EXPECT_EQ(Decrypted.Status, 0) << Decrypted.Err;
        EXPECT_TRUE(Decrypted.Out == Plain);

        // A named file to standard output, standard input to a named file.
        Write("coded", Coded);
        const CliResult FromFile =
            RunWithFd3({"decrypt", "--passphrase-fd", "3", "-o", "-", "coded"}, kPassLine);
        EXPECT_EQ(FromFile.Status, 0) << FromFile.Err;
        EXPECT_TRUE(FromFile.Out == Plain);
        const CliResult ToFile =
            RunPiped({"encrypt", "--passphrase-fd", "3", "-", "-o", "new"}, Plain);
        EXPECT_EQ(ToFile.Status, 0) << ToFile.Err;
        // With a named destination standard output carries no data, so the usual report line
        // appears there, and the source is called "standard input".
        EXPECT_EQ(ToFile.Out, "encrypted standard input -> new\n");
        EXPECT_TRUE(Read("new") == Coded);
    }
}

TEST_F(StreamCli, AWrongPassPhraseWritesNothingAnywhere) {
    // One and a half windows, so the input does not end within the first one.
    const std::string Plain = RandomText(Random, 3 * InPlaceWindowSize / 2);
    const std::string Coded = LibraryEncrypt(Plain, kPass);
    Write("coded", Coded);
    const std::vector<std::string> Commands[] = {
        {"decrypt", "--passphrase-fd", "3", "-"},
        {"decrypt", "--passphrase-fd", "3", "-", "-o", "plain"},
        {"decrypt", "--passphrase-fd", "3", "-o", "-", "coded"},
    };
    for (const auto& Args : Commands) {
        SCOPED_TRACE(Args.back());
        // The third command takes its input from the file "coded" and has no use for the piped
        // bytes. The pass phrase given here replaces the default kPassLine.
        const CliResult Result = RunPiped(Args, Coded, {65536}, "wrong horse\n");
        EXPECT_EQ(Result.Status, 1);
        EXPECT_EQ(Result.Out, "");
        EXPECT_TRUE(IsOneFailureLine(Result.Err));
        // Status 1 alone would fit other failures too; these words show that the content check
        // refused the decoding.
        EXPECT_NE(Result.Err.find("probably wrong"), std::string::npos) << Result.Err;
        EXPECT_EQ(Listing(), std::vector<std::string>{"coded"});
    }
    // --no-check decrypts all the same, to what the key gives.
    const CliResult Forced = RunPiped({"decrypt", "--no-check", "--passphrase-fd", "3", "-"}, Coded,
                                      {65536}, "wrong horse\n");
    EXPECT_EQ(Forced.Status, 0) << Forced.Err;
    // A wrong key gives noise, so only the length can be foretold: decoding keeps it.
    EXPECT_EQ(Forced.Out.size(), Coded.size());
}

TEST_F(StreamCli, AReaderThatWentAwayIsAFailure) {
    const std::string Plain = RandomText(Random, 100000);
    Write("plain", Plain);
    const std::vector<std::string> Commands[] = {
        {"encrypt", "--passphrase-fd", "3", "-"},
        {"encrypt", "--passphrase-fd", "3", "-o", "-", "plain"},
    };
    for (const auto& Args : Commands) {
        // RunCli is called directly because RunPiped cannot set StdoutGone. StdinPieces stays
        // empty, so standard input is a file here.
        const CliResult Result = RunCli(
            Args, {.WorkDir = FolderPath(), .Stdin = Plain, .Fd3 = kPassLine, .StdoutGone = true});
        EXPECT_EQ(Result.Status, 1) << Args.back();
        EXPECT_TRUE(IsOneFailureLine(Result.Err));
        // Writing to a pipe without a reader raises SIGPIPE, which by default ends the process,
        // and Status would then be -13. Status 1 with this message needs the write to return its
        // error to the program instead.
        EXPECT_NE(Result.Err.find("Cannot write file standard output: Broken pipe"),
                  std::string::npos)
            << Result.Err;
    }
}

TEST_F(StreamCli, AnExistingDestinationIsReplacedOnlyWithForce) {
    const std::string Plain = RandomText(Random, 5000);
    Write("taken", "keep me");
    const CliResult Refused =
        RunPiped({"encrypt", "--passphrase-fd", "3", "-", "-o", "taken"}, Plain);
    EXPECT_EQ(Refused.Status, 1);
    EXPECT_EQ(Refused.Err, "quorvath-cli: taken: exists; not replaced without --force "
                           "(standard input was not coded)\n");
    EXPECT_EQ(Read("taken"), "keep me");
    const CliResult Forced =
        RunPiped({"encrypt", "--force", "--passphrase-fd", "3", "-", "-o", "taken"}, Plain);
    EXPECT_EQ(Forced.Status, 0) << Forced.Err;
    EXPECT_TRUE(Read("taken") == LibraryEncrypt(Plain, kPass));
}

TEST_F(StreamCli, CommandLinesAStreamCannotServeAreRefusedBeforeReading) {
    Write("a", "a");
    struct Case {
        std::vector<std::string> Args;
        std::string Subject;
    };
    // Subject is what the failure line has to name: the argument or option that clashes with the
    // stream. Descriptor 0 for the pass phrase clashes because standard input already holds the
    // data.
    const Case Cases[] = {
        {{"encrypt", "--passphrase-fd", "3", "-", "a"}, "FILE"},
        {{"encrypt", "--passphrase-fd", "3", "a", "-"}, "FILE"},
        {{"encrypt", "--passphrase-fd", "3", "--in-place", "-"}, "--in-place"},
        {{"decrypt", "--passphrase-fd", "0", "-"}, "--passphrase-fd"},
        {{"encrypt", "--passphrase-fd", "3", "-o", "-", "a", "a"}, "--output"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Args.back());
        const CliResult Result = RunPiped(C.Args, "data");
        // Status 2 stands for a command line that is refused, 1 for a run that failed.
        EXPECT_EQ(Result.Status, 2);
        EXPECT_TRUE(IsOneFailureLine(Result.Err));
        // rfind with position 0 can match only at the very start, so this tests a prefix.
        EXPECT_EQ(Result.Err.rfind("quorvath-cli: " + C.Subject + ": ", 0), 0u) << Result.Err;
        EXPECT_EQ(Listing(), std::vector<std::string>{"a"});
    }
}

TEST_F(StreamCli, EncryptedBytesAreNotWrittenToATerminal) {
    Write("pass", kPassLine);
    Write("a", "some text");
    // The pass phrase comes from a file, so the program asks nothing and the test has nothing to
    // type.
    PtySession Session({"encrypt", "--passphrase-file", "pass", "-o", "-", "a"}, FolderPath());
    EXPECT_TRUE(Session.Expect("not written to a terminal"));
    EXPECT_EQ(Session.Wait(), 2);
}

} // namespace
} // namespace quorvath::test
