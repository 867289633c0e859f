// passfile create and show run as a program: the editor's format (CR LF
// lines, MIME Base 64, no line break at the end), the viewer's text, and the
// refusals.
#include <cryptopp/base64.h>
#include <cryptopp/filters.h>

#include "cli/cli_fixture.h"

namespace quorvath::test {
namespace {

const std::string kPass = "pass file phrase";
const std::string kPassLine = kPass + "\n";

std::string LibraryDecryptText(const std::string& Stored, const std::string& PassPhrase) {
    TCipherManager Manager;
    Manager.InitKey(PassPhrase);
    return Manager.DecryptText(Stored);
}

std::string LibraryEncryptText(const std::string& Text, const std::string& PassPhrase) {
    TCipherManager Manager;
    Manager.InitKey(PassPhrase);
    return Manager.EncryptText(Text);
}

// Whether Text is exactly what a standard Base 64 encoder writes for some
// bytes, without line breaks.
bool IsPlainBase64(const std::string& Text) {
    std::string Bytes, Again;
    CryptoPP::StringSource(Text, true,
                           new CryptoPP::Base64Decoder(new CryptoPP::StringSink(Bytes)));
    CryptoPP::StringSource(Bytes, true,
                           new CryptoPP::Base64Encoder(new CryptoPP::StringSink(Again), false));
    return Again == Text;
}

using PassFileCli = CliTest;

TEST_F(PassFileCli, CreateWritesTheEditorsFormatAndShowGivesTheTextBack) {
    struct Case {
        std::string Given; // the text file's bytes
        std::string Coded; // the text the cipher gets
        std::string Shown; // what show prints
    };
    const Case Cases[] = {
        {"first line\nsecond\n", "first line\r\nsecond\r\n", "first line\nsecond\n"},
        {"windows\r\nlines", "windows\r\nlines", "windows\nlines"},
        {"abcde", "abcde", "abcde"}, // 5 characters: 8 of Base 64 with a pad
        // The cipher gets Windows-1252 where the text allows, as the old
        // program reads it; UTF-8 where it does not, and where the
        // Windows-1252 bytes would read back as other text.
        {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xE9 \x80", "caf\xC3\xA9 \xE2\x82\xAC"},
        {"caf\xE9 \x80", "caf\xE9 \x80", "caf\xC3\xA9 \xE2\x82\xAC"}, // Windows-1252 in
        {"\xCE\xA9 caf\xC3\xA9", "\xCE\xA9 caf\xC3\xA9",
         "\xCE\xA9 caf\xC3\xA9"},                                     // no byte for Omega
        {"\xC3\x83\xC2\xA9", "\xC3\x83\xC2\xA9", "\xC3\x83\xC2\xA9"}, // "\u00C3\u00A9"
        {"", "", ""},
    };
    for (const Case& C : Cases) {
        StartAfresh();
        Write("text.txt", C.Given);
        const CliResult Created = RunWithFd3(
            {"passfile", "create", "my.psw", "--from", "text.txt", "--passphrase-fd", "3"},
            kPassLine);
        ASSERT_EQ(Created.Status, 0) << Created.Err;
        EXPECT_EQ(Created.Err, "");
        const std::string Stored = Read("my.psw");
        EXPECT_EQ(Stored.size(), 4 * ((C.Coded.size() + 2) / 3)) << C.Given;
        EXPECT_TRUE(IsPlainBase64(Stored)) << Stored;
        EXPECT_EQ(Stored, LibraryEncryptText(C.Coded, kPass)) << C.Given;
        EXPECT_EQ(Listing(), (std::vector<std::string>{"my.psw", "text.txt"}));

        const CliResult Shown =
            RunWithFd3({"passfile", "show", "--passphrase-fd", "3", "my.psw"}, kPassLine);
        EXPECT_EQ(Shown.Status, 0) << Shown.Err;
        EXPECT_EQ(Shown.Out, C.Shown);
        EXPECT_EQ(Shown.Err, "");
    }
}

TEST_F(PassFileCli, CreateReadsStandardInputAndShowReadsWhatTheLibraryWrote) {
    const CliResult Created =
        RunWithFd3({"passfile", "create", "in.psw", "--from", "-", "--passphrase-fd", "3"},
                   kPassLine, "from stdin\n");
    ASSERT_EQ(Created.Status, 0) << Created.Err;
    EXPECT_EQ(LibraryDecryptText(Read("in.psw"), kPass), "from stdin\r\n");

    // A file of the old program: Windows-1252 text with CR LF lines, and a
    // line break that an editor added after the Base 64 text.
    Write("old.psw", LibraryEncryptText("Gr\xFC\xDF"
                                        "e\r\nline 2",
                                        kPass) +
                         "\r\n");
    const CliResult Shown = RunWithFd3(
        {"passfile", "show", "old.psw", "--passphrase-file", "/dev/stdin"}, "", kPassLine);
    EXPECT_EQ(Shown.Status, 0) << Shown.Err;
    EXPECT_EQ(Shown.Out, "Gr\xC3\xBC\xC3\x9F"
                         "e\nline 2");
}

TEST_F(PassFileCli, RefusalsAndFailuresLoseNothing) {
    Write("text.txt", "new text");
    Write("taken.psw", "old contents");
    Write("not64.psw", "this is not base 64!");
    struct Case {
        const char* What;
        std::vector<std::string> Args;
        int Status;
        std::string Err;
    };
    const Case Cases[] = {
        {"existing file",
         {"passfile", "create", "taken.psw", "--from", "text.txt", "--passphrase-fd", "3"},
         1,
         "quorvath-cli: taken.psw: exists; not replaced without --force\n"},
        {"missing text file",
         {"passfile", "create", "new.psw", "--from", "none.txt", "--passphrase-fd", "3"},
         1,
         "quorvath-cli: new.psw: Cannot open file none.txt: No such file or directory\n"},
        {"missing folder",
         {"passfile", "create", "no/new.psw", "--from", "text.txt", "--passphrase-fd", "3"},
         1,
         "quorvath-cli: no/new.psw: Cannot create file no/new.psw: No such file or directory\n"},
        {"not Base 64",
         {"passfile", "show", "not64.psw", "--passphrase-fd", "3"},
         1,
         "quorvath-cli: not64.psw: Input is not an valid MIME Base 64 Format.\n"},
        {"missing password file",
         {"passfile", "show", "none.psw", "--passphrase-fd", "3"},
         1,
         "quorvath-cli: none.psw: Cannot open file none.psw: No such file or directory\n"},
        {"folder",
         {"passfile", "show", ".", "--passphrase-fd", "3"},
         1,
         "quorvath-cli: .: Cannot open file .: Is a directory\n"},
        {"no terminal for the text",
         {"passfile", "create", "new.psw", "--passphrase-fd", "3"},
         2,
         "quorvath-cli: --from: no terminal to type the text on; give --from TEXTFILE or --from "
         "- for standard input\n"},
        {"no terminal for the pass phrase",
         {"passfile", "show", "taken.psw"},
         2,
         "quorvath-cli: pass phrase: no terminal to ask on; give --passphrase-file PATH or "
         "--passphrase-fd N\n"},
        {"no subcommand", {"passfile"}, 2, ""},
    };
    const std::vector<std::string> Before = Listing();
    for (const Case& C : Cases) {
        const CliResult Result = RunWithFd3(C.Args, kPassLine);
        EXPECT_EQ(Result.Status, C.Status) << C.What;
        if (!C.Err.empty()) {
            EXPECT_EQ(Result.Err, C.Err) << C.What;
        }
        EXPECT_TRUE(IsOneFailureLine(Result.Err)) << C.What;
        EXPECT_EQ(Result.Out, "") << C.What;
        EXPECT_EQ(Listing(), Before) << C.What; // no temporary file is left either
        EXPECT_EQ(Read("taken.psw"), "old contents") << C.What;
    }

    const CliResult Forced = RunWithFd3({"passfile", "create", "taken.psw", "--force", "--from",
                                         "text.txt", "--passphrase-fd", "3"},
                                        kPassLine);
    EXPECT_EQ(Forced.Status, 0) << Forced.Err;
    EXPECT_EQ(LibraryDecryptText(Read("taken.psw"), kPass), "new text");
}

} // namespace
} // namespace quorvath::test
