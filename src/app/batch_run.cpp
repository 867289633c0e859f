/*
 * Runs a batch as a loop that stops and resumes around a worker. Start resets the state and calls
 * Next, whose Pump walks the list, opens the dialogs a file needs and gathers jobs into runs. When
 * Pump must wait it returns nothing; TakeResults then books what the worker tells and calls Next
 * again, until Pump yields an outcome for End. InFlight, RunsOut and FlushOut record what the
 * worker still owes, and States, by list position, decides which entries leave the list.
 */
#include "app/batch_run.h"

#include <QEventLoop>
#include <algorithm>
#include <exception>
#include <sys/stat.h>
#include <utility>

#include "crypto/files/file_coding.h"
#include "crypto/managers/cipher_manager.h"
#include "crypto/managers/file_naming.h"
#include "crypto/protection/text_encoding.h"
#include "widgets/failure_message.h"
#include "widgets/path_text.h"

namespace quorvath {

namespace {

// Files go to the worker in runs of at most this many, at most this many
// runs ahead of it: one call per run each way, and Stop reaches the worker
// before it has taken more than two runs.
constexpr size_t RunSize = 64;
constexpr int RunsAhead = 2;

QString FilesWereCoded(int Count) {
    return Count == 1 ? QStringLiteral("1 file was coded")
                      : QStringLiteral("%1 files were coded").arg(Count);
}

} // namespace

const QString CancelMark = QString(QChar(6));

// Adding 1 turns Qt's index from 0 into a position from 1: the last '.' of "a.b.c" has index 3 and
// gives 4.
int PosBack(QChar Ch, const QString& S) {
    const qsizetype At = S.lastIndexOf(Ch);
    return At < 0 ? -1 : static_cast<int>(At) + 1;
}

std::string LibraryFileName(const QString& Path) {
    return PathString(Path);
}

QString AddEncName(const QString& Path) {
    return PathText(AddSuffix(LibraryFileName(Path)));
}

QString StoppingText() {
    return QStringLiteral("Stopping after the current file\u2026");
}

// With 1 coded and 3 listed this reads "Stopped: 1 file was coded; 3 files are still in the list."
QString StoppedText(int Coded, int StillListed) {
    return QStringLiteral("Stopped: %1; %2 still in the list.")
        .arg(FilesWereCoded(Coded), StillListed == 1
                                        ? QStringLiteral("1 file is")
                                        : QStringLiteral("%1 files are").arg(StillListed));
}

QString FailureText(const QString& File, const QString& Reason, int Coded, int After,
                    const QStringList& CodedAfter) {
    // The reason becomes one sentence inside a longer text, so it is trimmed and given a full stop
    // if it has none: "Disk full" becomes "Disk full." before the count that follows it.
    QString Why = Reason.trimmed();
    Why.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (!Why.endsWith(QLatin1Char('.'))) Why += QLatin1Char('.');
    QString Text = QStringLiteral("%1 could not be coded: %2 %3; the failed file and %4 after it "
                                  "are still in the list.")
                       .arg(File, Why, FilesWereCoded(Coded))
                       .arg(After);
    if (CodedAfter.isEmpty()) return Text;
    // Coded with it as one group, before its failure was known: named, so
    // that no one takes them for untouched.
    constexpr qsizetype Named = 10;
    // Of 12 names the first ten are shown, followed by "and 2 more"; with ten or fewer, mid
    // returns them all.
    QStringList Names = CodedAfter.mid(0, Named);
    if (CodedAfter.size() > Named)
        Names << QStringLiteral("and %1 more").arg(CodedAfter.size() - Named);
    return Text + QStringLiteral("\nCoded with it, after it: ") + Names.join(QStringLiteral(", ")) +
           QLatin1Char('.');
}

// Worker is the last member, so it is built after the others and destroyed before them. Its
// callbacks hold this, and they need the batch's state to outlive it.
TBatchRun::TBatchRun(TBatchHost& Host, TCipherManager& C2)
    : Host(Host), Worker(
                      C2, *this, [this] { TakeResults(); },
                      [this](int At, int64_t Current, int64_t Maximal) {
                          ShowProgress(At, Current, Maximal);
                      }) {}

TBatchRun::~TBatchRun() = default; // the worker finishes the files it has begun

// Under scPrompt this opens a dialog, so NeedsQuiet must rule that choice out before it calls
// here. An unknown choice is treated as scAddEnc.
QString TBatchRun::GetSaveName(const QString& Name) {
    switch (Host.SaveChoice()) {
    case scOverwrite:
        return Name;
    case scPrompt: {
        const std::optional<QString> Chosen = Host.AskSaveName(Name);
        return Chosen ? *Chosen : CancelMark;
    }
    case scAddEnc:
    default:
        return AddEncName(Name);
    }
}

// Under pcOneForAll the dialog opens for the first file only; later calls find Key set and change
// nothing. Under the other choice each call asks and makes a new secret, while jobs already sent
// keep theirs through their own shared pointer.
bool TBatchRun::GetPass(bool ForEncryption) {
    if (!(Host.PassChoice() == pcOneForAll && OneKeyAsked)) {
        // Cancel stops the batch, as cancelling the save dialog does: coding
        // with whatever the edit happens to hold is never what was meant.
        if (!Host.AskKey(ForEncryption)) return false;
        // Set only after OK, so a cancelled dialog does not count as having asked.
        if (Host.PassChoice() == pcOneForAll) OneKeyAsked = true;
        Key = std::make_shared<TSecret>(Host.KeyBytes());
    } else if (!Key) {
        // Start drops Key but leaves OneKeyAsked as it is. If that was already set when the batch
        // began, the key is taken from the host without a dialog.
        Key = std::make_shared<TSecret>(Host.KeyBytes());
    }
    return true;
}

TBatchRun::TOutcome TBatchRun::RunToEnd(bool ForEncryption) {
    if (IsRunning) return TOutcome::Cancelled; // one batch at a time
    Start(ForEncryption);
    // Start may have ended the batch already, with no files or a cancelled dialog. Ended has been
    // emitted by then, and a loop entered now would wait for it in vain.
    if (IsRunning) {
        QEventLoop Loop;
        connect(this, &TBatchRun::Ended, &Loop, &QEventLoop::quit);
        Loop.exec();
    }
    return LastOutcome;
}

void TBatchRun::Start(bool ForEncryption) {
    if (IsRunning) return;
    // Set before the options dialog opens, so that a second Start from within that dialog's event
    // loop returns at once.
    IsRunning = true;
    Stopping = false;
    Encrypting = ForEncryption;
    const bool Chosen = Host.ShowOptions();
    // Read once, after the dialog. Positions in States, Dests, the jobs and the results all refer
    // to this copy.
    Files = Host.Files();
    if (Chosen && Files.isEmpty()) {
        IsRunning = false;
        Host.ShowNoFiles();
        LastOutcome = TOutcome::NoFiles;
        emit Ended(LastOutcome);
        return;
    }
    States.assign(static_cast<size_t>(Files.size()), TFileState::Waiting);
    Dests.assign(static_cast<size_t>(Files.size()), QString());
    Index = 0;
    // Coded feeds the closing texts; Finished also counts skipped files and drives the overall
    // bar.
    Coded = 0;
    Finished = 0;
    InFlight = 0;
    RunsOut = 0;
    FlushOut = false;
    FailedAt = -1;
    Failure.clear();
    Notices.clear();
    Refused.clear();
    RefusedForAll.reset();
    Worker.Begin();
    Key.reset();
    Written.clear();
    Pending.Clear();
    // Ids are entered in list order and insert replaces, so a file listed at 1 and again at 4 is
    // kept with 4 and counts as still to come until Index reaches it.
    LastListedAt.clear();
    // Only a destination other than its source can be a file listed later.
    if (Host.SaveChoice() != scOverwrite)
        for (int i = 0; i < Files.size(); ++i)
            if (const auto Id = FileIdOf(Files[i])) LastListedAt.insert(*Id, i);
    Host.SetOverallMaximum(static_cast<int>(Files.size()));
    Host.SetOverallPosition(0);
    // Cancelling is acted on only here because End reads the state reset above: with every file
    // Waiting it removes nothing and reports 0 files coded.
    if (!Chosen) {
        End(TOutcome::Cancelled);
        return;
    }
    Next();
}

// This does not end the batch itself. Pump sees Stopping on its next turn, takes no further file,
// and waits for what was sent before it returns an outcome.
void TBatchRun::RequestStop() {
    if (!IsRunning || Stopping) return;
    Stopping = true;
    Worker.RequestStop();
    Host.SetStatus(StoppingText());
}

void TBatchRun::Next() {
    // A dialog's own event loop may deliver results; the dialog's caller
    // goes on with them.
    if (Pumping || !IsRunning) return;
    Pumping = true;
    const std::optional<TOutcome> Ending = Pump();
    // Cleared before End, whose messages and Ended signal may lead to another Start; that batch's
    // Next would return at once if this were still set.
    Pumping = false;
    if (Ending) End(*Ending);
}

std::optional<TBatchRun::TOutcome> TBatchRun::AskRefused(std::vector<TJob>& Again) {
    std::sort(Refused.begin(), Refused.end(),
              [](const TResult& A, const TResult& B) { return A.At < B.At; });
    // Emptied before the questions, since Pump comes back to its test of Refused and would ask
    // about the same files again. The clear is there because a moved-from vector has no guaranteed
    // content.
    std::vector<TResult> Asked = std::move(Refused);
    Refused.clear();
    std::optional<TOutcome> Ending;
    for (TResult& Result : Asked) {
        const size_t At = static_cast<size_t>(Result.At);
        TRefusedAnswer Answer = TRefusedAnswer::Stop;
        // After Stop the remaining refused files are not asked about; LeftAlone keeps them in the
        // list.
        if (Ending) {
            States[At] = TFileState::LeftAlone;
            continue;
        }
        if (RefusedForAll) {
            Answer = *RefusedForAll;
        } else {
            bool ForAll = false;
            Answer = Host.AskRefused(Files[Result.At], Result.Failure.value_or(QString()), ForAll);
            if (ForAll) RefusedForAll = Answer;
        }
        switch (Answer) {
        case TRefusedAnswer::DecryptAnyway:
            // The job comes back with its own key and names, so no dialog is repeated for it.
            // TakeResults has already counted it as told, and Send counts it anew.
            States[At] = TFileState::Sent;
            Result.Job->Judged = false;
            Again.push_back(std::move(*Result.Job));
            break;
        case TRefusedAnswer::Skip:
            States[At] = TFileState::Skipped;
            Host.SetOverallPosition(++Finished);
            break;
        case TRefusedAnswer::Stop:
            States[At] = TFileState::LeftAlone;
            Stopping = true;
            Ending = TOutcome::Stopped;
            break;
        }
    }
    return Ending;
}

// Returning nothing means that a result, a freed run or a flush is still due from the worker, as
// only TakeResults brings control back here. Run is local, so it must be sent or empty before each
// such return.
std::optional<TBatchRun::TOutcome> TBatchRun::Pump() {
    std::vector<TJob> Run;
    while (true) {
        if (!Refused.empty()) {
            // Asked about once every file sent is told, as dialogs are.
            if (!Idle()) {
                Send(Run);
                AskFlush();
                return std::nullopt;
            }
            std::vector<TJob> Again;
            if (const auto Ending = AskRefused(Again)) return Ending;
            Send(Again);
            continue;
        }
        // A run already gathered is still sent, and its results awaited, before the batch ends. A
        // failure outranks a stop.
        if (FailedAt >= 0 || Stopping || Index >= Files.size()) {
            Send(Run);
            if (!Idle()) {
                AskFlush();
                return std::nullopt;
            }
            return FailedAt >= 0 ? TOutcome::Failed : Stopping ? TOutcome::Stopped : TOutcome::Done;
        }
        // Tested only when no run is begun: one that is begun goes on filling while two are out
        // with the worker.
        if (Run.empty() && RunsOut >= RunsAhead) return std::nullopt; // the worker has enough
        const QString Source = Files[Index];
        const std::optional<TFileId> SourceId = FileIdOf(Source);
        if (SourceId && Written.contains(*SourceId)) {
            // It holds what this batch wrote (the user let it be replaced):
            // coding it would code that again.
            Skip();
            continue;
        }
        // With nothing gathered and nothing owed, the file may open its dialogs at once. Asking
        // NeedsQuiet here could stall the batch: AskFlush does nothing when idle, so no result
        // would come to wake Pump.
        const bool Alone = Run.empty() && Idle();
        // The meetings' look at the file, taken by NeedsQuiet: no dialog
        // comes between it and the note below then.
        std::optional<TFileMeetings::TLookedUp> Known;
        try {
            if (!Alone && NeedsQuiet(Source, Known)) {
                // Dialogs wait until every file before is on the disk or
                // failed, and so does a file the worker may be writing.
                Send(Run);
                AskFlush();
                return std::nullopt;
            }
            const QString Dest = GetSaveName(Source);
            // Under scPrompt this point is reached only when Alone, so a cancelled save dialog
            // ends the batch with no gathered job dropped.
            if (Dest == CancelMark) return TOutcome::Cancelled;
            if (const auto Answer = CheckDestination(Source, Dest)) {
                if (*Answer == TReplaceAnswer::Stop) return TOutcome::Cancelled;
                if (*Answer == TReplaceAnswer::Skip) {
                    Skip();
                    continue;
                }
            }
            // Only for a file dealt with alone; otherwise the worker's progress reports name the
            // file. Once a stop is requested, its text must stay.
            if (Alone && !Stopping) Host.SetStatus(CodingStatus(Source));
            // Asked after the destination is settled, so a skipped file never costs the user a
            // pass phrase.
            if (!GetPass(Encrypting)) return TOutcome::Cancelled;
            const size_t At = static_cast<size_t>(Index);
            States[At] = TFileState::Sent;
            Dests[At] = Dest;
            std::string From = LibraryFileName(Source), To = LibraryFileName(Dest);
            // Empty when Alone, as NeedsQuiet did not run. Note must come before the job is made,
            // which moves both names away.
            if (!Known) Known = TFileMeetings::LookUp(From, To);
            Pending.Note(From, To, Known ? &*Known : nullptr);
            // Stopping may be set by now, from this file's own dialogs. The file is sent all the
            // same, and the next turn takes no more.
            Run.push_back(TJob{Index, std::move(From), std::move(To), Key, Stopping});
            ++Index;
            if (Run.size() >= RunSize) Send(Run);
        } catch (const std::exception& Error) {
            // Files gathered before this one are still sent. If this is file 5 and the worker then
            // reports that file 3 failed, TakeResults moves FailedAt to 3.
            FailedAt = Index;
            Failure = FailureMessage(Error);
        }
    }
}

// The first two tests come first because they spare the disk and because GetSaveName would open a
// dialog under scPrompt. Known stays empty when either of them holds.
bool TBatchRun::NeedsQuiet(const QString& Source, std::optional<TFileMeetings::TLookedUp>& Known) {
    if (Host.SaveChoice() == scPrompt) return true;
    if (!(Host.PassChoice() == pcOneForAll && OneKeyAsked)) return true;
    const QString Dest = GetSaveName(Source); // no dialog under these choices
    const std::string From = LibraryFileName(Source), To = LibraryFileName(Dest);
    Known = TFileMeetings::LookUp(From, To);
    return Pending.Meets(From, To, Known ? &*Known : nullptr) ||
           DestinationState(Source, Dest).has_value();
}

std::optional<TDestinationState> TBatchRun::DestinationState(const QString& Source,
                                                             const QString& Dest) {
    const int Choice = Host.SaveChoice();
    if (Choice == scOverwrite) return std::nullopt;
    if (LookUpDestination(LibraryFileName(Source), LibraryFileName(Dest)).InPlace)
        return std::nullopt;
    const std::optional<TFileId> DestId = FileIdOf(Dest);
    struct stat Link {};
    if (!DestId && !LinkStatusOf(Dest, Link)) return std::nullopt; // nothing there
    // Written is tested before the list, so a file this batch wrote is reported as such even if it
    // is also listed later. With Index at 2, a destination last listed at 5 is ListedLater; one
    // not listed yields -1 and stays Exists.
    TDestinationState State = TDestinationState::Exists;
    if (DestId && Written.contains(*DestId))
        State = TDestinationState::WrittenByBatch;
    else if (DestId && LastListedAt.value(*DestId, -1) > Index)
        State = TDestinationState::ListedLater;
    // The save dialog has asked about an existing file already.
    if (Choice == scPrompt && State == TDestinationState::Exists) return std::nullopt;
    return State;
}

std::optional<TReplaceAnswer> TBatchRun::CheckDestination(const QString& Source,
                                                          const QString& Dest) {
    if (const auto State = DestinationState(Source, Dest)) return Host.AskReplace(Dest, *State);
    return std::nullopt;
}

QString TBatchRun::CodingStatus(const QString& File) const {
    return (Encrypting ? QStringLiteral("Encrypting ") : QStringLiteral("Decrypting ")) + File;
}

void TBatchRun::Skip() {
    States[static_cast<size_t>(Index)] = TFileState::Skipped;
    ++Index;
    Host.SetOverallPosition(++Finished);
}

// The counts are raised before the jobs are moved out, while the size is still known. The clear
// makes Run usable again for the next files.
void TBatchRun::Send(std::vector<TJob>& Run) {
    if (Run.empty()) return;
    ++RunsOut;
    InFlight += static_cast<int>(Run.size());
    Worker.Send(std::move(Run), Encrypting, static_cast<size_t>(Files.size()));
    Run.clear();
}

// At most one flush is outstanding. FlushOut keeps Idle false until it is answered, even when
// every file has been told.
void TBatchRun::AskFlush() {
    if (FlushOut || Idle()) return;
    FlushOut = true;
    Worker.AskFlush();
}

// An outbox may hold only taken runs or an answered flush, without results. Next is called
// regardless, since either may be what Pump is waiting for.
void TBatchRun::TakeResults() {
    TBatchWorker::TOutbox Taken = Worker.TakeOutbox();
    RunsOut -= Taken.Runs;
    if (Taken.Flushes > 0) FlushOut = false;
    std::vector<TResult>& Results = Taken.Results;
    for (TResult& Result : Results) {
        --InFlight;
        const size_t At = static_cast<size_t>(Result.At);
        States[At] = Result.State;
        if (Result.State == TFileState::Refused) {
            Refused.push_back(std::move(Result));
            continue;
        }
        if (Result.State == TFileState::Coded) {
            if (!Result.Notice.isEmpty()) Notices << Result.Notice;
            ++Coded;
            ++Finished;
            // The id is read after the coding, when the destination exists, so that a later entry
            // for the same file is recognised whatever name it is listed under.
            if (const auto Id = FileIdOf(Dests[At])) Written.insert(*Id);
        }
        // The earliest failure in the list is the one reported: after a failure at 7, one at 4
        // replaces it, but one at 9 does not.
        if (Result.Failure && (FailedAt < 0 || Result.At < FailedAt)) {
            FailedAt = Result.At;
            Failure = *Result.Failure;
        }
    }
    if (InFlight == 0) Pending.Clear();
    if (!Results.empty()) {
        Host.SetFileProgress(0, 0);
        Host.SetOverallPosition(Finished);
    }
    Next();
}

void TBatchRun::ShowProgress(int At, int64_t Current, int64_t Maximal) {
    // A report that arrives after the end must not touch the bars that End has reset.
    if (!IsRunning) return;
    if (!Stopping && FailedAt < 0 && At >= 0 && At < Files.size())
        Host.SetStatus(CodingStatus(Files[At]));
    Host.SetFileProgress(Current, Maximal);
}

// Gives the list's size when every file is coded or skipped, so RemoveFinished then takes them
// all.
int TBatchRun::FirstNotFinished() const {
    for (size_t i = 0; i < States.size(); ++i)
        if (States[i] != TFileState::Coded && States[i] != TFileState::Skipped)
            return static_cast<int>(i);
    return static_cast<int>(States.size());
}

// For coded, skipped, left, skipped, coded, the first staying is 2 and positions 0, 1 and 4 go.
// The skipped file at 3 stays, as it comes after one that is to be run again.
int TBatchRun::RemoveFinished(int FirstStaying) {
    QList<int> Gone;
    for (int i = 0; i < Files.size(); ++i) {
        const TFileState State = States[static_cast<size_t>(i)];
        if (State == TFileState::Coded || (State == TFileState::Skipped && i < FirstStaying))
            Gone << i;
    }
    // Positions are ascending and distinct, so the last equals the count less one only for an
    // unbroken start of the list: 0, 1, 2 passes, 0, 1, 4 does not. The empty test guards back().
    if (Gone.isEmpty() || Gone.back() == Gone.size() - 1)
        Host.RemoveFirstFiles(static_cast<int>(Gone.size()));
    else
        Host.RemoveFiles(Gone);
    return static_cast<int>(Gone.size());
}

void TBatchRun::End(TOutcome Outcome) {
    Host.ResetProgress();
    const int Listed = static_cast<int>(Files.size());
    int Removed = 0;
    switch (Outcome) {
    case TOutcome::Done:
        Host.RemoveFirstFiles(Listed);
        Host.SetStatus(QStringLiteral("Done"));
        break;
    case TOutcome::Cancelled: // a dialog cancelled: as the Stop button
    case TOutcome::Stopped:
        // What was not coded stays in the list, to be run again.
        Removed = RemoveFinished(FirstNotFinished());
        Host.SetStatus(StoppedText(Coded, Listed - Removed));
        break;
    case TOutcome::Failed:
        // Files after the failed one that reached the disk with its group
        // leave the list too: it holds exactly what is still to be coded.
        Removed = RemoveFinished(FailedAt);
        Host.SetStatus(Files[FailedAt] + QStringLiteral(" could not be coded."));
        break;
    case TOutcome::NoFiles:
        break;
    }
    // The worker is idle now; its group goes before the batch reports its
    // end, and the key schedule with it: no key outlives the batch.
    Worker.End();
    Key.reset();
    Host.ClearKey();
    OneKeyAsked = false;
    Stopping = false;
    // The state is settled before the messages and the signal: a receiver of Ended may start the
    // next batch, and RunToEnd reads LastOutcome once its loop has quit.
    IsRunning = false;
    LastOutcome = Outcome;
    if (Outcome == TOutcome::Failed) {
        int After = 0;
        QStringList CodedAfter;
        // With ten files, a failure at 3 and files 4 and 5 coded, After is 4 and the two coded
        // ones are named.
        for (int i = FailedAt + 1; i < Files.size(); ++i) {
            if (States[static_cast<size_t>(i)] == TFileState::Coded)
                CodedAfter << Files[i];
            else
                ++After;
        }
        Host.ShowFailure(FailureText(Files[FailedAt], Failure, Coded, After, CodedAfter));
    }
    if (!Notices.isEmpty()) Host.ShowNotice(Notices.join(QLatin1Char('\n')));
    emit Ended(Outcome);
}

} // namespace quorvath
