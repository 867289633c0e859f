// The streams a command writes to, handed in so that commands do not reach
// for globals.
#pragma once

#include <ostream>

namespace quorvath::cli {

struct Console {
    std::ostream& Out;
    std::ostream& Err;
    bool ErrIsTerminal = false; // progress is drawn only on a terminal
};

} // namespace quorvath::cli
