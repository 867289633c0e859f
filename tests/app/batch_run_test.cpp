// The batch run without widgets: naming, the pass-phrase policies, the
// questions before a destination is replaced, the ends of a batch (complete,
// cancelled, failed, stopped), on real files coded on the batch's worker.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <linux/fs.h>
#include <map>
#include <optional>
#include <random>
#include <sys/ioctl.h>
#include <unistd.h>

#include "app/batch_run.h"
#include "crypto/files/file_io.h"
#include "crypto/files/journal_place.h"
#include "crypto/managers/cipher_manager.h"
#include "crypto/protection/text_encoding.h"
#include "support/test_support.h"
#include "ui_test_support.h"

namespace quorvath {
namespace {

using test::Decoded;
using test::Q;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// The windows as the batch sees them, scripted. Every call must come on the
// thread that started the batch, never on its worker.
class FakeHost : public TBatchHost {
  public:
    static void OnTheWindowsThread() {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
    }

    int Pass = pcOneForAll;
    int Save = scAddEnc;
    QStringList List;
    std::deque<std::optional<QString>> SaveAnswers; // for "Prompt for every file"
    QStringList SaveAskedFor;                       // the source, per save dialog
    std::deque<TReplaceAnswer> ReplaceAnswers;      // nothing left: Stop
    std::vector<std::pair<QString, TDestinationState>> ReplaceAsks;
    // For refused decryptions: the answer and whether it holds for all;
    // nothing left: Stop.
    std::deque<std::pair<TRefusedAnswer, bool>> RefusedAnswers;
    std::vector<std::pair<QString, QString>> RefusedAsks; // file, reason
    std::deque<std::optional<std::string>> KeyAnswers;    // nothing: Cancel
    std::string Edit;                                     // the key dialog's edit
    std::vector<bool> KeyAsks;                            // Confirming, per ask
    std::vector<std::string> KeyShownWith;                // the edit when shown
    QString Status = QStringLiteral("untouched");
    bool OptionsOk = true; // false: the options dialog is closed without OK
    int OptionsShown = 0, NoFiles = 0, OverallMax = -1, OverallPos = -1, Resets = 0;
    std::vector<int> Positions;
    QStringList Failures;
    QStringList Notices;
    std::vector<std::pair<int64_t, int64_t>> FileReports;
    std::function<void()> WhenKeyAsked;                // runs as the key dialog is answered
    std::function<void(const QString&)> WhenStatusSet; // runs after a status is shown

    bool ShowOptions() override {
        ++OptionsShown;
        return OptionsOk;
    }
    int PassChoice() override { return Pass; }
    int SaveChoice() override { return Save; }
    QStringList Files() override { return List; }
    void RemoveFirstFiles(int Count) override {
        OnTheWindowsThread();
        List = List.mid(Count);
    }
    void RemoveFiles(const QList<int>& Positions) override {
        OnTheWindowsThread();
        EXPECT_TRUE(std::is_sorted(Positions.begin(), Positions.end()));
        for (auto At = Positions.crbegin(); At != Positions.crend(); ++At)
            List.removeAt(*At);
    }
    std::optional<QString> AskSaveName(const QString& Source) override {
        SaveAskedFor << Source;
        if (SaveAnswers.empty()) return std::nullopt;
        auto Answer = SaveAnswers.front();
        SaveAnswers.pop_front();
        return Answer;
    }
    TReplaceAnswer AskReplace(const QString& Dest, TDestinationState State) override {
        OnTheWindowsThread();
        ReplaceAsks.emplace_back(Dest, State);
        if (ReplaceAnswers.empty()) return TReplaceAnswer::Stop;
        const TReplaceAnswer Answer = ReplaceAnswers.front();
        ReplaceAnswers.pop_front();
        return Answer;
    }
    TRefusedAnswer AskRefused(const QString& File, const QString& Reason, bool& ForAll) override {
        OnTheWindowsThread();
        RefusedAsks.emplace_back(File, Reason);
        if (RefusedAnswers.empty()) return TRefusedAnswer::Stop;
        const auto [Answer, All] = RefusedAnswers.front();
        RefusedAnswers.pop_front();
        ForAll = All;
        return Answer;
    }
    bool AskKey(bool Confirming) override {
        OnTheWindowsThread();
        KeyAsks.push_back(Confirming);
        if (WhenKeyAsked) WhenKeyAsked();
        KeyShownWith.push_back(Edit);
        if (KeyAnswers.empty()) return false;
        auto Answer = KeyAnswers.front();
        KeyAnswers.pop_front();
        if (!Answer) return false;
        Edit = *Answer;
        return true;
    }
    TSecret KeyBytes() override { return TSecret(PassPhraseBytes(Edit)); }
    void ClearKey() override { Edit.clear(); }
    void ShowNoFiles() override { ++NoFiles; }
    void ShowFailure(const QString& Message) override { Failures << Message; }
    void ShowNotice(const QString& Message) override { Notices << Message; }
    void SetStatus(const QString& Text) override {
        OnTheWindowsThread();
        Status = Text;
        if (WhenStatusSet) WhenStatusSet(Text);
    }
    void SetOverallMaximum(int Maximum) override { OverallMax = Maximum; }
    void SetOverallPosition(int Position) override {
        OverallPos = Position;
        Positions.push_back(Position);
    }
    void SetFileProgress(int64_t Current, int64_t Maximal) override {
        OnTheWindowsThread();
        FileReports.emplace_back(Current, Maximal);
    }
    void ResetProgress() override {
        ++Resets;
        OverallPos = 0;
    }
};

class BatchRunTest : public ::testing::Test {
  protected:
    // H codes File alone, in place, under "k"; the worker holds at the
    // file's first write until the fault is disarmed (its journal named).
    static void HoldInPlaceAtFirstWrite(FakeHost& H, const std::string& File) {
        H.List = {Q(File)};
        H.Save = scOverwrite;
        H.KeyAnswers = {"k"};
        file_io::TFault Hold;
        Hold.PathPart = File;
        Hold.AfterBytes = 1;
        Hold.Effect = file_io::TFaultEffect::Hold;
        file_io::ArmFault(Hold);
    }

