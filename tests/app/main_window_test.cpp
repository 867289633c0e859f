// The main window driven as a person would: its fixed size, the help texts,
// the About box and Exit, and whole batches through the file list dialog,
// the options dialog, the key dialog, the save dialog and the question
// before a file is replaced; the window stays live while a file is coded.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <random>

#include "app/batch_options_dialog.h"
#include "app/main_window.h"
#include "app/program_windows.h"
#include "crypto/files/file_io.h"
#include "crypto/managers/cipher_manager.h"
#include "crypto/protection/text_encoding.h"
#include "passfile/password_file_editor.h"
#include "passfile/password_file_viewer.h"
#include "select/file_list_dialog.h"
#include "support/test_support.h"
#include "ui_test_support.h"
#include "widgets/password_dialog.h"
#include "widgets/window_parts.h"

namespace quorvath {
namespace {

using namespace test;

class MainWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Main.show();
        std::mt19937_64 Random(11);
        for (const char* Name : {"one.txt", "two.doc", "three"}) {
            Files.push_back(Dir.File(Name));
            Plain.push_back(RandomText(Random, 3000 + 4096 * Files.size()));
            WriteFile(Files.back(), Plain.back());
        }
    }

    QToolButton* Button(const char* Name) { return Part<QToolButton>(&Main, Name); }
    // The main window's own save dialog (the editor, its child, has one too).
    QFileDialog* SaveD() {
        return Main.findChild<QFileDialog*>(QStringLiteral("SaveD"), Qt::FindDirectChildrenOnly);
    }
    QListWidget* FileList() { return Part<QListWidget>(W.EncDecForm, "FileList"); }

    // Options dialog: choose the items, then OK.
    ModalScript::Act Options(int Pass, int Save) {
        return [Pass, Save](QWidget* D) {
            auto* Dialog = static_cast<TPassEnter*>(D);
            Dialog->RadioGroup1()->SetItemIndex(Pass);
            Dialog->RadioGroup2()->SetItemIndex(Save);
            return Click(QStringLiteral("OKB"))(D);
        };
    }

    // The file list dialog: add the test's three files by "All in folder",
    // then press Button once the list holds exactly them. Should it ever hold
    // anything else, the button is never pressed and the dialog is rejected
    // at the deadline, so no batch codes a file outside the test's folder.
    void AddFolderAndPress(ModalScript& S, const QString& Button) {
        S.Then(W.EncDecForm, Click(QStringLiteral("InDirB")))
            .Then(QStringLiteral("FolderPicker"), ChooseFile(Q(Dir.Path())))
            .Then(W.EncDecForm, [this, Button](QWidget* D) {
                QStringList Expected;
                for (const std::string& F : Files)
                    Expected << Q(F);
                Expected.sort();
                return W.EncDecForm->Entries() == Expected && Click(Button)(D);
            });
    }

    TProgramWindows W = CreateProgramWindows();
    TmainF& Main = *W.mainF;
    TempDir Dir;
    std::vector<std::string> Files, Plain;
};

TEST_F(MainWindowTest, FixedWindowWithItsPartsInPlace) {
    EXPECT_EQ(Main.windowTitle(), QStringLiteral("Tarnwell 1.2 (aka Brisquet!)"));
    EXPECT_EQ(Main.size(), QSize(463, 331));
    EXPECT_EQ(Main.minimumSize(), QSize(463, 331));
    EXPECT_EQ(Main.maximumSize(), QSize(463, 331));
    Main.resize(700, 500);
    EXPECT_EQ(Main.size(), QSize(463, 331));
    EXPECT_FALSE(Main.statusBar()->isSizeGripEnabled());
    EXPECT_FALSE(Main.windowFlags() & Qt::WindowMaximizeButtonHint);

    const struct {
        const char* Name;
        const char* Caption;
        int Y;
    } Buttons[] = {{"CPassF", "Create password file", 24}, {"VPassF", "View password file", 56},
                   {"EncFile", "Encrypt file(s)", 88},     {"SpeedButton1", "Decrypt files", 120},
                   {"SpeedButton2", "About...", 152},      {"GetOut", "Exit", 184}};
    for (const auto& B : Buttons) {
        QToolButton* Found = Button(B.Name);
        ASSERT_NE(Found, nullptr) << B.Name;
        EXPECT_EQ(Found->text(), QString::fromLatin1(B.Caption));
        EXPECT_EQ(Found->geometry(), QRect(8, B.Y, 137, 25)) << B.Name;
    }
    EXPECT_EQ(Part<QWidget>(&Main, "GroupBox1")->width(), 193);
    EXPECT_EQ(Part<QWidget>(&Main, "GroupBox2")->height(), 63);
    EXPECT_EQ(Part<QProgressBar>(&Main, "ProgAll")->geometry(), QRect(10, 31, 215, 18));
    EXPECT_EQ(Part<QProgressBar>(&Main, "ProgFile")->geometry(), QRect(232, 31, 215, 18));
    EXPECT_EQ(Main.statusBar()->height(), 19);
    auto* Memo = Part<QPlainTextEdit>(&Main, "Memo1");
    EXPECT_TRUE(Memo->isEnabled()); // the help text in the normal text colour
    EXPECT_TRUE(Memo->isReadOnly());
}

