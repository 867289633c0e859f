// The batch run: encrypts or decrypts every listed file under the chosen
// pass-phrase policy and naming policy. It talks to its windows only through
// TBatchHost, so tests can drive the whole loop without widgets. The files
// are coded on a worker thread, so the windows stay live however long a file
// takes; everything else, the dialogs between files included, happens on
// the thread that started the batch, in the order the batch defines. Files
// that need no dialog between them go to the worker in runs, and small ones
// reach the disk in groups (TCodingGroup): durability is paid per group, not
// per file.
#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/batch_worker.h"
#include "crypto/managers/file_meetings.h"
#include "crypto/protection/secure_memory.h"
#include "widgets/file_identity.h"

namespace quorvath {

class TCipherManager;

// The chosen items of the batch options dialog.
enum TPassChoice { pcOneForAll = 0, pcDifferentForEvery = 1 };
enum TSaveChoice { scOverwrite = 0, scAddEnc = 1, scPrompt = 2 };

// Why the batch asks before it writes a file's destination.
enum class TDestinationState {
    Exists,         // another file of that name exists
    ListedLater,    // and it is in the list, still to be coded
    WrittenByBatch, // this batch wrote it: it is never replaced
};
enum class TReplaceAnswer { Replace, Skip, Stop };
// What to do with a file whose decryption the content check refused.
enum class TRefusedAnswer { DecryptAnyway, Skip, Stop };

// What the batch needs of the windows around it.
class TBatchHost {
  public:
    virtual ~TBatchHost() = default;
    // The batch options dialog, modally; false when it was closed without
    // OK (Escape, the close box), which cancels the batch.
    virtual bool ShowOptions() = 0;
    virtual int PassChoice() = 0;
    virtual int SaveChoice() = 0;
    virtual QStringList Files() = 0;
    // The first Count entries leave the list.
    virtual void RemoveFirstFiles(int Count) = 0;
    // The entries at these positions of Files() (ascending) leave the list.
    virtual void RemoveFiles(const QList<int>& Positions) = 0;
    // The save dialog for Source; nothing when the user cancelled.
    virtual std::optional<QString> AskSaveName(const QString& Source) = 0;
    // Whether to replace Dest, skip this file or stop the batch; without
    // the choice Replace for a file this batch wrote.
    virtual TReplaceAnswer AskReplace(const QString& Dest, TDestinationState State) = 0;
    // A decryption of File refused before anything was written (Reason says
    // why: a wrong pass phrase, a file not encrypted): decrypt it anyway,
    // skip it or stop the batch. ForAll: the answer holds for every other
    // file of the batch refused so.
    virtual TRefusedAnswer AskRefused(const QString& File, const QString& Reason, bool& ForAll) = 0;
    // The key dialog; true when closed with OK. Confirming asks twice.
    virtual bool AskKey(bool Confirming) = 0;
    virtual TSecret KeyBytes() = 0; // the key's bytes of the pass phrase in the key dialog
    virtual void ClearKey() = 0;
    virtual void ShowNoFiles() = 0;
    virtual void ShowFailure(const QString& Message) = 0;
    // What the batch has to tell of files it coded (a journal it could not
    // remove), once it has ended.
    virtual void ShowNotice(const QString& Message) = 0;
    virtual void SetStatus(const QString& Text) = 0;
    virtual void SetOverallMaximum(int Maximum) = 0;
    virtual void SetOverallPosition(int Position) = 0;
    // The coder's report on the current file; (0, 0) between files.
    virtual void SetFileProgress(int64_t Current, int64_t Maximal) = 0;
    virtual void ResetProgress() = 0; // both bars to 0
};

// PosBack: the position, counted from 1, of the last Ch in S; -1 if none.
int PosBack(QChar Ch, const QString& S);

// The destination under "Add _enc to filename": "_enc" goes before the last
// '.' of the file name (not of a folder name), or at the end if it has none.
QString AddEncName(const QString& Path);

// The result of GetSaveName when the user cancelled the save dialog: the
// character of code 6, which no real file name equals.
extern const QString CancelMark;

// The texts of the batch's ends that are not plain "Done".
QString StoppingText();
QString StoppedText(int Coded, int StillListed);
// After: how many files after the failed one are still listed; CodedAfter:
// those after it that its group had coded before the failure was known.
QString FailureText(const QString& File, const QString& Reason, int Coded, int After,
                    const QStringList& CodedAfter = {});

class TBatchRun : public QObject {
    Q_OBJECT
  public:
    enum class TOutcome { Done, NoFiles, Cancelled, Failed, Stopped };
    Q_ENUM(TOutcome)

