#include "cli/interrupt.h"

#include <atomic>

namespace quorvath::cli {

namespace {

// Raised by the handler, read by every thread that codes: a lock-free
// atomic is safe for both.
std::atomic<bool> Stopped{false};
static_assert(std::atomic<bool>::is_always_lock_free);
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void NoteSignal(int) {
    Stopped.store(true, std::memory_order_relaxed);
}

} // namespace

InterruptCatcher::InterruptCatcher() {
    struct sigaction Action {};
    Action.sa_handler = NoteSignal;
    sigemptyset(&Action.sa_mask);
    // A call the signal interrupts goes on: a write to the terminal cut
    // short would put the standard streams in error, and every line after
    // it, the failures and the interrupt's own among them, would be lost.
    Action.sa_flags = SA_RESTART;
    for (int I = 0; I < 3; ++I)
        sigaction(kSignals[I], &Action, &Previous[I]);
}

InterruptCatcher::~InterruptCatcher() {
    for (int I = 0; I < 3; ++I)
        sigaction(kSignals[I], &Previous[I], nullptr);
}

bool InterruptCatcher::Caught() {
    return Stopped.load(std::memory_order_relaxed);
}

const std::atomic<bool>& InterruptCatcher::Flag() {
    return Stopped;
}

} // namespace quorvath::cli