    void SetUp() override {
        std::mt19937_64 Random(7);
        for (const char* Name : {"a.txt", "b.tar.gz", "README"}) {
            const std::string Path = Dir.File(Name);
            Plain[Path] = test::RandomText(Random, 5000 + Plain.size() * 3000);
            WriteFile(Path, Plain[Path]);
            Host.List << Q(Path);
        }
    }

    TempDir Dir;
    std::map<std::string, std::string> Plain;
    FakeHost Host;
    TCipherManager C2;
    TBatchRun Batch{Host, C2};
};

TEST(PosBackTest, PositionOfTheLastOccurrenceCountedFromOne) {
    const struct {
        const char* Text;
        int Expected;
    } Cases[] = {{"", -1}, {"abc", -1}, {".abc", 1}, {"a.b.c", 4}, {"name.", 5}, {"..", 2}};
    for (const auto& Case : Cases)
        EXPECT_EQ(PosBack(QLatin1Char('.'), QString::fromLatin1(Case.Text)), Case.Expected)
            << Case.Text;
}

TEST(AddEncNameTest, SuffixGoesBeforeTheLastDotOfTheFileName) {
    const struct {
        const char* Path;
        const char* Expected;
    } Cases[] = {
        {"/home/u/report.txt", "/home/u/report_enc.txt"},
        {"/home/u/x.tar.gz", "/home/u/x.tar_enc.gz"},
        {"/home/u/name.", "/home/u/name_enc."},
        {"/home/u/README", "/home/u/README_enc"},
        {"/home/u/dir.d/README", "/home/u/dir.d/README_enc"}, // the folder's '.' is not used
        {"/home/u/a_enc.txt", "/home/u/a_enc_enc.txt"},
        {"/home/u/.profile", "/home/u/_enc.profile"},
        {"plain", "plain_enc"},
        {"rel.d/x.y", "rel.d/x_enc.y"},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(AddEncName(QString::fromLatin1(Case.Path)), QString::fromLatin1(Case.Expected))
            << Case.Path;
}

// Every naming choice under both pass-phrase choices: the destinations hold
// the files coded under the right pass phrase, the sources are as expected,
// and the batch ends in its clean state.
TEST_F(BatchRunTest, ThreeFilesUnderEveryPassAndNamingChoice) {
    for (int Pass : {pcOneForAll, pcDifferentForEvery})
        for (int Save : {scOverwrite, scAddEnc, scPrompt}) {
            SCOPED_TRACE("pass choice " + std::to_string(Pass) + ", save choice " +
                         std::to_string(Save));
            TempDir Run;
            FakeHost H;
            H.Pass = Pass;
            H.Save = Save;
            std::vector<std::string> Sources, Dests, Keys;
            std::mt19937_64 Random(Pass * 10 + Save);
            for (int i = 0; i < 3; ++i) {
                // std::string first: GCC 12 warns falsely of "literal" + string&&.
                const std::string Number = std::to_string(i);
                Sources.push_back(Run.File(std::string("f") + Number + ".dat"));
                WriteFile(Sources.back(), test::RandomBytes(Random, 4096 * i + 100));
                H.List << Q(Sources.back());
                Dests.push_back(Save == scOverwrite ? Sources.back()
                                : Save == scAddEnc
                                    ? Run.File(std::string("f") + Number + "_enc.dat")
                                    : Run.File(std::string("chosen") + Number));
                if (Save == scPrompt) H.SaveAnswers.push_back(Q(Dests.back()));
                Keys.push_back(Pass == pcOneForAll ? "one key" : "key " + std::to_string(i));
            }
            std::vector<std::string> Before;
            for (const auto& S : Sources)
                Before.push_back(ReadFile(S));
            if (Pass == pcOneForAll)
                H.KeyAnswers = {Keys[0]};
            else
                H.KeyAnswers = {Keys[0], Keys[1], Keys[2]};

            TBatchRun B(H, C2);
            EXPECT_EQ(B.EncSel(), TBatchRun::TOutcome::Done);

            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(ReadFile(Dests[i]).size(), Before[i].size());
                EXPECT_EQ(Decoded(Dests[i], Keys[i]), Before[i]) << "file " << i;
                if (Save != scOverwrite) {
                    EXPECT_EQ(ReadFile(Sources[i]), Before[i]);
                }
            }
            EXPECT_EQ(H.KeyAsks.size(), Pass == pcOneForAll ? 1u : 3u);
            for (bool Confirming : H.KeyAsks)
                EXPECT_TRUE(Confirming);
            if (Pass == pcDifferentForEvery) {
                // Shown pre-filled with the previous file's pass phrase.
                EXPECT_EQ(H.KeyShownWith[1], Keys[0]);
                EXPECT_EQ(H.KeyShownWith[2], Keys[1]);
            }
            EXPECT_EQ(H.OptionsShown, 1);
            EXPECT_EQ(H.OverallMax, 3);
            // Files finished: the last one fills the bar. Files with dialogs
            // between them are told one by one, the others with their group.
            if (Pass == pcDifferentForEvery || Save == scPrompt) {
                EXPECT_EQ(H.Positions, (std::vector<int>{0, 1, 2, 3}));
            } else {
                EXPECT_EQ(H.Positions.front(), 0);
                EXPECT_EQ(H.Positions.back(), 3);
                EXPECT_TRUE(std::is_sorted(H.Positions.begin(), H.Positions.end()));
            }
            if (Save == scPrompt) {
                EXPECT_EQ(H.SaveAskedFor,
                          (QStringList{Q(Sources[0]), Q(Sources[1]), Q(Sources[2])}));
            }
            EXPECT_TRUE(H.ReplaceAsks.empty());
            EXPECT_EQ(H.OverallPos, 0);
            EXPECT_EQ(H.Status, QStringLiteral("Done"));
            EXPECT_TRUE(H.List.isEmpty());
            EXPECT_TRUE(H.Edit.empty());
            EXPECT_FALSE(B.OneKeyAsked);
            EXPECT_FALSE(B.Running());
        }
}

TEST_F(BatchRunTest, DecryptionRestoresWhatEncryptionCoded) {
    Host.Save = scOverwrite;
    const QStringList Files = Host.List;
    Host.KeyAnswers = {"pass"};
    ASSERT_EQ(Batch.EncSel(), TBatchRun::TOutcome::Done);
    for (const auto& [Path, Bytes] : Plain)
        EXPECT_NE(ReadFile(Path), Bytes);
    Host.List = Files;
    Host.KeyAnswers = {"pass"};
    ASSERT_EQ(Batch.DecSel(), TBatchRun::TOutcome::Done);
    for (const auto& [Path, Bytes] : Plain)
        EXPECT_EQ(ReadFile(Path), Bytes);
    // Decryption asks once, without the confirming edit.
    ASSERT_EQ(Host.KeyAsks.size(), 2u);
    EXPECT_FALSE(Host.KeyAsks[1]);
    EXPECT_EQ(Host.Status, QStringLiteral("Done"));
}

// Among the listed files one encrypted under another pass phrase and one
// never encrypted: decrypting asks about each (Skip), about the first only
// when the answer holds for all (Decrypt anyway), or ends at the first
// (Stop); the other files are decrypted, and nothing is written to a refused
// file unless the user says so.
TEST_F(BatchRunTest, DecryptionAsksBeforeWritingWhatLooksWrong) {
    Host.Save = scOverwrite;
    const std::string Other = Dir.File("b.tar.gz"), Never = Dir.File("plain.txt");
    const auto Encrypted = [](const std::string& Bytes, const char* Key) {
        TempDir Scratch;
        WriteFile(Scratch.File("f"), Bytes);
        TCipherManager Manager;
        Manager.InitKey(PassPhraseBytes(Key));
        Manager.EncryptFile(Scratch.File("f"), "");
        return ReadFile(Scratch.File("f"));
    };
    // What decrypting a file's bytes under "pass" gives, looked at or not.
    const auto Decrypted = [](const std::string& Bytes) {
        TempDir Scratch;
        WriteFile(Scratch.File("f"), Bytes);
        TCipherManager Manager;
        Manager.InitKey(PassPhraseBytes("pass"));
        Manager.DecryptFile(Scratch.File("f"), "");
        return ReadFile(Scratch.File("f"));
    };
    const std::string NeverBytes =
        "a text that was never encrypted, long enough to be judged: more than 64 bytes.\n";
    const struct {
        const char* Name;
        std::vector<std::pair<TRefusedAnswer, bool>> Answers;
        TBatchRun::TOutcome Outcome;
        size_t Asks;
        bool Written; // the two refused files decrypted all the same
    } Cases[] = {
        {"skip each",
         {{TRefusedAnswer::Skip, false}, {TRefusedAnswer::Skip, false}},
         TBatchRun::TOutcome::Done,
         2,
         false},
        {"decrypt all anyway",
         {{TRefusedAnswer::DecryptAnyway, true}},
         TBatchRun::TOutcome::Done,
         1,
         true},
        {"stop", {{TRefusedAnswer::Stop, false}}, TBatchRun::TOutcome::Stopped, 1, false},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        FakeHost H;
        H.Save = scOverwrite;
        std::map<std::string, std::string> Before;
        for (const auto& [Path, Bytes] : Plain) {
            Before[Path] = Encrypted(Bytes, Path == Other ? "other" : "pass");
            WriteFile(Path, Before[Path]);
            H.List << Q(Path);
        }
        Before[Never] = NeverBytes;
        WriteFile(Never, NeverBytes);
        H.List << Q(Never);
        H.KeyAnswers = {"pass"};
        H.RefusedAnswers = {C.Answers.begin(), C.Answers.end()};
        TCipherManager Manager;
        TBatchRun B(H, Manager);
        EXPECT_EQ(B.DecSel(), C.Outcome);
        ASSERT_EQ(H.RefusedAsks.size(), C.Asks);
        EXPECT_EQ(H.RefusedAsks[0].first, Q(Other));
        EXPECT_NE(H.RefusedAsks[0].second.indexOf("the pass phrase (or the cipher, mode or key "
                                                  "hash) is probably wrong"),
                  -1)
            << H.RefusedAsks[0].second.toStdString();
        if (C.Asks == 2) {
            EXPECT_TRUE(H.RefusedAsks[1].second.endsWith(
                "plain.txt does not look encrypted (it looks like text). Nothing was written."))
                << H.RefusedAsks[1].second.toStdString();
        }
        for (const auto& [Path, Bytes] : Before) {
            const bool Refused = Path == Other || Path == Never;
            const std::string Now = ReadFile(Path);
            if (!Refused)
                EXPECT_EQ(Now, Plain[Path]) << Path;
            else if (C.Written)
                EXPECT_EQ(Now, Decrypted(Bytes)) << Path;
            else
                EXPECT_EQ(Now, Bytes) << Path;
        }
        if (C.Outcome == TBatchRun::TOutcome::Stopped) {
            EXPECT_EQ(H.List, (QStringList{Q(Other), Q(Never)}));
            EXPECT_EQ(H.Status, StoppedText(2, 2));
        } else {
            EXPECT_TRUE(H.List.isEmpty());
        }
    }
}

TEST_F(BatchRunTest, TheNextBatchAsksForItsPassPhraseAgain) {
    Host.Save = scOverwrite;
    Host.KeyAnswers = {"first"};
    const QStringList Files = Host.List;
    ASSERT_EQ(Batch.EncSel(), TBatchRun::TOutcome::Done);
    Host.List = Files;
    Host.KeyAnswers = {"second"};
    ASSERT_EQ(Batch.EncSel(), TBatchRun::TOutcome::Done);
    EXPECT_EQ(Host.KeyAsks.size(), 2u);
    EXPECT_EQ(Host.KeyShownWith[1], ""); // emptied at the end of the first
}

TEST_F(BatchRunTest, EmptyListShowsTheOptionsThenTheMessageAndCodesNothing) {
    Host.List.clear();
    EXPECT_EQ(Batch.EncSel(), TBatchRun::TOutcome::NoFiles);
    EXPECT_EQ(Host.OptionsShown, 1);
    EXPECT_EQ(Host.NoFiles, 1);
    EXPECT_TRUE(Host.KeyAsks.empty());
    EXPECT_EQ(Host.Status, QStringLiteral("untouched"));
    EXPECT_FALSE(Batch.Running());
}

// Cancelling the save dialog at the second of three files, the key dialog,
// or the options dialog ends the batch as the Stop button does: what came
// before stays coded and leaves the list, the rest is untouched and stays
// listed, the status says so, and the batch is reset.
TEST_F(BatchRunTest, CancelInAnyDialogEndsTheBatchAsStopDoes) {
    struct Case {
        const char* Name;
        int Pass, Save;
        int CancelAt; // file index whose dialog is cancelled
        bool AtKeyDialog, AtOptions;
    } Cases[] = {
        {"save dialog at the second file", pcOneForAll, scPrompt, 1, false, false},
        {"key dialog at the first file", pcOneForAll, scOverwrite, 0, true, false},
        {"key dialog at the third file", pcDifferentForEvery, scOverwrite, 2, true, false},
        {"options dialog", pcOneForAll, scOverwrite, 0, false, true},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        TempDir Run;
        FakeHost H;
        H.Pass = C.Pass;
        H.Save = C.Save;
        H.OptionsOk = !C.AtOptions;
        std::vector<std::string> Sources, Before;
        for (int i = 0; i < 3; ++i) {
            Sources.push_back(Run.File(std::string("f") + std::to_string(i)));
            Before.push_back(std::string(1000 + i, static_cast<char>('a' + i)));
            WriteFile(Sources.back(), Before.back());
            H.List << Q(Sources.back());
        }
        for (int i = 0; i < 3 && !C.AtOptions; ++i) {
            if (C.Save == scPrompt)
                H.SaveAnswers.push_back(i == C.CancelAt && !C.AtKeyDialog
                                            ? std::nullopt
                                            : std::optional<QString>(Q(Sources[i] + ".out")));
            if (C.Pass == pcDifferentForEvery || i == 0)
                H.KeyAnswers.push_back(i == C.CancelAt && C.AtKeyDialog
                                           ? std::nullopt
                                           : std::optional<std::string>("k"));
        }
        H.Edit = "left over"; // Cancel must not code with what the edit holds
        TBatchRun B(H, C2);
        EXPECT_EQ(B.EncSel(), TBatchRun::TOutcome::Cancelled);
        for (int i = 0; i < 3; ++i) {
            const std::string Dest = C.Save == scPrompt ? Sources[i] + ".out" : Sources[i];
            if (i < C.CancelAt) {
                EXPECT_EQ(Decoded(Dest, "k"), Before[i]) << i;
            } else {
                EXPECT_EQ(ReadFile(Sources[i]), Before[i]) << i;
                EXPECT_FALSE(QFile::exists(Q(Sources[i] + ".out"))) << i;
            }
        }
        QStringList NotCoded;
        for (int i = C.CancelAt; i < 3; ++i)
            NotCoded << Q(Sources[static_cast<size_t>(i)]);
        EXPECT_EQ(H.List, NotCoded);
        EXPECT_EQ(H.Status, StoppedText(C.CancelAt, 3 - C.CancelAt));
        EXPECT_TRUE(H.Edit.empty());
        EXPECT_FALSE(B.OneKeyAsked);
        EXPECT_EQ(H.OverallPos, 0);
        EXPECT_EQ(H.NoFiles, 0);
    }
}

// A file coded whole whose journal cannot be removed (its folder made
// immutable while the worker waits at its first write, the journal named) is
// coded: the batch ends Done and tells what it left, without a failure.
TEST_F(BatchRunTest, AJournalThatCannotBeRemovedIsToldNotAFailure) {
    const std::string Folder = Dir.File("kept");
    std::filesystem::create_directory(Folder);
    const std::string File = Dir.File("kept/large.bin");
    const std::string Journal = Dir.File("kept/.large.bin.quorvath-journal");
    std::mt19937_64 Random(3);
    const std::string Bytes = test::RandomBytes(Random, 2 * InPlaceWindowSize + 999);
    WriteFile(File, Bytes);
    const int Fd = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(Fd, 0);
    int Flags = 0;
    if (::ioctl(Fd, FS_IOC_GETFLAGS, &Flags) != 0) {
        ::close(Fd);
        GTEST_SKIP() << "this file system keeps no attributes: " << std::strerror(errno);
    }
    FakeHost H;
    HoldInPlaceAtFirstWrite(H, File);
    bool Tried = false, Immutable = false;
    H.WhenStatusSet = [&](const QString& Text) {
        // The first report from the worker (the window's own status for
        // the file comes before its key dialog).
        if (Tried || H.KeyAsks.empty() || !Text.startsWith("Encrypting")) return;
        Tried = true;
        EXPECT_TRUE(test::WaitUntil([&] { return std::filesystem::exists(Journal); }));
        int Set = Flags | FS_IMMUTABLE_FL;
        Immutable = ::ioctl(Fd, FS_IOC_SETFLAGS, &Set) == 0;
        file_io::DisarmFault();
    };
    TBatchRun Run(H, C2);
    const auto Outcome = Run.EncSel();
    file_io::DisarmFault();
    ::ioctl(Fd, FS_IOC_SETFLAGS, &Flags);
    ::close(Fd);
    if (!Immutable) GTEST_SKIP() << "the folder cannot be made immutable here";
    EXPECT_EQ(Outcome, TBatchRun::TOutcome::Done);
    EXPECT_EQ(H.Status, "Done");
    EXPECT_TRUE(H.Failures.isEmpty()) << H.Failures.join('\n').toStdString();
    ASSERT_EQ(H.Notices.size(), 1);
    EXPECT_TRUE(H.Notices[0].contains("is coded, but its journal could not be removed"))
        << H.Notices[0].toStdString();
    const std::string Reference = Dir.File("reference");
    WriteFile(Reference, Bytes);
    TCipherManager Manager;
    Manager.InitKey(PassPhraseBytes("k"));
    Manager.EncryptFile(Reference, "");
    EXPECT_TRUE(ReadFile(File) == ReadFile(Reference));
}

// A file the batch is coding in place is named as being coded, not as
// interrupted, by the listing that the CLI's recover and the start-up offer
// both read: the coding holds the file (here at its first write).
TEST_F(BatchRunTest, AFileBeingCodedIsListedAsSuchNotAsInterrupted) {
    const std::string File = Dir.File("large.bin");
    const std::string Journal = Dir.File(".large.bin.quorvath-journal");
    std::mt19937_64 Random(4);
    WriteFile(File, test::RandomBytes(Random, 2 * InPlaceWindowSize + 999));
    FakeHost H;
    HoldInPlaceAtFirstWrite(H, File);
    std::vector<journal_place::TListed> Listed;
    H.WhenStatusSet = [&](const QString& Text) {
        if (!Listed.empty() || H.KeyAsks.empty() || !Text.startsWith("Encrypting")) return;
        // Waited for without the event loop, which would bring this status
        // again: the worker names the journal before its first write.
        for (int Tries = 0; Tries < 12000 && !std::filesystem::exists(Journal); ++Tries)
            QThread::msleep(10);
        Listed = journal_place::List({Dir.Path()});
        file_io::DisarmFault();
    };
    TBatchRun Run(H, C2);
    EXPECT_EQ(Run.EncSel(), TBatchRun::TOutcome::Done);
    file_io::DisarmFault();
    ASSERT_EQ(Listed.size(), 1u);
    EXPECT_EQ(Listed[0].File, File);
    EXPECT_TRUE(Listed[0].BeingCoded);
    EXPECT_TRUE(journal_place::List({Dir.Path()}).empty()); // and nothing once it is done
}

// A file that cannot be coded ends the batch: the files before it are
// coded and leave the list, it stays, and the message says what became of
// the rest; the batch is reset so the next one starts clean. A failure
// known before the file is coded (a destination that is a folder, a missing
// source, even behind files waiting in a group) leaves the files after it
// untouched and listed; a write that fails as a group is written is told
// with that group, whose files after it reach the disk, leave the list and
// are named.
TEST_F(BatchRunTest, AFailingFileEndsTheBatchAndKeepsItAndTheRestListed) {
    const std::string Missing = Dir.File("gone.txt");
    std::filesystem::create_directories(Dir.File("a_enc.txt")); // blocks a.txt's destination
    const struct {
        const char* Name;
        bool InsertMissing; // at the second place; otherwise a.txt fails
        int Save;
        int FailedAt;
        std::vector<bool> CodedAfter; // each listed file after the failed one
        const char* Tail;
    } Cases[] = {
        {"destination is a folder",
         false,
         scAddEnc,
         0,
         {false, false},
         " 0 files were coded; the failed file and 2 after it are still in the list."},
        {"source is missing",
         true,
         scOverwrite,
         1,
         {false, false},
         " 1 file was coded; the failed file and 2 after it are still in the list."},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        FakeHost H;
        H.List = Host.List;
        if (C.InsertMissing) H.List.insert(1, Q(Missing));
        H.Save = C.Save;
        H.KeyAnswers = {"k"};
        H.ReplaceAnswers = {TReplaceAnswer::Replace};
        const QStringList Before = H.List;
        TBatchRun B(H, C2);
        EXPECT_EQ(B.EncSel(), TBatchRun::TOutcome::Failed);
        const QString Failed = Before[C.FailedAt];
        QStringList Listed{Failed};
        for (int i = 0; i < Before.size(); ++i) {
            const std::string Path = Before[i].toStdString();
            if (i == C.FailedAt || !Plain.count(Path)) continue;
            const bool Coded = i < C.FailedAt || C.CodedAfter[i - C.FailedAt - 1];
            const std::string Dest =
                C.Save == scAddEnc ? AddEncName(Before[i]).toStdString() : Path;
            if (Coded)
                EXPECT_TRUE(Decoded(Dest, "k") == Plain[Path]) << Path;
            else
                EXPECT_TRUE(ReadFile(Path) == Plain[Path]) << Path;
            if (!Coded && i > C.FailedAt) Listed << Before[i];
        }
        EXPECT_EQ(H.List, Listed);
        ASSERT_EQ(H.Failures.size(), 1);
        const QString Expected = Failed + QStringLiteral(" could not be coded: ");
        EXPECT_TRUE(H.Failures[0].startsWith(Expected)) << H.Failures[0].toStdString();
        EXPECT_TRUE(H.Failures[0].endsWith(QString::fromLatin1(C.Tail)))
            << H.Failures[0].toStdString();
        EXPECT_EQ(H.Status, Failed + QStringLiteral(" could not be coded."));
        EXPECT_TRUE(H.Edit.empty());
        EXPECT_FALSE(B.OneKeyAsked);
        EXPECT_FALSE(B.Running());
        EXPECT_EQ(H.OverallPos, 0);
    }
}

TEST(BatchTextsTest, FailureAndStopTexts) {
    EXPECT_EQ(FailureText("/d/x", "Cannot open file /d/x: No such file or directory", 2, 3),
              QStringLiteral("/d/x could not be coded: Cannot open file /d/x: No such file or "
                             "directory. 2 files were coded; the failed file and 3 after it are "
                             "still in the list."));
    EXPECT_EQ(FailureText("x", "It failed.", 1, 0),
              QStringLiteral("x could not be coded: It failed. 1 file was coded; the failed file "
                             "and 0 after it are still in the list."));
    EXPECT_EQ(FailureText("x", "It failed.", 3, 1, {"y", "z"}),
              QStringLiteral("x could not be coded: It failed. 3 files were coded; the failed "
                             "file and 1 after it are still in the list.\nCoded with it, after "
                             "it: y, z."));
    QStringList Many;
    for (int i = 0; i < 12; ++i)
        Many << QString::number(i);
    EXPECT_TRUE(FailureText("x", "It failed.", 12, 0, Many)
                    .endsWith(QStringLiteral("it: 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, and 2 more.")));
    EXPECT_EQ(StoppingText(), QStringLiteral("Stopping after the current file\u2026"));
    EXPECT_EQ(StoppedText(1, 2),
              QStringLiteral("Stopped: 1 file was coded; 2 files are still in the list."));
}

// A stop asked for while the key dialog of the first file is open lets that
// file be coded, then ends the batch; the status says so at once, and the
// files not coded stay in the list.
TEST_F(BatchRunTest, AStopRequestEndsTheBatchAfterTheCurrentFile) {
    Host.Save = scOverwrite;
    Host.KeyAnswers = {"k"};
    QString StatusWhenAsked;
    Host.WhenKeyAsked = [&] {
        Batch.RequestStop();
        StatusWhenAsked = Host.Status;
    };
    const QStringList Files = Host.List;
    EXPECT_EQ(Batch.EncSel(), TBatchRun::TOutcome::Stopped);
    EXPECT_EQ(StatusWhenAsked, StoppingText());
    EXPECT_EQ(Decoded(Files[0].toStdString(), "k"), Plain[Files[0].toStdString()]);
    for (int i = 1; i < 3; ++i)
        EXPECT_EQ(ReadFile(Files[i].toStdString()), Plain[Files[i].toStdString()]);
    EXPECT_EQ(Host.List, Files.mid(1));
    EXPECT_EQ(Host.Status, StoppedText(1, 2));
    EXPECT_TRUE(Host.Edit.empty());
    EXPECT_FALSE(Batch.Running());
    EXPECT_FALSE(Batch.StopRequested());
}

// Decrypting with an empty pass phrase stays possible (the key dialog keeps
// it from encryption).
TEST_F(BatchRunTest, AnEmptyPassPhraseDecrypts) {
    Host.Save = scOverwrite;
    Host.KeyAnswers = {""};
    const QStringList Files = Host.List;
    for (const QString& F : Files) {
        TCipherManager Old;
        Old.InitKey(PassPhraseBytes(""));
        Old.EncryptFile(F.toStdString(), F.toStdString());
    }
    ASSERT_EQ(Batch.DecSel(), TBatchRun::TOutcome::Done);
    for (const QString& F : Files)
        EXPECT_EQ(ReadFile(F.toStdString()), Plain[F.toStdString()]);
}

// "Add _enc to filename" over files that exist: the batch asks, and does
// what the answer says. The destination of x.txt is x_enc.txt, itself in the
// list after it.
TEST(BatchReplaceTest, AnExistingDestinationIsAskedAbout) {
    const struct {
        const char* Name;
        TReplaceAnswer Answer;
        TBatchRun::TOutcome Outcome;
        bool XReplacedByCodedX, XEncCodedItself;
    } Cases[] = {
        {"replace", TReplaceAnswer::Replace, TBatchRun::TOutcome::Done, true, false},
        {"skip this file", TReplaceAnswer::Skip, TBatchRun::TOutcome::Done, false, true},
        {"stop", TReplaceAnswer::Stop, TBatchRun::TOutcome::Cancelled, false, false},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TempDir Run;
        const std::string X = Run.File("x.txt"), XEnc = Run.File("x_enc.txt"),
                          XEncEnc = Run.File("x_enc_enc.txt");
        WriteFile(X, "the plain x");
        WriteFile(XEnc, "an older x_enc, listed too");
        FakeHost H;
        H.List = {Q(X), Q(XEnc)};
        H.KeyAnswers = {"k"};
        H.ReplaceAnswers = {C.Answer};
        TCipherManager C2;
        TBatchRun B(H, C2);
        EXPECT_EQ(B.EncSel(), C.Outcome);
        ASSERT_EQ(H.ReplaceAsks.size(), 1u);
        EXPECT_EQ(H.ReplaceAsks[0].first, Q(XEnc));
        EXPECT_EQ(H.ReplaceAsks[0].second, TDestinationState::ListedLater);
        EXPECT_EQ(ReadFile(X), "the plain x");
        if (C.XReplacedByCodedX)
            EXPECT_EQ(Decoded(XEnc, "k"), "the plain x");
        else
            EXPECT_EQ(ReadFile(XEnc), "an older x_enc, listed too");
        // Replaced, x_enc.txt holds this batch's output and is not coded again.
        EXPECT_EQ(QFile::exists(Q(XEncEnc)), C.XEncCodedItself);
        if (C.XEncCodedItself) {
            EXPECT_EQ(Decoded(XEncEnc, "k"), "an older x_enc, listed too");
        }
        // Stopped at the question, nothing was coded: both stay listed.
        const QStringList StillListed =
            C.Outcome == TBatchRun::TOutcome::Done ? QStringList() : QStringList{Q(X), Q(XEnc)};
        EXPECT_EQ(H.List, StillListed);
    }
}

// A destination this batch wrote is never replaced: under "Prompt for every
// file" the second file's name is the first one's result.
TEST(BatchReplaceTest, AFileThisBatchWroteIsNotReplaced) {
    for (const TReplaceAnswer Answer : {TReplaceAnswer::Skip, TReplaceAnswer::Stop}) {
        TempDir Run;
        const std::string A = Run.File("a"), B = Run.File("b"), Out = Run.File("out");
        WriteFile(A, "first");
        WriteFile(B, "second");
        FakeHost H;
        H.Save = scPrompt;
        H.List = {Q(A), Q(B)};
        H.SaveAnswers = {Q(Out), Q(Out)};
        H.KeyAnswers = {"k"};
        H.ReplaceAnswers = {Answer};
        TCipherManager C2;
        TBatchRun Batch(H, C2);
        EXPECT_EQ(Batch.EncSel(), Answer == TReplaceAnswer::Skip ? TBatchRun::TOutcome::Done
                                                                 : TBatchRun::TOutcome::Cancelled);
        ASSERT_EQ(H.ReplaceAsks.size(), 1u);
        EXPECT_EQ(H.ReplaceAsks[0].second, TDestinationState::WrittenByBatch);
        EXPECT_EQ(Decoded(Out, "k"), "first");
        EXPECT_EQ(ReadFile(B), "second");
    }
}

// Under "Overwrite old files" a file listed twice (two names of one file)
// is coded once: the second entry holds what the batch wrote.
TEST(BatchReplaceTest, AFileListedTwiceIsCodedOnce) {
    TempDir Run;
    const std::string A = Run.File("a.txt"), Link = Run.File("link");
    WriteFile(A, "the plain text of a");
    std::filesystem::create_hard_link(A, Link);
    FakeHost H;
    H.Save = scOverwrite;
    H.List = {Q(A), Q(Link)};
    H.KeyAnswers = {"k"};
    TCipherManager C2;
    TBatchRun Batch(H, C2);
    EXPECT_EQ(Batch.EncSel(), TBatchRun::TOutcome::Done);
    EXPECT_EQ(Decoded(A, "k"), "the plain text of a");
    EXPECT_EQ(H.Positions, (std::vector<int>{0, 1, 2}));
}

// A large file's progress comes to the host, on its thread, as it goes and
// not for every piece; the bar is empty again between files.
TEST_F(BatchRunTest, ProgressOfALargeFileComesInFewReports) {
    const std::string Big = Dir.File("big.bin");
    std::mt19937_64 Random(3);
    const std::string Bytes = test::RandomBytes(Random, 16 << 20);
    WriteFile(Big, Bytes);
    Host.List = {Q(Big)};
    Host.Save = scOverwrite;
    Host.KeyAnswers = {"k"};
    ASSERT_EQ(Batch.EncSel(), TBatchRun::TOutcome::Done);
    ASSERT_FALSE(Host.FileReports.empty());
    EXPECT_EQ(Host.FileReports.back(), (std::pair<int64_t, int64_t>(0, 0)));
    EXPECT_LT(Host.FileReports.size(), Bytes.size() / ProcessPieceSize / 10);
    for (size_t i = 0; i + 1 < Host.FileReports.size(); ++i) {
        if (Host.FileReports[i].second != 0) {
            EXPECT_EQ(Host.FileReports[i].second, int64_t(Bytes.size()));
        }
    }
    EXPECT_EQ(Decoded(Big, "k"), Bytes);
}

// Hundreds of small files under one pass phrase and no dialog between them:
// the batch hands them to its worker in runs, which puts them on the disk in
// groups. One large file among them is coded at once, the group before it
// put on the disk first. Coding in place keeps its journal under
// XDG_STATE_HOME, here a folder of the test's own.
class GroupedBatchTest : public ::testing::Test {
  protected:
    static constexpr int Count = 300;

