// The small text rules of the tool: the digest line form, the failure line,
// and the names of modes and formats.
#include <gtest/gtest.h>

#include <sstream>

#include "cli/algorithm_names.h"
#include "cli/failure.h"
#include "cli/hash_command.h"
#include "cli/list_command.h"
#include "cli/progress.h"
#include "crypto/protection/string_format.h"

namespace quorvath::cli {
namespace {

TEST(DigestLine, NamesRoundTripThroughTheLineForm) {
    struct Case {
        const char* Name;
        const char* Line;
    };
    // A name holding a backslash, LF or CR is escaped, and a backslash in front of the digest
    // marks the line as escaped. Name back\slash thus becomes \ab12, two blanks, back\\slash.
    // Blanks need no escape, even doubled or at the end, since the name runs from the separator to
    // the end of the line.
    const Case Cases[] = {
        {"file.txt", "ab12  file.txt"},          {"-", "ab12  -"},
        {"two  blanks ", "ab12  two  blanks "},  {"back\\slash", "\\ab12  back\\\\slash"},
        {"line\nbreak", "\\ab12  line\\nbreak"}, {"cr\rhere", "\\ab12  cr\\rhere"},
    };
    for (const Case& C : Cases) {
        EXPECT_EQ(FormatDigestLine("ab12", C.Name), C.Line);
        const auto Parsed = ParseDigestLine(C.Line);
        // ASSERT, not EXPECT: the lines below dereference Parsed, which is empty when the line was
        // refused.
        ASSERT_TRUE(Parsed) << C.Line;
        EXPECT_EQ(Parsed->Digest, "ab12");
        EXPECT_EQ(Parsed->Name, C.Name);
    }
    // An asterisk in place of the second blank is the binary mark of the coreutils digest tools.
    // It is accepted when reading and does not become part of the name.
    const auto Binary = ParseDigestLine("ab12 *file");
    ASSERT_TRUE(Binary);
    EXPECT_EQ(Binary->Name, "file");
}

TEST(DigestLine, RefusesLinesNotOfTheForm) {
    // The refused lines lack a separator, a name or a digest at the start, have a second separator
    // character that is neither blank nor asterisk, or, once marked as escaped, hold an unknown
    // escape or end in a lone backslash.
    for (const char* Line : {"", "ab12", "ab12 ", "ab12  ", " ab12  x", "ab12 x", "ab12 -x",
                             "\\ab12  bad\\escape", "\\ab12  ends\\"})
        EXPECT_FALSE(ParseDigestLine(Line)) << Line;
}

TEST(FailureLine, IsOneLineWhateverTheMessageHolds) {
    std::ostringstream Err;
    // CR LF counts as one break and gives one blank, not two.
    ReportFailure(Err, "a.txt", "Length from Encryptionkey is invalid.\r\nKeysize ...");
    ReportFailure(Err, "b", "first\nsecond");
    EXPECT_EQ(Err.str(), "quorvath-cli: a.txt: Length from Encryptionkey is invalid. Keysize ...\n"
                         "quorvath-cli: b: first second\n");
}

TEST(Names, ModesAndFormatsByTheirCommandLineNames) {
    const std::pair<const char*, TCipherMode> Modes[] = {
        {"cts", cmCTS}, {"CBC", cmCBC}, {"cfb", cmCFB}, {"Ofb", cmOFB}, {"ecb", cmECB}};
    for (const auto& [Name, Mode] : Modes)
        EXPECT_EQ(ModeByName(Name), Mode) << Name;
    // Letter case is ignored, but the whole name has to match: a trailing blank or the
    // enumerator's own name is refused.
    for (const char* Name : {"", "ctsmac", "cmCTS", "cts "})
        EXPECT_THROW(ModeByName(Name), UsageError);

    // A digest format may be given by name or by its number in decimal, so "hex" and "16" both
    // give fmtHEX.
    const std::pair<const char*, int32_t> Formats[] = {
        {"hex", fmtHEX},  {"HEXL", fmtHEXL}, {"base64", fmtMIME64}, {"uu", fmtUU},
        {"xx", fmtXX},    {"16", fmtHEX},    {"1016", fmtHEXL},     {"4196", fmtMIME64},
        {"21845", fmtUU}, {"22616", fmtXX}};
    for (const auto& [Name, Number] : Formats)
        EXPECT_EQ(DigestFormatByName(Name), Number) << Name;
    // Raw bytes (copy, 1) would break the line form; 7 is no format.
    for (const char* Name : {"1", "copy", "7", "", "-1", "16x", "mime"})
        EXPECT_THROW(DigestFormatByName(Name), UsageError) << Name;
}

TEST(Names, AnUnknownClassNameListsTheKnownOnes) {
    // Comparing addresses shows that the lookup returns the very class object used as the default,
    // not merely one like it.
    EXPECT_EQ(&CipherByName("blowfish", "--cipher"), &FallbackCipherClass());
    EXPECT_EQ(&HashByName("THash_RipeMD256", "-a"), &FallbackHashClass());
    try {
        CipherByName("Diamond2Lite", "--cipher");
        // Reached only if nothing was thrown. FAIL records the failure and returns from the test;
        // it is no exception, so the catch below does not take it.
        FAIL() << "no usage error";
    } catch (const UsageError& Error) {
        // Subject is the option handed in as the second argument, so the message can point at what
        // the user typed.
        EXPECT_EQ(Error.Subject, "--cipher");
        EXPECT_NE(std::string(Error.what()).find("\"Blowfish\""), std::string::npos)
            << Error.what();
    }
    try {
        HashByName("Nothing", "--key-hash");
        FAIL() << "no usage error";
    } catch (const UsageError& Error) {
        EXPECT_NE(std::string(Error.what()).find("\"Ripe Message Digest 256\""), std::string::npos)
            << Error.what();
    }
}

TEST(Columns, PadsEveryColumnButTheLast) {
    // Both padded columns are 3 wide and followed by two blanks, so "a" gets 2 + 2 = 4 blanks. The
    // last column gets none, which leaves no blanks at the line's end.
    EXPECT_EQ(Columns({{"a", "bbb", "c"}, {"aaa", "b", "c c"}}), "a    bbb  c\naaa  b    c c\n");
}

TEST(ProgressLine, ShowsNamePercentBytesAndSpeed) {
    // 250000000 of 1000000000 bytes is 25%, a MB is 1000000 bytes, and 250 MB in 2.0 seconds make
    // 125.0 MB/s.
    EXPECT_EQ(ProgressDisplay::Line("big.iso", 250000000, 1000000000, 2.0),
              "big.iso   25%  250.0 MB  125.0 MB/s");
    // A total of 0 counts as complete instead of being divided by, and with no time passed the
    // speed is left out.
    EXPECT_EQ(ProgressDisplay::Line("empty", 0, 0, 0.0), "empty  100%  0.0 MB");
}

TEST(ProgressDisplay, DrawsOnlyWhenEnabledAndClearsItsLine) {
    std::ostringstream Off, On;
    ProgressDisplay Disabled(Off, false);
    Disabled.Report("f", 0, 10);
    Disabled.Report("f", 10, 10);
    EXPECT_EQ(Off.str(), "");
    {
        ProgressDisplay Enabled(On, true);
        Enabled.Report("f", 0, 10);
        Enabled.Report("f", 10, 10); // the last piece is always drawn
        Enabled.Report("f", 0, 0);   // the end of the run clears the line
    }
    // The last line may carry a speed, which depends on the clock.
    const std::string Drawn = On.str();
    // Each drawing starts with CR, back to the first column, and ESC [K, which erases to the end
    // of the line, so a shorter line leaves nothing of a longer one. Only the start is compared,
    // as a speed may follow.
    EXPECT_EQ(Drawn.rfind("\r\033[Kf    0%  0.0 MB\r\033[Kf  100%  0.0 MB", 0), 0u) << Drawn;
    EXPECT_EQ(Drawn.substr(Drawn.size() - 4), "\r\033[K") << Drawn;
}

} // namespace
} // namespace quorvath::cli
