// encrypt and decrypt run as a program on real files: both naming rules,
// in place, -o, the settings, the refusals, and the exit status of every
// kind of failure.
#include <sys/stat.h>
#include <unistd.h>

#include "cli/cli_fixture.h"
#include "crypto/managers/hash_manager.h"

namespace quorvath::test {
namespace {

// The library side of a comparison is keyed with these bytes themselves; the tool gets the same
// text as a line on descriptor 3, and the line break it ends in must not reach the key.
const std::string kPass = "correct horse";
const std::string kPassLine = kPass + "\n";

using CodingCli = CliTest;

// Codes a list of files in one run and decodes them in a second. The coded bytes are compared with
// the manager's own, so a tool that merely undid its own coding would still fail here.
TEST_F(CodingCli, DefaultNamesRoundTripWithTheLibrarysBytes) {
    std::filesystem::create_directory(Path("dir.d"));
    // Coded is the name the default rule must produce: "_enc" goes before the last extension, so
    // x.tar.gz becomes x.tar_enc.gz. Without an extension it goes at the end, and the dot in
    // dir.d/README belongs to the folder, so that name counts as having none. The sizes include an
    // empty file, one Blowfish block (8 bytes) and one byte less than a block.
    struct File {
        std::string Plain, Coded;
        size_t Size;
    };
    const File Files[] = {
        {"report.txt", "report_enc.txt", 0}, {"x.tar.gz", "x.tar_enc.gz", 7},
        {"README", "README_enc", 4097},      {"dir.d/README", "dir.d/README_enc", 100000},
        {"block.bin", "block_enc.bin", 8},
    };
    std::vector<std::string> Args = {"encrypt", "--passphrase-fd", "3"};
    // Built up in argument order and compared whole, so the report lines must come in the order
    // the files were named, with nothing between them.
    std::string ExpectedOut;
    for (const File& F : Files) {
        Write(F.Plain, RandomText(Random, F.Size));
        Args.push_back(F.Plain);
        ExpectedOut += "encrypted " + F.Plain + " -> " + F.Coded + "\n";
    }
    const CliResult Encrypted = RunWithFd3(Args, kPassLine);
    EXPECT_EQ(Encrypted.Status, 0) << Encrypted.Err;
    EXPECT_EQ(Encrypted.Err, "");
    EXPECT_EQ(Encrypted.Out, ExpectedOut);

    std::vector<std::string> Back = {"decrypt", "--passphrase-fd", "3"};
    std::vector<std::string> Plains;
    for (const File& F : Files) {
        // The plain bytes are kept before the file goes, at the same index as in Files, because
        // the last loop compares the decoded files with them.
        Plains.push_back(Read(F.Plain));
        EXPECT_EQ(Read(F.Coded), LibraryEncrypt(Plains.back(), kPass)) << F.Plain;
        // Decrypting writes back to the plain name and refuses a destination that exists unless
        // --force is given, so the original has to be out of the way.
        std::filesystem::remove(Path(F.Plain));
        Back.push_back(F.Coded);
    }
    const CliResult Decrypted = RunWithFd3(Back, kPassLine);
    EXPECT_EQ(Decrypted.Status, 0) << Decrypted.Err;
    EXPECT_EQ(Decrypted.Err, "");
    for (size_t I = 0; I < std::size(Files); ++I) {
        EXPECT_EQ(Read(Files[I].Plain), Plains[I]) << Files[I].Plain;
        // Looks only for each report line somewhere in the output; unlike the encrypting run, the
        // order is not checked here.
        EXPECT_NE(Decrypted.Out.find("decrypted " + Files[I].Coded + " -> " + Files[I].Plain),
                  std::string::npos);
    }
}

// Takes the same plain bytes through three ways of choosing the destination. Coded is computed
// once for all of them, since the same text and pass phrase must give the same bytes wherever they
// land.
TEST_F(CodingCli, InPlaceOutputAndSuffixRoundTrip) {
    const std::string Plain = RandomText(Random, 12345);
    const std::string Coded = LibraryEncrypt(Plain, kPass);
    struct Case {
        // Decrypt usually stops short of the file name, but the -o case also carries its source,
        // out.bin, as a third element. The loop below tells the cases apart by that size, so a new
        // case with three elements would be read as an -o case.
        std::vector<std::string> Encrypt, Decrypt; // options before the file name
        std::string CodedName;                     // where the coded bytes land
        std::string EncryptLine;
    };
    const Case Cases[] = {
        {{"--in-place"}, {"--in-place"}, "f.dat", "encrypted f.dat in place\n"},
        {{"-o", "out.bin"},
         {"--output", "back.dat", "out.bin"},
         "out.bin",
         "encrypted f.dat -> out.bin\n"},
        {{"--suffix", ".locked"},
         {"--suffix", ".locked"},
         "f.locked.dat",
         "encrypted f.dat -> f.locked.dat\n"},
    };
    for (const Case& C : Cases) {
        StartAfresh();
        Write("f.dat", Plain);
        std::vector<std::string> Args = {"encrypt", "--passphrase-fd", "3"};
        Args.insert(Args.end(), C.Encrypt.begin(), C.Encrypt.end());
        Args.push_back("f.dat");
        const CliResult Encrypted = RunWithFd3(Args, kPassLine);
        // An ASSERT, because decoding a file that was never written would only add misleading
        // failures after this one.
        ASSERT_EQ(Encrypted.Status, 0) << Encrypted.Err;
        EXPECT_EQ(Encrypted.Out, C.EncryptLine);
        EXPECT_EQ(Read(C.CodedName), Coded) << C.CodedName;

        std::vector<std::string> Back = {"decrypt", "--passphrase-fd", "3"};
        Back.insert(Back.end(), C.Decrypt.begin(), C.Decrypt.end());
        // In-place has one element and the suffix case two, so both get the coded name appended.
        // The -o case already ends in out.bin.
        if (C.Decrypt.size() < 3) Back.push_back(C.CodedName);
        // For the suffix case f.dat is the destination of the decryption and would be refused if
        // it still existed. In place, f.dat is itself the coded file and must stay.
        if (C.CodedName != "f.dat") std::filesystem::remove(Path("f.dat"));
        const CliResult Decrypted = RunWithFd3(Back, kPassLine);
        ASSERT_EQ(Decrypted.Status, 0) << Decrypted.Err;
        // With three elements, Decrypt[1] is the argument of --output, back.dat; otherwise the
        // plain text returns to f.dat.
        const std::string Restored = C.Decrypt.size() == 3 ? C.Decrypt[1] : "f.dat";
        EXPECT_EQ(Read(Restored), Plain) << Restored;
    }
}

TEST_F(CodingCli, APassPhraseFromAFileGivesTheKeyOfTheSameTypedText) {
    // Only the first line counts, without its line break, and its text
    // becomes key bytes by the library's pass-phrase rule, as typed text does.
    struct Case {
        // KeyBytes is the pass phrase after conversion and goes straight to the manager's InitKey;
        // FileBytes is what the tool has to convert by itself.
        std::string FileBytes, KeyBytes;
    };
    // In the fifth case C3 BC becomes FC, C3 9F becomes DF and E2 82 AC becomes 80, so ten bytes
    // before the line break give a key text of six. The sixth case writes the first word already
    // in that form and must arrive unchanged.
    const Case Cases[] = {
        {"plain ascii\nsecond line\n", "plain ascii"},
        {"with cr lf\r\nsecond", "with cr lf"},
        {"no line break", "no line break"},
        {"\n", ""},
        {"Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC\n", "Gr\xFC\xDF \x80"}, // UTF-8: Windows-1252 bytes
        {"Gr\xFC\xDF\n", "Gr\xFC\xDF"},                           // not UTF-8: as they are
        {"\xE4\xB8\xAD\n", "\xE4\xB8\xAD"},                       // no Windows-1252 byte: UTF-8
    };
    const std::string Plain = "some plain text";
    Write("a.txt", Plain);
    for (const Case& C : Cases) {
        Write("pass", C.FileBytes);
        // The folder is kept from case to case, so a_enc.txt from the previous one is still there
        // and --force is needed to replace it.
        const CliResult Result =
            Run({"encrypt", "-q", "--force", "--passphrase-file", "pass", "a.txt"});
        EXPECT_EQ(Result.Status, 0) << Result.Err;
        EXPECT_EQ(Result.Out, ""); // -q
        // The key itself cannot be seen from outside; equal coded bytes stand in for an equal key.
        EXPECT_EQ(Read("a_enc.txt"), LibraryEncrypt(Plain, C.KeyBytes)) << C.FileBytes;
    }
}

// Whatever the registries hold, the tool codes as the manager does with the
// same three settings.
class CodingSettings : public CliTest {
  protected:
    // Each setting is given twice: as the words put on the command line, and as the class pointers
    // and mode value handed to the manager. Both halves must mean the same thing, or the
    // comparison fails through no fault of the tool.
    struct Setting {
        const TCipherClass* Cipher;
        std::string CipherName, Mode;
        TCipherMode ModeValue;
        const THashClass* KeyHash; // null: the default, given no --key-hash
    };

