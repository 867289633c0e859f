// The desktop program and quorvath-cli read each other's files: a file
// encrypted by the program's batch decodes with the command-line tool and
// the reverse, and so do password files, under a pass phrase beyond ASCII.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QFileInfo>
#include <QListWidget>
#include <QProcess>
#include <QToolButton>
#include <random>

#include "app/batch_options_dialog.h"
#include "app/main_window.h"
#include "app/program_windows.h"
#include "passfile/pass_hold.h"
#include "passfile/password_file_editor.h"
#include "passfile/password_file_viewer.h"
#include "select/file_list_dialog.h"
#include "support/test_support.h"
#include "ui_test_support.h"
#include "widgets/password_dialog.h"

namespace quorvath {
namespace {

using namespace test;

const char* const PassPhrase = "Grüße, 2 Äpfel";

class CliCrossCheckTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // ctest names the tool; run by hand without it, there is nothing to
        // check against.
        Cli = qEnvironmentVariable("QUORVATH_CLI");
        if (Cli.isEmpty()) GTEST_SKIP() << "QUORVATH_CLI is not set";
        ASSERT_TRUE(QFileInfo(Cli).isExecutable()) << Cli.toStdString() << " is not built";
        WriteFile(Dir.File("pass"), std::string(PassPhrase) + "\n");
        Main.show();
    }

    // Runs the tool; its standard output.
    std::string RunCli(const QStringList& Arguments) {
        QProcess Tool;
        Tool.start(Cli, Arguments);
        EXPECT_TRUE(Tool.waitForFinished(300000));
        EXPECT_EQ(Tool.exitCode(), 0) << Tool.readAllStandardError().toStdString();
        return Tool.readAllStandardOutput().toStdString();
    }

    // A batch of the program over one file, coded in place.
    void RunBatch(const std::string& File, bool Encrypting) {
        Part<QListWidget>(W.EncDecForm, "FileList")->addItem(Q(File));
        ModalScript S;
        S.Then(W.PassEnter, [&](QWidget* D) {
             W.PassEnter->RadioGroup1()->SetItemIndex(pcOneForAll);
             W.PassEnter->RadioGroup2()->SetItemIndex(scOverwrite);
             return Click(QStringLiteral("OKB"))(D);
         }).Then(W.PasswordDlg, EnterKey(QString::fromUtf8(PassPhrase)));
        S.Start();
        EXPECT_EQ(Encrypting ? Main.EncSel() : Main.DecSel(), TBatchRun::TOutcome::Done);
        EXPECT_TRUE(S.Finished()) << S.Failure();
    }

    QString Cli;
    TempDir Dir;
    TProgramWindows W = CreateProgramWindows();
    TmainF& Main = *W.mainF;
};

TEST_F(CliCrossCheckTest, FilesGoBothWays) {
    std::mt19937_64 Random(5);
    const std::string Plain = RandomText(Random, 3 * 4096 + 77);
    const std::string Pass = Dir.File("pass");

    // Program encrypts, the tool decrypts.
    WriteFile(Dir.File("a.bin"), Plain);
    RunBatch(Dir.File("a.bin"), true);
    ASSERT_NE(ReadFile(Dir.File("a.bin")), Plain);
    RunCli({"decrypt", Q(Dir.File("a.bin")), "-o", Q(Dir.File("a.out")), "--passphrase-file",
            Q(Pass), "-q"});
    EXPECT_EQ(ReadFile(Dir.File("a.out")), Plain);

    // The tool encrypts, the program decrypts.
    WriteFile(Dir.File("b.bin"), Plain);
    RunCli({"encrypt", Q(Dir.File("b.bin")), "-o", Q(Dir.File("b.enc")), "--passphrase-file",
            Q(Pass), "-q"});
    EXPECT_EQ(ReadFile(Dir.File("b.enc")), ReadFile(Dir.File("a.bin"))); // the same bytes
    RunBatch(Dir.File("b.enc"), false);
    EXPECT_EQ(ReadFile(Dir.File("b.enc")), Plain);
}

TEST_F(CliCrossCheckTest, PasswordFilesGoBothWays) {
    const QString Text = QStringLiteral("mail: jane / Kq7#vT2m\nrouter: mönch €");
    const std::string Pass = Dir.File("pass");

    // The editor writes, the tool shows (with LF line breaks).
    ModalScript Editor;
    Editor.Then(W.PasswordDlg, EnterKey(QString::fromUtf8(PassPhrase)))
        .Then(Part<QFileDialog>(W.CpassForm, "SaveD"), ChooseFile(Q(Dir.File("e.psw"))));
    Editor.Start();
    W.CpassForm->show();
    W.CpassForm->PassHold()->SetText(Text);
    W.CpassForm->EncBClick();
    W.CpassForm->SaveBClick();
    W.CpassForm->hide();
    ASSERT_TRUE(Editor.Finished()) << Editor.Failure();
    EXPECT_EQ(RunCli({"passfile", "show", Q(Dir.File("e.psw")), "--passphrase-file", Q(Pass)}),
              Text.toStdString());

    // The tool writes, the viewer shows.
    WriteFile(Dir.File("text.txt"), Text.toStdString());
    RunCli({"passfile", "create", Q(Dir.File("c.psw")), "--from", Q(Dir.File("text.txt")),
            "--passphrase-file", Q(Pass)});
    EXPECT_EQ(ReadFile(Dir.File("c.psw")), ReadFile(Dir.File("e.psw"))); // the same text
    QString Shown;
    ModalScript Viewer;
    Viewer.Then(Part<QFileDialog>(W.VPassForm, "OpenD"), ChooseFile(Q(Dir.File("c.psw"))))
        .Then(W.PasswordDlg, EnterKey(QString::fromUtf8(PassPhrase)))
        .Then(W.VPassForm, [&](QWidget* D) {
            Shown = W.VPassForm->PassHold()->toPlainText();
            return Click(QStringLiteral("DoneB"))(D);
        });
    Viewer.Start();
    W.VPassForm->exec();
    ASSERT_TRUE(Viewer.Finished()) << Viewer.Failure();
    EXPECT_EQ(Shown, Text);
}

} // namespace
} // namespace quorvath
