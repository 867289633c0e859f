/*
 * Shows the decoded text of a password file in a fixed-size dialog. Each fresh showing empties the
 * viewer and queues the same handler that the Open button runs. That handler takes a file name,
 * then a pass phrase from the shared key dialog, keys the shared cipher object and decodes the
 * file's text into the viewer. A failure on the way empties the viewer again and is reported in a
 * message.
 */
#include "passfile/password_file_viewer.h"

#include <QFileDialog>
#include <QShowEvent>
#include <QTimer>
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

TVPassForm::TVPassForm(TPasswordDlg& Keys, TCipherManager& Coder, QWidget* Parent)
    : QDialog(Parent), KeyDialog(Keys), C1(Coder) {
    MakeFixedDialog(this, QStringLiteral("VPassForm"), QStringLiteral("View password file"), 410,
                    215);
    Viewer = new TPassHold(this);
    Viewer->setGeometry(0, 0, 410, 177);
    auto* SpeedButton1 = MakeFlatButton(this, QStringLiteral("SpeedButton1"),
                                        QStringLiteral("Open"), 112, 184, 81, 25);
    auto* DoneB =
        MakeFlatButton(this, QStringLiteral("DoneB"), QStringLiteral("Done"), 224, 184, 81, 25);

    OpenD = new QFileDialog(this);
    OpenD->setObjectName(QStringLiteral("OpenD"));
    OpenD->setFileMode(QFileDialog::ExistingFile);
    OpenD->setNameFilters(
        {QStringLiteral("Password files (*.psw)"), QStringLiteral("All files (*)")});
    OfferFileName(OpenD, QStringLiteral("My.psw"));

    connect(SpeedButton1, &QToolButton::clicked, this, &TVPassForm::SpeedButton1Click);
    connect(DoneB, &QToolButton::clicked, this, &TVPassForm::DoneBClick);
}

void TVPassForm::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    if (Event->spontaneous()) return; // coming back from minimised is no new opening
    // The old text goes at once; the open dialog follows once the window is up.
    Viewer->clear();
    // A zero timer runs the handler from the event loop, after this event has returned; the
    // handler's own dialogs would otherwise block inside it.
    QTimer::singleShot(0, this, [this] {
        // The window may have been closed before the timer fires.
        if (isVisible()) SpeedButton1Click();
    });
}

void TVPassForm::SpeedButton1Click() {
    Viewer->clear();
    // Cancelling here leaves the viewer empty, and the key dialog is not asked.
    if (ExecFileDialog(OpenD) != QDialog::Accepted || OpenD->selectedFiles().isEmpty()) return;
    const QString Name = OpenD->selectedFiles().front();
    if (KeyDialog.Ask(false) == ModalOk) {
        try {
            const std::string FileText = ReadTextFile(Name);
            Viewer->SetText(TextOfBytes(FileText));
            // The key has to be set before DecryptText, which takes only the text.
            C1.CipherObject()->InitKey(KeyDialog.KeyBytes().View());
            const TSecret Plain = TSecret::Take(C1.DecryptText(FileText));
            // A wrong pass phrase gives bytes that are no text: never shown.
            if (Plain.Size() >= ShortestJudged && !LooksLikeText(Plain.View()))
                throw EContentRefused(ShownName(Name.toStdString()) +
                                      ": decoding it gives no text; the pass phrase is "
                                      "probably wrong.");
            Viewer->SetText(TextOfBytes(Plain.View()));
        } catch (const std::exception& Failure) {
            // The undecoded file text may already be in the viewer when a later step throws.
            Viewer->clear();
            ShowError(this, FailureMessage(Failure));
        }
    }
    // Reached after success, failure or a declined key dialog alike, since the catch does not
    // rethrow.
    KeyDialog.ClearPassword();
}

void TVPassForm::DoneBClick() {
    done(ModalOk);
}

void TVPassForm::reject() {
    done(ModalCancel);
}

} // namespace quorvath
