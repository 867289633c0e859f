// The desktop program's batch beside quorvath-cli on many small files: 2,000
// files of 0-4 KiB (sizes drawn with a fixed seed, as files_bench.sh draws
// them) encrypted in place by the batch (TBatchRun, one pass phrase for all,
// "Overwrite") and by `quorvath-cli encrypt --in-place`, each on a fresh copy
// of the same files, alternating, best of 5. Prints both times and the ratio
// batch/CLI (target at most 1.5).
//
//   cmake -S . -B build-bench-ui -G Ninja -DQUORVATH_BUILD_BENCH=ON -DQUORVATH_BUILD_TESTS=OFF
//   cmake --build build-bench-ui --target batch_bench quorvath-cli
//   build-bench-ui/bin/batch_bench [FOLDER]
//
// FOLDER defaults to TMPDIR, else /dev/shm; give a folder on a disk to
// measure there.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/batch_run.h"
#include "crypto/managers/cipher_manager.h"

// RunCli hands this environment to the child, so the XDG_STATE_HOME that main sets before the
// first run reaches quorvath-cli as well as the batch, which runs in this process.
extern char** environ;

namespace {

using namespace quorvath;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int Files = 2000;
constexpr int MaxSize = 4096;
constexpr int Runs = 5;
// Both sides must use the same pass phrase: the batch gets it from QuietHost::KeyBytes,
// quorvath-cli from the file that main writes.
constexpr const char* PassPhrase = "benchmark pass phrase";

// A host that answers as a user choosing one pass phrase for all files and
// "Overwrite" would, and shows nothing.
class QuietHost : public TBatchHost {
  public:
    explicit QuietHost(QStringList Listed) : Listed(std::move(Listed)) {}
    bool ShowOptions() override { return true; }
    int PassChoice() override { return pcOneForAll; }
    int SaveChoice() override { return scOverwrite; }
    QStringList Files() override { return Listed; }
    // Count must not be greater than the length of the list, or the end of the erased range lies
    // outside it.
    void RemoveFirstFiles(int Count) override {
        Listed.erase(Listed.begin(), Listed.begin() + Count);
    }
    // Walks the positions from last to first, which needs them in ascending order. With {1, 3} the
    // item at 3 goes first and then the one at 1; the other way round, removing 1 would move the
    // item at 3 to 2.
    void RemoveFiles(const QList<int>& Positions) override {
        for (auto At = Positions.rbegin(); At != Positions.rend(); ++At)
            Listed.removeAt(*At);
    }
    std::optional<QString> AskSaveName(const QString& Source) override { return Source; }
    TReplaceAnswer AskReplace(const QString&, TDestinationState) override {
        return TReplaceAnswer::Replace;
    }
    TRefusedAnswer AskRefused(const QString&, const QString&, bool&) override {
        return TRefusedAnswer::Skip;
    }
    bool AskKey(bool) override { return true; }
    TSecret KeyBytes() override { return TSecret(PassPhrase); }
    void ClearKey() override {}
    void ShowNoFiles() override { std::fprintf(stderr, "batch_bench: no files\n"); }
    // A message here does not stop the benchmark; RunBatch decides by the outcome alone.
    void ShowFailure(const QString& Message) override {
        std::fprintf(stderr, "batch_bench: %s\n", qPrintable(Message));
    }
    void ShowNotice(const QString&) override {}
    void SetStatus(const QString&) override {}
    void SetOverallMaximum(int) override {}
    void SetOverallPosition(int) override {}
    void SetFileProgress(int64_t, int64_t) override {}
    void ResetProgress() override {}

