// The system calls that quorvath-cli makes to encrypt a small file safely,
// and nothing else: no coding, no sync, no process of its own to start. What
// these take on a folder of small files is the least a run of ours can take
// there, whatever is done to the rest; bench/files_bench.sh prints it beside
// ccrypt. The calls are those of the library's rules for a file of a group:
//
//   the plan:    lstat and access of the file (new names: lstat of the name)
//   the coding:  open, lock, fstat, in place the group journal's name
//                linked beside the file (new names: the journal looked for
//                there), the journal looked for in the state folder, read
//   in place:    fstat (changed since?), write, the name unlinked, close
//   new names:   an unnamed file made in the folder, write, chmod, linked
//                under its name, closed; the source closed
//
// In place the bytes read are written back as they were, so the files stay
// the same from run to run; new names are removed by the caller between
// runs.
//
//   file_calls_floor FOLDER in-place|new-names THREADS FILE...
//
// Prints the seconds the calls took, wall time, the files shared among the
// threads as quorvath-cli -j shares them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "crypto/files/journal_place.h"

namespace {

struct TRun {
    std::string Folder;
    bool InPlace = true;
    std::vector<std::string> Files;
    int GroupJournal = -1; // the journal whose names lie beside the files
    std::string GroupJournalName;
    // Each file's names of a journal, as the library makes them: beside
    // the file, and in the state folder.
    std::vector<std::string> Beside, InState;
};

void CodeOne(const TRun& Run, size_t Index) {
    const std::string& File = Run.Files[Index];
    char Bytes[1 << 16];
    struct stat Info {};
    ::lstat(File.c_str(), &Info);
    ::faccessat(AT_FDCWD, File.c_str(), Run.InPlace ? R_OK | W_OK : R_OK, AT_EACCESS);
    const std::string Dest = File + "_enc";
    if (!Run.InPlace) ::lstat(Dest.c_str(), &Info);

    const int Fd = ::open(File.c_str(), (Run.InPlace ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (Fd < 0) {
        std::perror(File.c_str());
        std::exit(1);
    }
    struct flock Region {};
    Region.l_type = Run.InPlace ? F_WRLCK : F_RDLCK;
    ::fcntl(Fd, F_OFD_SETLK, &Region);
    ::fstat(Fd, &Info);
    const std::string& Beside = Run.Beside[Index];
    if (Run.InPlace)
        ::link(Run.GroupJournalName.c_str(), Beside.c_str());
    else
        ::faccessat(AT_FDCWD, Beside.c_str(), F_OK, AT_SYMLINK_NOFOLLOW);
    ::faccessat(AT_FDCWD, Run.InState[Index].c_str(), F_OK, AT_SYMLINK_NOFOLLOW);
    const ssize_t Size = ::pread(Fd, Bytes, sizeof Bytes, 0);

    if (Run.InPlace) {
        ::fstat(Fd, &Info);
        if (Size > 0) ::pwrite(Fd, Bytes, static_cast<size_t>(Size), 0);
        ::unlink(Beside.c_str());
    } else {
        const int New = ::open(Run.Folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (Size > 0) ::pwrite(New, Bytes, static_cast<size_t>(Size), 0);
        ::fchmod(New, Info.st_mode & 0777);
        ::linkat(New, "", AT_FDCWD, Dest.c_str(), AT_EMPTY_PATH);
        ::close(New);
    }
    ::close(Fd);
}

} // namespace

int main(int Argc, char** Argv) {
    if (Argc < 5) {
        std::fprintf(stderr, "usage: file_calls_floor FOLDER in-place|new-names THREADS FILE...\n");
        return 2;
    }
    TRun Run;
    Run.Folder = Argv[1];
    Run.InPlace = std::strcmp(Argv[2], "in-place") == 0;
    const int Threads = std::max(1, std::atoi(Argv[3]));
    Run.Files.assign(Argv + 4, Argv + Argc);
    namespace journal_place = quorvath::journal_place;
    std::string State;
    try {
        State = journal_place::StateFolder();
    } catch (const std::exception& Error) {
        std::fprintf(stderr, "file_calls_floor: %s\n", Error.what());
        return 1;
    }
    for (const std::string& File : Run.Files) {
        const std::string Full = journal_place::Absolute(File);
        Run.Beside.push_back(journal_place::BesideName(Full));
        Run.InState.push_back(State + "/" + journal_place::StateFolderName(Full));
    }
    if (Run.InPlace) {
        Run.GroupJournal = ::open(Run.Folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        Run.GroupJournalName = Run.Folder + "/.group.quorvath-journal";
        ::linkat(Run.GroupJournal, "", AT_FDCWD, Run.GroupJournalName.c_str(), AT_EMPTY_PATH);
    }

    const auto Start = std::chrono::steady_clock::now();
    std::atomic<size_t> Next{0};
    std::vector<std::thread> Workers;
    for (int T = 0; T < Threads; ++T)
        Workers.emplace_back([&] {
            for (size_t I; (I = Next++) < Run.Files.size();)
                CodeOne(Run, I);
        });
    for (std::thread& Worker : Workers)
        Worker.join();
    const double Seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();

    if (Run.InPlace) ::unlink(Run.GroupJournalName.c_str());
    std::printf("%.4f\n", Seconds);
    return 0;
}
