#include "cli/interrupt.h"

namespace quorvath::cli {

namespace {

volatile sig_atomic_t CaughtSignal = 0;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void NoteSignal(int Signal) {
    CaughtSignal = Signal;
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
    return CaughtSignal != 0;
}

} // namespace quorvath::cli
