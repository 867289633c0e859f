/*
 * Runs a worker function on several threads over a numbered set of files, while their reports are
 * written one at a time in number order. Workers call Take for an index and Finish to store its
 * report; the calling thread alone writes reports and draws progress. Lock guards the counters and
 * Slots: Changed wakes the calling thread, Reported wakes workers waiting for earlier reports. The
 * first exception lands in Broken, stops further files being taken, and is rethrown once the
 * threads are joined. Inline runs do the same work without threads.
 */
#include "cli/parallel_files.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <pthread.h>
#include <sched.h>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/failure.h"

namespace quorvath::cli {

namespace {

// How often the calling thread redraws the progress line while it waits.
constexpr auto kRedrawInterval = std::chrono::milliseconds(200);

// The processors this process may run on (a taskset or a container may
// allow fewer than the machine has); none when the system does not say.
cpu_set_t Allowed() {
    cpu_set_t Set;
    CPU_ZERO(&Set);
    // The empty set is the sign of failure that Processors and StartThread test for.
    if (::sched_getaffinity(0, sizeof Set, &Set) != 0) CPU_ZERO(&Set);
    return Set;
}

unsigned Processors() {
    const cpu_set_t Set = Allowed();
    if (CPU_COUNT(&Set) > 0) return static_cast<unsigned>(CPU_COUNT(&Set));
    // hardware_concurrency may return 0 when it does not know.
    return std::max(1u, std::thread::hardware_concurrency());
}

} // namespace

std::thread StartThread(std::function<void()> Body) {
    const cpu_set_t Set = Allowed();
    // With one processor, or none known, there is nothing to spread.
    if (CPU_COUNT(&Set) < 2) return std::thread(std::move(Body));
    // The processors allowed in turn, the first after the caller's: threads
    // started together begin on different ones.
    static std::atomic<unsigned> Started{0};
    std::vector<int> InTurn;
    for (int Cpu = 0; Cpu < CPU_SETSIZE; ++Cpu)
        if (CPU_ISSET(Cpu, &Set)) InTurn.push_back(Cpu);
    const auto Here = static_cast<size_t>(
        std::find(InTurn.begin(), InTurn.end(), ::sched_getcpu()) - InTurn.begin());
    cpu_set_t First;
    CPU_ZERO(&First);
    // With processors 0, 2, 4 and 6 allowed and the caller on 2, Here is 1 and the first three
    // threads go to 4, 6 and 0. If the caller's processor is not in the list, Here is its size and
    // the remainder still gives a valid index.
    CPU_SET(InTurn[(Here + 1 + Started++) % InTurn.size()], &First);
    // The new thread waits until its maker has sent it there, then takes
    // back every processor allowed.
    struct TStart {
        std::atomic<bool> Sent{false};
    };
    // Shared, since the maker may return while the new thread is still coming out of its wait.
    auto Start = std::make_shared<TStart>();
    std::thread Thread([Start, Set, Body = std::move(Body)] {
        Start->Sent.wait(false);
        ::sched_setaffinity(0, sizeof Set, &Set);
        Body();
    });
    ::pthread_setaffinity_np(Thread.native_handle(), sizeof First, &First);
    // Set even if the move to First failed, or the thread would wait for ever.
    Start->Sent.store(true);
    Start->Sent.notify_one();
    return Thread;
}

unsigned JobsOf(std::optional<int> Asked) {
    if (!Asked) return Processors();
    if (*Asked < 1)
        throw UsageError("--jobs", "N is the number of files worked on at once, 1 or more");
    return static_cast<unsigned>(*Asked);
}

// Eight jobs for three files become three, and 0 becomes 1. Jobs and Slots are computed from
// Chosen, so the class must declare Chosen before them.
ParallelFiles::ParallelFiles(Settings Given)
    : Chosen(std::move(Given)),
      Jobs(static_cast<unsigned>(std::min<size_t>(std::max(Chosen.Jobs, 1u), Chosen.Count))),
      Slots(Chosen.Count) {}

// Returns how many files were never taken: 10 files stopped after 4 gives 6. The threads are
// joined by then, so Taken is read without Lock.
size_t ParallelFiles::Run(const std::function<void(ParallelFiles&)>& Worker) {
    if (Inline()) {
        Worker(*this);
    } else {
        RunThreads(Worker);
    }
    if (Chosen.Progress) Chosen.Progress->Clear();
    return Chosen.Count - Taken;
}

void ParallelFiles::RunThreads(const std::function<void(ParallelFiles&)>& Worker) {
    const auto Body = [this, &Worker] {
        try {
            Worker(*this);
        } catch (...) {
            const std::lock_guard<std::mutex> Held(Lock);
            if (!Broken) Broken = std::current_exception();
            Reported.notify_all(); // a worker waiting for this one's files would wait for ever
        }
        const std::lock_guard<std::mutex> Held(Lock);
        --Running;
        Changed.notify_one();
    };
    std::vector<std::thread> Threads;
    {
        // Lock is held while the threads start, so none can lower Running before a failed start
        // has corrected it: 8 wanted and 3 started leaves 8 - 5 = 3.
        std::unique_lock<std::mutex> Held(Lock);
        Running = Jobs;
        for (unsigned I = 0; I < Jobs; ++I) {
            try {
                Threads.push_back(StartThread(Body));
            } catch (const std::system_error&) {
                // Fewer threads than asked for still do the work.
                Running -= Jobs - I;
                if (Threads.empty()) throw;
                break;
            }
        }

        try {
            for (;;) {
                // WriteDueReports returns with Lock held and no report due, so if Running is then
                // 0 no further report can come.
                WriteDueReports(Held);
                if (Running == 0) break;
                DrawProgress(&Held, Begun);
                Begun = false;
                const auto Due = [this] {
                    return (Written < Slots.size() && Slots[Written].Done) || Running == 0 || Begun;
                };
                // AddProgress wakes nobody, so a shown progress line needs the timed wait to keep
                // moving.
                if (ShowsProgress())
                    Changed.wait_for(Held, kRedrawInterval, Due);
                else
                    Changed.wait(Held, Due);
            }
        } catch (...) {
            // A report that cannot be written: the workers stop at their next file.
            if (!Held.owns_lock()) Held.lock();
            if (!Broken) Broken = std::current_exception();
            Reported.notify_all();
            Changed.wait(Held, [this] { return Running == 0; });
        }
    }
    // Joined before the rethrow: the threads use this and Worker, and destroying a thread not yet
    // joined would end the program.
    for (std::thread& Thread : Threads)
        Thread.join();
    if (Broken) std::rethrow_exception(Broken);
}

std::optional<size_t> ParallelFiles::Take() {
    const std::lock_guard<std::mutex> Held(Lock);
    // Once Stop has said yes it is not asked again; files already taken still finish. Stop runs
    // under Lock and must not call back into this object.
    if (!Stopped && Chosen.Stop && Chosen.Stop()) Stopped = true;
    if (Stopped || Broken || Taken == Chosen.Count) return std::nullopt;
    return Taken++;
}

// With Written at 2, finishing 4 merely stores its report; finishing 2 wakes the calling thread,
// which goes on through every finished slot that follows.
void ParallelFiles::Finish(size_t Index, Report Shown) {
    std::unique_lock<std::mutex> Held(Lock);
    Slots[Index].Done = true;
    Slots[Index].Shown = std::move(Shown);
    if (Inline())
        WriteDueReports(Held);
    else if (Index == Written)
        Changed.notify_one();
}

void ParallelFiles::WaitForReportsBefore(size_t Index) {
    std::unique_lock<std::mutex> Held(Lock);
    if (Inline()) {
        // One thread: nothing else could write them.
        if (Written < Index) throw std::logic_error("a file waits for reports held back");
        return;
    }
    // Index 5 waits until reports 0 to 4 are written. A worker must not wait here while it holds
    // an earlier index unfinished, as that report could never come.
    Reported.wait(Held, [&] { return Written >= Index || Broken; });
    if (Written < Index) throw std::runtime_error("the run ended early");
}

void ParallelFiles::AddProgress(int64_t Coded) {
    // Relaxed is enough: this is only a running sum, and no other data is read on the strength of
    // it.
    Bytes.fetch_add(Coded, std::memory_order_relaxed);
    if (Inline() && ShowsProgress()) DrawProgress(nullptr, false);
}

void ParallelFiles::NoteBegun() {
    if (!ShowsProgress()) return;
    if (Inline()) {
        DrawProgress(nullptr, true);
        return;
    }
    const std::lock_guard<std::mutex> Held(Lock);
    // Draws the line at once, even with no bytes coded yet, instead of at the next redraw.
    Begun = true;
    Changed.notify_one();
}

void ParallelFiles::WriteDueReports(std::unique_lock<std::mutex>& Held) {
    while (Written < Slots.size() && Slots[Written].Done) {
        const Report Shown = std::move(Slots[Written].Shown);
        Slots[Written].Shown = nullptr;
        // Reports run without Lock, so workers go on taking and finishing files during slow
        // output.
        Held.unlock();
        if (Chosen.Progress) Chosen.Progress->Clear();
        if (Shown) Shown();
        Held.lock();
        // Raised only after the report has run, so a worker released by WaitForReportsBefore knows
        // the earlier output is done.
        ++Written;
        Reported.notify_all();
    }
}

void ParallelFiles::DrawProgress(std::unique_lock<std::mutex>* Held, bool Force) {
    if (!ShowsProgress()) return;
    // Capped, so a file that grew while being read cannot show more than the total.
    const int64_t Done = std::min(Bytes.load(std::memory_order_relaxed), Chosen.TotalBytes);
    if (Done == BytesDrawn && !Force) return;
    BytesDrawn = Done;
    // Only the calling thread draws, and only it changes Written.
    const std::string& Shown = Label();
    // Released for the slow terminal write; Held is null in an inline run, where no lock is held.
    if (Held) Held->unlock();
    Chosen.Progress->Report(Shown, Done, Chosen.TotalBytes);
    if (Held) Held->lock();
}

const std::string& ParallelFiles::Label() {
    // Rebuilt only when Written has moved: 3 of 12 gives "3/12 files", a single file its own name.
    if (LabelWritten != Written) {
        LabelWritten = Written;
        LabelText = Chosen.Count == 1
                        ? Chosen.OnlyName
                        : std::to_string(Written) + "/" + std::to_string(Chosen.Count) + " files";
    }
    return LabelText;
}

} // namespace quorvath::cli
