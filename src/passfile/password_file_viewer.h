// TVPassForm, "View password file": opens a password file, asks for its
// pass phrase, and shows the decoded text. Opening starts by itself each
// time the window is shown; "Open" repeats it for another file.
#pragma once

#include <QDialog>

class QFileDialog;

namespace quorvath {

class TCipherManager;
class TPassHold;
class TPasswordDlg;

class TVPassForm : public QDialog {
    Q_OBJECT
  public:
    TVPassForm(TPasswordDlg& KeyDialog, TCipherManager& C1, QWidget* Parent = nullptr);

    // The opening steps: empty the text, ask for the file and its pass
    // phrase, show the decoded text.
    void SpeedButton1Click();
    void DoneBClick();

    TPassHold* PassHold() const { return Viewer; }

    void reject() override; // the close box: ModalCancel

  protected:
    void showEvent(QShowEvent* Event) override;

  private:
    TPasswordDlg& KeyDialog;
    TCipherManager& C1;
    TPassHold* Viewer;
    QFileDialog* OpenD;
};

} // namespace quorvath
