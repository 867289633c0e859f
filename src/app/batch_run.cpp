#include "app/batch_run.h"

#include <QEventLoop>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <exception>
#include <sys/stat.h>
#include <utility>

#include "content_check/content_check.h"
#include "crypto/managers/cipher_manager.h"
#include "crypto/managers/coding_group.h"
#include "crypto/managers/file_naming.h"
#include "crypto/protection/exceptions.h"
#include "crypto/protection/text_encoding.h"
#include "widgets/failure_message.h"

namespace quorvath {

namespace {

// Progress reaches the bars at most this often: thousands of small files
// must not bury the window's events under reports.
constexpr std::chrono::milliseconds ReportInterval(33);

// Files go to the worker in runs of at most this many, at most this many
// runs ahead of it: one call per run each way, and Stop reaches the worker
// before it has taken more than two runs.
constexpr size_t RunSize = 64;
constexpr int RunsAhead = 2;

QString FailureMessage(std::exception_ptr Failure) {
    try {
        std::rethrow_exception(Failure);
    } catch (const std::exception& Error) {
        return quorvath::FailureMessage(Error);
    } catch (...) {
        return QStringLiteral("An unexpected failure.");
    }
}

QString FilesWereCoded(int Count) {
    return Count == 1 ? QStringLiteral("1 file was coded")
                      : QStringLiteral("%1 files were coded").arg(Count);
}

} // namespace

const QString CancelMark = QString(QChar(6));

int PosBack(QChar Ch, const QString& S) {
    const qsizetype At = S.lastIndexOf(Ch);
    return At < 0 ? -1 : static_cast<int>(At) + 1;
}

std::string LibraryFileName(const QString& Path) {
    return QFile::encodeName(Path).toStdString();
}

QString AddEncName(const QString& Path) {
    return QFile::decodeName(QByteArray::fromStdString(AddSuffix(LibraryFileName(Path))));
}

QString StoppingText() {
    return QStringLiteral("Stopping after the current file\u2026");
}

QString StoppedText(int Coded, int StillListed) {
    return QStringLiteral("Stopped: %1; %2 still in the list.")
        .arg(FilesWereCoded(Coded), StillListed == 1
                                        ? QStringLiteral("1 file is")
                                        : QStringLiteral("%1 files are").arg(StillListed));
}

QString FailureText(const QString& File, const QString& Reason, int Coded, int After) {
    QString Why = Reason.trimmed();
    Why.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (!Why.endsWith(QLatin1Char('.'))) Why += QLatin1Char('.');
    return QStringLiteral("%1 could not be coded: %2 %3; the failed file and %4 after it are "
                          "still in the list.")
        .arg(File, Why, FilesWereCoded(Coded))
        .arg(After);
}

TBatchRun::TBatchRun(TBatchHost& Host, TCipherManager& C2)
    : Host(Host), C2(C2), Alive(std::make_shared<int>(0)) {
    // Called on the worker, inside the coding of a file.
    C2.OnProgress.Routine = [this](TProtection&, int64_t Current, int64_t Maximal) {
        ReportProgress(Current, Maximal);
    };
    C2.OnProgress.Object = Alive;
    C2.OnProgress.HasObject = true;
}

TBatchRun::~TBatchRun() {
    if (Worker) {
        // The files the worker has begun are finished, never cut off; the
        // group goes where it was made.
        Halt = true;
        QMetaObject::invokeMethod(
            WorkerSide, [this] { Group.reset(); }, Qt::BlockingQueuedConnection);
        Worker->quit();
        Worker->wait();
        delete WorkerSide;
        delete Worker;
    }
    Alive.reset();
}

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

bool TBatchRun::GetPass(bool ForEncryption) {
    if (!(Host.PassChoice() == pcOneForAll && OneKeyAsked)) {
        // Cancel stops the batch, as cancelling the save dialog does: coding
        // with whatever the edit happens to hold is never what was meant.
        if (!Host.AskKey(ForEncryption)) return false;
        if (Host.PassChoice() == pcOneForAll) OneKeyAsked = true;
        Key = std::make_shared<TSecret>(Host.KeyBytes());
    } else if (!Key) {
        Key = std::make_shared<TSecret>(Host.KeyBytes());
    }
    return true;
}

TBatchRun::TOutcome TBatchRun::RunToEnd(bool ForEncryption) {
    if (IsRunning) return TOutcome::Cancelled; // one batch at a time
    Start(ForEncryption);
    if (IsRunning) {
        QEventLoop Loop;
        connect(this, &TBatchRun::Ended, &Loop, &QEventLoop::quit);
        Loop.exec();
    }
    return LastOutcome;
}

void TBatchRun::Start(bool ForEncryption) {
    if (IsRunning) return;
    IsRunning = true;
    Stopping = false;
    Encrypting = ForEncryption;
    Host.ShowOptions(); // how it was closed does not matter
    Files = Host.Files();
    if (Files.isEmpty()) {
        IsRunning = false;
        Host.ShowNoFiles();
        LastOutcome = TOutcome::NoFiles;
        emit Ended(LastOutcome);
        return;
    }
    States.assign(static_cast<size_t>(Files.size()), TFileState::Waiting);
    Dests.assign(static_cast<size_t>(Files.size()), QString());
    Index = 0;
    Coded = 0;
    Finished = 0;
    InFlight = 0;
    RunsOut = 0;
    FlushOut = false;
    FailedAt = -1;
    Failure.clear();
    Refused.clear();
    RefusedForAll.reset();
    Halt = false;
    StopAsked = false; // the worker is idle between batches
    LatestFile = -1;
    Key.reset();
    Written.clear();
    PendingIds.clear();
    PendingNames.clear();
    LastListedAt.clear();
    for (int i = 0; i < Files.size(); ++i)
        if (const auto Id = FileIdOf(Files[i])) LastListedAt.insert(*Id, i);
    Host.SetOverallMaximum(static_cast<int>(Files.size()));
    Host.SetOverallPosition(0);
    Next();
}

void TBatchRun::RequestStop() {
    if (!IsRunning || Stopping) return;
    Stopping = true;
    {
        const std::lock_guard<std::mutex> Lock(StopLock);
        StopAsked = true;
        OneMore = !Coding;
    }
    Host.SetStatus(StoppingText());
}

void TBatchRun::Next() {
    // A dialog's own event loop may deliver results; the dialog's caller
    // goes on with them.
    if (Pumping || !IsRunning) return;
    Pumping = true;
    const std::optional<TOutcome> Ending = Pump();
    Pumping = false;
    if (Ending) End(*Ending);
}

std::optional<TBatchRun::TOutcome> TBatchRun::AskRefused(std::vector<TJob>& Again) {
    std::sort(Refused.begin(), Refused.end(),
              [](const TResult& A, const TResult& B) { return A.At < B.At; });
    std::vector<TResult> Asked = std::move(Refused);
    Refused.clear();
    std::optional<TOutcome> Ending;
    for (TResult& Result : Asked) {
        const size_t At = static_cast<size_t>(Result.At);
        TRefusedAnswer Answer = TRefusedAnswer::Stop;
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
        if (FailedAt >= 0 || Stopping || Index >= Files.size()) {
            Send(Run);
            if (!Idle()) {
                AskFlush();
                return std::nullopt;
            }
            return FailedAt >= 0 ? TOutcome::Failed : Stopping ? TOutcome::Stopped : TOutcome::Done;
        }
        if (Run.empty() && RunsOut >= RunsAhead) return std::nullopt; // the worker has enough
        const QString Source = Files[Index];
        const std::optional<TFileId> SourceId = FileIdOf(Source);
        if (SourceId && Written.contains(*SourceId)) {
            // It holds what this batch wrote (the user let it be replaced):
            // coding it would code that again.
            Skip();
            continue;
        }
        const bool Alone = Run.empty() && Idle();
        try {
            if (!Alone && NeedsQuiet(Source, SourceId)) {
                // Dialogs wait until every file before is on the disk or
                // failed, and so does a file the worker may be writing.
                Send(Run);
                AskFlush();
                return std::nullopt;
            }
            const QString Dest = GetSaveName(Source);
            if (Dest == CancelMark) return TOutcome::Cancelled;
            if (const auto Answer = CheckDestination(Dest, SourceId)) {
                if (*Answer == TReplaceAnswer::Stop) return TOutcome::Cancelled;
                if (*Answer == TReplaceAnswer::Skip) {
                    Skip();
                    continue;
                }
            }
            if (Alone && !Stopping) Host.SetStatus(CodingStatus(Source));
            if (!GetPass(Encrypting)) return TOutcome::Cancelled;
            const size_t At = static_cast<size_t>(Index);
            States[At] = TFileState::Sent;
            Dests[At] = Dest;
            if (SourceId) PendingIds.insert(*SourceId);
            if (Dest != Source)
                if (const auto DestId = FileIdOf(Dest)) PendingIds.insert(*DestId);
            PendingNames.insert(Source);
            PendingNames.insert(Dest);
            Run.push_back(
                TJob{Index, LibraryFileName(Source), LibraryFileName(Dest), Key, Stopping});
            ++Index;
            if (Run.size() >= RunSize) Send(Run);
        } catch (const std::exception& Error) {
            FailedAt = Index;
            Failure = FailureMessage(Error);
        }
    }
}

bool TBatchRun::NeedsQuiet(const QString& Source, const std::optional<TFileId>& SourceId) {
    if (Host.SaveChoice() == scPrompt) return true;
    if (!(Host.PassChoice() == pcOneForAll && OneKeyAsked)) return true;
    if ((SourceId && PendingIds.contains(*SourceId)) || PendingNames.contains(Source)) return true;
    const QString Dest = GetSaveName(Source); // no dialog under these choices
    return PendingNames.contains(Dest) || DestinationState(Dest, SourceId).has_value();
}

std::optional<TDestinationState>
TBatchRun::DestinationState(const QString& Dest, const std::optional<TFileId>& SourceId) {
    const int Choice = Host.SaveChoice();
    if (Choice == scOverwrite) return std::nullopt;
    const std::optional<TFileId> DestId = FileIdOf(Dest);
    if (DestId && SourceId && *DestId == *SourceId) return std::nullopt; // coded in place
    struct stat Link {};
    if (!DestId && ::lstat(QFile::encodeName(Dest).constData(), &Link) != 0)
        return std::nullopt; // nothing there
    TDestinationState State = TDestinationState::Exists;
    if (DestId && Written.contains(*DestId))
        State = TDestinationState::WrittenByBatch;
    else if (DestId && LastListedAt.value(*DestId, -1) > Index)
        State = TDestinationState::ListedLater;
    // The save dialog has asked about an existing file already.
    if (Choice == scPrompt && State == TDestinationState::Exists) return std::nullopt;
    return State;
}

std::optional<TReplaceAnswer> TBatchRun::CheckDestination(const QString& Dest,
                                                          const std::optional<TFileId>& SourceId) {
    if (const auto State = DestinationState(Dest, SourceId)) return Host.AskReplace(Dest, *State);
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

void TBatchRun::Send(std::vector<TJob>& Run) {
    if (Run.empty()) return;
    if (!Worker) {
        // The worker's group holds its files open; room for them is made
        // now, before the worker runs beside this thread.
        TFileGroup::MakeRoomFor(1, static_cast<size_t>(Files.size()));
        Worker = new QThread;
        Worker->setObjectName(QStringLiteral("BatchCoder"));
        WorkerSide = new QObject;
        WorkerSide->moveToThread(Worker);
        Worker->start();
    }
    ++RunsOut;
    InFlight += static_cast<int>(Run.size());
    // C2 is the worker's from now until the batch ends.
    QMetaObject::invokeMethod(
        WorkerSide,
        [this, Jobs = std::move(Run), ForEncryption = Encrypting] { CodeRun(Jobs, ForEncryption); },
        Qt::QueuedConnection);
    Run.clear();
}

void TBatchRun::AskFlush() {
    if (FlushOut || Idle()) return;
    FlushOut = true;
    QMetaObject::invokeMethod(
        WorkerSide,
        [this] {
            if (Group) Group->Flush();
            Post(0, 1);
        },
        Qt::QueuedConnection);
}

void TBatchRun::CodeRun(const std::vector<TJob>& Run, bool ForEncryption) {
    if (!Group) Group = std::make_unique<TCodingGroup>(C2);
    const TAction Action = ForEncryption ? actEncode : actDecode;
    for (const TJob& Job : Run) {
        if (!Begin(Job)) {
            Group->Flush(); // the files before it are told first
            Tell({Job.At, TFileState::LeftAlone, std::nullopt, {}});
            continue;
        }
        NoteFile(Job.At);
        bool Keyed = true;
        try {
            C2.InitKey(Job.Key->View()); // anew before every file
        } catch (...) {
            Group->Flush();
            Halt = true;
            Keyed = false;
            Tell({Job.At, TFileState::LeftAlone, FailureMessage(std::current_exception()), {}});
        }
        // A decryption is judged before anything of it is written, unless
        // the user said to decrypt it anyway.
        C2.JudgeDecoding = Job.Judged && !ForEncryption ? RefuseWrongDecoding : nullptr;
        if (Keyed)
            Group->Add(Job.Source, Job.Dest, Action, true, [this, Job](std::exception_ptr Failed) {
                if (!Failed) return Tell({Job.At, TFileState::Coded, std::nullopt, {}});
                try {
                    std::rethrow_exception(Failed);
                } catch (const EContentRefused& Refusal) {
                    // Nothing written: the batch asks about it,
                    // the files after it go on.
                    return Tell(
                        {Job.At, TFileState::Refused, QString::fromStdString(Refusal.what()), Job});
                } catch (...) {
                }
                // The files after it are left alone, but for
                // those of its group coded already.
                Halt = true;
                Tell({Job.At, TFileState::LeftAlone, FailureMessage(Failed), {}});
            });
        const std::lock_guard<std::mutex> Lock(StopLock);
        Coding = false;
    }
    bool Stopped = false;
    {
        const std::lock_guard<std::mutex> Lock(StopLock);
        Stopped = StopAsked;
    }
    if (Halt || Stopped) Group->Flush();
    Post(1, 0);
}

bool TBatchRun::Begin(const TJob& Job) {
    if (Job.Force) return true;
    if (Halt) return false;
    const std::lock_guard<std::mutex> Lock(StopLock);
    if (StopAsked) {
        if (!OneMore) return false;
        OneMore = false;
    }
    Coding = true;
    return true;
}

void TBatchRun::Tell(TResult Result) {
    {
        const std::lock_guard<std::mutex> Lock(OutboxLock);
        OutResults.push_back(std::move(Result));
    }
    Post(0, 0);
}

void TBatchRun::Post(int RunsDone, int Flushes) {
    {
        const std::lock_guard<std::mutex> Lock(OutboxLock);
        OutRuns += RunsDone;
        OutFlushes += Flushes;
        // One call on its way at a time: a group of 256 files is told in
        // one or two calls, not 256.
        if (OutQueued) return;
        OutQueued = true;
    }
    QMetaObject::invokeMethod(
        this, [this] { TakeResults(); }, Qt::QueuedConnection);
}

void TBatchRun::TakeResults() {
    std::vector<TResult> Results;
    int Runs = 0, Flushes = 0;
    {
        const std::lock_guard<std::mutex> Lock(OutboxLock);
        Results.swap(OutResults);
        Runs = std::exchange(OutRuns, 0);
        Flushes = std::exchange(OutFlushes, 0);
        OutQueued = false;
    }
    RunsOut -= Runs;
    if (Flushes > 0) FlushOut = false;
    for (TResult& Result : Results) {
        --InFlight;
        const size_t At = static_cast<size_t>(Result.At);
        States[At] = Result.State;
        if (Result.State == TFileState::Refused) {
            Refused.push_back(std::move(Result));
            continue;
        }
        if (Result.State == TFileState::Coded) {
            ++Coded;
            ++Finished;
            if (const auto Id = FileIdOf(Dests[At])) Written.insert(*Id);
        }
        if (Result.Failure && (FailedAt < 0 || Result.At < FailedAt)) {
            FailedAt = Result.At;
            Failure = *Result.Failure;
            Halt = true;
        }
    }
    if (InFlight == 0) {
        PendingIds.clear();
        PendingNames.clear();
    }
    if (!Results.empty()) {
        Host.SetFileProgress(0, 0);
        Host.SetOverallPosition(Finished);
    }
    Next();
}

void TBatchRun::NoteFile(int At) {
    LatestFile.store(At, std::memory_order_relaxed);
    LatestCurrent.store(0, std::memory_order_relaxed);
    LatestMaximal.store(0, std::memory_order_relaxed);
    Report();
}

void TBatchRun::ReportProgress(int64_t Current, int64_t Maximal) {
    LatestCurrent.store(Current, std::memory_order_relaxed);
    LatestMaximal.store(Maximal, std::memory_order_relaxed);
    Report();
}

void TBatchRun::Report() {
    const auto Now = std::chrono::steady_clock::now();
    if (Now - LastReport < ReportInterval) return;
    LastReport = Now;
    // One report on its way at a time; it shows the latest state when it
    // arrives.
    if (ReportQueued.exchange(true)) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            ReportQueued = false;
            if (!IsRunning) return;
            const int At = LatestFile.load(std::memory_order_relaxed);
            if (!Stopping && FailedAt < 0 && At >= 0 && At < Files.size())
                Host.SetStatus(CodingStatus(Files[At]));
            Host.SetFileProgress(LatestCurrent.load(std::memory_order_relaxed),
                                 LatestMaximal.load(std::memory_order_relaxed));
        },
        Qt::QueuedConnection);
}