  private:
    QStringList Listed;
};

// Sizes and contents come from one random sequence, one draw for the size and one for each byte,
// so a change to any draw alters all the files after it.
void MakeFiles(const fs::path& Folder) {
    fs::create_directories(Folder);
    std::mt19937_64 Random(20261215);
    std::string Bytes;
    for (int I = 0; I < Files; ++I) {
        // The modulus is 4097, so both an empty file and one of exactly 4096 bytes can occur.
        Bytes.resize(Random() % (MaxSize + 1));
        for (char& Byte : Bytes)
            Byte = static_cast<char>(Random());
        char Name[16];
        // The zero padding makes the order by name the order by number: f0002 sorts before f0010.
        std::snprintf(Name, sizeof Name, "f%04d", I);
        std::ofstream(Folder / Name, std::ios::binary).write(Bytes.data(), Bytes.size());
    }
}

// A fresh copy of the files, their names sorted.
std::vector<std::string> Fresh(const fs::path& From, const fs::path& To) {
    // The last run left encrypted files here, and fs::copy without options fails on a file that
    // exists.
    fs::remove_all(To);
    fs::copy(From, To);
    std::vector<std::string> Names;
    for (const fs::directory_entry& Entry : fs::directory_iterator(To))
        Names.push_back(Entry.path().string());
    // A directory is listed in no fixed order; sorting gives both programs the same sequence of
    // files. The sync then gets the copies written before the clock starts.
    std::sort(Names.begin(), Names.end());
    ::sync();
    return Names;
}

double Seconds(Clock::duration Took) {
    return std::chrono::duration<double>(Took).count();
}

// The time runs from before the spawn until the child has ended, so process start and key set up
// count too.
double RunCli(const std::string& Cli, const fs::path& PassFile,
              const std::vector<std::string>& Names) {
    // All names go on one command line, so a larger Files or a longer folder path must still fit
    // the system's limit on arguments.
    std::vector<std::string> Args{Cli,          "encrypt",           "-q",
                                  "--in-place", "--passphrase-file", PassFile.string()};
    Args.insert(Args.end(), Names.begin(), Names.end());
    // These pointers lead into the strings of Args, which must not change from here until the
    // spawn.
    std::vector<char*> Argv;
    for (std::string& Arg : Args)
        Argv.push_back(Arg.data());
    Argv.push_back(nullptr);
    const Clock::time_point Start = Clock::now();
    pid_t Child = 0;
    if (::posix_spawn(&Child, Cli.c_str(), nullptr, nullptr, Argv.data(), environ) != 0) {
        std::perror("batch_bench: quorvath-cli");
        std::exit(2);
    }
    int Status = 0;
    ::waitpid(Child, &Status, 0);
    const Clock::time_point End = Clock::now();
    // A child that was ended by a signal or reported an error has no meaningful time, so the
    // benchmark stops.
    if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0) {
        std::fprintf(stderr, "batch_bench: quorvath-cli failed (%d)\n", Status);
        std::exit(2);
    }
    return Seconds(End - Start);
}

// The host and the manager are made before the clock starts; building the TBatchRun and the whole
// of EncSel are timed.
double RunBatch(const std::vector<std::string>& Names) {
    QStringList Listed;
    for (const std::string& Name : Names)
        Listed.push_back(QString::fromStdString(Name));
    QuietHost Host(Listed);
    TCipherManager Manager;
    const Clock::time_point Start = Clock::now();
    TBatchRun Batch(Host, Manager);
    const TBatchRun::TOutcome Outcome = Batch.EncSel();
    const Clock::time_point End = Clock::now();
    if (Outcome != TBatchRun::TOutcome::Done) {
        std::fprintf(stderr, "batch_bench: the batch did not end done\n");
        std::exit(2);
    }
    return Seconds(End - Start);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication App(argc, argv);
    const char* Temp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    fs::path Place = argc > 1 ? argv[1] : Temp && *Temp ? Temp : "/dev/shm";
    const fs::path Dir = Place / ("quorvath-batch-bench." + std::to_string(::getpid()));
    fs::create_directories(Dir);
    ::setenv("XDG_STATE_HOME", (Dir / "state").c_str(), 1);
    // The CLI is looked for beside this program, so start the benchmark by its path.
    const std::string Cli = (fs::path(argv[0]).parent_path() / "quorvath-cli").string();
    const fs::path PassFile = Dir / "pass";
    std::ofstream(PassFile) << PassPhrase << '\n';
    MakeFiles(Dir / "small");

    std::printf("%d files of 0-%d bytes in %s, %d runs each, alternating\n", Files, MaxSize,
                Place.c_str(), Runs);
    double BestCli = 1e9, BestBatch = 1e9;
    for (int Run = 0; Run < Runs; ++Run) {
        // Fresh runs before the body of RunCli or RunBatch is entered, so the copying and the sync
        // stay out of the measured time.
        const double C = RunCli(Cli, PassFile, Fresh(Dir / "small", Dir / "run"));
        const double B = RunBatch(Fresh(Dir / "small", Dir / "run"));
        std::printf("  quorvath-cli encrypt --in-place %7.3f s   desktop batch %7.3f s\n", C, B);
        BestCli = std::min(BestCli, C);
        BestBatch = std::min(BestBatch, B);
    }
    fs::remove_all(Dir);
    std::printf("best: quorvath-cli %.3f s, desktop batch %.3f s\n", BestCli, BestBatch);
    // The two best times may come from different runs: 0.200 s from run 2 and 0.250 s from run 4
    // give 1.25x.
    std::printf("ratio batch/CLI: %.2fx (target at most 1.5x)\n", BestBatch / BestCli);
    return 0;
}