    // Codes one shared random file per setting, by the tool into c and by the manager into
    // expected, and compares the two. Since c remains from the previous setting, the tool runs
    // with --force.
    void ExpectCodedAsTheManagerDoes(const std::vector<Setting>& Settings) {
        Write("p", RandomBytes(Random, 5000));
        for (const Setting& S : Settings) {
            std::vector<std::string> Args = {"encrypt", "--force",  "-q",         "--passphrase-fd",
                                             "3",       "--cipher", S.CipherName, "--mode",
                                             S.Mode,    "-o",       "c"};
            // Left out when KeyHash is null, so that the tool's default is compared with the
            // manager's own. It has to go in before the file name, which is appended last.
            if (S.KeyHash) Args.insert(Args.end(), {"--key-hash", S.KeyHash->ClassName});
            Args.push_back("p");
            const CliResult Result = RunWithFd3(Args, kPassLine);
            ASSERT_EQ(Result.Status, 0) << S.CipherName << ' ' << S.Mode << ": " << Result.Err;

            // Made anew for each setting, so no cipher, mode or key hash carries over from the one
            // before. All settings are in place before InitKey, the order LibraryEncrypt follows
            // as well.
            TCipherManager Manager;
            THashManager KeyHash;
            Manager.SetActiveCipherClass(S.Cipher);
            Manager.SetMode(S.ModeValue);
            if (S.KeyHash) {
                KeyHash.SetActiveHashClass(S.KeyHash);
                Manager.SetHashManager(&KeyHash);
            }
            Manager.InitKey(kPass);
            Manager.EncryptFile(Path("p"), Path("expected"));
            EXPECT_EQ(Read("c"), Read("expected"))
                << S.CipherName << ' ' << S.Mode << ' ' << (S.KeyHash ? S.KeyHash->ClassName : "");
        }
    }