// No window of fixed size asks the window manager for a maximise box.
TEST_F(MainWindowTest, FixedWindowsOfferNoMaximiseBox) {
    for (QWidget* Window : std::initializer_list<QWidget*>{
             &Main, W.CpassForm, W.PasswordDlg, W.VPassForm, W.EncDecForm, W.PassEnter}) {
        EXPECT_TRUE(Window->windowFlags() & Qt::CustomizeWindowHint)
            << Window->objectName().toStdString();
        EXPECT_FALSE(Window->windowFlags() & Qt::WindowMaximizeButtonHint)
            << Window->objectName().toStdString();
    }
}

TEST_F(MainWindowTest, TextsOfTheWindowAndItsTwoBatchDialogs) {
    const struct {
        QWidget* Window;
        const char* Name;
        const char* Text;
    } Labels[] = {
        {&Main, "Label1", "Overall"},
        {&Main, "Label2", "Fiile"},
        {W.PasswordDlg, "Label1", "Key:"},
        {W.PasswordDlg, "ConfirmLabel", "Confirm:"},
    };
    for (const auto& L : Labels)
        EXPECT_EQ(Part<QLabel>(L.Window, L.Name)->text(), QString::fromUtf8(L.Text)) << L.Name;
    EXPECT_EQ(Part<QGroupBox>(&Main, "GroupBox1")->title(),
              QStringLiteral("What we're going to encrypt today?"));
    EXPECT_EQ(Part<QGroupBox>(&Main, "GroupBox2")->title(), QStringLiteral("Progress"));

    EXPECT_EQ(W.PasswordDlg->windowTitle(), QStringLiteral("Enter your key"));
    EXPECT_EQ(W.PasswordDlg->Password()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Part<QPushButton>(W.PasswordDlg, "OKBtn")->text(), QStringLiteral("OK"));
    EXPECT_TRUE(Part<QPushButton>(W.PasswordDlg, "OKBtn")->isDefault());
    EXPECT_EQ(Part<QPushButton>(W.PasswordDlg, "CancelBtn")->text(), QStringLiteral("Cancel"));

    EXPECT_EQ(W.PassEnter->windowTitle(), QStringLiteral("Password entering / file saving"));
    EXPECT_EQ(W.PassEnter->RadioGroup1()->title(), QStringLiteral("The password will be:"));
    EXPECT_EQ(W.PassEnter->RadioGroup2()->title(), QStringLiteral("Save files:"));
    const struct {
        const char* Name;
        const char* Text;
    } Items[] = {{"RadioGroup1Item0", "One for all files"},
                 {"RadioGroup1Item1", "Different for every file"},
                 {"RadioGroup2Item0", "Overwrite old files"},
                 {"RadioGroup2Item1", "Add _enc to filename"},
                 {"RadioGroup2Item2", "Prompt for every file"}};
    for (const auto& I : Items)
        EXPECT_EQ(Part<QAbstractButton>(W.PassEnter, I.Name)->text(), QString::fromUtf8(I.Text));
    // Chosen at start: one pass phrase for all files, "_enc" names.
    EXPECT_EQ(W.PassEnter->RadioGroup1()->ItemIndex(), 0);
    EXPECT_EQ(W.PassEnter->RadioGroup2()->ItemIndex(), 1);
    EXPECT_EQ(Part<QAbstractButton>(W.PassEnter, "OKB")->text(), QStringLiteral("OK"));
}

