// hash and hash --check run as a program: published digests, every format,
// every registered hash, standard input, the check, and a file over 4 GiB.
#include <cryptopp/ripemd.h>
#include <fcntl.h>
#include <unistd.h>

#include "cli/cli_fixture.h"
#include "crypto/protection/string_format.h"

namespace quorvath::test {
namespace {

// The RIPEMD-256 test vectors published by Antoon Bosselaers (ESAT-COSIC,
// K.U. Leuven) on the RIPEMD-160 page, "Test vectors" of RIPEMD-256.
std::string Repeat(const std::string& Text, int Times) {
    std::string Result;
    for (int I = 0; I < Times; ++I)
        Result += Text;
    return Result;
}

struct Published {
    const char* Name;
    std::string Content;
    const char* Digest;
};
const Published kVectors[] = {
    {"empty", "", "02ba4c4e5f8ecd1877fc52d64d30e37a2d9774fb1e5d026380ae0168e3c5522d"},
    {"a", "a", "f9333e45d857f5d90a91bab70a1eba0cfb1be4b0783c9acfcd883a9134692925"},
    {"abc", "abc", "afbd6e228b9d8cbbcef5ca2d03e6dba10ac0bc7dcbe4680e1e42d2e975459b65"},
    {"message digest", "message digest",
     "87e971759a1ce47a514d5c914c392c9018c7c46bc14465554afcdf54a5070c0e"},
    {"digits", Repeat("1234567890", 8),
     "06fdcc7a409548aaf91368c06a6275b553e3f099bf0ea4edfd6778df89a890dd"},
    {"million a", std::string(1000000, 'a'),
     "ac953744e10e31514c150d4d8d7b677342e33399788296e43ae4850ce4f97978"},
};

using HashCli = CliTest;

TEST_F(HashCli, PrintsThePublishedDigestsInTheLineForm) {
    std::vector<std::string> Args = {"hash"};
    std::string Expected;
    for (const Published& V : kVectors) {
        Write(V.Name, V.Content);
        Args.push_back(V.Name);
        Expected += std::string(V.Digest) + "  " + V.Name + "\n";
    }
    const CliResult Result = Run(Args);
    EXPECT_EQ(Result.Status, 0) << Result.Err;
    EXPECT_EQ(Result.Out, Expected);
    EXPECT_EQ(Result.Err, "");

    // Standard input, named "-", whether or not "-" is given.
    for (const std::vector<std::string>& Stdin :
         {std::vector<std::string>{"hash"}, std::vector<std::string>{"hash", "-"}}) {
        const CliResult FromStdin = Run(Stdin, "abc");
        EXPECT_EQ(FromStdin.Status, 0);
        EXPECT_EQ(FromStdin.Out, std::string(kVectors[2].Digest) + "  -\n");
    }
    // A pipe under a name, as a shell's process substitution gives one.
    const CliResult FromPipe = RunWithFd3({"hash", "/dev/fd/3"}, "abc");
    EXPECT_EQ(FromPipe.Status, 0) << FromPipe.Err;
    EXPECT_EQ(FromPipe.Out, std::string(kVectors[2].Digest) + "  /dev/fd/3\n");
}

// The digest of a file's bytes by the library, for any registered class.
class HashClasses : public CliTest {
  protected:
    void SetUp() override { Write("data", Content); }

    std::string Digest(const THashClass& Class) const {
        const std::unique_ptr<THash> Hash = Class.Create(nullptr);
        Hash->HashInit();
        Hash->HashUpdate(Content.data(), static_cast<int64_t>(Content.size()));
        Hash->HashFinal();
        return std::string(reinterpret_cast<const char*>(Hash->DigestBytes()),
                           static_cast<size_t>(Hash->DigestSize()));
    }

    void ExpectTheLibrarysDigest(const THashClass& Class) {
        const CliResult Result = Run({"hash", "-a", Class.ClassName, "data"});
        EXPECT_EQ(Result.Status, 0) << Class.ClassName;
        EXPECT_EQ(Result.Out, ToHex(Digest(Class)) + "  data\n") << Class.ClassName;
    }

