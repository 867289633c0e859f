// list, selftest, --help, --version and the usage errors of the command
// line itself.
#include "cli/cli_fixture.h"
#include "crypto/managers/hash_manager.h"
#include "crypto/protection/string_format.h"

namespace quorvath::test {
namespace {

using ListCli = CliTest;

// The words of a line, split where two or more blanks stand.
std::vector<std::string> Cells(const std::string& Line) {
    // Only a run of two or more blanks ends a cell, so single blanks stay inside it: "copy  1
    // TStringFormat  copy Input to Output" gives four cells, the last one whole.
    std::vector<std::string> Found;
    size_t At = 0;
    while (At < Line.size()) {
        const size_t Gap = Line.find("  ", At);
        // With no gap left, Gap is npos and the length is far past the end; substr cuts it to the
        // rest of the line, and the next line leaves the loop.
        Found.push_back(Line.substr(At, Gap - At));
        if (Gap == std::string::npos) break;
        // Skips the whole run, however wide the column was padded. After trailing blanks this is
        // npos, which ends the loop without adding an empty cell.
        At = Line.find_first_not_of(' ', Gap);
    }
    return Found;
}

// Splits at each newline and drops it. "a\n\nb\n" gives "a", "" and "b": a blank line counts, the
// newline at the end adds nothing, and empty text gives no lines. The tests below rely on this
// when they compare line counts with registry counts.
std::vector<std::string> Lines(const std::string& Text) {
    std::vector<std::string> Found;
    for (size_t At = 0; At < Text.size();) {
        const size_t End = Text.find('\n', At);
        Found.push_back(Text.substr(At, End - At));
        At = End + 1;
    }
    return Found;
}

TEST_F(ListCli, ListsTheRegistriesInOrderWithTheManagersDescriptions) {
    const CliResult Ciphers = Run({"list", "ciphers"});
    EXPECT_EQ(Ciphers.Status, 0);
    const auto CipherLines = Lines(Ciphers.Out);
    // Has to be an ASSERT: the loop indexes CipherLines by registry position, and a short listing
    // would be read past its end.
    ASSERT_EQ(CipherLines.size(), static_cast<size_t>(CipherRegistry().Count()));
    for (int I = 0; I < CipherRegistry().Count(); ++I) {
        TCipherManager Manager;
        Manager.SetActiveCipherClass(CipherRegistry().ClassAt(I));
        EXPECT_EQ(
            Cells(CipherLines[I]),
            (std::vector<std::string>{Manager.Algorithm(), CipherRegistry().ClassAt(I)->ClassName,
                                      Manager.Description()}));
    }
    // Cells drops the padding and the loop takes its expected words from the registry, so these
    // look at the raw text for fixed names, the gap after them and a description that ends its
    // line.
    EXPECT_NE(Ciphers.Out.find("Blowfish  "), std::string::npos);
    EXPECT_NE(Ciphers.Out.find("TCipher_Blowfish  "), std::string::npos);
    EXPECT_NE(Ciphers.Out.find("  448bit Key\n"), std::string::npos);

    const CliResult Hashes = Run({"list", "hashes"});
    EXPECT_EQ(Hashes.Status, 0);
    const auto HashLines = Lines(Hashes.Out);
    ASSERT_EQ(HashLines.size(), static_cast<size_t>(HashRegistry().Count()));
    for (int I = 0; I < HashRegistry().Count(); ++I) {
        THashManager Manager;
        Manager.SetActiveHashClass(HashRegistry().ClassAt(I));
        EXPECT_EQ(
            Cells(HashLines[I]),
            (std::vector<std::string>{Manager.Algorithm(), HashRegistry().ClassAt(I)->ClassName,
                                      Manager.Description()}));
    }
    EXPECT_NE(Hashes.Out.find("Hash, 256bit Digestsize"), std::string::npos);

    const CliResult Formats = Run({"list", "formats"});
    EXPECT_EQ(Formats.Status, 0);
    const auto FormatLines = Lines(Formats.Out);
    ASSERT_EQ(FormatLines.size(), FormatRegistry().size());
    EXPECT_EQ(Cells(FormatLines[0]),
              (std::vector<std::string>{"copy", "1", "TStringFormat", "copy Input to Output"}));
    // Cuts from the first "hexl " to its newline and looks for that piece among the whole lines,
    // so it matches only if the name starts its line. If the name is absent, substr throws and the
    // test fails.
    EXPECT_NE(std::find(FormatLines.begin(), FormatLines.end(),
                        Formats.Out.substr(Formats.Out.find("hexl "),
                                           Formats.Out.find('\n', Formats.Out.find("hexl ")) -
                                               Formats.Out.find("hexl "))),
              FormatLines.end());
    EXPECT_NE(Formats.Out.find("base64  4196   TStringFormat_MIME64  MIME Base 64\n"),
              std::string::npos)
        << Formats.Out;
}

TEST_F(ListCli, SelfTestPassesWithALinePerRegisteredClass) {
    const CliResult Result = Run({"selftest"});
    EXPECT_EQ(Result.Status, 0) << Result.Err;
    EXPECT_EQ(Result.Err, "");
    const auto Found = Lines(Result.Out);
    // One line per class, ciphers first and hashes after them. The hash lookup below therefore
    // adds the cipher count: with 30 ciphers, the hash at index 2 is on line index 32.
    ASSERT_EQ(Found.size(), static_cast<size_t>(CipherRegistry().Count() + HashRegistry().Count()));
    EXPECT_EQ(Found[static_cast<size_t>(CipherRegistry().IndexOf(&FallbackCipherClass()))],
              "TCipher_Blowfish: OK");
    EXPECT_EQ(Found[static_cast<size_t>(CipherRegistry().Count() +
                                        HashRegistry().IndexOf(&FallbackHashClass()))],
              "THash_RipeMD256: OK");
    for (const std::string& Line : Found)
        EXPECT_EQ(Line.substr(Line.size() - 4), ": OK") << Line;
}

TEST_F(ListCli, HelpAndVersionSucceedAndUsageErrorsGiveStatus2) {
    const CliResult Version = Run({"--version"});
    EXPECT_EQ(Version.Status, 0);
    // The first line is what scripts parse; the licence lines follow it.
    const auto VersionLines = Lines(Version.Out);
    ASSERT_EQ(VersionLines.size(), 4u) << Version.Out;
    EXPECT_EQ(VersionLines[0], "quorvath-cli 1.2.0.7");
    EXPECT_EQ(VersionLines[1],
              "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.");
    EXPECT_EQ(Version.Out.back(), '\n');
    EXPECT_EQ(Version.Err, "");

    const CliResult Help = Run({"--help"});
    EXPECT_EQ(Help.Status, 0);
    for (const char* Command : {"encrypt", "decrypt", "passfile", "hash", "list", "selftest"})
        EXPECT_NE(Help.Out.find(Command), std::string::npos) << Command;
    const CliResult EncryptHelp = Run({"encrypt", "--help"});
    EXPECT_EQ(EncryptHelp.Status, 0);
    EXPECT_NE(EncryptHelp.Out.find("same three"), std::string::npos) << EncryptHelp.Out;
    EXPECT_NE(EncryptHelp.Out.find("--passphrase-fd"), std::string::npos);

    // In turn: no command, an unknown one, a missing argument, an unknown argument, one too many,
    // and an option where the command belongs.
    const std::vector<std::vector<std::string>> Wrong = {
        {}, {"frobnicate"}, {"list"}, {"list", "modes"}, {"selftest", "extra"}, {"--cipher", "x"},
    };
    for (const auto& Args : Wrong) {
        const CliResult Result = Run(Args);
        // The first case has no words, so Args[0] may be read only after the check for empty.
        EXPECT_EQ(Result.Status, 2) << (Args.empty() ? "" : Args[0]);
        EXPECT_TRUE(IsOneFailureLine(Result.Err));
        EXPECT_EQ(Result.Out, "");
    }
}

} // namespace
} // namespace quorvath::test