// Return in the batch options dialog presses its OK.
TEST_F(MainWindowTest, ReturnPressesTheOptionsDialogsOk) {
    ModalScript S;
    S.Then(W.PassEnter, [](QWidget* D) {
        QKeyEvent Return(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(D, &Return);
        return true;
    });
    S.Start();
    EXPECT_EQ(W.PassEnter->exec(), ModalOk);
    EXPECT_TRUE(S.Finished()) << S.Failure();
}

// When it serves an encryption the key dialog takes no empty pass phrase
// (nor two that differ); decrypting with an empty one stays possible.
TEST_F(MainWindowTest, KeyDialogRefusesAnEmptyPassPhraseForEncryption) {
    const struct {
        bool Encrypting;
        const char* Key;
        const char* Confirm;
        bool OkEnabled;
    } Cases[] = {
        {true, "", "", false},  {true, "a", "a", true}, {true, "a", "b", false},
        {true, "", "a", false}, {false, "", "", true},  {false, "a", "", true},
    };
    for (const auto& C : Cases) {
        W.PasswordDlg->SetConfirming(C.Encrypting);
        W.PasswordDlg->Password()->setText(QString::fromLatin1(C.Key));
        W.PasswordDlg->Confirm()->setText(QString::fromLatin1(C.Confirm));
        EXPECT_EQ(Part<QPushButton>(W.PasswordDlg, "OKBtn")->isEnabled(), C.OkEnabled)
            << C.Encrypting << " '" << C.Key << "' '" << C.Confirm << "'";
    }
    W.PasswordDlg->ClearPassword();
}

TEST_F(MainWindowTest, KeyDialogGivesTheKeyBytesAndOverwritesWhatWasTypedWhenEmptied) {
    W.PasswordDlg->Password()->insert(QString::fromUtf8("caf\u00e9 \u20ac")); // as if typed
    EXPECT_EQ(W.PasswordDlg->KeyBytes().View(), PassPhraseBytes("caf\u00e9 \u20ac"));
    // A copy that shares the edit's buffer shows what happens to that buffer.
    const QString Shared = W.PasswordDlg->Password()->text();
    ASSERT_EQ(Shared.size(), 6);
    W.PasswordDlg->ClearPassword();
    EXPECT_TRUE(W.PasswordDlg->Password()->text().isEmpty());
    EXPECT_EQ(Shared, QString(6, QChar(u'\0')));
}

TEST_F(MainWindowTest, BothManagersEndWithBlowfishInCts) {
    for (TCipherManager* M : {&Main.C1(), &Main.C2()}) {
        EXPECT_EQ(M->Algorithm(), "Blowfish");
        EXPECT_EQ(M->Mode(), cmCTS);
    }
}

TEST_F(MainWindowTest, HelpTextFollowsTheMouseOverTheButtons) {
    auto* Memo = Part<QPlainTextEdit>(&Main, "Memo1");
    const struct {
        const char* Button;
        const QString& Text;
    } Cases[] = {
        {"CPassF", help_texts::CreatePasswordFile}, {"VPassF", help_texts::ViewPasswordFile},
        {"EncFile", help_texts::EncryptFiles},      {"SpeedButton1", help_texts::DecryptFiles},
        {"SpeedButton2", help_texts::AboutAndExit}, {"GetOut", help_texts::AboutAndExit}};
    for (const auto& C : Cases) {
        MoveMouseOver(Button(C.Button));
        // The memo shows the text's lines; CR LF becomes one line break.
        QString Shown = C.Text;
        Shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        EXPECT_EQ(Memo->toPlainText(), Shown) << C.Button;
    }
    EXPECT_TRUE(help_texts::CreatePasswordFile.startsWith(
        QStringLiteral("Well , this is a special option.It alows you\r\n")));

    MoveMouseOver(Button("CPassF"));
    MoveMouseOver(Memo);
    MoveMouseOver(Part<QWidget>(&Main, "GroupBox2"));
    EXPECT_TRUE(Memo->toPlainText().startsWith(QStringLiteral("Well , this")));
    MoveMouseOver(Part<QWidget>(&Main, "GroupBox1"), QPoint(60, 52)); // between two buttons
    EXPECT_TRUE(Memo->toPlainText().isEmpty());
}

// "Create password file" and "View password file" open the editor and the
// viewer; whatever the key dialog still holds is emptied once they close,
// also when they never asked for a key.
TEST_F(MainWindowTest, PasswordFileButtonsOpenTheirWindowsAndEmptyTheKeyAfter) {
    const struct {
        const char* Button;
        std::function<void(ModalScript&)> OpenAndClose;
    } Cases[] = {
        {"CPassF",
         [this](ModalScript& S) { S.Then(W.CpassForm, Click(QStringLiteral("CancelB"))); }},
        {"VPassF",
         [this](ModalScript& S) {
             S.Then(Part<QFileDialog>(W.VPassForm, "OpenD"), Reject())
                 .Then(W.VPassForm, Click(QStringLiteral("DoneB")));
         }},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Button);
        W.PasswordDlg->Password()->setText(QStringLiteral("left over"));
        W.PasswordDlg->Confirm()->setText(QStringLiteral("left over"));
        ModalScript S;
        C.OpenAndClose(S);
        S.Start();
        Button(C.Button)->click();
        ASSERT_TRUE(S.Finished()) << S.Failure();
        EXPECT_TRUE(W.PasswordDlg->Password()->text().isEmpty());
        EXPECT_TRUE(W.PasswordDlg->Confirm()->text().isEmpty());
    }
}