    const std::string Content = RandomBytes(Random, 70000);
};

TEST_F(HashClasses, EveryFormatAndTheFirstAndLastRegisteredHashes) {
    const std::pair<const char*, int32_t> Formats[] = {
        {"hex", fmtHEX}, {"hexl", fmtHEXL}, {"base64", fmtMIME64}, {"uu", fmtUU},
        {"xx", fmtXX},   {"16", fmtHEX},    {"21845", fmtUU}};
    for (const auto& [Name, Number] : Formats) {
        const CliResult Result = Run({"hash", "-f", Name, "data"});
        EXPECT_EQ(Result.Status, 0) << Name;
        EXPECT_EQ(Result.Out, BytesToText(Digest(FallbackHashClass()), Number) + "  data\n")
            << Name;
    }
    const THashClass& First = *HashRegistry().ClassAt(0);
    ExpectTheLibrarysDigest(First);
    ExpectTheLibrarysDigest(*HashRegistry().ClassAt(HashRegistry().Count() - 1));

    // Checked back under the same settings.
    Write("list", ToHex(Digest(First)) + "  data\n");
    EXPECT_EQ(Run({"hash", "--check", "list", "-a", First.ClassName}).Out, "data: OK\n");
    if (&First != &FallbackHashClass()) {
        EXPECT_EQ(Run({"hash", "--check", "list"}).Out, "data: FAILED\n");
    }
}

using SlowHashClasses = HashClasses;
TEST_F(SlowHashClasses, EveryRegisteredHash) {
    for (int I = 0; I < HashRegistry().Count(); ++I)
        ExpectTheLibrarysDigest(*HashRegistry().ClassAt(I));
}

TEST_F(HashCli, CheckReadsTheLinesBackAndReportsEachFile) {
    Write("good", "abc");
    Write("changed", "abd");
    Write("weird\\name", "a");
    const std::string List =
        std::string(kVectors[2].Digest) + "  good\n" + kVectors[2].Digest + "  changed\n" +
        // upper-case hexadecimal and a CR LF break are accepted
        "AFBD6E228B9D8CBBCEF5CA2D03E6DBA10AC0BC7DCBE4680E1E42D2E975459B65  good\r\n" + "\\" +
        kVectors[1].Digest + "  weird\\\\name\n";
    Write("list", List);
    const CliResult Result = Run({"hash", "--check", "list"});
    EXPECT_EQ(Result.Status, 1);
    EXPECT_EQ(Result.Out, "good: OK\nchanged: FAILED\ngood: OK\nweird\\name: OK\n");
    EXPECT_EQ(Result.Err, "");

    // What hash prints, --check accepts, escaped names included.
    const CliResult Printed = Run({"hash", "good", "weird\\name", "-f", "base64"});
    Write("printed", Printed.Out);
    const CliResult Checked = Run({"hash", "--check", "printed", "-f", "base64"});
    EXPECT_EQ(Checked.Status, 0) << Checked.Err;
    EXPECT_EQ(Checked.Out, "good: OK\nweird\\name: OK\n");
    // The list from standard input.
    EXPECT_EQ(Run({"hash", "--check", "-", "-f", "base64"}, Printed.Out).Out, Checked.Out);
}

TEST_F(HashCli, FailuresAreReportedAndTheOtherFilesStillHashed) {
    Write("abc", "abc");
    std::filesystem::create_directory(Path("folder"));
    const CliResult Files = Run({"hash", "missing", "abc", "folder"});
    EXPECT_EQ(Files.Status, 1);
    EXPECT_EQ(Files.Out, std::string(kVectors[2].Digest) + "  abc\n");
    EXPECT_EQ(Files.Err,
              "quorvath-cli: missing: Cannot open file missing: No such file or directory\n"
              "quorvath-cli: folder: Cannot open file folder: Is a directory\n");

    Write("list", std::string(kVectors[2].Digest) + "  missing\nnot a line\n" + kVectors[2].Digest +
                      "  abc\n");
    const CliResult Check = Run({"hash", "--check", "list"});
    EXPECT_EQ(Check.Status, 1);
    EXPECT_EQ(Check.Out, "missing: FAILED\nabc: OK\n");
    EXPECT_EQ(Check.Err,
              "quorvath-cli: missing: Cannot open file missing: No such file or directory\n"
              "quorvath-cli: list:2: not a line of the form \"DIGEST  NAME\"\n");

    struct Case {
        std::vector<std::string> Args;
        int Status;
        std::string Err;
    };
    const Case Cases[] = {
        {{"hash", "--check", "nolist"},
         1,
         "quorvath-cli: nolist: Cannot open file nolist: No such file or directory\n"},
        {{"hash", "--check", "abc"},
         1,
         "quorvath-cli: abc:1: not a line of the form \"DIGEST  NAME\"\n"},
        {{"hash", "-a", "MD0", "abc"}, 2, ""},
        {{"hash", "-f", "copy", "abc"}, 2, ""},
        {{"hash", "--check", "list", "abc"}, 2, ""},
    };
    for (const Case& C : Cases) {
        const CliResult Result = Run(C.Args);
        EXPECT_EQ(Result.Status, C.Status) << C.Args.back();
        EXPECT_TRUE(IsOneFailureLine(Result.Err)) << Result.Err;
        if (!C.Err.empty()) {
            EXPECT_EQ(Result.Err, C.Err);
        }
    }
}

// 4 GiB and 3 bytes of zeros (a sparse file): the byte count must not wrap.
using SlowHashCli = CliTest;
TEST_F(SlowHashCli, AFileOver4GiBGivesTheDigestOfAllItsBytes) {
    const int64_t Size = (int64_t{1} << 32) + 3;
    const int Fd = ::open(Path("huge").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(Fd, 0);
    ASSERT_EQ(::ftruncate(Fd, Size), 0);
    ::close(Fd);

    CryptoPP::RIPEMD256 Reference;
    const std::string Zeros(1 << 20, '\0');
    for (int64_t Left = Size; Left > 0;) {
        const size_t N = static_cast<size_t>(std::min<int64_t>(Left, Zeros.size()));
        Reference.Update(reinterpret_cast<const CryptoPP::byte*>(Zeros.data()), N);
        Left -= static_cast<int64_t>(N);
    }
    CryptoPP::byte Digest[32];
    Reference.Final(Digest);

    const CliResult Result = Run({"hash", "huge"});
    EXPECT_EQ(Result.Status, 0) << Result.Err;
    EXPECT_EQ(Result.Out, ToHex(Digest, sizeof Digest) + "  huge\n");
}

} // namespace
} // namespace quorvath::test
