/*
 * Runs the command-line program in child processes and gives tests its exit status and output.
 * RunCli goes from start to end: it prepares the streams, forks, waits, then reads the output back
 * from files in a temporary folder. StartCli returns at once and leaves the child for its caller
 * to wait for. PtySession puts the child on a pseudo terminal, where Expect and Type hold a
 * dialogue over the text gathered in Seen. The three share ExecCli, which replaces the forked
 * child.
 */
#include "cli/run_cli.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "support/test_support.h"

namespace quorvath::test {

namespace {

// Runs in the forked child and must not return, or two processes would go on with the test. _exit
// skips the exit handlers and stream buffers copied from the parent.
[[noreturn]] void ExecCli(const std::vector<std::string>& Args, const std::string& WorkDir) {
    if (!WorkDir.empty() && ::chdir(WorkDir.c_str()) != 0) _exit(127);
    std::vector<char*> Argv;
    static char Program[] = QUORVATH_CLI_PATH;
    Argv.push_back(Program);
    for (const std::string& Arg : Args)
        Argv.push_back(const_cast<char*>(Arg.c_str()));
    Argv.push_back(nullptr);
    ::execv(QUORVATH_CLI_PATH, Argv.data());
    _exit(127);
}

// Folds both endings into one number: exit code 2 gives 2, death by SIGKILL gives -9. -1000 lies
// outside both ranges.
int StatusOf(int WaitStatus) {
    if (WIFEXITED(WaitStatus)) return WEXITSTATUS(WaitStatus);
    if (WIFSIGNALED(WaitStatus)) return -WTERMSIG(WaitStatus);
    return -1000;
}

int WaitFor(pid_t Child) {
    int WaitStatus = 0;
    while (::waitpid(Child, &WaitStatus, 0) < 0)
        if (errno != EINTR) throw std::runtime_error("waitpid failed");
    return StatusOf(WaitStatus);
}

// Writes Bytes to Fd in pieces of the sizes given in turn, then closes it;
// stops early when the reader has gone.
void WriteInPieces(int Fd, const std::string& Bytes, const std::vector<size_t>& Pieces) {
    // Pieces must not be empty, because of the modulo. Six bytes with pieces {1, 3} go out as 1,
    // 3, 1, 1. A size of 0 counts as 1, so that Done always advances.
    for (size_t Done = 0, Index = 0; Done < Bytes.size(); Index = (Index + 1) % Pieces.size()) {
        const size_t Size = std::min(std::max<size_t>(Pieces[Index], 1), Bytes.size() - Done);
        for (size_t Written = 0; Written < Size;) {
            const ssize_t N = ::write(Fd, Bytes.data() + Done + Written, Size - Written);
            if (N < 0 && errno == EINTR) continue;
            if (N < 0) {
                ::close(Fd);
                return;
            }
            Written += static_cast<size_t>(N);
        }
        Done += Size;
        std::this_thread::yield(); // give the reader the piece alone
    }
    ::close(Fd);
}

} // namespace

CliResult RunCli(const std::vector<std::string>& Args, const CliInput& Input) {
    TempDir Streams;
    WriteFile(Streams.File("in"), Input.Stdin);
    int InPipe[2] = {-1, -1};
    int OutPipe[2] = {-1, -1};
    if (!Input.StdinPieces.empty()) {
        // A reader that stops early must not end the test by SIGPIPE.
        std::signal(SIGPIPE, SIG_IGN);
        // Close-on-exec keeps the write end out of the program; holding it, the program would
        // never see the end of its own input.
        if (::pipe2(InPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    }
    // With the read end closed before the fork, the program's writes to standard output find no
    // reader.
    if (Input.StdoutGone) {
        if (::pipe2(OutPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        ::close(OutPipe[0]);
    }
    int Pipe[2] = {-1, -1};
    if (Input.Fd3) {
        if (::pipe(Pipe) != 0) throw std::runtime_error("pipe failed");
        // Small enough for the pipe's buffer: written before the child runs.
        if (::write(Pipe[1], Input.Fd3->data(), Input.Fd3->size()) !=
            static_cast<ssize_t>(Input.Fd3->size()))
            throw std::runtime_error("pipe write failed");
        ::close(Pipe[1]);
    }
    const pid_t Child = ::fork();
    if (Child < 0) throw std::runtime_error("fork failed");
    if (Child == 0) {
        ::setsid(); // no controlling terminal
        // Opened before ExecCli changes the folder. Output goes to files, so the child cannot
        // block on a full pipe while the parent only waits.
        const int In = ::open(Streams.File("in").c_str(), O_RDONLY);
        const int Out = ::open(Streams.File("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int Err = ::open(Streams.File("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (In < 0 || Out < 0 || Err < 0) _exit(127);
        ::dup2(InPipe[0] >= 0 ? InPipe[0] : In, 0);
        ::dup2(OutPipe[1] >= 0 ? OutPipe[1] : Out, 1);
        ::dup2(Input.ErrIntoOut ? Out : Err, 2);
        if (Input.Fd3) {
            // When the pipe already is descriptor 3, dup2 would do nothing and the close would
            // lose it. This follows the other dup2 calls because it may overwrite a descriptor
            // they copy from.
            if (Pipe[0] != 3) {
                ::dup2(Pipe[0], 3);
                ::close(Pipe[0]);
            }
        }
        ExecCli(Args, Input.WorkDir);
    }
    if (Input.Fd3) ::close(Pipe[0]);
    if (OutPipe[1] >= 0) ::close(OutPipe[1]);
    std::thread Writer;
    if (InPipe[0] >= 0) {
        ::close(InPipe[0]);
        // The parent's read end is closed first, so a write fails once the child is gone instead
        // of blocking forever. The thread closes the write end and borrows Input, hence the join
        // before returning.
        Writer = std::thread(WriteInPieces, InPipe[1], std::cref(Input.Stdin),
                             std::cref(Input.StdinPieces));
    }
    CliResult Result;
    Result.Status = WaitFor(Child);
    if (Writer.joinable()) Writer.join();
    Result.Out = ReadFile(Streams.File("out"));
    Result.Err = ReadFile(Streams.File("err"));
    return Result;
}

pid_t StartCli(const std::vector<std::string>& Args, const std::string& WorkDir) {
    const pid_t Child = ::fork();
    if (Child < 0) throw std::runtime_error("fork failed");
    if (Child == 0) {
        ::setsid();
        const int Null = ::open("/dev/null", O_RDWR);
        if (Null < 0) _exit(127);
        ::dup2(Null, STDIN_FILENO);
        ::dup2(Null, STDOUT_FILENO);
        ::dup2(Null, STDERR_FILENO);
        ExecCli(Args, WorkDir);
    }
    return Child;
}

PtySession::PtySession(const std::vector<std::string>& Args, const std::string& WorkDir) {
    Child = ::forkpty(&Master, nullptr, nullptr, nullptr);
    if (Child < 0) throw std::runtime_error("forkpty failed");
    if (Child == 0) ExecCli(Args, WorkDir);
}

PtySession::~PtySession() {
    if (Child > 0) {
        ::kill(Child, SIGKILL);
        WaitFor(Child);
    }
    if (Master >= 0) ::close(Master);
}

// Returns 1 after adding to Seen, 0 when the time ran out, -1 when nothing more can be read.
int PtySession::ReadSome(int TimeoutMs) {
    pollfd Poll{Master, POLLIN, 0};
    const int Ready = ::poll(&Poll, 1, TimeoutMs);
    if (Ready == 0) return 0;
    char Buffer[4096];
    const ssize_t N = Ready > 0 ? ::read(Master, Buffer, sizeof Buffer) : -1;
    if (N <= 0) return -1; // EIO once the child has closed the terminal
    Seen.append(Buffer, static_cast<size_t>(N));
    return 1;
}

bool PtySession::Expect(std::string_view Text) {
    for (int Waits = 0;;) {
        const size_t At = Seen.find(Text, Matched);
        if (At != std::string::npos) {
            // The next search starts behind this match, so a prompt shown twice must be expected
            // twice.
            Matched = At + Text.size();
            return true;
        }
        const int Got = ReadSome(100);
        // Only silent polls count, and output does not reset them: 1200 of 100 ms give up after
        // about 120 seconds of silence in total.
        if (Got < 0 || (Got == 0 && ++Waits == 1200)) return false;
    }
}

void PtySession::Type(std::string_view Text) {
    if (::write(Master, Text.data(), Text.size()) != static_cast<ssize_t>(Text.size()))
        throw std::runtime_error("pty write failed");
}

void PtySession::Signal(int Number) {
    if (::kill(Child, Number) != 0) throw std::runtime_error("kill failed");
}

int PtySession::Wait() {
    // Draining the terminal lets a child with much output reach its end instead of blocking on a
    // full buffer.
    while (ReadSome(120000) > 0) {
    }
    const int Status = WaitFor(Child);
    // Tells the destructor that the child is already reaped, so it neither kills nor waits for
    // that process number again.
    Child = -1;
    return Status;
}

} // namespace quorvath::test