TEST_F(MainWindowTest, AboutBoxAndExit) {
    QString Text;
    QMessageBox* Box = nullptr;
    ModalScript S;
    S.Then(OfType<QMessageBox>(), [&](QWidget* D) {
        Box = static_cast<QMessageBox*>(D);
        EXPECT_EQ(Box->windowTitle(), QStringLiteral("About..."));
        EXPECT_EQ(Box->icon(), QMessageBox::NoIcon);
        return AcceptMessage(&Text)(D);
    });
    S.Start();
    Button("SpeedButton2")->click();
    EXPECT_TRUE(S.Finished()) << S.Failure();
    EXPECT_TRUE(Text.contains(QStringLiteral("Tarnwell")));
    EXPECT_TRUE(Text.contains(QStringLiteral("ver 1.2.6")));

    Button("GetOut")->click();
    EXPECT_FALSE(Main.isVisible());
    Main.show();
    EXPECT_TRUE(Main.close()); // the close box
    EXPECT_FALSE(Main.isVisible());
}

// A whole batch as a person runs it: "Encrypt file(s)", "All in folder",
// "Encrypt", the options, the key typed twice. Meanwhile the buttons that
// would start other work are disabled.
TEST_F(MainWindowTest, EncryptBatchThroughTheWindows) {
    bool BusyWhileAsking = false, MismatchRefused = false;
    ModalScript S;
    AddFolderAndPress(S, QStringLiteral("DoEncB"));
    S.Then(W.PassEnter, Options(pcOneForAll, scAddEnc)).Then(W.PasswordDlg, [&](QWidget* D) {
        BusyWhileAsking = !Button("EncFile")->isEnabled() && !Button("CPassF")->isEnabled();
        W.PasswordDlg->Password()->setText(QStringLiteral("s3cret"));
        W.PasswordDlg->Confirm()->setText(QStringLiteral("s3cre"));
        MismatchRefused = !Part<QAbstractButton>(D, "OKBtn")->isEnabled() &&
                          Part<QWidget>(D, "KeysDiffer")->isVisible();
        return EnterKey(QStringLiteral("s3cret"))(D);
    });
    S.Start();
    Button("EncFile")->click();
    ASSERT_TRUE(WaitUntil([&] { return !Main.Batch().Running(); }));
    ASSERT_TRUE(S.Finished()) << S.Failure();
    EXPECT_TRUE(BusyWhileAsking);
    EXPECT_TRUE(MismatchRefused);

    for (size_t i = 0; i < Files.size(); ++i) {
        EXPECT_EQ(ReadFile(Files[i]), Plain[i]); // the sources stay
        EXPECT_EQ(Decoded(AddEncName(Q(Files[i])).toStdString(), "s3cret"), Plain[i]);
    }
    EXPECT_EQ(Part<QProgressBar>(&Main, "ProgAll")->value(), 0);
    EXPECT_EQ(Part<QProgressBar>(&Main, "ProgFile")->value(), 0);
    EXPECT_EQ(Main.StatusText(), QStringLiteral("Done"));
    EXPECT_EQ(FileList()->count(), 0);
    EXPECT_TRUE(W.PasswordDlg->Password()->text().isEmpty());
    EXPECT_TRUE(W.PasswordDlg->Confirm()->text().isEmpty());
    EXPECT_TRUE(Button("EncFile")->isEnabled());
}

