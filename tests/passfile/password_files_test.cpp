// The password file editor and viewer driven as a person would: type,
// encrypt, save, open in the viewer with the same and another pass phrase;
// line breaks and text beyond ASCII, kept character for character and
// written as the old program reads it; the save name; the pop-up menus.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <random>

#include "crypto/managers/cipher_manager.h"
#include "crypto/protection/text_encoding.h"
#include "passfile/pass_hold.h"
#include "passfile/password_file_editor.h"
#include "passfile/password_file_viewer.h"
#include "passfile/text_files.h"
#include "support/test_support.h"
#include "ui_test_support.h"
#include "widgets/password_dialog.h"
#include "widgets/window_parts.h"

namespace quorvath {
namespace {

using namespace test;

const QString SampleText = QStringLiteral("mail: jane / Kq7#vT2m\n"
                                          "bank: 4411 / PIN 5031\n"
                                          "\n"
                                          "router: mönchsgrasmücke €\n"
                                          "last line without break");

// The two windows as the program makes them: children of its main window,
// sharing one cipher manager and one key dialog, which is made after the
// editor and handed to it.
struct PasswordFileWindows {
    PasswordFileWindows(TCipherManager& C1, QWidget& Owner)
        : CpassForm(new TCpassForm(C1, &Owner)), PasswordDlg(new TPasswordDlg(&Owner)),
          VPassForm(new TVPassForm(*PasswordDlg, C1, &Owner)) {
        CpassForm->SetKeyDialog(*PasswordDlg);
    }
    TCpassForm* CpassForm;
    TPasswordDlg* PasswordDlg;
    TVPassForm* VPassForm;
};

class PasswordFilesTest : public ::testing::Test {
  protected:
    void SetUp() override { Main.show(); }

    TPassHold* EditorText() { return W.CpassForm->PassHold(); }
    TPassHold* ViewerText() { return W.VPassForm->PassHold(); }
    QFileDialog* EditorSaveD() { return Part<QFileDialog>(W.CpassForm, "SaveD"); }
    QFileDialog* ViewerOpenD() { return Part<QFileDialog>(W.VPassForm, "OpenD"); }

    // The editor, opened as the main window opens it: the text is typed,
    // encrypted under PassPhrase and saved to Path; then "Done".
    void CreatePasswordFile(const QString& Text, const QString& PassPhrase,
                            const std::string& Path) {
        ModalScript S;
        S.Then(W.CpassForm,
               [&](QWidget*) {
                   EditorText()->SetText(Text);
                   return Click(QStringLiteral("EncB"))(W.CpassForm);
               })
            .Then(W.PasswordDlg, EnterKey(PassPhrase))
            .Then(W.CpassForm, Click(QStringLiteral("SaveB")))
            .Then(EditorSaveD(), ChooseFile(Q(Path)))
            .Then(W.CpassForm, Click(QStringLiteral("CancelB")));
        S.Start();
        W.CpassForm->exec();
        ASSERT_TRUE(S.Finished()) << S.Failure();
    }

    // The viewer, opened as the main window opens it, on Path with
    // PassPhrase; the text it shows.
    QString View(const std::string& Path, const QString& PassPhrase) {
        QString Shown;
        ModalScript S;
        S.Then(ViewerOpenD(), ChooseFile(Q(Path)))
            .Then(W.PasswordDlg,
                  [&](QWidget* D) {
                      EXPECT_FALSE(W.PasswordDlg->Confirm()->isVisible()); // asked once
                      return EnterKey(PassPhrase)(D);
                  })
            .Then(W.VPassForm, [&](QWidget* D) {
                Shown = ViewerText()->Text();
                return Click(QStringLiteral("DoneB"))(D);
            });
        S.Start();
        W.VPassForm->exec();
        EXPECT_TRUE(S.Finished()) << S.Failure();
        return Shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    }

