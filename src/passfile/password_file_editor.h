// TCpassForm, "Create/Change password file": a small plain-text editor in
// which the user types or loads a text, encrypts it in place under a pass
// phrase (the MIME Base 64 text of the cipher bytes replaces it) and saves
// it as a password file.
#pragma once

#include <QDialog>

class QFileDialog;
class QToolButton;

namespace quorvath {

class TCipherManager;
class TPassHold;
class TPasswordDlg;

class TCpassForm : public QDialog {
    Q_OBJECT
  public:
    // The key dialog is made after the editor (see program_windows.h) and
    // handed over with SetKeyDialog before the editor is first shown.
    explicit TCpassForm(TCipherManager& C1, QWidget* Parent = nullptr);
    void SetKeyDialog(TPasswordDlg& Dialog) { KeyDialog = &Dialog; }

    // The handlers.
    void OpenBClick();
    void EncBClick();
    void SaveBClick();
    void CancelBClick();

    TPassHold* PassHold() const { return Editor; }
    bool HasSaveName() const { return SaveNameKnown; }
    QString SaveName() const { return ChosenName; }

    void reject() override; // the close box: ModalCancel
    // Every way of closing: text not saved since its last change is closed
    // only when the user says so; the text is wiped as the window closes.
    void done(int Result) override;

  protected:
    void showEvent(QShowEvent* Event) override;

  private:
    TPasswordDlg* KeyDialog = nullptr;
    TCipherManager& C1;
    TPassHold* Editor;
    QToolButton* SaveB;
    QFileDialog* OpenD;
    QFileDialog* SaveD;
    bool SaveNameKnown = false;
    QString ChosenName;
    // Whether the text is what Encrypt made of it, and whether it changed
    // since it was last saved (or the window opened).
    bool Encrypted = false;
    bool Unsaved = false;
    // The user agreed to save this text unencrypted: not asked again until
    // it changes.
    bool PlainAgreed = false;
};

} // namespace quorvath
