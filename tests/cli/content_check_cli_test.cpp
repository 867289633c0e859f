// decrypt looks before it writes: files of the kinds people keep, encrypted
// under one pass phrase, come back under it; under a wrong one, or given
// plain, they are refused (exit 1, the file untouched, no destination)
// whether in place, to a new name, with -j or in groups, unless --no-check.
#include <gtest/gtest.h>

#include "cli/cli_fixture.h"
#include "support/content_fixtures.h"

namespace quorvath::test {
namespace {

constexpr const char* Right = "the right one";

class ContentCheckCli : public CliTest {
  protected:
    void SetUp() override {
        Write("right", std::string(Right) + "\n");
        Write("wrong", "a wrong one\n");
    }
    std::vector<std::string> Decrypt(const std::string& PassFile, std::vector<std::string> More,
                                     bool Check = true) const {
        std::vector<std::string> Args{"decrypt", "-q", "--passphrase-file", PassFile};
        if (!Check) Args.push_back("--no-check");
        Args.insert(Args.end(), More.begin(), More.end());
        return Args;
    }
};

// The table of the issue: each kind decrypted under the right pass phrase,
// a wrong one, and given plain.
TEST_F(ContentCheckCli, EachKindUnderTheRightPassPhraseAWrongOneAndPlain) {
    for (const Fixture& F : Fixtures()) {
        SCOPED_TRACE(F.Name);
        const bool RandomItself = F.Name == "random bytes";
        StartAfresh();
        SetUp();
        const std::string Coded = LibraryEncrypt(F.Plain, Right);
        for (const bool InPlace : {true, false}) {
            SCOPED_TRACE(InPlace ? "in place" : "to a new name");
            const auto Where = [&](const std::string& Name) {
                return InPlace ? std::vector<std::string>{"--in-place", Name}
                               : std::vector<std::string>{"-o", "out", Name};
            };
            // A wrong pass phrase: refused, nothing written.
            Write("file", Coded);
            const CliResult Wrong = Run(Decrypt("wrong", Where("file")));
            EXPECT_EQ(Wrong.Status, 1) << Wrong.Err;
            EXPECT_EQ(Wrong.Err, "quorvath-cli: file: file: decoding it gives random bytes; the "
                                 "pass phrase (or the cipher, mode or key hash) is probably "
                                 "wrong. Nothing was written.\n");
            EXPECT_TRUE(Read("file") == Coded);
            EXPECT_FALSE(Exists("out"));
            // The right one: as the library decodes it. Content that is
            // itself random is refused as a wrong pass phrase would be, and
            // --no-check takes it.
            const CliResult Back = Run(Decrypt("right", Where("file")));
            if (RandomItself) {
                EXPECT_EQ(Back.Status, 1);
                EXPECT_TRUE(Read("file") == Coded);
                const CliResult Anyway = Run(Decrypt("right", Where("file"), false));
                EXPECT_EQ(Anyway.Status, 0) << Anyway.Err;
            } else {
                EXPECT_EQ(Back.Status, 0) << Back.Err;
            }
            EXPECT_TRUE(Read(InPlace ? "file" : "out") == F.Plain);
            std::filesystem::remove(Path("out"));
            // Plain given to decrypt: refused, untouched.
            Write("plain", F.Plain);
            const CliResult Plain = Run(Decrypt("right", Where("plain")));
            if (RandomItself) continue; // random is what a wrong pass phrase gives
            EXPECT_EQ(Plain.Status, 1);
            EXPECT_NE(Plain.Err.find("plain does not look encrypted (it looks like "),
                      std::string::npos)
                << Plain.Err;
            EXPECT_NE(Plain.Err.find(". Nothing was written.\n"), std::string::npos) << Plain.Err;
            EXPECT_TRUE(Read("plain") == F.Plain);
            EXPECT_FALSE(Exists("out"));
        }
    }
}

// A folder of files, one of them encrypted under another pass phrase: every
// other file decrypted, that one refused and untouched, with -j 2 and the
// small files in groups; the run ends with status 1.
TEST_F(ContentCheckCli, OneFileUnderAnotherPassPhraseAmongManyIsRefusedAlone) {
    std::vector<std::string> Names, Plains, Coded;
    for (int I = 0; I < 40; ++I) {
        Names.emplace_back("f");
        Names.back() += std::to_string(I);
        Plains.push_back(RandomText(Random, 200 + 97 * static_cast<size_t>(I)));
        Coded.push_back(LibraryEncrypt(Plains.back(), I == 17 ? "another one" : Right));
        Write(Names.back(), Coded.back());
    }
    std::vector<std::string> Args = {"-j", "2", "--in-place"};
    Args.insert(Args.end(), Names.begin(), Names.end());
    const CliResult Result = Run(Decrypt("right", Args));
    EXPECT_EQ(Result.Status, 1);
    EXPECT_EQ(Result.Err, "quorvath-cli: f17: f17: decoding it gives random bytes; the pass "
                          "phrase (or the cipher, mode or key hash) is probably wrong. Nothing "
                          "was written.\n");
    for (size_t I = 0; I < Names.size(); ++I)
        EXPECT_TRUE(Read(Names[I]) == (I == 17 ? Coded[I] : Plains[I])) << Names[I];
    EXPECT_TRUE(JournalsIn(FolderPath()).empty());
}

TEST_F(ContentCheckCli, PassFileShowNeverPrintsTheNoiseOfAWrongPassPhrase) {
    Write("list.txt", "bank: hunter2\nmail: correct horse battery staple\nshop: 12345678\n");
    ASSERT_EQ(
        Run({"passfile", "create", "my.psw", "--from", "list.txt", "--passphrase-file", "right"})
            .Status,
        0);
    const CliResult Wrong = Run({"passfile", "show", "--passphrase-file", "wrong", "my.psw"});
    EXPECT_EQ(Wrong.Status, 1);
    EXPECT_EQ(Wrong.Out, "");
    EXPECT_EQ(Wrong.Err, "quorvath-cli: my.psw: decoding it gives no text; the pass phrase is "
                         "probably wrong\n");
    const CliResult Shown = Run({"passfile", "show", "--passphrase-file", "right", "my.psw"});
    EXPECT_EQ(Shown.Status, 0) << Shown.Err;
    EXPECT_EQ(Shown.Out, Read("list.txt"));
}

} // namespace
} // namespace quorvath::test