    TCipherManager C1;
    QWidget Main;
    PasswordFileWindows W{C1, Main};
    TempDir Dir;
};

TEST_F(PasswordFilesTest, WindowsAreFixedWithTheirParts) {
    EXPECT_EQ(W.CpassForm->windowTitle(), QStringLiteral("Create/Change password file"));
    EXPECT_EQ(W.CpassForm->size(), QSize(434, 219));
    EXPECT_EQ(W.VPassForm->windowTitle(), QStringLiteral("View password file"));
    EXPECT_EQ(W.VPassForm->size(), QSize(410, 215));
    EXPECT_EQ(EditorText()->geometry(), QRect(0, 0, 434, 185));
    EXPECT_EQ(ViewerText()->geometry(), QRect(0, 0, 410, 177));
    const struct {
        QWidget* Window;
        const char* Name;
        const char* Caption;
        QRect Place;
    } Buttons[] = {
        {W.CpassForm, "OpenB", "Open ", {32, 192, 81, 25}},
        {W.CpassForm, "EncB", "Encrypt", {128, 192, 81, 25}},
        {W.CpassForm, "SaveB", "Save as...", {224, 192, 81, 25}},
        {W.CpassForm, "CancelB", "Done", {320, 192, 81, 25}},
        {W.VPassForm, "SpeedButton1", "Open", {112, 184, 81, 25}},
        {W.VPassForm, "DoneB", "Done", {224, 184, 81, 25}},
    };
    for (const auto& B : Buttons) {
        auto* Found = Part<QToolButton>(B.Window, B.Name);
        ASSERT_NE(Found, nullptr) << B.Name;
        EXPECT_EQ(Found->text(), QString::fromLatin1(B.Caption));
        EXPECT_EQ(Found->geometry(), B.Place) << B.Name;
    }
    for (TPassHold* Text : {EditorText(), ViewerText()}) {
        QStringList Items;
        for (QAction* A : Text->PopupMenu()->actions())
            Items << (A->isSeparator() ? QStringLiteral("-") : A->text());
        EXPECT_EQ(Items, (QStringList{"Undo", "-", "Cut", "Copy", "Paste", "Delete"}));
    }
}

// The road of a password file: what the editor saved, the viewer shows as
// it was typed under the same pass phrase, and as other characters, without
// an error, under another.
TEST_F(PasswordFilesTest, EditorEncryptSaveThenViewerWithTheSameAndAnotherPassPhrase) {
    const std::string Path = Dir.File("My.psw");
    CreatePasswordFile(SampleText, QStringLiteral("correct hörse"), Path);
    EXPECT_TRUE(W.PasswordDlg->Password()->text().isEmpty());

    // The file: one line of MIME Base 64, no line break at the end, of the
    // text's Windows-1252 bytes with CR LF between lines, as long as the text.
    const std::string Saved = ReadFile(Path);
    const std::string TextBytes = "mail: jane / Kq7#vT2m\r\n"
                                  "bank: 4411 / PIN 5031\r\n"
                                  "\r\n"
                                  "router: m\xF6nchsgrasm\xFC"
                                  "cke \x80\r\n"
                                  "last line without break";
    EXPECT_EQ(Saved.size(), 4 * ((TextBytes.size() + 2) / 3));
    EXPECT_EQ(Saved.find_first_of("\r\n"), std::string::npos);
    TCipherManager Check;
    Check.InitKey(PassPhraseBytes("correct hörse"));
    EXPECT_EQ(Check.DecryptText(Saved), TextBytes);

    EXPECT_EQ(View(Path, QStringLiteral("correct hörse")), SampleText);
    EXPECT_TRUE(W.PasswordDlg->Password()->text().isEmpty());

    // Another pass phrase gives bytes that are no text: never shown, and the
    // message says why.
    QString Message, Shown = QStringLiteral("not read");
    ModalScript S;
    S.Then(ViewerOpenD(), ChooseFile(Q(Path)))
        .Then(W.PasswordDlg, EnterKey(QStringLiteral("wrong")))
        .Then(OfType<QMessageBox>(), AcceptMessage(&Message))
        .Then(W.VPassForm, [&](QWidget* D) {
            Shown = ViewerText()->Text();
            return Click(QStringLiteral("DoneB"))(D);
        });
    S.Start();
    W.VPassForm->exec();
    ASSERT_TRUE(S.Finished()) << S.Failure();
    EXPECT_EQ(Message,
              Q(Path) + QStringLiteral(": decoding it gives no text; the pass phrase is probably "
                                       "wrong."));
    EXPECT_TRUE(Shown.isEmpty());
}

// Text that does not read as text (what a wrong pass phrase gives) is
// encrypted under a new pass phrase only when the user says so.
TEST_F(PasswordFilesTest, EditorAsksBeforeEncryptingWhatIsNoText) {
    std::mt19937_64 Random(5);
    const std::string Noise = test::RandomBytes(Random, 200);
    const QString Text = QString::fromLatin1(Noise.data(), static_cast<int>(Noise.size()));
    for (const bool Yes : {false, true}) {
        SCOPED_TRACE(Yes ? "yes" : "no");
        QString Question, Before, After;
        ModalScript S;
        S.Then(W.CpassForm, [&](QWidget*) {
             EditorText()->SetText(Text);
             Before = EditorText()->Text(); // as the editor holds it
             return Click(QStringLiteral("EncB"))(W.CpassForm);
         }).Then(OfType<QMessageBox>(), [&](QWidget* D) {
            auto* Box = static_cast<QMessageBox*>(D);
            Question = Box->text();
            ClickLater(Box->button(Yes ? QMessageBox::Yes : QMessageBox::No));
            return true;
        });
        if (Yes) S.Then(W.PasswordDlg, EnterKey(QStringLiteral("new one")));
        S.Then(W.CpassForm, [&](QWidget* D) {
             After = EditorText()->Text();
             return Click(QStringLiteral("CancelB"))(D);
         }).Then(QStringLiteral("UnsavedBox"), Click(QStringLiteral("YesButton")));
        S.Start();
        W.CpassForm->exec();
        ASSERT_TRUE(S.Finished()) << S.Failure();
        EXPECT_NE(Question.indexOf(QStringLiteral("may be the decoding of a wrong pass phrase")),
                  -1)
            << Question.toStdString();
        if (Yes)
            EXPECT_NE(After, Before); // encrypted: Base 64 now
        else
            EXPECT_EQ(After, Before);
    }
}

// What the editor encrypts is its text character for character (a no-break
// space stays one, a line separator too), in the bytes the old program
// reads: Windows-1252 where every character has one, else UTF-8; and where
// the Windows-1252 bytes would read back as other text, UTF-8 as well. The
// viewer shows each text as it was.
TEST_F(PasswordFilesTest, TextsAreKeptAsTypedInTheBytesTheOldProgramReads) {
    const struct {
        QString Text;
        std::string Coded;
    } Cases[] = {
        {QStringLiteral("café €"), "caf\xE9 \x80"},
        {QStringLiteral("no\u00A0break"), "no\xA0"
                                          "break"},
        {QStringLiteral("Ω and é"), "\xCE\xA9 and \xC3\xA9"},
        {QStringLiteral("line\u2028separator"), "line\xE2\x80\xA8separator"},
        {QStringLiteral("\u00C3\u00A9"), "\xC3\x83\xC2\xA9"},
        {QStringLiteral("two\nlines"), "two\r\nlines"},
    };
    int Case = 0;
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Coded);
        const std::string Path = Dir.File(QStringLiteral("t%1.psw").arg(++Case).toStdString());
        CreatePasswordFile(C.Text, QStringLiteral("k"), Path);
        TCipherManager Check;
        Check.InitKey(PassPhraseBytes("k"));
        EXPECT_EQ(Check.DecryptText(ReadFile(Path)), C.Coded);
        EXPECT_EQ(View(Path, QStringLiteral("k")), C.Text);
    }
}

