// TmainF, "Tarnwell 1.2 (aka Brisquet!)": the program's starting point for
// work. Six buttons for the four tasks, About and Exit, a help text for the
// button under the mouse, and the progress of a batch run.
#pragma once

#include <QMainWindow>
#include <memory>

#include "app/batch_run.h"
#include "crypto/managers/cipher_manager.h"

class QFileDialog;
class QGroupBox;
class QPlainTextEdit;
class QProgressBar;
class QToolButton;

namespace quorvath {

class TCpassForm;
class TEncDecForm;
class TPassEnter;
class TPasswordDlg;
class TVPassForm;

// The help texts shown for the buttons.
namespace help_texts {
extern const QString CreatePasswordFile; // A
extern const QString ViewPasswordFile;   // B
extern const QString EncryptFiles;       // C
extern const QString DecryptFiles;       // D
extern const QString AboutAndExit;       // E
} // namespace help_texts

class TmainF : public QMainWindow, private TBatchHost {
    Q_OBJECT
  public:
    TmainF();
    ~TmainF() override;

    // The windows it works with, made after it (see program_windows.h).
    void Attach(TCpassForm* Editor, TPasswordDlg* KeyDialog, TVPassForm* Viewer,
                TEncDecForm* FileListDialog, TPassEnter* Options);

    TCipherManager& C1() { return *PasswordTexts; }
    TCipherManager& C2() { return *BatchFiles; }
    TBatchRun& Batch() { return BatchRun; }

    // The handlers.
    void CPassFClick();
    void VPassFClick();
    void EncFileClick();
    void SpeedButton2Click();
    void GetOutClick();
    // A whole batch, returning once it has ended.
    TBatchRun::TOutcome EncSel();
    TBatchRun::TOutcome DecSel();
    // Starts a batch and returns while its files are coded.
    void StartBatch(bool Encrypting);
    // "Stop" in the status bar while a batch runs: after the current file.
    void StopBClick();
    void C2Progress(int64_t Current, int64_t Maximal);

    QString StatusText() const;

  protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

  private:
    // TBatchHost
    bool ShowOptions() override;
    int PassChoice() override;
    int SaveChoice() override;
    QStringList Files() override;
    void RemoveFirstFiles(int Count) override;
    void RemoveFiles(const QList<int>& Positions) override;
    std::optional<QString> AskSaveName(const QString& Source) override;
    TReplaceAnswer AskReplace(const QString& Dest, TDestinationState State) override;
    TRefusedAnswer AskRefused(const QString& File, const QString& Reason, bool& ForAll) override;
    bool AskKey(bool Confirming) override;
    TSecret KeyBytes() override;
    void ClearKey() override;
    void ShowNoFiles() override;
    void ShowFailure(const QString& Message) override;
    void ShowNotice(const QString& Message) override;
    void SetStatus(const QString& Text) override;
    void SetOverallMaximum(int Maximum) override;
    void SetOverallPosition(int Position) override;
    void SetFileProgress(int64_t Current, int64_t Maximal) override;
    void ResetProgress() override;

    void SetBusy(bool Busy);
    void BatchEnded();

    std::unique_ptr<TCipherManager> PasswordTexts; // C1
    std::unique_ptr<TCipherManager> BatchFiles;    // C2
    TBatchRun BatchRun;

    QGroupBox* GroupBox1;
    QPlainTextEdit* Memo1;
    QProgressBar* ProgAll;
    QProgressBar* ProgFile;
    QToolButton* CPassF;
    QToolButton* VPassF;
    QToolButton* EncFile;
    QToolButton* SpeedButton1;
    QToolButton* SpeedButton2;
    QToolButton* GetOut;
    QToolButton* StopB;
    QFileDialog* SaveD;

    TCpassForm* Editor = nullptr;
    TPasswordDlg* KeyDialog = nullptr;
    TVPassForm* Viewer = nullptr;
    TEncDecForm* FileListDialog = nullptr;
    TPassEnter* Options = nullptr;
    bool CloseRequested = false;
};

} // namespace quorvath
