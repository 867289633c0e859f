/*
 * Runs the window where a password file's text is typed or loaded, encrypted under a pass phrase
 * and saved. The editor holds the one working text, and encryption replaces it in place with the
 * cipher text. The flags Encrypted, Unsaved and PlainAgreed describe that text and decide which
 * warnings appear; a change of the text resets them, so handlers must set them after touching the
 * editor. Every way of closing handled here ends in done, which warns about unsaved text and then
 * clears the editor.
 */
#include "passfile/password_file_editor.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <exception>

#include "content_check/content_check.h"
#include "crypto/managers/cipher_manager.h"
#include "crypto/protection/exceptions.h"
#include "crypto/protection/text_encoding.h"
#include "passfile/pass_hold.h"
#include "passfile/text_files.h"
#include "widgets/failure_message.h"
#include "widgets/password_dialog.h"
#include "widgets/window_parts.h"

namespace quorvath {

TCpassForm::TCpassForm(TCipherManager& Coder, QWidget* Parent) : QDialog(Parent), C1(Coder) {
    MakeFixedDialog(this, QStringLiteral("CpassForm"),
                    QStringLiteral("Create/Change password file"), 434, 219);
    Editor = new TPassHold(this);
    Editor->setGeometry(0, 0, 434, 185);
    auto* OpenB =
        MakeFlatButton(this, QStringLiteral("OpenB"), QStringLiteral("Open "), 32, 192, 81, 25);
    auto* EncB =
        MakeFlatButton(this, QStringLiteral("EncB"), QStringLiteral("Encrypt"), 128, 192, 81, 25);
    SaveB = MakeFlatButton(this, QStringLiteral("SaveB"), QStringLiteral("Save as..."), 224, 192,
                           81, 25);
    auto* CancelB =
        MakeFlatButton(this, QStringLiteral("CancelB"), QStringLiteral("Done"), 320, 192, 81, 25);

    OpenD = new QFileDialog(this);
    OpenD->setObjectName(QStringLiteral("OpenD"));
    OpenD->setFileMode(QFileDialog::ExistingFile);
    OpenD->setNameFilters(
        {QStringLiteral("Text documents (*.txt)"), QStringLiteral("All files (*)")});

    // No default suffix: a typed name is used as typed. Replacing an
    // existing file is asked about (the dialog's default).
    SaveD = new QFileDialog(this);
    SaveD->setObjectName(QStringLiteral("SaveD"));
    SaveD->setAcceptMode(QFileDialog::AcceptSave);
    SaveD->setNameFilters(
        {QStringLiteral("Password files (*.psw)"), QStringLiteral("All files (*)")});
    OfferFileName(SaveD, QStringLiteral("My.psw"));

    connect(OpenB, &QToolButton::clicked, this, &TCpassForm::OpenBClick);
    connect(EncB, &QToolButton::clicked, this, &TCpassForm::EncBClick);
    connect(SaveB, &QToolButton::clicked, this, &TCpassForm::SaveBClick);
    connect(CancelB, &QToolButton::clicked, this, &TCpassForm::CancelBClick);
    // Fires for SetText and clear as well as for typing, before those calls return. Changed text
    // therefore counts as plain and unsaved, and an earlier agreement to save it unencrypted no
    // longer holds.
    connect(Editor, &QPlainTextEdit::textChanged, this, [this] {
        Encrypted = false;
        Unsaved = true;
        PlainAgreed = false;
    });
}

namespace {

// A question with its own two answers; true for Yes. No is the default, so
// Return never does what cannot be undone.
bool Confirm(QWidget* Parent, const QString& Name, const QString& Text, const QString& Yes) {
    QMessageBox Box(QMessageBox::Warning, Parent->windowTitle(), Text, QMessageBox::NoButton,
                    Parent);
    Box.setObjectName(Name);
    Box.setWindowFlags(DialogWindowFlags);
    QPushButton* YesButton = Box.addButton(Yes, QMessageBox::AcceptRole);
    QPushButton* No = Box.addButton(QMessageBox::Cancel);
    YesButton->setObjectName(QStringLiteral("YesButton"));
    Box.setDefaultButton(No);
    // Escape and closing the box count as a click on No, so true comes back only from the Yes
    // button.
    Box.setEscapeButton(No);
    Box.exec();
    return Box.clickedButton() == YesButton;
}

} // namespace

void TCpassForm::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    if (Event->spontaneous()) return; // coming back from minimised is no new opening
    // Each opening forgets the file name, so its first save asks for one again instead of writing
    // over the file of the last session.
    SaveNameKnown = false;
    SaveB->setText(QStringLiteral("Save as..."));
    // Text placed in the editor before the window appears does not count as unsaved.
    Unsaved = false;
}