    void SetUp() override {
        std::filesystem::create_directory(Dir.File("files"));
        std::mt19937_64 Random(11);
        for (int i = 0; i < Count; ++i) {
            char Name[32];
            std::snprintf(Name, sizeof Name, "f%03d.dat", i);
            Names.push_back(Dir.File(std::string("files/") + Name));
            // 0 to 4 KiB; the one that fails in the middle holds enough to
            // fail part-way.
            const size_t Size = i == LargeAt     ? size_t{3} << 19
                                : i == FailingAt ? 3000
                                                 : Random() % 4097;
            Plain.push_back(test::RandomText(Random, Size));
            WriteFile(Names.back(), Plain.back());
            Host.List << Q(Names.back());
        }
        Host.KeyAnswers = {PassPhrase};
    }
    void TearDown() override { file_io::DisarmFault(); }

    // What one EncryptFile of the same bytes writes.
    std::string Reference(const std::string& Bytes) {
        const std::string Path = Dir.File("reference");
        WriteFile(Path, Bytes);
        TCipherManager Manager;
        Manager.InitKey(PassPhraseBytes(PassPhrase));
        Manager.EncryptFile(Path, "");
        return ReadFile(Path);
    }
    std::string Dest(int i) const {
        return Host.Save == scAddEnc ? AddEncName(Q(Names[i])).toStdString() : Names[i];
    }
    // Whether file i was coded as EncryptFile codes it; fails the test when
    // it is neither that nor untouched.
    bool CodedAsEncryptFile(int i) {
        const bool Coded = Host.Save == scAddEnc ? std::filesystem::exists(Dest(i))
                                                 : ReadFile(Names[i]) != Plain[i];
        if (Coded) {
            EXPECT_TRUE(ReadFile(Dest(i)) == Reference(Plain[i])) << Names[i];
        } else {
            EXPECT_TRUE(ReadFile(Names[i]) == Plain[i]) << Names[i];
        }
        if (Host.Save == scAddEnc) {
            EXPECT_TRUE(ReadFile(Names[i]) == Plain[i]) << Names[i];
        }
        return Coded;
    }
    bool HasJournal() const { return !test::JournalsIn(Dir.Path()).empty(); }