// "Decrypt files" opens the same dialog, whose "Encrypt" encrypts; then
// "Decrypt" with the same pass phrase, asked once, restores the files.
TEST_F(MainWindowTest, DecryptFilesButtonThenEncryptEncryptsAndDecryptRestores) {
    ModalScript S;
    AddFolderAndPress(S, QStringLiteral("DoEncB"));
    S.Then(W.PassEnter, Options(pcOneForAll, scOverwrite))
        .Then(W.PasswordDlg, EnterKey(QStringLiteral("pässword")));
    S.Start();
    Button("SpeedButton1")->click();
    ASSERT_TRUE(WaitUntil([&] { return !Main.Batch().Running(); }));
    ASSERT_TRUE(S.Finished()) << S.Failure();
    for (size_t i = 0; i < Files.size(); ++i) {
        EXPECT_EQ(ReadFile(Files[i]).size(), Plain[i].size());
        EXPECT_EQ(Decoded(Files[i], "pässword"), Plain[i]);
    }

    bool AskedTwice = true;
    ModalScript D;
    AddFolderAndPress(D, QStringLiteral("DoDecB"));
    D.Then(W.PassEnter, Options(pcOneForAll, scOverwrite)).Then(W.PasswordDlg, [&](QWidget* Dlg) {
        AskedTwice = W.PasswordDlg->Confirm()->isVisible();
        return EnterKey(QStringLiteral("pässword"))(Dlg);
    });
    D.Start();
    Button("SpeedButton1")->click();
    ASSERT_TRUE(WaitUntil([&] { return !Main.Batch().Running(); }));
    ASSERT_TRUE(D.Finished()) << D.Failure();
    EXPECT_FALSE(AskedTwice);
    for (size_t i = 0; i < Files.size(); ++i)
        EXPECT_EQ(ReadFile(Files[i]), Plain[i]);
}

// Files that were never encrypted, given to decrypt: the first is asked
// about (its name, the reason, Decrypt anyway / Skip / Stop, and the box to
// answer for the others too); Skip for all leaves every one as it was.
TEST_F(MainWindowTest, DecryptingFilesThatLookWrongAsksFirst) {
    QString Text;
    QStringList Buttons;
    ModalScript S;
    AddFolderAndPress(S, QStringLiteral("DoDecB"));
    S.Then(W.PassEnter, Options(pcOneForAll, scOverwrite))
        .Then(W.PasswordDlg, EnterKey(QStringLiteral("any")))
        .Then(QStringLiteral("RefusedBox"), [&](QWidget* D) {
            auto* Box = static_cast<QMessageBox*>(D);
            Text = Box->text();
            for (QAbstractButton* B : Box->buttons())
                Buttons << B->text();
            Box->checkBox()->setChecked(true);
            return Click(QStringLiteral("SkipButton"))(D);
        });
    S.Start();
    Button("SpeedButton1")->click();
    ASSERT_TRUE(WaitUntil([&] { return !Main.Batch().Running(); }));
    ASSERT_TRUE(S.Finished()) << S.Failure();
    EXPECT_TRUE(Text.startsWith(Q(Files[0]) + QStringLiteral(" does not look encrypted (it looks "
                                                             "like text). Nothing was written.")))
        << Text.toStdString();
    EXPECT_EQ(Buttons, (QStringList{"Decrypt anyway", "Skip", "Stop"}));
    for (size_t i = 0; i < Files.size(); ++i)
        EXPECT_EQ(ReadFile(Files[i]), Plain[i]);
    EXPECT_EQ(Main.StatusText(), QStringLiteral("Done"));
}

// "Prompt for every file" with "Different for every file": the save dialog
// asks before replacing a file; cancelling it at the second file stops.
TEST_F(MainWindowTest, PromptForEveryFileAsksBeforeReplacingAndCancelStops) {
    const std::string Existing = Dir.File("existing.bin");
    WriteFile(Existing, "old contents");
    for (const std::string& F : Files)
        FileList()->addItem(Q(F));
    QString Question, Caption, Folder, Name;
    ModalScript S;
    S.Then(W.PassEnter, Options(pcDifferentForEvery, scPrompt))
        .Then(SaveD(),
              [&](QWidget* D) {
                  // It names the file it asks for and starts beside it.
                  Caption = D->windowTitle();
                  Folder = SaveD()->directory().absolutePath();
                  Name = Part<QLineEdit>(D, "fileNameEdit")->text();
                  return true;
              })
        .Then(SaveD(), ChooseFile(Q(Existing)))
        .Then(OfType<QMessageBox>(),
              [&](QWidget* D) {
                  auto* Box = static_cast<QMessageBox*>(D);
                  Question = Box->text();
                  ClickLater(Box->button(QMessageBox::Yes));
                  return true;
              })
        .Then(W.PasswordDlg, EnterKey(QStringLiteral("first")))
        .Then(SaveD(), Reject());
    S.Start();
    EXPECT_EQ(Main.EncSel(), TBatchRun::TOutcome::Cancelled);
    ASSERT_TRUE(S.Finished()) << S.Failure();
    EXPECT_TRUE(Question.contains(QStringLiteral("existing.bin"))) << Question.toStdString();
    EXPECT_EQ(Caption, QStringLiteral("Save one.txt as"));
    EXPECT_EQ(Folder, Q(Dir.Path()));
    EXPECT_EQ(Name, QStringLiteral("one.txt"));
    EXPECT_EQ(Decoded(Existing, "first"), Plain[0]);
    for (size_t i = 0; i < Files.size(); ++i)
        EXPECT_EQ(ReadFile(Files[i]), Plain[i]);
    // As the Stop button: the files not coded stay listed, and the status
    // says what happened.
    const int Count = static_cast<int>(Files.size());
    EXPECT_EQ(FileList()->count(), Count - 1);
    EXPECT_EQ(Main.StatusText(), StoppedText(1, Count - 1));
    EXPECT_TRUE(W.PasswordDlg->Password()->text().isEmpty());
}