// A text file that cannot be read is named as every file error of the
// program names it.
TEST(TextFilesTest, AFileThatCannotBeOpenedIsNamedWithTheReason) {
    TempDir Dir;
    const std::string Missing = Dir.File("missing.txt");
    try {
        ReadTextFile(Q(Missing));
        ADD_FAILURE() << "no failure";
    } catch (const std::exception& Failure) {
        EXPECT_EQ(std::string(Failure.what()),
                  "Cannot open file " + Missing + ": No such file or directory");
    }
}

TEST_F(PasswordFilesTest, FiveCharactersBecomeEightOfBaseSixtyFourEndingInEquals) {
    EditorText()->SetText(QStringLiteral("abcde"));
    ModalScript S;
    S.Then(W.PasswordDlg, EnterKey(QStringLiteral("k")));
    S.Start();
    W.CpassForm->EncBClick();
    ASSERT_TRUE(S.Finished()) << S.Failure();
    const QString Encrypted = EditorText()->toPlainText();
    EXPECT_EQ(Encrypted.size(), 8);
    EXPECT_TRUE(Encrypted.endsWith('='));
    EXPECT_TRUE(W.PasswordDlg->Password()->text().isEmpty());
}

TEST_F(PasswordFilesTest, EncryptingAnEmptyTextOrCancellingChangesNothing) {
    EditorText()->clear();
    ModalScript Empty;
    Empty.Then(W.PasswordDlg, EnterKey(QStringLiteral("k")));
    Empty.Start();
    W.CpassForm->EncBClick();
    ASSERT_TRUE(Empty.Finished()) << Empty.Failure();
    EXPECT_TRUE(EditorText()->toPlainText().isEmpty());

    EditorText()->SetText(QStringLiteral("stays"));
    ModalScript Cancel;
    Cancel.Then(W.PasswordDlg, Click(QStringLiteral("CancelBtn")));
    Cancel.Start();
    W.CpassForm->EncBClick();
    ASSERT_TRUE(Cancel.Finished()) << Cancel.Failure();
    EXPECT_EQ(EditorText()->toPlainText(), QStringLiteral("stays"));
}