    TBatchRun(TBatchHost& Host, TCipherManager& C2);
    ~TBatchRun() override; // waits for the files on the worker

    // A whole batch: returns once it has ended, the events of the thread
    // going on meanwhile.
    TOutcome EncSel() { return RunToEnd(true); }
    TOutcome DecSel() { return RunToEnd(false); }
    // Starts a batch and returns once the first files are being coded (or
    // the batch has ended already); Ended follows. Nothing while one runs.
    void Start(bool Encrypting);
    // Ends the batch after the file being coded (or the one whose dialogs
    // are open); the status says so at once.
    void RequestStop();
    bool StopRequested() const { return Stopping; }

    // The destination for one source file, or CancelMark.
    QString GetSaveName(const QString& Name);
    // Obtains the pass phrase for the next file, the key it is coded with;
    // false when the key dialog was closed without OK.
    bool GetPass(bool Encrypting);

    bool Running() const { return IsRunning; }
    bool OneKeyAsked = false;

  signals:
    void Ended(quorvath::TBatchRun::TOutcome Outcome);

  private:
    using TFileState = TBatchWorker::TFileState;
    using TJob = TBatchWorker::TJob;
    using TResult = TBatchWorker::TResult;

    TOutcome RunToEnd(bool Encrypting);
    // Asks about the files the content check refused, in their order; the
    // jobs to send again; an outcome when the batch is to end.
    std::optional<TOutcome> AskRefused(std::vector<TJob>& Again);
    // Deals with the next files: dialogs where they are needed, runs of
    // files to the worker; returns to wait for the worker or ends the batch.
    void Next();
    std::optional<TOutcome> Pump();
    // Nothing sent that the worker has not told.
    bool Idle() const { return InFlight == 0 && RunsOut == 0 && !FlushOut; }
    // Whether a file must wait until every file sent is told: it needs a
    // dialog, or it meets a file that the worker is coding. Known: what it
    // looked up for the meetings, when it got that far.
    bool NeedsQuiet(const QString& Source, std::optional<TFileMeetings::TLookedUp>& Known);
    // Why a destination would be asked about; nothing when it is not.
    std::optional<TDestinationState> DestinationState(const QString& Source, const QString& Dest);
    // Asks before a destination that is another existing file; nothing
    // when there is nothing to ask.
    std::optional<TReplaceAnswer> CheckDestination(const QString& Source, const QString& Dest);
    // The status line while File is coded.
    QString CodingStatus(const QString& File) const;
    void Send(std::vector<TJob>& Run);
    void AskFlush();
    void Skip();
    void TakeResults();
    void ShowProgress(int At, int64_t Current, int64_t Maximal);
    void End(TOutcome Outcome);
    // The entries that leave the list when the batch ends: the coded ones,
    // and those skipped before the first that stays.
    int RemoveFinished(int FirstStaying);
    int FirstNotFinished() const;

    TBatchHost& Host;
    bool IsRunning = false;
    bool Stopping = false;
    bool Pumping = false;
    TOutcome LastOutcome = TOutcome::Done;

    // The batch in hand.
    bool Encrypting = true;
    QStringList Files;
    std::vector<TFileState> States;
    std::vector<QString> Dests; // of the files sent
    int Index = 0;              // the next file to deal with
    int Coded = 0, Finished = 0;
    int InFlight = 0; // files sent and not yet told
    int RunsOut = 0;  // runs sent and not yet taken by the worker
    bool FlushOut = false;
    int FailedAt = -1;
    QString Failure;
    QStringList Notices;                         // of files coded all the same, shown at the end
    std::vector<TResult> Refused;                // not yet asked about
    std::optional<TRefusedAnswer> RefusedForAll; // the answer for every refused file
    std::shared_ptr<const TSecret> Key;
    QHash<TFileId, int> LastListedAt; // where a source file stands last in the list
    QSet<TFileId> Written;            // the files this batch wrote
    // The files sent and not yet told: a file that meets one of them (it
    // may become a file this batch wrote) is dealt with once they are.
    TFileMeetings Pending;

    TBatchWorker Worker;
};

// File names as the library takes them.
std::string LibraryFileName(const QString& Path);

} // namespace quorvath
