// Runs the built quorvath-cli as a child process: with files for its
// standard streams and no controlling terminal, or on a pseudo-terminal
// that a test types into.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace quorvath::test {

struct CliResult {
    int Status = -1; // exit status; -N when ended by signal N
    std::string Out;
    std::string Err;
};

struct CliInput {
    std::string WorkDir;              // empty: the test's own
    std::string Stdin;                // bytes on standard input
    std::optional<std::string> Fd3{}; // bytes readable on descriptor 3 (a pipe)
    bool ErrIntoOut = false;          // stderr into Out, to see the order of both
    // Non-empty: standard input is a pipe that Stdin is written to in pieces
    // of these sizes in turn, each as one write, so that the program reads
    // it in short reads wherever a piece ends; empty: a file.
    std::vector<size_t> StdinPieces{};
    // Standard output is a pipe whose reader has gone: every write fails.
    bool StdoutGone = false;
};

// The child runs in a new session, so it has no terminal to ask on.
CliResult RunCli(const std::vector<std::string>& Args, const CliInput& Input = {});

// quorvath-cli started in WorkDir in a new session, its standard streams
// /dev/null, not waited for: for tests that kill it.
pid_t StartCli(const std::vector<std::string>& Args, const std::string& WorkDir);

// quorvath-cli on a pseudo-terminal. The test waits for what the program
// writes (Expect) and types answers (Type).
class PtySession {
  public:
    PtySession(const std::vector<std::string>& Args, const std::string& WorkDir);
    ~PtySession();
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    // Reads until Text has appeared since the last Expect; false after two
    // minutes without it (a broken test, not a slow machine).
    bool Expect(std::string_view Text);
    void Type(std::string_view Text);
    // Sends a signal to the program, as a key at the terminal or kill would.
    void Signal(int Number);
    // Reads to the end and returns the exit status (-N for signal N).
    int Wait();
    // Everything the program wrote to the terminal so far.
    const std::string& Transcript() const { return Seen; }
    // The terminal's controlling side, for its settings.
    int MasterFd() const { return Master; }

  private:
    // 1: read something; 0: nothing within the time; -1: the terminal closed.
    int ReadSome(int TimeoutMs);
    int Master = -1;
    pid_t Child = -1;
    std::string Seen;
    size_t Matched = 0;
};

} // namespace quorvath::test