// The first save asks for a name, later ones reuse it without asking;
// showing the window again asks again. Saving text that is not encrypted
// asks first (once for each text), and writes the plain text.
TEST_F(PasswordFilesTest, SaveAsksOnceEachOpeningAndWritesThePlainTextUnencrypted) {
    const std::string First = Dir.File("plain.psw"), Second = Dir.File("second.psw");
    auto* SaveB = Part<QToolButton>(W.CpassForm, "SaveB");
    QString Question;
    ModalScript S;
    S.Then(W.CpassForm,
           [&](QWidget* D) {
               EXPECT_EQ(SaveB->text(), QStringLiteral("Save as..."));
               EditorText()->SetText(QStringLiteral("line 1\nline 2"));
               return Click(QStringLiteral("SaveB"))(D);
           })
        .Then(QStringLiteral("PlainTextBox"),
              [&](QWidget* D) {
                  Question = static_cast<QMessageBox*>(D)->text();
                  return Click(QStringLiteral("YesButton"))(D);
              })
        .Then(EditorSaveD(), ChooseFile(Q(First)))
        .Then(W.CpassForm,
              [&](QWidget* D) {
                  EXPECT_EQ(SaveB->text(), QStringLiteral("Save"));
                  EditorText()->SetText(QStringLiteral("changed"));
                  return Click(QStringLiteral("SaveB"))(D); // no file dialog this time
              })
        .Then(QStringLiteral("PlainTextBox"), Click(QStringLiteral("YesButton")))
        .Then(W.CpassForm,
              [&](QWidget* D) {
                  EXPECT_EQ(ReadFile(First), "changed");
                  return Click(QStringLiteral("SaveB"))(D); // the same text: not asked again
              })
        .Then(W.CpassForm, [&](QWidget* D) {
            EXPECT_EQ(ReadFile(First), "changed");
            return Click(QStringLiteral("CancelB"))(D);
        });
    S.Start();
    EXPECT_EQ(W.CpassForm->exec(), ModalCancel);
    ASSERT_TRUE(S.Finished()) << S.Failure();
    EXPECT_TRUE(Question.contains(QStringLiteral("not encrypted"))) << Question.toStdString();
    EXPECT_EQ(W.CpassForm->SaveName(), Q(First));

    ModalScript Again;
    Again
        .Then(W.CpassForm,
              [&](QWidget* D) {
                  EXPECT_EQ(SaveB->text(), QStringLiteral("Save as..."));
                  // Wiped as the window closed.
                  EXPECT_TRUE(EditorText()->toPlainText().isEmpty());
                  EXPECT_FALSE(EditorText()->document()->isUndoAvailable());
                  EditorText()->SetText(QStringLiteral("a\nb"));
                  return Click(QStringLiteral("SaveB"))(D);
              })
        .Then(QStringLiteral("PlainTextBox"), Click(QStringLiteral("YesButton")))
        .Then(EditorSaveD(), ChooseFile(Q(Second)))
        .Then(W.CpassForm, Click(QStringLiteral("CancelB")));
    Again.Start();
    W.CpassForm->exec();
    ASSERT_TRUE(Again.Finished()) << Again.Failure();
    EXPECT_EQ(ReadFile(Second), "a\r\nb");
}

