// The batch run: encrypts or decrypts every listed file under the chosen
// pass-phrase policy and naming policy. It talks to its windows only through
// TBatchHost, so tests can drive the whole loop without widgets.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <string>

namespace quorvath {

class TCipherManager;

// The chosen items of the batch options dialog.
enum TPassChoice { pcOneForAll = 0, pcDifferentForEvery = 1 };
enum TSaveChoice { scOverwrite = 0, scAddEnc = 1, scPrompt = 2 };

// What the batch needs of the windows around it.
class TBatchHost {
  public:
    virtual ~TBatchHost() = default;
    virtual void ShowOptions() = 0; // the batch options dialog, modally
    virtual int PassChoice() = 0;
    virtual int SaveChoice() = 0;
    virtual QStringList Files() = 0;
    virtual void ClearFiles() = 0;
    // The save dialog; nothing when the user cancelled.
    virtual std::optional<QString> AskSaveName() = 0;
    // The key dialog; true when closed with OK. Confirming asks twice.
    virtual bool AskKey(bool Confirming) = 0;
    virtual std::string KeyText() = 0; // UTF-8
    virtual void ClearKey() = 0;
    virtual void ShowNoFiles() = 0;
    virtual void ShowFailure(const QString& File, const QString& Message) = 0;
    virtual void SetStatus(const QString& Text) = 0;
    virtual void SetOverallMaximum(int Maximum) = 0;
    virtual void SetOverallPosition(int Position) = 0;
    virtual void ResetProgress() = 0; // both bars to 0
    virtual void ProcessEvents() = 0;
    // True once the window asked the batch to stop after the current file.
    virtual bool StopRequested() = 0;
};

// PosBack: the position, counted from 1, of the last Ch in S; -1 if none.
int PosBack(QChar Ch, const QString& S);

// The destination under "Add _enc to filename": "_enc" goes before the last
// '.' of the file name (not of a folder name), or at the end if it has none.
QString AddEncName(const QString& Path);

// The result of GetSaveName when the user cancelled the save dialog: the
// character of code 6, which no real file name equals.
extern const QString CancelMark;

class TBatchRun {
  public:
    enum class TOutcome { Done, NoFiles, Cancelled, Failed, Stopped };

    TBatchRun(TBatchHost& Host, TCipherManager& C2) : Host(Host), C2(C2) {}

    TOutcome EncSel() { return Run(true); }
    TOutcome DecSel() { return Run(false); }

    // The destination for one source file, or CancelMark.
    QString GetSaveName(const QString& Name);
    // Obtains the pass phrase for the next file and keys C2 with it; false
    // when the key dialog was closed without OK.
    bool GetPass(bool Encrypting);

    bool Running() const { return IsRunning; }
    bool OneKeyAsked = false;

  private:
    TOutcome Run(bool Encrypting);
    void EndBatch(const QString& Status);
    TOutcome Fail(const QString& Source, const QString& Message);

    TBatchHost& Host;
    TCipherManager& C2;
    bool IsRunning = false;
};

// File names as the library takes them.
std::string LibraryFileName(const QString& Path);

} // namespace quorvath
