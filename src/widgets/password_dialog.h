// TPasswordDlg, "Enter your key": asks for one pass phrase. The batch run,
// the password file editor and the viewer share it; its edit keeps its text
// between uses until a user empties it. When it serves an encryption it
// asks twice and accepts only matching, non-empty texts, because a mistyped
// pass phrase would make the file unreadable for good (the format has no
// check value) and an empty one would protect nothing.
#pragma once

#include <QDialog>

#include "crypto/protection/secure_memory.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace quorvath {

class TPasswordDlg : public QDialog {
    Q_OBJECT
  public:
    explicit TPasswordDlg(QWidget* Parent = nullptr);

    // Shows the dialog modally, with the second edit "Confirm:" when
    // Confirming; ModalOk or ModalCancel.
    int Ask(bool Confirming);
    // Shows or hides the second edit without showing the dialog.
    void SetConfirming(bool Confirming);
    // The bytes the pass phrase as typed gives the key (see PassPhraseBytes),
    // in memory that is wiped.
    TSecret KeyBytes() const;
    // Empties both edits, overwriting what they held first.
    void ClearPassword();

    QLineEdit* Password() const { return PasswordEdit; }
    QLineEdit* Confirm() const { return ConfirmEdit; }

    void reject() override; // the close box and "Cancel": ModalCancel

  protected:
    void showEvent(QShowEvent* Event) override;

  private:
    void UpdateOk();

    QLineEdit* PasswordEdit;
    QLabel* ConfirmLabel;
    QLineEdit* ConfirmEdit;
    QLabel* Differ;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    bool Confirming = false;
};

} // namespace quorvath