int TBatchRun::FirstNotFinished() const {
    for (size_t i = 0; i < States.size(); ++i)
        if (States[i] != TFileState::Coded && States[i] != TFileState::Skipped)
            return static_cast<int>(i);
    return static_cast<int>(States.size());
}

int TBatchRun::RemoveFinished(int FirstStaying) {
    QList<int> Gone;
    for (int i = 0; i < Files.size(); ++i) {
        const TFileState State = States[static_cast<size_t>(i)];
        if (State == TFileState::Coded || (State == TFileState::Skipped && i < FirstStaying))
            Gone << i;
    }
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
    case TOutcome::Cancelled:
        Host.RemoveFirstFiles(Listed);
        Host.SetStatus(QStringLiteral(""));
        break;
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
    if (WorkerSide)
        QMetaObject::invokeMethod(
            WorkerSide,
            [this] {
                Group.reset();
                C2.DropKey();
            },
            Qt::BlockingQueuedConnection);
    Key.reset();
    Host.ClearKey();
    OneKeyAsked = false;
    Stopping = false;
    IsRunning = false;
    LastOutcome = Outcome;
    if (Outcome == TOutcome::Failed) {
        int After = 0;
        for (size_t i = static_cast<size_t>(FailedAt) + 1; i < States.size(); ++i)
            if (States[i] != TFileState::Coded) ++After;
        Host.ShowFailure(FailureText(Files[FailedAt], Failure, Coded, After));
    }
    emit Ended(Outcome);
}

} // namespace quorvath
