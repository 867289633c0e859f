// hash and hash --check run as a program: published digests, every format,
// every registered hash, standard input, the check, tagged lines as other
// checksum tools write them, and a file over 4 GiB.
#include <cryptopp/ripemd.h>
#include <fcntl.h>
#include <unistd.h>

#include "cli/cli_fixture.h"
#include "cli/hash_command.h"
#include "crypto/hash/sha.h"
#include "crypto/hash/snefru.h"
#include "crypto/protection/string_format.h"

namespace quorvath::test {
namespace {

// The RIPEMD-256 test vectors published by Antoon Bosselaers (ESAT-COSIC,
// K.U. Leuven) on the RIPEMD-160 page, "Test vectors" of RIPEMD-256.
std::string Repeat(const std::string& Text, int Times) {
    // Starts empty, so a Times of zero or less gives an empty string. The "digits" vector takes
    // eight copies of ten digits, 80 characters, and the check of tagged lists uses the same
    // helper to build its expected output.
    std::string Result;
    for (int I = 0; I < Times; ++I)
        Result += Text;
    return Result;
}

// Name is both the file to create and the name expected in the output, so it must be a valid file
// name that hash prints without escaping. Blanks are fine, as in "message digest".
struct Published {
    const char* Name;
    std::string Content;
    const char* Digest;
};
// Other tests pick entries by position: 1 is "a" and 2 is "abc", both used far below. Add new
// vectors at the end, or those tests will compare against the wrong digest.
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
    // The file, the argument and the expected line are added in the same step, so the comparison
    // also holds hash to printing its results in the order of its arguments.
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
    // The name is printed just as it was given, not as "-", although the bytes come from a pipe as
    // they do for standard input.
    EXPECT_EQ(FromPipe.Out, std::string(kVectors[2].Digest) + "  /dev/fd/3\n");
}

// The digest of a file's bytes by the library, for any registered class.
class HashClasses : public CliTest {
  protected:
    void SetUp() override { Write("data", Content); }

    // Returns the raw digest bytes, not text; callers turn them into the format they test. Init,
    // update and final must run in this order before DigestBytes is read, and the bytes are copied
    // into the string because Hash is destroyed on return. The length comes from DigestSize, so
    // classes with digests of different lengths all fit.
    std::string Digest(const THashClass& Class) const {
        const std::unique_ptr<THash> Hash = Class.Create(nullptr);
        Hash->HashInit();
        Hash->HashUpdate(Content.data(), static_cast<int64_t>(Content.size()));
        Hash->HashFinal();
        return std::string(reinterpret_cast<const char*>(Hash->DigestBytes()),
                           static_cast<size_t>(Hash->DigestSize()));
    }

    // Runs the program with the class's own name after -a and compares with the library's digest
    // in hexadecimal, the format used without -f. It only uses EXPECT, so the loop over the whole
    // registry goes on after a mismatch, and the message tells which class failed.
    void ExpectTheLibrarysDigest(const THashClass& Class) {
        const CliResult Result = Run({"hash", "-a", Class.ClassName, "data"});
        EXPECT_EQ(Result.Status, 0) << Class.ClassName;
        EXPECT_EQ(Result.Out, ToHex(Digest(Class)) + "  data\n") << Class.ClassName;
    }

