#include "app/interrupted_coding.h"

#include <QApplication>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <exception>
#include <thread>

#include "crypto/files/journal_place.h"
#include "crypto/managers/cipher_manager.h"
#include "crypto/managers/hash_manager.h"
#include "crypto/protection/exceptions.h"
#include "widgets/failure_message.h"
#include "widgets/password_dialog.h"
#include "widgets/window_parts.h"

namespace quorvath {

namespace {

QString Question(const TJournalState& State, const std::string& File) {
    const TJournalLayer& First = State.Layers.front();
    const TJournalLayer& Last = State.Layers.back();
    const QString Name = QString::fromStdString(ShownName(File));
    const QString What =
        First.Direction == actEncode ? QStringLiteral("encrypted") : QStringLiteral("decrypted");
    QString Text =
        QStringLiteral("%1 was being %2 in place when the program stopped").arg(Name, What);
    if (State.Layers.size() == 1)
        Text += QStringLiteral(": %1 of %2 bytes are coded.").arg(Last.Done).arg(Last.Limit);
    else
        Text += QStringLiteral(", and then while that was being undone.");
    return Text + QStringLiteral("\n\nFinish it now? Leave it, and it is asked again at the next "
                                 "start.");
}

// Codes the file on a thread of its own, the window showing its progress.
void Finish(QWidget* Parent, const TJournalState& State, const std::string& File, TSecret Key) {
    THashManager KeyHash;
    TCipherManager Manager;
    // The settings the coding was begun with: the library refuses others.
    if (const TCipherClass* Cipher = CipherRegistry().FindByClassName(State.Coder.Cipher))
        Manager.SetActiveCipherClass(Cipher);
    TCipherMode Mode = cmCTS;
    if (CipherModeFromName(State.Coder.Mode, Mode)) Manager.SetMode(Mode);
    if (const THashClass* Hash = HashRegistry().FindByClassName(State.Coder.KeyHash)) {
        KeyHash.SetActiveHashClass(Hash);
        Manager.SetHashManager(&KeyHash);
    }
    Manager.InitKey(Key.View());
    Key.Clear();

    std::atomic<int> Percent{0};
    std::atomic<bool> Done{false};
    std::exception_ptr Failure;
    Manager.OnProgress.Routine = [&Percent](TProtection&, int64_t Current, int64_t Maximal) {
        if (Maximal > 0) Percent = static_cast<int>(Current * 100 / Maximal);
    };
    const bool Encrypt = State.Layers.front().Direction == actEncode;
    std::thread Worker([&] {
        try {
            if (Encrypt)
                Manager.EncryptFile(File, "");
            else
                Manager.DecryptFile(File, "");
        } catch (...) {
            Failure = std::current_exception();
        }
        Done = true;
    });
    QProgressDialog Progress(QString::fromStdString(ShownName(File)), QString(), 0, 100, Parent);
    Progress.setObjectName(QStringLiteral("FinishProgress"));
    Progress.setWindowTitle(QApplication::applicationName());
    Progress.setCancelButton(nullptr); // the file is finished once begun
    Progress.setWindowModality(Qt::WindowModal);
    QTimer Poll;
    QObject::connect(&Poll, &QTimer::timeout, &Progress, [&] {
        Progress.setValue(Percent);
        if (Done) Progress.accept();
    });
    Poll.start(50);
    Progress.exec();
    Worker.join();
    if (Failure) std::rethrow_exception(Failure);
}

} // namespace

void OfferToFinishInterruptedCoding(QWidget* Parent, TPasswordDlg& KeyDialog) {
    std::vector<journal_place::TListed> Found;
    try {
        Found = journal_place::List({});
    } catch (const std::exception&) {
        return; // no folder for the index: nothing was ever interrupted
    }
    for (const journal_place::TListed& Listed : Found) {
        // A file another program codes now is no interrupted coding; a
        // leftover of a killed coding is removed by the next run in its folder.
        if (Listed.BeingCoded || Listed.Leftover) continue;
        if (!Listed.State || !Listed.Problem.empty()) {
            // Nothing to offer, but never passed over in silence.
            ShowError(Parent, QString::fromStdString(Listed.Problem));
            continue;
        }
        const TJournalState& State = *Listed.State;
        TCipherMode Mode;
        if (RekeyModeFromName(State.Coder.Mode, Mode)) {
            // A change of pass phrase takes both pass phrases: quorvath-cli's.
            ShowError(Parent, QStringLiteral("The pass phrase of %1 was being changed by "
                                             "quorvath-cli when it stopped. Finish it with "
                                             "\"quorvath-cli rekey\" (\"quorvath-cli recover\" "
                                             "shows the command).")
                                  .arg(QString::fromStdString(ShownName(Listed.File))));
            continue;
        }
        QMessageBox Ask(QMessageBox::Question, QApplication::applicationName(),
                        Question(State, Listed.File), QMessageBox::NoButton, Parent);
        Ask.setObjectName(QStringLiteral("InterruptedCoding"));
        QPushButton* FinishB = Ask.addButton(QStringLiteral("Finish"), QMessageBox::AcceptRole);
        FinishB->setObjectName(QStringLiteral("FinishB"));
        Ask.addButton(QStringLiteral("Leave"), QMessageBox::RejectRole)
            ->setObjectName(QStringLiteral("LeaveB"));
        Ask.setDefaultButton(FinishB);
        Ask.exec();
        if (Ask.clickedButton() != FinishB) continue;
        // One entry suffices: a pass phrase other than the one the coding
        // was begun with is refused by the journal's check.
        if (KeyDialog.Ask(false) != ModalOk) {
            KeyDialog.ClearPassword();
            continue;
        }
        try {
            TSecret Key = KeyDialog.KeyBytes();
            KeyDialog.ClearPassword();
            Finish(Parent, State, Listed.File, std::move(Key));
        } catch (const std::exception& Failure) {
            ShowError(Parent, FailureMessage(Failure));
        }
    }
}

} // namespace quorvath
