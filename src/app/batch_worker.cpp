#include "app/batch_worker.h"

#include <exception>
#include <future>
#include <utility>

#include "content_check/content_check.h"
#include "crypto/files/file_group.h"
#include "crypto/managers/cipher_manager.h"
#include "crypto/managers/coding_group.h"
#include "crypto/protection/exceptions.h"
#include "widgets/failure_message.h"

namespace quorvath {

namespace {

// Progress reaches the bars at most this often: thousands of small files
// must not bury the window's events under reports.
constexpr std::chrono::milliseconds ReportInterval(33);

// The fewest files a group holds when it goes to the flusher: a flush has
// a cost of its own (a journal, its syncs), worth paying for no fewer.
constexpr size_t FewestHandedOff = 64;

QString FailureMessage(const std::exception_ptr& Failure) {
    try {
        std::rethrow_exception(Failure);
    } catch (const std::exception& Error) {
        return quorvath::FailureMessage(Error);
    } catch (...) {
        return QStringLiteral("An unexpected failure.");
    }
}

} // namespace

TBatchWorker::TBatchWorker(TCipherManager& C2, QObject& Home, std::function<void()> Arrived,
                           std::function<void(int, int64_t, int64_t)> Progress)
    : C2(C2), Arrived(std::move(Arrived)), Progress(std::move(Progress)),
      Alive(std::make_shared<int>(0)) {
    // Called on the worker, inside the coding of a file.
    C2.OnProgress.Routine = [this](TProtection&, int64_t Current, int64_t Maximal) {
        ReportProgress(Current, Maximal);
    };
    C2.OnProgress.Object = Alive;
    C2.OnProgress.HasObject = true;
    // Called on the worker, as a file is finished.
    C2.OnNotice = [this](const std::string& Text) {
        const std::lock_guard<std::mutex> Lock(NoticeLock);
        Notice = Text;
    };
    // Calls still on their way when the worker goes are dropped.
    QObject::connect(
        &ToHome, &TBell::Rung, &Home,
        [this, Token = std::weak_ptr<int>(Alive)] {
            if (!Token.expired()) this->Arrived();
        },
        Qt::QueuedConnection);
    QObject::connect(
        &ProgressToHome, &TBell::Rung, &Home,
        [this, Token = std::weak_ptr<int>(Alive)] {
            if (Token.expired()) return;
            ReportQueued = false;
            this->Progress(LatestFile.load(std::memory_order_relaxed),
                           LatestCurrent.load(std::memory_order_relaxed),
                           LatestMaximal.load(std::memory_order_relaxed));
        },
        Qt::QueuedConnection);
}

TBatchWorker::~TBatchWorker() {
    if (Thread.joinable()) {
        // The files the worker has begun are finished, never cut off; the
        // group goes where it was made.
        Halt = true;
        AskAndWait([this] {
            WaitFlushed();
            Group.reset();
        });
        {
            const std::lock_guard<std::mutex> Lock(InboxLock);
            Closing = true;
        }
        InboxChanged.notify_one();
        Thread.join();
        {
            const std::lock_guard<std::mutex> Lock(FlushLock);
            FlusherClosing = true;
        }
        FlushChanged.notify_all();
        Flusher.join();
    }
    Alive.reset();
}

void TBatchWorker::Begin() {
    Halt = false;
    StopAsked = false; // the worker is idle between batches
    LatestFile = -1;
}

void TBatchWorker::Send(std::vector<TJob> Run, bool ForEncryption, size_t ListedFiles) {
    if (!Thread.joinable()) {
        // The group holds its files open; room for them is made now, before
        // the worker runs beside this thread.
        TFileGroup::MakeRoomFor(2, ListedFiles);
        Thread = std::thread([this] { Serve(); });
        Flusher = std::thread([this] { ServeFlushes(); });
    }
    // C2 is the worker's from now until the batch ends.
    Ask([this, Jobs = std::move(Run), ForEncryption] { CodeRun(Jobs, ForEncryption); });
}

void TBatchWorker::AskFlush() {
    Ask([this] {
        FlushAll();
        Post(0, 1);
    });
}

void TBatchWorker::Ask(std::function<void()> Work) {
    {
        const std::lock_guard<std::mutex> Lock(InboxLock);
        Inbox.push_back(std::move(Work));
    }
    InboxChanged.notify_one();
}

void TBatchWorker::AskAndWait(const std::function<void()>& Work) {
    std::promise<void> Done;
    Ask([&Work, &Done] {
        Work();
        Done.set_value();
    });
    Done.get_future().wait();
}

void TBatchWorker::Serve() {
    for (;;) {
        std::function<void()> Work;
        {
            std::unique_lock<std::mutex> Lock(InboxLock);
            InboxChanged.wait(Lock, [this] { return !Inbox.empty() || Closing; });
            if (Inbox.empty()) return;
            Work = std::move(Inbox.front());
            Inbox.pop_front();
        }
        Work();
    }
}

void TBatchWorker::RequestStop() {
    const std::lock_guard<std::mutex> Lock(StopLock);
    StopAsked = true;
    OneMore = !Coding;
}

TBatchWorker::TOutbox TBatchWorker::TakeOutbox() {
    const std::lock_guard<std::mutex> Lock(OutboxLock);
    OutQueued = false;
    return std::exchange(Outbox, {});
}

void TBatchWorker::End() {
    if (!Thread.joinable()) return;
    AskAndWait([this] {
        WaitFlushed();
        Group.reset();
        C2.DropKey();
        KeyedWith.reset();
    });
}

std::unique_ptr<TCodingGroup> TBatchWorker::NewGroup() {
    auto Made = std::make_unique<TCodingGroup>(C2);
    Made->SetBeforeTelling([this] { WaitFlushed(); });
    return Made;
}

void TBatchWorker::HandOff() {
    if (Group->Size() < FewestHandedOff) return;
    {
        const std::lock_guard<std::mutex> Lock(FlushLock);
        if (Flushing) return;
        Group->SetBeforeTelling({}); // told on the flusher, after the groups before it
        Flushing = std::move(Group);
    }
    FlushChanged.notify_all();
    Group = NewGroup();
}

void TBatchWorker::WaitFlushed() {
    std::unique_lock<std::mutex> Lock(FlushLock);
    FlushChanged.wait(Lock, [this] { return !Flushing; });
}

void TBatchWorker::FlushAll() {
    WaitFlushed();
    if (Group) Group->Flush();
}

void TBatchWorker::ServeFlushes() {
    for (;;) {
        {
            std::unique_lock<std::mutex> Lock(FlushLock);
            FlushChanged.wait(Lock, [this] { return Flushing || FlusherClosing; });
            if (!Flushing) return;
        }
        // Only this thread changes Flushing while it is set.
        Flushing->Flush();
        {
            const std::lock_guard<std::mutex> Lock(FlushLock);
            Flushing.reset();
        }
        FlushChanged.notify_all();
    }
}

void TBatchWorker::CodeRun(const std::vector<TJob>& Run, bool ForEncryption) {
    if (!Group) Group = NewGroup();
    const TAction Action = ForEncryption ? actEncode : actDecode;
    for (const TJob& Job : Run) {
        if (!MayBegin(Job)) {
            FlushAll(); // the files before it are told first
            Tell({Job.At, TFileState::LeftAlone, std::nullopt, {}, {}});
            continue;
        }
        NoteFile(Job.At);
        bool Keyed = true;
        try {
            if (Job.Key != KeyedWith) {
                KeyedWith.reset();
                C2.InitKey(Job.Key->View());
                KeyedWith = Job.Key;
            }
        } catch (...) {
            FlushAll();
            Halt = true;
            Keyed = false;
            Tell({Job.At, TFileState::LeftAlone, FailureMessage(std::current_exception()), {}, {}});
        }
        // A decryption is judged before anything of it is written, unless
        // the user said to decrypt it anyway.
        C2.JudgeDecoding = Job.Judged && !ForEncryption ? RefuseWrongDecoding : nullptr;
        if (Keyed)
            Group->Add(Job.Source, Job.Dest, Action, true,
                       [this, Job](const std::exception_ptr& Failed) {
                           QString Told;
                           {
                               const std::lock_guard<std::mutex> Lock(NoticeLock);
                               Told = QString::fromStdString(std::exchange(Notice, {}));
                           }
                           if (!Failed)
                               return Tell({Job.At, TFileState::Coded, std::nullopt, {}, Told});
                           try {
                               std::rethrow_exception(Failed);
                           } catch (const EContentRefused& Refusal) {
                               // Nothing written: the batch asks about it, the files
                               // after it go on.
                               return Tell({Job.At,
                                            TFileState::Refused,
                                            QString::fromStdString(Refusal.what()),
                                            Job,
                                            {}});
                           } catch (...) {
                           }
                           // The files after it are left alone, but for those of its
                           // group coded already.
                           Halt = true;
                           Tell({Job.At, TFileState::LeftAlone, FailureMessage(Failed), {}, {}});
                       });
        {
            const std::lock_guard<std::mutex> Lock(StopLock);
            Coding = false;
        }
        if (Keyed) HandOff();
    }
    bool Stopped = false;
    {
        const std::lock_guard<std::mutex> Lock(StopLock);
        Stopped = StopAsked;
    }
    if (Halt || Stopped) FlushAll();
    Post(1, 0);
}

bool TBatchWorker::MayBegin(const TJob& Job) {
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

void TBatchWorker::Tell(TResult Result) {
    {
        const std::lock_guard<std::mutex> Lock(OutboxLock);
        Outbox.Results.push_back(std::move(Result));
    }
    Post(0, 0);
}

void TBatchWorker::Post(int RunsDone, int Flushes) {
    {
        const std::lock_guard<std::mutex> Lock(OutboxLock);
        Outbox.Runs += RunsDone;
        Outbox.Flushes += Flushes;
        // One call on its way at a time: a group of 256 files is told in
        // one or two calls, not 256.
        if (OutQueued) return;
        OutQueued = true;
    }
    emit ToHome.Rung();
}

void TBatchWorker::NoteFile(int At) {
    LatestFile.store(At, std::memory_order_relaxed);
    LatestCurrent.store(0, std::memory_order_relaxed);
    LatestMaximal.store(0, std::memory_order_relaxed);
    Report();
}

void TBatchWorker::ReportProgress(int64_t Current, int64_t Maximal) {
    LatestCurrent.store(Current, std::memory_order_relaxed);
    LatestMaximal.store(Maximal, std::memory_order_relaxed);
    Report();
}

void TBatchWorker::Report() {
    const auto Now = std::chrono::steady_clock::now();
    if (Now - LastReport < ReportInterval) return;
    LastReport = Now;
    // One report on its way at a time; it shows the latest state when it
    // arrives.
    if (ReportQueued.exchange(true)) return;
    emit ProgressToHome.Rung();
}

} // namespace quorvath
