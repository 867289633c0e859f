// The ordered loop on its own: reports in file order on the calling thread
// whatever order the files finish in, a file that waits for the reports
// before it, a stop, and a worker's failure, which must not hang the others.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <numeric>
#include <sched.h>
#include <stdexcept>
#include <thread>
#include <vector>

#include "cli/parallel_files.h"

namespace quorvath::cli {
namespace {

constexpr size_t kCount = 40;

ParallelFiles::Settings Files(size_t Count, unsigned Jobs) {
    ParallelFiles::Settings Settings;
    Settings.Count = Count;
    Settings.Jobs = Jobs;
    return Settings;
}

std::vector<size_t> UpTo(size_t Count) {
    std::vector<size_t> Indexes(Count);
    std::iota(Indexes.begin(), Indexes.end(), 0);
    return Indexes;
}

TEST(ParallelFiles, ReportsComeInFileOrderOnTheCallingThread) {
    // File 0 finishes last of all: its report still comes first.
    ParallelFiles Parallel(Files(kCount, 3));
    std::mutex Lock;
    std::condition_variable Finished;
    size_t Others = 0;
    std::vector<size_t> Order;
    bool OnCaller = true;
    const std::thread::id Caller = std::this_thread::get_id();
    const size_t NotBegun = Parallel.Run([&](ParallelFiles& Queue) {
        while (const std::optional<size_t> Next = Queue.Take()) {
            if (*Next == 0) {
                std::unique_lock<std::mutex> Held(Lock);
                Finished.wait(Held, [&] { return Others == kCount - 1; });
            }
            Queue.Finish(*Next, [&, Index = *Next] {
                Order.push_back(Index);
                OnCaller = OnCaller && std::this_thread::get_id() == Caller;
            });
            if (*Next != 0) {
                const std::lock_guard<std::mutex> Held(Lock);
                ++Others;
                Finished.notify_all();
            }
        }
    });
    EXPECT_EQ(NotBegun, 0u);
    EXPECT_EQ(Order, UpTo(kCount));
    EXPECT_TRUE(OnCaller);
}

TEST(ParallelFiles, AFileThatWaitsSeesEveryReportBeforeItWritten) {
    for (const unsigned Jobs : {1u, 3u}) {
        ParallelFiles Parallel(Files(kCount, Jobs));
        std::atomic<size_t> Written{0};
        std::atomic<bool> AllSeen{true};
        Parallel.Run([&](ParallelFiles& Queue) {
            while (const std::optional<size_t> Next = Queue.Take()) {
                if (*Next % 7 == 3) {
                    Queue.WaitForReportsBefore(*Next);
                    if (Written.load() != *Next) AllSeen = false;
                }
                Queue.Finish(*Next, [&] { ++Written; });
            }
        });
        EXPECT_EQ(Written.load(), kCount) << Jobs;
        EXPECT_TRUE(AllSeen.load()) << Jobs;
    }
}

TEST(ParallelFiles, NoFileIsBegunOnceStopSaysSo) {
    for (const unsigned Jobs : {1u, 3u}) {
        // Stop is asked as each file is taken: it says so at the seventh.
        int Asked = 0;
        ParallelFiles::Settings Settings = Files(kCount, Jobs);
        Settings.Stop = [&] { return ++Asked > 6; };
        ParallelFiles Parallel(std::move(Settings));
        std::vector<size_t> Order;
        const size_t NotBegun = Parallel.Run([&](ParallelFiles& Queue) {
            while (const std::optional<size_t> Next = Queue.Take())
                Queue.Finish(*Next, [&, Index = *Next] { Order.push_back(Index); });
        });
        EXPECT_EQ(NotBegun, kCount - 6) << Jobs;
        EXPECT_EQ(Order, UpTo(6)) << Jobs;
    }
}

TEST(ParallelFiles, AWorkersFailureEndsTheRunWithoutHangingTheOthers) {
    // The worker holding file 2 fails; another waits for the reports before
    // file 5, which can never all come.
    ParallelFiles Parallel(Files(kCount, 3));
    std::vector<size_t> Order;
    EXPECT_THROW(
        {
            try {
                Parallel.Run([&](ParallelFiles& Queue) {
                    while (const std::optional<size_t> Next = Queue.Take()) {
                        if (*Next == 2) throw std::invalid_argument("file 2 failed");
                        if (*Next == 5) Queue.WaitForReportsBefore(5);
                        Queue.Finish(*Next, [&, Index = *Next] { Order.push_back(Index); });
                    }
                });
            } catch (const std::invalid_argument& Error) {
                EXPECT_STREQ(Error.what(), "file 2 failed");
                throw;
            }
        },
        std::invalid_argument);
    EXPECT_EQ(Order, UpTo(2));
}

// The processors a thread may run on.
std::vector<int> AllowedProcessors() {
    cpu_set_t Set;
    CPU_ZERO(&Set);
    EXPECT_EQ(::sched_getaffinity(0, sizeof Set, &Set), 0);
    std::vector<int> Processors;
    for (int Cpu = 0; Cpu < CPU_SETSIZE; ++Cpu)
        if (CPU_ISSET(Cpu, &Set)) Processors.push_back(Cpu);
    return Processors;
}

TEST(ParallelFiles, ThreadsRunOnEveryProcessorAllowedWhereverTheyBegan) {
    // Each begins on one processor, then may go anywhere the process may.
    const std::vector<int> Allowed = AllowedProcessors();
    std::vector<std::vector<int>> Seen(4);
    std::vector<std::thread> Threads;
    for (size_t I = 0; I < Seen.size(); ++I)
        Threads.push_back(StartThread([&Seen, I] { Seen[I] = AllowedProcessors(); }));
    for (std::thread& Thread : Threads)
        Thread.join();
    for (const std::vector<int>& Processors : Seen)
        EXPECT_EQ(Processors, Allowed);
}

TEST(ParallelFiles, JobsAreOnePerProcessorTheProgramMayUse) {
    const std::vector<int> Allowed = AllowedProcessors();
    EXPECT_EQ(JobsOf(std::nullopt), Allowed.size());
    // Narrowed to one, as a taskset or a container may.
    std::thread Narrowed([&] {
        cpu_set_t One;
        CPU_ZERO(&One);
        CPU_SET(Allowed.front(), &One);
        ASSERT_EQ(::sched_setaffinity(0, sizeof One, &One), 0);
        EXPECT_EQ(JobsOf(std::nullopt), 1u);
        EXPECT_EQ(JobsOf(3), 3u);
    });
    Narrowed.join();
}

} // namespace
} // namespace quorvath::cli