    static constexpr const char* PassPhrase = "many small files";
    static constexpr int FailingAt = 10, LargeAt = 200;
    TempDir Dir;
    test::StateHome State{Dir.File("state")};
    std::vector<std::string> Names, Plain;
    FakeHost Host;
    TCipherManager C2;
};

TEST_F(GroupedBatchTest, EveryFileIsCodedAsEncryptFileCodesItAndNoJournalIsLeft) {
    const QStringList Listed = Host.List;
    size_t Batches = 0;
    for (const int Save : {scAddEnc, scOverwrite}) { // the last leaves them coded in place
        SCOPED_TRACE(Save == scOverwrite ? "in place" : "to _enc names");
        Host.Save = Save;
        Host.List = Listed;
        Host.KeyAnswers = {PassPhrase};
        TBatchRun Batch(Host, C2);
        ASSERT_EQ(Batch.EncSel(), TBatchRun::TOutcome::Done);
        for (int i = 0; i < Count; ++i)
            EXPECT_TRUE(CodedAsEncryptFile(i)) << Names[i];
        EXPECT_FALSE(HasJournal());
        EXPECT_EQ(Host.KeyAsks.size(), ++Batches);
        EXPECT_TRUE(Host.ReplaceAsks.empty());
        EXPECT_TRUE(Host.List.isEmpty());
        EXPECT_EQ(Host.Status, QStringLiteral("Done"));
        EXPECT_EQ(Host.Positions.back(), Count);
        EXPECT_TRUE(Host.Edit.empty());
    }
    // And back, in place.
    Host.List = Listed;
    Host.KeyAnswers = {PassPhrase};
    TBatchRun Batch(Host, C2);
    ASSERT_EQ(Batch.DecSel(), TBatchRun::TOutcome::Done);
    for (int i = 0; i < Count; ++i)
        EXPECT_TRUE(ReadFile(Names[i]) == Plain[i]) << Names[i];
    EXPECT_FALSE(HasJournal());
}

// A file in the middle of a group fails. Known before it joins the group (its
// source is gone), nothing after it is touched; known only as the group is
// written (a write fails), the files of its group after it are on the disk
// all the same, leave the list and are named. The list keeps exactly it and
// the files not coded, and the message counts both. Coding what is left in
// the list again finishes the batch, the failed file included.
TEST_F(GroupedBatchTest, AFailingFileInAGroupKeepsExactlyTheFilesNotCodedListed) {
    const struct {
        const char* Name;
        int Save;
        bool WriteFails; // otherwise the source is gone
        const char* Reason;
    } Cases[] = {
        // Known only as the group is written: files after it in the group
        // are coded with it, and named.
        {"a write fails in place", scOverwrite, true, "is partly coded"},
        // Known before the file joins a group: nothing after it is touched.
        {"a source is gone, new files", scAddEnc, false, "Cannot open file"},
        {"a source is gone, in place", scOverwrite, false, "Cannot open file"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        FakeHost H;
        H.Save = C.Save;
        H.List = Host.List;
        H.KeyAnswers = {PassPhrase};
        for (int i = 0; i < Count; ++i)
            WriteFile(Names[i], Plain[i]);
        if (C.WriteFails)
            file_io::ArmFault({file_io::TFaultKind::Write, 1000, 1, EIO, "/f010.dat"});
        else
            std::filesystem::remove(Names[FailingAt]);
        Host.Save = C.Save; // for Dest and CodedAsEncryptFile
        {
            TBatchRun Batch(H, C2);
            ASSERT_EQ(Batch.EncSel(), TBatchRun::TOutcome::Failed);
        }
        file_io::DisarmFault();
        if (!C.WriteFails) WriteFile(Names[FailingAt], Plain[FailingAt]);

        QStringList Left{Q(Names[FailingAt])}, CodedAfter;
        int Coded = 0;
        for (int i = 0; i < Count; ++i) {
            if (i == FailingAt) continue;
            const bool Done = CodedAsEncryptFile(i);
            Coded += Done;
            if (i < FailingAt) {
                EXPECT_TRUE(Done) << Names[i];
            } else if (Done) {
                CodedAfter << Q(Names[i]);
            } else {
                Left << Q(Names[i]);
            }
        }
        if (C.WriteFails) {
            EXPECT_FALSE(CodedAfter.isEmpty()); // its group went on, up to the large file
            EXPECT_LT(CodedAfter.size(), Count - FailingAt - 1); // the batch did not
        } else {
            EXPECT_TRUE(CodedAfter.isEmpty());
        }
        EXPECT_EQ(H.List, Left);
        ASSERT_EQ(H.Failures.size(), 1);
        const QString Expected = Q(Names[FailingAt]) + QStringLiteral(" could not be coded: ");
        EXPECT_TRUE(H.Failures[0].startsWith(Expected)) << H.Failures[0].toStdString();
        EXPECT_TRUE(H.Failures[0].contains(QString::fromLatin1(C.Reason)))
            << H.Failures[0].toStdString();
        EXPECT_TRUE(
            H.Failures[0].endsWith(FailureText("", "", Coded, int(Left.size()) - 1, CodedAfter)
                                       .mid(QStringLiteral(" could not be coded: .").size())))
            << H.Failures[0].toStdString();
        EXPECT_EQ(H.Status, Q(Names[FailingAt]) + QStringLiteral(" could not be coded."));

        // What is left, again.
        H.KeyAnswers = {PassPhrase};
        TBatchRun Again(H, C2);
        ASSERT_EQ(Again.EncSel(), TBatchRun::TOutcome::Done);
        for (int i = 0; i < Count; ++i)
            EXPECT_TRUE(CodedAsEncryptFile(i)) << Names[i];
        EXPECT_FALSE(HasJournal());
    }
}

// Stop while a run of small files is being coded: the status says so at
// once, the files waiting in the group reach the disk, the batch ends with
// the coded files out of the list and every other one in it, untouched.
// The worker is held as its first group reaches the disk until the stop is
// asked, so that the stop comes before the run is done however busy the
// machine.
TEST_F(GroupedBatchTest, StopDuringARunOfSmallFiles) {
    Host.Save = scOverwrite;
    file_io::TFault Hold;
    Hold.PathPart = Dir.File("files/f");
    Hold.AfterBytes = 1;
    Hold.Effect = file_io::TFaultEffect::Hold;
    file_io::ArmFault(Hold);
    TBatchRun Batch(Host, C2);
    std::optional<QString> StatusAtStop;
    Host.WhenStatusSet = [&](const QString& Text) {
        // The first report from the worker (the window's own status for
        // the first file comes before its key dialog).
        if (StatusAtStop || Host.KeyAsks.empty() || !Text.startsWith("Encrypting")) return;
        StatusAtStop = QString();
        Batch.RequestStop();
        StatusAtStop = Host.Status;
        file_io::DisarmFault();
    };
    ASSERT_EQ(Batch.EncSel(), TBatchRun::TOutcome::Stopped);
    ASSERT_TRUE(StatusAtStop);
    EXPECT_EQ(*StatusAtStop, StoppingText());
    QStringList Left;
    int Coded = 0;
    for (int i = 0; i < Count; ++i) {
        const bool Done = CodedAsEncryptFile(i);
        if (Done) {
            EXPECT_TRUE(Left.isEmpty()) << Names[i]; // a file after one left alone
            ++Coded;
        } else {
            Left << Q(Names[i]);
        }
    }
    EXPECT_GT(Coded, 0);
    EXPECT_LT(Coded, Count);
    EXPECT_EQ(Host.List, Left);
    EXPECT_EQ(Host.Status, StoppedText(Coded, Count - Coded));
    EXPECT_FALSE(HasJournal());
    EXPECT_FALSE(Batch.Running());
    EXPECT_TRUE(Host.Edit.empty());
}

} // namespace
} // namespace quorvath
