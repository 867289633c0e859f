// -j: files coded or hashed side by side give what one after another gives:
// the same lines in the order of the files, the same bytes, the same exit
// status. Files that meet (one reads or writes a name another writes) wait
// for each other; an interrupt finishes files coded in place, abandons new
// destinations and leaves the files not begun.
#include <csignal>
#include <cstdlib>

#include "cli/cli_fixture.h"
#include "crypto/files/file_io.h"

namespace quorvath::test {
namespace {

const std::string kPass = "correct horse";
const std::string kPassLine = kPass + "\n";

using JobsCli = CliTest;

using Contents = std::vector<std::pair<std::string, std::string>>; // name, bytes

struct CodingCase {
    const char* What;
    Contents Before;
    std::vector<std::string> Args; // the command, then what follows the pass phrase option
    int Status;
    std::string Lines; // stdout and stderr as written
    Contents After;
};

TEST_F(JobsCli, CodingSideBySideGivesWhatOneAfterAnotherGives) {
    const std::string Tiny = "x", Small = RandomText(Random, 3000),
                      Mid = RandomText(Random, 200000),
                      Large = RandomText(Random, (5 << 20) + 123); // two windows in place
    const std::string L1 = RandomText(Random, (1 << 20) + 1), L2 = RandomText(Random, 4 << 20),
                      L3 = RandomText(Random, (4 << 20) + 9),
                      L4 = RandomText(Random, (9 << 20) + 3),
                      L5 = RandomText(Random, (3 << 20) + 4096), L6 = RandomText(Random, 1500000);
    const auto Coded = [&](const std::string& Plain) { return LibraryEncrypt(Plain, kPass); };
    const std::string Missing =
        "quorvath-cli: missing: Cannot open file missing: No such file or directory\n";
    const std::vector<CodingCase> Cases = {
        {"new names",
         {{"a", Small},
          {"b.txt", ""},
          {"big", Large},
          {"c", Tiny},
          {"taken", Mid},
          {"taken_enc", "precious"},
          {"d", Mid}},
         {"encrypt", "a", "missing", "b.txt", "big", "taken", "c", "d"},
         1,
         Missing + "quorvath-cli: taken_enc: exists; not replaced without --force (taken was not "
                   "coded)\n"
                   "encrypted a -> a_enc\nencrypted b.txt -> b_enc.txt\nencrypted big -> big_enc\n"
                   "encrypted c -> c_enc\nencrypted d -> d_enc\n",
         {{"a_enc", Coded(Small)},
          {"b_enc.txt", ""},
          {"big_enc", Coded(Large)},
          {"c_enc", Coded(Tiny)},
          {"taken_enc", "precious"},
          {"d_enc", Coded(Mid)}}},
        {"in place, a file named twice",
         {{"a", Small}, {"big", Large}, {"c", Tiny}, {"d", Mid}, {"e", ""}},
         {"encrypt", "--in-place", "a", "big", "missing", "c", "./a", "d", "e"},
         1,
         Missing + "encrypted a in place\nencrypted big in place\nencrypted c in place\n"
                   "encrypted d in place\nencrypted e in place\n",
         {{"a", Coded(Small)},
          {"big", Coded(Large)},
          {"c", Coded(Tiny)},
          {"d", Coded(Mid)},
          {"e", ""}}},
        // Both lose "_enc" to x.bin: the second finds what the first wrote.
        {"two files, one destination",
         {{"x_enc.bin", Coded(Small)},
          {"y_enc", Coded(Mid)},
          {"x.bin_enc", Coded(Tiny)},
          {"z_enc", Coded(Large)}},
         {"decrypt", "x_enc.bin", "y_enc", "x.bin_enc", "z_enc"},
         1,
         "decrypted x_enc.bin -> x.bin\ndecrypted y_enc -> y\n"
         "quorvath-cli: x.bin: exists; not replaced without --force (x.bin_enc was not coded)\n"
         "decrypted z_enc -> z\n",
         {{"x.bin", Small}, {"y", Mid}, {"z", Large}}},
        // The second file is the first one's destination: it is read once written.
        {"a destination coded again",
         {{"p", Mid}, {"p_enc", "old"}, {"q", Small}},
         {"encrypt", "--force", "p", "p_enc", "q"},
         0,
         "encrypted p -> p_enc\nencrypted p_enc -> p_enc_enc\nencrypted q -> q_enc\n",
         {{"p_enc", Coded(Mid)}, {"p_enc_enc", Coded(Coded(Mid))}, {"q_enc", Coded(Small)}}},
        // Seven files over 1 MiB: their windows are encoded side by side
        // (six lanes at -j 1, two per job at -j 3), of every length.
        {"large files side by side, to new names",
         {{"l1", L1},
          {"l2", L2},
          {"l3", L3},
          {"l4", L4},
          {"l5", L5},
          {"l6", L6},
          {"l6_enc", "old"},
          {"l7", Large}},
         {"encrypt", "l1", "l2", "l3", "missing", "l4", "l5", "l6", "l7"},
         1,
         Missing + "quorvath-cli: l6_enc: exists; not replaced without --force (l6 was not coded)\n"
                   "encrypted l1 -> l1_enc\nencrypted l2 -> l2_enc\nencrypted l3 -> l3_enc\n"
                   "encrypted l4 -> l4_enc\nencrypted l5 -> l5_enc\nencrypted l7 -> l7_enc\n",
         {{"l1_enc", Coded(L1)},
          {"l2_enc", Coded(L2)},
          {"l3_enc", Coded(L3)},
          {"l4_enc", Coded(L4)},
          {"l5_enc", Coded(L5)},
          {"l6_enc", "old"},
          {"l7_enc", Coded(Large)}}},
        {"large files side by side, in place",
         {{"l1", L1}, {"l2", L2}, {"l3", L3}, {"l4", L4}, {"l5", L5}, {"l6", L6}, {"l7", Large}},
         {"encrypt", "--in-place", "l1", "l2", "l3", "l4", "l5", "l6", "l7"},
         0,
         "encrypted l1 in place\nencrypted l2 in place\nencrypted l3 in place\n"
         "encrypted l4 in place\nencrypted l5 in place\nencrypted l6 in place\n"
         "encrypted l7 in place\n",
         {{"l1", Coded(L1)},
          {"l2", Coded(L2)},
          {"l3", Coded(L3)},
          {"l4", Coded(L4)},
          {"l5", Coded(L5)},
          {"l6", Coded(L6)},
          {"l7", Coded(Large)}}},
    };
    for (const CodingCase& C : Cases)
        for (const char* Jobs : {"1", "3"}) {
            StartAfresh();
            for (const auto& [Name, Bytes] : C.Before)
                Write(Name, Bytes);
            std::vector<std::string> Args = {C.Args[0], "-j", Jobs, "--passphrase-fd", "3"};
            Args.insert(Args.end(), C.Args.begin() + 1, C.Args.end());
            const CliResult Result = RunMerged(Args, kPassLine);
            EXPECT_EQ(Result.Status, C.Status) << C.What << ", -j " << Jobs;
            EXPECT_EQ(Result.Out, C.Lines) << C.What << ", -j " << Jobs;
            for (const auto& [Name, Bytes] : C.After)
                EXPECT_TRUE(Read(Name) == Bytes) << C.What << ", -j " << Jobs << ": " << Name;
        }
}

// A long list coded side by side: what cannot be coded is reported in the
// order of the names, before any file is coded; every other file is coded.
TEST_F(JobsCli, ALongListIsCheckedInTheOrderOfItsNames) {
    std::vector<std::string> Args = {"encrypt", "-q", "-j", "2", "--passphrase-fd", "3"};
    std::string Refusals;
    std::vector<std::string> Coded;
    for (int I = 0; I < 1200; ++I) {
        const std::string Name = std::string(1, 'f').append(std::to_string(I));
        Args.push_back(Name);
        if (I % 97 == 5) {
            Refusals += "quorvath-cli: " + Name + ": Cannot open file " + Name +
                        ": No such file or directory\n";
            continue;
        }
        Write(Name, Name);
        if (I % 89 == 7) {
            Write(Name + "_enc", "kept");
            Refusals += "quorvath-cli: " + Name + "_enc: exists; not replaced without --force (" +
                        Name + " was not coded)\n";
            continue;
        }
        Coded.push_back(Name);
    }
    const CliResult Result = RunMerged(Args, kPassLine);
    EXPECT_EQ(Result.Status, 1);
    EXPECT_EQ(Result.Out, Refusals);
    for (const std::string& Name : Coded)
        ASSERT_EQ(Read(Name + "_enc"), LibraryEncrypt(Name, kPass)) << Name;
    EXPECT_EQ(Read("f7_enc"), "kept");
}

// In a folder in memory the workers put their groups on the disk every few
// files rather than a share at a time: a long list of small files, many
// groups and a part of one at the end, comes out as one after another, in
// place and to new names.
TEST_F(JobsCli, ALongListInMemoryIsCodedInManyGroups) {
    if (!file_io::InMemory("/dev/shm")) GTEST_SKIP() << "/dev/shm is not in memory here";
    const char* Before = std::getenv("TMPDIR");
    const std::string Kept = Before ? Before : "";
    ::setenv("TMPDIR", "/dev/shm", 1);
    StartAfresh();
    Before ? ::setenv("TMPDIR", Kept.c_str(), 1) : ::unsetenv("TMPDIR");
    ASSERT_TRUE(file_io::InMemory(FolderPath()));

    std::vector<std::string> Names, Plain;
    for (int I = 0; I < 700; ++I) {
        Names.push_back("f" + std::to_string(I));
        Plain.push_back(RandomBytes(Random, Random() % 4097));
        Write(Names.back(), Plain.back());
    }
    for (const bool InPlace : {false, true}) {
        std::vector<std::string> Args = {"encrypt", "-j", "2", "--passphrase-fd", "3"};
        if (InPlace) Args.push_back("--in-place");
        Args.insert(Args.end(), Names.begin(), Names.end());
        std::string Lines;
        for (const std::string& Name : Names)
            Lines += "encrypted " + Name + (InPlace ? " in place\n" : " -> " + Name + "_enc\n");
        const CliResult Result = RunMerged(Args, kPassLine);
        EXPECT_EQ(Result.Status, 0) << InPlace;
        EXPECT_EQ(Result.Out, Lines) << InPlace;
        for (size_t I = 0; I < Names.size(); ++I)
            ASSERT_EQ(Read(InPlace ? Names[I] : Names[I] + "_enc"), LibraryEncrypt(Plain[I], kPass))
                << Names[I] << (InPlace ? " in place" : "");
        for (const std::string& Name : Listing())
            EXPECT_EQ(Name.find("journal"), std::string::npos) << Name << " left";
    }
}

TEST_F(JobsCli, HashingSideBySideGivesWhatOneAfterAnotherGives) {
    Write("a", "");
    Write("b", "abc");
    Write("c", RandomBytes(Random, 100000));
    Write("d", RandomBytes(Random, 3 << 20));
    std::filesystem::create_directory(Path("dir"));
    const std::string EmptyDigest =
        "02ba4c4e5f8ecd1877fc52d64d30e37a2d9774fb1e5d026380ae0168e3c5522d";
    const std::string AbcDigest =
        "afbd6e228b9d8cbbcef5ca2d03e6dba10ac0bc7dcbe4680e1e42d2e975459b65";
    Write("list",
          AbcDigest + "  b\n" + AbcDigest + "  c\nnot a digest line\n" + EmptyDigest +
              "  missing\nSHA1 (a) = da39a3ee5e6b4b0d3255bfef95601890afd80709\n"
              "SHA256 (a) = e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\n" +
              EmptyDigest + "  a\n");
    const std::vector<std::vector<std::string>> Commands = {
        // Standard input named twice: the first reading takes all of it.
        {"hash", "a", "missing", "-", "b", "c", "dir", "-", "d"},
        {"hash", "--tag", "-a", "SHA1", "d", "a", "missing", "c", "b"},
        {"hash", "--check", "list"},
    };
    for (const std::vector<std::string>& Command : Commands) {
        std::vector<std::string> One = Command, Three = Command;
        One.insert(One.begin() + 1, {"-j", "1"});
        Three.insert(Three.begin() + 1, {"-j", "3"});
        const CliResult Alone = RunMerged(One, "", "abc");
        const CliResult Together = RunMerged(Three, "", "abc");
        EXPECT_EQ(Alone.Status, 1) << Command.back();
        EXPECT_EQ(Together.Status, Alone.Status) << Command.back();
        EXPECT_EQ(Together.Out, Alone.Out) << Command.back();
    }
    const CliResult Stdin = RunMerged({"hash", "-j", "3", "-", "a", "-"}, "", "abc");
    EXPECT_EQ(Stdin.Out, AbcDigest + "  -\n" + EmptyDigest + "  a\n" + EmptyDigest + "  -\n");
    const CliResult Checked = RunMerged({"hash", "-j", "3", "--check", "list"}, "");
    EXPECT_EQ(Checked.Out,
              "b: OK\nc: FAILED\nquorvath-cli: list:3: not a line of the form \"DIGEST  NAME\" "
              "or \"HASH (NAME) = DIGEST\"\nquorvath-cli: missing: Cannot open file missing: No "
              "such file or directory\nmissing: FAILED\na: OK\nquorvath-cli: list:6: unknown "
              "hash \"SHA256\"\na: OK\n");
}

TEST_F(JobsCli, AJobsCountBelowOneIsAUsageError) {
    Write("a", "plain");
    for (const char* Jobs : {"0", "-2", "many"}) {
        const CliResult Coding =
            RunWithFd3({"encrypt", "--passphrase-fd", "3", "--jobs", Jobs, "a"}, kPassLine);
        const CliResult Hash = Run({"hash", "--jobs", Jobs, "a"});
        for (const CliResult* Result : {&Coding, &Hash}) {
            EXPECT_EQ(Result->Status, 2) << Jobs;
            EXPECT_TRUE(IsOneFailureLine(Result->Err)) << Jobs;
            EXPECT_EQ(Result->Out, "") << Jobs;
        }
        EXPECT_FALSE(Exists("a_enc"));
    }
}

// Interrupted while two files are coded: a file coded in place is finished,
// a new destination abandoned; the files not begun are left as they were and
// counted. Whether the second large file had begun when the signal came is
// up to the threads; either way it is whole.
TEST_F(JobsCli, AnInterruptFinishesInPlaceFilesAbandonsNewOnesAndLeavesTheRest) {
    // One try; false when it has to be made again, longer.
    const auto Try = [&](bool InPlace, size_t Size) {
        StartAfresh();
        const std::string Plain(Size, 'p');
        if (InPlace) {
            Write("big1.bin", Plain);
            Write("big2.bin", Plain);
        } else {
            WriteEndless("big1.bin");
            WriteEndless("big2.bin");
        }
        Write("c", "c");
        Write("d", "d");
        Write("pass", "p\n");
        const std::vector<std::string> Before = Listing();
        std::vector<std::string> Args = {"encrypt", "-j", "2", "--passphrase-file", "pass"};
        if (InPlace) Args.push_back("--in-place");
        Args.insert(Args.end(), {"big1.bin", "big2.bin", "c", "d"});
        PtySession Session(Args, FolderPath());
        // The line is drawn once a file's coding has begun.
        EXPECT_TRUE(Session.Expect("/4 files ")) << Session.Transcript();
        Session.Signal(SIGINT);
        const int Status = Session.Wait();
        if (InPlace && Read("c") != "c") return false; // every file begun before the signal
        EXPECT_EQ(Status, 1);
        const std::string& Shown = Session.Transcript();
        const std::string Done = InPlace ? " in place" : ": interrupted; nothing was written";
        const std::string First = InPlace ? "encrypted big1.bin" + Done : "big1.bin" + Done;
        const std::string Second = InPlace ? "encrypted big2.bin" + Done : "big2.bin" + Done;
        EXPECT_NE(Shown.find(First), std::string::npos) << Shown;
        const bool SecondBegun = Shown.find(Second) != std::string::npos;
        const std::string Left =
            "quorvath-cli: interrupted: " + std::string(SecondBegun ? "2" : "3") +
            " file(s) left as they were";
        EXPECT_NE(Shown.find(Left), std::string::npos) << Shown;
        if (InPlace) {
            EXPECT_TRUE(Read("big1.bin") == LibraryEncrypt(Plain, "p"));
            EXPECT_TRUE(Read("big2.bin") == (SecondBegun ? LibraryEncrypt(Plain, "p") : Plain));
        } else {
            EXPECT_EQ(Listing(), Before); // neither destination nor a temporary file
        }
        EXPECT_EQ(Read("c"), "c");
        EXPECT_EQ(Read("d"), "d");
        return true;
    };
    // New destinations come from files far too long to be coded meanwhile.
    EXPECT_TRUE(Try(false, 0));
    // Files coded in place must end: a try whose files were all begun
    // before the signal came (a busy machine) is made again with files four
    // times as long.
    bool Met = false;
    for (size_t Size = 16 << 20; !Met && Size <= size_t{1} << 30; Size *= 4) {
        SCOPED_TRACE(std::to_string(Size >> 20) + " MiB");
        Met = Try(true, Size);
    }
    EXPECT_TRUE(Met) << "no interrupt arrived while the files were coded";
}

} // namespace
} // namespace quorvath::test