    // The registered class name doubles as the word for --cipher, so a class whose own name the
    // tool did not accept would fail here.
    static Setting CipherSetting(const TCipherClass& Class) {
        return {&Class, Class.ClassName, "cts", cmCTS, nullptr};
    }
    // Holds cipher and mode fixed, so a mismatch points at the key hash alone.
    static Setting KeyHashSetting(const THashClass& Class) {
        return {&FallbackCipherClass(), "Blowfish", "cts", cmCTS, &Class};
    }
    // Every mode, under names in any letter case.
    static std::vector<Setting> ModeSettings() {
        const std::pair<const char*, TCipherMode> Modes[] = {
            {"cts", cmCTS}, {"cbc", cmCBC}, {"CFB", cmCFB}, {"ofb", cmOFB}, {"Ecb", cmECB}};
        std::vector<Setting> Settings;
        // The cipher name is in lower case here, while KeyHashSetting spells it "Blowfish"; the
        // tool has to accept both.
        for (const auto& [Name, Mode] : Modes)
            Settings.push_back({&FallbackCipherClass(), "blowfish", Name, Mode, nullptr});
        return Settings;
    }
};

// A short form of the full sweep below: five modes, two ciphers and two key hashes make nine
// settings. The two ends of each registry are where a lookup that is off by one would show.
TEST_F(CodingSettings, EveryModeAndTheFirstAndLastRegisteredClasses) {
    std::vector<Setting> Settings = ModeSettings();
    const auto& Ciphers = CipherRegistry();
    const auto& Hashes = HashRegistry();
    Settings.push_back(CipherSetting(*Ciphers.ClassAt(0)));
    Settings.push_back(CipherSetting(*Ciphers.ClassAt(Ciphers.Count() - 1)));
    Settings.push_back(KeyHashSetting(*Hashes.ClassAt(0)));
    Settings.push_back(KeyHashSetting(*Hashes.ClassAt(Hashes.Count() - 1)));
    ExpectCodedAsTheManagerDoes(Settings);
}

using SlowCodingSettings = CodingSettings;
// The alias gives these runs a suite name of their own, by which a GoogleTest filter can pick them
// or leave them out. Ciphers and key hashes are varied one at a time, so the number of runs is the
// sum of both counts, not their product.
TEST_F(SlowCodingSettings, EveryRegisteredCipherAndKeyHash) {
    std::vector<Setting> Settings;
    for (int I = 0; I < CipherRegistry().Count(); ++I)
        Settings.push_back(CipherSetting(*CipherRegistry().ClassAt(I)));
    for (int I = 0; I < HashRegistry().Count(); ++I)
        Settings.push_back(KeyHashSetting(*HashRegistry().ClassAt(I)));
    ExpectCodedAsTheManagerDoes(Settings);
}

TEST_F(CodingCli, AnExistingDestinationIsReplacedOnlyWithForce) {
    Write("a.txt", "plain");
    Write("a_enc.txt", "precious");
    const CliResult Refused = RunWithFd3({"encrypt", "--passphrase-fd", "3", "a.txt"}, kPassLine);
    EXPECT_EQ(Refused.Status, 1);
    // The line is about the destination, which is what stands in the way; the source that stayed
    // uncoded is named in the brackets.
    EXPECT_EQ(Refused.Err,
              "quorvath-cli: a_enc.txt: exists; not replaced without --force (a.txt was not "
              "coded)\n");
    EXPECT_EQ(Refused.Out, "");
    EXPECT_EQ(Read("a_enc.txt"), "precious");
    EXPECT_EQ(Read("a.txt"), "plain");

    const CliResult Forced =
        RunWithFd3({"encrypt", "--force", "--passphrase-fd", "3", "a.txt"}, kPassLine);
    EXPECT_EQ(Forced.Status, 0) << Forced.Err;
    // Comparing the whole file shows that nothing of the old content remains.
    EXPECT_EQ(Read("a_enc.txt"), LibraryEncrypt("plain", kPass));

    // Decrypting back onto the plain file that is still there is refused too.
    const CliResult Back = RunWithFd3({"decrypt", "--passphrase-fd", "3", "a_enc.txt"}, kPassLine);
    EXPECT_EQ(Back.Status, 1);
    EXPECT_TRUE(IsOneFailureLine(Back.Err));
    EXPECT_EQ(Read("a.txt"), "plain");
}

// The destination has to be recognised by the file it leads to, not by its spelling. Taken for a
// separate file, it would be refused as existing, since neither run gives --force.
TEST_F(CodingCli, ADestinationThatIsTheSourceUnderAnotherNameIsCodedInPlace) {
    const std::string Plain = RandomText(Random, 3000);
    Write("a.bin", Plain);
    ASSERT_EQ(::link(Path("a.bin").c_str(), Path("hard.bin").c_str()), 0);
    ASSERT_EQ(::symlink("a.bin", Path("soft.bin").c_str()), 0);

    const CliResult ByHardLink =
        RunWithFd3({"encrypt", "--passphrase-fd", "3", "-o", "hard.bin", "a.bin"}, kPassLine);
    EXPECT_EQ(ByHardLink.Status, 0) << ByHardLink.Err;
    EXPECT_EQ(ByHardLink.Out, "encrypted a.bin in place\n");
    EXPECT_EQ(Read("a.bin"), LibraryEncrypt(Plain, kPass));

    // Works on the coded bytes the first run left in a.bin. Neither "soft.bin" nor "./a.bin" is
    // spelled like the name the file was created under.
    const CliResult BySymlink =
        RunWithFd3({"decrypt", "--passphrase-fd", "3", "-o", "soft.bin", "./a.bin"}, kPassLine);
    EXPECT_EQ(BySymlink.Status, 0) << BySymlink.Err;
    EXPECT_EQ(Read("a.bin"), Plain);
    // The result must go through the link into a.bin; writing a new file over the link's name
    // would leave a regular file here.
    EXPECT_TRUE(std::filesystem::is_symlink(Path("soft.bin")));
}

// The missing file stands in the middle, so the run must carry on past a failure, and one failure
// is enough to make the whole status 1.
TEST_F(CodingCli, OtherFilesAreStillCodedWhenOneFails) {
    Write("one.txt", "first");
    Write("three.txt", "third");
    const CliResult Result = RunWithFd3(
        {"encrypt", "--passphrase-fd", "3", "one.txt", "two.txt", "three.txt"}, kPassLine);
    EXPECT_EQ(Result.Status, 1);
    EXPECT_EQ(Result.Err,
              "quorvath-cli: two.txt: Cannot open file two.txt: No such file or directory\n");
    EXPECT_EQ(Result.Out,
              "encrypted one.txt -> one_enc.txt\nencrypted three.txt -> three_enc.txt\n");
    EXPECT_EQ(Read("one_enc.txt"), LibraryEncrypt("first", kPass));
    EXPECT_EQ(Read("three_enc.txt"), LibraryEncrypt("third", kPass));
}

TEST_F(CodingCli, AFileNamedTwiceIsCodedOnceAndNoFileOfTheRunIsReplaced) {
    Write("a.txt", "plain a");
    const CliResult Twice = RunWithFd3(
        {"encrypt", "--passphrase-fd", "3", "--in-place", "a.txt", "./a.txt", "a.txt"}, kPassLine);
    EXPECT_EQ(Twice.Status, 0) << Twice.Err;
    EXPECT_EQ(Twice.Out, "encrypted a.txt in place\n");
    // Coding in place a second time would encrypt the coded bytes again, so equality with a single
    // encryption proves that the file was handled once.
    EXPECT_EQ(Read("a.txt"), LibraryEncrypt("plain a", kPass));

    // A hard link and a link to it are the file too, coded once side by side.
    ASSERT_EQ(::link(Path("a.txt").c_str(), Path("hard.txt").c_str()), 0);
    ASSERT_EQ(::symlink("a.txt", Path("soft.txt").c_str()), 0);
    // All four names lead to one file, and the single report line uses the first name given,
    // soft.txt. With two jobs, a missed duplicate could have both work on the same file at once.
    const CliResult Linked = RunWithFd3({"decrypt", "--passphrase-fd", "3", "-j", "2", "--in-place",
                                         "soft.txt", "a.txt", "hard.txt", "./soft.txt"},
                                        kPassLine);
    EXPECT_EQ(Linked.Status, 0) << Linked.Err;
    EXPECT_EQ(Linked.Out, "decrypted soft.txt in place\n");
    EXPECT_EQ(Read("a.txt"), "plain a");

    // Both names lose "_enc" to the same x.bin: the second may not replace
    // what the first just wrote.
    Write("x_enc.bin", LibraryEncrypt("first", kPass));
    // The suffix is removed before the extension in x_enc.bin and at the end in x.bin_enc, which
    // is how both arrive at x.bin.
    Write("x.bin_enc", LibraryEncrypt("second", kPass));
    const CliResult Collide =
        RunWithFd3({"decrypt", "--passphrase-fd", "3", "x_enc.bin", "x.bin_enc"}, kPassLine);
    EXPECT_EQ(Collide.Status, 1);
    EXPECT_EQ(Collide.Out, "decrypted x_enc.bin -> x.bin\n");
    EXPECT_EQ(
        Collide.Err,
        "quorvath-cli: x.bin: exists; not replaced without --force (x.bin_enc was not coded)\n");
    EXPECT_EQ(Read("x.bin"), "first");
}

// Runs each bad command line in a freshly filled folder and checks status, message and that the
// folder is as it was. In the table, status 2 goes with command lines refused for their options or
// arguments, and status 1 with failures over a file, its name or the source of the pass phrase.
TEST_F(CodingCli, EveryKindOfFailureHasItsStatusAndOneLineAndLosesNothing) {
    const bool Root = ::geteuid() == 0; // permissions do not stop root
    struct Case {
        const char* What;
        std::vector<std::string> Args;
        int Status;
        // Only the start is compared, because some messages go on with text the table does not
        // repeat, such as the list of known ciphers.
        std::string ErrStart; // the failure line begins so
        // Set for the cases that rely on a permission being denied; the others leave it out and
        // run for every user.
        bool NeedsNonRoot = false;
    };
    // In the last case the name holds an escape byte and a line break. Both must be printed as
    // visible escapes, \x1b and \n, since a raw line break would split the message in two and
    // break the one-line rule.
    const std::vector<Case> Cases = {
        {"missing file",
         {"encrypt", "--passphrase-fd", "3", "missing.txt"},
         1,
         "quorvath-cli: missing.txt: Cannot open file missing.txt: No such file or directory"},
        {"folder",
         {"encrypt", "--passphrase-fd", "3", "folder"},
         1,
         "quorvath-cli: folder: Cannot open file folder: Is a directory"},
        {"pipe",
         {"encrypt", "--passphrase-fd", "3", "--in-place", "pipe"},
         1,
         "quorvath-cli: pipe: Cannot open file pipe: not a regular file"},
        {"unreadable file",
         {"encrypt", "--passphrase-fd", "3", "locked.txt"},
         1,
         "quorvath-cli: locked.txt: Cannot open file locked.txt: Permission denied",
         true},
        {"read-only file in place",
         {"encrypt", "--passphrase-fd", "3", "--in-place", "ro.txt"},
         1,
         "quorvath-cli: ro.txt: Cannot open file ro.txt: Permission denied",
         true},
        {"unwritable folder",
         {"encrypt", "--passphrase-fd", "3", "-o", "shut/x", "a.txt"},
         1,
         "quorvath-cli: a.txt: Cannot create file shut/x: Permission denied",
         true},
        {"missing folder",
         {"encrypt", "--passphrase-fd", "3", "-o", "nowhere/x", "a.txt"},
         1,
         "quorvath-cli: a.txt: Cannot create file nowhere/x: No such file or directory"},
        {"decrypt without the suffix",
         {"decrypt", "--passphrase-fd", "3", "a.txt"},
         1,
         "quorvath-cli: a.txt: the name does not carry \"_enc\" before its extension or at its "
         "end; give -o PATH or --in-place"},
        {"missing pass phrase file",
         {"encrypt", "--passphrase-file", "nope", "b.txt"},
         1,
         "quorvath-cli: pass phrase: Cannot open file nope: No such file or directory"},
        {"closed descriptor",
         {"encrypt", "--passphrase-fd", "200", "b.txt"},
         1,
         "quorvath-cli: pass phrase: Cannot read file descriptor 200: Bad file descriptor"},
        {"-o with two files",
         {"encrypt", "--passphrase-fd", "3", "-o", "x", "a.txt", "b.txt"},
         2,
         "quorvath-cli: --output: -o names the destination of one FILE only"},
        {"-o with --in-place",
         {"encrypt", "--passphrase-fd", "3", "-o", "x", "--in-place", "a.txt"},
         2,
         "quorvath-cli: encrypt: "},
        {"unknown cipher",
         {"encrypt", "--passphrase-fd", "3", "--cipher", "Diamond2Lite", "a.txt"},
         2,
         "quorvath-cli: --cipher: unknown cipher \"Diamond2Lite\"; known: "},
        {"unknown mode",
         {"decrypt", "--passphrase-fd", "3", "--mode", "ctsmac", "a_enc.txt"},
         2,
         "quorvath-cli: --mode: unknown mode \"ctsmac\"; known: cts, cbc, cfb, ofb, ecb"},
        {"unknown key hash",
         {"encrypt", "--passphrase-fd", "3", "--key-hash", "MD0", "a.txt"},
         2,
         "quorvath-cli: --key-hash: unknown hash \"MD0\"; known: "},
        {"no terminal and no option",
         {"encrypt", "a.txt"},
         2,
         "quorvath-cli: pass phrase: no terminal to ask on; give --passphrase-file PATH or "
         "--passphrase-fd N"},
        {"per file needs the terminal",
         {"encrypt", "--per-file", "--passphrase-fd", "3", "a.txt"},
         2,
         "quorvath-cli: --per-file: "},
        {"empty suffix",
         {"encrypt", "--passphrase-fd", "3", "--suffix", "", "a.txt"},
         2,
         "quorvath-cli: --suffix: "},
        {"unknown option",
         {"encrypt", "--passphrase", "secret", "a.txt"},
         2,
         "quorvath-cli: encrypt: "},
        {"no file", {"encrypt", "--passphrase-fd", "3"}, 2, "quorvath-cli: encrypt: "},
        {"a name that reads as an option",
         {"encrypt", "--passphrase-fd", "3", "-notes.txt"},
         2,
         "quorvath-cli: encrypt: FILE is required; a file name that begins with '-' goes after "
         "\"--\" (encrypt -- -name) or as ./-name"},
        {"control characters in a name",
         {"encrypt", "--passphrase-fd", "3", "bad\x1b[2Jname\n.txt"},
         1,
         "quorvath-cli: bad\\x1b[2Jname\\n.txt: Cannot open file bad\\x1b[2Jname\\n.txt: No "
         "such file or directory"},
    };
    for (const Case& C : Cases) {
        if (C.NeedsNonRoot && Root) continue;
        StartAfresh();
        Write("a.txt", "plain a");
        Write("b.txt", "plain b");
        Write("a_enc.txt", "coded a");
        Write("locked.txt", "locked");
        Write("ro.txt", "read only");
        std::filesystem::create_directory(Path("folder"));
        std::filesystem::create_directory(Path("shut"));
        // A plain read-only open of a FIFO waits until a writer comes, so the tool has to turn it
        // down as not a regular file instead of reading from it.
        ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0600), 0);
        ::chmod(Path("locked.txt").c_str(), 0);
        ::chmod(Path("ro.txt").c_str(), 0444);
        ::chmod(Path("shut").c_str(), 0555);
        // Taken once everything is set up, and with temporary files included, so the comparison
        // after the run also catches a half-written output left behind.
        const std::vector<std::string> Before = Listing();

        const CliResult Result = RunWithFd3(C.Args, kPassLine);
        EXPECT_EQ(Result.Status, C.Status) << C.What << ": " << Result.Err;
        EXPECT_TRUE(IsOneFailureLine(Result.Err)) << C.What;
        // rfind with position 0 can match only at the very start, which makes this a prefix test.
        EXPECT_EQ(Result.Err.rfind(C.ErrStart, 0), 0u) << C.What << ": " << Result.Err;
        EXPECT_EQ(Result.Out, "") << C.What;
        EXPECT_EQ(Listing(), Before) << C.What;
        EXPECT_EQ(Read("a.txt"), "plain a") << C.What;
        EXPECT_EQ(Read("a_enc.txt"), "coded a") << C.What;
        // The one case that aims at ro.txt is skipped for root, so there is nothing to check for
        // that user.
        if (!Root) {
            EXPECT_EQ(Read("ro.txt"), "read only") << C.What;
        }
    }
}

} // namespace
} // namespace quorvath::test