// Declined, the question about plain text saves nothing; text not saved
// since it changed keeps the window open until the user agrees to lose it.
TEST_F(PasswordFilesTest, PlainTextIsNotSavedAndUnsavedTextNotLostWithoutAsking) {
    const std::string Path = Dir.File("never.psw");
    ModalScript S;
    S.Then(W.CpassForm,
           [&](QWidget* D) {
               EditorText()->SetText(QStringLiteral("my passwords"));
               return Click(QStringLiteral("SaveB"))(D);
           })
        .Then(QStringLiteral("PlainTextBox"), Reject())
        .Then(W.CpassForm, Click(QStringLiteral("CancelB")))
        .Then(QStringLiteral("UnsavedBox"), Reject())
        .Then(W.CpassForm,
              [&](QWidget* D) {
                  EXPECT_EQ(EditorText()->toPlainText(), QStringLiteral("my passwords"));
                  QTimer::singleShot(0, D, [D] { D->close(); }); // the close box
                  return true;
              })
        .Then(QStringLiteral("UnsavedBox"), Click(QStringLiteral("YesButton")));
    S.Start();
    EXPECT_EQ(W.CpassForm->exec(), ModalCancel);
    ASSERT_TRUE(S.Finished()) << S.Failure();
    EXPECT_FALSE(std::filesystem::exists(Path));
    EXPECT_TRUE(EditorText()->toPlainText().isEmpty());
}

// A save that cannot write shows the error naming the file; the name is
// kept, so the next "Save" tries the same file again, and succeeds once the
// file can be written.
TEST_F(PasswordFilesTest, ASaveThatFailsShowsTheErrorAndKeepsTheName) {
    std::filesystem::create_directories(Dir.File("folder"));
    const std::string Path = Dir.File("folder/x.psw");
    EditorText()->SetText(QStringLiteral("text"));
    QString Error;
    ModalScript S;
    S.Then(W.CpassForm, Click(QStringLiteral("SaveB")))
        .Then(QStringLiteral("PlainTextBox"), Click(QStringLiteral("YesButton")))
        .Then(EditorSaveD(), ChooseFile(Q(Path)))
        .Then(W.CpassForm,
              [&](QWidget* D) {
                  std::filesystem::remove_all(Dir.File("folder"));
                  return Click(QStringLiteral("SaveB"))(D);
              })
        .Then(OfType<QMessageBox>(), AcceptMessage(&Error))
        .Then(W.CpassForm,
              [&](QWidget* D) {
                  EXPECT_EQ(Part<QToolButton>(D, "SaveB")->text(), QStringLiteral("Save"));
                  std::filesystem::create_directories(Dir.File("folder"));
                  return Click(QStringLiteral("SaveB"))(D);
              })
        .Then(W.CpassForm, Click(QStringLiteral("CancelB")));
    S.Start();
    W.CpassForm->exec();
    ASSERT_TRUE(S.Finished()) << S.Failure();
    EXPECT_TRUE(Error.contains(Q(Path))) << Error.toStdString();
    EXPECT_EQ(ReadFile(Path), "text");
}