    // Constant, so that the bytes SetUp writes to "data" are the very bytes Digest hashes later.
    const std::string Content = RandomBytes(Random, 70000);
};

TEST_F(HashClasses, EveryFormatAndTheFirstAndLastRegisteredHashes) {
    // The last two rows give the format as a decimal number instead of a name: "16" must print the
    // same as "hex", and "21845" the same as "uu".
    const std::pair<const char*, int32_t> Formats[] = {
        {"hex", fmtHEX}, {"hexl", fmtHEXL}, {"base64", fmtMIME64}, {"uu", fmtUU},
        {"xx", fmtXX},   {"16", fmtHEX},    {"21845", fmtUU}};
    for (const auto& [Name, Number] : Formats) {
        const CliResult Result = Run({"hash", "-f", Name, "data"});
        EXPECT_EQ(Result.Status, 0) << Name;
        // No -a is given here, so the expected digest comes from the fallback class.
        EXPECT_EQ(Result.Out, BytesToText(Digest(FallbackHashClass()), Number) + "  data\n")
            << Name;
    }
    // The two ends of the registry stand in for the rest in the quick run; SlowHashClasses goes
    // through every class. ClassAt(0) and ClassAt(Count() - 1) need a registry that is not empty.
    const THashClass& First = *HashRegistry().ClassAt(0);
    ExpectTheLibrarysDigest(First);
    ExpectTheLibrarysDigest(*HashRegistry().ClassAt(HashRegistry().Count() - 1));

    // Checked back under the same settings.
    Write("list", ToHex(Digest(First)) + "  data\n");
    EXPECT_EQ(Run({"hash", "--check", "list", "-a", First.ClassName}).Out, "data: OK\n");
    // A plain line does not say which hash made it, so without -a the fallback is tried and must
    // fail. If the first class is the fallback itself, the check would rightly succeed, hence the
    // condition.
    if (&First != &FallbackHashClass()) {
        EXPECT_EQ(Run({"hash", "--check", "list"}).Out, "data: FAILED\n");
    }
}

using SlowHashClasses = HashClasses;
// The alias gives the same fixture a second suite name, so a test filter can choose or leave out
// the long run by its name.
TEST_F(SlowHashClasses, EveryRegisteredHash) {
    for (int I = 0; I < HashRegistry().Count(); ++I)
        ExpectTheLibrarysDigest(*HashRegistry().ClassAt(I));
}

TEST_F(HashCli, CheckReadsTheLinesBackAndReportsEachFile) {
    Write("good", "abc");
    Write("changed", "abd");
    Write("weird\\name", "a");
    // "good" is listed twice and must be reported twice. In the last line the leading backslash
    // says that the name is escaped: the list holds weird\\name with two backslashes, which stands
    // for the file weird\name with one.
    const std::string List =
        std::string(kVectors[2].Digest) + "  good\n" + kVectors[2].Digest + "  changed\n" +
        // upper-case hexadecimal and a CR LF break are accepted
        "AFBD6E228B9D8CBBCEF5CA2D03E6DBA10AC0BC7DCBE4680E1E42D2E975459B65  good\r\n" + "\\" +
        kVectors[1].Digest + "  weird\\\\name\n";
    Write("list", List);
    const CliResult Result = Run({"hash", "--check", "list"});
    // One wrong digest is enough for status 1, though the other three lines match. A mismatch is a
    // result, not an error, so it goes to standard output and Err stays empty.
    EXPECT_EQ(Result.Status, 1);
    EXPECT_EQ(Result.Out, "good: OK\nchanged: FAILED\ngood: OK\nweird\\name: OK\n");
    EXPECT_EQ(Result.Err, "");

    // What hash prints, --check accepts, escaped names included.
    const CliResult Printed = Run({"hash", "good", "weird\\name", "-f", "base64"});
    // A plain line does not carry its format either, so the check has to be given the same -f
    // base64 as the run that printed it.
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
    // The readable file stands between two that fail, which shows that work goes on after the
    // first failure and that the status is still 1 at the end.
    const CliResult Files = Run({"hash", "missing", "abc", "folder"});
    EXPECT_EQ(Files.Status, 1);
    EXPECT_EQ(Files.Out, std::string(kVectors[2].Digest) + "  abc\n");
    EXPECT_EQ(Files.Err,
              "quorvath-cli: missing: Cannot open file missing: No such file or directory\n"
              "quorvath-cli: folder: Cannot open file folder: Is a directory\n");

    // A listed file that cannot be opened shows up twice, as FAILED on standard output and with
    // its reason on standard error. The malformed second line names no file, so it gives only an
    // error, with its line number in the list.
    Write("list", std::string(kVectors[2].Digest) + "  missing\nnot a line\n" + kVectors[2].Digest +
                      "  abc\n");
    const CliResult Check = Run({"hash", "--check", "list"});
    EXPECT_EQ(Check.Status, 1);
    EXPECT_EQ(Check.Out, "missing: FAILED\nabc: OK\n");
    EXPECT_EQ(Check.Err,
              "quorvath-cli: missing: Cannot open file missing: No such file or directory\n"
              "quorvath-cli: list:2: not a line of the form \"DIGEST  NAME\" or \"HASH (NAME) = "
              "DIGEST\"\n");

    // An empty Err means that the wording is not compared, only that there is exactly one failure
    // line. Status 1 stands for work that failed, such as an unreadable list, and status 2 for
    // arguments that are refused.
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
         "quorvath-cli: abc:1: not a line of the form \"DIGEST  NAME\" or \"HASH (NAME) = "
         "DIGEST\"\n"},
        {{"hash", "-a", "MD0", "abc"}, 2, ""},
        {{"hash", "-f", "copy", "abc"}, 2, ""},
        {{"hash", "--check", "list", "abc"}, 2, ""},
        {{"hash", "--tag", "--check", "list"}, 2, ""},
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

// Digests of "abc" under the tags other tools give them: the published
// MD5, SHA-1, RIPEMD-160 and Tiger vectors, and CRC-32 as the number 352441C2.
struct TaggedAbc {
    // Algorithm is what -a receives, and Line the whole line expected back. The tag in it may
    // differ from the name: RipeMD160 is written as RMD160, and Tiger as TIGER.
    const char* Algorithm;
    const char* Line;
};
// Entry 6 must remain the line of the default hash, since the test below compares it with a run
// without -a.
const TaggedAbc kTaggedAbc[] = {
    {"MD4", "MD4 (abc) = a448017aaf21d8525fc10ae87aa6729d"},
    {"MD5", "MD5 (abc) = 900150983cd24fb0d6963f7d28e17f72"},
    {"SHA1", "SHA1 (abc) = a9993e364706816aba3e25717850c26c9cd0d89d"},
    {"RipeMD160", "RMD160 (abc) = 8eb208f7e05d987a9b044a8e98c6b087f15a0bfc"},
    {"Tiger", "TIGER (abc) = 2aab1484e8c158f2bfb8c5ff41b57a525129131c957b5f93"},
    {"CRC32", "CRC32 (abc) = 352441c2"},
    // No other tool has these: the short class name is the tag.
    {"RipeMD256",
     "RipeMD256 (abc) = afbd6e228b9d8cbbcef5ca2d03e6dba10ac0bc7dcbe4680e1e42d2e975459b65"},
    {"Haval128", "Haval128 (abc) = 9e40ed883fb63e985d299b40cda2b8f2"},
};

TEST_F(HashCli, TagWritesTheLinesOtherToolsWriteAndCheckReadsThemBack) {
    Write("abc", "abc");
    std::string All;
    for (const TaggedAbc& T : kTaggedAbc) {
        const CliResult Result = Run({"hash", "--tag", "-a", T.Algorithm, "abc"});
        EXPECT_EQ(Result.Status, 0) << Result.Err;
        EXPECT_EQ(Result.Out, std::string(T.Line) + "\n");
        // Gathers what the program really printed, so the check below reads back its own output,
        // with a different hash on each line.
        All += Result.Out;
    }
    // Without -a: the default hash; each line picks its own hash whatever -a says.
    EXPECT_EQ(Run({"hash", "--tag", "abc"}).Out, std::string(kTaggedAbc[6].Line) + "\n");
    Write("list", All);
    for (const char* Algorithm : {"RipeMD256", "MD5"}) {
        const CliResult Check = Run({"hash", "--check", "list", "-a", Algorithm});
        EXPECT_EQ(Check.Status, 0) << Check.Err;
        EXPECT_EQ(Check.Out, Repeat("abc: OK\n", std::size(kTaggedAbc)));
    }

    // Names as GNU's tools escape them, another format, standard input.
    Write("new\nline", "abc");
    Write("a) = b", "abc");
    const CliResult Odd =
        Run({"hash", "--tag", "-f", "base64", "-a", "SHA1", "new\nline", "a) = b"});
    // Only the name with a line break is escaped. The other shows that a name ends at the last ")
    // = ": in "SHA1 (a) = b) = qZk..." the first one would give the name "a" and a digest
    // beginning with "b)".
    EXPECT_EQ(Odd.Out, "\\SHA1 (new\\nline) = qZk+NkcGgWq6PiVxeFDCbJzQ2J0=\n"
                       "SHA1 (a) = b) = qZk+NkcGgWq6PiVxeFDCbJzQ2J0=\n");
    const CliResult Back = Run({"hash", "--check", "-", "-f", "base64"}, Odd.Out);
    EXPECT_EQ(Back.Status, 0) << Back.Err;
    EXPECT_EQ(Back.Out, "new\nline: OK\na) = b: OK\n");
}

// Lists exactly as sha1sum --tag, md5sum --tag and rhash --bsd print them
// (rhash pads the tags of several hashes to one width).
TEST_F(HashCli, CheckReadsTheListsOfOtherTools) {
    Write("abc", "abc");
    Write("changed", "abd");
    Write("new\nline", "abc");
    Write("list",
          "SHA1 (abc) = a9993e364706816aba3e25717850c26c9cd0d89d\n"
          "\\SHA1 (new\\nline) = a9993e364706816aba3e25717850c26c9cd0d89d\n"
          "MD5 (abc) = 900150983cd24fb0d6963f7d28e17f72\n"
          "MD5 (changed) = 900150983cd24fb0d6963f7d28e17f72\n"
          "CRC32 (abc) = 352441c2\n"
          "MD4   (abc) = a448017aaf21d8525fc10ae87aa6729d\n"
          "RMD160 (abc) = 8EB208F7E05D987A9B044A8E98C6B087F15A0BFC\n"
          "TIGER (abc) = 2aab1484e8c158f2bfb8c5ff41b57a525129131c957b5f93\n"
          "SHA256 (abc) = ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\n"
          // rhash's Snefru is another algorithm than the library's
          "SNEFRU-256 (abc) = 7d033205647a2af3dc8339f6cb25643c33ebc622d32979c4b612b02c4903031b\n"
          "MD5 () = 900150983cd24fb0d6963f7d28e17f72\n");
    const CliResult Result = Run({"hash", "--check", "list"});
    EXPECT_EQ(Result.Status, 1);
    EXPECT_EQ(Result.Out, "abc: OK\nnew\nline: OK\nabc: OK\nchanged: FAILED\nabc: OK\nabc: OK\n"
                          "abc: OK\nabc: OK\n");
    EXPECT_EQ(Result.Err, "quorvath-cli: list:9: unknown hash \"SHA256\"\n"
                          "quorvath-cli: list:10: unknown hash \"SNEFRU-256\"\n"
                          "quorvath-cli: list:11: not a line of the form \"DIGEST  NAME\" or "
                          "\"HASH (NAME) = DIGEST\"\n");
}

TEST(TaggedLine, ParsesBothFormsAndTellsThemApart) {
    struct Case {
        const char* Line;
        const char* Tag;
        const char* Name;
        const char* Digest;
    };
    // An empty Tag means that the line was read in the plain form. "ab12  (f) = cd" therefore has
    // the digest ab12 and the name "(f) = cd", whereas "md5  (f) = cd" is tagged, since md5 names
    // a hash in lower case too. The tag is returned as written.
    const Case Cases[] = {
        {"MD5 (f) = ab12", "MD5", "f", "ab12"},
        {"MD5    (f) = ab12", "MD5", "f", "ab12"},
        {"SHA1 (a (b) = c) = ab12", "SHA1", "a (b) = c", "ab12"},
        {"\\RipeMD256 (x\\\\y) = ab12", "RipeMD256", "x\\y", "ab12"},
        // Both forms fit; a tag that names no hash leaves the plain one.
        {"ab12  (f) = cd", "", "(f) = cd", "ab12"},
        {"md5  (f) = cd", "md5", "f", "cd"},
    };
    for (const Case& C : Cases) {
        const auto Parsed = cli::ParseDigestLine(C.Line);
        // ASSERT, not EXPECT, because the lines below dereference Parsed.
        ASSERT_TRUE(Parsed) << C.Line;
        EXPECT_EQ(Parsed->Tag, C.Tag) << C.Line;
        EXPECT_EQ(Parsed->Name, C.Name) << C.Line;
        EXPECT_EQ(Parsed->Digest, C.Digest) << C.Line;
    }
    // Each line breaks one rule: no digest, no blank before the parenthesis, no blank before the
    // equals sign, no tag, a blank inside the tag, a blank inside the digest, and an escape that
    // is not known.
    for (const char* Line : {"MD5 (f) = ", "MD5(f) = ab", "MD5 (f)= ab", " (f) = ab",
                             "M D5 (f) = ab", "MD5 (f) = a b", "\\MD5 (bad\\q) = ab"})
        EXPECT_FALSE(cli::ParseDigestLine(Line)) << Line;

    // Comparing addresses shows that the tag leads to the registered class object itself, not
    // merely to one of the same name.
    EXPECT_EQ(cli::HashOfTag("sha1")->Class, &THash_SHA1::Class());
    EXPECT_EQ(cli::HashOfTag("Snefru")->Class, &THash_Snefru::Class());
    EXPECT_FALSE(cli::HashOfTag("Snefru-256"));
    EXPECT_FALSE(cli::HashOfTag("Message Digest 5"));
}

// 4 GiB and 3 bytes of zeros (a sparse file): the byte count must not wrap.
using SlowHashCli = CliTest;
TEST_F(SlowHashCli, AFileOver4GiBGivesTheDigestOfAllItsBytes) {
    // This is 4294967299 bytes. A count kept in 32 bits would wrap to 3, and the digest would not
    // match.
    const int64_t Size = (int64_t{1} << 32) + 3;
    const int Fd = ::open(Path("huge").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(Fd, 0);
    // Extending the empty file this way makes it read as zeros without writing them, so the test
    // needs little disk space where the file system supports sparse files.
    ASSERT_EQ(::ftruncate(Fd, Size), 0);
    ::close(Fd);

    CryptoPP::RIPEMD256 Reference;
    const std::string Zeros(1 << 20, '\0');
    for (int64_t Left = Size; Left > 0;) {
        // The smaller value is taken in 64 bits before the cast, so Left is not cut short. The
        // loop makes 4096 full blocks of 1 MiB and a last one of 3 bytes.
        const size_t N = static_cast<size_t>(std::min<int64_t>(Left, Zeros.size()));
        Reference.Update(reinterpret_cast<const CryptoPP::byte*>(Zeros.data()), N);
        Left -= static_cast<int64_t>(N);
    }
    CryptoPP::byte Digest[32];
    Reference.Final(Digest);

    // Run without -a, so the default hash is held against Crypto++'s RIPEMD-256, a reference
    // computed apart from the program.
    const CliResult Result = Run({"hash", "huge"});
    EXPECT_EQ(Result.Status, 0) << Result.Err;
    EXPECT_EQ(Result.Out, ToHex(Digest, sizeof Digest) + "  huge\n");
}

} // namespace
} // namespace quorvath::test