// Cancel in the key dialog, or the options dialog closed by Escape or its
// close box, codes nothing, asks nothing more and keeps the list.
TEST_F(MainWindowTest, CancelInTheKeyOrOptionsDialogCodesNothingAndKeepsTheList) {
    const int Count = static_cast<int>(Files.size());
    for (const std::string& F : Files)
        FileList()->addItem(Q(F));
    const auto CancelKey = [&](QWidget* D) {
        W.PasswordDlg->Password()->setText(QStringLiteral("typed but cancelled"));
        return Click(QStringLiteral("CancelBtn"))(D);
    };
    const auto Escape = [](QWidget* D) {
        QTimer::singleShot(0, D, [D] {
            QKeyEvent Key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(D, &Key);
        });
        return true;
    };
    const auto CloseBox = [](QWidget* D) {
        QTimer::singleShot(0, D, [D] { D->close(); });
        return true;
    };
    for (int Way = 0; Way < 3; ++Way) {
        SCOPED_TRACE(Way);
        ModalScript S;
        if (Way == 0)
            S.Then(W.PassEnter, Options(pcOneForAll, scOverwrite)).Then(W.PasswordDlg, CancelKey);
        else
            S.Then(W.PassEnter, Way == 1 ? ModalScript::Act(Escape) : ModalScript::Act(CloseBox));
        S.Start();
        EXPECT_EQ(Main.EncSel(), TBatchRun::TOutcome::Cancelled);
        ASSERT_TRUE(S.Finished()) << S.Failure();
        EXPECT_FALSE(W.PasswordDlg->isVisible());
        for (size_t i = 0; i < Files.size(); ++i)
            EXPECT_EQ(ReadFile(Files[i]), Plain[i]);
        EXPECT_EQ(FileList()->count(), Count);
        EXPECT_EQ(Main.StatusText(), StoppedText(0, Count));
        EXPECT_TRUE(W.PasswordDlg->Password()->text().isEmpty());
    }
}

TEST_F(MainWindowTest, EmptyListShowsTheOptionsThenAnError) {
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QString Text, Caption;
    ModalScript S;
    S.Then(W.PassEnter, Click(QStringLiteral("OKB"))).Then(OfType<QMessageBox>(), [&](QWidget* D) {
        Icon = static_cast<QMessageBox*>(D)->icon();
        Caption = D->windowTitle();
        return AcceptMessage(&Text)(D);
    });
    S.Start();
    EXPECT_EQ(Main.DecSel(), TBatchRun::TOutcome::NoFiles);
    ASSERT_TRUE(S.Finished()) << S.Failure();
    EXPECT_EQ(Text, QStringLiteral("There are no files selected!"));
    EXPECT_EQ(Caption, QStringLiteral("Error"));
    EXPECT_EQ(Icon, QMessageBox::Critical);
}