void TCpassForm::OpenBClick() {
    if (ExecFileDialog(OpenD) != QDialog::Accepted || OpenD->selectedFiles().isEmpty()) return;
    const QString Name = OpenD->selectedFiles().front();
    try {
        // A failed read throws before SetText is reached, so the editor keeps its text. A
        // successful load goes through textChanged and so counts as unencrypted, whatever the file
        // held.
        Editor->SetText(TextOfBytes(ReadTextFile(Name)));
    } catch (const std::exception& Failure) {
        ShowError(this, FailureMessage(Failure));
    }
}

void TCpassForm::EncBClick() {
    // Bytes that are no text (what a wrong pass phrase gives) are encrypted
    // under a new pass phrase only when the user says so.
    {
        // Lives in a block of its own, so this copy of the text is gone before the pass phrase
        // dialog opens.
        const TSecret Plain = TSecret::Take(TextBytes(Editor->Text()));
        // Texts shorter than ShortestJudged are encrypted without this question. No is the default
        // answer, and anything but Yes leaves the text as it was.
        if (Plain.Size() >= ShortestJudged && !LooksLikeText(Plain.View()) &&
            QMessageBox::question(
                this, windowTitle(),
                QStringLiteral("The text does not read as text: it may be the decoding of a "
                               "wrong pass phrase. Encrypt it all the same?"),
                QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
            return;
    }
    const int Result = KeyDialog->Ask(true);
    if (Result == ModalOk) {
        try {
            // The key has to be set before EncryptText uses the cipher. If either call throws,
            // SetText is not reached and the plain text stays in the editor.
            C1.CipherObject()->InitKey(KeyDialog->KeyBytes().View());
            const TSecret Plain = TSecret::Take(TextBytes(Editor->Text()));
            Editor->SetText(QString::fromStdString(C1.EncryptText(Plain.View())));
            // Must follow SetText, whose textChanged signal has just set this to false; the other
            // way round, saving cipher text would bring up the warning about plain text.
            Encrypted = true;
        } catch (const std::exception& Failure) {
            ShowError(this, FailureMessage(Failure));
        }
    }
    // Reached after success, a cancelled dialog and a reported failure alike, so the typed pass
    // phrase does not stay in the dialog.
    KeyDialog->ClearPassword();
}

void TCpassForm::SaveBClick() {
    // An empty text needs no question. One agreement covers repeated saves until the text changes
    // or the window closes.
    if (!Encrypted && !PlainAgreed && !Editor->Text().isEmpty()) {
        if (!Confirm(this, QStringLiteral("PlainTextBox"),
                     QStringLiteral("The text is not encrypted: saved as it is, anyone who can "
                                    "read the file can read it. Save it unencrypted?"),
                     QStringLiteral("Save unencrypted")))
            return;
        PlainAgreed = true;
    }
    if (!SaveNameKnown) {
        if (ExecFileDialog(SaveD) != QDialog::Accepted || SaveD->selectedFiles().isEmpty()) return;
        // Set before the write is tried: after a failed write the next click goes to the same file
        // without showing the dialog.
        SaveNameKnown = true;
        SaveB->setText(QStringLiteral("Save"));
        ChosenName = SaveD->selectedFiles().front();
    }
    try {
        WriteTextFile(ChosenName, TextBytes(Editor->Text()));
        // Skipped when the write throws, so closing still warns about the unsaved text.
        Unsaved = false;
    } catch (const std::exception& Failure) {
        ShowError(this, FailureMessage(Failure));
    }
}

void TCpassForm::CancelBClick() {
    done(ModalCancel);
}

// Qt calls this for Escape and for the title bar's close button, so those pass through the same
// question and clearing as the Done button.
void TCpassForm::reject() {
    done(ModalCancel);
}

void TCpassForm::done(int Result) {
    // Declining returns before QDialog::done, which keeps the window open with its text. Emptied
    // text closes without a question.
    if (Unsaved && !Editor->Text().isEmpty() &&
        !Confirm(this, QStringLiteral("UnsavedBox"),
                 QStringLiteral("The text has not been saved. It is wiped when the window "
                                "closes: close all the same?"),
                 QStringLiteral("Close without saving")))
        return;
    // Pass phrases stand in it: nothing is kept for the next opening (the
    // undo history goes too).
    Editor->clear();
    // Clearing the editor can fire textChanged and set Unsaved again, so the flags are reset only
    // after it.
    Encrypted = false;
    Unsaved = false;
    PlainAgreed = false;
    QDialog::done(Result);
}

} // namespace quorvath
