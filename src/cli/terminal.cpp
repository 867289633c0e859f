/*
 * Talks to the controlling terminal through its own descriptor, so that prompts and typed secrets
 * bypass redirected standard streams. ReadHidden holds an EchoOff while it prompts and collects
 * bytes through ReadByte. EchoOff keeps the old modes in file-level variables shared with the
 * signal handler, so only one may exist at a time.
 */
#include "cli/terminal.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "cli/failure.h"
#include "crypto/protection/exceptions.h"

namespace quorvath::cli {

namespace {

// What the signal handler needs to give the terminal its echo back.
volatile sig_atomic_t HiddenFd = -1;
struct termios SavedModes;

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// With the default action back in place, raising the signal again ends the process by that signal,
// so its parent sees the true cause.
extern "C" void RestoreAndDie(int Signal) {
    if (HiddenFd >= 0) tcsetattr(HiddenFd, TCSAFLUSH, &SavedModes);
    signal(Signal, SIG_DFL);
    raise(Signal);
}

// Echo off for its lifetime, restored also when an ending signal arrives.
class EchoOff {
  public:
    explicit EchoOff(int Fd) : Fd(Fd) {
        if (tcgetattr(Fd, &SavedModes) != 0)
            throw Failure("cannot read the terminal's settings: " + SystemReason(errno));
        // The handlers and HiddenFd are set up before echo goes off, so no ending signal can
        // arrive with echo off and nobody to restore it. SavedModes is already filled when
        // HiddenFd announces it.
        struct sigaction Action {};
        Action.sa_handler = RestoreAndDie;
        sigemptyset(&Action.sa_mask);
        for (size_t I = 0; I < std::size(kEndingSignals); ++I)
            sigaction(kEndingSignals[I], &Action, &Previous[I]);
        HiddenFd = Fd;
        struct termios Hidden = SavedModes;
        Hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
        if (tcsetattr(Fd, TCSAFLUSH, &Hidden) != 0) {
            // Kept because the calls in Restore may change errno. Restore is called by hand, as a
            // constructor that throws never gets its destructor run.
            const int Error = errno;
            Restore();
            throw Failure("cannot turn the terminal's echo off: " + SystemReason(Error));
        }
    }
    ~EchoOff() { Restore(); }

  private:
    void Restore() {
        // The terminal comes first, while the handlers are still in place to restore it if a
        // signal arrives.
        tcsetattr(Fd, TCSAFLUSH, &SavedModes);
        HiddenFd = -1;
        for (size_t I = 0; I < std::size(kEndingSignals); ++I)
            sigaction(kEndingSignals[I], &Previous[I], nullptr);
    }
    int Fd;
    struct sigaction Previous[std::size(kEndingSignals)];
};

// One byte; false at the end of input.
bool ReadByte(int Fd, char& C) {
    for (;;) {
        const ssize_t N = ::read(Fd, &C, 1);
        if (N == 1) return true;
        if (N == 0) return false;
        // A read interrupted by a signal before any byte came is simply tried again.
        if (errno != EINTR) throw Failure("cannot read the terminal: " + SystemReason(errno));
    }
}

} // namespace

std::unique_ptr<Terminal> Terminal::Open() {
    const int Fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (Fd < 0) return nullptr;
    return std::unique_ptr<Terminal>(new Terminal(Fd));
}

Terminal::~Terminal() {
    ::close(Fd);
}

void Terminal::Write(std::string_view Text) {
    // One write may take only part of the text, so the rest goes round again.
    while (!Text.empty()) {
        const ssize_t N = ::write(Fd, Text.data(), Text.size());
        if (N < 0) {
            if (errno == EINTR) continue;
            throw Failure("cannot write to the terminal: " + SystemReason(errno));
        }
        Text.remove_prefix(static_cast<size_t>(N));
    }
}

TSecret Terminal::ReadHidden(std::string_view Prompt) {
    TSecret Line;
    bool Ended = false;
    {
        // Echo goes off before the prompt appears, so nothing typed in answer to it is shown. The
        // flush also drops whatever was typed ahead.
        const EchoOff Hidden(Fd);
        Write(Prompt);
        char C;
        for (;;) {
            if (!ReadByte(Fd, C)) {
                // Only noted here, so that echo is back and the line is ended before the exception
                // leaves. Bytes typed before the end of input are dropped with Line.
                Ended = true;
                break;
            }
            if (C == '\n') break;
            Line.Append(C);
            C = 0;
        }
    }
    Write("\n"); // the typed line break was not echoed
    if (Ended) throw Failure("input ended before a pass phrase was given");
    return Line;
}

TSecret Terminal::ReadAll() {
    TSecret Text;
    char C;
    while (ReadByte(Fd, C))
        Text.Append(C);
    C = 0;
    return Text;
}

} // namespace quorvath::cli
