// Files worked on by several threads at once, under one rule for what the
// user sees: every file's report (its lines on stdout and stderr) is written
// by the calling thread alone, in the order of the files, as soon as the file
// and all before it are finished; so is the one progress line of the run.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/progress.h"

namespace quorvath::cli {

// -j N: files worked on at once. Without it, one per processor; N below 1
// is a UsageError.
unsigned JobsOf(std::optional<int> Asked);

// Starts Body on a thread of its own. Threads started one after another
// begin on the processors the process may use in turn, the first after the
// caller's: the system leaves a new thread queued behind its busy maker for
// up to a scheduler tick (4 ms measured), a tenth of a run of 2,000 small
// files. Once it runs, a thread may move anywhere the process may.
std::thread StartThread(std::function<void()> Body);

class ParallelFiles {
  public:
    // What a finished file shows; run on the calling thread of Run.
    using Report = std::function<void()>;

    struct Settings {
        size_t Count = 0; // the files are 0 .. Count - 1
        // Worker threads; with one (or one file) the worker runs on the
        // calling thread, as a plain loop would.
        unsigned Jobs = 1;
        // No file is begun once this says so.
        std::function<bool()> Stop;
        // The run's progress line (bytes of all files), or none.
        ProgressDisplay* Progress = nullptr;
        int64_t TotalBytes = 0;
        std::string OnlyName; // shown in the line of a run of one file
    };

    explicit ParallelFiles(Settings Chosen);
    ParallelFiles(const ParallelFiles&) = delete;
    ParallelFiles& operator=(const ParallelFiles&) = delete;

    // Runs Worker on every worker thread and writes the reports meanwhile.
    // Returns the number of files never begun (Stop said so). A worker's
    // exception ends the run and is thrown here once every worker is done.
    size_t Run(const std::function<void(ParallelFiles&)>& Worker);

    // For the workers, from any thread:
    // The next file, in file order; nothing once all are taken or Stop.
    std::optional<size_t> Take();
    // File Index is finished; Shown is its report.
    void Finish(size_t Index, Report Shown);
    // Waits until every file before Index has been reported, for a file that
    // reads or writes what an earlier one writes. The caller must first
    // finish whatever of its own earlier files it holds back.
    void WaitForReportsBefore(size_t Index);
    // Bytes coded since the last call, for the progress line.
    void AddProgress(int64_t Bytes);
    // A file's coding began: the line is drawn at once rather than with the
    // next redraw, so that it never shows work that has not started.
    void NoteBegun();

  private:
    bool Inline() const { return Jobs <= 1; }
    bool ShowsProgress() const { return Chosen.Progress && Chosen.Progress->IsEnabled(); }
    void RunThreads(const std::function<void(ParallelFiles&)>& Worker);
    // Writes the reports that are due; the lock is held on entry and exit.
    void WriteDueReports(std::unique_lock<std::mutex>& Held);
    // Draws the line if it changed; Held is the lock, held when given.
    void DrawProgress(std::unique_lock<std::mutex>* Held, bool Force);
    const std::string& Label();

    struct Slot {
        bool Done = false;
        Report Shown;
    };

    const Settings Chosen;
    const unsigned Jobs;
    std::mutex Lock;
    std::condition_variable Changed;  // a report is due, a worker ended, a file began
    std::condition_variable Reported; // Written grew
    std::vector<Slot> Slots;
    size_t Taken = 0;
    size_t Written = 0; // the reports of files 0 .. Written - 1 are out
    unsigned Running = 0;
    bool Stopped = false;
    bool Begun = false;
    std::exception_ptr Broken;
    std::atomic<int64_t> Bytes{0};
    int64_t BytesDrawn = 0; // nothing is drawn before a file begins
    std::string LabelText;
    size_t LabelWritten = SIZE_MAX;
};

} // namespace quorvath::cli