// A file that cannot be coded: the message says what happened to the list,
// which keeps that file and those after it, untouched (its failure is known
// before it would join the group of the file before it); the window stays
// usable.
TEST_F(MainWindowTest, AFailingFileShowsWhatIsLeftAndKeepsItListed) {
    const std::string Missing = Dir.File("no such file");
    FileList()->addItem(Q(Files[0]));
    FileList()->addItem(Q(Missing));
    FileList()->addItem(Q(Files[1]));
    QString Error;
    ModalScript S;
    S.Then(W.PassEnter, Options(pcOneForAll, scOverwrite))
        .Then(W.PasswordDlg, EnterKey(QStringLiteral("k")))
        .Then(OfType<QMessageBox>(), AcceptMessage(&Error));
    S.Start();
    EXPECT_EQ(Main.EncSel(), TBatchRun::TOutcome::Failed);
    ASSERT_TRUE(S.Finished()) << S.Failure();
    EXPECT_EQ(Error, Q(Missing) + QStringLiteral(" could not be coded: Cannot open file ") +
                         Q(Missing) +
                         QStringLiteral(": No such file or directory. 1 file was coded; the "
                                        "failed file and 1 after it are still in the list."));
    EXPECT_EQ(Decoded(Files[0], "k"), Plain[0]);
    EXPECT_EQ(ReadFile(Files[1]), Plain[1]);
    EXPECT_EQ(W.EncDecForm->Entries(), (QStringList{Q(Missing), Q(Files[1])}));
    EXPECT_EQ(Main.StatusText(), Q(Missing) + QStringLiteral(" could not be coded."));
    EXPECT_TRUE(W.PasswordDlg->Password()->text().isEmpty());
    EXPECT_TRUE(Button("EncFile")->isEnabled());
    EXPECT_EQ(Part<QProgressBar>(&Main, "ProgAll")->value(), 0);
}

// "Add _enc to filename" where the new name exists: the batch asks before it
// replaces, naming the file; "Skip this file" leaves it as it is.
TEST_F(MainWindowTest, AnExistingEncNameIsAskedAboutBeforeItIsReplaced) {
    const std::string Old = AddEncName(Q(Files[0])).toStdString();
    WriteFile(Old, "older result");
    FileList()->addItem(Q(Files[0]));
    QString Question;
    QStringList Buttons;
    ModalScript S;
    S.Then(W.PassEnter, Options(pcOneForAll, scAddEnc))
        .Then(QStringLiteral("ReplaceBox"), [&](QWidget* D) {
            Question = static_cast<QMessageBox*>(D)->text();
            for (QAbstractButton* B : static_cast<QMessageBox*>(D)->buttons())
                Buttons << B->text();
            return Click(QStringLiteral("SkipButton"))(D);
        });
    S.Start();
    EXPECT_EQ(Main.EncSel(), TBatchRun::TOutcome::Done);
    ASSERT_TRUE(S.Finished()) << S.Failure();
    EXPECT_EQ(Question, Q(Old) + QStringLiteral(" already exists. Replace it?"));
    Buttons.sort();
    EXPECT_EQ(Buttons, (QStringList{"Replace", "Skip this file", "Stop"}));
    EXPECT_EQ(ReadFile(Old), "older result");
    EXPECT_EQ(ReadFile(Files[0]), Plain[0]);
}

TEST_F(MainWindowTest, ClosingDuringABatchFinishesTheCurrentFileThenCloses) {
    for (const std::string& F : Files)
        FileList()->addItem(Q(F));
    bool ClosedAtOnce = true;
    ModalScript S;
    S.Then(W.PassEnter, Options(pcDifferentForEvery, scOverwrite))
        .Then(W.PasswordDlg, [&](QWidget* D) {
            Main.close(); // the close box, while the batch waits for the key
            ClosedAtOnce = !Main.isVisible();
            return EnterKey(QStringLiteral("k"))(D);
        });
    S.Start();
    EXPECT_EQ(Main.EncSel(), TBatchRun::TOutcome::Stopped);
    ASSERT_TRUE(S.Finished()) << S.Failure();
    EXPECT_FALSE(ClosedAtOnce);
    EXPECT_EQ(Decoded(Files[0], "k"), Plain[0]);
    EXPECT_EQ(ReadFile(Files[1]), Plain[1]);
    EXPECT_EQ(ReadFile(Files[2]), Plain[2]);
    EXPECT_FALSE(Main.isVisible());
}

// A batch whose first file is large, started as the buttons start it: the
// options and the key are answered, then the first file is being coded.
// The worker is held in the middle of the large file until the test lets it
// go on (DisarmFault), so that what the test does meanwhile happens while
// the file is coded, however busy the machine.
class LongBatchTest : public MainWindowTest {
  protected:
    void SetUp() override {
        file_io::TFault Hold;
        Hold.PathPart = "/big.bin";
        Hold.AfterBytes = 4 << 20;
        Hold.Effect = file_io::TFaultEffect::Hold;
        file_io::ArmFault(Hold);
        MainWindowTest::SetUp();
        std::mt19937_64 Random(13);
        Big = Dir.File("big.bin");
        BigPlain = RandomBytes(Random, 64 << 20);
        WriteFile(Big, BigPlain);
        FileList()->addItem(Q(Big));
        FileList()->addItem(Q(Files[0]));
        FileList()->addItem(Q(Files[1]));
        ModalScript S;
        S.Then(W.PassEnter, Options(pcOneForAll, scOverwrite))
            .Then(W.PasswordDlg, EnterKey(QStringLiteral("k")));
        S.Start();
        Main.StartBatch(true);
        ASSERT_TRUE(S.Finished()) << S.Failure();
        ASSERT_TRUE(Main.Batch().Running());
    }