TEST_F(PasswordFilesTest, OpenLoadsATextFileOfEitherEncoding) {
    const struct {
        const char* What;
        std::string Bytes;
        QString Shown;
    } Cases[] = {
        {"UTF-8 with CR LF", "caf\xC3\xA9\r\nna\xC3\xAFve", QStringLiteral("café\nnaïve")},
        {"Windows-1252", "caf\xE9\r\n\x80 5", QStringLiteral("café\n€ 5")},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        const std::string Path = Dir.File("in.txt");
        WriteFile(Path, C.Bytes);
        ModalScript S;
        S.Then(Part<QFileDialog>(W.CpassForm, "OpenD"), ChooseFile(Q(Path)));
        S.Start();
        W.CpassForm->OpenBClick();
        ASSERT_TRUE(S.Finished()) << S.Failure();
        EXPECT_EQ(EditorText()->toPlainText(), C.Shown);
    }
}

// A password file of the old program: Windows-1252 text under a
// Windows-1252 pass phrase shows as typed there.
TEST_F(PasswordFilesTest, ViewerReadsFilesOfTheOldProgram) {
    TCipherManager Old;
    Old.InitKey(std::string("gr\xFC\xDF")); // "grüß" in 1252
    WriteFile(Dir.File("old.psw"), Old.EncryptText("Konto: M\xFCller\r\nPIN 12")); // "Müller"
    EXPECT_EQ(View(Dir.File("old.psw"), QStringLiteral("grüß")),
              QStringLiteral("Konto: Müller\nPIN 12"));
}

TEST_F(PasswordFilesTest, ViewerCancelledOrShownAgainShowsNothing) {
    const std::string Path = Dir.File("v.psw");
    CreatePasswordFile(QStringLiteral("secret text"), QStringLiteral("k"), Path);
    EXPECT_EQ(View(Path, QStringLiteral("k")), QStringLiteral("secret text"));

    // Shown again, the area is empty until a file is decoded: cancel the open
    // dialog; then "Open", choose the file and cancel the key dialog.
    QStringList Shown;
    ModalScript S;
    S.Then(ViewerOpenD(), Reject())
        .Then(W.VPassForm,
              [&](QWidget* D) {
                  Shown << ViewerText()->toPlainText();
                  return Click(QStringLiteral("SpeedButton1"))(D);
              })
        .Then(ViewerOpenD(), ChooseFile(Q(Path)))
        .Then(W.PasswordDlg, Click(QStringLiteral("CancelBtn")))
        .Then(W.VPassForm, [&](QWidget* D) {
            Shown << ViewerText()->toPlainText();
            return Click(QStringLiteral("DoneB"))(D);
        });
    S.Start();
    W.VPassForm->exec();
    ASSERT_TRUE(S.Finished()) << S.Failure();
    EXPECT_EQ(Shown, (QStringList{"", ""}));
}

TEST_F(PasswordFilesTest, PopupMenuItemsActOnTheText) {
    for (TPassHold* Text : {EditorText(), ViewerText()}) {
        Text->SetText(QStringLiteral("hello world"));
        QTextCursor Cursor = Text->textCursor();
        Cursor.setPosition(5);
        Cursor.setPosition(11, QTextCursor::KeepAnchor);
        Text->setTextCursor(Cursor);
        const auto Item = [&](const char* Name) {
            Text->PopupMenu()->findChild<QAction*>(QString::fromLatin1(Name))->trigger();
        };
        Item("Delete1");
        EXPECT_EQ(Text->toPlainText(), QStringLiteral("hello"));
        Item("Undo1");
        EXPECT_EQ(Text->toPlainText(), QStringLiteral("hello world"));
        Cursor.setPosition(0);
        Cursor.setPosition(5, QTextCursor::KeepAnchor);
        Text->setTextCursor(Cursor);
        Item("Cut1");
        EXPECT_EQ(Text->toPlainText(), QStringLiteral(" world"));
        Item("Paste1");
        EXPECT_EQ(Text->toPlainText(), QStringLiteral("hello world"));
    }
}

} // namespace
} // namespace quorvath
