#include "cli/interrupt.h"

#include <atomic>

namespace quorvath::cli {

namespace {

// Set by the handler, read by every thread that codes: a lock-free atomic is
// safe for both.
std::atomic<int> CaughtSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void NoteSignal(int Signal) {
    CaughtSignal.store(Signal, std::memory_order_relaxed);
}

} // namespace

InterruptCatcher::InterruptCatcher() {
    struct sigaction Action {};
    Action.sa_handler = NoteSignal;
    sigemptyset(&Action.sa_mask);
    for (int I = 0; I < 3; ++I)
        sigaction(kSignals[I], &Action, &Previous[I]);
}

InterruptCatcher::~InterruptCatcher() {
    for (int I = 0; I < 3; ++I)
        sigaction(kSignals[I], &Previous[I], nullptr);
}

bool InterruptCatcher::Caught() {
    return CaughtSignal.load(std::memory_order_relaxed) != 0;
}

} // namespace quorvath::cli