    void TearDown() override { file_io::DisarmFault(); }

    QProgressBar* ProgFile() { return Part<QProgressBar>(&Main, "ProgFile"); }

    std::string Big, BigPlain;
};

// About opened while a file is coded: the coding goes on, and the rest of
// the batch with it, while the box is open.
TEST_F(LongBatchTest, AboutDuringALongFileDoesNotHoldTheBatchUp) {
    bool EndedUnderAbout = false;
    int Shown = 0;
    ModalScript S(120000);
    S.Then(OfType<QMessageBox>(), [&](QWidget* D) {
        Shown = std::max(Shown, ProgFile()->value());
        file_io::DisarmFault();                   // the box is open: the worker goes on
        if (Main.Batch().Running()) return false; // keep it open
        EndedUnderAbout = Main.StatusText() == QStringLiteral("Done");
        return AcceptMessage()(D);
    });
    S.Start();
    Button("SpeedButton2")->click();
    ASSERT_TRUE(S.Finished()) << S.Failure();
    EXPECT_TRUE(EndedUnderAbout);
    EXPECT_GT(Shown, 0); // the bar moved meanwhile
    EXPECT_EQ(Decoded(Big, "k"), BigPlain);
    EXPECT_EQ(Decoded(Files[0], "k"), Plain[0]);
    EXPECT_EQ(Decoded(Files[1], "k"), Plain[1]);
    EXPECT_EQ(FileList()->count(), 0);
}

// Closing the window or "Stop" during a long file: the status says at once
// that the batch stops after it; the file is coded to its end, the others
// stay as they are and in the list. Closing then closes the window.
class StopDuringALongFileTest : public LongBatchTest, public ::testing::WithParamInterface<bool> {};

TEST_P(StopDuringALongFileTest, StopsAfterTheFileBeingCoded) {
    const bool ByClosing = GetParam();
    auto* StopB = Part<QToolButton>(&Main, "StopB");
    ASSERT_TRUE(StopB->isVisible());
    if (ByClosing)
        EXPECT_FALSE(Main.close());
    else
        StopB->click();
    file_io::DisarmFault();
    EXPECT_EQ(Main.StatusText(), StoppingText());
    EXPECT_TRUE(Main.isVisible());
    EXPECT_TRUE(Main.Batch().Running());
    ASSERT_TRUE(WaitUntil([&] { return !Main.Batch().Running(); }, 120000));
    EXPECT_EQ(Main.isVisible(), !ByClosing);
    EXPECT_EQ(Decoded(Big, "k"), BigPlain);
    EXPECT_EQ(ReadFile(Files[0]), Plain[0]);
    EXPECT_EQ(ReadFile(Files[1]), Plain[1]);
    EXPECT_EQ(W.EncDecForm->Entries(), (QStringList{Q(Files[0]), Q(Files[1])}));
    EXPECT_EQ(Main.StatusText(), StoppedText(1, 2));
    EXPECT_FALSE(StopB->isVisible());
    EXPECT_TRUE(Button("EncFile")->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(CloseOrStop, StopDuringALongFileTest, ::testing::Bool(),
                         [](const auto& Info) {
                             return std::string(Info.param ? "Closing" : "StopButton");
                         });

TEST_F(MainWindowTest, FileProgressBarFollowsTheReports) {
    auto* Bar = Part<QProgressBar>(&Main, "ProgFile");
    const struct {
        int64_t Current, Maximal;
        int Value, Maximum;
    } Cases[] = {
        {0, 10000, 0, 10000},
        {4096, 10000, 4096, 10000},
        {0, 0, 0, 100},                               // end of a file: empty, not "busy"
        {int64_t(3) << 32, int64_t(6) << 32, -1, -1}, // beyond int: scaled
    };
    for (const auto& C : Cases) {
        Main.C2Progress(C.Current, C.Maximal);
        if (C.Value >= 0) {
            EXPECT_EQ(Bar->value(), C.Value);
            EXPECT_EQ(Bar->maximum(), C.Maximum);
        } else {
            EXPECT_GT(Bar->maximum(), 0);
            EXPECT_EQ(Bar->value() * 2, Bar->maximum());
        }
    }
}

} // namespace
} // namespace quorvath
