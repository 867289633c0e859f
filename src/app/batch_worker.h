// The worker of a batch run: the thread on which the files are coded, the
// coding groups of small files, the stop that lets the file being coded
// finish, and the outbox through which the files' ends and the progress go
// back to the batch's thread, coalesced.
//
// Threads: Send, AskFlush, RequestStop, TakeResults and the constructor and
// destructor run on the batch's thread; the coding runs on the worker's,
// which alone touches the cipher manager and the group it fills while a
// batch runs. A group the worker has filled goes to the flusher, a thread
// that puts it on the disk while the worker codes the next files; the
// worker tells nothing, and flushes nothing, before the flusher is done
// with the group it holds, so the files are told in their order.
// StopLock guards the stop (StopAsked, Coding, OneMore), InboxLock the
// calls waiting for the worker, FlushLock the group handed to the flusher,
// OutboxLock the outbox; Halt and the latest progress are atomics read on
// every thread.
//
// The worker is a plain thread serving its inbox. Back to the batch's
// thread go only bells (TBell): queued calls without a payload, connected
// when the worker is made; what a bell tells of lies in the outbox or the
// atomics. Qt hands a queued call over under locks of its own, which
// ThreadSanitizer cannot see, so a payload carried in the call would look
// to it like memory shared without a lock.
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "crypto/protection/secure_memory.h"

namespace quorvath {

class TCipherManager;
class TCodingGroup;

// A queued call without a payload (see above).
class TBell : public QObject {
    Q_OBJECT
  signals:
    void Rung();
};

class TBatchWorker {
  public:
    // What became of a listed file.
    enum class TFileState : uint8_t { Waiting, Sent, Coded, Skipped, LeftAlone, Refused };
    // A file handed to the worker.
    struct TJob {
        int At; // its place in the batch's list
        std::string Source, Dest;
        std::shared_ptr<const TSecret> Key;
        bool Force;         // its dialogs were open when Stop came: coded all the same
        bool Judged = true; // a decryption is judged before it is written
    };
    // A file's end as the worker tells it.
    struct TResult {
        int At;
        // Coded, LeftAlone (Failure says why, if it failed), or Refused (by
        // the content check, Failure saying why; Job to send it again).
        TFileState State;
        std::optional<QString> Failure;
        std::optional<TJob> Job;
        QString Notice; // what the library told of a file coded all the same
    };
    // What the outbox holds: files told, runs done, flushes done.
    struct TOutbox {
        std::vector<TResult> Results;
        int Runs = 0, Flushes = 0;
    };

    // Home: the batch's object, on whose thread Arrived (the outbox has
    // something) and Progress (the latest file and its progress) are
    // called, each at most once on its way.
    TBatchWorker(TCipherManager& C2, QObject& Home, std::function<void()> Arrived,
                 std::function<void(int At, int64_t Current, int64_t Maximal)> Progress);
    // The files begun are finished, never cut off; the rest are left.
    ~TBatchWorker();
    TBatchWorker(const TBatchWorker&) = delete;
    TBatchWorker& operator=(const TBatchWorker&) = delete;

    // A new batch: nothing halted or stopped.
    void Begin();
    // Hands a run of files to the worker (started at the first), to be coded
    // in their order, small ones through the group.
    void Send(std::vector<TJob> Run, bool ForEncryption, size_t ListedFiles);
    // The group's waiting files put on the disk, and a flush told.
    void AskFlush();
    // The file being coded is finished, and one more when none is.
    void RequestStop();
    TOutbox TakeOutbox();
    // The batch is over: the group goes, and the key schedule with it.
    void End();

  private:
    // Work runs on the worker, after what was asked before it.
    void Ask(std::function<void()> Work);
    // ... and this returns once it has run.
    void AskAndWait(const std::function<void()>& Work);
    // The worker's loop: the inbox's calls in turn, until Closing.
    void Serve();
    void CodeRun(const std::vector<TJob>& Run, bool ForEncryption);
    // The worker's group, made to wait for the flusher before it tells.
    std::unique_ptr<TCodingGroup> NewGroup();
    // The worker's, after each file it adds: the group goes to the flusher
    // once it holds a few files and the flusher is free, and a new one
    // takes its place. While the flusher is busy the group grows, so that
    // where flushes are slow (syncs on a disk) they are few.
    void HandOff();
    // Until the flusher has put on the disk the group it was handed.
    void WaitFlushed();
    // Every file added put on the disk and told.
    void FlushAll();
    // The flusher's loop: each group handed over flushed, until closing.
    void ServeFlushes();
    // Whether to begin a file; false when the batch is halted or stopping.
    bool MayBegin(const TJob& Job);
    void Tell(TResult Result);
    void Post(int RunsDone, int Flushes);
    // Keep the latest file and report and pass them on, not more often
    // than the eye can follow.
    void NoteFile(int At);
    void ReportProgress(int64_t Current, int64_t Maximal);
    void Report();

    TCipherManager& C2;
    std::function<void()> Arrived;
    std::function<void(int, int64_t, int64_t)> Progress;

    std::thread Thread; // started by the first Send
    TBell ToHome, ProgressToHome;
    std::mutex InboxLock;
    std::condition_variable InboxChanged;
    std::deque<std::function<void()>> Inbox;
    bool Closing = false;
    std::unique_ptr<TCodingGroup> Group; // the worker's, made and destroyed there
    std::thread Flusher;                 // started with the worker
    std::mutex FlushLock;
    std::condition_variable FlushChanged;
    std::unique_ptr<TCodingGroup> Flushing; // handed to the flusher, not yet flushed
    bool FlusherClosing = false;
    // What the library told of a file coded all the same, until the file is
    // told; the text names its file. Set on the worker, taken on the thread
    // that tells the file: NoticeLock guards it.
    std::mutex NoticeLock;
    std::string Notice;
    // The worker's: the pass phrase whose key C2 holds, kept alive so that
    // another is never taken for it. One pass phrase, one key schedule.
    std::shared_ptr<const TSecret> KeyedWith;
    std::atomic<bool> Halt{false}; // the worker leaves the files it has not begun
    // Stop: the file being coded is finished; when none is, the next one.
    std::mutex StopLock;
    bool StopAsked = false, Coding = false, OneMore = false;
    std::shared_ptr<int> Alive; // liveness token of C2's progress handler and the bells' calls

    std::mutex OutboxLock;
    TOutbox Outbox;
    bool OutQueued = false;

    std::atomic<int64_t> LatestCurrent{0}, LatestMaximal{0};
    std::atomic<int> LatestFile{-1};
    std::atomic<bool> ReportQueued{false};
    std::chrono::steady_clock::time_point LastReport; // the worker's
};

} // namespace quorvath
