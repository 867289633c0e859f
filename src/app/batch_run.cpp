#include "app/batch_run.h"

#include <QEventLoop>
#include <QFile>
#include <QThread>
#include <exception>
#include <sys/stat.h>

#include "crypto/managers/cipher_manager.h"
#include "crypto/managers/file_naming.h"
#include "crypto/protection/text_encoding.h"
#include "widgets/failure_message.h"

namespace quorvath {

namespace {

// Progress reaches the bars at most this often: thousands of small files
// must not bury the window's events under reports.
constexpr std::chrono::milliseconds ReportInterval(33);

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
        Worker->quit();
        Worker->wait(); // a file being coded is finished, never cut off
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
    }
    // The key is set anew before every file, also for the same pass phrase.
    C2.InitKey(Host.KeyBytes().View());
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
    Index = 0;
    Coded = 0;
    Written.clear();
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
    Host.SetStatus(StoppingText());
}

void TBatchRun::Next() {
    while (Index < Files.size()) {
        if (Stopping) return End(TOutcome::Stopped);
        const QString& Source = Files[Index];
        const std::optional<TFileId> SourceId = FileIdOf(Source);
        if (SourceId && Written.contains(*SourceId)) {
            // It holds what this batch wrote (the user let it be replaced):
            // coding it would code that again.
            FileFinished();
            continue;
        }
        try {
            const QString Dest = GetSaveName(Source);
            if (Dest == CancelMark) return End(TOutcome::Cancelled);
            if (const auto Answer = CheckDestination(Dest, SourceId)) {
                if (*Answer == TReplaceAnswer::Stop) return End(TOutcome::Cancelled);
                if (*Answer == TReplaceAnswer::Skip) {
                    FileFinished();
                    continue;
                }
            }
            if (!Stopping)
                Host.SetStatus(
                    (Encrypting ? QStringLiteral("Encrypting ") : QStringLiteral("Decrypting ")) +
                    Source);
            if (!GetPass(Encrypting)) return End(TOutcome::Cancelled);
            CodeOnWorker(Source, Dest);
            return;
        } catch (const std::exception& Failure) {
            return End(TOutcome::Failed, FailureMessage(Failure));
        }
    }
    End(TOutcome::Done);
}

std::optional<TReplaceAnswer> TBatchRun::CheckDestination(const QString& Dest,
                                                          const std::optional<TFileId>& SourceId) {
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
    return Host.AskReplace(Dest, State);
}

void TBatchRun::CodeOnWorker(const QString& Source, const QString& Dest) {
    if (!Worker) {
        Worker = new QThread;
        Worker->setObjectName(QStringLiteral("BatchCoder"));
        WorkerSide = new QObject;
        WorkerSide->moveToThread(Worker);
        Worker->start();
    }
    CurrentDest = Dest;
    const std::string From = LibraryFileName(Source), To = LibraryFileName(Dest);
    const bool ForEncryption = Encrypting;
    // C2 is the worker's until the file is coded: the window's thread keys
    // it only between files.
    QMetaObject::invokeMethod(
        WorkerSide,
        [this, From, To, ForEncryption] {
            std::optional<QString> Failure;
            try {
                if (ForEncryption)
                    C2.EncryptFile(From, To);
                else
                    C2.DecryptFile(From, To);
            } catch (const std::exception& Error) {
                Failure = FailureMessage(Error);
            } catch (...) {
                Failure = QStringLiteral("An unexpected failure.");
            }
            QMetaObject::invokeMethod(
                this, [this, Failure] { FileCoded(Failure); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void TBatchRun::ReportProgress(int64_t Current, int64_t Maximal) {
    LatestCurrent.store(Current, std::memory_order_relaxed);
    LatestMaximal.store(Maximal, std::memory_order_relaxed);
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
            if (IsRunning)
                Host.SetFileProgress(LatestCurrent.load(std::memory_order_relaxed),
                                     LatestMaximal.load(std::memory_order_relaxed));
        },
        Qt::QueuedConnection);
}

void TBatchRun::FileCoded(const std::optional<QString>& Failure) {
    Host.SetFileProgress(0, 0);
    if (Failure) return End(TOutcome::Failed, *Failure);
    if (const auto Id = FileIdOf(CurrentDest)) Written.insert(*Id);
    ++Coded;
    FileFinished();
    Next();
}

void TBatchRun::FileFinished() {
    ++Index;
    Host.SetOverallPosition(Index);
}

void TBatchRun::End(TOutcome Outcome, const QString& Failure) {
    Host.ResetProgress();
    const int Listed = static_cast<int>(Files.size());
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
        Host.RemoveFirstFiles(Index);
        Host.SetStatus(StoppedText(Coded, Listed - Index));
        break;
    case TOutcome::Failed:
        Host.RemoveFirstFiles(Index);
        Host.SetStatus(Files[Index] + QStringLiteral(" could not be coded."));
        break;
    case TOutcome::NoFiles:
        break;
    }
    Host.ClearKey();
    OneKeyAsked = false;
    Stopping = false;
    IsRunning = false;
    LastOutcome = Outcome;
    if (Outcome == TOutcome::Failed)
        Host.ShowFailure(FailureText(Files[Index], Failure, Coded, Listed - Index - 1));
    emit Ended(Outcome);
}

} // namespace quorvath
