// Interrupts during coding. While an InterruptCatcher lives, SIGINT, SIGTERM
// and SIGHUP only raise a flag, the stop token the coding is given: it is
// read between pieces, so an interrupt abandons a new destination cleanly
// and lets a file coded in place finish instead of leaving it half coded.
#pragma once

#include <atomic>
#include <csignal>

namespace quorvath::cli {

class InterruptCatcher {
  public:
    InterruptCatcher();
    ~InterruptCatcher();
    InterruptCatcher(const InterruptCatcher&) = delete;
    InterruptCatcher& operator=(const InterruptCatcher&) = delete;

    static bool Caught();
    // The flag the handler raises, for TFileCoding::Stop.
    static const std::atomic<bool>& Flag();

  private:
    struct sigaction Previous[3];
};

} // namespace quorvath::cli
