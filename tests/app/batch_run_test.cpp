// The batch run without widgets: naming, the pass-phrase policies, the ends
// of a batch (complete, cancelled, failed, stopped), on real files.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <deque>
#include <map>
#include <random>

#include "app/batch_run.h"
#include "crypto/managers/cipher_manager.h"
#include "crypto/protection/text_encoding.h"
#include "support/test_support.h"

namespace quorvath {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// The windows as the batch sees them, scripted.
class FakeHost : public TBatchHost {
  public:
    int Pass = pcOneForAll;
    int Save = scAddEnc;
    QStringList List;
    std::deque<std::optional<QString>> SaveAnswers;    // for "Prompt for every file"
    std::deque<std::optional<std::string>> KeyAnswers; // nothing: Cancel
    std::string Edit;                                  // the key dialog's edit
    std::vector<bool> KeyAsks;                         // Confirming, per ask
    std::vector<std::string> KeyShownWith;             // the edit when shown
    QString Status = QStringLiteral("untouched");
    int OptionsShown = 0, NoFiles = 0, OverallMax = -1, OverallPos = -1, Resets = 0;
    std::vector<int> Positions;
    QStringList Failures;
    bool Stop = false;

    void ShowOptions() override { ++OptionsShown; }
    int PassChoice() override { return Pass; }
    int SaveChoice() override { return Save; }
    QStringList Files() override { return List; }
    void ClearFiles() override { List.clear(); }
    std::optional<QString> AskSaveName() override {
        if (SaveAnswers.empty()) return std::nullopt;
        auto Answer = SaveAnswers.front();
        SaveAnswers.pop_front();
        return Answer;
    }
    bool AskKey(bool Confirming) override {
        KeyAsks.push_back(Confirming);
        KeyShownWith.push_back(Edit);
        if (KeyAnswers.empty()) return false;
        auto Answer = KeyAnswers.front();
        KeyAnswers.pop_front();
        if (!Answer) return false;
        Edit = *Answer;
        return true;
    }
    std::string KeyText() override { return Edit; }
    void ClearKey() override { Edit.clear(); }
    void ShowNoFiles() override { ++NoFiles; }
    void ShowFailure(const QString& File, const QString& Message) override {
        Failures << File + QStringLiteral(" | ") + Message;
    }
    void SetStatus(const QString& Text) override { Status = Text; }
    void SetOverallMaximum(int Maximum) override { OverallMax = Maximum; }
    void SetOverallPosition(int Position) override {
        OverallPos = Position;
        Positions.push_back(Position);
    }
    void ResetProgress() override {
        ++Resets;
        OverallPos = 0;
    }
    void ProcessEvents() override {}
    bool StopRequested() override { return Stop; }
};

// Decodes a file as the program's format says: Blowfish in cmCTS under the
// RIPEMD-256 of the pass phrase.
std::string Decoded(const std::string& Path, const std::string& PassPhrase) {
    TCipherManager Manager;
    Manager.InitKey(PassPhraseBytes(PassPhrase));
    TempDir Scratch;
    const std::string Out = Scratch.File("out");
    Manager.DecryptFile(Path, Out);
    return ReadFile(Out);
}

QString Q(const std::string& S) {
    return QString::fromStdString(S);
}

class BatchRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::mt19937_64 Random(7);
        for (const char* Name : {"a.txt", "b.tar.gz", "README"}) {
            const std::string Path = Dir.File(Name);
            Plain[Path] = test::RandomBytes(Random, 5000 + Plain.size() * 3000);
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
                const std::string Name = "f" + std::to_string(i) + ".dat";
                Sources.push_back(Run.File(Name));
                WriteFile(Sources.back(), test::RandomBytes(Random, 4096 * i + 100));
                H.List << Q(Sources.back());
                Dests.push_back(Save == scOverwrite ? Sources.back()
                                : Save == scAddEnc  ? Run.File("f" + std::to_string(i) + "_enc.dat")
                                                    : Run.File("chosen" + std::to_string(i)));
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
            EXPECT_EQ(H.Positions, (std::vector<int>{0, 1, 2}));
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

TEST_F(BatchRunTest, TheNextBatchAsksForItsPassPhraseAgain) {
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

// Cancelling the save dialog at the second of three files, or the key
// dialog, ends the batch: what came before stays coded, the rest is
// untouched, and the batch is reset with an empty status.
TEST_F(BatchRunTest, CancelAtTheSaveDialogOrTheKeyDialogStopsTheBatch) {
    struct Case {
        const char* Name;
        int Pass, Save;
        int CancelAt; // file index whose dialog is cancelled
        bool AtKeyDialog;
    } Cases[] = {
        {"save dialog at the second file", pcOneForAll, scPrompt, 1, false},
        {"key dialog at the first file", pcOneForAll, scOverwrite, 0, true},
        {"key dialog at the third file", pcDifferentForEvery, scOverwrite, 2, true},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        TempDir Run;
        FakeHost H;
        H.Pass = C.Pass;
        H.Save = C.Save;
        std::vector<std::string> Sources, Before;
        for (int i = 0; i < 3; ++i) {
            Sources.push_back(Run.File("f" + std::to_string(i)));
            Before.push_back(std::string(1000 + i, static_cast<char>('a' + i)));
            WriteFile(Sources.back(), Before.back());
            H.List << Q(Sources.back());
        }
        for (int i = 0; i < 3; ++i) {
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
        EXPECT_TRUE(H.List.isEmpty());
        EXPECT_EQ(H.Status, QString(""));
        EXPECT_TRUE(H.Edit.empty());
        EXPECT_FALSE(B.OneKeyAsked);
        EXPECT_EQ(H.OverallPos, 0);
    }
}

// A file that cannot be coded ends the batch: the files before it are
// coded, it and the rest are untouched, the failure names the file, and
// the batch is reset so the next one starts clean.
TEST_F(BatchRunTest, AFailingFileEndsTheBatchAndNamesTheFile) {
    const std::string Missing = Dir.File("gone.txt");
    Host.List.insert(1, Q(Missing));
    Host.Save = scOverwrite;
    Host.KeyAnswers = {"k"};
    const std::string First = Host.List[0].toStdString(), Last = Host.List[3].toStdString();
    EXPECT_EQ(Batch.EncSel(), TBatchRun::TOutcome::Failed);
    EXPECT_EQ(Decoded(First, "k"), Plain[First]);
    EXPECT_EQ(ReadFile(Last), Plain[Last]);
    ASSERT_EQ(Host.Failures.size(), 1);
    EXPECT_TRUE(Host.Failures[0].startsWith(Q(Missing)));
    EXPECT_TRUE(Host.Failures[0].mid(Missing.size()).contains(Q(Missing)))
        << Host.Failures[0].toStdString();
    EXPECT_EQ(Host.Status, QStringLiteral("Encrypting ") + Q(Missing));
    EXPECT_TRUE(Host.List.isEmpty());
    EXPECT_TRUE(Host.Edit.empty());
    EXPECT_FALSE(Batch.OneKeyAsked);
    EXPECT_FALSE(Batch.Running());
    EXPECT_EQ(Host.OverallPos, 0);
}

TEST_F(BatchRunTest, AStopRequestEndsTheBatchAfterTheCurrentFile) {
    Host.Save = scOverwrite;
    Host.KeyAnswers = {"k"};
    Host.Stop = true;
    const QStringList Files = Host.List;
    EXPECT_EQ(Batch.EncSel(), TBatchRun::TOutcome::Stopped);
    EXPECT_EQ(Decoded(Files[0].toStdString(), "k"), Plain[Files[0].toStdString()]);
    for (int i = 1; i < 3; ++i)
        EXPECT_EQ(ReadFile(Files[i].toStdString()), Plain[Files[i].toStdString()]);
    EXPECT_TRUE(Host.Edit.empty());
    EXPECT_FALSE(Batch.Running());
}

TEST_F(BatchRunTest, AnEmptyPassPhraseIsAValidKey) {
    Host.Save = scOverwrite;
    Host.KeyAnswers = {""};
    const QStringList Files = Host.List;
    ASSERT_EQ(Batch.EncSel(), TBatchRun::TOutcome::Done);
    for (const QString& F : Files)
        EXPECT_EQ(Decoded(F.toStdString(), ""), Plain[F.toStdString()]);
}

} // namespace
} // namespace quorvath
